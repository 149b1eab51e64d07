#pragma once

#include "common/QBKit/input/QBTouch.h"

#include <cstddef>
#include <vector>

// Everything that happened to the touches at one instant. `touches` holds every touch that is
// on the surface (or leaves it) at this instant, each with its phase in this event; touches that
// did not change are reported as Stationary.
struct QBTouchEvent {
    double timestamp = 0.0;
    std::vector<QBTouch> touches;

    std::vector<QBTouch> touchesWithPhase(QBTouchPhase phase) const;
    bool hasPhase(QBTouchPhase phase) const;
    const QBTouch* touchWithIdentifier(std::uint64_t identifier) const;
    // Touches still on the surface after this event (not Ended or Cancelled).
    std::size_t activeTouchCount() const;
};
