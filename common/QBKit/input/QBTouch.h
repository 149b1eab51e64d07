#pragma once

#include "common/QBKit/input/QBInputGeometry.h"

#include <cstdint>

enum class QBTouchPhase { Began, Moved, Stationary, Ended, Cancelled };

// One finger on the surface at one moment. Touches are values: the same finger keeps its
// `identifier` from Began to Ended/Cancelled, so receivers follow a finger by that number.
struct QBTouch {
    std::uint64_t identifier = 0;
    QBInputPoint location;          // view points, top-left origin
    QBInputPoint previousLocation;  // location in the previous event that carried this touch
    QBTouchPhase phase = QBTouchPhase::Began;
    unsigned tapCount = 1;          // 2 for the second of two quick taps at the same place, ...
    double timestamp = 0.0;         // seconds, same clock as the event

    bool isActive() const { return phase != QBTouchPhase::Ended && phase != QBTouchPhase::Cancelled; }
};
