#pragma once
// Breadcrumbs: one time-stamped line per user-level step, appended to the
// crash report's "Pre-Crash Events" annotation (which keeps the last ten).
#include <chrono>
#include <string>

inline constexpr const char* kVelloraPreCrashEventsKey = "Pre-Crash Events";
inline constexpr const char* kVelloraLoadedImageSizeKey = "Loaded Image Size";

// "[yyyy-MM-dd HH:mm:ss] text" in local time.
std::string VelloraBreadcrumbLine(const std::string& text,
    std::chrono::system_clock::time_point now = std::chrono::system_clock::now());
// Appends the line to the application's crash reporter.
void VelloraLogBreadcrumb(const std::string& text);
