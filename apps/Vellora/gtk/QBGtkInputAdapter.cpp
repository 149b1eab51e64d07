/*
 * Turns each raw GdkEvent on one widget into calls on a QBTouchSource. The legacy controller's
 * handler copies the event through eventFields, finds the widget's origin in its surface, reads
 * the frame clock, and passes all three to the translator. The event stops there when the
 * translator used it. Touch updates also schedule one high-priority idle flush of the touch source
 * per batch. The destructor cancels that idle before detaching, so no callback outlives the
 * adapter.
 */
#include "apps/Vellora/gtk/QBGtkInputAdapter.h"

#include "common/QBKit/input/QBFrameClock.h"

QBGtkInputAdapter::QBGtkInputAdapter(GtkWidget* widget, QBTouchSource& source, QBFrameClock& clock)
    : widget_(widget), source_(source), clock_(clock), translator_(source)
{
    // A legacy controller sees the raw GdkEvent itself, which eventFields reads field by field.
    controller_ = gtk_event_controller_legacy_new();
    gtk_event_controller_set_name(controller_, "canvas-input");
    g_signal_connect(controller_, "event", G_CALLBACK(onEvent), this);
    gtk_widget_add_controller(widget_, controller_);  // the widget owns the controller
}

QBGtkInputAdapter::~QBGtkInputAdapter()
{
    // A pending flush would otherwise run onFlush on a destroyed adapter.
    if (flushSource_ != 0)
        g_source_remove(flushSource_);
    // Disconnect while controller_ is still valid: removing it from the widget drops the widget's
    // ownership and may free it.
    g_signal_handlers_disconnect_by_data(controller_, this);
    gtk_widget_remove_controller(widget_, controller_);
}

QBInputPoint QBGtkInputAdapter::widgetOriginInSurface(GtkWidget* widget)
{
    GtkNative* native = gtk_widget_get_native(widget);
    // A widget outside any window yields the origin (0, 0).
    if (!native)
        return {};
    double surfaceX = 0, surfaceY = 0;
    gtk_native_get_surface_transform(native, &surfaceX, &surfaceY);
    // Where the native's own origin lies in the widget's coordinates.
    double nativeX = 0, nativeY = 0;
    if (!gtk_widget_translate_coordinates(GTK_WIDGET(native), widget, 0, 0, &nativeX, &nativeY))
        return {surfaceX, surfaceY};
    // Example: surface transform (20, 30), widget at (5, 40) inside the native, so the native's
    // origin is (-5, -40) in widget coordinates; the origin is (25, 70).
    return {surfaceX - nativeX, surfaceY - nativeY};
}

std::optional<QBGtkInputEvent> QBGtkInputAdapter::eventFields(GdkEvent* event)
{
    QBGtkInputEvent fields;
    switch (gdk_event_get_event_type(event)) {
    case GDK_BUTTON_PRESS: fields.kind = QBGtkInputKind::ButtonPress; break;
    case GDK_BUTTON_RELEASE: fields.kind = QBGtkInputKind::ButtonRelease; break;
    case GDK_MOTION_NOTIFY: fields.kind = QBGtkInputKind::Motion; break;
    case GDK_TOUCH_BEGIN: fields.kind = QBGtkInputKind::TouchBegin; break;
    case GDK_TOUCH_UPDATE: fields.kind = QBGtkInputKind::TouchUpdate; break;
    case GDK_TOUCH_END: fields.kind = QBGtkInputKind::TouchEnd; break;
    case GDK_TOUCH_CANCEL: fields.kind = QBGtkInputKind::TouchCancel; break;
    case GDK_SCROLL: fields.kind = QBGtkInputKind::Scroll; break;
    case GDK_TOUCHPAD_PINCH:
        switch (gdk_touchpad_event_get_gesture_phase(event)) {
        case GDK_TOUCHPAD_GESTURE_PHASE_BEGIN: fields.kind = QBGtkInputKind::PinchBegin; break;
        case GDK_TOUCHPAD_GESTURE_PHASE_UPDATE: fields.kind = QBGtkInputKind::PinchUpdate; break;
        case GDK_TOUCHPAD_GESTURE_PHASE_END: fields.kind = QBGtkInputKind::PinchEnd; break;
        case GDK_TOUCHPAD_GESTURE_PHASE_CANCEL: fields.kind = QBGtkInputKind::PinchCancel; break;
        }
        fields.pinchScale = gdk_touchpad_event_get_pinch_scale(event);
        gdk_touchpad_event_get_deltas(event, &fields.pinchDelta.x, &fields.pinchDelta.y);
        break;
    case GDK_GRAB_BROKEN: fields.kind = QBGtkInputKind::GrabBroken; break;
    case GDK_ENTER_NOTIFY:
    case GDK_LEAVE_NOTIFY: fields.kind = QBGtkInputKind::Crossing; break;
    // Every event type not listed here, such as keys and focus, yields nothing and propagates.
    default: return std::nullopt;
    }

    // The 32-bit millisecond event time; the translator's event clock maps it onto the frame
    // clock's seconds.
    fields.time = gdk_event_get_time(event);
    // Scroll events carry no position (the translator uses the pointer's last one).
    fields.hasPosition = fields.kind != QBGtkInputKind::Scroll
                         && gdk_event_get_position(event, &fields.position.x, &fields.position.y);
    const GdkModifierType modifiers = gdk_event_get_modifier_state(event);
    fields.control = (modifiers & GDK_CONTROL_MASK) != 0;
    fields.shift = (modifiers & GDK_SHIFT_MASK) != 0;
    // Marks pointer events synthesised from a touch, which the translator drops in favour of the
    // touch sequence.
    fields.pointerEmulated = gdk_event_get_pointer_emulated(event);

    switch (fields.kind) {
    case QBGtkInputKind::ButtonPress:
    case QBGtkInputKind::ButtonRelease:
        fields.button = gdk_button_event_get_button(event);
        break;
    case QBGtkInputKind::TouchBegin:
    case QBGtkInputKind::TouchUpdate:
    case QBGtkInputKind::TouchEnd:
    case QBGtkInputKind::TouchCancel:
        // The sequence pointer, as an integer, identifies one finger from its begin to its end or
        // cancel.
        fields.sequence = reinterpret_cast<std::uintptr_t>(gdk_event_get_event_sequence(event));
        break;
    case QBGtkInputKind::Scroll:
        switch (gdk_scroll_event_get_direction(event)) {
        // Discrete directions become single steps, with y growing downwards.
        case GDK_SCROLL_UP: fields.scrollDelta = {0, -1}; break;
        case GDK_SCROLL_DOWN: fields.scrollDelta = {0, 1}; break;
        case GDK_SCROLL_LEFT: fields.scrollDelta = {-1, 0}; break;
        case GDK_SCROLL_RIGHT: fields.scrollDelta = {1, 0}; break;
        case GDK_SCROLL_SMOOTH:
            gdk_scroll_event_get_deltas(event, &fields.scrollDelta.x, &fields.scrollDelta.y);
            break;
        }
        // Surface units are pixel deltas; every other unit is treated as wheel steps.
        fields.scrollUnit = gdk_scroll_event_get_unit(event) == GDK_SCROLL_UNIT_SURFACE ? QBGtkScrollUnit::Surface
                                                                                      : QBGtkScrollUnit::Wheel;
        // A stop event ends a run of surface scrolling; the translator sends scrollEnd for it.
        fields.scrollStop = gdk_scroll_event_is_stop(event);
        break;
    default:
        break;
    }

    // GTK merges the pointer motion of one frame into its last event; the
    // merged points are the motion history, and strokes need every one. (Only
    // motion events carry a history; touch updates are never merged.)
    if (fields.kind == QBGtkInputKind::Motion) {
        guint count = 0;
        GdkTimeCoord* coords = gdk_event_get_history(event, &count);
        for (guint i = 0; i < count; ++i) {
            // History entries lacking either axis are skipped.
            if ((coords[i].flags & (GDK_AXIS_FLAG_X | GDK_AXIS_FLAG_Y)) != (GDK_AXIS_FLAG_X | GDK_AXIS_FLAG_Y))
                continue;
            // History axes are in surface coordinates, like the event position, so the translator
            // subtracts the same widget origin from both.
            fields.history.push_back({{coords[i].axes[GDK_AXIS_X], coords[i].axes[GDK_AXIS_Y]}, coords[i].time});
        }
        // GDK allocates the history array for the caller, which frees it with g_free.
        g_free(coords);
    }
    return fields;
}

gboolean QBGtkInputAdapter::onEvent(GtkEventControllerLegacy*, GdkEvent* event, gpointer data)
{
    auto* self = static_cast<QBGtkInputAdapter*>(data);
    const auto fields = eventFields(event);
    if (!fields)
        return GDK_EVENT_PROPAGATE;
    // The current frame-clock time is what the translator anchors event times to.
    const bool handled = self->translator_.translate(*fields, widgetOriginInSurface(self->widget_), self->clock_.now());
    // The flush is scheduled after translating, so this update is already queued when it runs.
    if (fields->kind == QBGtkInputKind::TouchUpdate)
        self->scheduleFlush();
    // Events the translator declines propagate to the widget's other controllers.
    return handled ? GDK_EVENT_STOP : GDK_EVENT_PROPAGATE;
}

void QBGtkInputAdapter::scheduleFlush()
{
    // The updates of several fingers in one frame arrive one event each; they
    // are sent on together once the frame's events have all been delivered,
    // before the frame is drawn.
    if (flushSource_ == 0)
        flushSource_ = g_idle_add_full(G_PRIORITY_HIGH_IDLE, onFlush, this, nullptr);
}

gboolean QBGtkInputAdapter::onFlush(gpointer data)
{
    auto* self = static_cast<QBGtkInputAdapter*>(data);
    // Cleared before flushing, so a touch update arriving during the flush schedules a fresh one.
    self->flushSource_ = 0;
    self->source_.flush();
    // One-shot: each batch of updates schedules its own flush.
    return G_SOURCE_REMOVE;
}
