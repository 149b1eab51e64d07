#pragma once
// The brush control of a painting tool: a card with the named sliders "SIZE"
// and "STRENGTH" (values 0...1), and the brush preview, a circle of the
// brush's size and strength drawn while a slider is dragged.
//
//   GtkBox "brushControlView" (card)
//   ├── GtkLabel "SIZE"      GtkScale "SIZE"       (the label's name is "SIZE.title")
//   └── GtkLabel "STRENGTH"  GtkScale "STRENGTH"
//   GtkDrawingArea "brushView"                     (placed by the chrome)
//
// The preview follows the painter's size mapping: a slider value v paints
// (2.5 v + 0.5) finger sizes wide, from half a finger to three fingers.
#include <cairo.h>
#include <gtk/gtk.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class VelloraBrushControl {
public:
    static constexpr const char* kSize = "SIZE";
    static constexpr const char* kStrength = "STRENGTH";

    struct Observer {
        std::function<void(const std::string& slider, double value)> valueChanged;
        std::function<void(bool dragging)> draggingChanged;
    };

    // Without `withStrength` the card holds the SIZE slider alone (a tool
    // whose strength is not the user's to set).
    VelloraBrushControl(double fingerSize, Observer observer, bool withStrength = true);
    ~VelloraBrushControl();
    VelloraBrushControl(const VelloraBrushControl&) = delete;
    VelloraBrushControl& operator=(const VelloraBrushControl&) = delete;

    GtkWidget* card() const { return card_; }
    GtkWidget* preview() const { return preview_; }
    GtkWidget* slider(const std::string& name) const;

    std::vector<std::string> sliderNames() const;
    // Nothing until the slider was placed (setValue) or moved by the user:
    // the tool decides where its sliders start.
    std::optional<double> value(const std::string& name) const;
    // Places the slider (clamped to [0, 1]) without reporting it: only the
    // user's moves reach the observer.
    void setValue(const std::string& name, double value);

    // The preview's circle for the current values, in points.
    double previewDiameter() const;
    double previewOpacity() const;
    static double diameterForSize(double sliderValue, double fingerSize);
    // Draws the brush preview centred in a `width` x `height` area.
    static void drawPreview(cairo_t* cr, double width, double height, double diameter, double opacity);

private:
    struct Slider {
        std::string name;
        GtkWidget* scale;
        bool placed = false;
    };
    Slider* find(const std::string& name);
    const Slider* find(const std::string& name) const;
    void addSlider(const std::string& name, const std::string& title, double initial);
    static void onValueChanged(GtkRange* range, gpointer self);
    static gboolean onSliderEvent(GtkEventControllerLegacy* controller, GdkEvent* event, gpointer self);
    static void onDrawPreview(GtkDrawingArea* area, cairo_t* cr, int width, int height, gpointer self);

    double fingerSize_;
    Observer observer_;
    GtkWidget* card_;     // referenced: the chrome adds and removes it
    GtkWidget* preview_;  // referenced likewise
    std::vector<Slider> sliders_;
};
