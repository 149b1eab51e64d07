#pragma once
// The reports a start makes before any window: retention (a new
// installation is one where no earlier start stored its version), this
// start's version stored for the next start, and the ("Global",
// "App Started") event.
#include <string>

class AnalyticsManager;

namespace VelloraLaunchReports {

// The version of the last start, "<short version> (<build version>)".
inline constexpr const char* kVersionKey = "Lumiq.version";

void reportLaunch(AnalyticsManager& analytics, const std::string& shortVersion, const std::string& buildVersion);

}  // namespace VelloraLaunchReports
