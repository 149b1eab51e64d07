#pragma once

#include "common/QBKit/input/QBGestureRecognizer.h"
#include "common/QBKit/input/QBVelocityTracker.h"

#include <cstdint>
#include <vector>

// Two fingers moving apart or together, or a touchpad pinch / ctrl+wheel step. It begins once
// the distance between the fingers has changed by `hysteresis` points; scale() is the distance
// relative to that moment (1 at Began), so the zoom does not jump when the gesture is recognised.
// location() is the focal point: the midpoint of the two fingers.
class QBPinchGestureRecognizer : public QBGestureRecognizer {
public:
    QBPinchGestureRecognizer() = default;

    void setHysteresis(double points) { hysteresis_ = points; }
    void setAcceptsPinchInput(bool accepts) { acceptsPinchInput_ = accepts; }

    double scale() const { return scale_; }
    double velocity() const { return velocity_; }  // scale per second
    QBInputPoint location() const override;

protected:
    void touchesBegan(const std::vector<QBTouch>& touches, const QBTouchEvent& event) override;
    void touchesMoved(const std::vector<QBTouch>& touches, const QBTouchEvent& event) override;
    void touchesEnded(const std::vector<QBTouch>& touches, const QBTouchEvent& event) override;
    void touchesCancelled(const std::vector<QBTouch>& touches, const QBTouchEvent& event) override;
    void indirectInput(const QBIndirectEvent& event) override;
    void didReset() override;

private:
    struct Finger {
        std::uint64_t identifier;
        QBInputPoint location;
    };
    double distance() const;
    void releaseFingers(const std::vector<QBTouch>& lifted, bool cancelled, double timestamp);
    void beginIndirect(const QBIndirectEvent& event);

    double hysteresis_ = 8.0;
    bool acceptsPinchInput_ = true;

    std::vector<Finger> fingers_;  // the two fingers that pinch
    double startDistance_ = 0.0;
    double baseDistance_ = 1.0;
    double scale_ = 1.0;
    double velocity_ = 0.0;
    QBVelocityTracker tracker_;
    bool indirect_ = false;
    QBInputPoint focalPoint_;
};
