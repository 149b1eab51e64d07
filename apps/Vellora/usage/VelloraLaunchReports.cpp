/*
 * Runs the start-up reports in a fixed order, against the standard user defaults and the default
 * tracker.
 */
#include "apps/Vellora/usage/VelloraLaunchReports.h"

#include "apps/Vellora/usage/AnalyticsManager.h"
#include "apps/Vellora/usage/QBAnalyticsTracker.h"
#include "platform/storage/QBUserDefaults.h"

namespace VelloraLaunchReports {

void reportLaunch(AnalyticsManager& analytics, const std::string& shortVersion, const std::string& buildVersion)
{
    auto& defaults = QBUserDefaults::standardUserDefaults();
    // Read before the write below; swapping the two would make every start look like an existing
    // installation.
    analytics.reportRetention(!defaults.objectForKey(kVersionKey));
    defaults.setObject(shortVersion + " (" + buildVersion + ")", kVersionKey);
    defaults.synchronize();
    QBTrackEvent("Global", "App Started", std::nullopt, std::nullopt);
}

}  // namespace VelloraLaunchReports
