#pragma once
// File-system calls that some file systems refuse: a USB stick's FAT, exFAT or NTFS has no
// unnamed files (O_TMPFILE), FAT no hard links, and some no rename that refuses to replace. The
// code that makes these calls asks here first, so that a test can make each one fail as such a
// file system does; outside tests every call runs.
namespace Foundation {

enum class FileCall {
    UnnamedFile,     // open(folder, O_TMPFILE)
    Link,            // link / linkat
    RenameNoReplace, // renameat2(..., RENAME_NOREPLACE)
    Rename,          // rename, replacing the name it moves onto
};

// The errno the call is to fail with, or 0 when it is to run.
int refusedFileCall(FileCall call);

// Test hook: makes `call` fail with `error` from now on (0: it runs again). Thread-safe.
void setFileCallRefusedForTesting(FileCall call, int error);

} // namespace Foundation
