#include "QBKit/device/QBKeyStore.h"

#include "platform/storage/QBUserDefaults.h"

QBKeyStore::QBKeyStore(std::string storeKey) : QBKeyStore(std::move(storeKey), QBUserDefaults::standardUserDefaults()) {}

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
    return keys_.insert(key).second;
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
    defaults_.setObject(nlohmann::json(std::vector<std::string>(keys_.begin(), keys_.end())), storeKey_);
    return defaults_.synchronize();
}
