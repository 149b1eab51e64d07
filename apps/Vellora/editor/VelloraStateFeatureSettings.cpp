/*
 * Forwards the tool framework's settings reads and writes to the session state that
 * VelloraState::currentState() gives at the time of each call.
 */
#include "apps/Vellora/editor/VelloraStateFeatureSettings.h"

#include "apps/Vellora/session/VelloraState.h"

nlohmann::json VelloraStateFeatureSettings::settingsForFeature(const std::string& feature, const std::string& key)
{
    return VelloraState::currentState()->settingsForFeature(feature, key);
}

void VelloraStateFeatureSettings::setSettings(const nlohmann::json& value, const std::string& feature,
    const std::string& key)
{
    VelloraState::currentState()->setSettings(value, feature, key);
}
