#include "common/QBKit/view/QBAnimation.h"

#include "common/QBKit/input/QBFrameClock.h"

QBAnimation::QBAnimation(QBFrameClock& clock, Step step) : clock_(clock), step_(std::move(step))
{
    handler_ = clock_.addTickHandler([this](double dt, double) {
        total_ += dt;
        // The step may stop or destroy other animations, never this one mid-call.
        if (!step_(dt, total_))
            stop();
    });
}

QBAnimation::~QBAnimation()
{
    stop();
}

void QBAnimation::stop()
{
    if (handler_ != 0)
        clock_.removeTickHandler(handler_);
    handler_ = 0;
}
