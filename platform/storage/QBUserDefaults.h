#pragma once
// The user defaults: a typed key-value store kept as a property list under the
// XDG config directory. Values are json (see QBPropertyList for the types that
// survive storage). Changes stay in memory until synchronize(), which writes
// the whole store atomically. Thread-safe.
#include <nlohmann/json.hpp>

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

class QBUserDefaults {
public:
    static QBUserDefaults& standardUserDefaults();
    // Reads the standard store again from wherever the XDG config directory
    // now points (tests give every case directories of its own). Not for use
    // while anything holds the old store.
    static void reloadStandardUserDefaults();

    explicit QBUserDefaults(std::filesystem::path file);

    std::optional<nlohmann::json> objectForKey(const std::string& key) const;
    void setObject(const nlohmann::json& value, const std::string& key);
    void removeObjectForKey(const std::string& key);

    bool boolForKey(const std::string& key) const;
    int64_t integerForKey(const std::string& key) const;
    double doubleForKey(const std::string& key) const;
    std::string stringForKey(const std::string& key) const;

    bool synchronize();
    // Drops what is in memory and reads the file again (tests, other processes).
    void reload();
    const std::filesystem::path& file() const { return file_; }

private:
    void loadLocked();

    mutable std::mutex mutex_;
    std::filesystem::path file_;
    nlohmann::json values_ = nlohmann::json::object();
    bool dirty_ = false;
};
