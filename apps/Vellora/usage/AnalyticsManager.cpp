/*
 * Sends the start-up reports and keeps the crash reporter's annotations. Device type is sent once,
 * through the session state's reportEvent. Retention is sent when the whole-week count since first
 * open differs from the count at the last report, with both dates kept in the user defaults.
 * Device information and the push token pass through postIfChanged. Crash annotations are stored
 * under a mutex as strings and then forwarded to the crash reporter outside that lock.
 */
#include "apps/Vellora/usage/AnalyticsManager.h"

#include "common/QBKit/base/QBFormat.h"
#include "common/QBKit/device/QBDevice.h"
#include "apps/Vellora/session/VelloraState.h"
#include "apps/Vellora/usage/KinesisEventProducer.h"
#include "apps/Vellora/usage/KinesisManager.h"
#include "apps/Vellora/usage/QBAnalyticsTracker.h"
#include "apps/Vellora/usage/VelloraCrashReporter.h"
#include "platform/storage/QBUserDefaults.h"

#include <cmath>
#include <ctime>

namespace {

double secondsSince1970(std::chrono::system_clock::time_point time)
{
    // Dates go into the user defaults as double seconds since 1970, and dateFromSeconds reads them
    // back.
    return std::chrono::duration<double>(time.time_since_epoch()).count();
}

std::chrono::system_clock::time_point dateFromSeconds(double seconds)
{
    return std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(std::chrono::duration<double>(seconds)));
}

// Days since 1970-01-01 of a civil date (proleptic Gregorian).
long daysFromCivil(long year, unsigned month, unsigned day)
{
    // The year is counted from March, so a leap day falls at the year's end. For example,
    // 1970-01-01 becomes year 1969, era 4, yearOfEra 369, dayOfYear 306, dayOfEra 135080. That
    // gives 4 * 146097 + 135080 = 719468, and minus 719468 gives 0.
    year -= month <= 2;
    // Floor division, so negative years fall into the earlier 400-year era.
    const long era = (year >= 0 ? year : year - 399) / 400;
    const unsigned yearOfEra = static_cast<unsigned>(year - era * 400);
    const unsigned dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + static_cast<long>(dayOfEra) - 719468;
}

struct LocalMoment {
    long day;           // days since 1970 of the local date
    long secondOfDay;   // local clock time
};

LocalMoment localMoment(std::chrono::system_clock::time_point time)
{
    const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
    std::tm local {};
    // Splits the time in the process's local time zone, so the day and clock time are local.
    localtime_r(&seconds, &local);
    return {daysFromCivil(local.tm_year + 1900L, static_cast<unsigned>(local.tm_mon + 1), static_cast<unsigned>(local.tm_mday)),
        local.tm_hour * 3600L + local.tm_min * 60L + local.tm_sec};
}

std::string descriptionOf(const nlohmann::json& object)
{
    // Strings are kept bare. Anything else becomes compact JSON text, with invalid UTF-8 replaced
    // rather than thrown on.
    return object.is_string() ? object.get<std::string>()
                              : object.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

nlohmann::json withoutVolatileFields(nlohmann::json record)
{
    if (record.is_object()) {
        // These two fields are new in every record, so leaving them in would make every launch
        // look changed.
        record.erase("event_id");
        record.erase("device_timestamp");
    }
    return record;
}

}  // namespace

AnalyticsManager& AnalyticsManager::sharedInstance()
{
    // Created on first use with the process-wide stream manager and crash reporter.
    static AnalyticsManager manager(KinesisManager::sharedInstance(), VelloraCrashReporter::sharedReporter());
    return manager;
}

AnalyticsManager::AnalyticsManager(KinesisManager& kinesis, VelloraCrashReporter& crashReporter, Clock clock)
    : kinesis_(kinesis), crashReporter_(crashReporter),
      clock_(clock ? std::move(clock) : Clock([] { return std::chrono::system_clock::now(); }))
{
}

void AnalyticsManager::reportDeviceType()
{
    if (!VelloraState::currentState()->reportEvent(kDeviceTypeReportedEvent))
        return;
    const QBDevice& device = QBDevice::currentDevice();
    const QBDeviceType type = device.deviceType();
    // Models newer than the device table are reported by their raw identifier.
    const bool unknownModel = type == QBDeviceUnknownIPhone || type == QBDeviceUnknownIPod || type == QBDeviceUnknownIPad;
    QBTrackEvent("Global", "Device Type", unknownModel ? device.platformName() : device.deviceTypeString(), std::nullopt);
}

void AnalyticsManager::reportRetention(bool newInstallation)
{
    auto& defaults = QBUserDefaults::standardUserDefaults();
    const auto storedFirstOpen = defaults.objectForKey(kFirstAppOpenDateKey);
    const bool hasFirstOpen = storedFirstOpen && storedFirstOpen->is_number();
    // Users marked as old are never counted, so nothing more is stored or sent.
    if (hasFirstOpen && storedFirstOpen->get<double>() == kOldUserMarker)
        return;
    // An existing installation with no stored date gets the marker and stops, so it is never
    // reported later either.
    if (!newInstallation && !hasFirstOpen) {
        // Installed before this report existed: never counted.
        defaults.setObject(kOldUserMarker, kFirstAppOpenDateKey);
        defaults.synchronize();
        return;
    }
    const auto now = clock_();
    // On the first run both dates become now, so both week counts are 0 and nothing is sent that
    // day. Eight days later the week count is 1, so "1 weeks" is sent and the last report date
    // moves to now.
    if (!hasFirstOpen)
        defaults.setObject(secondsSince1970(now), kFirstAppOpenDateKey);
    const auto storedLastReport = defaults.objectForKey(kLastRetentionReportDateKey);
    if (!storedLastReport || !storedLastReport->is_number())
        defaults.setObject(secondsSince1970(now), kLastRetentionReportDateKey);
    defaults.synchronize();

    const auto firstOpen = dateFromSeconds(defaults.doubleForKey(kFirstAppOpenDateKey));
    const auto lastReport = dateFromSeconds(defaults.doubleForKey(kLastRetentionReportDateKey));
    const long reportedWeeks = weeksBetweenDate(firstOpen, lastReport);
    const long weeks = weeksBetweenDate(firstOpen, now);
    if (reportedWeeks != weeks) {
        QBTrackEvent("Retention", "Used", QBFormat("%ld weeks", weeks), std::nullopt);
        defaults.setObject(secondsSince1970(now), kLastRetentionReportDateKey);
        defaults.synchronize();
    }
}

void AnalyticsManager::postIfChanged(const nlohmann::json& record, const char* key, bool deviceInfo)
{
    auto& defaults = QBUserDefaults::standardUserDefaults();
    const auto previous = defaults.objectForKey(key);
    // A record that matches the stored one once the volatile fields are removed is neither stored
    // nor posted.
    if (previous && withoutVolatileFields(*previous) == withoutVolatileFields(record))
        return;
    defaults.setObject(record, key);
    defaults.synchronize();
    if (deviceInfo)
        kinesis_.reportDeviceInfo(record);
    else
        kinesis_.reportDeviceToken(record);
}

void AnalyticsManager::reportDeviceInfo()
{
    postIfChanged(KinesisEventProducer::deviceInfoLog(), kDeviceInfoEventKey, true);
}

void AnalyticsManager::reportDeviceToken(const std::vector<unsigned char>& deviceToken)
{
    postIfChanged(KinesisEventProducer::deviceTokens(deviceToken), kDeviceTokenEventKey, false);
}

void AnalyticsManager::setCrashAssociatedObject(const nlohmann::json& object, const std::string& forKey)
{
    const std::string description = descriptionOf(object);
    {
        std::lock_guard lock(mutex_);
        // Replaces any earlier value under the key, including one built by appending.
        crashValues_[forKey] = description;
    }
    crashReporter_.setCustomValue(description, forKey);
}

void AnalyticsManager::appendCrashAssociatedObject(const nlohmann::json& object, const std::string& forKey)
{
    std::string description;
    {
        std::lock_guard lock(mutex_);
        // The bounded stack is created with capacity maxNumberOfObjectsPerKey only on the key's
        // first append; later appends reuse it.
        auto stack = crashAssociatedObjects_.try_emplace(forKey, maxNumberOfObjectsPerKey).first;
        stack->second.push(descriptionOf(object));
        description = stack->second.description();
        crashValues_[forKey] = description;
    }
    // The crash reporter is called after the lock is released, with the description copied out.
    crashReporter_.setCustomValue(description, forKey);
}

std::map<std::string, std::string> AnalyticsManager::crashAssociatedObjects() const
{
    std::lock_guard lock(mutex_);
    // Returns a copy, taken under the lock.
    return crashValues_;
}

long AnalyticsManager::weeksBetweenDate(std::chrono::system_clock::time_point date,
    std::chrono::system_clock::time_point andDate)
{
    const LocalMoment from = localMoment(date);
    const LocalMoment to = localMoment(andDate);
    // For example, Monday 10:00 to the next Monday 09:00 is 7 calendar days, lowered to 6 because
    // 09:00 comes before 10:00, so 0 weeks. Backwards, -7 days with a later clock time becomes -6.
    long days = to.day - from.day;
    // A day counts only once its clock time is reached again.
    if (days > 0 && to.secondOfDay < from.secondOfDay)
        --days;
    else if (days < 0 && to.secondOfDay > from.secondOfDay)
        ++days;
    // Integer division truncates toward zero, so -13 days give -1 week and 13 give 1.
    return days / 7;
}
