#pragma once
// The session's tool settings as the tool framework asks for them.
#include "common/QBKit/tools/QBFeatureSettings.h"

class VelloraStateFeatureSettings : public QBFeatureSettings {
public:
    nlohmann::json settingsForFeature(const std::string& feature, const std::string& key) override;
    void setSettings(const nlohmann::json& value, const std::string& feature, const std::string& key) override;
};
