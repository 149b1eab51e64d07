/*
 * Builds the chrome of an editing tool over a canvas GtkOverlay and connects it to a
 * QBFeatureViewController. The chrome holds the top and bottom bars, an undo/redo card, the brush
 * control, image-button strips, colour pickers, the help page, tip balloons, text over the canvas
 * and questions. Every piece is registered under its control name in controls_, and apply derives
 * its visibility, opacity and input from its hidden flag, its fade alpha, the shared icons
 * progress and its operation fade. Clicks, keys and compare gestures end in controller callbacks
 * that may destroy the chrome, so those calls come last. The overlay's get-child-position handler
 * places the bars and schedules a switch between phone and tablet layouts when the width crosses
 * the limit.
 */
#include "apps/Vellora/chrome/VelloraToolChromeView.h"

#include "common/QBKit/base/QBInternalInconsistency.h"
#include "common/QBKit/base/QBLogger.h"
#include "common/QBKit/device/QBDevice.h"
#include "common/QBKit/tools/QBUndoableFeatureViewController.h"
#include "apps/Vellora/chrome/VelloraBrushControl.h"
#include "apps/Vellora/chrome/VelloraChromeStyle.h"
#include "apps/Vellora/chrome/VelloraColorPicker.h"
#include "apps/Vellora/chrome/VelloraHelpPage.h"
#include "apps/Vellora/chrome/VelloraImageButtonStrip.h"
#include "apps/Vellora/chrome/VelloraTipBalloon.h"
#include "apps/Vellora/chrome/VelloraToolTips.h"
#include "apps/Vellora/strings/VelloraStrings.h"
#include "platform/storage/QBResources.h"

#include <adwaita.h>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// Room between the bars and the pieces floating over the canvas.
constexpr int kFloatingGap = 12;

// These heights are the room reserved for the bars when placing the floating pieces; the bars
// themselves are given their natural height in onChildPosition.
int topBarHeight(VelloraToolChromeLayout layout)
{
    return layout == VelloraToolChromeLayout::Phone ? 56 : 64;
}

int bottomBarHeight(VelloraToolChromeLayout layout)
{
    return layout == VelloraToolChromeLayout::Phone ? 72 : 84;
}

// A width under kPhoneWidthLimit uses the phone layout; any other width uses the tablet layout.
VelloraToolChromeLayout layoutForWidth(double width)
{
    return width < VelloraToolChromeView::kPhoneWidthLimit ? VelloraToolChromeLayout::Phone
                                                            : VelloraToolChromeLayout::Tablet;
}

// Data key under which each chrome button keeps a copy of its control name, freed with the button,
// so that onClicked knows which button was pressed.
const char* kControlNameKey = "vellora-control-name";

}  // namespace

VelloraToolChromeView::VelloraToolChromeView(GtkOverlay* canvas, QBFeatureViewController& controller,
    VelloraToolChromeOptions options)
    : overlay_(canvas),
      controller_(controller),
      undoable_(dynamic_cast<QBUndoableFeatureViewController*>(&controller)),
      options_(std::move(options))
{
    if (!GTK_IS_OVERLAY(canvas))
        throw QBInternalInconsistency("The tool chrome needs the canvas's GtkOverlay");
    // The chrome holds its own reference to the overlay and releases it last in the destructor.
    g_object_ref(overlay_);
    VelloraChromeStyle::installOn(gtk_widget_get_display(GTK_WIDGET(overlay_)));
    // A finger size of zero or less means the device's own finger size is used.
    if (options_.fingerSize <= 0)
        options_.fingerSize = QBDevice::currentDevice().fingerSizeOnDevice();
    // The overlay's input state is saved so that setIgnoresUserInput and the destructor can
    // restore it.
    canvasCouldTarget_ = gtk_widget_get_can_target(GTK_WIDGET(overlay_));

    // The canvas child becomes the kCanvas control, so apply can dim it and stop its input; its
    // starting state is saved here so the destructor can restore it.
    if (GtkWidget* glArea = gtk_overlay_get_child(overlay_)) {
        canvasChildCouldTarget_ = gtk_widget_get_can_target(glArea);
        canvasChildOpacity_ = gtk_widget_get_opacity(glArea);
        addControl(QBToolControl::kCanvas, glArea, Placement::InBar);
    }
    buildTopBar();
    buildBottomBar();
    if (undoable_)
        buildUndoRedo();
    if (controller_.exposeBrushControl())
        buildBrushControl();
    // The help page reports when it appears and disappears, and the chrome forwards both reports
    // to the controller.
    helpPage_ = std::make_unique<VelloraHelpPage>(overlay_, options_.helpDirectory,
        VelloraHelpPage::Observer {
            [this](double duration) { controller_.helpWillAppear(duration); },
            [this](double duration) { controller_.helpDidDisappear(duration); },
        });

    installKeys();
    // The handler id is kept so the destructor can disconnect this one handler from the overlay it
    // does not own.
    positionHandler_ = g_signal_connect(overlay_, "get-child-position",
        G_CALLBACK(&VelloraToolChromeView::onChildPosition), this);
    // An overlay not yet allocated has zero width, so the tablet layout is used until
    // onChildPosition sees a real width.
    const int width = gtk_widget_get_width(GTK_WIDGET(overlay_));
    applyLayout(width > 0 ? layoutForWidth(width) : VelloraToolChromeLayout::Tablet);
    // The icons come in when the tool has appeared (animateToolIconsIn).
    setIconsProgress(0);
}

VelloraToolChromeView::~VelloraToolChromeView()
{
    // The dialog is destroyed and its answer dropped first, so no response can reach a chrome that
    // is being torn down.
    dismissQuestion();
    canvasTextAnimation_.stop();
    // The hold timer for the canvas text captures this, so it must not fire after the destructor.
    if (canvasTextSource_)
        g_source_remove(canvasTextSource_);
    iconsAnimation_.stop();
    // Each fade is stopped before the widgets leave the overlay, so no frame callback touches a
    // Control after this point.
    for (auto& [name, control] : controls_)
        control->fade.stop();
    // The balloon is a child of a control: it goes before the controls.
    balloon_.reset();
    helpPage_.reset();
    if (layoutSource_)
        g_source_remove(layoutSource_);
    // connect recorded each object once, so each object's handlers for this chrome are
    // disconnected here in one call.
    for (GObject* instance : connected_)
        g_signal_handlers_disconnect_by_data(instance, this);
    g_signal_handler_disconnect(overlay_, positionHandler_);
    operationFades_.clear();
    // The keys controller is taken off whichever widget installKeys chose, and the reference taken
    // there is released.
    gtk_widget_remove_controller(keysOwner_, keys_);
    g_object_unref(keysOwner_);
    for (GtkWidget* widget : floating_)
        gtk_overlay_remove_overlay(overlay_, widget);
    strips_.clear();
    pickers_.clear();
    brushControl_.reset();
    // The canvas child gets back the opacity and input state that apply may have changed; focus is
    // simply turned back on.
    if (GtkWidget* glArea = gtk_overlay_get_child(overlay_)) {
        gtk_widget_set_opacity(glArea, canvasChildOpacity_);
        gtk_widget_set_can_target(glArea, canvasChildCouldTarget_);
        gtk_widget_set_can_focus(glArea, TRUE);
    }
    gtk_widget_set_can_target(GTK_WIDGET(overlay_), canvasCouldTarget_);
    g_object_unref(overlay_);
}

// Building

void VelloraToolChromeView::connect(gpointer instance, const char* signal, GCallback callback)
{
    // Each object is recorded only once, however many signals it has, which the destructor's
    // disconnect by data relies on.
    g_signal_connect(instance, signal, callback, this);
    if (std::find(connected_.begin(), connected_.end(), G_OBJECT(instance)) == connected_.end())
        connected_.push_back(G_OBJECT(instance));
}

VelloraToolChromeView::Control& VelloraToolChromeView::addControl(const std::string& name, GtkWidget* widget,
    Placement placement, bool movesWithIcons)
{
    // Controls are held by unique_ptr, so a Control's address stays fixed while the map changes;
    // fade lambdas and operation fades keep references to it.
    auto control = std::make_unique<Control>();
    control->name = name;
    control->widget = widget;
    control->placement = placement;
    control->movesWithIcons = movesWithIcons;
    // The canvas keeps the widget name it already has.
    if (name != QBToolControl::kCanvas)
        gtk_widget_set_name(widget, name.c_str());
    auto& stored = *(controls_[name] = std::move(control));
    return stored;
}

void VelloraToolChromeView::addFloating(GtkWidget* widget, GtkAlign halign, GtkAlign valign)
{
    gtk_widget_set_halign(widget, halign);
    gtk_widget_set_valign(widget, valign);
    gtk_overlay_add_overlay(overlay_, widget);
    floating_.push_back(widget);
}

GtkWidget* VelloraToolChromeView::makeRoundButton(const char* name, const char* icon, const char* tooltip)
{
    GtkWidget* button = gtk_button_new_from_icon_name(icon);
    gtk_widget_add_css_class(button, VelloraChromeStyle::kRoundButton);
    gtk_widget_set_valign(button, GTK_ALIGN_CENTER);
    gtk_widget_set_tooltip_text(button, tooltip);
    // The tooltip doubles as the accessible label, so the button's icon needs no text of its own.
    gtk_accessible_update_property(GTK_ACCESSIBLE(button), GTK_ACCESSIBLE_PROPERTY_LABEL, tooltip, -1);
    // The name copy is owned by the button and freed with it.
    g_object_set_data_full(G_OBJECT(button), kControlNameKey, g_strdup(name), g_free);
    connect(button, "clicked", G_CALLBACK(&VelloraToolChromeView::onClicked));
    addControl(name, button, Placement::InBar);
    return button;
}

GtkWidget* VelloraToolChromeView::makeToolButton(const std::string& name, const std::string& icon,
    const std::string& label, bool clickable)
{
    GtkWidget* button = gtk_button_new();
    gtk_widget_add_css_class(button, VelloraChromeStyle::kToolButton);
    GtkWidget* content = gtk_box_new(GTK_ORIENTATION_VERTICAL, 4);
    gtk_widget_set_valign(content, GTK_ALIGN_CENTER);
    GtkWidget* image = gtk_image_new_from_icon_name(icon.c_str());
    gtk_image_set_pixel_size(GTK_IMAGE(image), 24);
    gtk_box_append(GTK_BOX(content), image);
    gtk_box_append(GTK_BOX(content), gtk_label_new(label.c_str()));
    gtk_button_set_child(GTK_BUTTON(button), content);
    gtk_widget_set_tooltip_text(button, label.c_str());
    g_object_set_data_full(G_OBJECT(button), kControlNameKey, g_strdup(name.c_str()), g_free);
    // A button made with clickable false gets no click handler: the compare button uses its own
    // hold gesture instead.
    if (clickable)
        connect(button, "clicked", G_CALLBACK(&VelloraToolChromeView::onClicked));
    addControl(name, button, Placement::InBar);
    return button;
}

void VelloraToolChromeView::buildTopBar()
{
    topBar_ = gtk_center_box_new();
    gtk_widget_add_css_class(topBar_, VelloraChromeStyle::kBar);
    gtk_widget_add_css_class(topBar_, VelloraChromeStyle::kTopBar);
    addControl(QBToolControl::kTopView, topBar_, Placement::Floating, true);

    gtk_center_box_set_start_widget(GTK_CENTER_BOX(topBar_),
        makeRoundButton(QBToolControl::kBackward, "window-close-symbolic", _("Cancel")));

    // The title comes from the options or, without one, from the controller's name, and it is
    // translated either way.
    GtkWidget* title = gtk_label_new(_(options_.title.empty() ? controller_.name().c_str() : options_.title.c_str()));
    gtk_widget_add_css_class(title, VelloraChromeStyle::kTitle);
    gtk_label_set_ellipsize(GTK_LABEL(title), PANGO_ELLIPSIZE_END);
    // Titles are one short word: keep it whole while there is room.
    gtk_label_set_width_chars(GTK_LABEL(title), 8);
    addControl(QBToolControl::kTitle, title, Placement::InBar);
    gtk_center_box_set_center_widget(GTK_CENTER_BOX(topBar_), title);

    GtkWidget* end = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 10);
    GtkWidget* help = makeRoundButton(QBToolControl::kHelp, "help-browser-symbolic", _("Help"));
    // The help button stays in the bar but is marked hidden, so apply leaves it transparent and
    // takes away its input and focus.
    if (controller_.helpFilename().empty())
        controls_[QBToolControl::kHelp]->hidden = true;
    gtk_box_append(GTK_BOX(end), help);
    GtkWidget* forward = makeRoundButton(QBToolControl::kForward, "object-select-symbolic", _("Apply"));
    gtk_widget_add_css_class(forward, VelloraChromeStyle::kAcceptButton);
    gtk_box_append(GTK_BOX(end), forward);
    gtk_center_box_set_end_widget(GTK_CENTER_BOX(topBar_), end);

    addFloating(topBar_, GTK_ALIGN_FILL, GTK_ALIGN_START);
}

// The look is found in this order: the options' own tool buttons, then the tool table's entry for
// this controller, then a fallback. For example, an unknown "tool.blur" falls back to the label
// "blur" and a generic image icon.
VelloraToolButtonInfo VelloraToolChromeView::buttonInfo(const std::string& name) const
{
    for (const auto& info : options_.toolButtons)
        if (info.name == name)
            return info;
    if (auto info = VelloraToolTable::buttonLook(controller_.name(), name))
        return *info;
    const std::string label = name.rfind("tool.", 0) == 0 ? name.substr(5) : name;
    return {name, "image-x-generic-symbolic", label};
}

void VelloraToolChromeView::buildBottomBar()
{
    bottomBar_ = gtk_center_box_new();
    gtk_widget_add_css_class(bottomBar_, VelloraChromeStyle::kBar);
    gtk_widget_add_css_class(bottomBar_, VelloraChromeStyle::kBottomBar);
    addControl(QBToolControl::kBottomView, bottomBar_, Placement::Floating, true);

    gtk_center_box_set_start_widget(GTK_CENTER_BOX(bottomBar_),
        makeToolButton(QBToolControl::kMode, "view-fullscreen-symbolic", _("Move")));

    GtkWidget* tools = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
    // Plain tool buttons come first, then the one-of buttons not already listed, so each name gets
    // exactly one button.
    std::vector<std::string> names = controller_.toolButtons;
    for (const auto& name : controller_.mutexToolButtons)
        if (std::find(names.begin(), names.end(), name) == names.end())
            names.push_back(name);
    for (const auto& name : names) {
        const auto info = buttonInfo(name);
        gtk_box_append(GTK_BOX(tools), makeToolButton(name, info.iconName, _(info.label.c_str())));
    }
    gtk_center_box_set_center_widget(GTK_CENTER_BOX(bottomBar_), tools);

    std::string defaultTool = options_.defaultToolButton;
    // Without one-of buttons a tool has no default button: its buttons are
    // actions or toggles of their own.
    if (defaultTool.empty() && !controller_.mutexToolButtons.empty())
        defaultTool = controller_.mutexToolButtons.front();
    // With the alias set, asking for QBToolControl::kDefaultTool resolves to that button's name.
    if (!defaultTool.empty())
        aliases_[QBToolControl::kDefaultTool] = defaultTool;

    GtkWidget* end = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
    gtk_box_append(GTK_BOX(end), makeToolButton(QBToolControl::kBrushControlButton, "emblem-system-symbolic", _("Adjust")));
    // The compare button is not clickable: its hold gesture alone drives the comparison.
    GtkWidget* compare = makeToolButton(QBToolControl::kCompare, "view-reveal-symbolic", _("Compare"), false);
    gtk_widget_set_tooltip_text(compare, _("Hold to see the photograph before this tool"));
    // Press and hold: the button's own click would only report the release.
    GtkGesture* hold = gtk_gesture_click_new();
    // In the capture phase the gesture sees the press before the button's own click gesture does.
    gtk_event_controller_set_propagation_phase(GTK_EVENT_CONTROLLER(hold), GTK_PHASE_CAPTURE);
    connect(hold, "pressed", G_CALLBACK(&VelloraToolChromeView::onComparePressed));
    connect(hold, "released", G_CALLBACK(&VelloraToolChromeView::onCompareReleased));
    connect(hold, "stopped", G_CALLBACK(&VelloraToolChromeView::onCompareStopped));
    connect(hold, "cancel", G_CALLBACK(&VelloraToolChromeView::onCompareCancelled));
    gtk_widget_add_controller(compare, GTK_EVENT_CONTROLLER(hold));
    gtk_box_append(GTK_BOX(end), compare);
    gtk_center_box_set_end_widget(GTK_CENTER_BOX(bottomBar_), end);

    addFloating(bottomBar_, GTK_ALIGN_FILL, GTK_ALIGN_END);
}

void VelloraToolChromeView::buildUndoRedo()
{
    GtkWidget* container = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 10);
    gtk_widget_add_css_class(container, VelloraChromeStyle::kCard);
    // The undo and redo buttons share one floating card, which comes and goes with the icons.
    addControl(QBToolControl::kUndoRedoContainer, container, Placement::Floating, true);
    gtk_box_append(GTK_BOX(container), makeRoundButton(QBToolControl::kUndo, "edit-undo-symbolic", _("Undo")));
    gtk_box_append(GTK_BOX(container), makeRoundButton(QBToolControl::kRedo, "edit-redo-symbolic", _("Redo")));
    // Only the end margin is set here; applyLayout sets the top margin for the current bar height.
    gtk_widget_set_margin_end(container, kFloatingGap);
    addFloating(container, GTK_ALIGN_END, GTK_ALIGN_START);
}

void VelloraToolChromeView::buildBrushControl()
{
    // A slider change goes to the controller by slider name and then to the options' hook, if any;
    // dragging a slider drives the preview.
    brushControl_ = std::make_unique<VelloraBrushControl>(options_.fingerSize,
        VelloraBrushControl::Observer {
            [this](const std::string& slider, double value) {
                if (slider == VelloraBrushControl::kSize)
                    controller_.brushSizeChanged(value);
                else if (slider == VelloraBrushControl::kStrength)
                    controller_.brushOpacityChanged(value);
                if (options_.sliderChanged)
                    options_.sliderChanged(slider, value);
            },
            [this](bool dragging) { sliderDragging(dragging); },
        },
        controller_.brushControlHasStrength());
    addControl(QBToolControl::kBrushControl, brushControl_->card(), Placement::Floating, true);
    addFloating(brushControl_->card(), GTK_ALIGN_CENTER, GTK_ALIGN_END);
    // The preview does not move with the icons, and apply never lets it take input, so a drag over
    // it reaches the canvas.
    addControl(QBToolControl::kBrushPreview, brushControl_->preview(), Placement::Floating);
    addFloating(brushControl_->preview(), GTK_ALIGN_CENTER, GTK_ALIGN_CENTER);
}

// Finding controls

std::string VelloraToolChromeView::resolve(const std::string& name) const
{
    // An alias is resolved one level only: a name that is not an alias is returned as it is.
    const auto alias = aliases_.find(name);
    return alias == aliases_.end() ? name : alias->second;
}

VelloraToolChromeView::Control* VelloraToolChromeView::control(const std::string& name) const
{
    const auto found = controls_.find(resolve(name));
    return found == controls_.end() ? nullptr : found->second.get();
}

GtkWidget* VelloraToolChromeView::controlWidget(const std::string& name) const
{
    // The balloon name finds the balloon's popover whenever one exists, open or not.
    if (name == QBToolControl::kBalloons)
        return balloon_ ? GTK_WIDGET(balloon_->popover()) : nullptr;
    if (const Control* found = control(name))
        return found->widget;
    // A name that is no control may still be a slider of the brush control.
    return brushControl_ ? brushControl_->slider(name) : nullptr;
}

VelloraTipBalloon* VelloraToolChromeView::balloon() const
{
    // Unlike controlWidget, this reports the balloon only while it is open.
    return balloon_ && balloon_->isOpen() ? balloon_.get() : nullptr;
}

GtkWidget* VelloraToolChromeView::helpPage() const
{
    return helpPage_ ? helpPage_->widget() : nullptr;
}

// Showing and hiding

bool VelloraToolChromeView::hiddenByLayout(const std::string& name) const
{
    // The brush control is a tablet's: a phone's width has no room for it.
    return layout_ == VelloraToolChromeLayout::Phone
        && (name == QBToolControl::kBrushControlButton || name == QBToolControl::kBrushControl);
}

// Example: a floating bar that moves with the icons, while icons progress is 0.5 and the icon
// animation runs, stays visible at half its opacity. It counts as out only once the progress is 0
// and no animation runs. While the icons go out it takes no input, whatever its opacity. In-bar
// controls are never made invisible, so the bar keeps its layout; hiding one makes it transparent,
// untargetable and unfocusable.
void VelloraToolChromeView::apply(Control& control)
{
    const std::string& name = control.name;
    const bool hidden = control.hidden || hiddenByLayout(name);
    const bool iconsOut = control.movesWithIcons && iconsProgress_ <= 0 && !iconsAnimation_.running();
    const bool takesInput = !hidden && control.alpha > 0 && !(control.movesWithIcons && iconsGoingOut_);
    const double iconsFactor = control.movesWithIcons ? iconsProgress_ : 1;
    if (control.placement == Placement::Floating) {
        // A floating control stays visible while its fade runs, even at alpha 0, so that a
        // fade-out can be seen.
        const bool visible = !hidden && !iconsOut && (control.alpha > 0 || control.fade.running());
        gtk_widget_set_visible(control.widget, visible);
        gtk_widget_set_opacity(control.widget, control.opacity * iconsFactor * control.operationOpacity);
        // The brush preview never takes input, even while visible.
        gtk_widget_set_can_target(control.widget, takesInput && visible && name != QBToolControl::kBrushPreview);
    } else {
        gtk_widget_set_opacity(control.widget, hidden ? 0 : control.opacity * iconsFactor * control.operationOpacity);
        gtk_widget_set_can_target(control.widget, takesInput);
        gtk_widget_set_can_focus(control.widget, takesInput);
    }
}

void VelloraToolChromeView::applyAll()
{
    for (auto& [name, control] : controls_)
        apply(*control);
}

void VelloraToolChromeView::setControlHidden(const std::string& name, bool hidden)
{
    Control* found = control(name);
    if (!found)
        return;
    found->hidden = hidden;
    // Hiding stops a running fade, so its frames stop setting the opacity of a hidden control.
    if (hidden)
        found->fade.stop();
    apply(*found);
}

void VelloraToolChromeView::fadeControl(const std::string& name, double alpha, double duration)
{
    Control* found = control(name);
    if (!found)
        return;
    Control& target = *found;
    // alpha is clamped, so fadeControl(name, 2, d) fades to 1.
    target.alpha = std::clamp(alpha, 0.0, 1.0);
    const bool visible = !target.hidden && gtk_widget_get_mapped(target.widget);
    // With no duration, a hidden or unmapped widget (no frames to animate), or the target already
    // reached, the control jumps straight to its alpha.
    if (duration <= 0 || !visible || target.opacity == target.alpha) {
        target.fade.stop();
        target.opacity = target.alpha;
        apply(target);
        return;
    }
    const double from = target.opacity;
    // The control takes no input from the moment it starts to go.
    target.fade.start(target.widget, from, target.alpha, duration,
        [this, &target](double value) {
            target.opacity = value;
            gtk_widget_set_opacity(
                target.widget, value * (target.movesWithIcons ? iconsProgress_ : 1) * target.operationOpacity);
        },
        [this, &target] { apply(target); });
    // alpha already holds the target, so applying now takes input away as soon as a fade-out
    // starts, while fade.running keeps the control visible.
    if (target.fade.running())
        apply(target);
}

void VelloraToolChromeView::setControlSelected(const std::string& name, bool selected)
{
    // Going through controlWidget lets aliases, sliders and the balloon be selected too.
    GtkWidget* widget = controlWidget(name);
    if (!widget)
        return;
    if (selected)
        gtk_widget_add_css_class(widget, VelloraChromeStyle::kSelected);
    else
        gtk_widget_remove_css_class(widget, VelloraChromeStyle::kSelected);
    gtk_accessible_update_state(GTK_ACCESSIBLE(widget), GTK_ACCESSIBLE_STATE_PRESSED,
        selected ? GTK_ACCESSIBLE_TRISTATE_TRUE : GTK_ACCESSIBLE_TRISTATE_FALSE, -1);
}

void VelloraToolChromeView::setControlEnabled(const std::string& name, bool enabled)
{
    if (GtkWidget* widget = controlWidget(name))
        gtk_widget_set_sensitive(widget, enabled);
}

std::optional<QBRect> VelloraToolChromeView::controlFrame(const std::string& name) const
{
    GtkWidget* widget = controlWidget(name);
    graphene_rect_t bounds;
    // The frame is given in overlay coordinates; an unknown widget, or one that cannot be placed
    // relative to the overlay, gives none.
    if (!widget || !gtk_widget_compute_bounds(widget, GTK_WIDGET(overlay_), &bounds))
        return std::nullopt;
    return QBRect {bounds.origin.x, bounds.origin.y, bounds.size.width, bounds.size.height};
}

void VelloraToolChromeView::setIgnoresUserInput(bool ignores)
{
    // Setting the same value twice is a no-op.
    if (ignores == ignoresInput_)
        return;
    ignoresInput_ = ignores;
    // The whole canvas, tool and chrome alike: nothing below takes a touch.
    gtk_widget_set_can_target(GTK_WIDGET(overlay_), ignores ? FALSE : canvasCouldTarget_);
    // An open balloon is closed along with the input.
    if (ignores && balloon_)
        balloon_->close();
}

// The icons

void VelloraToolChromeView::setIconsProgress(double progress)
{
    iconsProgress_ = progress;
    applyAll();
    // Queuing an allocation makes the overlay ask onChildPosition again, which slides the bars to
    // the new progress.
    gtk_widget_queue_allocate(GTK_WIDGET(overlay_));
}

void VelloraToolChromeView::animateToolIconsIn()
{
    // A tool that is going keeps going.
    if (iconsGoingOut_)
        return;
    // Starting from the current progress lets an interrupted entry carry on from where it stopped;
    // a tip held back during the entry is shown when it ends.
    iconsAnimation_.start(GTK_WIDGET(overlay_), iconsProgress_, 1, kIconsDuration,
        [this](double value) { setIconsProgress(value); },
        [this] {
            setIconsProgress(1);
            showPendingTip();
        });
}

void VelloraToolChromeView::animateToolIconsOut(std::function<void()> done)
{
    // Every caller's callback is collected, even while the icons are already going out, and each
    // runs once when they are out.
    if (done)
        iconsOutDone_.push_back(std::move(done));
    // A second call while going out only adds its callback; the running animation is not
    // restarted.
    if (iconsGoingOut_)
        return;
    iconsGoingOut_ = true;
    // A tip still waiting for the icons is dropped, so it cannot appear while the tool is leaving.
    pendingTip_.reset();
    if (balloon_)
        balloon_->close();
    // May finish at once (nothing on screen to animate): nothing may follow.
    iconsAnimation_.start(GTK_WIDGET(overlay_), iconsProgress_, 0, kIconsDuration,
        [this](double value) { setIconsProgress(value); }, [this] { finishIconsOut(); });
}

void VelloraToolChromeView::finishIconsOut()
{
    // The flag is cleared and the callbacks moved out before any callback runs, so a callback that
    // starts another exit begins a fresh list.
    iconsGoingOut_ = false;
    setIconsProgress(0);
    auto callbacks = std::move(iconsOutDone_);
    iconsOutDone_.clear();
    // Last: the first callback may end this chrome.
    for (auto& callback : callbacks)
        callback();
}

gboolean VelloraToolChromeView::onChildPosition(GtkOverlay* overlay, GtkWidget* child, GdkRectangle* allocation,
    gpointer self)
{
    auto* chrome = static_cast<VelloraToolChromeView*>(self);
    const int width = gtk_widget_get_width(GTK_WIDGET(overlay));
    const int height = gtk_widget_get_height(GTK_WIDGET(overlay));
    // The width is checked on each placement, but the layout changes only on idle, outside the
    // allocation, with at most one idle source pending.
    if (layoutForWidth(width) != chrome->layout_ && !chrome->layoutSource_)
        chrome->layoutSource_ = g_idle_add(&VelloraToolChromeView::onLayoutIdle, chrome);
    // Returning FALSE lets the overlay place any other child with its own alignment.
    if (child != chrome->topBar_ && child != chrome->bottomBar_)
        return FALSE;
    int natural = 0;
    gtk_widget_measure(child, GTK_ORIENTATION_VERTICAL, width, nullptr, &natural, nullptr, nullptr);
    // The bars slide in from their edges as the icons come in.
    const int hiddenPart = static_cast<int>(std::lround((1 - chrome->iconsProgress_) * natural));
    allocation->x = 0;
    allocation->width = width;
    allocation->height = natural;
    allocation->y = child == chrome->topBar_ ? -hiddenPart : height - natural + hiddenPart;
    return TRUE;
}

// Layout

gboolean VelloraToolChromeView::onLayoutIdle(gpointer self)
{
    auto* chrome = static_cast<VelloraToolChromeView*>(self);
    // The id is cleared first, so a later width change can schedule another switch.
    chrome->layoutSource_ = 0;
    // The layout is computed from the width at idle time, not from the width that scheduled the
    // switch.
    chrome->applyLayout(layoutForWidth(gtk_widget_get_width(GTK_WIDGET(chrome->overlay_))));
    return G_SOURCE_REMOVE;
}

void VelloraToolChromeView::applyLayout(VelloraToolChromeLayout layout)
{
    layout_ = layout;
    for (GtkWidget* bar : {topBar_, bottomBar_}) {
        if (layout == VelloraToolChromeLayout::Phone)
            gtk_widget_add_css_class(bar, VelloraChromeStyle::kPhone);
        else
            gtk_widget_remove_css_class(bar, VelloraChromeStyle::kPhone);
    }
    // On a phone the undo card sits 56 + 12 = 68 pixels from the top, clear of the top bar.
    if (Control* undo = control(QBToolControl::kUndoRedoContainer))
        gtk_widget_set_margin_top(undo->widget, topBarHeight(layout) + kFloatingGap);
    // On a phone the brush control sits 72 + 12 + 4 = 88 pixels from the bottom.
    if (Control* brush = control(QBToolControl::kBrushControl))
        gtk_widget_set_margin_bottom(brush->widget, bottomBarHeight(layout) + kFloatingGap + 4);
    for (const auto& [name, strip] : strips_)
        gtk_widget_set_margin_bottom(strip->widget(), bottomBarHeight(layout) + kFloatingGap);
    // Pickers are placed after the strips' margins are set, since they stack above the strips.
    placeColorPickers();
    applyAll();
}

// Sliders

std::vector<std::string> VelloraToolChromeView::sliderNames() const
{
    // Without a brush control there are no sliders, so this list is empty and the value lookups
    // give nothing.
    return brushControl_ ? brushControl_->sliderNames() : std::vector<std::string> {};
}

std::optional<double> VelloraToolChromeView::sliderValue(const std::string& name) const
{
    return brushControl_ ? brushControl_->value(name) : std::nullopt;
}

void VelloraToolChromeView::setSliderValue(const std::string& name, double value)
{
    if (brushControl_)
        brushControl_->setValue(name, value);
}

void VelloraToolChromeView::sliderDragging(bool dragging)
{
    // The preview shows while a finger is on a slider and fades when it lifts.
    setControlHidden(QBToolControl::kBrushPreview, false);
    // The preview shows at once when a drag starts and fades out over kPreviewFadeDuration when
    // the finger lifts.
    fadeControl(QBToolControl::kBrushPreview, dragging ? 1 : 0, dragging ? 0 : kPreviewFadeDuration);
}

// Help and tips

void VelloraToolChromeView::showHelp(const std::string& helpFilename, double duration)
{
    // A pending tip and an open balloon are dropped, so neither comes up over the help page.
    pendingTip_.reset();
    if (balloon_)
        balloon_->close();
    // The page stands on the canvas blurred, read with the canvas's context.
    cv::Mat backdrop;
    // A backdrop is read only from a realized GL area whose context has no error, and that context
    // is made current before the controller reads the image; otherwise the Mat stays empty and the
    // page dims the canvas instead.
    if (GtkWidget* canvas = gtk_overlay_get_child(overlay_); canvas && GTK_IS_GL_AREA(canvas)
        && gtk_widget_get_realized(canvas)) {
        gtk_gl_area_make_current(GTK_GL_AREA(canvas));
        if (!gtk_gl_area_get_error(GTK_GL_AREA(canvas)))
            backdrop = controller_.helpBackgroundImage();
    }
    helpPage_->show(helpFilename, duration, backdrop);
}

void VelloraToolChromeView::showTip(QBToolTip tip, const std::string& anchor)
{
    // The tip's text and balloon size come from its look.
    const VelloraTipBalloonLook look = VelloraTipBalloonLookFor(tip);
    showTipBalloon(look.text, look.size, anchor);
}

void VelloraToolChromeView::showTipBalloon(const std::string& text, QBSize size, const std::string& anchor)
{
    GtkWidget* widget = controlWidget(anchor);
    // A tool asks for its tips as it appears, while its bars are still
    // sliding in (not yet shown, or moving under a balloon that would stay
    // behind): the tip waits until they are in place.
    if (widget && !iconsGoingOut_ && (iconsAnimation_.running() || iconsProgress_ < 1)) {
        // A later tip replaces an earlier pending one; animateToolIconsIn's finish shows it.
        pendingTip_ = PendingTip {text, size, anchor};
        return;
    }
    // An unknown or unmapped anchor is logged and the tip is dropped.
    if (!widget || !gtk_widget_get_mapped(widget)) {
        QBLogWarning("No control %s to show a tip at", anchor.c_str());
        return;
    }
    // Only one balloon exists at a time: the old one is destroyed before the new one is made.
    balloon_.reset();
    // A modal popover expects a focus in its window; the tip is about its anchor.
    if (GtkRoot* root = gtk_widget_get_root(widget); root && !gtk_root_get_focus(root))
        gtk_widget_grab_focus(widget);
    balloon_ = std::make_unique<VelloraTipBalloon>(widget, text, size);
}

void VelloraToolChromeView::showPendingTip()
{
    // exchange clears the pending tip before showing it, so showTipBalloon may store a new one
    // without it being overwritten.
    if (auto tip = std::exchange(pendingTip_, std::nullopt))
        showTipBalloon(tip->text, tip->size, tip->anchor);
}

// Image-button strips

void VelloraToolChromeView::setImageButtonStrip(const std::string& name, const std::vector<QBImageButtonInfo>& buttons)
{
    // For an existing strip only the buttons change; setButtons also clears its selection.
    if (auto found = strips_.find(name); found != strips_.end()) {
        found->second->setButtons(buttons);
        return;
    }
    // The name is captured by value, so each strip reports presses under its own name.
    auto strip = std::make_unique<VelloraImageButtonStrip>(name, buttons,
        [this, name](int tag) { controller_.imageButtonPressed(name, tag); });
    GtkWidget* card = strip->widget();
    gtk_widget_set_margin_start(card, kFloatingGap);
    gtk_widget_set_margin_end(card, kFloatingGap);
    // The margin uses the current layout; applyLayout updates it when the layout changes.
    gtk_widget_set_margin_bottom(card, bottomBarHeight(layout_) + kFloatingGap);
    strips_[name] = std::move(strip);
    Control& added = addControl(name, card, Placement::Floating, true);
    // A new strip starts hidden until the tool shows it with setControlHidden.
    added.hidden = true;
    addFloating(card, GTK_ALIGN_CENTER, GTK_ALIGN_END);
    apply(added);
}

VelloraImageButtonStrip* VelloraToolChromeView::imageButtonStrip(const std::string& name) const
{
    const auto found = strips_.find(name);
    return found == strips_.end() ? nullptr : found->second.get();
}

void VelloraToolChromeView::selectImageButton(const std::string& strip, int tag)
{
    if (VelloraImageButtonStrip* found = imageButtonStrip(strip))
        found->select(tag);
}

void VelloraToolChromeView::setControlColor(const std::string& name, std::optional<QBColor> color)
{
    GtkWidget* button = controlWidget(name);
    // Only a button whose child's first child is an image can take a colour, as built by
    // makeToolButton.
    GtkWidget* content = button && GTK_IS_BUTTON(button) ? gtk_button_get_child(GTK_BUTTON(button)) : nullptr;
    GtkWidget* image = content ? gtk_widget_get_first_child(content) : nullptr;
    if (!image || !GTK_IS_IMAGE(image))
        return;
    // Without a colour, the button gets back the icon from its look.
    if (!color) {
        gtk_image_set_from_icon_name(GTK_IMAGE(image), buttonInfo(name).iconName.c_str());
        return;
    }
    // The palette thumb (white where the colour goes) tinted with the colour.
    const auto thumb = QBResources::pathForResource("palette-thumb", "png");
    GdkPixbuf* loaded = thumb ? gdk_pixbuf_new_from_file(thumb->c_str(), nullptr) : nullptr;
    if (!loaded) {
        QBLogWarning("No palette thumb to show a colour on %s", name.c_str());
        return;
    }
    // The copy with alpha has four bytes per pixel, which the x * 4 indexing below relies on.
    GdkPixbuf* tinted = gdk_pixbuf_add_alpha(loaded, FALSE, 0, 0, 0);
    g_object_unref(loaded);
    const int width = gdk_pixbuf_get_width(tinted), height = gdk_pixbuf_get_height(tinted);
    const int stride = gdk_pixbuf_get_rowstride(tinted);
    guchar* pixels = gdk_pixbuf_get_pixels(tinted);
    const float tint[3] = {color->red, color->green, color->blue};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c) {
                guchar& value = pixels[y * stride + x * 4 + c];
                // Each colour byte is scaled by the clamped channel: white 255 with red at 0.5
                // gives lround(127.5) = 128. Alpha is left as it was.
                value = static_cast<guchar>(std::lround(value * std::clamp(tint[c], 0.0f, 1.0f)));
            }
    // The image takes its own reference to the texture, so the local one is released.
    GdkTexture* texture = gdk_texture_new_for_pixbuf(tinted);
    g_object_unref(tinted);
    gtk_image_set_from_paintable(GTK_IMAGE(image), GDK_PAINTABLE(texture));
    g_object_unref(texture);
}

// Colour pickers

VelloraColorPicker& VelloraToolChromeView::ensureColorPicker(const std::string& name)
{
    // A picker is made on first use as a hidden floating control; later calls return the same one.
    if (auto found = pickers_.find(name); found != pickers_.end())
        return *found->second;
    auto picker = std::make_unique<VelloraColorPicker>(name,
        [this, name](QBColor color) { controller_.colorPickerChanged(name, color); });
    GtkWidget* area = picker->widget();
    VelloraColorPicker& made = *(pickers_[name] = std::move(picker));
    Control& added = addControl(name, area, Placement::Floating, true);
    added.hidden = true;
    addFloating(area, GTK_ALIGN_CENTER, GTK_ALIGN_END);
    placeColorPickers();
    apply(added);
    return made;
}

void VelloraToolChromeView::placeColorPickers()
{
    // Above the strips (the palette it belongs with), its touch area reaching
    // down to them.
    int strips = 0;
    for (const auto& [name, strip] : strips_) {
        int natural = 0;
        gtk_widget_measure(strip->widget(), GTK_ORIENTATION_VERTICAL, -1, nullptr, &natural, nullptr, nullptr);
        strips = std::max(strips, natural);
    }
    // The gap between picker and strips applies only when a strip exists.
    const int gap = strips > 0 ? kFloatingGap : 0;
    for (const auto& [name, picker] : pickers_) {
        // Pickers are 232 wide on a phone and 288 on a tablet.
        picker->setWidth(layout_ == VelloraToolChromeLayout::Phone ? 232 : 288);
        picker->setTouchInsetBelow(gap);
        // Example: on a phone with an 80 pixel tall strip, the picker sits 72 + 12 + 80 = 164
        // pixels from the bottom.
        gtk_widget_set_margin_bottom(picker->widget(), bottomBarHeight(layout_) + kFloatingGap + strips);
    }
}

void VelloraToolChromeView::setColorPickerShown(const std::string& name, bool shown)
{
    // Hiding a picker that was never made creates nothing.
    if (!shown && !pickers_.count(name))
        return;
    ensureColorPicker(name);
    placeColorPickers();
    setControlHidden(name, !shown);
    // A shown picker goes to full alpha at once, with no fade.
    if (shown)
        fadeControl(name, 1, 0);
}

void VelloraToolChromeView::setColorPickerColor(const std::string& name, QBColor color, bool animated)
{
    // Setting a colour makes the picker if needed, hidden.
    ensureColorPicker(name).setColor(color, animated);
}

std::optional<QBColor> VelloraToolChromeView::colorPickerColor(const std::string& name) const
{
    const VelloraColorPicker* picker = colorPicker(name);
    return picker ? std::optional<QBColor>(picker->color()) : std::nullopt;
}

VelloraColorPicker* VelloraToolChromeView::colorPicker(const std::string& name) const
{
    const auto found = pickers_.find(name);
    return found == pickers_.end() ? nullptr : found->second.get();
}

// Making room for the finger

void VelloraToolChromeView::ongoingOperationAt(const QBRect& rect)
{
    // The list of operation fades is built once, on the first operation, from whichever of the
    // four controls exist at that point.
    if (operationFades_.empty()) {
        for (const char* name : {QBToolControl::kTopView, QBToolControl::kBottomView, QBToolControl::kBrushControl,
                 QBToolControl::kBrushPreview})
            if (Control* found = control(name)) {
                auto fade = std::make_unique<OperationFade>();
                fade->control = found;
                operationFades_.push_back(std::move(fade));
            }
    }
    // The touch rectangle grows by kOperationMargin on every side, so a control within that margin
    // of the finger counts as near.
    const QBRect grown {rect.x - kOperationMargin, rect.y - kOperationMargin, rect.width + 2 * kOperationMargin,
        rect.height + 2 * kOperationMargin};
    for (auto& fade : operationFades_) {
        graphene_rect_t bounds;
        GtkWidget* widget = fade->control->widget;
        // Controls already faded, unmapped or not placeable are skipped.
        if (fade->hidden || !gtk_widget_get_mapped(widget)
            || !gtk_widget_compute_bounds(widget, GTK_WIDGET(overlay_), &bounds))
            continue;
        // The overlap test is inclusive: a control whose edge just touches the grown rectangle
        // fades too.
        const bool near = grown.x <= bounds.origin.x + bounds.size.width && bounds.origin.x <= grown.maxX()
            && grown.y <= bounds.origin.y + bounds.size.height && bounds.origin.y <= grown.maxY();
        // Controls only fade out while an operation goes on; they come back in
        // ongoingOperationEnded.
        if (near)
            fadeForOperation(*fade, true);
    }
}

void VelloraToolChromeView::ongoingOperationEnded()
{
    // Only the controls that were faded out are brought back.
    for (auto& fade : operationFades_)
        if (fade->hidden)
            fadeForOperation(*fade, false);
}

void VelloraToolChromeView::fadeForOperation(OperationFade& fade, bool hide)
{
    // The animation starts from the fade's current opacity, so reversing mid-fade continues
    // smoothly; each frame writes the control's operation opacity and reapplies it.
    fade.hidden = hide;
    auto set = [this, &fade](double value) {
        fade.opacity = value;
        fade.control->operationOpacity = value;
        apply(*fade.control);
    };
    fade.animation.start(fade.control->widget, fade.opacity, hide ? 0 : 1, kOperationFadeDuration, set);
}

// Keys

void VelloraToolChromeView::installKeys()
{
    // Caught at the window before it sends Enter to its focus or default
    // widget, whichever widget has the focus.
    keys_ = gtk_shortcut_controller_new();
    // On the root window, in the capture phase, the keys are seen before the focused widget can
    // take Enter; a chrome not yet in a window puts them on the overlay with global scope.
    keysOwner_ = GTK_WIDGET(gtk_widget_get_root(GTK_WIDGET(overlay_)));
    if (keysOwner_) {
        gtk_event_controller_set_propagation_phase(keys_, GTK_PHASE_CAPTURE);
    } else {
        keysOwner_ = GTK_WIDGET(overlay_);
        gtk_shortcut_controller_set_scope(GTK_SHORTCUT_CONTROLLER(keys_), GTK_SHORTCUT_SCOPE_GLOBAL);
    }
    // The owner is referenced so the destructor can still remove the controller from it.
    g_object_ref(keysOwner_);
    auto add = [this](const char* trigger, void (VelloraToolChromeView::*key)()) {
        // Each shortcut owns a heap pair of this chrome and a member function, freed by the
        // action's destroy notify.
        auto* bound = new std::pair<VelloraToolChromeView*, void (VelloraToolChromeView::*)()>(this, key);
        GtkShortcutAction* action = gtk_callback_action_new(
            +[](GtkWidget*, GVariant*, gpointer data) -> gboolean {
                auto* call = static_cast<std::pair<VelloraToolChromeView*, void (VelloraToolChromeView::*)()>*>(data);
                (call->first->*call->second)();
                // Returning TRUE marks the key as handled, so it goes no further.
                return TRUE;
            },
            bound, +[](gpointer data) {
                delete static_cast<std::pair<VelloraToolChromeView*, void (VelloraToolChromeView::*)()>*>(data);
            });
        gtk_shortcut_controller_add_shortcut(GTK_SHORTCUT_CONTROLLER(keys_),
            gtk_shortcut_new(gtk_shortcut_trigger_parse_string(trigger), action));
    };
    add("Escape", &VelloraToolChromeView::escapePressed);
    // Both Enter keys trigger the same action.
    add("Return|KP_Enter", &VelloraToolChromeView::enterPressed);
    gtk_widget_add_controller(keysOwner_, keys_);
}

void VelloraToolChromeView::escapePressed()
{
    // While input is ignored, Escape does nothing.
    if (ignoresInput_)
        return;
    // Escape closes the topmost thing first: the help page, then an open balloon, and only then
    // cancels the tool.
    if (helpPage_ && helpPage_->shown()) {
        helpPage_->hide(kHelpButtonDuration);
        return;
    }
    if (balloon()) {
        balloon_->close();
        return;
    }
    buttonClicked(QBToolControl::kBackward);
}

void VelloraToolChromeView::enterPressed()
{
    if (ignoresInput_)
        return;
    if (helpPage_ && helpPage_->shown()) {
        helpPage_->hide(kHelpButtonDuration);
        return;
    }
    // A button with the keyboard focus (a palette colour, a tool button) is
    // what Enter presses.
    GtkRoot* root = gtk_widget_get_root(GTK_WIDGET(overlay_));
    // Only a focused GtkButton is activated; any other focus falls through to Apply.
    if (GtkWidget* focus = root ? gtk_root_get_focus(root) : nullptr; focus && GTK_IS_BUTTON(focus)) {
        gtk_widget_activate(focus);
        return;
    }
    // Otherwise Enter applies the tool.
    buttonClicked(QBToolControl::kForward);
}

// Input

void VelloraToolChromeView::onClicked(GtkButton* button, gpointer self)
{
    // A button without a stored name is ignored.
    const char* name = static_cast<const char*>(g_object_get_data(G_OBJECT(button), kControlNameKey));
    if (name)
        static_cast<VelloraToolChromeView*>(self)->buttonClicked(name);
}

// Help is handled here; undo and redo only for an undoable controller; every other name goes to
// toolButtonPressed.
void VelloraToolChromeView::buttonClicked(const std::string& name)
{
    // Each action may end the tool and this chrome with it: nothing follows.
    if (name == QBToolControl::kForward)
        controller_.forwardTouchUpInside();
    else if (name == QBToolControl::kBackward)
        controller_.backwardTouchUpInside();
    else if (name == QBToolControl::kMode)
        controller_.modeTouchUpInside();
    else if (name == QBToolControl::kHelp)
        showHelp(controller_.helpFilename(), kHelpButtonDuration);
    else if (name == QBToolControl::kBrushControlButton)
        controller_.brushControlPressed();
    else if (name == QBToolControl::kUndo && undoable_)
        undoable_->undoTouchUpInside();
    else if (name == QBToolControl::kRedo && undoable_)
        undoable_->redoTouchUpInside();
    else
        controller_.toolButtonPressed(name);
}

void VelloraToolChromeView::comparePressed(bool pressed)
{
    // Repeated states are ignored, so a release after stopped or cancel does not call compareOut
    // twice.
    if (pressed == comparing_)
        return;
    comparing_ = pressed;
    GtkWidget* button = controlWidget(QBToolControl::kCompare);
    if (pressed) {
        // The active flag gives the button its pressed look, since its own click gesture never
        // handles the press.
        gtk_widget_set_state_flags(button, GTK_STATE_FLAG_ACTIVE, FALSE);
        controller_.compareIn();
    } else {
        gtk_widget_unset_state_flags(button, GTK_STATE_FLAG_ACTIVE);
        controller_.compareOut();
    }
}

void VelloraToolChromeView::onComparePressed(GtkGestureClick* gesture, int, double, double, gpointer self)
{
    // Claiming the sequence keeps the button's own click gesture from handling the press.
    gtk_gesture_set_state(GTK_GESTURE(gesture), GTK_EVENT_SEQUENCE_CLAIMED);
    static_cast<VelloraToolChromeView*>(self)->comparePressed(true);
}

void VelloraToolChromeView::onCompareReleased(GtkGestureClick*, int, double, double, gpointer self)
{
    static_cast<VelloraToolChromeView*>(self)->comparePressed(false);
}

void VelloraToolChromeView::onCompareStopped(GtkGestureClick*, gpointer self)
{
    // A press that ends any other way (grab lost, pointer gone) ends the comparison too.
    static_cast<VelloraToolChromeView*>(self)->comparePressed(false);
}

void VelloraToolChromeView::onCompareCancelled(GtkGesture*, GdkEventSequence*, gpointer self)
{
    static_cast<VelloraToolChromeView*>(self)->comparePressed(false);
}

// Titles, text over the canvas and questions ----------------------------------------------

void VelloraToolChromeView::setControlTitle(const std::string& name, const std::string& title)
{
    Control* found = control(name);
    // Only button controls take a title: the label is the last child of the button's box, or the
    // child itself.
    if (!found || !GTK_IS_BUTTON(found->widget))
        return;
    // A tool button holds its icon and then its label.
    GtkWidget* child = gtk_button_get_child(GTK_BUTTON(found->widget));
    GtkWidget* label = child && GTK_IS_BOX(child) ? gtk_widget_get_last_child(child) : child;
    if (label && GTK_IS_LABEL(label))
        gtk_label_set_text(GTK_LABEL(label), title.c_str());
    // The tooltip follows the new title.
    gtk_widget_set_tooltip_text(found->widget, title.c_str());
}

void VelloraToolChromeView::showCanvasText(const std::string& text, double fade, double hold)
{
    if (!canvasText_) {
        // Not a control: it never takes input, so a drag across the middle of
        // the canvas reaches the canvas under it.
        canvasText_ = gtk_label_new(nullptr);
        gtk_widget_set_name(canvasText_, "canvasText");
        gtk_widget_add_css_class(canvasText_, VelloraChromeStyle::kCard);
        gtk_widget_add_css_class(canvasText_, VelloraChromeStyle::kTitle);
        gtk_widget_set_can_target(canvasText_, FALSE);
        // The text starts transparent and fades in below.
        gtk_widget_set_opacity(canvasText_, 0);
        addFloating(canvasText_, GTK_ALIGN_CENTER, GTK_ALIGN_CENTER);
    }
    gtk_label_set_text(GTK_LABEL(canvasText_), text.c_str());
    // Showing again cancels a hide that is still scheduled.
    if (canvasTextSource_) {
        g_source_remove(canvasTextSource_);
        canvasTextSource_ = 0;
    }
    fadeCanvasText(1, fade);
    // A hold of zero or less keeps the text up until hideCanvasText.
    if (hold <= 0)
        return;
    // Example: fade 0.3 and hold 2 schedule the hide 2300 ms from now, and it fades out over 0.3
    // s.
    canvasTextFade_ = fade;
    canvasTextSource_ = g_timeout_add(static_cast<guint>(std::lround((fade + hold) * 1000)),
        +[](gpointer self) -> gboolean {
            auto* chrome = static_cast<VelloraToolChromeView*>(self);
            chrome->canvasTextSource_ = 0;
            chrome->hideCanvasText(chrome->canvasTextFade_);
            return G_SOURCE_REMOVE;
        },
        this);
}

void VelloraToolChromeView::hideCanvasText(double fade)
{
    if (canvasTextSource_) {
        g_source_remove(canvasTextSource_);
        canvasTextSource_ = 0;
    }
    if (canvasText_)
        fadeCanvasText(0, fade);
}

void VelloraToolChromeView::fadeCanvasText(double alpha, double duration)
{
    // Stopping first lets a new fade start from the current opacity.
    canvasTextAnimation_.stop();
    const double from = gtk_widget_get_opacity(canvasText_);
    // An unmapped label cannot animate, so it takes its opacity at once.
    if (duration <= 0 || !gtk_widget_get_mapped(canvasText_)) {
        gtk_widget_set_opacity(canvasText_, alpha);
        return;
    }
    canvasTextAnimation_.start(canvasText_, from, alpha, duration,
        [this](double value) { gtk_widget_set_opacity(canvasText_, value); }, [] {});
}

void VelloraToolChromeView::askQuestion(const QBToolQuestion& question, std::function<void(bool destructive)> answer)
{
    // A new question replaces the old one, which stays unanswered.
    dismissQuestion();
    GtkRoot* root = gtk_widget_get_root(GTK_WIDGET(overlay_));
    GtkWindow* window = root && GTK_IS_WINDOW(root) ? GTK_WINDOW(root) : nullptr;
    // The dialog is transient for the chrome's window when the root is a window, and has no parent
    // otherwise.
    auto* dialog = ADW_MESSAGE_DIALOG(adw_message_dialog_new(window, nullptr, question.message.c_str()));
    gtk_widget_set_name(GTK_WIDGET(dialog), "toolQuestion");
    adw_message_dialog_add_response(dialog, "cancel", question.cancelTitle.c_str());
    adw_message_dialog_add_response(dialog, "destructive", question.destructiveTitle.c_str());
    adw_message_dialog_set_response_appearance(dialog, "destructive", ADW_RESPONSE_DESTRUCTIVE);
    // Closing the dialog or pressing Escape answers cancel, so it counts as not destructive.
    adw_message_dialog_set_close_response(dialog, "cancel");
    adw_message_dialog_set_default_response(dialog, "cancel");
    questionAnswer_ = std::move(answer);
    // The handler disconnects itself and clears the weak pointer, then moves the answer out before
    // calling it.
    g_signal_connect(dialog, "response", G_CALLBACK(+[](AdwMessageDialog* shown, const char* response, gpointer self) {
        auto* chrome = static_cast<VelloraToolChromeView*>(self);
        g_signal_handlers_disconnect_by_data(shown, self);
        if (chrome->question_ == GTK_WIDGET(shown)) {
            g_object_remove_weak_pointer(G_OBJECT(shown), reinterpret_cast<gpointer*>(&chrome->question_));
            chrome->question_ = nullptr;
        }
        // Last: the answer may end the tool and this chrome with it.
        auto reply = std::move(chrome->questionAnswer_);
        chrome->questionAnswer_ = nullptr;
        if (reply)
            reply(std::string(response) == "destructive");
    }), this);
    question_ = GTK_WIDGET(dialog);
    // The window takes its dialogs along when it goes, possibly before this chrome.
    g_object_add_weak_pointer(G_OBJECT(question_), reinterpret_cast<gpointer*>(&question_));
    gtk_window_present(GTK_WINDOW(dialog));
}

void VelloraToolChromeView::dismissQuestion()
{
    // Dropping the answer means a replaced or dismissed question is never answered.
    questionAnswer_ = nullptr;
    GtkWidget* dialog = question_;
    if (!dialog)
        return;
    g_object_remove_weak_pointer(G_OBJECT(dialog), reinterpret_cast<gpointer*>(&question_));
    question_ = nullptr;
    // The handlers are disconnected first, so destroying the dialog cannot reach the response
    // handler.
    g_signal_handlers_disconnect_by_data(dialog, this);
    gtk_window_destroy(GTK_WINDOW(dialog));
}
