#pragma once
// Start-up reports (device type, retention, device information, push token)
// and the crash reporter's annotations.
//
// Device information and the push token are posted to the stream service
// only when they differ from the last ones posted (the previous record is
// kept in the user defaults, compared without its "event_id" and
// "device_timestamp"), so a launch that changes nothing sends nothing.
//
// One per process (sharedInstance); tests make their own.
#include "common/QBKit/undo/QBBoundedStack.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

class KinesisManager;
class VelloraCrashReporter;

class AnalyticsManager {
public:
    using Clock = std::function<std::chrono::system_clock::time_point()>;

    static constexpr size_t maxNumberOfObjectsPerKey = 10;

    static constexpr const char* kDeviceInfoEventKey = "main.deviceInfoEvent";
    static constexpr const char* kDeviceTokenEventKey = "main.deviceTokenEvent";
    static constexpr const char* kFirstAppOpenDateKey = "main.firstAppOpenDate";
    static constexpr const char* kLastRetentionReportDateKey = "main.lastRetentionReportDate";
    static constexpr const char* kDeviceTypeReportedEvent = "main.deviceTypeReported";
    // Dates are stored as seconds since 1970; users from before the retention
    // report get the distant past (0001-01-01) as their first-open date.
    static constexpr double kOldUserMarker = -62135596800.0;

    static AnalyticsManager& sharedInstance();

    AnalyticsManager(KinesisManager& kinesis, VelloraCrashReporter& crashReporter, Clock clock = nullptr);

    void reportDeviceType();
    void reportRetention(bool newInstallation);
    void reportDeviceInfo();
    void reportDeviceToken(const std::vector<unsigned char>& deviceToken);

    void setCrashAssociatedObject(const nlohmann::json& object, const std::string& forKey);
    void appendCrashAssociatedObject(const nlohmann::json& object, const std::string& forKey);
    // key → the object, or the stack's description for appended keys.
    std::map<std::string, std::string> crashAssociatedObjects() const;

    // Whole weeks from one date to the other in the local calendar (negative
    // when the second is earlier): seven calendar days at the same clock
    // time make a week, whatever daylight saving does in between.
    static long weeksBetweenDate(std::chrono::system_clock::time_point date,
        std::chrono::system_clock::time_point andDate);

private:
    // Posts record when it differs from what key holds, and stores it there.
    void postIfChanged(const nlohmann::json& record, const char* key, bool deviceInfo);

    KinesisManager& kinesis_;
    VelloraCrashReporter& crashReporter_;
    Clock clock_;
    mutable std::mutex mutex_;
    std::map<std::string, std::string> crashValues_;
    std::map<std::string, QBBoundedStack<std::string>> crashAssociatedObjects_;
};
