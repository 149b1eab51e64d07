#pragma once
// An RGBA colour with components in 0…1, as the GL programs take them.
#include <cmath>

struct QBColor {
    float red = 0;
    float green = 0;
    float blue = 0;
    float alpha = 1;

    static constexpr QBColor grey(float white, float alpha = 1) { return {white, white, white, alpha}; }
    // Whether every component is a number (a colour made from bad input is not).
    bool isValid() const
    {
        return std::isfinite(red) && std::isfinite(green) && std::isfinite(blue) && std::isfinite(alpha);
    }
    bool operator==(const QBColor&) const = default;
};
