/*
 * Supplies the look data that the resource builder turns into images: for each paper row a list of
 * colour stops ordered by brightness, and for each lighting row three tone curves, one per
 * channel. The paper rows live in one static table that is built on the first call and returned by
 * reference. The lighting curves are built anew on every call from small curve factories, which
 * then() can chain. Both functions are indexed by the catalogue's row number. An unknown paper row
 * throws, while an unknown lighting row falls back to the identity curves.
 */
#include "apps/Vellora/tools/filters/resources/FiltersLookStops.h"

#include <algorithm>
#include <cmath>

namespace FiltersLookStops {

// Each row's stops start at 0, end at 1 and rise in `at`, because paperGradient interpolates
// between neighbouring stops and needs at least two. Row 0 is a plain black-to-white ramp.
const std::vector<Stop>& paper(unsigned row)
{
    // A function-local static is initialised once, on first use, and kept until exit, so the
    // returned reference stays valid for the whole process.
    static const std::vector<std::vector<Stop>> stops {
        {{0, 0, 0, 0}, {1, 255, 255, 255}},                                                        // Original
        {{0, 12, 14, 40}, {0.3, 52, 58, 110}, {0.55, 150, 128, 116}, {0.8, 226, 200, 160}, {1, 250, 240, 215}},  // Indigo
        {{0, 20, 10, 6}, {0.35, 112, 62, 36}, {0.65, 204, 142, 98}, {1, 250, 230, 192}},           // Copper
        {{0, 16, 13, 20}, {0.3, 82, 66, 60}, {0.6, 182, 150, 106}, {1, 252, 238, 196}},            // Gold
        {{0, 10, 40, 50}, {0.3, 30, 90, 100}, {0.5, 122, 104, 88}, {0.7, 192, 160, 124}, {1, 245, 232, 205}},  // Teal
        {{0, 8, 25, 40}, {0.3, 40, 85, 110}, {0.55, 152, 124, 100}, {0.8, 216, 190, 150}, {1, 248, 238, 215}}, // Sapphire
        {{0, 10, 20, 55}, {0.35, 60, 80, 130}, {0.55, 142, 128, 118}, {0.8, 216, 200, 180}, {1, 245, 240, 232}}, // Azure
        {{0, 5, 7, 14}, {0.4, 96, 100, 108}, {0.7, 176, 179, 184}, {1, 248, 249, 252}},            // BW Cool
        {{0, 10, 7, 5}, {0.5, 132, 124, 114}, {1, 250, 246, 238}},                                 // BW Warm
        {{0, 14, 14, 16}, {0.3, 70, 70, 72}, {0.7, 185, 183, 180}, {1, 242, 240, 236}},            // BW Silver
        {{0, 20, 12, 6}, {0.5, 150, 112, 78}, {1, 250, 238, 215}},                                 // Sepia
        {{0, 35, 25, 18}, {0.5, 155, 125, 95}, {1, 238, 222, 190}},                                // Old Days
        {{0, 40, 30, 20}, {0.35, 110, 85, 60}, {0.7, 190, 160, 115}, {1, 235, 215, 170}},          // Antique
        {{0, 20, 35, 60}, {0.35, 70, 80, 100}, {0.6, 195, 130, 80}, {1, 250, 210, 160}},           // Tawny
        {{0, 40, 20, 5}, {0.5, 210, 130, 50}, {1, 250, 235, 150}},                                 // Fulvous
        {{0, 45, 20, 70}, {0.25, 130, 45, 70}, {0.5, 185, 120, 82}, {0.75, 210, 196, 112}, {1, 250, 245, 170}}, // Citrine
        {{0, 30, 20, 12}, {0.5, 170, 130, 100}, {1, 250, 235, 215}},                               // Fawn
        {{0, 0, 20, 80}, {0.4, 40, 70, 150}, {0.6, 152, 130, 122}, {1, 240, 240, 250}},            // Zaffre
        {{0, 5, 35, 15}, {0.35, 50, 95, 60}, {0.6, 166, 140, 110}, {1, 240, 240, 225}},            // Mantis
        {{0, 60, 10, 60}, {0.4, 170, 70, 110}, {0.65, 235, 165, 110}, {1, 252, 240, 160}},         // Apricot
        {{0, 50, 20, 70}, {0.4, 170, 80, 140}, {0.7, 235, 170, 150}, {1, 250, 240, 170}},          // Orchid
        {{0, 60, 25, 0}, {0.45, 235, 150, 40}, {0.75, 250, 210, 90}, {1, 252, 232, 160}},          // Jonquil
        {{0, 30, 25, 20}, {0.5, 175, 160, 135}, {1, 252, 245, 225}},                               // Vanilla
        {{0, 25, 20, 30}, {0.5, 170, 150, 120}, {1, 250, 240, 190}},                               // Jasmine
        {{0, 50, 30, 90}, {0.35, 120, 95, 140}, {0.6, 200, 160, 130}, {1, 250, 240, 170}},         // Wisteria
        {{0, 40, 10, 5}, {0.5, 190, 90, 55}, {1, 250, 220, 190}},                                  // Sinopia
        {{0, 30, 20, 12}, {0.5, 150, 115, 85}, {1, 240, 220, 195}},                                // Umber
        {{0, 120, 112, 100}, {0.5, 150, 138, 118}, {1, 180, 168, 145}},                            // Beige 1
        {{0, 100, 92, 80}, {0.5, 145, 130, 110}, {1, 200, 185, 160}},                              // Beige 2
        {{0, 150, 140, 150}, {0.5, 165, 150, 155}, {1, 190, 180, 175}},                            // Pastel 1
        {{0, 140, 155, 160}, {0.5, 170, 160, 150}, {1, 195, 185, 170}},                            // Pastel 2
    };
    // at() throws std::out_of_range for a row past the end of the table instead of reading beyond
    // it.
    return stops.at(row);
}

namespace {

using Curve = std::function<double(double)>;

// 0 and 1 stay fixed. An exponent below 1 lifts the middle tones and one above 1 darkens them; for
// example, power(0.7) maps 0.5 to about 0.616.
Curve power(double exponent)
{
    return [exponent](double x) { return std::pow(x, exponent); };
}

// Lifted towards white without clipping: the slope is 0 at white.
Curve shoulder(double exponent)
{
    // This mirrors power() about white: shoulder(1.6) maps 0.5 to 1 − 0.5^1.6 ≈ 0.670.
    return [exponent](double x) { return 1 - std::pow(1 - x, exponent); };
}

// A contrast curve through (0.5, 0.5) that keeps black and white.
Curve sCurve(double amount)
{
    // The cosine term 0.5 − 0.5·cos(πx) equals x at 0, 0.5 and 1 and is S-shaped between them, and
    // `amount` blends towards it. With amount 0.5, x = 0.25 gives 0.25 + 0.5·(0.146 − 0.25) ≈
    // 0.198.
    return [amount](double x) { return x + amount * (0.5 - 0.5 * std::cos(M_PI * x) - x); };
}

Curve sigmoid(double steepness)
{
    // The logistic is centred on 0.5 and rescaled so that 0 maps to 0 and 1 to 1. With steepness
    // 7, s(0) ≈ 0.029 and s(1) ≈ 0.971, so x = 0.75 gives (0.852 − 0.029) / 0.941 ≈ 0.874.
    return [steepness](double x) {
        auto s = [steepness](double v) { return 1 / (1 + std::exp(-steepness * (v - 0.5))); };
        return (s(x) - s(0)) / (s(1) - s(0));
    };
}

// Blacks at `low`, whites at `high`, with `exponent` between.
Curve range(double low, double high, double exponent)
{
    // The output spans only low…high, so range(0.12, 0.92, 0.9) gives lifted blacks and dimmed
    // whites. All three parameters are captured by value.
    return [=](double x) { return low + (high - low) * std::pow(x, exponent); };
}

Curve then(Curve first, Curve second)
{
    // Both curves are captured by value, so temporaries such as then(power(1.2), sCurve(0.3))
    // outlive the call that builds them.
    return [first, second](double x) { return second(first(x)); };
}

}  // namespace

// The curves come in red, green, blue order. Row 0 and any row without a case get the identity
// curves, and lightingGradient clamps every curve's result to 0…1.
std::array<std::function<double(double)>, 3> lighting(unsigned row)
{
    const Curve same = [](double x) { return x; };
    switch (row) {
    case 1: return {power(0.85), power(0.85), power(0.85)};                              // Lighter
    case 2: return {shoulder(1.6), shoulder(1.6), shoulder(1.6)};                        // Expose
    case 3: return {power(0.7), power(0.7), power(0.7)};                                 // Brighten
    case 4: return {power(1.25), power(1.25), power(1.25)};                              // Darken
    case 5: {                                                                             // Blacken
        // Inputs up to 0.04 go to black, and the rest is stretched over 0…1 and then darkened. For
        // example, x = 0.52 gives (0.48 / 0.96)^1.5 = 0.5^1.5 ≈ 0.354.
        const Curve c = [](double x) { return std::pow(std::clamp((x - 0.04) / 0.96, 0.0, 1.0), 1.5); };
        return {c, c, c};
    }
    case 6: return {sCurve(0.5), sCurve(0.5), sCurve(0.5)};                              // S-Curve
    case 7: return {sigmoid(7), sigmoid(7), sigmoid(7)};                                 // Sigmoid
    case 8: return {then(power(1.2), sCurve(0.3)), then(power(1.2), sCurve(0.3)), then(power(1.2), sCurve(0.3))};  // Gamma
    // Blue's floor of 0.14, against 0.12 for red and green, leaves the shadows slightly blue.
    case 9: return {range(0.12, 0.92, 0.9), range(0.12, 0.92, 0.9), range(0.14, 0.92, 0.9)};  // Haze
    // Red is lifted and blue lowered while green stays unchanged.
    case 10: return {power(0.9), same, power(1.15)};                                     // Warm
    case 11: return {shoulder(1.25), then(power(1.05), sCurve(0.2)), then(power(1.3), sCurve(0.2))};  // Sunset
    case 12: return {power(0.8), power(1.05), power(1.05)};                              // Red
    case 13: return {power(1.12), same, power(0.88)};                                    // Cool
    case 14: return {power(1.2), power(1.08), power(0.8)};                               // Blue
    // Red gets a strong S-curve and green a mild one, while blue is squeezed into 0.15…0.85.
    case 15: return {sCurve(0.8), sCurve(0.3), range(0.15, 0.85, 1.0)};                  // Cross A
    case 16: return {range(0.04, 0.97, 0.92), then(power(0.95), sCurve(0.3)), range(0.08, 0.88, 1.05)};  // Cross B
    default: return {same, same, same};                                                   // Original
    }
}

}  // namespace FiltersLookStops
