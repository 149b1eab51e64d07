/*
 * Keeps a set of strings loaded from the user defaults under storeKey and writes it back as a
 * sorted array. The constructor reads the stored array and skips non-string elements. Changes only
 * set changed_; synchronize, which the destructor also runs, stores the set only when changed_ is
 * set.
 */
#include "common/QBKit/device/QBKeyStore.h"

#include "platform/storage/QBUserDefaults.h"

QBKeyStore::QBKeyStore(std::string storeKey) : QBKeyStore(std::move(storeKey), QBUserDefaults::sharedStandardUserDefaults())
{
}

QBKeyStore::QBKeyStore(std::string storeKey, std::shared_ptr<QBUserDefaults> defaults)
    : QBKeyStore(std::move(storeKey), *defaults)
{
    // Assigned after delegation, because the reference constructor runs first. Holding the pointer
    // keeps the object behind defaults_ alive.
    ownedDefaults_ = std::move(defaults);
}

QBKeyStore::QBKeyStore(std::string storeKey, QBUserDefaults& defaults) : storeKey_(std::move(storeKey)), defaults_(defaults)
{
    auto stored = defaults_.objectForKey(storeKey_);
    if (stored && stored->is_array())
        for (const auto& element : *stored)
            if (element.is_string())
                keys_.insert(element.get<std::string>());
}

QBKeyStore::~QBKeyStore()
{
    synchronize();
}

bool QBKeyStore::addKey(const std::string& key)
{
    const bool added = keys_.insert(key).second;
    changed_ = changed_ || added;
    return added;
}

std::vector<std::string> QBKeyStore::addKeys(const std::vector<std::string>& keys)
{
    std::vector<std::string> added;
    for (const auto& key : keys)
        if (addKey(key))
            added.push_back(key);
    return added;
}

std::vector<std::string> QBKeyStore::filterKeysUsingPredicate(const std::function<bool(const std::string&)>& predicate) const
{
    std::vector<std::string> result;
    for (const auto& key : keys_)
        if (predicate(key))
            result.push_back(key);
    return result;
}

bool QBKeyStore::synchronize()
{
    if (changed_) {
        defaults_.setObject(nlohmann::json(std::vector<std::string>(keys_.begin(), keys_.end())), storeKey_);
        changed_ = false;
    }
    // The defaults are synchronized even when the set is unchanged.
    return defaults_.synchronize();
}
