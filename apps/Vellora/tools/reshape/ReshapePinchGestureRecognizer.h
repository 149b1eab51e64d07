#pragma once
// The pinch of Reshape's resize mode: the kit's pinch, which also tells
// where its two fingers are (a wider pinch resizes a wider region).
#include "common/QBKit/input/QBPinchGestureRecognizer.h"

#include <vector>

class ReshapePinchGestureRecognizer : public QBPinchGestureRecognizer {
public:
    // Where the fingers on the surface are (view points), at most two; none
    // for a touchpad pinch or a ctrl+wheel step.
    std::vector<QBInputPoint> fingerLocations() const;
};
