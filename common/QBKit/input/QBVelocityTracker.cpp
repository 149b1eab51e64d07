/*
 * Keeps a deque of timestamped samples trimmed to the window on each addSample; velocity() fits a
 * least-squares line through the samples inside [now - window, now] and returns its slope per
 * second. If fewer than two samples are in range, or they have no spread in time, the result is a
 * zero point.
 */
#include "common/QBKit/input/QBVelocityTracker.h"

void QBVelocityTracker::addSample(double timestamp, QBInputPoint value)
{
    if (!samples_.empty() && timestamp < samples_.back().timestamp) {
        samples_.clear();  // the clock went backwards: old samples mean nothing any more
    }
    samples_.push_back({timestamp, value});
    // At least two samples always survive the trim, even when both are older than the window.
    while (samples_.size() > 2 && samples_.front().timestamp < timestamp - window_) {
        samples_.pop_front();
    }
}

QBInputPoint QBVelocityTracker::velocity(double now) const
{
    double n = 0.0;
    double sumT = 0.0;
    QBInputPoint sumV;
    for (const Sample& s : samples_) {
        if (s.timestamp < now - window_ || s.timestamp > now) {
            continue;
        }
        n += 1.0;
        sumT += s.timestamp;
        sumV += s.value;
    }
    if (n < 2.0) {
        return {};
    }
    const double meanT = sumT / n;
    const QBInputPoint meanV = sumV / n;
    double stt = 0.0;
    QBInputPoint stv;
    for (const Sample& s : samples_) {
        if (s.timestamp < now - window_ || s.timestamp > now) {
            continue;
        }
        const double dt = s.timestamp - meanT;
        stt += dt * dt;
        stv += (s.value - meanV) * dt;
    }
    // All samples in range share one timestamp, so the slope would divide by zero.
    if (stt < 1e-12) {
        return {};
    }
    return stv / stt;
}
