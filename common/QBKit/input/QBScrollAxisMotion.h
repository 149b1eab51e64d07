#pragma once

// The free motion of one scroll axis after the finger lets go: exponential deceleration while
// inside [lower, upper], a critically damped bounce back to the nearest limit when outside.
// A bounce that is thrown back inside with speed keeps decelerating into the content.
class QBScrollAxisMotion {
public:
    struct Parameters {
        double decelerationRate = 0.998;  // velocity factor per millisecond
        double springOmega = 13.0;        // bounce stiffness (rad/s); settles in about half a second
        double minimumVelocity = 4.0;     // points/s below which deceleration stops
        double maximumOvershootFraction = 0.1;  // of the view dimension, when hitting a limit at speed
    };

    QBScrollAxisMotion() = default;
    explicit QBScrollAxisMotion(Parameters parameters) : parameters_(parameters) {}

    // Starts moving from `position` with `velocity` (points/s) between the limits; `dimension` is
    // the view's size along this axis. Does nothing lasting when already at rest inside the limits.
    // Without `bounces` the motion stops dead at a limit.
    void start(double position, double velocity, double lower, double upper, double dimension,
               bool bounces = true);
    void stop();
    void step(double dt);

    bool isActive() const { return mode_ != Mode::Idle; }
    bool isBouncing() const { return mode_ == Mode::Bouncing; }
    double position() const { return position_; }
    double velocity() const { return velocity_; }

private:
    enum class Mode { Idle, Decelerating, Bouncing };

    void enterBounce();
    double decelerationConstant() const;

    Parameters parameters_;
    Mode mode_ = Mode::Idle;
    double position_ = 0.0;
    double velocity_ = 0.0;
    double lower_ = 0.0;
    double upper_ = 0.0;
    double dimension_ = 0.0;
    double target_ = 0.0;
    bool bounces_ = true;
};
