/*
 * Advances one axis in closed form within each step. Inside the limits the velocity decays as
 * e^(k·t), with k taken per second from the per-millisecond rate, so the position gains v·(e^(k·t)
 * − 1)/k. Outside them a critically damped spring from QBCriticalSpring pulls toward the target
 * limit. step splits dt at events, namely reaching a limit while decelerating or the spring
 * crossing back through the limit with speed, and runs the rest of dt in the new mode. start
 * chooses the mode from position and speed, and stop idles the axis.
 */
#include "common/QBKit/input/QBScrollAxisMotion.h"

#include "common/QBKit/input/QBCriticalSpring.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {
// The spring snaps to its target once it is within 0.1 points of it and slower than 1 point/s.
constexpr double kRestDistance = 0.1;
constexpr double kRestVelocity = 1.0;
}

double QBScrollAxisMotion::decelerationConstant() const
{
    // Example: 0.998 gives k ≈ 1000·(−0.002) ≈ −2.0 per second, so the velocity halves in about
    // 0.35 s.
    return 1000.0 * std::log(parameters_.decelerationRate);  // per second, negative
}

void QBScrollAxisMotion::start(double position, double velocity, double lower, double upper, double dimension,
                               bool bounces)
{
    bounces_ = bounces;
    position_ = position;
    velocity_ = velocity;
    lower_ = lower;
    // An upper limit below the lower one is raised to it, leaving a single allowed position.
    upper_ = std::max(lower, upper);
    dimension_ = dimension;
    // Starting outside the limits always springs back, whatever bounces says.
    if (position_ < lower_ || position_ > upper_) {
        enterBounce();
    } else if (std::abs(velocity_) >= parameters_.minimumVelocity) {
        mode_ = Mode::Decelerating;
    } else {
        mode_ = Mode::Idle;
        velocity_ = 0.0;
    }
}

void QBScrollAxisMotion::stop()
{
    mode_ = Mode::Idle;
    velocity_ = 0.0;
}

void QBScrollAxisMotion::enterBounce()
{
    mode_ = Mode::Bouncing;
    // Outside, the target is the limit that was crossed; on a limit or inside, it is the limit the
    // velocity points to, and lower when the velocity is zero.
    target_ = position_ < lower_ ? lower_ : (position_ > upper_ ? upper_ : (velocity_ > 0.0 ? upper_ : lower_));
    // Hitting a limit at full speed must not throw the content far out of view.
    const bool outward = (target_ == upper_ && velocity_ > 0.0) || (target_ == lower_ && velocity_ < 0.0);
    if (outward) {
        // From the limit, a critically damped spring launched at v reaches at most v/(ω·e). This
        // cap therefore bounds the overshoot to the fraction of the dimension: ω 13, dimension 400
        // and 0.1 give about 1413 points/s.
        const double cap = parameters_.springOmega * std::numbers::e * parameters_.maximumOvershootFraction
                           * std::max(dimension_, 1.0);
        velocity_ = std::clamp(velocity_, -cap, cap);
    }
}

void QBScrollAxisMotion::step(double dt)
{
    const double k = decelerationConstant();
    const double omega = parameters_.springOmega;
    int guard = 0;
    // The guard bounds the number of mode switches in one step; any dt still left after 16 passes
    // is dropped.
    while (dt > 0.0 && mode_ != Mode::Idle && guard++ < 16) {
        if (mode_ == Mode::Decelerating) {
            if (position_ < lower_ || position_ > upper_) {
                enterBounce();
                continue;
            }
            // Would the limit ahead be reached within this step?
            const double edge = velocity_ > 0.0 ? upper_ : lower_;
            // Solving x + v·(e^(k·τ) − 1)/k = edge gives this ratio. Example: x 0, v 1000, edge
            // 300, k −2 give a ratio of 0.4, so τ ≈ 0.458 s and the velocity at the limit is 400.
            // A ratio ≤ 0 means the motion dies before the limit.
            const double ratio = 1.0 + k * (edge - position_) / velocity_;  // e^(k·τ) at the limit
            if (ratio > 0.0 && ratio <= 1.0) {
                const double tau = std::log(ratio) / k;
                if (tau <= dt) {
                    position_ = edge;
                    velocity_ *= ratio;
                    dt -= tau;
                    // Without bouncing the axis stops dead on the limit and the rest of dt is
                    // discarded.
                    if (!bounces_) {
                        stop();
                        break;
                    }
                    mode_ = Mode::Bouncing;
                    target_ = edge;
                    // enterBounce caps the outward speed before the spring takes over.
                    enterBounce();
                    continue;
                }
            }
            const double f = std::exp(k * dt);
            position_ += velocity_ * (f - 1.0) / k;
            velocity_ *= f;
            dt = 0.0;
            // Below the minimum speed the axis stops where it is, inside the limits.
            if (std::abs(velocity_) < parameters_.minimumVelocity) {
                stop();
            }
        } else {
            const QBCriticalSpring::State state{position_ - target_, velocity_};
            // With lower == upper there is nothing to decelerate into, so the spring always runs
            // to rest.
            const bool roomInside = upper_ > lower_;
            const double crossing = QBCriticalSpring::zeroCrossingTime(state, omega);
            if (roomInside && crossing > 0.0 && crossing <= dt) {
                const QBCriticalSpring::State atEdge = QBCriticalSpring::step(state, omega, crossing);
                const bool inward = (target_ == upper_ && atEdge.velocity < 0.0)
                                    || (target_ == lower_ && atEdge.velocity > 0.0);
                // Only an inward crossing with enough speed switches mode; a slower one stays on
                // the spring and settles through its small overshoot.
                if (inward && std::abs(atEdge.velocity) >= parameters_.minimumVelocity) {
                    // Thrown back in with speed: carry on as ordinary deceleration.
                    position_ = target_;
                    velocity_ = atEdge.velocity;
                    dt -= crossing;
                    mode_ = Mode::Decelerating;
                    continue;
                }
            }
            const QBCriticalSpring::State next = QBCriticalSpring::step(state, omega, dt);
            position_ = target_ + next.displacement;
            velocity_ = next.velocity;
            dt = 0.0;
            if (std::abs(next.displacement) < kRestDistance && std::abs(next.velocity) < kRestVelocity) {
                position_ = target_;
                stop();
            }
        }
    }
}
