#pragma once
// One correction of Red Eye: where the circle is (content points), what it
// corrects and, once applied, with which colour.
#include "common/QBKit/base/QBColor.h"
#include "common/QBKit/base/QBGeometry.h"

#include <algorithm>
#include <cmath>
#include <optional>

enum RedEyeManipulation : unsigned {
    RedEyeManipulationRedEye = 1,
    RedEyeManipulationWhiteEye = 2,
};

struct Circle {
    Circle(double minRadius, double maxRadius) : minRadius(minRadius), maxRadius(maxRadius) {}

    QBPoint center;
    double radius() const { return radius_; }
    // Clamped to [minRadius, maxRadius]; a radius that is not a number changes nothing.
    void setRadius(double radius)
    {
        if (!std::isnan(radius))
            radius_ = std::clamp(radius, minRadius, maxRadius);
    }
    double minRadius;
    double maxRadius;
    unsigned manipulationType = RedEyeManipulationRedEye;
    std::optional<QBColor> colorOnApply;

    // The smallest square of whole content points around the circle.
    QBRect boundingSquare() const
    {
        const float cx = static_cast<float>(center.x), cy = static_cast<float>(center.y);
        const float r = static_cast<float>(radius_);
        const float x0 = std::floor(cx - r), y0 = std::floor(cy - r);
        return {x0, y0, std::ceil(cx + r) - x0, std::ceil(cy + r) - y0};
    }

private:
    double radius_ = 0;
};
