/*
 * Turns a circle's placement into the model-view matrix that draws the unit disc there, and keeps
 * a circle inside a picture with finite values.
 */
#include "apps/Vellora/tools/patch/CircleProperties.h"

#include <algorithm>
#include <cmath>

QBMatrix4 CircleProperties::modelview() const
{
    const double m = flipped ? -1 : 1;
    const double c = std::cos(rotation), s = std::sin(rotation);
    QBMatrix4 matrix = QBMatrix4::identity();
    // E.g. radius 10, rotation 0 and centre (50, 40): mesh point (1, 0) lands on (60, 40), or on
    // (40, 40) when flipped.
    matrix.at(0, 0) = static_cast<float>(radius * m * c);
    matrix.at(0, 1) = static_cast<float>(radius * s);
    matrix.at(1, 0) = static_cast<float>(-radius * m * s);
    matrix.at(1, 1) = static_cast<float>(radius * c);
    matrix.at(2, 2) = 0;
    matrix.at(0, 3) = static_cast<float>(center.x);
    matrix.at(1, 3) = static_cast<float>(center.y);
    return matrix;
}

CircleProperties CircleProperties::clampedTo(QBSize pixels, double scale) const
{
    const double s = scale > 0 ? scale : 1;
    CircleProperties clamped = *this;
    clamped.center.x = std::clamp(std::isfinite(center.x) ? center.x : 0.0, 0.0, pixels.width / s);
    clamped.center.y = std::clamp(std::isfinite(center.y) ? center.y : 0.0, 0.0, pixels.height / s);
    // Taking the larger of this bound and 1 / s keeps the upper bound at or above the lower, which
    // std::clamp requires. E.g. 1200 × 900 texels at scale 2 allow a radius from 0.5 to 225 and a
    // centre within 600 × 450.
    const double largest = std::max(std::min(pixels.width / s, pixels.height / s) / s, 1 / s);
    clamped.radius = std::clamp(std::isfinite(radius) ? radius : 1 / s, 1 / s, largest);
    if (!std::isfinite(clamped.rotation))
        clamped.rotation = 0;
    return clamped;
}
