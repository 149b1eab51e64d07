#pragma once
// The facade the application reports usage through. Each operation builds
// its record and posts it; the dates and the image size it keeps are read
// and written under the object's lock together with the record they
// produce, so reports from several threads never mix one's duration with
// another's date. Any thread may call it.
#include "common/QBKit/base/QBGeometry.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

class VelloraUsage {
public:
    using Clock = std::function<std::chrono::system_clock::time_point()>;
    using Poster = std::function<void(const nlohmann::json& record)>;

    // Posts to KinesisManager::sharedInstance().
    static VelloraUsage& sharedInstance();

    // Tests: where records go (default KinesisManager::sharedInstance()) and the clock.
    explicit VelloraUsage(Poster poster = nullptr, Clock clock = nullptr);

    std::optional<std::chrono::system_clock::time_point> enteredFeatureDate() const;
    std::optional<std::chrono::system_clock::time_point> enteredForegroundDate() const;
    QBSize currentImageSize() const;

    void reportFeatureStarted(const std::string& featureName);
    void reportFeatureEnded(const std::string& featureName, bool accepted);
    void reportEnteredForeground(bool isNewInstance);
    void reportEnteredBackground();
    void reportImageLoaded(QBSize size, const std::optional<std::string>& withURL);
    void reportImageExported(long exportMethod);
    void reportImageClosed();
    void reportPushReceived(const nlohmann::json& payload);
    void reportCameraOpened();
    void reportUndoPressed();
    void reportRedoPressed();
    void reportComparePressed();
    void reportInterstitialShown(const std::optional<std::string>& name);
    void reportInterstitialDismissed(const std::optional<std::string>& name, const std::optional<std::string>& reason,
        double duration);
    void reportInterstitialSkipped(const std::optional<std::string>& name, const std::optional<std::string>& reason);

    void postEvent(const nlohmann::json& event);

private:
    double secondsSince(const std::optional<std::chrono::system_clock::time_point>& date) const;

    mutable std::recursive_mutex mutex_;
    Poster poster_;
    Clock clock_;
    std::optional<std::chrono::system_clock::time_point> enteredFeatureDate_;
    std::optional<std::chrono::system_clock::time_point> enteredForegroundDate_;
    QBSize currentImageSize_;
};
