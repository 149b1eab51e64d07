/*
 * Wraps one libadwaita timed animation: start() builds it with a callback target that forwards
 * each eased value to onTick and a "done" handler that ends in onFinished, while stop() tears it
 * down and drops both callbacks. Each start() first stops any run in flight, so at most one
 * animation and one pair of callbacks exist at a time.
 */
#include "apps/Vellora/chrome/VelloraAnimation.h"

#include <adwaita.h>

#include <algorithm>
#include <cmath>

VelloraAnimation::~VelloraAnimation()
{
    stop();
}

void VelloraAnimation::stop()
{
    if (!animation_)
        return;
    // animation_ is cleared before the teardown, so running() is already false and a second stop()
    // returns early.
    AdwAnimation* animation = animation_;
    animation_ = nullptr;
    // Disconnects the "done" handler so pausing cannot reach onFinished.
    g_signal_handlers_disconnect_by_data(animation, this);
    // Pausing takes it off the frame clock, so no value arrives after this.
    adw_animation_pause(animation);
    g_object_unref(animation);
    onValue_ = nullptr;
    onDone_ = nullptr;
}

void VelloraAnimation::start(GtkWidget* widget, double from, double to, double seconds,
    std::function<void(double)> onValue, std::function<void()> onDone)
{
    stop();
    onValue_ = std::move(onValue);
    onDone_ = std::move(onDone);
    // Negative durations become 0; e.g. 0.25 s becomes 250 ms.
    const auto milliseconds = static_cast<guint>(std::lround(std::max(0.0, seconds) * 1000));
    AdwAnimationTarget* target = adw_callback_animation_target_new(&VelloraAnimation::onTick, this, nullptr);
    animation_ = adw_timed_animation_new(widget, from, to, milliseconds, target);
    adw_timed_animation_set_easing(ADW_TIMED_ANIMATION(animation_), ADW_EASE_OUT_CUBIC);
    g_signal_connect(animation_, "done", G_CALLBACK(&VelloraAnimation::onFinished), this);
    // May finish at once (see the header): nothing may follow this call.
    adw_animation_play(animation_);
}

void VelloraAnimation::onTick(double value, gpointer self)
{
    auto* animation = static_cast<VelloraAnimation*>(self);
    if (animation->onValue_)
        animation->onValue_(value);
}

void VelloraAnimation::onFinished(AdwAnimation*, gpointer self)
{
    auto* animation = static_cast<VelloraAnimation*>(self);
    // Taken out first because stop() clears onDone_.
    auto done = std::move(animation->onDone_);
    animation->stop();
    // Last: the owner may go in it.
    if (done)
        done();
}
