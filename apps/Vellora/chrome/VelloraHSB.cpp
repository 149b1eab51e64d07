/*
 * Converts between RGB colours and hue, saturation and brightness with the usual HSV formulas,
 * each component in 0…1.
 */
#include "apps/Vellora/chrome/VelloraHSB.h"

#include <algorithm>
#include <cmath>

namespace {

// Finite values within 1e-4 of 0…1 pass; NaN, infinity or anything further out makes the colour
// unconvertible.
bool inUnitRange(float value)
{
    // A colour computed on the GPU may stray a rounding step outside.
    constexpr float slack = 1e-4f;
    return std::isfinite(value) && value >= -slack && value <= 1 + slack;
}

}  // namespace

std::optional<VelloraHSB> VelloraHSBFromColor(QBColor color, VelloraHSB keep)
{
    if (!inUnitRange(color.red) || !inUnitRange(color.green) || !inUnitRange(color.blue))
        return std::nullopt;
    // Values that strayed inside the slack are clamped to 0…1 only after the check.
    const double r = std::clamp(color.red, 0.0f, 1.0f), g = std::clamp(color.green, 0.0f, 1.0f),
                 b = std::clamp(color.blue, 0.0f, 1.0f);
    const double high = std::max({r, g, b}), low = std::min({r, g, b});
    const double range = high - low;
    VelloraHSB hsb = keep;
    hsb.brightness = high;
    if (high <= 0)
        return hsb;  // black: hue and saturation stay where they were
    hsb.saturation = range / high;
    if (range <= 0)
        return hsb;  // grey: the hue stays
    double hue;
    // The sector follows the largest component: (1, 0.5, 0) gives (0.5 − 0)/1 = 0.5, over 6 about
    // 0.083; (1, 0, 0.5) gives −0.5/6, which adding 1 turns into about 0.917.
    if (high == r)
        hue = (g - b) / range;
    else if (high == g)
        hue = 2 + (b - r) / range;
    else
        hue = 4 + (r - g) / range;
    hue /= 6;
    hsb.hue = hue < 0 ? hue + 1 : hue;
    return hsb;
}

QBColor VelloraColorFromHSB(VelloraHSB hsb)
{
    const double h = std::clamp(hsb.hue, 0.0, 1.0), s = std::clamp(hsb.saturation, 0.0, 1.0),
                 v = std::clamp(hsb.brightness, 0.0, 1.0);
    // fmod maps hue 1 back to sector 0, so hue 1 and 0 are both red and i stays in 0…5.
    const double sector = std::fmod(h * 6, 6.0);
    const int i = static_cast<int>(std::floor(sector));
    const double f = sector - i;
    const double p = v * (1 - s), q = v * (1 - s * f), t = v * (1 - s * (1 - f));
    double r, g, b;
    // Hue 0.5, saturation 1, brightness 1 is sector 3 with f 0, so p 0 and q 1: red 0, green 1,
    // blue 1.
    switch (i) {
    case 0: r = v, g = t, b = p; break;
    case 1: r = q, g = v, b = p; break;
    case 2: r = p, g = v, b = t; break;
    case 3: r = p, g = q, b = v; break;
    case 4: r = t, g = p, b = v; break;
    default: r = v, g = p, b = q; break;
    }
    // Alpha is always 1.
    return {static_cast<float>(r), static_cast<float>(g), static_cast<float>(b), 1};
}
