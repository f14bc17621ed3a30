#pragma once
// The peak of an audio file: the largest absolute sample value of all its channels, found by a
// decode-only pass (no processing, no encoding). An export that multiplies a song by a gain
// passes gain x peak to the writer (AudioSettings::peakBound), so the writer keeps only the
// headroom the boosted samples need.
#include "Platform/Foundation/URL.h"

namespace Audio {

// Decodes the whole file (long files in a few stretches at once, each with its own reader) and
// returns its largest absolute sample value (0 for a silent or empty file). Throws
// Foundation::Error in AudioFile::errorDomain when the file cannot be opened or decoded.
double measureFilePeak(const Foundation::URL& url);

} // namespace Audio
