#pragma once

#include "common/QBKit/input/QBInputGeometry.h"

// Navigation input that does not come from fingers on the picture: touchpad and wheel
// scrolling, touchpad pinches and ctrl+wheel zoom steps. Only navigation gestures consume it;
// it never reaches the touch delegate, so a touchpad swipe cannot paint a stroke.
enum class QBIndirectKind { Scroll, Pinch };
enum class QBIndirectPhase { Begin, Update, End, Cancel };

struct QBIndirectEvent {
    QBIndirectKind kind = QBIndirectKind::Scroll;
    QBIndirectPhase phase = QBIndirectPhase::Begin;
    double timestamp = 0.0;
    QBInputPoint location;  // pointer position or pinch focal point, view points
    QBInputPoint delta;     // Scroll/Update: how far the view should scroll, view points
                            // (positive y shows content further down)
    double scale = 1.0;     // Pinch: scale since Begin (1 at Begin)
};
