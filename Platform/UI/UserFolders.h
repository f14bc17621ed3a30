#pragma once
// The user's own folders on the desktop (outside the app's data root): home, music and
// downloads, as the XDG user directories name them. The share sheet saves into downloads; the
// document picker browses all three. Tests point them at folders of their own.
#include "Platform/Foundation/TemporaryFile.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace UI::UserFolders {

std::string home();
std::string music();
std::string downloads();

// The name a file called `fileName` takes as the `n`th of that name (n from 2): "stem n.ext",
// within 255 bytes: the stem is shortened (never inside a UTF-8 character) to make room.
std::string numberedName(const std::string& fileName, int n);
// The first name in `folder` that no file takes, for a file called `fileName`: the name itself,
// then numberedName 2, 3, ... Copies made with copyToFreeName never replace a file.
std::string freeDestination(const std::string& folder, const std::string& fileName);

// The temporary files copyToFreeName writes in the data root's tmp folder ("import-" + six
// letters + ".part"), locked while they are written; the launch removes abandoned ones.
inline const Foundation::TemporaryName kCopyTemporaryName{"import-", ".part"};
// The hidden temporary files copyToFreeName writes in the destination folder itself where that
// folder's file system has no unnamed files or no links (".thrumbelt-copy-" + six letters +
// ".part"), locked while they are written; one that a copy cut short left there is removed by
// the next copy into that folder.
inline const Foundation::TemporaryName kHiddenCopyTemporaryName{".thrumbelt-copy-", ".part"};

// Copies the regular file `source` into `folder` under the first free name (the import into the
// Inbox and the share sheet's Save to Folder both go through here); the path written, or none
// (with `error` set to the cause, such as "No space left on device") when the copy failed. The
// bytes go to a temporary file in the data root's tmp folder first (created with the mode of any
// new file of the user), which is then moved into place without replacing anything: a name taken
// meanwhile is skipped for the next free one. On any failure the temporary file is removed and
// `folder` is left as it was. When `folder` is on another file system than the tmp folder, the
// copy is written as an unnamed file in `folder` and linked into place, to the same effect; where
// that file system refuses unnamed files or links (a USB stick's FAT, exFAT or NTFS), it is
// written as a hidden temporary file in `folder` and moved into place as above.
// When `cancelled` becomes true (from another thread) the copy stops, leaves nothing and fails
// with "Operation canceled". The copy blocks: call it off the main thread for large files.
std::optional<std::string> copyToFreeName(const std::string& source, const std::string& folder, std::string* error,
                                          const std::atomic<bool>* cancelled = nullptr);

// Test hooks: each copy may write at most `bytes` bytes, the next write failing as on a full disk
// (none: no limit); and copies go as if `folder` were on another file system than the tmp folder.
void setCopyWriteLimitForTesting(std::optional<std::uintmax_t> bytes);
void setCopyAcrossFileSystemsForTesting(bool across);
// Test hook: called on the copying thread after each piece a copy writes, with the bytes written
// so far (an empty function: none).
void setCopyProgressHookForTesting(std::function<void(std::uintmax_t bytesWritten)> hook);

// Test hook: these paths from now on (an empty path: back to the desktop's folder).
void setForTesting(const std::string& home, const std::string& music, const std::string& downloads);

} // namespace UI::UserFolders
