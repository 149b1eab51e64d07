/*
 * Draws an HSB colour picker as two focusable drawing areas, a saturation/brightness box above a
 * hue track, in a card inside a larger touch area. marks_ holds the chosen colour; shown_ is what
 * is drawn, and trails marks_ only while setColor animates between them. Drags anywhere on the
 * area and arrow keys on a focused part both end in moveMarks, which stops any animation, sets
 * both, redraws and reports the new colour, while setColor moves the marks without reporting.
 */
#include "apps/Vellora/chrome/VelloraColorPicker.h"

#include "common/QBKit/base/QBLogger.h"
#include "apps/Vellora/chrome/VelloraChromeStyle.h"
#include "apps/Vellora/strings/VelloraStrings.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

constexpr int kDefaultWidth = 288;
// At the default width of 288 the box is lround(149.76) = 150 points tall.
constexpr double kBoxAspect = 0.52;  // height / width
constexpr int kHueHeight = 32;
constexpr double kBoxRadius = 10;
constexpr double kTrackHeight = 14;
// Fraction per arrow press: 50 presses cross the whole box.
constexpr double kKeyStep = 0.02;
// The hue track leaves the mark's room free at both ends, so the mark's
// centre sits over its own hue from 0 to 1 and is never cut off.
constexpr double kHueInset = 14;

// Object-data key tagging each drawing area with its Part, read back by onKey.
const char* kPartKey = "vellora-picker-part";

void roundedRect(cairo_t* cr, double x, double y, double width, double height, double radius)
{
    // The radius is limited to half the shorter side, so a 14-point track with radius 7 becomes a
    // full pill.
    radius = std::min({radius, width / 2, height / 2});
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + width - radius, y + radius, radius, -M_PI / 2, 0);
    cairo_arc(cr, x + width - radius, y + height - radius, radius, 0, M_PI / 2);
    cairo_arc(cr, x + radius, y + height - radius, radius, M_PI / 2, M_PI);
    cairo_arc(cr, x + radius, y + radius, radius, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

// A round mark filled with `fill`: a white ring reads on any colour, a thin
// dark edge and a soft shadow on white.
void drawMark(cairo_t* cr, double x, double y, double radius, QBColor fill)
{
    // save and restore keep this mark's path and source from leaking into later drawing.
    cairo_save(cr);
    // A shadow disc 2 points wider than the mark, shifted 1.5 points down.
    cairo_arc(cr, x, y + 1.5, radius + 2, 0, 2 * M_PI);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.28);
    cairo_fill(cr);
    cairo_arc(cr, x, y, radius, 0, 2 * M_PI);
    cairo_set_source_rgb(cr, fill.red, fill.green, fill.blue);
    cairo_fill_preserve(cr);
    cairo_set_line_width(cr, 3);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_stroke(cr);
    // The dark edge sits just outside the 3-point white ring, whose outer edge lies at radius +
    // 1.5.
    cairo_arc(cr, x, y, radius + 1.75, 0, 2 * M_PI);
    cairo_set_line_width(cr, 0.75);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.45);
    cairo_stroke(cr);
    cairo_restore(cr);
}

QBColor pureHue(double hue)
{
    // Full saturation and brightness: the colour the hue track shows at that position.
    return VelloraColorFromHSB({hue, 1, 1});
}

double between(double a, double b, double t)
{
    // Linear blend: between(0.2, 0.6, 0.5) = 0.4.
    return a + (b - a) * t;
}

}  // namespace

VelloraColorPicker::VelloraColorPicker(const std::string& name, Changed changed)
    : name_(name), changed_(std::move(changed))
{
    // area_ is the only widget held by reference; the others belong to it through their parents.
    area_ = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    g_object_ref_sink(area_);
    gtk_widget_set_name(area_, name.c_str());

    card_ = gtk_box_new(GTK_ORIENTATION_VERTICAL, 12);
    gtk_widget_set_name(card_, (name + ".card").c_str());
    gtk_widget_add_css_class(card_, VelloraChromeStyle::kCard);
    gtk_widget_set_margin_top(card_, kTouchInset);
    gtk_widget_set_margin_start(card_, kTouchInset);
    gtk_widget_set_margin_end(card_, kTouchInset);
    gtk_box_append(GTK_BOX(area_), card_);

    box_ = gtk_drawing_area_new();
    gtk_widget_set_name(box_, (name + ".box").c_str());
    gtk_drawing_area_set_draw_func(GTK_DRAWING_AREA(box_), &VelloraColorPicker::drawBox, this, nullptr);
    // Stored as an int so onKey, which only gets the controller, can tell the parts apart.
    g_object_set_data(G_OBJECT(box_), kPartKey, GINT_TO_POINTER(static_cast<int>(Part::Box)));
    gtk_accessible_update_property(GTK_ACCESSIBLE(box_), GTK_ACCESSIBLE_PROPERTY_LABEL,
        _("Saturation and brightness"), -1);
    gtk_box_append(GTK_BOX(card_), box_);

    hue_ = gtk_drawing_area_new();
    gtk_widget_set_name(hue_, (name + ".hue").c_str());
    gtk_drawing_area_set_draw_func(GTK_DRAWING_AREA(hue_), &VelloraColorPicker::drawHue, this, nullptr);
    g_object_set_data(G_OBJECT(hue_), kPartKey, GINT_TO_POINTER(static_cast<int>(Part::Hue)));
    gtk_accessible_update_property(GTK_ACCESSIBLE(hue_), GTK_ACCESSIBLE_PROPERTY_LABEL, _("Hue"), -1);
    gtk_box_append(GTK_BOX(card_), hue_);

    for (GtkWidget* part : {box_, hue_}) {
        gtk_widget_set_focusable(part, TRUE);
        GtkEventController* keys = gtk_event_controller_key_new();
        g_signal_connect(keys, "key-pressed", G_CALLBACK(&VelloraColorPicker::onKey), this);
        gtk_widget_add_controller(part, keys);
        GtkEventController* focus = gtk_event_controller_focus_new();
        // Redraws as focus enters or leaves, so the focus ring appears and disappears.
        g_signal_connect_swapped(focus, "enter", G_CALLBACK(gtk_widget_queue_draw), part);
        g_signal_connect_swapped(focus, "leave", G_CALLBACK(gtk_widget_queue_draw), part);
        gtk_widget_add_controller(part, focus);
    }
    // On the whole touch area, so a finger beside a mark still takes it.
    GtkGesture* drag = gtk_gesture_drag_new();
    g_signal_connect(drag, "drag-begin", G_CALLBACK(&VelloraColorPicker::onDragBegin), this);
    g_signal_connect(drag, "drag-update", G_CALLBACK(&VelloraColorPicker::onDragUpdate), this);
    // Added to area_, so positions arrive in area_ coordinates, the space beginDragAt and dragTo
    // measure the parts in.
    gtk_widget_add_controller(area_, GTK_EVENT_CONTROLLER(drag));

    setWidth(kDefaultWidth);
    setTouchInsetBelow(kTouchInset);
}

VelloraColorPicker::~VelloraColorPicker()
{
    // Stopped first so no tick reaches a half-destroyed picker.
    animation_.stop();
    // The handlers go with the widgets' controllers; nothing may call back after this.
    for (GtkWidget* widget : {area_, box_, hue_}) {
        GListModel* controllers = gtk_widget_observe_controllers(widget);
        for (guint i = 0; i < g_list_model_get_n_items(controllers); ++i) {
            // g_list_model_get_item returns a new reference, released once its handlers are cut.
            auto* controller = static_cast<GObject*>(g_list_model_get_item(controllers, i));
            g_signal_handlers_disconnect_by_data(controller, this);
            g_object_unref(controller);
        }
        g_object_unref(controllers);
    }
    // Dropping area_ releases the card and the parts inside it.
    g_object_unref(area_);
}

void VelloraColorPicker::setWidth(int width)
{
    // Only size requests: drawBox and drawHue scale to whatever size they are given.
    gtk_widget_set_size_request(box_, width, static_cast<int>(std::lround(width * kBoxAspect)));
    gtk_widget_set_size_request(hue_, width, kHueHeight);
}

void VelloraColorPicker::setTouchInsetBelow(int points)
{
    // Below 0 gives no margin, above kTouchInset gives kTouchInset.
    gtk_widget_set_margin_bottom(card_, std::clamp(points, 0, kTouchInset));
}

bool VelloraColorPicker::setColor(QBColor color, bool animated)
{
    // The conversion also gets the current marks; on failure nothing changes and the colour's four
    // components are logged.
    const auto marks = VelloraHSBFromColor(color, marks_);
    if (!marks) {
        char description[96];
        std::snprintf(description, sizeof description, "(%g, %g, %g, %g)", color.red, color.green, color.blue,
            color.alpha);
        QBLogError("Could not set color, error converting to HSB: %s", description);
        return false;
    }
    marks_ = *marks;
    // Starts from what is on screen, possibly midway through an earlier run, so a new colour
    // continues smoothly.
    const VelloraHSB from = shown_;
    const VelloraHSB to = marks_;
    // Stopped before either branch, so an older run cannot overwrite shown_.
    animation_.stop();
    if (!animated) {
        shown_ = to;
        redraw();
        return true;
    }
    // Each tick blends the three channels separately; hue moves straight along 0...1, so from 0.9
    // to 0.1 it crosses the middle hues. The end snaps shown_ to marks_, and may come before
    // start() returns.
    animation_.start(area_, 0, 1, kMarksDuration,
        [this, from, to](double t) {
            shown_ = {between(from.hue, to.hue, t), between(from.saturation, to.saturation, t),
                between(from.brightness, to.brightness, t)};
            redraw();
        },
        [this] {
            shown_ = marks_;
            redraw();
        });
    return true;
}

void VelloraColorPicker::moveMarks(VelloraHSB marks, bool report)
{
    animation_.stop();
    // Setting both drops any lag between the chosen and the shown colour.
    marks_ = shown_ = marks;
    redraw();
    // Only user input reports; changed_ gets the colour of the new marks.
    if (report && changed_)
        changed_(color());
}

void VelloraColorPicker::redraw()
{
    gtk_widget_queue_draw(box_);
    gtk_widget_queue_draw(hue_);
}

// Input ---------------------------------------------------------------------------

void VelloraColorPicker::beginDragAt(double x, double y)
{
    graphene_rect_t box, hue;
    // If either part has no bounds in area_, the press starts no drag.
    if (!gtk_widget_compute_bounds(box_, area_, &box) || !gtk_widget_compute_bounds(hue_, area_, &hue))
        return;
    // The nearer part: the box down to halfway into the gap above the slider.
    const double boxBottom = box.origin.y + box.size.height;
    // e.g. box bottom at 150 and track top at 162: presses above y = 156 take the box, lower ones
    // the hue.
    dragging_ = y < (boxBottom + hue.origin.y) / 2 ? Part::Box : Part::Hue;
    // Saved because drag-update gives offsets from the press point.
    dragStartX_ = x;
    dragStartY_ = y;
    dragTo(x, y);
}

void VelloraColorPicker::dragTo(double x, double y)
{
    GtkWidget* part = dragging_ == Part::Box ? box_ : dragging_ == Part::Hue ? hue_ : nullptr;
    graphene_rect_t bounds;
    // Without a part, or with an empty one, the move is dropped.
    if (!part || !gtk_widget_compute_bounds(part, area_, &bounds) || bounds.size.width <= 0
        || bounds.size.height <= 0)
        return;
    // Same inset as drawHue, so the hue matches the mark under the finger: width 288 gives span
    // 260, x = 14 maps to 0, x = 274 to 1, beyond is clamped.
    const double inset = dragging_ == Part::Hue ? std::min(kHueInset, bounds.size.width / 4.0) : 0;
    const double u = std::clamp((x - bounds.origin.x - inset) / (bounds.size.width - 2 * inset), 0.0, 1.0);
    const double v = std::clamp((y - bounds.origin.y) / bounds.size.height, 0.0, 1.0);
    VelloraHSB marks = marks_;
    if (dragging_ == Part::Box) {
        marks.saturation = u;
        // The top of the box is full brightness.
        marks.brightness = 1 - v;
    } else {
        // Only the horizontal position counts on the hue track.
        marks.hue = u;
    }
    moveMarks(marks, true);
}

void VelloraColorPicker::onDragBegin(GtkGestureDrag*, double x, double y, gpointer self)
{
    static_cast<VelloraColorPicker*>(self)->beginDragAt(x, y);
}

void VelloraColorPicker::onDragUpdate(GtkGestureDrag*, double dx, double dy, gpointer self)
{
    auto* picker = static_cast<VelloraColorPicker*>(self);
    // Turns the offset back into area_ coordinates.
    picker->dragTo(picker->dragStartX_ + dx, picker->dragStartY_ + dy);
}

void VelloraColorPicker::keyMoved(Part part, double dx, double dy)
{
    VelloraHSB marks = marks_;
    if (part == Part::Box) {
        marks.saturation = std::clamp(marks.saturation + dx * kKeyStep, 0.0, 1.0);
        // Up (dy = -1) brightens.
        marks.brightness = std::clamp(marks.brightness - dy * kKeyStep, 0.0, 1.0);
    } else {
        // On the track, right and up both raise the hue by half a step, 0.01 per press, with no
        // wrap at the ends.
        marks.hue = std::clamp(marks.hue + (dx - dy) * kKeyStep / 2, 0.0, 1.0);
    }
    moveMarks(marks, true);
}

gboolean VelloraColorPicker::onKey(GtkEventControllerKey* keys, guint keyval, guint, GdkModifierType, gpointer self)
{
    GtkWidget* widget = gtk_event_controller_get_widget(GTK_EVENT_CONTROLLER(keys));
    const auto part = static_cast<Part>(GPOINTER_TO_INT(g_object_get_data(G_OBJECT(widget), kPartKey)));
    double dx = 0, dy = 0;
    switch (keyval) {
    case GDK_KEY_Left: dx = -1; break;
    case GDK_KEY_Right: dx = 1; break;
    case GDK_KEY_Up: dy = -1; break;
    case GDK_KEY_Down: dy = 1; break;
    // Other keys pass on, so Tab still moves focus.
    default: return FALSE;
    }
    static_cast<VelloraColorPicker*>(self)->keyMoved(part, dx, dy);
    return TRUE;
}

// Drawing -------------------------------------------------------------------------

void VelloraColorPicker::drawBox(GtkDrawingArea*, cairo_t* cr, int width, int height, gpointer self)
{
    const auto* picker = static_cast<VelloraColorPicker*>(self);
    const VelloraHSB& shown = picker->shown_;
    // Saturation runs from white to the pure hue; brightness then darkens
    // towards black: exactly the colours the marks stand for.
    cairo_save(cr);
    roundedRect(cr, 0, 0, width, height, kBoxRadius);
    // Clipped so both gradients take the rounded corners.
    cairo_clip(cr);
    const QBColor hue = pureHue(shown.hue);
    cairo_pattern_t* across = cairo_pattern_create_linear(0, 0, width, 0);
    cairo_pattern_add_color_stop_rgb(across, 0, 1, 1, 1);
    cairo_pattern_add_color_stop_rgb(across, 1, hue.red, hue.green, hue.blue);
    cairo_set_source(cr, across);
    cairo_paint(cr);
    cairo_pattern_destroy(across);
    // Black fading in from clear at the top to opaque at the bottom darkens the white-to-hue layer
    // beneath.
    cairo_pattern_t* down = cairo_pattern_create_linear(0, 0, 0, height);
    cairo_pattern_add_color_stop_rgba(down, 0, 0, 0, 0, 0);
    cairo_pattern_add_color_stop_rgba(down, 1, 0, 0, 0, 1);
    cairo_set_source(cr, down);
    cairo_paint(cr);
    cairo_pattern_destroy(down);
    cairo_restore(cr);

    // Inset half a point so the 1-point border falls on whole pixels.
    roundedRect(cr, 0.5, 0.5, width - 1, height - 1, kBoxRadius);
    cairo_set_source_rgba(cr, 1, 1, 1, 0.18);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);

    // The mark follows the same mapping as dragTo: saturation across, brightness inverted
    // downwards.
    drawMark(cr, shown.saturation * width, (1 - shown.brightness) * height, 10, VelloraColorFromHSB(shown));
    if (gtk_widget_has_focus(picker->box_)) {
        cairo_arc(cr, shown.saturation * width, (1 - shown.brightness) * height, 15, 0, 2 * M_PI);
        cairo_set_source_rgba(cr, 1, 1, 1, 0.6);
        cairo_set_line_width(cr, 1.5);
        cairo_stroke(cr);
    }
}

void VelloraColorPicker::drawHue(GtkDrawingArea*, cairo_t* cr, int width, int height, gpointer self)
{
    const auto* picker = static_cast<VelloraColorPicker*>(self);
    // Same inset as dragTo, so drawing and input agree.
    const double inset = std::min(kHueInset, width / 4.0);
    const double span = width - 2 * inset;
    const double y = (height - kTrackHeight) / 2;
    cairo_pattern_t* rainbow = cairo_pattern_create_linear(inset, 0, inset + span, 0);
    // Seven stops at sixths of the span.
    for (int stop = 0; stop <= 6; ++stop) {
        const QBColor colour = pureHue(stop / 6.0);
        cairo_pattern_add_color_stop_rgb(rainbow, stop / 6.0, colour.red, colour.green, colour.blue);
    }
    // The track fills the full width; cairo's default pad extend repeats the end colours in the
    // insets.
    roundedRect(cr, 0, y, width, kTrackHeight, kTrackHeight / 2);
    cairo_set_source(cr, rainbow);
    cairo_fill(cr);
    cairo_pattern_destroy(rainbow);
    // Uses the same inset and span as dragTo, so the mark sits where the finger set it.
    const double x = inset + std::clamp(picker->shown_.hue, 0.0, 1.0) * span;
    drawMark(cr, x, height / 2.0, 11, pureHue(picker->shown_.hue));
    if (gtk_widget_has_focus(picker->hue_)) {
        cairo_arc(cr, x, height / 2.0, 15.5, 0, 2 * M_PI);
        cairo_set_source_rgba(cr, 1, 1, 1, 0.6);
        cairo_set_line_width(cr, 1.5);
        cairo_stroke(cr);
    }
}
