#include "apps/Vellora/chrome/VelloraTipBalloon.h"

#include "common/QBKit/tools/QBToolChrome.h"
#include "apps/Vellora/chrome/VelloraChromeStyle.h"

#include <algorithm>
#include <cmath>

namespace {

// The balloon's padding around its text (see the style sheet).
constexpr int kHorizontalPadding = 28;
constexpr int kVerticalPadding = 16;

}  // namespace

VelloraTipBalloon::VelloraTipBalloon(GtkWidget* anchor, const std::string& text, QBSize size)
    : anchor_(anchor), parent_(anchor), popover_(GTK_WIDGET(g_object_ref_sink(gtk_popover_new())))
{
    gtk_widget_set_name(popover_, QBToolControl::kBalloons);
    gtk_widget_add_css_class(popover_, VelloraChromeStyle::kBalloon);
    gtk_popover_set_position(popover(), GTK_POS_TOP);
    // Not autohide: an autohiding popover grabs the pointer and eats the
    // press that closes it. The window's presses close it instead (below).
    gtk_popover_set_autohide(popover(), FALSE);
    VelloraChromeStyle::fitPopoverToDisplay(popover(), gtk_widget_get_display(anchor));

    GtkWidget* label = gtk_label_new(text.c_str());
    gtk_label_set_justify(GTK_LABEL(label), GTK_JUSTIFY_CENTER);
    gtk_widget_set_size_request(label, std::max(1, static_cast<int>(std::lround(size.width)) - kHorizontalPadding),
        std::max(1, static_cast<int>(std::lround(size.height)) - kVerticalPadding));
    gtk_popover_set_child(popover(), label);

    tap_ = gtk_gesture_click_new();
    g_signal_connect(tap_, "released", G_CALLBACK(&VelloraTipBalloon::onTapped), this);
    gtk_widget_add_controller(popover_, GTK_EVENT_CONTROLLER(tap_));

    // Seen first (capture phase) and never claimed: the press closes the
    // balloon and goes on to the control under it.
    if (GtkRoot* root = gtk_widget_get_root(anchor_)) {
        window_ = GTK_WIDGET(root);
        g_object_add_weak_pointer(G_OBJECT(window_), reinterpret_cast<gpointer*>(&window_));
        windowPresses_ = gtk_event_controller_legacy_new();
        gtk_event_controller_set_propagation_phase(windowPresses_, GTK_PHASE_CAPTURE);
        g_signal_connect(windowPresses_, "event", G_CALLBACK(&VelloraTipBalloon::onWindowEvent), this);
        gtk_widget_add_controller(window_, windowPresses_);
    }

    gtk_widget_set_parent(popover_, anchor_);
    g_object_add_weak_pointer(G_OBJECT(parent_), reinterpret_cast<gpointer*>(&parent_));
    gtk_popover_popup(popover());
}

VelloraTipBalloon::~VelloraTipBalloon()
{
    g_signal_handlers_disconnect_by_data(tap_, this);
    if (window_) {
        g_signal_handlers_disconnect_by_data(windowPresses_, this);
        gtk_widget_remove_controller(window_, windowPresses_);
        g_object_remove_weak_pointer(G_OBJECT(window_), reinterpret_cast<gpointer*>(&window_));
    }
    // An anchor gone before us (its window destroyed first) has nothing left to unparent.
    if (parent_) {
        g_object_remove_weak_pointer(G_OBJECT(parent_), reinterpret_cast<gpointer*>(&parent_));
        if (gtk_widget_get_parent(popover_) == parent_) {
            gtk_popover_popdown(popover());
            gtk_widget_unparent(popover_);
        }
    }
    g_object_unref(popover_);
}

void VelloraTipBalloon::onTapped(GtkGestureClick*, int, double, double, gpointer self)
{
    static_cast<VelloraTipBalloon*>(self)->close();
}

gboolean VelloraTipBalloon::onWindowEvent(GtkEventControllerLegacy*, GdkEvent* event, gpointer self)
{
    const GdkEventType type = gdk_event_get_event_type(event);
    if (type == GDK_BUTTON_PRESS || type == GDK_TOUCH_BEGIN)
        static_cast<VelloraTipBalloon*>(self)->close();
    return GDK_EVENT_PROPAGATE;
}
