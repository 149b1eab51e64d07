#pragma once
// Where a canvas was looking: carried from one view to the next so that
// entering or leaving a tool keeps the user's place.
#include "common/QBKit/base/QBGeometry.h"

struct QBEdgeInsets {
    double top = 0;
    double left = 0;
    double bottom = 0;
    double right = 0;
    bool operator==(const QBEdgeInsets&) const = default;
};

struct QBViewState {
    QBRect visibleContentRect;
    QBPoint contentOffset;
    QBEdgeInsets contentInset;
    double zoomScale = 1;
    bool animationActive = false;
    bool operator==(const QBViewState&) const = default;
};
