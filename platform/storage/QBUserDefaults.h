#pragma once
// The user defaults: a typed key-value store kept as a property list under the
// XDG config directory. Values are json (see QBPropertyList for the types that
// survive storage). Changes stay in memory until synchronize(), which writes
// the whole store atomically. Thread-safe.
//
// The standard store is never destroyed by the exit of the process: objects
// with static lifetime may still write into it while they are destroyed.
// QBShutdownSingletons() stores it before main returns.
#include <nlohmann/json.hpp>

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

class QBUserDefaults {
public:
    static QBUserDefaults& standardUserDefaults();
    // The standard store for a holder that keeps writing into it (a key
    // store): it stays alive for the holder even after a reload.
    static std::shared_ptr<QBUserDefaults> sharedStandardUserDefaults();
    // Reads the standard store again from wherever the XDG config directory
    // now points (tests give every case directories of its own). A reference
    // from standardUserDefaults() must not be kept across it; a holder of
    // sharedStandardUserDefaults() keeps writing into the old store.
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
