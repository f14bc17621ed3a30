#pragma once
// The platform's settings files, <data root>/Library/Preferences/*.json: each is one JSON object.
//
// Every one of them is read through readSettingsFile: a regular file only (opened without
// blocking, so a FIFO, a device or a link to one is refused at once), at most settingsFileSizeCap()
// bytes. A file that cannot be read, or is not a JSON object, gets a line in the platform log
// (category "settings", once until it changes) and the program goes on with that file's defaults.
//
// SettingsFile writes one of them safely (the defaults store, UserDefaults, has its own typed
// format but the same rules):
// - a change keeps every member it does not touch, including keys this program does not know;
// - the file is saved through a temporary file and a rename, under "<file>.lock", so a failed
//   write (a full disk) keeps the old file;
// - a damaged file (not a JSON object) is kept beside it as "<file>.corrupt" (".corrupt.2"...) with
//   a line in the platform log before the new one is written;
// - a file that cannot be read (a FIFO, a device, too large, no permission) is left where it is and
//   never written over: changes are kept in memory for the rest of the run;
// - when another process holds "<file>.lock" for kLockWaitSeconds (see DurableWrite.h), that write
//   is given up with a line in the platform log and the file kept as it is; the change is kept in
//   memory (reads see it) and goes into the next write, which tries the lock without waiting until
//   one gets it. Before the program quits, saveBeforeQuit makes one more try, waiting as long;
// - a symbolic link stays one: the file it leads to is written, and keeps its mode.
#include <QJsonObject>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace Foundation {

// 1 MB, far above any real settings file.
std::size_t settingsFileSizeCap();
// Tests: a lower cap (0 restores the default).
void setSettingsFileSizeCapForTesting(std::size_t bytes);

struct SettingsFileRead {
    enum class State { Missing, Unreadable, Damaged, Read } state = State::Missing;
    std::string problem; // Unreadable, Damaged: why, e.g. "it is not a regular file"
    std::string bytes;   // Damaged, Read: the file as read
    QJsonObject object;  // Read
};

// The guarded read described above (logs Unreadable and Damaged).
SettingsFileRead readSettingsFile(const std::string& path);

// The text a settings file holding `object` is written as: indented, or compact when that is
// too large. Empty, with the cause in `failure`, when even that passes the size cap, so a file is
// never written that the guarded read would refuse.
std::string settingsFileText(const QJsonObject& object, std::string* failure);

class SettingsFile {
public:
    // The one instance for `path` in this process.
    static SettingsFile& at(const std::string& path);

    const std::string& path() const { return path_; }

    // The file's object; empty when it is missing, damaged or cannot be read. Once a change could
    // not be written because the file cannot be read, what this run keeps in memory.
    QJsonObject read();

    // Applies `change` to the object the file holds now and saves it (see above). Returns false
    // when the change was not saved: the file cannot be read or its lock stayed held by another
    // process (the change is then kept in memory) or the write failed (the old file stays; a
    // platform log line gives the cause).
    bool update(const std::function<void(QJsonObject&)>& change);

    // Before the program quits: every file with changes kept back by a held lock gets one more
    // try, waiting for the lock as a first write does.
    static void saveBeforeQuit();

    // Counts the changes made through update, so a reader that keeps a copy knows to read again.
    std::uint64_t revision() const;

    // Tests: every instance forgets what it kept in memory.
    static void resetForTesting();

    SettingsFile(const SettingsFile&) = delete;
    SettingsFile& operator=(const SettingsFile&) = delete;

private:
    explicit SettingsFile(std::string path);
    // update() without counting a change; caller holds the instance's mutex.
    bool save(const std::function<void(QJsonObject&)>& change, bool beforeQuit);
    struct Impl;
    std::string path_;
    std::unique_ptr<Impl> impl_;
};

} // namespace Foundation
