/*
 * Turns a GTK window's realize, unrealize and visibility signals, and its surface's mapped and
 * state notifications, into one in-sight flag, and calls the observer only when that flag changes.
 * The constructor hooks the window, and each realize attaches to the window's GdkSurface, holding
 * a reference to it, while unrealize lets go and re-evaluates. update combines widget visibility,
 * surface mapping and the minimised bit. It reports nothing until the window has been in sight
 * once, and nothing after destroy.
 */
#include "apps/Vellora/app/VelloraWindowVisibility.h"

VelloraWindowVisibility::VelloraWindowVisibility(GtkWindow* window, Observer observer)
    : window_(window), observer_(std::move(observer))
{
    // Realize can come after construction; a window that is already realized is handled by the
    // check at the end of the constructor.
    g_signal_connect(window_, "realize", G_CALLBACK(onRealize), this);
    g_signal_connect(window_, "unrealize", G_CALLBACK(onUnrealize), this);
    g_signal_connect(window_, "notify::visible", G_CALLBACK(onChanged), this);
    // A window being destroyed is closing, not going out of sight: closing
    // has its own path (the application stores the session and ends).
    g_signal_connect(window_, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer self) {
        // From here on update returns at once, so the hiding and unmapping that come with
        // destruction never reach the observer as "out of sight".
        static_cast<VelloraWindowVisibility*>(self)->closing_ = true;
    }), this);
    if (gtk_widget_get_realized(GTK_WIDGET(window_)))
        watchSurface();
}

VelloraWindowVisibility::~VelloraWindowVisibility()
{
    unwatchSurface();
    // Removes every window handler whose data is this object, the destroy lambda included.
    g_signal_handlers_disconnect_by_data(window_, this);
}

bool VelloraWindowVisibility::surfaceInSight(bool widgetVisible, bool mapped, GdkToplevelState state)
{
    // For example, visible, mapped and maximised gives true; visible, mapped, minimised and
    // focused gives false. Only the minimised bit of the state matters.
    return widgetVisible && mapped && !(state & GDK_TOPLEVEL_STATE_MINIMIZED);
}

void VelloraWindowVisibility::onRealize(GtkWidget*, gpointer self)
{
    static_cast<VelloraWindowVisibility*>(self)->watchSurface();
}

void VelloraWindowVisibility::onUnrealize(GtkWidget*, gpointer self)
{
    auto* visibility = static_cast<VelloraWindowVisibility*>(self);
    // The surface is released first, so update reads mapped as false and reports out of sight.
    visibility->unwatchSurface();
    visibility->update();
}

void VelloraWindowVisibility::onChanged(GObject*, GParamSpec*, gpointer self)
{
    static_cast<VelloraWindowVisibility*>(self)->update();
}

void VelloraWindowVisibility::watchSurface()
{
    // A second realize without an unrealize would otherwise leave the old surface referenced and
    // its handlers connected twice.
    unwatchSurface();
    surface_ = gtk_native_get_surface(GTK_NATIVE(window_));
    if (!surface_)
        return;
    // The reference keeps the surface valid until unwatchSurface, which disconnects the handlers
    // before dropping it.
    g_object_ref(surface_);
    g_signal_connect(surface_, "notify::mapped", G_CALLBACK(onChanged), this);
    g_signal_connect(surface_, "notify::state", G_CALLBACK(onChanged), this);
    // Takes a first reading, because the notify signals fire only on later changes.
    update();
}

void VelloraWindowVisibility::unwatchSurface()
{
    if (!surface_)
        return;
    g_signal_handlers_disconnect_by_data(surface_, this);
    g_object_unref(surface_);
    surface_ = nullptr;
}

void VelloraWindowVisibility::update()
{
    if (closing_)
        return;
    const bool mapped = surface_ && gdk_surface_get_mapped(surface_);
    // With no surface, or one that is not a toplevel, the state is zero, so only widget visibility
    // and mapping decide.
    const GdkToplevelState state = surface_ && GDK_IS_TOPLEVEL(surface_)
        ? gdk_toplevel_get_state(GDK_TOPLEVEL(surface_))
        : GdkToplevelState(0);
    const bool visible = surfaceInSight(gtk_widget_get_visible(GTK_WIDGET(window_)), mapped, state);
    if (visible == visible_)
        return;
    visible_ = visible;
    // visible_ is stored even when the report is swallowed, so a window built hidden reports
    // nothing until it first comes into sight.
    if (visible)
        seen_ = true;
    else if (!seen_)
        return;
    if (observer_)
        observer_(visible);
}
