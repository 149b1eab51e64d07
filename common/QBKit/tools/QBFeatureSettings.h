#pragma once
// Where tools keep the values of their sliders between uses: the
// application's session answers it (tool name -> key -> value). The kit
// stores each tool's slider values under kSlidersSettingsKey as an object
// from slider name to number.
#include <nlohmann/json.hpp>

#include <string>

class QBFeatureSettings {
public:
    static constexpr const char* kSlidersSettingsKey = "SlidersSettings";

    virtual ~QBFeatureSettings() = default;
    // null when nothing is stored.
    virtual nlohmann::json settingsForFeature(const std::string& feature, const std::string& key) = 0;
    virtual void setSettings(const nlohmann::json& value, const std::string& feature, const std::string& key) = 0;
};
