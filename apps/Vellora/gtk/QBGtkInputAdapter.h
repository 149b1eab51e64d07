#pragma once
// Feeds a widget's raw input to a QBTouchSource: a GtkEventControllerLegacy
// on the widget copies each event's fields out of GdkEvent and hands them to
// QBGtkInputTranslator, which decides everything else. The adapter lives as
// long as its owner wants the input; destroying it detaches the controller.
#include "apps/Vellora/gtk/QBGtkInputTranslator.h"

#include <gtk/gtk.h>

#include <optional>

class QBFrameClock;

class QBGtkInputAdapter {
public:
    // `widget` must outlive the adapter; `clock` gives the timestamps' seconds.
    QBGtkInputAdapter(GtkWidget* widget, QBTouchSource& source, QBFrameClock& clock);
    ~QBGtkInputAdapter();
    QBGtkInputAdapter(const QBGtkInputAdapter&) = delete;
    QBGtkInputAdapter& operator=(const QBGtkInputAdapter&) = delete;

    // The fields of a GdkEvent the translator reads; nothing for events that
    // are not input on the picture (keys, crossing, focus).
    static std::optional<QBGtkInputEvent> eventFields(GdkEvent* event);
    // The widget's top-left corner in the coordinates of its surface.
    static QBInputPoint widgetOriginInSurface(GtkWidget* widget);

private:
    static gboolean onEvent(GtkEventControllerLegacy* controller, GdkEvent* event, gpointer self);
    static gboolean onFlush(gpointer self);
    void scheduleFlush();

    GtkWidget* widget_;
    QBTouchSource& source_;
    QBFrameClock& clock_;
    QBGtkInputTranslator translator_;
    GtkEventController* controller_ = nullptr;
    guint flushSource_ = 0;
};
