/*
 * Lays the tips of one demonstration photo over the canvas as overlays of the layer: a drawing
 * area that paints a ring and leader line per tip, one button pill per tip, and a card with a
 * close button. place() asks the owner's placeOnCanvas where each tip's marker and text anchor
 * are, stores that in placements_ (same order as tips_ and pills_), moves each pill by its margins
 * and redraws the markers. canvasDidDraw() defers place() to an idle callback, and fade() animates
 * opacity_ through setOpacity(). A weak pointer clears layer_ if the window goes first, and the
 * later steps check it.
 */
#include "apps/Vellora/chrome/VelloraDemoPhotoHelpContainerView.h"

#include "apps/Vellora/chrome/VelloraChromeStyle.h"
#include "apps/Vellora/strings/VelloraStrings.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// The ring's radius in points; leader lines start on it, and none is drawn when the pill's edge is
// within this plus 2.
constexpr double kMarkerRadius = 9;
// Pills keep this far from the canvas's edges.
constexpr double kEdgeMargin = 8;

// Margins are whole and not negative: lround rounds, and a place left of or above the layer's
// origin becomes 0.
void setMargins(GtkWidget* widget, double x, double y)
{
    gtk_widget_set_margin_start(widget, std::max(0, static_cast<int>(std::lround(x))));
    gtk_widget_set_margin_top(widget, std::max(0, static_cast<int>(std::lround(y))));
}

// The widget's own natural size: a measure counts the margins in, and the
// margins are what places the pill.
QBSize naturalSize(GtkWidget* widget)
{
    int width = 0;
    int height = 0;
    // Width is measured for no given height (-1), then height for that width, so a pill whose
    // label wraps gets the height of its natural width.
    gtk_widget_measure(widget, GTK_ORIENTATION_HORIZONTAL, -1, nullptr, &width, nullptr, nullptr);
    gtk_widget_measure(widget, GTK_ORIENTATION_VERTICAL, width, nullptr, &height, nullptr, nullptr);
    width -= gtk_widget_get_margin_start(widget) + gtk_widget_get_margin_end(widget);
    height -= gtk_widget_get_margin_top(widget) + gtk_widget_get_margin_bottom(widget);
    // Kept at zero or more once the margins are taken off.
    return {static_cast<double>(std::max(0, width)), static_cast<double>(std::max(0, height))};
}

}  // namespace

VelloraDemoPhotoHelpContainerView::VelloraDemoPhotoHelpContainerView(
    GtkOverlay* layer, GtkWidget* canvas, unsigned index, Actions actions)
    : layer_(layer), canvas_(canvas), tips_(VelloraDemoPhotoTips(index)), actions_(std::move(actions))
{
    // Installs the chrome's CSS on the layer's display, where the pill and card style classes
    // below are defined.
    VelloraChromeStyle::installOn(gtk_widget_get_display(GTK_WIDGET(layer)));
    // The window may go first (at quit): then there is nothing to take away.
    g_object_add_weak_pointer(G_OBJECT(layer_), reinterpret_cast<gpointer*>(&layer_));

    // The markers and leader lines: drawn, never hit.
    markers_ = gtk_drawing_area_new();
    gtk_widget_set_name(markers_, "demoPhotoHelp");
    gtk_widget_set_can_target(markers_, FALSE);
    gtk_widget_set_can_focus(markers_, FALSE);
    // The draw func gets this object as its data with nothing freed alongside it; the destructor
    // clears it again.
    gtk_drawing_area_set_draw_func(GTK_DRAWING_AREA(markers_), &onDrawMarkers, this, nullptr);
    gtk_overlay_add_overlay(layer_, markers_);

    // One pill per tip, in the tips' order, so pills_[i], tips_[i] and placements_[i] belong
    // together; each pill keeps its index as "vellora-tip" for onPillClicked.
    for (size_t i = 0; i < tips_.size(); ++i) {
        GtkWidget* pill = gtk_button_new_with_label(_(tips_[i].text));
        const std::string name = "demoPhotoTip." + std::to_string(i);
        gtk_widget_set_name(pill, name.c_str());
        gtk_widget_add_css_class(pill, VelloraChromeStyle::kDemoTip);
        // Start alignment makes the start and top margins that setMargins sets the pill's top-left
        // corner.
        gtk_widget_set_halign(pill, GTK_ALIGN_START);
        gtk_widget_set_valign(pill, GTK_ALIGN_START);
        gtk_widget_set_tooltip_text(pill, _("Open this tool"));
        g_object_set_data(G_OBJECT(pill), "vellora-tip", GUINT_TO_POINTER(i));
        g_signal_connect(pill, "clicked", G_CALLBACK(&onPillClicked), this);
        gtk_overlay_add_overlay(layer_, pill);
        pills_.push_back(pill);
    }

    // The card sits centred at the bottom, 18 points up, holding the explanation and the close
    // button.
    card_ = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 14);
    gtk_widget_set_name(card_, "demoPhotoHelpCard");
    gtk_widget_add_css_class(card_, VelloraChromeStyle::kDemoTipsCard);
    gtk_widget_set_halign(card_, GTK_ALIGN_CENTER);
    gtk_widget_set_valign(card_, GTK_ALIGN_END);
    gtk_widget_set_margin_bottom(card_, 18);
    GtkWidget* text = gtk_label_new(_("A few things to try on this photo: press a tip to open its tool."));
    gtk_label_set_wrap(GTK_LABEL(text), TRUE);
    gtk_label_set_max_width_chars(GTK_LABEL(text), 34);
    gtk_label_set_xalign(GTK_LABEL(text), 0);
    gtk_box_append(GTK_BOX(card_), text);
    closeButton_ = gtk_button_new_with_mnemonic(_("_Got It"));
    gtk_widget_set_name(closeButton_, "demoPhotoHelpClose");
    gtk_widget_add_css_class(closeButton_, "pill");
    gtk_widget_add_css_class(closeButton_, VelloraChromeStyle::kAcceptButton);
    gtk_widget_set_valign(closeButton_, GTK_ALIGN_CENTER);
    g_signal_connect(closeButton_, "clicked", G_CALLBACK(&onCloseClicked), this);
    gtk_box_append(GTK_BOX(card_), closeButton_);
    gtk_overlay_add_overlay(layer_, card_);

    // placements_ is sized before setOpacity and place read it; every tip starts hidden until
    // place() finds it on the canvas.
    placements_.resize(tips_.size());
    setOpacity(0);
    place();
}

VelloraDemoPhotoHelpContainerView::~VelloraDemoPhotoHelpContainerView()
{
    // The fade and any pending place are stopped first, since both call back into this object.
    fade_.stop();
    if (placeSource_)
        g_source_remove(placeSource_);
    // A cleared layer_ means the layer was destroyed and its overlay widgets with it, so there is
    // nothing left to disconnect or remove.
    if (!layer_)
        return;
    g_object_remove_weak_pointer(G_OBJECT(layer_), reinterpret_cast<gpointer*>(&layer_));
    // The draw func is cleared in case the markers area lives on after its removal from the layer.
    gtk_drawing_area_set_draw_func(GTK_DRAWING_AREA(markers_), nullptr, nullptr, nullptr);
    for (GtkWidget* pill : pills_) {
        g_signal_handlers_disconnect_by_data(pill, this);
        gtk_overlay_remove_overlay(layer_, pill);
    }
    g_signal_handlers_disconnect_by_data(closeButton_, this);
    gtk_overlay_remove_overlay(layer_, card_);
    gtk_overlay_remove_overlay(layer_, markers_);
}

void VelloraDemoPhotoHelpContainerView::fade(double alpha, double seconds, std::function<void()> done)
{
    // Leaving: nothing of the overlay takes a press while it fades.
    leaving_ = alpha <= 0;
    for (size_t i = 0; i < pills_.size(); ++i)
        gtk_widget_set_can_target(pills_[i], !leaving_ && placements_[i].shown);
    gtk_widget_set_can_target(card_, !leaving_);
    // Starts from opacity_, the value the last step set, and drives every step through setOpacity.
    fade_.start(markers_, opacity_, alpha, seconds, [this](double value) { setOpacity(value); }, std::move(done));
}

void VelloraDemoPhotoHelpContainerView::setOpacity(double alpha)
{
    // opacity_ is kept for place(), which gives pills that come into view this same opacity.
    opacity_ = alpha;
    gtk_widget_set_opacity(markers_, alpha);
    gtk_widget_set_opacity(card_, alpha);
    for (size_t i = 0; i < pills_.size(); ++i)
        gtk_widget_set_opacity(pills_[i], placements_.size() > i && placements_[i].shown ? alpha : 0);
}

std::optional<QBPoint> VelloraDemoPhotoHelpContainerView::markerPosition(size_t i) const
{
    // None for an index past the tips or a tip not on the canvas now.
    if (i >= placements_.size() || !placements_[i].shown)
        return std::nullopt;
    return placements_[i].marker;
}

void VelloraDemoPhotoHelpContainerView::place()
{
    // Nothing to place once the window and its layer are gone.
    if (!layer_)
        return;
    const double width = gtk_widget_get_width(canvas_);
    const double height = gtk_widget_get_height(canvas_);
    for (size_t i = 0; i < tips_.size(); ++i) {
        const VelloraDemoPhotoTip& tip = tips_[i];
        Placement& placement = placements_[i];
        GtkWidget* pill = pills_[i];
        // Without placeOnCanvas, or while it returns none, the tip is hidden; the anchor may lie
        // off the canvas, only the marker must be on it.
        const std::optional<QBPoint> marker = actions_.placeOnCanvas ? actions_.placeOnCanvas(tip.x, tip.y) : std::nullopt;
        const std::optional<QBPoint> anchor
            = actions_.placeOnCanvas ? actions_.placeOnCanvas(tip.textX, tip.textY) : std::nullopt;
        const QBSize size = naturalSize(pill);
        // A tip whose place is off the canvas (zoomed in elsewhere) is not shown.
        placement.shown = marker && anchor && marker->x >= 0 && marker->y >= 0 && marker->x <= width && marker->y <= height;
        if (placement.shown) {
            placement.marker = *marker;
            // With textOnLeft the pill's right edge is at the anchor, otherwise its left edge;
            // either way its middle is at the anchor's height.
            double x = tip.textOnLeft ? anchor->x - size.width : anchor->x;
            double y = anchor->y - size.height / 2;
            // Kept on the canvas (a narrow window): over the picture then.
            x = std::clamp(x, kEdgeMargin, std::max(kEdgeMargin, width - kEdgeMargin - size.width));
            y = std::clamp(y, kEdgeMargin, std::max(kEdgeMargin, height - kEdgeMargin - size.height));
            // The line meets the pill's edge that faces the marker, at its middle: a pill at x
            // 100, 80 wide (centre 140), is met at x 180 for a marker at x 200, and at x 100 for a
            // marker at x 120.
            placement.lineEnd = {x + size.width / 2 < marker->x ? x + size.width : x, y + size.height / 2};
            setMargins(pill, x, y);
        }
        // Hidden tips keep their last margins but are transparent and take no press; a shown one
        // takes presses only while not leaving.
        gtk_widget_set_opacity(pill, placement.shown ? opacity_ : 0);
        gtk_widget_set_can_target(pill, placement.shown && !leaving_);
    }
    gtk_widget_queue_draw(markers_);
}

void VelloraDemoPhotoHelpContainerView::onDrawMarkers(GtkDrawingArea*, cairo_t* cr, int, int, gpointer data)
{
    auto* self = static_cast<VelloraDemoPhotoHelpContainerView*>(data);
    for (const Placement& placement : self->placements_) {
        if (!placement.shown)
            continue;
        const double x = placement.marker.x;
        const double y = placement.marker.y;
        // The direction to the pill: the line starts at the ring, not inside it.
        const double dx = placement.lineEnd.x - x;
        const double dy = placement.lineEnd.y - y;
        const double length = std::hypot(dx, dy);
        for (int pass = 0; pass < 2; ++pass) {
            // A soft dark pass under a light one: readable over light and dark skin alike.
            if (pass == 0)
                cairo_set_source_rgba(cr, 0, 0, 0, 0.45);
            else
                cairo_set_source_rgba(cr, 1, 1, 1, 0.95);
            // The dark pass is wider, so it shows as an outline around the light one.
            cairo_set_line_width(cr, pass == 0 ? 4.5 : 2);
            // A fresh path each pass, so the ring does not join on to the previous line's end.
            cairo_new_path(cr);
            cairo_arc(cr, x, y, kMarkerRadius, 0, 2 * std::numbers::pi);
            cairo_stroke(cr);
            // No line when the pill's edge is within 11 points of the centre; this also keeps the
            // division by length away from zero.
            if (length > kMarkerRadius + 2) {
                cairo_move_to(cr, x + dx / length * kMarkerRadius, y + dy / length * kMarkerRadius);
                cairo_line_to(cr, placement.lineEnd.x, placement.lineEnd.y);
                cairo_stroke(cr);
            }
        }
        cairo_set_source_rgba(cr, 0.96, 0.70, 0.26, 1);  // the chrome's amber
        // The centre dot gets a path of its own, since each stroke above cleared its path.
        cairo_arc(cr, x, y, 3, 0, 2 * std::numbers::pi);
        cairo_fill(cr);
    }
}

void VelloraDemoPhotoHelpContainerView::canvasDidDraw()
{
    // At most one idle source is pending, so frames drawn before it runs share one place().
    if (!placeSource_)
        placeSource_ = g_idle_add_full(G_PRIORITY_HIGH_IDLE, &onPlace, this, nullptr);
}

gboolean VelloraDemoPhotoHelpContainerView::onPlace(gpointer data)
{
    auto* self = static_cast<VelloraDemoPhotoHelpContainerView*>(data);
    // Cleared before place() so a frame drawn meanwhile can schedule the next one, and so the
    // destructor only removes a source still pending.
    self->placeSource_ = 0;
    self->place();
    return G_SOURCE_REMOVE;
}

void VelloraDemoPhotoHelpContainerView::onPillClicked(GtkButton* button, gpointer data)
{
    auto* self = static_cast<VelloraDemoPhotoHelpContainerView*>(data);
    // The index set on the pill at construction, checked against tips_ before use.
    const size_t i = GPOINTER_TO_UINT(g_object_get_data(G_OBJECT(button), "vellora-tip"));
    if (i < self->tips_.size() && self->actions_.tipPressed)
        self->actions_.tipPressed(self->tips_[i].feature);
}

void VelloraDemoPhotoHelpContainerView::onCloseClicked(GtkButton*, gpointer data)
{
    auto* self = static_cast<VelloraDemoPhotoHelpContainerView*>(data);
    // Any action may be left empty; a press then does nothing.
    if (self->actions_.closePressed)
        self->actions_.closePressed();
}
