#pragma once

#include "common/QBKit/input/QBGestureRecognizer.h"

#include <cstdint>
#include <vector>

// Two fingers turning about each other. It begins once the line between them
// has turned by `hysteresis` radians; rotation() is the turn since that
// moment in radians, positive clockwise on screen (view y points down), so
// the turn does not jump when the gesture is recognised. location() is the
// midpoint of the two fingers.
class QBRotationGestureRecognizer : public QBGestureRecognizer {
public:
    QBRotationGestureRecognizer() = default;

    void setHysteresis(double radians) { hysteresis_ = radians; }
    double rotation() const { return rotation_; }
    QBInputPoint location() const override;

protected:
    void touchesBegan(const std::vector<QBTouch>& touches, const QBTouchEvent& event) override;
    void touchesMoved(const std::vector<QBTouch>& touches, const QBTouchEvent& event) override;
    void touchesEnded(const std::vector<QBTouch>& touches, const QBTouchEvent& event) override;
    void touchesCancelled(const std::vector<QBTouch>& touches, const QBTouchEvent& event) override;
    void didReset() override;

private:
    struct Finger {
        std::uint64_t identifier;
        QBInputPoint location;
    };
    double angle() const;
    // The turn from `from` to the fingers' angle now, unwrapped to (-pi, pi]
    // step by step so that several turns add up.
    void follow();
    void release(const std::vector<QBTouch>& lifted, bool cancelled);

    double hysteresis_ = 0.08;  // about 4.6 degrees
    std::vector<Finger> fingers_;
    double lastAngle_ = 0.0;
    double turned_ = 0.0;  // since the second finger came down
    double turnedAtBegin_ = 0.0;
    double rotation_ = 0.0;
};
