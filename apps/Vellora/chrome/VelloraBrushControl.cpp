/*
 * Builds the brush card and its preview: each slider is a 0...1 GtkScale in a grid row beside its
 * label, tracked by name in sliders_. User moves reach the Observer through onValueChanged, and
 * presses and releases reach it as draggingChanged through a capture-phase watcher, while setValue
 * places a slider silently. Every change redraws the preview, whose draw function reads size and
 * strength back through value(), falling back to the initial values for a slider not yet placed.
 */
#include "apps/Vellora/chrome/VelloraBrushControl.h"

#include "common/QBKit/tools/QBToolChrome.h"
#include "apps/Vellora/chrome/VelloraChromeStyle.h"
#include "apps/Vellora/strings/VelloraStrings.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// Where a slider starts before the tool restores its stored value: the
// painter's starting size (two fingers) and a middle strength.
// Where the sliders sit before the tool places them (it does as it appears).
constexpr double kInitialSize = 0.6;
constexpr double kInitialStrength = 0.5;
// Room left around the largest circle on each side of the preview area.
constexpr double kPreviewMargin = 12;

}  // namespace

// Both widgets are sunk and held, so they outlive being removed from a parent; the destructor
// releases them.
VelloraBrushControl::VelloraBrushControl(double fingerSize, Observer observer, bool withStrength)
    : fingerSize_(fingerSize),
      observer_(std::move(observer)),
      card_(GTK_WIDGET(g_object_ref_sink(gtk_grid_new()))),
      preview_(GTK_WIDGET(g_object_ref_sink(gtk_drawing_area_new())))
{
    gtk_widget_set_name(card_, QBToolControl::kBrushControl);
    gtk_widget_add_css_class(card_, VelloraChromeStyle::kCard);
    gtk_grid_set_column_spacing(GTK_GRID(card_), 14);
    gtk_grid_set_row_spacing(GTK_GRID(card_), 0);
    gtk_widget_set_size_request(card_, 280, 72);
    addSlider(kSize, _("SIZE"), kInitialSize);
    if (withStrength)
        addSlider(kStrength, _("STRENGTH"), kInitialStrength);

    gtk_widget_set_name(preview_, QBToolControl::kBrushPreview);
    // Not an input target, so touches over the preview reach whatever lies below it.
    gtk_widget_set_can_target(preview_, FALSE);
    // Sized for the largest brush, slider value 1: with a finger size of 40 that is 3 x 40 + 2 x
    // 12 = 144 points square.
    const int side = static_cast<int>(std::ceil(diameterForSize(1, fingerSize_) + 2 * kPreviewMargin));
    gtk_widget_set_size_request(preview_, side, side);
    gtk_drawing_area_set_draw_func(GTK_DRAWING_AREA(preview_), &VelloraBrushControl::onDrawPreview, this, nullptr);
}

// Signals and the draw function are cut before the references go, so a widget still held elsewhere
// cannot call into the destroyed control.
VelloraBrushControl::~VelloraBrushControl()
{
    for (const auto& slider : sliders_)
        g_signal_handlers_disconnect_by_data(slider.scale, this);
    gtk_drawing_area_set_draw_func(GTK_DRAWING_AREA(preview_), nullptr, nullptr, nullptr);
    g_object_unref(preview_);
    g_object_unref(card_);
}

void VelloraBrushControl::addSlider(const std::string& name, const std::string& title, double initial)
{
    // Each slider takes the next grid row: SIZE row 0, STRENGTH row 1.
    const int row = static_cast<int>(sliders_.size());
    GtkWidget* label = gtk_label_new(title.c_str());
    gtk_widget_set_name(label, (name + ".title").c_str());
    gtk_widget_add_css_class(label, VelloraChromeStyle::kSliderTitle);
    gtk_label_set_xalign(GTK_LABEL(label), 0);
    gtk_grid_attach(GTK_GRID(card_), label, 0, row, 1, 1);

    GtkWidget* scale = gtk_scale_new_with_range(GTK_ORIENTATION_HORIZONTAL, 0, 1, 0.01);
    gtk_widget_set_name(scale, name.c_str());
    gtk_widget_add_css_class(scale, VelloraChromeStyle::kSlider);
    gtk_scale_set_draw_value(GTK_SCALE(scale), FALSE);
    gtk_widget_set_hexpand(scale, TRUE);
    gtk_widget_set_size_request(scale, 180, -1);
    // Set before value-changed is connected, so the initial value is neither reported nor counted
    // as placed.
    gtk_range_set_value(GTK_RANGE(scale), initial);
    gtk_accessible_update_property(GTK_ACCESSIBLE(scale), GTK_ACCESSIBLE_PROPERTY_LABEL, title.c_str(), -1);
    g_signal_connect(scale, "value-changed", G_CALLBACK(&VelloraBrushControl::onValueChanged), this);
    // Capture phase, never claiming: the scale's own drag keeps working.
    GtkEventController* watcher = gtk_event_controller_legacy_new();
    gtk_event_controller_set_propagation_phase(watcher, GTK_PHASE_CAPTURE);
    g_signal_connect(watcher, "event", G_CALLBACK(&VelloraBrushControl::onSliderEvent), this);
    // The scale takes ownership of the controller.
    gtk_widget_add_controller(scale, watcher);
    gtk_grid_attach(GTK_GRID(card_), scale, 1, row, 1, 1);
    sliders_.push_back({name, scale});
}

VelloraBrushControl::Slider* VelloraBrushControl::find(const std::string& name)
{
    for (auto& slider : sliders_)
        if (slider.name == name)
            return &slider;
    return nullptr;
}

// Shares the non-const search; nothing is changed through the result.
const VelloraBrushControl::Slider* VelloraBrushControl::find(const std::string& name) const
{
    return const_cast<VelloraBrushControl*>(this)->find(name);
}

GtkWidget* VelloraBrushControl::slider(const std::string& name) const
{
    const Slider* found = find(name);
    return found ? found->scale : nullptr;
}

std::vector<std::string> VelloraBrushControl::sliderNames() const
{
    std::vector<std::string> names;
    for (const auto& slider : sliders_)
        names.push_back(slider.name);
    return names;
}

std::optional<double> VelloraBrushControl::value(const std::string& name) const
{
    const Slider* found = find(name);
    // An unknown name, or a slider still at its initial value, yields nothing.
    if (!found || !found->placed)
        return std::nullopt;
    return gtk_range_get_value(GTK_RANGE(found->scale));
}

void VelloraBrushControl::setValue(const std::string& name, double value)
{
    Slider* found = find(name);
    // Unknown names and NaN or infinite values are ignored, leaving the slider as it was.
    if (!found || !std::isfinite(value))
        return;
    found->placed = true;
    // Blocking onValueChanged keeps this move from the observer; placed is set by hand above for
    // the same reason.
    g_signal_handlers_block_by_func(found->scale, reinterpret_cast<gpointer>(&VelloraBrushControl::onValueChanged), this);
    gtk_range_set_value(GTK_RANGE(found->scale), std::clamp(value, 0.0, 1.0));
    g_signal_handlers_unblock_by_func(found->scale, reinterpret_cast<gpointer>(&VelloraBrushControl::onValueChanged), this);
    gtk_widget_queue_draw(preview_);
}

double VelloraBrushControl::diameterForSize(double sliderValue, double fingerSize)
{
    // Clamped first, so out-of-range values paint the nearest end: v = 0.6 gives 1.5 + 0.5 = 2
    // finger sizes, v = 0 half a finger, v = 1 three.
    return (2.5 * std::clamp(sliderValue, 0.0, 1.0) + 0.5) * fingerSize;
}

double VelloraBrushControl::previewDiameter() const
{
    // Before placement the initial 0.6 is assumed, two finger sizes.
    return diameterForSize(value(kSize).value_or(kInitialSize), fingerSize_);
}

// Maps strength 0...1 to opacity 0.2...1.0; a card without the STRENGTH slider always shows 0.2 +
// 0.8 x 0.5 = 0.6.
double VelloraBrushControl::previewOpacity() const
{
    // Never fully transparent: the user must still see the size.
    return 0.2 + 0.8 * value(kStrength).value_or(kInitialStrength);
}

void VelloraBrushControl::drawPreview(cairo_t* cr, double width, double height, double diameter, double opacity)
{
    const double cx = width / 2, cy = height / 2, radius = diameter / 2;
    // A non-positive size draws nothing.
    if (radius <= 0)
        return;
    // A soft-edged disc like the brush's own falloff...
    cairo_pattern_t* disc = cairo_pattern_create_radial(cx, cy, 0, cx, cy, radius);
    // Full opacity at the centre, 85 % of it at 60 % of the radius, fading to clear at the rim.
    cairo_pattern_add_color_stop_rgba(disc, 0, 1, 1, 1, opacity);
    cairo_pattern_add_color_stop_rgba(disc, 0.6, 1, 1, 1, opacity * 0.85);
    cairo_pattern_add_color_stop_rgba(disc, 1, 1, 1, 1, 0);
    cairo_set_source(cr, disc);
    cairo_arc(cr, cx, cy, radius, 0, 2 * std::numbers::pi);
    cairo_fill(cr);
    cairo_pattern_destroy(disc);
    // ...and a thin outline, dark under light, so the size reads on any photograph.
    cairo_set_line_width(cr, 3);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.45);
    cairo_arc(cr, cx, cy, radius, 0, 2 * std::numbers::pi);
    cairo_stroke(cr);
    // The thin white line is drawn over the middle of the wider dark one, leaving a dark rim on
    // either side.
    cairo_set_line_width(cr, 1.5);
    cairo_set_source_rgba(cr, 1, 1, 1, 0.95);
    cairo_arc(cr, cx, cy, radius, 0, 2 * std::numbers::pi);
    cairo_stroke(cr);
}

void VelloraBrushControl::onValueChanged(GtkRange* range, gpointer self)
{
    auto* control = static_cast<VelloraBrushControl*>(self);
    // The callback only gets the range, so the slider is found by the widget name addSlider gave
    // it.
    if (Slider* slider = control->find(gtk_widget_get_name(GTK_WIDGET(range))))
        slider->placed = true;
    gtk_widget_queue_draw(control->preview_);
    if (control->observer_.valueChanged)
        control->observer_.valueChanged(gtk_widget_get_name(GTK_WIDGET(range)), gtk_range_get_value(range));
}

// Reports press and release on any slider as drag start and end; returning FALSE lets the event on
// to the scale.
gboolean VelloraBrushControl::onSliderEvent(GtkEventControllerLegacy*, GdkEvent* event, gpointer self)
{
    auto* control = static_cast<VelloraBrushControl*>(self);
    switch (gdk_event_get_event_type(event)) {
    case GDK_BUTTON_PRESS:
    case GDK_TOUCH_BEGIN:
        if (control->observer_.draggingChanged)
            control->observer_.draggingChanged(true);
        break;
    case GDK_BUTTON_RELEASE:
    case GDK_TOUCH_END:
    case GDK_TOUCH_CANCEL:
        if (control->observer_.draggingChanged)
            control->observer_.draggingChanged(false);
        break;
    default:
        break;
    }
    return FALSE;
}

void VelloraBrushControl::onDrawPreview(GtkDrawingArea*, cairo_t* cr, int width, int height, gpointer self)
{
    auto* control = static_cast<VelloraBrushControl*>(self);
    // Values are read at draw time, so each queued redraw shows the latest slider positions.
    drawPreview(cr, width, height, control->previewDiameter(), control->previewOpacity());
}
