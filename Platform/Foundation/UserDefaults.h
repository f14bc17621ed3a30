#pragma once
// The app's key-value defaults store, persisted in the data folder's Library.
// Written atomically and durably (a temporary file written, flushed and fsynced, then renamed
// over the old one) and debounced (a writer thread writes about 0.2 s of wall time after the last
// change); safe from any thread. The file is typed JSON, so a Boolean stays a Boolean and an
// integer an integer; data is kept as base64.
// Several processes may share one file: a save takes an advisory lock on "<file>.lock", reads the
// file, applies this store's own changes (sets and removals since its last save) and writes the
// result, so the keys another process saved meanwhile survive.
// A failed save (a full disk, say) leaves the old file as it was, says why on the console and
// keeps the changes in memory; they are written by the next save that succeeds. So does a lock
// that another process holds for kLockWaitSeconds (see DurableWrite.h): after such a wait, saves
// try the lock without waiting until one gets it, and the save before the program quits waits
// once more.
#include "PropertyValue.h"

#include <memory>
#include <optional>
#include <string>

namespace Foundation {

class UserDefaults {
public:
    // The standard store: <data root>/Library/Preferences/defaults.json.
    static UserDefaults& standard();
    // Test hook: the standard store forgets its values and reloads from the current data root.
    static void resetStandardForTesting();
    // Test hook: drops every value and the file, without writing anything.
    void clearForTesting();

    // A store backed by `filePath`.
    // - A file that is not a JSON object is damaged: it is moved aside to "<file>.corrupt" (or
    //   ".corrupt.2", ".corrupt.3"... when that exists, so no earlier one is lost) with a console
    //   line, and the store starts empty.
    // - Entries that cannot be read (unknown or wrong type) are set aside in "<file>.rejected"
    //   (numbered the same way) with a console line; every other key is kept.
    // - A file that exists but cannot be read (permissions; a FIFO, a device or anything but a
    //   regular file; larger than the settings files' size cap: see SettingsFile.h) is reported
    //   and left where it is: the store then works in memory only and never writes over it.
    explicit UserDefaults(std::string filePath);
    UserDefaults(const UserDefaults&) = delete;
    UserDefaults& operator=(const UserDefaults&) = delete;
    ~UserDefaults(); // flushes pending writes

    std::optional<PropertyValue> object(const std::string& key) const;
    bool contains(const std::string& key) const { return object(key).has_value(); }

    // Typed reads with the platform's coercions; absent or unconvertible gives false / 0 / none.
    bool boolForKey(const std::string& key) const;
    std::int64_t integerForKey(const std::string& key) const;
    float floatForKey(const std::string& key) const;
    double doubleForKey(const std::string& key) const;
    std::optional<std::string> stringForKey(const std::string& key) const;
    std::optional<PropertyArray> arrayForKey(const std::string& key) const;
    std::optional<PropertyDictionary> dictionaryForKey(const std::string& key) const;
    std::optional<Data> dataForKey(const std::string& key) const;

    // Stores `value` under `key`. Refuses (returns false, with a console line, changing nothing)
    // a key or string that is not valid UTF-8 and containers nested deeper than kMaxNesting.
    bool set(const std::string& key, PropertyValue value);
    void removeObject(const std::string& key);
    // Arrays and dictionaries inside one another, at most this deep (the file stays readable).
    static constexpr int kMaxNesting = 256;

    // Writes pending changes now. Returns false (with a console line giving the cause) when the
    // write failed; the changes stay pending.
    bool synchronize();
    // The same, as the program quits: waits for a lock another process holds, even after an
    // earlier save gave up waiting (once; a later call tries without waiting).
    bool synchronizeBeforeQuit();

    const std::string& filePath() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace Foundation
