#pragma once
// The app's key-value defaults store, persisted in the data folder's Library.
// Written atomically (temporary file, then rename) and debounced (a writer thread writes about
// 0.2 s of wall time after the last change); safe from any thread. The file is typed JSON, so a
// Boolean stays a Boolean and an integer an integer; data is kept as base64.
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

    // A store backed by `filePath`. A corrupt or unreadable file is moved aside (".corrupt"
    // suffix) with a console line and the store starts empty.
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

    void set(const std::string& key, PropertyValue value);
    void removeObject(const std::string& key);
    // Writes pending changes now. Returns false (with a console line) when the write failed.
    bool synchronize();

    const std::string& filePath() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace Foundation
