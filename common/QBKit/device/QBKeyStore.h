#pragma once
// A small persistent set of strings, kept in the user defaults as an array
// under storeKey. Written back by synchronize() and when destroyed, each time
// only when the set changed since it was last written.
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

class QBUserDefaults;

class QBKeyStore {
public:
    // In the standard user defaults; the store keeps the defaults object it
    // was made with alive, so it can be written back at any time.
    explicit QBKeyStore(std::string storeKey);
    // In `defaults`, which must outlive the store.
    QBKeyStore(std::string storeKey, QBUserDefaults& defaults);
    QBKeyStore(const QBKeyStore&) = delete;
    QBKeyStore& operator=(const QBKeyStore&) = delete;
    ~QBKeyStore();

    const std::string& storeKey() const { return storeKey_; }
    const std::set<std::string>& keySet() const { return keys_; }

    bool addKey(const std::string& key);
    std::vector<std::string> addKeys(const std::vector<std::string>& keys);
    bool keyExists(const std::string& key) const { return keys_.count(key) != 0; }
    void removeKey(const std::string& key) { changed_ = keys_.erase(key) > 0 || changed_; }
    void removeAllKeys()
    {
        changed_ = changed_ || !keys_.empty();
        keys_.clear();
    }
    std::vector<std::string> filterKeysUsingPredicate(const std::function<bool(const std::string&)>& predicate) const;
    bool synchronize();

private:
    QBKeyStore(std::string storeKey, std::shared_ptr<QBUserDefaults> defaults);

    std::string storeKey_;
    std::shared_ptr<QBUserDefaults> ownedDefaults_;  // the standard store, when that is the one
    QBUserDefaults& defaults_;
    std::set<std::string> keys_;
    bool changed_ = false;
};
