#pragma once
// The display-refresh clock of one widget: QBFrameClock on GDK frame clock
// tick callbacks. The GTK tick callback is installed only while some handler
// is registered, so an idle canvas asks for no frames at all.
//
// Times are seconds of the monotonic clock (the one GDK's frame times and the
// input adapter's event times are on); the intervals between ticks come from
// GDK's frame times, which are smoothed for steady animation.
#include "common/QBKit/input/QBFrameClock.h"

#include <gtk/gtk.h>

#include <map>

class QBGtkFrameClock : public QBFrameClock {
public:
    // `widget` must outlive the clock. Frames come only while it is mapped.
    explicit QBGtkFrameClock(GtkWidget* widget);
    ~QBGtkFrameClock() override;
    QBGtkFrameClock(const QBGtkFrameClock&) = delete;
    QBGtkFrameClock& operator=(const QBGtkFrameClock&) = delete;

    double now() const override;
    HandlerId addTickHandler(TickHandler handler) override;
    void removeTickHandler(HandlerId id) override;

    // Whether the GTK tick callback is installed.
    bool isRunning() const { return tickCallback_ != 0; }
    std::size_t handlerCount() const { return handlers_.size(); }

private:
    static gboolean onTick(GtkWidget* widget, GdkFrameClock* clock, gpointer self);
    gboolean tick(GdkFrameClock* clock);
    void stop();

    GtkWidget* widget_;
    guint tickCallback_ = 0;
    bool ticking_ = false;
    gint64 lastFrameTime_ = 0;  // microseconds; 0 before the first frame of a run
    HandlerId nextId_ = 1;
    std::map<HandlerId, TickHandler> handlers_;
};
