/*
 * Evaluates a critically damped spring in closed form. step applies the x(t) and v(t) formulas
 * below at dt, zeroCrossingTime solves x(t) = 0, and restingFraction is x(t) with x0 = 1 and v0 =
 * 0.
 */
#include "common/QBKit/input/QBCriticalSpring.h"

#include <cmath>

// x(t) = (x0 + (v0 + w·x0)·t)·e^(-w·t)
// v(t) = (v0 - w·t·(v0 + w·x0))·e^(-w·t)

QBCriticalSpring::State QBCriticalSpring::step(State state, double omega, double dt)
{
    const double a = state.velocity + omega * state.displacement;
    const double decay = std::exp(-omega * dt);
    return {(state.displacement + a * dt) * decay, (state.velocity - omega * dt * a) * decay};
}

double QBCriticalSpring::zeroCrossingTime(State state, double omega)
{
    const double a = state.velocity + omega * state.displacement;
    if (a == 0.0) {
        return -1.0;
    }
    // x(t) is zero when x0 + a·t = 0. For example, x0 = 1, v0 = -3 and ω = 1 give a = -2 and t =
    // 0.5.
    const double t = -state.displacement / a;
    return t > 0.0 ? t : -1.0;
}

double QBCriticalSpring::restingFraction(double omega, double t)
{
    return (1.0 + omega * t) * std::exp(-omega * t);
}
