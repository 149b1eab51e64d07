#pragma once

// Resistance applied when content is pulled beyond its limits: a pull of `distance` shows as
// c·d·D / (D + c·d), which follows the finger at first (slope c) and never exceeds `dimension`.
// The constant 0.55 gives the familiar "stretchy" feel.
struct QBRubberBand {
    static constexpr double kCoefficient = 0.55;

    // Shown overshoot for a pull of `distance` (>= 0) against a view `dimension`.
    static double resist(double distance, double dimension, double coefficient = kCoefficient);
    // The pull that would show `shown` (>= 0): the inverse of resist.
    static double pullFor(double shown, double dimension, double coefficient = kCoefficient);
    // Applies resistance to `position` outside [lower, upper].
    static double apply(double position, double lower, double upper, double dimension,
                        double coefficient = kCoefficient);
    // Undoes `apply`: the unresisted position that shows as `shown`.
    static double invert(double shown, double lower, double upper, double dimension,
                         double coefficient = kCoefficient);
};
