#pragma once
// One of Patch's two circles: where it is, how large, how far turned and
// whether its content is mirrored. Lengths are content points (texture
// pixels divided by the content scale).
#include "common/QBKit/base/QBGeometry.h"
#include "common/QBKit/rendering/QBMatrix4.h"

struct CircleProperties {
    QBPoint center;
    double radius = 0;
    double rotation = 0;  // radians
    bool flipped = false;

    bool operator==(const CircleProperties&) const = default;

    // The circle's bounding square.
    QBRect boundingSquare() const { return {center.x - radius, center.y - radius, 2 * radius, 2 * radius}; }

    // The model-view that takes the unit disc of the mesh onto the circle:
    // (x, y) -> centre + radius * (m x cos t + y sin t, -m x sin t + y cos t),
    // m = -1 when mirrored (the mirror acts before the turn); z goes to 0.
    QBMatrix4 modelview() const;

    // Kept inside a picture of `pixels` at `scale` texels per content point:
    // the centre on the picture, the radius between one texel and the
    // picture's shorter side divided by the scale twice.
    CircleProperties clampedTo(QBSize pixels, double scale) const;
};
