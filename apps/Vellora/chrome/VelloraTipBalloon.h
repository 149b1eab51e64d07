#pragma once
// A tip balloon: a popover of the given size pointing at its anchor control,
// with the tip's text. It is modal: the next tap, on it or anywhere else,
// closes it. The balloon stays a (hidden) child of its anchor until its owner
// destroys it.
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

    GtkWidget* anchor_;
    GtkWidget* popover_;
    GtkGesture* tap_;  // owned by the popover
};
