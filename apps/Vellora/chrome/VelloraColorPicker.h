#pragma once
// The chrome's colour picker: a saturation-brightness box over a hue
// slider, on a card. Its colour is the colour of hue = the slider's value,
// saturation = the box mark's horizontal position (0 to 1, left to right),
// brightness = 1 − its vertical position, alpha 1.
//
// A finger's touch area is wider than the marks: the card sits inside a
// transparent margin (touchInsets: 30 points above, left and right, and
// `below` points downwards), and a drag that starts anywhere in it moves the
// nearer part's mark, clamped to its edge. Each move the user makes is
// reported (after the marks have moved); setColor() is not.
//
// Keys, once a part has the focus: the arrows move its mark in small steps.
//
// Widget names: the touch area is named after the picker, the card
// "<name>.card", its parts "<name>.box" and "<name>.hue".
#include "common/QBKit/base/QBColor.h"
#include "apps/Vellora/chrome/VelloraAnimation.h"
#include "apps/Vellora/chrome/VelloraHSB.h"

#include <gtk/gtk.h>

#include <functional>
#include <string>

class VelloraColorPicker {
public:
    static constexpr int kTouchInset = 30;  // points, above, left and right
    static constexpr double kMarksDuration = 0.25;  // seconds, when animated

    using Changed = std::function<void(QBColor color)>;

    VelloraColorPicker(const std::string& name, Changed changed);
    ~VelloraColorPicker();
    VelloraColorPicker(const VelloraColorPicker&) = delete;
    VelloraColorPicker& operator=(const VelloraColorPicker&) = delete;

    // The touch area around the card (the widget to place).
    GtkWidget* widget() const { return area_; }
    GtkWidget* box() const { return box_; }
    GtkWidget* hueSlider() const { return hue_; }

    QBColor color() const { return VelloraColorFromHSB(marks_); }
    const VelloraHSB& marks() const { return marks_; }
    // Moves the marks to `color` (over kMarksDuration when animated); NO,
    // with an ERROR logged and the marks where they were, for a colour that
    // has no hue, saturation and brightness.
    bool setColor(QBColor color, bool animated);

    // The box's width in points (the card follows it); the phone's is narrower.
    void setWidth(int width);
    // How far the touch area reaches below the card, in points.
    void setTouchInsetBelow(int points);

    // What a finger does, at a point of the touch area (its own coordinates):
    // begins a drag there, or moves the drag under way to it.
    void beginDragAt(double x, double y);
    void dragTo(double x, double y);

private:
    enum class Part { None, Box, Hue };

    void moveMarks(VelloraHSB marks, bool report);
    void redraw();
    void keyMoved(Part part, double dx, double dy);
    static void drawBox(GtkDrawingArea* area, cairo_t* cr, int width, int height, gpointer self);
    static void drawHue(GtkDrawingArea* area, cairo_t* cr, int width, int height, gpointer self);
    static void onDragBegin(GtkGestureDrag* gesture, double x, double y, gpointer self);
    static void onDragUpdate(GtkGestureDrag* gesture, double dx, double dy, gpointer self);
    static gboolean onKey(GtkEventControllerKey* keys, guint keyval, guint keycode, GdkModifierType state,
        gpointer self);

    std::string name_;
    Changed changed_;
    GtkWidget* area_ = nullptr;
    GtkWidget* card_ = nullptr;
    GtkWidget* box_ = nullptr;
    GtkWidget* hue_ = nullptr;
    VelloraHSB marks_ {0, 0, 1};  // the colour
    VelloraHSB shown_ {0, 0, 1};  // where the marks are drawn (on their way while animating)
    VelloraAnimation animation_;
    Part dragging_ = Part::None;
    double dragStartX_ = 0, dragStartY_ = 0;
};
