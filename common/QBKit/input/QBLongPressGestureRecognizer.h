#pragma once

#include "common/QBKit/input/QBGestureRecognizer.h"

#include <map>
#include <optional>

// Fingers held still for `minimumPressDuration` (continuous: Began when the press matures,
// Changed as the fingers then move, Ended when they lift). With no minimum duration it begins as
// the fingers touch: it tells that fingers are down.
class QBLongPressGestureRecognizer : public QBGestureRecognizer {
public:
    QBLongPressGestureRecognizer() = default;

    void setMinimumPressDuration(double seconds) { minimumPressDuration_ = seconds; }
    void setAllowableMovement(double points) { allowableMovement_ = points; }
    void setNumberOfTouchesRequired(unsigned touches) { touchesRequired_ = touches; }

    std::optional<double> deadline() const override { return deadline_; }

protected:
    void touchesBegan(const std::vector<QBTouch>& touches, const QBTouchEvent& event) override;
    void touchesMoved(const std::vector<QBTouch>& touches, const QBTouchEvent& event) override;
    void touchesEnded(const std::vector<QBTouch>& touches, const QBTouchEvent& event) override;
    void touchesCancelled(const std::vector<QBTouch>& touches, const QBTouchEvent& event) override;
    void timeAdvanced(double now) override;
    void didReset() override;

private:
    double minimumPressDuration_ = 0.5;
    double allowableMovement_ = 10.0;
    unsigned touchesRequired_ = 1;

    std::map<std::uint64_t, QBInputPoint> startLocations_;
    std::optional<double> deadline_;
};
