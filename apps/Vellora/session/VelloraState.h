#pragma once
// The one in-memory model of the photograph being edited: its file bytes and
// metadata as imported, the original and working pictures, their smoothed
// copies, the tools' slider settings and the session flags. It stores itself
// as a small group of files under a base path (written data first, the index
// P.plist last) and reads itself back, which keeps a session across the
// application being suspended and killed. The index keeps a digest of every
// picture file, and loading takes nothing it has not checked: a damaged or
// foreign stored state fails to load (false), it never throws.
#include "common/QBKit/app/QBGlobalState.h"
#include "common/QBKit/base/QBGeometry.h"
#include "common/QBKit/undo/QBUndoQueueFingerprint.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

class QBBilateralFilter;

class VelloraState : public QBGlobalState {
public:
    static const char* eventStoreKey() { return "Lumiq.EventStore"; }
    static const char* resetEventsUserDefaultsKey() { return "Lumiq.resetEvents"; }
    static constexpr const char* kFeatureSettingsKey = "Lumiq.featureSettings";
    static constexpr const char* kSaveSettingsBetweenSessionsKey = "Lumiq.saveSettingsBetweenSessions";

    // The process's state as the application's own class (installed on first use).
    static std::shared_ptr<VelloraState> currentState();

    VelloraState();
    ~VelloraState() override;

    bool loaded = false;
    bool changed = false;
    bool cropped = false;
    bool smoothTextureNeedsUpdate = false;
    std::optional<std::vector<unsigned char>> originalImage;
    nlohmann::json metadata;  // null when there is none
    std::shared_ptr<QBTexture> fineSmoothWorkingTexture;
    std::shared_ptr<QBTexture> coarseSmoothWorkingTexture;
    QBSize originalDownsampledSize;

    // tool name → (settings key → value); reading creates an empty dictionary.
    nlohmann::json& featureSettings();
    nlohmann::json settingsForFeature(const std::string& feature, const std::string& key);
    void setSettings(const nlohmann::json& value, const std::string& feature, const std::string& key);

    bool storeInPath(const std::filesystem::path& path);
    bool loadFromPath(const std::filesystem::path& path);
    void reset() override;
    void resetStateToOriginalImage();
    void updateSmoothTexturesFromTexture(const std::shared_ptr<QBTexture>& texture);
    // The size of the smoothed copies' longer side for a working picture.
    static unsigned maximalSmoothDimensionForTexture(const QBTexture& texture);

    static bool removeStateNamed(const std::filesystem::path& path);
    static std::filesystem::path plistNameForPath(const std::filesystem::path& path);
    static std::filesystem::path originalImageNameForPath(const std::filesystem::path& path);
    static std::filesystem::path originalTextureNameForPath(const std::filesystem::path& path);
    static std::filesystem::path workingTextureNameForPath(const std::filesystem::path& path);
    static bool compressAndStoreTexture(const std::shared_ptr<QBTexture>& texture, const std::filesystem::path& path);
    // Null unless the stored picture is one a texture can hold (8-bit RGBA or
    // RGB, within the device's texture size).
    static std::shared_ptr<QBTexture> decompressAndLoadTextureFromPath(const std::filesystem::path& path);

private:
    // The digest of what was stored; null when nothing was.
    static std::optional<QBUndoQueueEntryFingerprint> storeTexture(const std::shared_ptr<QBTexture>& texture,
        const std::filesystem::path& path);
    // Null unless the stored streams are exactly those of the digest (a
    // picture always has a data stream).
    static std::shared_ptr<QBTexture> loadTexture(const std::filesystem::path& path,
        const std::optional<QBUndoQueueEntryFingerprint>& expected);

    nlohmann::json featureSettings_;  // null until read or loaded
};
