#pragma once

// A critically damped spring pulling a displacement towards zero: it returns as fast as a spring
// of angular frequency `omega` can without oscillating. Stepped in closed form, so the motion is
// the same whatever the frame rate.
struct QBCriticalSpring {
    struct State {
        double displacement = 0.0;
        double velocity = 0.0;
    };

    // State after `dt` seconds.
    static State step(State state, double omega, double dt);
    // Time (> 0) at which the displacement first reaches zero, or a negative value if it never
    // does (a critically damped spring crosses zero at most once).
    static double zeroCrossingTime(State state, double omega);
    // Remaining displacement fraction, starting from rest at 1, after `t` seconds.
    static double restingFraction(double omega, double t);
};
