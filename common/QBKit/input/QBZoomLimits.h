#pragma once

#include "common/QBKit/input/QBInputGeometry.h"

struct QBZoomLimits {
    double minimum = 1.0;
    double maximum = 1.0;

    double clamp(double zoom) const { return zoom < minimum ? minimum : (zoom > maximum ? maximum : zoom); }
    bool contains(double zoom) const { return zoom >= minimum && zoom <= maximum; }

    // The fitted zoom shows the whole content inside the bounds less `padding` on every side:
    // min((W - 2p) / cw, (H - 2p) / ch). The maximum is `maximumZoom`, raised to the fitted zoom
    // when a tiny content would otherwise be unable to fill the view.
    static QBZoomLimits fitting(QBInputSize content, QBInputSize bounds, double padding, double maximumZoom);
};
