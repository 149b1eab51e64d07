/*
 * Formats a breadcrumb as a local-time-stamped line and appends it to the crash reporter's
 * pre-crash events annotation.
 */
#include "apps/Vellora/editor/VelloraBreadcrumb.h"

#include "apps/Vellora/usage/AnalyticsManager.h"

#include <ctime>

std::string VelloraBreadcrumbLine(const std::string& text, std::chrono::system_clock::time_point now)
{
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    std::tm local {};
    localtime_r(&seconds, &local);
    char stamp[32];
    // The 19-character stamp plus its terminator fits the 32-byte buffer.
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
    return "[" + std::string(stamp) + "] " + text;
}

void VelloraLogBreadcrumb(const std::string& text)
{
    AnalyticsManager::sharedInstance().appendCrashAssociatedObject(VelloraBreadcrumbLine(text), kVelloraPreCrashEventsKey);
}
