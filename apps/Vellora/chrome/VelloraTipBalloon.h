#pragma once
// A tip balloon: a popover of the given size pointing at its anchor control,
// with the tip's text. The next press, on it or anywhere else in its window,
// closes it; a press elsewhere still reaches the control under the finger (a
// tip must not cost the user a tap). Where no compositor runs, translucent
// pixels of a popup show as black, so there the balloon is an opaque
// rectangle without arrow or shadow. The balloon stays a (hidden) child of its
// anchor until its owner destroys it.
#include "common/QBKit/base/QBGeometry.h"

#include <gtk/gtk.h>

#include <string>

class VelloraTipBalloon {
public:
    VelloraTipBalloon(GtkWidget* anchor, const std::string& text, QBSize size);
    ~VelloraTipBalloon();
    VelloraTipBalloon(const VelloraTipBalloon&) = delete;
    VelloraTipBalloon& operator=(const VelloraTipBalloon&) = delete;

    GtkPopover* popover() const { return GTK_POPOVER(popover_); }
    GtkWidget* anchor() const { return anchor_; }
    bool isOpen() const { return gtk_widget_get_visible(popover_); }
    void close() { gtk_popover_popdown(popover()); }

private:
    static void onTapped(GtkGestureClick* gesture, int presses, double x, double y, gpointer self);
    static gboolean onWindowEvent(GtkEventControllerLegacy* controller, GdkEvent* event, gpointer self);

    GtkWidget* anchor_;
    GtkWidget* parent_;  // the anchor, weak: cleared if it is finalized first
    GtkWidget* popover_;  // a reference of ours, so that it outlives a window destroyed first
    GtkGesture* tap_;  // owned by the popover
    GtkWidget* window_ = nullptr;  // weak: cleared if the window goes first
    GtkEventController* windowPresses_ = nullptr;  // owned by window_
};
