#pragma once

#include "common/QBKit/input/QBInputGeometry.h"

#include <deque>

// Estimates the velocity of a moving value (a pan's translation, a pinch's scale) from its
// recent samples: the least-squares slope over the last `window` seconds. A finger that rests
// before lifting therefore ends with a velocity near zero and does not fling the content.
class QBVelocityTracker {
public:
    explicit QBVelocityTracker(double window = 0.1) : window_(window) {}

    void reset() { samples_.clear(); }
    void addSample(double timestamp, QBInputPoint value);
    // Velocity per second at `now` (samples older than now - window are ignored).
    QBInputPoint velocity(double now) const;

private:
    struct Sample {
        double timestamp;
        QBInputPoint value;
    };
    double window_;
    std::deque<Sample> samples_;
};
