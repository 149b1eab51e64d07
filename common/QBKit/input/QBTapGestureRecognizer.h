#pragma once

#include "common/QBKit/input/QBGestureRecognizer.h"

#include <map>
#include <optional>

// N quick taps with a given number of fingers at about the same place (discrete: Possible →
// Ended). A tap fails when a finger strays, stays down too long, or the next tap does not come in
// time; location() is where the last tap was.
class QBTapGestureRecognizer : public QBGestureRecognizer {
public:
    explicit QBTapGestureRecognizer(unsigned numberOfTapsRequired = 1, unsigned numberOfTouchesRequired = 1);

    void setNumberOfTapsRequired(unsigned taps) { tapsRequired_ = taps; }
    void setNumberOfTouchesRequired(unsigned touches) { touchesRequired_ = touches; }
    unsigned numberOfTapsRequired() const { return tapsRequired_; }
    unsigned numberOfTouchesRequired() const { return touchesRequired_; }

    void setMaximumMovement(double points) { maximumMovement_ = points; }
    void setMaximumTapDuration(double seconds) { maximumTapDuration_ = seconds; }
    void setMaximumIntervalBetweenTaps(double seconds) { maximumInterval_ = seconds; }
    void setMaximumDistanceBetweenTaps(double points) { maximumDistance_ = points; }

    QBInputPoint location() const override { return tapLocation_; }
    std::optional<double> deadline() const override { return deadline_; }

protected:
    void touchesBegan(const std::vector<QBTouch>& touches, const QBTouchEvent& event) override;
    void touchesMoved(const std::vector<QBTouch>& touches, const QBTouchEvent& event) override;
    void touchesEnded(const std::vector<QBTouch>& touches, const QBTouchEvent& event) override;
    void touchesCancelled(const std::vector<QBTouch>& touches, const QBTouchEvent& event) override;
    void timeAdvanced(double now) override;
    void didReset() override;

private:
    unsigned tapsRequired_;
    unsigned touchesRequired_;
    double maximumMovement_ = 10.0;
    double maximumTapDuration_ = 0.75;
    double maximumInterval_ = 0.35;
    double maximumDistance_ = 45.0;

    unsigned tapsCompleted_ = 0;
    unsigned touchesInThisTap_ = 0;
    std::map<std::uint64_t, QBInputPoint> startLocations_;
    std::optional<QBInputPoint> firstTapLocation_;
    QBInputPoint tapLocation_;
    std::optional<double> deadline_;
};
