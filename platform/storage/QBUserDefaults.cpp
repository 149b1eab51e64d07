/*
 * Keeps the user defaults: one process-wide standard store, created on first use under a global
 * lock and replaced by a reload, plus per-instance json dictionaries loaded from a property-list
 * file. Each instance guards its values and dirty flag with its own mutex. Setters only mark the
 * store dirty, and synchronize() writes only when something changed, creating the config directory
 * first. The typed getters all go through objectForKey(), which copies the value out under the
 * lock and converts it afterwards. A missing file and a damaged file both give an empty store;
 * only the damaged one is logged.
 */
#include "platform/storage/QBUserDefaults.h"

#include "common/QBKit/base/QBLogger.h"
#include "platform/storage/QBPropertyList.h"
#include "platform/storage/QBXDGDirectories.h"

#include <cmath>
#include <limits>

namespace {

// Both outlive static destruction (never deleted): a key store destroyed at
// exit still finds the store and its lock.
std::shared_ptr<QBUserDefaults>& standardSlot()
{
    static auto* defaults = new std::shared_ptr<QBUserDefaults>();
    return *defaults;
}

std::mutex& standardMutex()
{
    static auto* mutex = new std::mutex;
    return *mutex;
}

std::shared_ptr<QBUserDefaults> makeStandardStore()
{
    return std::make_shared<QBUserDefaults>(QBXDGDirectories::configDirectory() / "defaults.plist");
}

}  // namespace

QBUserDefaults& QBUserDefaults::standardUserDefaults()
{
    return *sharedStandardUserDefaults();
}

std::shared_ptr<QBUserDefaults> QBUserDefaults::sharedStandardUserDefaults()
{
    // The check and the creation happen under one lock, so two threads calling at once for the
    // first time get the same store.
    std::lock_guard lock(standardMutex());
    if (!standardSlot())
        standardSlot() = makeStandardStore();
    return standardSlot();
}

void QBUserDefaults::reloadStandardUserDefaults()
{
    std::lock_guard lock(standardMutex());
    // The slot is replaced, not reloaded in place. The old store lives on while a shared holder
    // keeps it, and its unsynchronized changes are not copied into the new one.
    standardSlot() = makeStandardStore();
}

QBUserDefaults::QBUserDefaults(std::filesystem::path file) : file_(std::move(file))
{
    // Taken even in the constructor, because loadLocked() expects its caller to hold mutex_.
    std::lock_guard lock(mutex_);
    loadLocked();
}

void QBUserDefaults::loadLocked()
{
    // Cleared first, so a reload that finds a missing or damaged file leaves an empty, clean store
    // rather than the earlier values.
    values_ = nlohmann::json::object();
    dirty_ = false;
    std::error_code exists;
    // An error from exists() counts as a missing file.
    if (!std::filesystem::exists(file_, exists))
        return;
    std::string error;
    auto stored = QBPropertyList::readFile(file_, &error);
    // A readable list whose root is not a dictionary is refused too; when readFile gave no reason,
    // the log says "not a dictionary".
    if (!stored || !stored->is_object()) {
        QBLogError("User defaults at %s are damaged and were ignored: %s", file_.c_str(),
            error.empty() ? "not a dictionary" : error.c_str());
        return;
    }
    values_ = std::move(*stored);
}

std::optional<nlohmann::json> QBUserDefaults::objectForKey(const std::string& key) const
{
    std::lock_guard lock(mutex_);
    auto found = values_.find(key);
    if (found == values_.end())
        return std::nullopt;
    // A copy, so callers convert it without holding the lock.
    return *found;
}

void QBUserDefaults::setObject(const nlohmann::json& value, const std::string& key)
{
    std::lock_guard lock(mutex_);
    values_[key] = value;
    // Set even when the new value equals the old one.
    dirty_ = true;
}

void QBUserDefaults::removeObjectForKey(const std::string& key)
{
    std::lock_guard lock(mutex_);
    // Removing a present key sets dirty_; removing an absent one leaves dirty_ as it was.
    dirty_ = values_.erase(key) > 0 || dirty_;
}

bool QBUserDefaults::boolForKey(const std::string& key) const
{
    auto value = objectForKey(key);
    if (!value)
        return false;
    if (value->is_boolean())
        return value->get<bool>();
    // Numbers are true when nonzero (0.0 gives false, 2 gives true); strings, arrays and missing
    // keys give false.
    return value->is_number() && value->get<double>() != 0;
}

int64_t QBUserDefaults::integerForKey(const std::string& key) const
{
    auto value = objectForKey(key);
    if (value && value->is_number_float()) {
        // A stored real beyond the integers (or not a number) is clamped, not
        // converted: that conversion is undefined.
        const double real = value->get<double>();
        if (std::isnan(real))
            return 0;
        // The bounds are ±2^63. Example: 3.9 truncates to 3, and 1e30 gives the largest int64_t.
        if (real >= 9.2233720368547758e18)
            return std::numeric_limits<int64_t>::max();
        if (real <= -9.2233720368547758e18)
            return std::numeric_limits<int64_t>::min();
        return static_cast<int64_t>(real);
    }
    if (value && value->is_number())
        return value->get<int64_t>();
    // A boolean gives 1 or 0; strings, other types and missing keys give 0.
    if (value && value->is_boolean())
        return value->get<bool>() ? 1 : 0;
    return 0;
}

double QBUserDefaults::doubleForKey(const std::string& key) const
{
    auto value = objectForKey(key);
    return value && value->is_number() ? value->get<double>() : 0.0;
}

std::string QBUserDefaults::stringForKey(const std::string& key) const
{
    auto value = objectForKey(key);
    return value && value->is_string() ? value->get<std::string>() : std::string();
}

bool QBUserDefaults::synchronize()
{
    std::lock_guard lock(mutex_);
    // Nothing changed since the last load or write: success, and the file is not touched.
    if (!dirty_)
        return true;
    std::error_code ignored;
    // A failure here is ignored; writeFile then fails and reports it.
    std::filesystem::create_directories(file_.parent_path(), ignored);
    std::string error;
    if (!QBPropertyList::writeFile(file_, values_, &error)) {
        QBLogError("Could not write user defaults: %s", error.c_str());
        return false;
    }
    // Cleared only after a successful write, so after a failed write the next synchronize() tries
    // again with everything.
    dirty_ = false;
    return true;
}

void QBUserDefaults::reload()
{
    std::lock_guard lock(mutex_);
    // Unsynchronized changes are lost.
    loadLocked();
}
