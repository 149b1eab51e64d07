/*
 * Implements the rubber-band curve and its algebraic inverse, and wraps both so that they act only
 * on the part of a position beyond [lower, upper]. A non-positive distance or dimension gives no
 * overshoot at all.
 */
#include "common/QBKit/input/QBRubberBand.h"

#include <algorithm>

double QBRubberBand::resist(double distance, double dimension, double coefficient)
{
    if (distance <= 0.0 || dimension <= 0.0) {
        return 0.0;
    }
    // Example: a pull of 100 against a view of 400 with c = 0.55 shows 0.55·100·400 / (400 + 55) ≈
    // 48.4.
    return coefficient * distance * dimension / (dimension + coefficient * distance);
}

double QBRubberBand::pullFor(double shown, double dimension, double coefficient)
{
    if (shown <= 0.0 || dimension <= 0.0) {
        return 0.0;
    }
    // resist approaches the dimension but never reaches it; capping at 0.999·D keeps the
    // denominator positive, so larger values map to a large but finite pull. pullFor(48.4, 400) ≈
    // 100, undoing the example above.
    shown = std::min(shown, dimension * 0.999);
    return shown * dimension / (coefficient * (dimension - shown));
}

double QBRubberBand::apply(double position, double lower, double upper, double dimension, double coefficient)
{
    if (position < lower) {
        // Inside the range both apply and invert return the position unchanged.
        return lower - resist(lower - position, dimension, coefficient);
    }
    if (position > upper) {
        return upper + resist(position - upper, dimension, coefficient);
    }
    return position;
}

double QBRubberBand::invert(double shown, double lower, double upper, double dimension, double coefficient)
{
    if (shown < lower) {
        return lower - pullFor(lower - shown, dimension, coefficient);
    }
    if (shown > upper) {
        return upper + pullFor(shown - upper, dimension, coefficient);
    }
    return shown;
}
