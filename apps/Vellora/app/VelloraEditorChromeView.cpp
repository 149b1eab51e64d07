/*
 * Maps the editor's control names onto the window's GTK widgets and carries out the editor's
 * requests on them. Each registered name keeps a Control record whose hidden, enabled and alpha
 * state apply() turns into visibility, sensitivity and input targeting; names not registered here
 * go on to the open tool chrome. Dialogs, the activity view, tip balloons, the demo-photo strip
 * and its tips overlay, and the tool chrome are held here too. Fade ends and after() check a weak
 * copy of alive_, which the destructor clears, so they do nothing once this object is gone, and
 * most completion callbacks run on a later main-loop turn through after().
 */
#include "apps/Vellora/app/VelloraEditorChromeView.h"

#include "common/QBKit/base/QBLogger.h"
#include "apps/Vellora/chrome/VelloraDemoPhotoHelpContainerView.h"
#include "apps/Vellora/chrome/VelloraTipBalloon.h"
#include "apps/Vellora/chrome/VelloraToolChromeView.h"
#include "apps/Vellora/editor/VelloraViewController.h"
#include "apps/Vellora/gtk/QBGtkCanvas.h"
#include "apps/Vellora/strings/VelloraStrings.h"
#include "apps/Vellora/chrome/VelloraToolTips.h"

#include <set>

namespace {

// Controls of the editor that make no sense while a tool is on screen (the
// tool has its own compare, undo and accept); they step aside with the strip.
const std::set<std::string>& controlsAsideDuringTools()
{
    // Built on first call and shared by all calls. animateToolButtonsOut hides these and
    // animateToolButtonsIn restores them through apply(); a name with no registered control is
    // skipped.
    static const std::set<std::string> names {VelloraEditorControl::kUndoRedoContainer,
        VelloraEditorControl::kCompareButton, "importButton", VelloraEditorControl::kExportButton};
    return names;
}

}  // namespace

// The presenter gets a reference to this chrome and calls back into it, which is why the
// destructor resets it first.
VelloraEditorChromeView::VelloraEditorChromeView(GtkWindow* window, QBGtkCanvas* canvas)
    : window_(window), canvas_(canvas), exportPresenter_(std::make_unique<VelloraExportPresenter>(window, *this))
{
}

VelloraEditorChromeView::~VelloraEditorChromeView()
{
    // The export presenter goes first because it uses this chrome. Clearing alive_ next turns
    // every pending fade end and after() callback into a no-op, and the canvas observer is removed
    // before the help view it reaches is destroyed.
    exportPresenter_.reset();
    *alive_ = false;
    if (canvas_)
        canvas_->setFrameObserver(nullptr);
    demoPhotoHelp_.reset();
    dropBalloon();
    toolChrome_.reset();
    // closeDialog destroys an open dialog without running its answer.
    closeDialog();
}

// The widget's current visibility and opacity become the record's starting hidden and alpha, so a
// widget built hidden stays hidden until setControlHidden. Registering a name again replaces the
// earlier record.
void VelloraEditorChromeView::addControl(const std::string& name, GtkWidget* widget, Kind kind)
{
    gtk_widget_set_name(widget, name.c_str());
    auto entry = std::make_unique<Control>();
    entry->widget = widget;
    entry->kind = kind;
    entry->hidden = !gtk_widget_get_visible(widget);
    entry->alpha = gtk_widget_get_opacity(widget);
    controls_[name] = std::move(entry);
}

// Hands out a mutable record from a const method; the record lives behind the map's unique_ptr, so
// the pointer stays valid while the name stays registered.
VelloraEditorChromeView::Control* VelloraEditorChromeView::control(const std::string& name) const
{
    const auto found = controls_.find(name);
    return found == controls_.end() ? nullptr : found->second.get();
}

// Own controls win over the tool chrome's; a name known to neither gives null.
GtkWidget* VelloraEditorChromeView::controlWidget(const std::string& name) const
{
    if (const Control* entry = control(name))
        return entry->widget;
    return toolChrome_ ? toolChrome_->controlWidget(name) : nullptr;
}

// A page is visible only when not hidden and not faded out, where faded out means alpha at or
// below 0 with no fade running, so a page fading out stays laid out until its fade ends; it takes
// input whenever alpha is above 0. A button keeps its place at alpha 0 and only loses input, which
// it takes only when enabled and alpha is above 0.
void VelloraEditorChromeView::apply(Control& entry)
{
    const bool fadedOut = entry.alpha <= 0 && !entry.fade.running();
    if (entry.kind == Kind::Page) {
        gtk_widget_set_visible(entry.widget, !entry.hidden && !fadedOut);
        gtk_widget_set_can_target(entry.widget, entry.alpha > 0);
        return;
    }
    gtk_widget_set_visible(entry.widget, !entry.hidden);
    gtk_widget_set_sensitive(entry.widget, entry.enabled);
    gtk_widget_set_can_target(entry.widget, entry.alpha > 0 && entry.enabled);
}

// Unknown names go to the tool chrome if one is shown, and are ignored otherwise.
void VelloraEditorChromeView::setControlHidden(const std::string& name, bool hidden)
{
    if (Control* entry = control(name)) {
        entry->hidden = hidden;
        apply(*entry);
    } else if (toolChrome_) {
        toolChrome_->setControlHidden(name, hidden);
    }
}

void VelloraEditorChromeView::fadeControl(const std::string& name, double alpha, double duration)
{
    fadeControlThen(name, alpha, duration, nullptr);
}

// For a name this chrome does not own, the tool chrome fades it and done runs at once, without
// waiting for that fade.
void VelloraEditorChromeView::fadeControlThen(const std::string& name, double alpha, double duration,
    std::function<void()> done)
{
    Control* entry = control(name);
    if (!entry) {
        if (toolChrome_)
            toolChrome_->fadeControl(name, alpha, duration);
        if (done)
            done();
        return;
    }
    // The target is stored before the fade starts, so an apply() during the fade already sees the
    // end value.
    entry->alpha = alpha;
    const double from = gtk_widget_get_opacity(entry->widget);
    // Fading in shows the widget first so the rising opacity can be seen; fading out leaves
    // visibility to apply() at the end, which is when a page leaves the layout.
    if (alpha > 0)
        gtk_widget_set_visible(entry->widget, !entry->hidden);
    // Input follows the target at once: a widget fading out stops taking input at the start, one
    // fading in takes it before it is fully opaque.
    gtk_widget_set_can_target(entry->widget, alpha > 0 && (entry->kind == Kind::Page || entry->enabled));
    GtkWidget* widget = entry->widget;
    // The end callback checks alive_ before touching entry, so a fade that ends after this chrome
    // is gone does nothing.
    entry->fade.start(widget, from, alpha, duration, [widget](double value) { gtk_widget_set_opacity(widget, value); },
        [this, entry, alive = std::weak_ptr<bool>(alive_), done = std::move(done)] {
            if (alive.expired())
                return;
            apply(*entry);
            if (done)
                done();
        });
}

// Toggle buttons show selection through their active state; any other widget gains or loses the
// "selected" CSS class. A name that is not found is ignored.
void VelloraEditorChromeView::setControlSelected(const std::string& name, bool selected)
{
    GtkWidget* widget = controlWidget(name);
    if (!widget)
        return;
    if (GTK_IS_TOGGLE_BUTTON(widget))
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(widget), selected);
    else if (selected)
        gtk_widget_add_css_class(widget, "selected");
    else
        gtk_widget_remove_css_class(widget, "selected");
}

void VelloraEditorChromeView::setControlEnabled(const std::string& name, bool enabled)
{
    if (Control* entry = control(name)) {
        entry->enabled = enabled;
        apply(*entry);
    } else if (toolChrome_) {
        toolChrome_->setControlEnabled(name, enabled);
    }
}

// The frame is in the canvas widget's coordinates; an unmapped widget, no canvas or a failed
// bounds computation give nullopt.
std::optional<QBRect> VelloraEditorChromeView::controlFrame(const std::string& name) const
{
    GtkWidget* widget = controlWidget(name);
    if (!widget || !canvas_ || !gtk_widget_get_mapped(widget))
        return std::nullopt;
    graphene_rect_t bounds;
    if (!gtk_widget_compute_bounds(widget, canvas_->widget(), &bounds))
        return std::nullopt;
    return QBRect {bounds.origin.x, bounds.origin.y, bounds.size.width, bounds.size.height};
}

void VelloraEditorChromeView::setCanvasView(QBView* view)
{
    if (canvas_)
        canvas_->setShownView(view);
}

// Without a strip from setDemoStrip nothing is built. The first button becomes the group every
// later one joins, so the buttons behave as radio buttons; each carries its photo index under
// "demo-index" for the toggled handler.
void VelloraEditorChromeView::fillDemoPhotos(const std::vector<VelloraDemoPhoto>& photos)
{
    if (!demoStrip_)
        return;
    clearDemoPhotos();
    GtkWidget* group = nullptr;
    for (const VelloraDemoPhoto& photo : photos) {
        // The button shows its own image when one is given, else the photo itself.
        const auto& picture = photo.buttonImagePath.empty() ? photo.path : photo.buttonImagePath;
        GtkWidget* button = gtk_toggle_button_new();
        const std::string name = "demoPhoto." + std::to_string(photo.index);
        gtk_widget_set_name(button, name.c_str());
        gtk_widget_add_css_class(button, "flat");
        gtk_widget_add_css_class(button, "demo-photo");
        gtk_widget_set_tooltip_text(button, _("Choose this photo, then press \u201CEdit This Photo\u201D"));
        GtkWidget* image = gtk_picture_new_for_filename(picture.c_str());
        gtk_picture_set_content_fit(GTK_PICTURE(image), GTK_CONTENT_FIT_COVER);
        gtk_widget_set_size_request(image, 132, 216);
        gtk_button_set_child(GTK_BUTTON(button), image);
        if (group)
            gtk_toggle_button_set_group(GTK_TOGGLE_BUTTON(button), GTK_TOGGLE_BUTTON(group));
        else
            group = button;
        g_object_set_data(G_OBJECT(button), "demo-index", GUINT_TO_POINTER(photo.index));
        g_signal_connect(button, "toggled", G_CALLBACK(+[](GtkToggleButton* toggle, gpointer self) {
            if (gtk_toggle_button_get_active(toggle))
                static_cast<VelloraEditorChromeView*>(self)->selectedDemoPhoto_
                    = GPOINTER_TO_UINT(g_object_get_data(G_OBJECT(toggle), "demo-index"));
        }), this);
        gtk_box_append(GTK_BOX(demoStrip_), button);
    }
    // Activating the first button runs the toggled handler, which sets the selection; the
    // assignment below sets it again and also covers an empty list, which selects 0.
    if (group)
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(group), TRUE);
    selectedDemoPhoto_ = photos.empty() ? 0 : photos.front().index;
}

void VelloraEditorChromeView::clearDemoPhotos()
{
    if (!demoStrip_)
        return;
    // Removes the first child until none is left.
    while (GtkWidget* child = gtk_widget_get_first_child(demoStrip_))
        gtk_box_remove(GTK_BOX(demoStrip_), child);
}

// Responses are named by button index as text, and the handler turns the id back into the index
// with atoi. Example: an action sheet with buttons Delete, Keep, Cancel and destructive set gives
// Delete destructive, Keep suggested, and Cancel as the close and default response; a one-button
// alert marks nothing, since its only button is the cancel one.
void VelloraEditorChromeView::presentDialog(const std::string& title, const std::string& message,
    const std::vector<std::string>& buttons, int cancelIndex, int destructiveIndex, std::function<void(int)> answer)
{
    // A new question replaces the old one, which stays unanswered.
    closeDialog();
    auto* dialog = ADW_MESSAGE_DIALOG(adw_message_dialog_new(window_, title.c_str(), nullptr));
    gtk_widget_set_name(GTK_WIDGET(dialog), "editorDialog");
    if (!message.empty())
        adw_message_dialog_set_body(dialog, message.c_str());
    for (size_t index = 0; index < buttons.size(); ++index) {
        const std::string id = std::to_string(index);
        adw_message_dialog_add_response(dialog, id.c_str(), buttons[index].c_str());
        if (static_cast<int>(index) == destructiveIndex)
            adw_message_dialog_set_response_appearance(dialog, id.c_str(), ADW_RESPONSE_DESTRUCTIVE);
        else if (static_cast<int>(index) != cancelIndex && buttons.size() > 1)
            adw_message_dialog_set_response_appearance(dialog, id.c_str(), ADW_RESPONSE_SUGGESTED);
    }
    if (cancelIndex >= 0) {
        const std::string id = std::to_string(cancelIndex);
        adw_message_dialog_set_close_response(dialog, id.c_str());
        adw_message_dialog_set_default_response(dialog, id.c_str());
    }
    // The answer lives on the heap, owned by the dialog's object data and freed with the dialog.
    auto* held = new std::function<void(int)>(std::move(answer));
    g_object_set_data_full(G_OBJECT(dialog), "answer", held,
        [](gpointer data) { delete static_cast<std::function<void(int)>*>(data); });
    // The handler stops following dialog_ only when this dialog is still the current one, so a
    // newer dialog stays tracked. Since dialog_ is cleared before the answer runs, the answer may
    // present another dialog without this one being closed.
    g_signal_connect(dialog, "response", G_CALLBACK(+[](AdwMessageDialog* shown, const char* response, gpointer self) {
        auto* chrome = static_cast<VelloraEditorChromeView*>(self);
        if (chrome->dialog_ == shown)
            chrome->forgetDialog();
        // The dialog closes itself after this signal; keep the answer alive until then.
        auto answer = *static_cast<std::function<void(int)>*>(g_object_get_data(G_OBJECT(shown), "answer"));
        // Disconnecting makes this handler run once per dialog.
        g_signal_handlers_disconnect_by_data(shown, self);
        if (answer)
            answer(std::atoi(response));
    }), this);
    dialog_ = dialog;
    // The window takes its dialogs along when it goes, possibly before this chrome.
    g_object_add_weak_pointer(G_OBJECT(dialog_), reinterpret_cast<gpointer*>(&dialog_));
    gtk_window_present(GTK_WINDOW(dialog));
}

void VelloraEditorChromeView::presentAlert(const VelloraAlert& alert)
{
    // Button 0 is the cancel and default response, and no button is destructive.
    presentDialog(alert.title, alert.message, alert.buttons, 0, -1, alert.answer);
}

void VelloraEditorChromeView::presentActionSheet(const VelloraActionSheet& sheet)
{
    // The last button cancels; with no buttons, last is -1 and none does. A destructive sheet
    // marks its first button.
    const int last = static_cast<int>(sheet.buttons.size()) - 1;
    // The sheet's title is its question; the body stays empty.
    presentDialog(sheet.title, {}, sheet.buttons, last, sheet.destructive ? 0 : -1, sheet.answer);
}

void VelloraEditorChromeView::dismissActionSheet()
{
    closeDialog();
}

void VelloraEditorChromeView::forgetDialog()
{
    // Removing the weak pointer keeps the dialog's later destruction from writing to dialog_ after
    // it has been cleared here.
    if (dialog_)
        g_object_remove_weak_pointer(G_OBJECT(dialog_), reinterpret_cast<gpointer*>(&dialog_));
    dialog_ = nullptr;
}

void VelloraEditorChromeView::closeDialog()
{
    AdwMessageDialog* dialog = dialog_;
    if (!dialog)
        return;
    forgetDialog();
    // Disconnecting before the destroy keeps the answer from running, so a dialog closed here
    // stays unanswered.
    g_signal_handlers_disconnect_by_data(dialog, this);
    gtk_window_destroy(GTK_WINDOW(dialog));
}

void VelloraEditorChromeView::setActivityView(GtkWidget* view, GtkWidget* label, GtkWidget* spinner)
{
    activityView_ = view;
    activityLabel_ = label;
    activitySpinner_ = spinner;
}

bool VelloraEditorChromeView::activityShown() const
{
    return activityView_ && gtk_widget_get_visible(activityView_);
}

// Without an activity view, started still runs on the next turn. Otherwise the label and spinner
// start, the view shows and fades to full opacity over 0.15 s from where its opacity is, and
// started runs on the turn after the fade ends.
void VelloraEditorChromeView::startActivity(const std::string& message, std::function<void()> started)
{
    if (!activityView_) {
        after(0, std::move(started));
        return;
    }
    gtk_label_set_text(GTK_LABEL(activityLabel_), message.c_str());
    gtk_spinner_start(GTK_SPINNER(activitySpinner_));
    gtk_widget_set_visible(activityView_, TRUE);
    GtkWidget* view = activityView_;
    activityFade_.start(view, gtk_widget_get_opacity(view), 1.0, 0.15,
        [view](double value) { gtk_widget_set_opacity(view, value); },
        [this, alive = std::weak_ptr<bool>(alive_), started = std::move(started)]() mutable {
            if (!alive.expired())
                after(0, std::move(started));
        });
}

// Fades out over 0.2 s, then hides the view and stops the spinner before stopped runs on the next
// turn.
void VelloraEditorChromeView::stopActivity(std::function<void()> stopped)
{
    if (!activityView_) {
        after(0, std::move(stopped));
        return;
    }
    GtkWidget* view = activityView_;
    activityFade_.start(view, gtk_widget_get_opacity(view), 0.0, 0.2,
        [view](double value) { gtk_widget_set_opacity(view, value); },
        [this, alive = std::weak_ptr<bool>(alive_), stopped = std::move(stopped)]() mutable {
            if (alive.expired())
                return;
            gtk_widget_set_visible(activityView_, FALSE);
            gtk_spinner_stop(GTK_SPINNER(activitySpinner_));
            after(0, std::move(stopped));
        });
}

void VelloraEditorChromeView::showTip(QBToolTip tip, const std::string& anchor)
{
    const VelloraTipBalloonLook look = VelloraTipBalloonLookFor(tip);
    showBalloon(look.text, look.size, anchor);
}

// A missing or unmapped anchor is only logged. An earlier balloon is dropped first, so one balloon
// shows at a time, and the unrealize handler drops this one when its anchor leaves the screen.
void VelloraEditorChromeView::showBalloon(const std::string& text, QBSize size, const std::string& anchor)
{
    GtkWidget* widget = controlWidget(anchor);
    if (!widget || !gtk_widget_get_mapped(widget)) {
        QBLogInfo("No place for the tip \"%s\": %s is not shown", text.c_str(), anchor.c_str());
        return;
    }
    dropBalloon();
    balloon_ = std::make_unique<VelloraTipBalloon>(widget, text, size);
    balloonAnchor_ = widget;
    balloonAnchorHandler_ = g_signal_connect_swapped(widget, "unrealize", G_CALLBACK(+[](gpointer self) {
        static_cast<VelloraEditorChromeView*>(self)->dropBalloon();
    }), this);
}

void VelloraEditorChromeView::dropBalloon()
{
    // With no balloon shown this only resets the fields.
    if (balloonAnchor_)
        g_signal_handler_disconnect(balloonAnchor_, balloonAnchorHandler_);
    balloonAnchor_ = nullptr;
    balloonAnchorHandler_ = 0;
    balloon_.reset();
}

// The duration is not used. Without a canvas the tool gets no chrome, but done still runs on the
// next turn.
void VelloraEditorChromeView::presentToolChrome(QBFeatureViewController& tool, double, std::function<void()> done)
{
    // The chrome is built from the tool's buttons, which the tool lists when its view loads.
    tool.loadViewIfNeeded();
    if (canvas_) {
        toolChrome_ = std::make_unique<VelloraToolChromeView>(GTK_OVERLAY(canvas_->widget()), tool);
        tool.setChrome(toolChrome_.get());
    }
    after(0, std::move(done));
}

void VelloraEditorChromeView::dismissToolChrome(QBFeatureViewController& tool, double, std::function<void()> done)
{
    tool.setChrome(nullptr);
    // The tool chrome may be calling us from one of its own callbacks: it goes on the next turn.
    if (toolChrome_) {
        auto* leaving = toolChrome_.release();
        // The idle source deletes the released chrome once and is removed; from here on
        // controlWidget and the forwarding setters see no tool chrome.
        g_idle_add_full(G_PRIORITY_DEFAULT, [](gpointer chrome) {
            delete static_cast<VelloraToolChromeView*>(chrome);
            return G_SOURCE_REMOVE;
        }, leaving, nullptr);
    }
    after(0, std::move(done));
}

void VelloraEditorChromeView::animateToolButtonsOut(double duration, std::function<void()> done)
{
    // Hides the widgets directly without changing their records, so animateToolButtonsIn can
    // restore each one's own hidden state through apply(); done runs after duration seconds on the
    // main loop.
    for (const std::string& name : controlsAsideDuringTools())
        if (Control* entry = control(name))
            gtk_widget_set_visible(entry->widget, FALSE);
    if (featureStrip_)
        gtk_revealer_set_reveal_child(featureStrip_, FALSE);
    after(duration, std::move(done));
}

void VelloraEditorChromeView::animateToolButtonsIn(double duration, std::function<void()> done)
{
    for (const std::string& name : controlsAsideDuringTools())
        if (Control* entry = control(name))
            apply(*entry);
    if (featureStrip_)
        gtk_revealer_set_reveal_child(featureStrip_, TRUE);
    after(duration, std::move(done));
}

void VelloraEditorChromeView::closeSideDrawer(bool)
{
    // The drawers are the import and export menu buttons; each that is a menu button has its
    // popover closed. The animated flag is not used.
    for (const char* name : {"importButton", VelloraEditorControl::kExportButton}) {
        GtkWidget* widget = controlWidget(name);
        if (widget && GTK_IS_MENU_BUTTON(widget))
            gtk_menu_button_popdown(GTK_MENU_BUTTON(widget));
    }
}

void VelloraEditorChromeView::closeSideDrawerThen(bool animated, std::function<void()> done)
{
    closeSideDrawer(animated);
    after(0, std::move(done));
}

// Needs both a canvas and a canvas layer. A new help view replaces any earlier one, and the canvas
// frame observer lets it follow each redraw.
void VelloraEditorChromeView::showDemoPhotoHelp(unsigned index, double duration)
{
    if (!canvas_ || !canvasLayer_)
        return;
    VelloraDemoPhotoHelpContainerView::Actions actions;
    actions.tipPressed = [this](VelloraFeature feature) {
        if (!editor_)
            return;
        canvas_->makeCurrent();
        editor_->featureSelectionButtonTouchUpInside(feature);
    };
    actions.closePressed = [this] {
        if (editor_)
            editor_->demoPhotoHelpPressed();
    };
    // Maps a point given as fractions of the content size into overlay coordinates: (0.5, 0.25) on
    // 4000 by 3000 content is (2000, 750) before the overlay transform. With no content texture
    // there is no place.
    actions.placeOnCanvas = [this](double x, double y) -> std::optional<QBPoint> {
        QBView& view = canvas_->shownView();
        if (!view.contentTexture())
            return std::nullopt;
        return view.overlayTransform().apply(QBPoint {x * view.contentSize().width, y * view.contentSize().height});
    };
    demoPhotoHelp_.reset();
    demoPhotoHelp_ = std::make_unique<VelloraDemoPhotoHelpContainerView>(
        canvasLayer_, canvas_->widget(), index, std::move(actions));
    canvas_->setFrameObserver([this] {
        if (demoPhotoHelp_)
            demoPhotoHelp_->canvasDidDraw();
    });
    demoPhotoHelp_->fade(1, duration);
}

void VelloraEditorChromeView::hideDemoPhotoHelp(double duration, std::function<void()> done)
{
    // With no help shown, done runs at once rather than on a later turn. Otherwise the observer is
    // removed after the fade to 0 and before the view is destroyed, then done runs.
    if (!demoPhotoHelp_) {
        if (done)
            done();
        return;
    }
    demoPhotoHelp_->fade(0, duration, [this, done = std::move(done)] {
        canvas_->setFrameObserver(nullptr);
        demoPhotoHelp_.reset();
        if (done)
            done();
    });
}

// A null done is dropped. The wrapper checks alive_, and the source frees it through release
// whether it ran or not. Seconds become whole milliseconds, so 0.25 gives a 250 ms timeout; 0 or
// less uses an idle source, which runs on a later turn, never inside the caller.
void VelloraEditorChromeView::after(double seconds, std::function<void()> done)
{
    if (!done)
        return;
    auto* held = new std::function<void()>(
        [alive = std::weak_ptr<bool>(alive_), done = std::move(done)] {
            if (!alive.expired())
                done();
        });
    const auto run = [](gpointer data) {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
    };
    const auto release = [](gpointer data) { delete static_cast<std::function<void()>*>(data); };
    if (seconds <= 0)
        g_idle_add_full(G_PRIORITY_DEFAULT, run, held, release);
    else
        g_timeout_add_full(G_PRIORITY_DEFAULT, static_cast<guint>(seconds * 1000), run, held, release);
}

