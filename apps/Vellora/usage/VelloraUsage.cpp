/*
 * Implements the usage facade. Each report method takes the recursive lock, builds its record with
 * KinesisEventProducer and hands it to postEvent. It then updates the feature date, foreground
 * date or image size the object keeps, so the durations and sizes in later records come from state
 * changed under the same lock. Records go to the injected poster and times come from the injected
 * clock, which lets tests control both.
 */
#include "apps/Vellora/usage/VelloraUsage.h"

#include "apps/Vellora/usage/KinesisEventProducer.h"
#include "apps/Vellora/usage/KinesisManager.h"

#include <cmath>

namespace {

// Pixel sizes as whole numbers: nearest, never negative.
unsigned long roundedDimension(double value)
{
    // NaN, infinity, zero and negatives give 0; 1079.6 gives 1080 and 0.4 gives 0.
    if (!std::isfinite(value) || value <= 0)
        return 0;
    return static_cast<unsigned long>(std::llround(value));
}

}  // namespace

VelloraUsage& VelloraUsage::sharedInstance()
{
    // A function-local static is initialised once even when several threads ask first. It uses the
    // default poster and clock.
    static VelloraUsage usage;
    return usage;
}

VelloraUsage::VelloraUsage(Poster poster, Clock clock)
    : poster_(poster ? std::move(poster) : Poster([](const nlohmann::json& record) {
          KinesisManager::sharedInstance().reportUsageEvent(record);
      })),
      clock_(clock ? std::move(clock) : Clock([] { return std::chrono::system_clock::now(); }))
{
}

std::optional<std::chrono::system_clock::time_point> VelloraUsage::enteredFeatureDate() const
{
    std::lock_guard lock(mutex_);
    return enteredFeatureDate_;
}

std::optional<std::chrono::system_clock::time_point> VelloraUsage::enteredForegroundDate() const
{
    std::lock_guard lock(mutex_);
    return enteredForegroundDate_;
}

QBSize VelloraUsage::currentImageSize() const
{
    std::lock_guard lock(mutex_);
    return currentImageSize_;
}

double VelloraUsage::secondsSince(const std::optional<std::chrono::system_clock::time_point>& date) const
{
    // With no date the duration is 0, so ending a feature that never started reports 0 seconds. A
    // date 2.5 s before the clock reading gives 2.5.
    if (!date)
        return 0;
    return std::chrono::duration<double>(clock_() - *date).count();
}

void VelloraUsage::reportFeatureStarted(const std::string& featureName)
{
    std::lock_guard lock(mutex_);
    // The record is posted before the date is stamped, so the start moment is the clock reading
    // taken after posting.
    postEvent(KinesisEventProducer::featureStarted(featureName));
    enteredFeatureDate_ = clock_();
}

void VelloraUsage::reportFeatureEnded(const std::string& featureName, bool accepted)
{
    std::lock_guard lock(mutex_);
    postEvent(KinesisEventProducer::featureEnded(featureName, accepted, secondsSince(enteredFeatureDate_)));
    // Cleared so that a second end without a new start reports 0 seconds.
    enteredFeatureDate_.reset();
}

void VelloraUsage::reportEnteredForeground(bool isNewInstance)
{
    std::lock_guard lock(mutex_);
    // The session id is generated before the foreground record is built.
    KinesisEventProducer::generateSessionId();
    postEvent(KinesisEventProducer::appForeground(isNewInstance));
    enteredForegroundDate_ = clock_();
}

void VelloraUsage::reportEnteredBackground()
{
    std::lock_guard lock(mutex_);
    postEvent(KinesisEventProducer::appBackground(secondsSince(enteredForegroundDate_)));
    enteredForegroundDate_.reset();
}

void VelloraUsage::reportImageLoaded(QBSize size, const std::optional<std::string>& withURL)
{
    std::lock_guard lock(mutex_);
    postEvent(KinesisEventProducer::imageLoaded(roundedDimension(size.width), roundedDimension(size.height), withURL));
    currentImageSize_ = size;
}

void VelloraUsage::reportImageExported(long exportMethod)
{
    std::lock_guard lock(mutex_);
    // Uses the size from the last reportImageLoaded. After reportImageClosed this is 0 by 0.
    postEvent(KinesisEventProducer::imageExported(roundedDimension(currentImageSize_.width),
        roundedDimension(currentImageSize_.height), exportMethod));
}

void VelloraUsage::reportImageClosed()
{
    std::lock_guard lock(mutex_);
    // Posts nothing; it only forgets the size used by later exports.
    currentImageSize_ = QBSize {0, 0};
}

void VelloraUsage::reportPushReceived(const nlohmann::json& payload)
{
    std::lock_guard lock(mutex_);
    postEvent(KinesisEventProducer::pushReceived(payload));
}

void VelloraUsage::reportCameraOpened()
{
    std::lock_guard lock(mutex_);
    postEvent(KinesisEventProducer::cameraOpened());
}

void VelloraUsage::reportUndoPressed()
{
    std::lock_guard lock(mutex_);
    postEvent(KinesisEventProducer::undoPressed());
}

void VelloraUsage::reportRedoPressed()
{
    std::lock_guard lock(mutex_);
    postEvent(KinesisEventProducer::redoPressed());
}

void VelloraUsage::reportComparePressed()
{
    std::lock_guard lock(mutex_);
    postEvent(KinesisEventProducer::comparePressed());
}

void VelloraUsage::reportInterstitialShown(const std::optional<std::string>& name)
{
    std::lock_guard lock(mutex_);
    postEvent(KinesisEventProducer::interstitialShown(name));
}

void VelloraUsage::reportInterstitialDismissed(const std::optional<std::string>& name,
    const std::optional<std::string>& reason, double duration)
{
    std::lock_guard lock(mutex_);
    postEvent(KinesisEventProducer::interstitialDismissed(name, reason, duration));
}

void VelloraUsage::reportInterstitialSkipped(const std::optional<std::string>& name, const std::optional<std::string>& reason)
{
    std::lock_guard lock(mutex_);
    postEvent(KinesisEventProducer::interstitialSkipped(name, reason));
}

void VelloraUsage::postEvent(const nlohmann::json& event)
{
    // Report methods already hold this recursive mutex, so re-locking on the same thread is
    // allowed. The poster runs under the lock, which means records reach it in the order of the
    // state changes, and a slow poster holds up other threads' reports.
    std::lock_guard lock(mutex_);
    poster_(event);
}
