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
    : anchor_(anchor), popover_(gtk_popover_new())
{
    gtk_widget_set_name(popover_, QBToolControl::kBalloons);
    gtk_widget_add_css_class(popover_, VelloraChromeStyle::kBalloon);
    gtk_popover_set_position(popover(), GTK_POS_TOP);
    gtk_popover_set_autohide(popover(), TRUE);
    gtk_popover_set_has_arrow(popover(), TRUE);

    GtkWidget* label = gtk_label_new(text.c_str());
    gtk_label_set_justify(GTK_LABEL(label), GTK_JUSTIFY_CENTER);
    gtk_widget_set_size_request(label, std::max(1, static_cast<int>(std::lround(size.width)) - kHorizontalPadding),
        std::max(1, static_cast<int>(std::lround(size.height)) - kVerticalPadding));
    gtk_popover_set_child(popover(), label);

    tap_ = gtk_gesture_click_new();
    g_signal_connect(tap_, "released", G_CALLBACK(&VelloraTipBalloon::onTapped), this);
    gtk_widget_add_controller(popover_, GTK_EVENT_CONTROLLER(tap_));

    gtk_widget_set_parent(popover_, anchor_);
    gtk_popover_popup(popover());
}

VelloraTipBalloon::~VelloraTipBalloon()
{
    g_signal_handlers_disconnect_by_data(tap_, this);
    gtk_popover_popdown(popover());
    gtk_widget_unparent(popover_);
}

void VelloraTipBalloon::onTapped(GtkGestureClick*, int, double, double, gpointer self)
{
    static_cast<VelloraTipBalloon*>(self)->close();
}
