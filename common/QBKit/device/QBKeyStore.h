#pragma once
// A small persistent set of strings, kept in the user defaults as an array
// under storeKey. Written back by synchronize() and when destroyed.
#include <functional>
#include <set>
#include <string>
#include <vector>

class QBUserDefaults;

class QBKeyStore {
public:
    explicit QBKeyStore(std::string storeKey);
    QBKeyStore(std::string storeKey, QBUserDefaults& defaults);
    QBKeyStore(const QBKeyStore&) = delete;
    QBKeyStore& operator=(const QBKeyStore&) = delete;
    ~QBKeyStore();

    const std::string& storeKey() const { return storeKey_; }
    const std::set<std::string>& keySet() const { return keys_; }

    bool addKey(const std::string& key);
    std::vector<std::string> addKeys(const std::vector<std::string>& keys);
    bool keyExists(const std::string& key) const { return keys_.count(key) != 0; }
    void removeKey(const std::string& key) { keys_.erase(key); }
    void removeAllKeys() { keys_.clear(); }
    std::vector<std::string> filterKeysUsingPredicate(const std::function<bool(const std::string&)>& predicate) const;
    bool synchronize();

private:
    std::string storeKey_;
    QBUserDefaults& defaults_;
    std::set<std::string> keys_;
};
