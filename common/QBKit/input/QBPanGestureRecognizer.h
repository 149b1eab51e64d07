#pragma once

#include "common/QBKit/input/QBGestureRecognizer.h"
#include "common/QBKit/input/QBVelocityTracker.h"

#include <cstddef>
#include <limits>
#include <map>

// A continuous drag by a number of fingers between the minimum and the maximum, or a touchpad /
// wheel scroll. It begins once the fingers have moved `hysteresis` points together; translation()
// counts from that moment. The translation is the mean movement of the fingers, so a finger
// landing or lifting mid-drag does not make the content jump.
class QBPanGestureRecognizer : public QBGestureRecognizer {
public:
    QBPanGestureRecognizer() = default;

    void setMinimumNumberOfTouches(std::size_t count) { minimumTouches_ = count; }
    void setMaximumNumberOfTouches(std::size_t count) { maximumTouches_ = count; }
    std::size_t minimumNumberOfTouches() const { return minimumTouches_; }
    std::size_t maximumNumberOfTouches() const { return maximumTouches_; }
    void setHysteresis(double points) { hysteresis_ = points; }
    // Scroll input pans as if a finger moved the content the other way.
    void setAcceptsScrollInput(bool accepts) { acceptsScroll_ = accepts; }

    // Finger movement since the pan began, view points.
    QBInputPoint translation() const { return translation_; }
    void setTranslation(QBInputPoint translation) { translation_ = translation; }
    // Finger velocity at the latest input (at the end: the release velocity), points/s.
    QBInputPoint velocity() const { return velocity_; }
    std::size_t numberOfPanningTouches() const { return participants_.size(); }
    bool isScrolling() const { return scrolling_; }

    QBInputPoint location() const override;

protected:
    void touchesBegan(const std::vector<QBTouch>& touches, const QBTouchEvent& event) override;
    void touchesMoved(const std::vector<QBTouch>& touches, const QBTouchEvent& event) override;
    void touchesEnded(const std::vector<QBTouch>& touches, const QBTouchEvent& event) override;
    void touchesCancelled(const std::vector<QBTouch>& touches, const QBTouchEvent& event) override;
    void indirectInput(const QBIndirectEvent& event) override;
    void didReset() override;

private:
    bool hasEligibleTouchCount() const;
    QBInputPoint meanDisplacement(const std::vector<QBTouch>& touches);
    void advanceBy(QBInputPoint delta, double timestamp);

    std::size_t minimumTouches_ = 1;
    std::size_t maximumTouches_ = std::numeric_limits<std::size_t>::max();
    double hysteresis_ = 10.0;
    bool acceptsScroll_ = true;

    std::map<std::uint64_t, QBInputPoint> participants_;
    QBInputPoint movement_;  // while undecided
    QBInputPoint translation_;
    QBInputPoint velocity_;
    QBVelocityTracker tracker_;
    bool scrolling_ = false;
    QBInputPoint scrollLocation_;
};
