#pragma once
// Errors of audio files: one domain, a code from AudioFile::ErrorCode, and a description naming
// the file and the reason (private to the audio-file code).
#include "AudioFile.h"

#include "Platform/Foundation/Error.h"

#include <string>

namespace Audio::detail {

enum class FileAction { Open, Read, Write };

inline Foundation::Error audioFileError(AudioFile::ErrorCode code, FileAction action, const std::string& path,
                                        const std::string& reason)
{
    const char* verb = action == FileAction::Open ? "opened" : action == FileAction::Read ? "read" : "written";
    return Foundation::Error(AudioFile::errorDomain, code,
                             "The audio file \"" + path + "\" could not be " + verb + ": " + reason + ".");
}

} // namespace Audio::detail
