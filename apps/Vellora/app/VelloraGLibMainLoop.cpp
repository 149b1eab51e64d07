/*
 * Runs the usage reporting's main loop on GLib. The thread that constructs the loop counts as the
 * main thread, and async work goes through QBMainThread::post. Timers are one-shot GLib timeouts,
 * and each stays alive while its pending timeout holds a shared_ptr to it.
 */
#include "apps/Vellora/app/VelloraGLibMainLoop.h"

#include "common/QBKit/app/QBMainThread.h"

#include <glib.h>

#include <cmath>

namespace {

// Lives as long as someone holds it or its timeout is pending; the timeout
// holds a reference of its own, dropped when GLib destroys the source.
class GLibTimer : public VelloraTimer, public std::enable_shared_from_this<GLibTimer> {
public:
    explicit GLibTimer(std::function<void()> fire) : fire_(std::move(fire)) {}

    void start(double seconds)
    {
        // Negative delays become 0; for example, 1.2345 s rounds to 1235 ms.
        const auto milliseconds = static_cast<guint>(std::lround(std::max(0.0, seconds) * 1000.0));
        // GLib owns this heap copy and the destroy notify deletes it, so the timer must already be
        // held by a shared_ptr before start runs.
        auto* hold = new std::shared_ptr<GLibTimer>(shared_from_this());
        source_ = g_timeout_add_full(G_PRIORITY_DEFAULT, milliseconds, &GLibTimer::onTimeout, hold,
            [](gpointer data) { delete static_cast<std::shared_ptr<GLibTimer>*>(data); });
    }

    bool isValid() const override { return source_ != 0; }

    void invalidate() override
    {
        if (source_ == 0)
            return;
        const guint source = source_;
        source_ = 0;
        g_source_remove(source);  // drops the timeout's reference: last use of members above
    }

private:
    static gboolean onTimeout(gpointer data)
    {
        // A local copy keeps the timer alive past the source's destruction.
        auto timer = *static_cast<std::shared_ptr<GLibTimer>*>(data);
        timer->source_ = 0;
        // Moved out so fire runs at most once and isValid is already false while it runs.
        auto fire = std::move(timer->fire_);
        if (fire)
            fire();
        return G_SOURCE_REMOVE;
    }

    std::function<void()> fire_;
    guint source_ = 0;
};

}  // namespace

VelloraGLibMainLoop::VelloraGLibMainLoop() : mainThread_(std::this_thread::get_id()) {}

bool VelloraGLibMainLoop::isMainThread() const
{
    return std::this_thread::get_id() == mainThread_;
}

void VelloraGLibMainLoop::dispatchAsync(std::function<void()> work)
{
    QBMainThread::post(std::move(work));
}

std::shared_ptr<VelloraTimer> VelloraGLibMainLoop::scheduleTimer(double seconds, std::function<void()> fire)
{
    auto timer = std::make_shared<GLibTimer>(std::move(fire));
    timer->start(seconds);
    return timer;
}
