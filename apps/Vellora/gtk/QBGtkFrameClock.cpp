#include "apps/Vellora/gtk/QBGtkFrameClock.h"

#include <vector>

namespace {

constexpr double kDefaultFrameInterval = 1.0 / 60.0;

}  // namespace

QBGtkFrameClock::QBGtkFrameClock(GtkWidget* widget) : widget_(widget) {}

QBGtkFrameClock::~QBGtkFrameClock()
{
    handlers_.clear();
    stop();
}

double QBGtkFrameClock::now() const
{
    return static_cast<double>(g_get_monotonic_time()) / 1e6;
}

QBFrameClock::HandlerId QBGtkFrameClock::addTickHandler(TickHandler handler)
{
    const HandlerId id = nextId_++;
    handlers_.emplace(id, std::move(handler));
    if (tickCallback_ == 0) {
        lastFrameTime_ = 0;
        tickCallback_ = gtk_widget_add_tick_callback(widget_, onTick, this, nullptr);
    }
    return id;
}

void QBGtkFrameClock::removeTickHandler(HandlerId id)
{
    handlers_.erase(id);
    // Inside a tick the callback ends itself by its return value.
    if (handlers_.empty() && !ticking_)
        stop();
}

void QBGtkFrameClock::stop()
{
    if (tickCallback_ != 0)
        gtk_widget_remove_tick_callback(widget_, tickCallback_);
    tickCallback_ = 0;
}

gboolean QBGtkFrameClock::onTick(GtkWidget*, GdkFrameClock* clock, gpointer self)
{
    return static_cast<QBGtkFrameClock*>(self)->tick(clock);
}

gboolean QBGtkFrameClock::tick(GdkFrameClock* clock)
{
    const gint64 frameTime = gdk_frame_clock_get_frame_time(clock);
    double dt = kDefaultFrameInterval;
    if (lastFrameTime_ != 0 && frameTime > lastFrameTime_) {
        dt = static_cast<double>(frameTime - lastFrameTime_) / 1e6;
    } else if (lastFrameTime_ == 0) {
        // The first frame of a run: one refresh interval, as the display reports it.
        gint64 interval = 0;
        gdk_frame_clock_get_refresh_info(clock, frameTime, &interval, nullptr);
        if (interval > 0)
            dt = static_cast<double>(interval) / 1e6;
    }
    lastFrameTime_ = frameTime;
    // GDK's frame times are smoothed and may lie a little ahead of the clock;
    // handlers get the clock's own time, the one input events are stamped with.
    const double current = now();

    // Handlers may add or remove handlers (their own included) while they run;
    // each one registered when the frame began runs unless removed before its turn.
    std::vector<HandlerId> ids;
    ids.reserve(handlers_.size());
    for (const auto& entry : handlers_)
        ids.push_back(entry.first);
    ticking_ = true;
    for (HandlerId id : ids) {
        auto found = handlers_.find(id);
        if (found == handlers_.end())
            continue;
        TickHandler handler = found->second;  // a copy: the handler may remove itself
        handler(dt, current);
    }
    ticking_ = false;

    if (handlers_.empty()) {
        tickCallback_ = 0;
        return G_SOURCE_REMOVE;
    }
    return G_SOURCE_CONTINUE;
}
