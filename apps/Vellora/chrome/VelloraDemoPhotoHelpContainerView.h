#pragma once
// The tips overlay of a demonstration photograph, laid over the canvas: a
// marker on each place a tip is about, its text in a pill beside it (pressing
// the pill opens that tool), and a card at the bottom that closes the tips.
//
// Only the pills and the card take input: the canvas under the overlay still
// zooms, scrolls and paints, and the markers follow the picture: the owner
// calls canvasDidDraw() after each frame of the canvas.
#include "apps/Vellora/chrome/VelloraAnimation.h"
#include "apps/Vellora/chrome/VelloraDemoPhotoTips.h"
#include "common/QBKit/base/QBGeometry.h"

#include <gtk/gtk.h>

#include <functional>
#include <optional>
#include <vector>

class VelloraDemoPhotoHelpContainerView {
public:
    struct Actions {
        // A tip's pill was pressed.
        std::function<void(VelloraFeature)> tipPressed;
        // The card's close button was pressed.
        std::function<void()> closePressed;
        // Where a point of the photograph (fractions of its width and height)
        // is on the canvas, in the canvas widget's coordinates; none while the
        // photograph is not shown.
        std::function<std::optional<QBPoint>(double x, double y)> placeOnCanvas;
    };

    // Adds the overlay's widgets to `layer` (the overlay `canvas` is the
    // child of) for demo photo `index`; they start transparent. Both must
    // outlive this object.
    VelloraDemoPhotoHelpContainerView(GtkOverlay* layer, GtkWidget* canvas, unsigned index, Actions actions);
    ~VelloraDemoPhotoHelpContainerView();
    VelloraDemoPhotoHelpContainerView(const VelloraDemoPhotoHelpContainerView&) = delete;
    VelloraDemoPhotoHelpContainerView& operator=(const VelloraDemoPhotoHelpContainerView&) = delete;

    // The canvas drew a frame: the markers move with the picture (on the main
    // loop's next turn, outside the frame's drawing).
    void canvasDidDraw();

    // Fades the overlay to `alpha` over `seconds`, then runs `done` (which
    // may destroy this object).
    void fade(double alpha, double seconds, std::function<void()> done = nullptr);

    // The widgets, for tests: the card, its close button and the pills in
    // the order of the tips.
    GtkWidget* card() const { return card_; }
    GtkWidget* closeButton() const { return closeButton_; }
    const std::vector<GtkWidget*>& pills() const { return pills_; }
    // Where tip `i`'s marker is drawn now, in the canvas's coordinates.
    std::optional<QBPoint> markerPosition(size_t i) const;

private:
    struct Placement {
        bool shown = false;
        QBPoint marker;
        QBPoint lineEnd;  // where the leader line meets the pill
    };
    static void onDrawMarkers(GtkDrawingArea* area, cairo_t* cr, int width, int height, gpointer self);
    static gboolean onPlace(gpointer self);
    static void onPillClicked(GtkButton* button, gpointer self);
    static void onCloseClicked(GtkButton* button, gpointer self);
    void place();
    void setOpacity(double alpha);

    GtkOverlay* layer_;
    GtkWidget* canvas_;
    guint placeSource_ = 0;
    std::span<const VelloraDemoPhotoTip> tips_;
    Actions actions_;
    GtkWidget* markers_ = nullptr;
    GtkWidget* card_ = nullptr;
    GtkWidget* closeButton_ = nullptr;
    std::vector<GtkWidget*> pills_;
    std::vector<Placement> placements_;
    double opacity_ = 0;
    bool leaving_ = false;
    VelloraAnimation fade_;
};
