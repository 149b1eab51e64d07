#pragma once
// A frame-clock animation: a block called on every display refresh with the
// time since the last frame and the time since the start, returning whether
// to go on. The clock only runs while some animation is active.
#include <functional>
#include <memory>

class QBFrameClock;

class QBAnimation {
public:
    using Step = std::function<bool(double dt, double total)>;

    QBAnimation(QBFrameClock& clock, Step step);
    ~QBAnimation();  // stops it
    QBAnimation(const QBAnimation&) = delete;
    QBAnimation& operator=(const QBAnimation&) = delete;

    bool isActive() const { return handler_ != 0; }
    void stop();

private:
    QBFrameClock& clock_;
    Step step_;
    unsigned long long handler_ = 0;
    double total_ = 0;
};
