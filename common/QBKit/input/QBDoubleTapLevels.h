#pragma once

// The zoom levels a double tap cycles through: level k is minimum × factor^k for
// k = 0 … count - 1. A zoom that sits exactly on level k moves to level (k + 1) mod count; any other
// zoom (after a pinch, say) goes back to level 0.
struct QBDoubleTapLevels {
    unsigned count = 3;
    double factor = 3.0;

    double scaleForLevel(double minimumZoom, unsigned level) const;
    unsigned nextLevel(double currentZoom, double minimumZoom) const;
    double nextScale(double currentZoom, double minimumZoom) const;
};
