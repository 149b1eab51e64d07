/*
 * Builds the main editor window and connects it to the editor view controller. The window's
 * widgets are a header bar, a content overlay of pages over the GL canvas, a tool strip and a
 * restoring cover, each registered with the chrome view under a control name. The VelloraWindow
 * object is stored on its toplevel as owning object data, so it is deleted with the window, and
 * fromWindow finds it again. The canvas, camera, editor and share menu exist only when a GL
 * context was given, so every handler checks editor_ and makes the canvas context current before
 * calling the editor. The layout follows the width given to the root widget: allocateRoot reports
 * it, widthAllocated defers the switch to an idle callback, and applyLayout changes CSS classes,
 * chrome and canvas padding.
 */
#include "apps/Vellora/app/VelloraWindow.h"

#include "common/QBKit/base/QBFormat.h"
#include "common/QBKit/base/QBLogger.h"
#include "common/QBKit/tools/QBUndoableFeatureViewController.h"
#include "apps/Vellora/app/VelloraCamera.h"
#include "apps/Vellora/app/VelloraEditorChromeView.h"
#include "apps/Vellora/app/VelloraPhotoBrowser.h"
#include "apps/Vellora/app/VelloraShareMenuView.h"
#include "apps/Vellora/app/VelloraToolCatalogue.h"
#include "apps/Vellora/chrome/VelloraChromeStyle.h"
#include "apps/Vellora/editor/VelloraViewController.h"
#include "apps/Vellora/session/VelloraState.h"
#include "apps/Vellora/gtk/QBGtkCanvas.h"
#include "apps/Vellora/strings/VelloraStrings.h"


namespace {

// The key appears on two objects: the toplevel holds the owning pointer, which is deleted by its
// destroy notify, and the adaptive root holds a plain pointer for the static layout callbacks.
constexpr const char* kWindowKey = "vellora-window";
// Names of applications may be written in another script.
constexpr const char* kApplicationName = N_("Vellora");

using Kind = VelloraEditorChromeView::Kind;

// An icon button says what it does twice: in its tooltip, and to screen
// readers, which have no icon to look at.
void describeIconButton(GtkWidget* button, const char* text)
{
    gtk_widget_set_tooltip_text(button, text);
    // The accessible property list is variadic and ends with -1.
    gtk_accessible_update_property(GTK_ACCESSIBLE(button), GTK_ACCESSIBLE_PROPERTY_LABEL, text, -1);
}

// The "background" class gives the page an opaque backdrop, so a page shown in the content overlay
// hides the canvas beneath it.
GtkWidget* statusPage(const char* icon, const char* title, const char* description)
{
    GtkWidget* page = adw_status_page_new();
    adw_status_page_set_icon_name(ADW_STATUS_PAGE(page), icon);
    adw_status_page_set_title(ADW_STATUS_PAGE(page), title);
    adw_status_page_set_description(ADW_STATUS_PAGE(page), description);
    gtk_widget_add_css_class(page, "background");
    return page;
}

// The label is a mnemonic, so an underscore marks its access key: "_Open a Photo…" underlines O.
// The button is bound to a window action, so it is insensitive while that action is disabled.
GtkWidget* pillButton(const char* label, const char* action, bool suggested)
{
    GtkWidget* button = gtk_button_new_with_mnemonic(label);
    gtk_widget_add_css_class(button, "pill");
    if (suggested)
        gtk_widget_add_css_class(button, "suggested-action");
    gtk_actionable_set_action_name(GTK_ACTIONABLE(button), action);
    gtk_widget_set_halign(button, GTK_ALIGN_CENTER);
    return button;
}

}  // namespace

// The window owns the new object through object data: the destroy notify deletes it when the
// window is finalized. Without a canvas, only the error page is filled in and shown.
VelloraWindow* VelloraWindow::create(GtkApplication* application, std::shared_ptr<QBGtkGLContext> context,
    const std::string& graphicsError)
{
    auto* self = new VelloraWindow(application, std::move(context));
    g_object_set_data_full(G_OBJECT(self->window_), kWindowKey, self,
        [](gpointer data) { delete static_cast<VelloraWindow*>(data); });
    if (!self->canvas_) {
        const std::string description = QBFormat(
            _("This computer offers no OpenGL ES 2.0 graphics, which Vellora needs to show and edit photographs (%s)."),
            graphicsError.c_str());
        // The status page description is read as markup, so the formatted text, which includes the
        // graphics error string, is escaped first; a "<" or "&" in it would otherwise break the
        // markup.
        char* escaped = g_markup_escape_text(description.c_str(), -1);
        adw_status_page_set_description(ADW_STATUS_PAGE(self->errorPage_), escaped);
        g_free(escaped);
        gtk_widget_set_visible(self->errorPage_, TRUE);
    }
    return self;
}

// Returns null for a null window and for a window that never went through create().
VelloraWindow* VelloraWindow::fromWindow(GtkWindow* window)
{
    return window ? static_cast<VelloraWindow*>(g_object_get_data(G_OBJECT(window), kWindowKey)) : nullptr;
}

// The order of construction matters. The chrome is made even without a canvas, and then it gets a
// null canvas. The editor must exist before buildWidgets because the tool strip asks it for its
// tool factory. updateActions then enables the actions only if an editor was made.
VelloraWindow::VelloraWindow(GtkApplication* application, std::shared_ptr<QBGtkGLContext> context)
    : context_(std::move(context))
{
    window_ = adw_application_window_new(application);
    if (context_)
        canvas_ = std::make_unique<QBGtkCanvas>(context_);
    chrome_ = std::make_unique<VelloraEditorChromeView>(window(), canvas_.get());
    // The editor first: the tool strip shows the tools its factory has.
    if (canvas_) {
        // The camera is created before the editor, so its callback checks editor_ and makes the
        // canvas current before it hands the editor to the work.
        camera_ = std::make_unique<VelloraLinuxCamera>(window(), [this](const auto& work) {
            if (editor_) {
                canvas_->makeCurrent();
                work(*editor_);
            }
        });
        // The editor is constructed with the canvas context current, so any GL work done while it
        // is built lands in that context.
        canvas_->makeCurrent();
        editor_ = std::make_unique<VelloraViewController>(*canvas_, *chrome_, VelloraAvailableTools());
        editor_->setCameraSource(camera_.get());
        chrome_->setEditor(editor_.get());
    }
    buildWidgets(application);
    installActions();
    // A chosen file goes to the editor only when one exists. Without graphics the browser can be
    // shown but its choice is dropped.
    browser_ = std::make_unique<VelloraPhotoBrowser>(window(), [this](const std::filesystem::path& path) {
        if (editor_) {
            canvas_->makeCurrent();
            editor_->pickImageFromFile(path);
        }
    });
    updateActions();
}

// Teardown runs in this order so that nothing still calls back into a half-deleted object. The
// share menu hooks capture this. The pending layout idle source has this as its data. Running the
// stored cover callback lets a waiting return finish.
VelloraWindow::~VelloraWindow()
{
    shareMenu_.reset();
    if (layoutSource_ != 0)
        g_source_remove(layoutSource_);
    releaseCoverAnimation();
    // A return still waiting for the cover must go on.
    if (auto done = std::move(coverDone_))
        done();
    browser_.reset();
    // The editor was built on references to the canvas and the chrome, so it is reset before
    // either of them.
    if (canvas_) {
        // The editor's and the canvas's GL objects go with the application context current.
        canvas_->makeCurrent();
        editor_.reset();
        chrome_.reset();
        canvas_.reset();
    }
}

void VelloraWindow::buildWidgets(GtkApplication*)
{
    // The window starts with the "tablet" class; applyLayout swaps it for "phone" once an
    // allocated width asks for that layout.
    gtk_widget_set_name(window_, "vellora-window");
    gtk_widget_add_css_class(window_, "tablet");
    gtk_window_set_title(window(), _(kApplicationName));
    gtk_window_set_default_size(window(), 1100, 760);
    VelloraChromeStyle::installOn(gtk_widget_get_display(window_));
    // onMap starts the editor the first time the window is mapped. onRealize keeps the application
    // GL context current after each frame GTK paints.
    g_signal_connect(window_, "map", G_CALLBACK(onMap), this);
    g_signal_connect(window_, "realize", G_CALLBACK(onRealize), this);

    // The root measures the width the window gives its content, which decides
    // the layout; a custom layout manager sees every allocation.
    GtkWidget* root = adw_bin_new();
    gtk_widget_set_name(root, "adaptive-root");
    // This is a non-owning pointer, read back by allocateRoot so the static layout callback can
    // reach the window object.
    g_object_set_data(G_OBJECT(root), kWindowKey, this);
    // measureRoot and allocateRoot pass straight through to the single child, so the root does not
    // change the layout; it only observes the width.
    gtk_widget_set_layout_manager(root, gtk_custom_layout_new(nullptr, measureRoot, allocateRoot));

    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_widget_set_name(box, "main-box");
    // The box stacks the header bar, the content inside the toast overlay, and the tool strip, top
    // to bottom.
    gtk_box_append(GTK_BOX(box), buildHeaderBar());
    // Notices ("Saved as …") float over the content.
    GtkWidget* toasts = adw_toast_overlay_new();
    gtk_widget_set_name(toasts, "toast-overlay");
    gtk_widget_set_vexpand(toasts, TRUE);
    adw_toast_overlay_set_child(ADW_TOAST_OVERLAY(toasts), buildContent());
    chrome_->setToastOverlay(ADW_TOAST_OVERLAY(toasts));
    gtk_box_append(GTK_BOX(box), toasts);
    gtk_box_append(GTK_BOX(box), buildFeatureStrip());

    GtkWidget* overlay = gtk_overlay_new();
    gtk_widget_set_name(overlay, "cover-overlay");
    gtk_overlay_set_child(GTK_OVERLAY(overlay), box);
    // The cover is laid over the whole box, header and strip included, so while it is shown it
    // hides every control as well as the canvas.
    gtk_overlay_add_overlay(GTK_OVERLAY(overlay), buildCover());
    adw_bin_set_child(ADW_BIN(root), overlay);
    adw_application_window_set_content(ADW_APPLICATION_WINDOW(window_), root);
}

// The import menu has two unnamed sections, photo sources and actions on the open photo. Each item
// names a window action, so the item is disabled when its action is.
GtkWidget* VelloraWindow::buildHeaderBar()
{
    GtkWidget* header = adw_header_bar_new();
    gtk_widget_set_name(header, "header-bar");
    title_ = adw_window_title_new(_(kApplicationName), "");
    gtk_widget_set_name(title_, "window-title");
    adw_header_bar_set_title_widget(ADW_HEADER_BAR(header), title_);

    GMenu* menu = g_menu_new();
    GMenu* sources = g_menu_new();
    g_menu_append(sources, _("Photos\u2026"), "win.photos");
    g_menu_append(sources, _("Open File\u2026"), "win.open-file");
    g_menu_append(sources, _("Camera"), "win.camera");
    g_menu_append(sources, _("Demo Photos"), "win.demo-photos");
    g_menu_append_section(menu, nullptr, G_MENU_MODEL(sources));
    GMenu* photo = g_menu_new();
    g_menu_append(photo, _("Reload Original"), "win.reload-original");
    g_menu_append(photo, _("Close Photo"), "win.close-photo");
    g_menu_append_section(menu, nullptr, G_MENU_MODEL(photo));
    GtkWidget* import = gtk_menu_button_new();
    gtk_menu_button_set_icon_name(GTK_MENU_BUTTON(import), "document-open-symbolic");
    gtk_menu_button_set_menu_model(GTK_MENU_BUTTON(import), G_MENU_MODEL(menu));
    VelloraChromeStyle::fitPopoverToDisplay(gtk_menu_button_get_popover(GTK_MENU_BUTTON(import)),
        gtk_widget_get_display(import));
    describeIconButton(import, _("Open a Photograph"));
    // The menu holds its sections and the button holds the menu, so the references from g_menu_new
    // are dropped once the model is attached.
    g_object_unref(sources);
    g_object_unref(photo);
    g_object_unref(menu);
    // The button is registered under the name that the confirmation calls in the actions pass to
    // the editor.
    chrome_->addControl("importButton", import, Kind::Button);
    adw_header_bar_pack_start(ADW_HEADER_BAR(header), import);

    GtkWidget* history = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    gtk_widget_add_css_class(history, "linked");
    GtkWidget* undo = gtk_button_new_from_icon_name("edit-undo-symbolic");
    describeIconButton(undo, _("Undo"));
    // The leading + turns the captureless lambda into a plain function pointer that G_CALLBACK can
    // cast. The window is passed as user data.
    g_signal_connect(undo, "clicked", G_CALLBACK(+[](GtkButton*, gpointer self) {
        auto* window = static_cast<VelloraWindow*>(self);
        if (window->editor_) {
            window->canvas_->makeCurrent();
            window->editor_->undoPressed();
        }
    }), this);
    GtkWidget* redo = gtk_button_new_from_icon_name("edit-redo-symbolic");
    describeIconButton(redo, _("Redo"));
    g_signal_connect(redo, "clicked", G_CALLBACK(+[](GtkButton*, gpointer self) {
        auto* window = static_cast<VelloraWindow*>(self);
        if (window->editor_) {
            window->canvas_->makeCurrent();
            window->editor_->redoPressed();
        }
    }), this);
    gtk_box_append(GTK_BOX(history), undo);
    gtk_box_append(GTK_BOX(history), redo);
    // The undo/redo pair starts hidden. It is registered with the chrome as the container of both
    // buttons, next to the buttons themselves.
    gtk_widget_set_visible(history, FALSE);
    chrome_->addControl(VelloraEditorControl::kUndoButton, undo, Kind::Button);
    chrome_->addControl(VelloraEditorControl::kRedoButton, redo, Kind::Button);
    chrome_->addControl(VelloraEditorControl::kUndoRedoContainer, history, Kind::Button);
    adw_header_bar_pack_start(ADW_HEADER_BAR(header), history);
    // At the end in both layouts: the title gives way first on a narrow screen.
    adw_header_bar_pack_end(ADW_HEADER_BAR(header), buildExportButton());
    return header;
}

// Without an editor, the button is returned with no menu and stays disabled.
GtkWidget* VelloraWindow::buildExportButton()
{
    GtkWidget* button = gtk_menu_button_new();
    gtk_menu_button_set_icon_name(GTK_MENU_BUTTON(button), "document-send-symbolic");
    describeIconButton(button, _("Share or Save"));
    chrome_->addControl(VelloraEditorControl::kExportButton, button, Kind::Button);
    // Nothing to export until the editor has a photograph (it enables the button then).
    chrome_->setControlEnabled(VelloraEditorControl::kExportButton, false);
    // Saving follows the button: possible exactly while there is something to export.
    g_signal_connect_swapped(button, "notify::sensitive", G_CALLBACK(+[](gpointer self) {
        // updateActions reads the button's sensitivity, so "save" and "save-as" follow every
        // change made to it.
        static_cast<VelloraWindow*>(self)->updateActions();
    }), this);
    if (!editor_)
        return button;
    // The share menu reaches the editor only through these hooks, and each hook checks editor_
    // again when it runs.
    VelloraShareMenuView::Hooks hooks;
    hooks.available = [this](unsigned long method) {
        return editor_ && editor_->exportManager().isExportMethodAvailable(method);
    };
    // Whether an image is loaded is read from the shared session state, not asked of the editor.
    hooks.imageLoaded = [] { return VelloraState::currentState()->loaded; };
    hooks.chosen = [this](unsigned long tag, QBRect rowFrame) {
        if (!editor_)
            return;
        canvas_->makeCurrent();
        editor_->handleShareMenuOption(tag, rowFrame);
    };
    shareMenu_ = std::make_unique<VelloraShareMenuView>(GTK_MENU_BUTTON(button), canvas_->widget(), std::move(hooks));
    return button;
}

// The canvas is the overlay's child, and each page is an overlay above it. Overlays added later
// draw on top, so the activity view covers every other page and the compare button. The pages
// start invisible and fully transparent, and the chrome gets them by control name.
GtkWidget* VelloraWindow::buildContent()
{
    contentOverlay_ = gtk_overlay_new();
    gtk_widget_set_name(contentOverlay_, "content-overlay");
    gtk_widget_set_vexpand(contentOverlay_, TRUE);
    gtk_widget_set_hexpand(contentOverlay_, TRUE);
    if (canvas_) {
        gtk_overlay_set_child(GTK_OVERLAY(contentOverlay_), canvas_->widget());
        chrome_->addControl(VelloraEditorControl::kCanvas, canvas_->widget(), Kind::Page);
        // The canvas also starts hidden and transparent, like the pages.
        gtk_widget_set_opacity(canvas_->widget(), 0);
        gtk_widget_set_visible(canvas_->widget(), FALSE);
    }

    // Welcome: what this is and where to start.
    GtkWidget* welcome = statusPage("camera-photo-symbolic", _("Retouch a Portrait"),
        _("Open a photograph of a face to smooth skin, whiten teeth, sharpen eyes and soften the background. "
          "Every change can be undone."));
    GtkWidget* welcomeButtons = gtk_box_new(GTK_ORIENTATION_VERTICAL, 12);
    gtk_box_append(GTK_BOX(welcomeButtons), pillButton(_("_Open a Photo\u2026"), "win.photos", true));
    gtk_box_append(GTK_BOX(welcomeButtons), pillButton(_("Try a _Demo Photo"), "win.demo-photos", false));
    adw_status_page_set_child(ADW_STATUS_PAGE(welcome), welcomeButtons);
    gtk_widget_set_visible(welcome, FALSE);
    gtk_widget_set_opacity(welcome, 0);
    gtk_overlay_add_overlay(GTK_OVERLAY(contentOverlay_), welcome);
    chrome_->addControl(VelloraEditorControl::kWelcomeView, welcome, Kind::Page);

    // Demo photos: a strip of the four portraits and the button that opens the chosen one.
    GtkWidget* demo = gtk_box_new(GTK_ORIENTATION_VERTICAL, 18);
    // The page's height fills the overlay, and the title, the scrolling strip and the pick button
    // are stacked down it.
    gtk_widget_add_css_class(demo, "background");
    gtk_widget_set_valign(demo, GTK_ALIGN_FILL);
    GtkWidget* demoTitle = gtk_label_new(_("Choose a Demo Photo"));
    gtk_widget_add_css_class(demoTitle, "title-1");
    gtk_widget_set_margin_top(demoTitle, 24);
    gtk_box_append(GTK_BOX(demo), demoTitle);
    GtkWidget* demoScroll = gtk_scrolled_window_new();
    // The thumbnails scroll sideways only; the vertical policy never adds a scrollbar.
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(demoScroll), GTK_POLICY_AUTOMATIC, GTK_POLICY_NEVER);
    gtk_widget_set_vexpand(demoScroll, TRUE);
    GtkWidget* strip = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 12);
    gtk_widget_set_name(strip, "demoPhotoStrip");
    gtk_widget_set_halign(strip, GTK_ALIGN_CENTER);
    gtk_widget_set_valign(strip, GTK_ALIGN_CENTER);
    gtk_widget_set_margin_start(strip, 12);
    gtk_widget_set_margin_end(strip, 12);
    gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(demoScroll), strip);
    gtk_box_append(GTK_BOX(demo), demoScroll);
    GtkWidget* pick = gtk_button_new_with_mnemonic(_("_Edit This Photo"));
    gtk_widget_add_css_class(pick, "pill");
    gtk_widget_add_css_class(pick, "suggested-action");
    gtk_widget_set_halign(pick, GTK_ALIGN_CENTER);
    gtk_widget_set_margin_bottom(pick, 24);
    g_signal_connect(pick, "clicked", G_CALLBACK(+[](GtkButton*, gpointer self) {
        auto* window = static_cast<VelloraWindow*>(self);
        if (window->editor_) {
            window->canvas_->makeCurrent();
            // The chrome keeps the index of the selected thumbnail, and the editor opens the demo
            // photo at that index.
            window->editor_->imagePreviewViewDidSelectImageAtIndex(window->chrome_->selectedDemoPhoto());
        }
    }), this);
    gtk_box_append(GTK_BOX(demo), pick);
    gtk_widget_set_visible(demo, FALSE);
    gtk_widget_set_opacity(demo, 0);
    gtk_overlay_add_overlay(GTK_OVERLAY(contentOverlay_), demo);
    chrome_->addControl(VelloraEditorControl::kDemoPhotosView, demo, Kind::Page);
    chrome_->addControl(VelloraEditorControl::kDemoPhotoPickButton, pick, Kind::Button);
    chrome_->setDemoStrip(strip);

    GtkWidget* outOfMemory = statusPage("dialog-warning-symbolic", _("Out of Graphics Memory"),
        _("The photograph was closed because the graphics memory ran out. Open it again, or open a smaller one."));
    GtkWidget* again = pillButton(_("_Open a Photo\u2026"), "win.photos", true);
    adw_status_page_set_child(ADW_STATUS_PAGE(outOfMemory), again);
    gtk_widget_set_visible(outOfMemory, FALSE);
    gtk_widget_set_opacity(outOfMemory, 0);
    gtk_overlay_add_overlay(GTK_OVERLAY(contentOverlay_), outOfMemory);
    chrome_->addControl(VelloraEditorControl::kOutOfMemoryView, outOfMemory, Kind::Page);

    // The error page is not registered with the chrome. create() fills its description and shows
    // it when there is no canvas.
    errorPage_ = statusPage("dialog-error-symbolic", _(kNoGraphicsTitle), "");
    gtk_widget_set_name(errorPage_, "photo-error");
    gtk_widget_set_visible(errorPage_, FALSE);
    gtk_overlay_add_overlay(GTK_OVERLAY(contentOverlay_), errorPage_);

    // Compare: hold to see the photograph as it was imported.
    GtkWidget* compare = gtk_button_new_from_icon_name("view-dual-symbolic");
    // The round on-screen button sits in the bottom-right corner of the canvas, 18 px from both
    // edges.
    gtk_widget_add_css_class(compare, "osd");
    gtk_widget_add_css_class(compare, "circular");
    gtk_widget_set_size_request(compare, 48, 48);
    describeIconButton(compare, _("Hold to Compare with the Original"));
    gtk_widget_set_halign(compare, GTK_ALIGN_END);
    gtk_widget_set_valign(compare, GTK_ALIGN_END);
    gtk_widget_set_margin_end(compare, 18);
    gtk_widget_set_margin_bottom(compare, 18);
    GtkGesture* hold = gtk_gesture_click_new();
    // In the capture phase, this gesture sees the press before the button's own click handling can
    // claim it.
    gtk_event_controller_set_propagation_phase(GTK_EVENT_CONTROLLER(hold), GTK_PHASE_CAPTURE);
    g_signal_connect(hold, "pressed", G_CALLBACK(+[](GtkGestureClick*, int, double, double, gpointer self) {
        auto* window = static_cast<VelloraWindow*>(self);
        if (window->editor_)
            window->editor_->compareIn();
    }), this);
    const auto release = +[](GtkGestureClick*, int, double, double, gpointer self) {
        auto* window = static_cast<VelloraWindow*>(self);
        if (window->editor_)
            window->editor_->compareOut();
    };
    g_signal_connect(hold, "released", G_CALLBACK(release), this);
    // "stopped" ends the gesture without a release. The check on showOriginal turns the comparison
    // off only if it is on, so the original does not stay shown.
    g_signal_connect(hold, "stopped", G_CALLBACK(+[](GtkGestureClick*, gpointer self) {
        auto* window = static_cast<VelloraWindow*>(self);
        if (window->editor_ && window->editor_->showOriginal())
            window->editor_->compareOut();
    }), this);
    gtk_widget_add_controller(compare, GTK_EVENT_CONTROLLER(hold));
    gtk_widget_set_visible(compare, FALSE);
    gtk_overlay_add_overlay(GTK_OVERLAY(contentOverlay_), compare);
    chrome_->addControl(VelloraEditorControl::kCompareButton, compare, Kind::Button);

    // The modal activity view: the editor is busy ("Loading...").
    GtkWidget* activity = gtk_box_new(GTK_ORIENTATION_VERTICAL, 12);
    // The widget's name is the control name of the activity view.
    gtk_widget_set_name(activity, VelloraEditorControl::kActivityView);
    gtk_widget_add_css_class(activity, "osd");
    gtk_widget_set_halign(activity, GTK_ALIGN_FILL);
    gtk_widget_set_valign(activity, GTK_ALIGN_FILL);
    // The spinner sits at the bottom of the upper half and the label at the top of the lower half.
    // Both expand, so they meet in the middle.
    GtkWidget* spinner = gtk_spinner_new();
    gtk_widget_set_size_request(spinner, 40, 40);
    gtk_widget_set_valign(spinner, GTK_ALIGN_END);
    gtk_widget_set_vexpand(spinner, TRUE);
    GtkWidget* label = gtk_label_new("");
    gtk_widget_set_valign(label, GTK_ALIGN_START);
    gtk_widget_set_vexpand(label, TRUE);
    gtk_box_append(GTK_BOX(activity), spinner);
    gtk_box_append(GTK_BOX(activity), label);
    gtk_widget_set_visible(activity, FALSE);
    gtk_widget_set_opacity(activity, 0);
    gtk_overlay_add_overlay(GTK_OVERLAY(contentOverlay_), activity);
    // The chrome gets the label and the spinner, so it can set the text and run the spinner.
    chrome_->setActivityView(activity, label, spinner);
    chrome_->setCanvasLayer(GTK_OVERLAY(contentOverlay_));
    return contentOverlay_;
}

GtkWidget* VelloraWindow::buildFeatureStrip()
{
    // The revealer's duration is in milliseconds, and the chrome constant is multiplied by 1000,
    // so a time of 0.3 s gives 300 ms.
    GtkWidget* revealer = gtk_revealer_new();
    gtk_widget_set_name(revealer, "featureStripRevealer");
    gtk_revealer_set_transition_type(GTK_REVEALER(revealer), GTK_REVEALER_TRANSITION_TYPE_SLIDE_UP);
    gtk_revealer_set_transition_duration(GTK_REVEALER(revealer),
        static_cast<guint>(VelloraEditorChrome::kToolbarIconsTransitionTime * 1000));
    gtk_revealer_set_reveal_child(GTK_REVEALER(revealer), TRUE);
    GtkWidget* scroll = gtk_scrolled_window_new();
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroll), GTK_POLICY_AUTOMATIC, GTK_POLICY_NEVER);
    gtk_scrolled_window_set_propagate_natural_height(GTK_SCROLLED_WINDOW(scroll), TRUE);
    GtkWidget* strip = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 4);
    gtk_widget_add_css_class(strip, "toolbar");
    gtk_widget_set_halign(strip, GTK_ALIGN_CENTER);
    chrome_->addControl(VelloraEditorControl::kFeatureStrip, strip, Kind::Button);
    // Only the tools that exist get a button: nothing in the strip pretends to work.
    for (const VelloraToolInfo& tool : VelloraToolCatalogue(editor_ ? editor_->toolFactory() : VelloraToolFactory {})) {
        // Each tool gets a flat 76×60 button with its icon above its translated title. Without an
        // editor, the catalogue is asked about a default-constructed factory.
        GtkWidget* button = gtk_button_new();
        gtk_widget_add_css_class(button, "flat");
        gtk_widget_set_size_request(button, 76, 60);
        GtkWidget* content = gtk_box_new(GTK_ORIENTATION_VERTICAL, 2);
        gtk_box_append(GTK_BOX(content), gtk_image_new_from_icon_name(tool.icon));
        gtk_box_append(GTK_BOX(content), gtk_label_new(_(tool.title)));
        gtk_button_set_child(GTK_BUTTON(button), content);
        gtk_widget_set_tooltip_text(button, _(tool.tooltip));
        // The feature number is stored on the button itself, so one captureless handler serves
        // every button and reads the number back from the button that was clicked.
        g_object_set_data(G_OBJECT(button), "feature", GUINT_TO_POINTER(tool.feature));
        g_signal_connect(button, "clicked", G_CALLBACK(+[](GtkButton* clicked, gpointer self) {
            auto* window = static_cast<VelloraWindow*>(self);
            if (!window->editor_)
                return;
            window->canvas_->makeCurrent();
            window->editor_->featureSelectionButtonTouchUpInside(
                GPOINTER_TO_UINT(g_object_get_data(G_OBJECT(clicked), "feature")));
        }), this);
        gtk_box_append(GTK_BOX(strip), button);
        // Each button is registered under the control name derived from its feature.
        chrome_->addControl(VelloraEditorControl::featureButton(tool.feature), button, Kind::Button);
    }
    gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(scroll), strip);
    gtk_revealer_set_child(GTK_REVEALER(revealer), scroll);
    chrome_->setFeatureStrip(GTK_REVEALER(revealer));
    return revealer;
}

GtkWidget* VelloraWindow::buildCover()
{
    // While the pictures come back after the window was out of sight, a cover
    // hides the canvas (which has nothing to show until they are back).
    cover_ = gtk_box_new(GTK_ORIENTATION_VERTICAL, 12);
    // The cover starts hidden; showCover and hideCover control it.
    gtk_widget_set_name(cover_, "restoring-cover");
    gtk_widget_add_css_class(cover_, "background");
    GtkWidget* centre = gtk_box_new(GTK_ORIENTATION_VERTICAL, 12);
    gtk_widget_set_valign(centre, GTK_ALIGN_CENTER);
    gtk_widget_set_vexpand(centre, TRUE);
    coverSpinner_ = gtk_spinner_new();
    gtk_widget_set_size_request(coverSpinner_, 48, 48);
    gtk_box_append(GTK_BOX(centre), coverSpinner_);
    GtkWidget* label = gtk_label_new(_("Restoring your photograph\u2026"));
    gtk_widget_add_css_class(label, "dim-label");
    gtk_box_append(GTK_BOX(centre), label);
    gtk_box_append(GTK_BOX(cover_), centre);
    gtk_widget_set_visible(cover_, FALSE);
    // The fade watches the cover: it must go before the cover does.
    g_signal_connect_swapped(cover_, "destroy", G_CALLBACK(+[](gpointer self) {
        // The fade animation targets the cover's opacity, so it is released here when the cover is
        // destroyed, before the cover goes away.
        static_cast<VelloraWindow*>(self)->releaseCoverAnimation();
    }), this);
    return cover_;
}

// This can be called more than once: after the first call coverAnimation_ is null and it returns.
// Disconnecting the handlers first means the "done" handler cannot reach this object once the
// reference is dropped.
void VelloraWindow::releaseCoverAnimation()
{
    if (!coverAnimation_)
        return;
    g_signal_handlers_disconnect_by_data(coverAnimation_, this);
    g_object_unref(coverAnimation_);
    coverAnimation_ = nullptr;
}

void VelloraWindow::installActions()
{
    // Every entry gets the window object as user data, from the add_action_entries call. The
    // trailing {} fills the entry's padding.
    static const GActionEntry entries[] = {
        {"photos", [](GSimpleAction*, GVariant*, gpointer self) { static_cast<VelloraWindow*>(self)->showPhotoBrowser(); },
            nullptr, nullptr, nullptr, {}},
        {"open-file",
            [](GSimpleAction*, GVariant*, gpointer self) { static_cast<VelloraWindow*>(self)->browser_->showFileChooser(); },
            nullptr, nullptr, nullptr, {}},
        {"camera",
            [](GSimpleAction*, GVariant*, gpointer data) {
                // The camera action does nothing without an editor.
                auto* self = static_cast<VelloraWindow*>(data);
                if (!self->editor_)
                    return;
                self->canvas_->makeCurrent();
                // Taking a photograph replaces the one being edited: ask first.
                if (self->editor_->screenState() == VelloraScreenState::Editing)
                    self->editor_->confirmShowCamera("importButton");
                else
                    self->editor_->showCameraController();
            },
            nullptr, nullptr, nullptr, {}},
        {"demo-photos", [](GSimpleAction*, GVariant*, gpointer self) { static_cast<VelloraWindow*>(self)->showDemoPhotos(); },
            nullptr, nullptr, nullptr, {}},
        {"close-photo",
            [](GSimpleAction*, GVariant*, gpointer data) {
                auto* self = static_cast<VelloraWindow*>(data);
                if (self->editor_)
                    self->editor_->confirmCloseImage("importButton");
            },
            nullptr, nullptr, nullptr, {}},
        {"reload-original",
            [](GSimpleAction*, GVariant*, gpointer data) {
                auto* self = static_cast<VelloraWindow*>(data);
                if (self->editor_)
                    self->editor_->confirmReloadOriginal("importButton");
            },
            nullptr, nullptr, nullptr, {}},
        {"undo",
            [](GSimpleAction*, GVariant*, gpointer data) {
                auto* self = static_cast<VelloraWindow*>(data);
                // While a tool is presented, undo steps that tool's own history and never the
                // editor's. Otherwise it undoes only if the editor can undo.
                if (!self->editor_ || self->stepPresentedToolHistory(true))
                    return;
                if (self->editor_->canUndo()) {
                    self->canvas_->makeCurrent();
                    self->editor_->undoPressed();
                }
            },
            nullptr, nullptr, nullptr, {}},
        {"redo",
            [](GSimpleAction*, GVariant*, gpointer data) {
                auto* self = static_cast<VelloraWindow*>(data);
                if (!self->editor_ || self->stepPresentedToolHistory(false))
                    return;
                // Redo follows the header's redo button: it acts only while that button is both
                // visible and sensitive.
                GtkWidget* redo = self->controlWidget(VelloraEditorControl::kRedoButton);
                if (redo && gtk_widget_get_visible(redo) && gtk_widget_get_sensitive(redo)) {
                    self->canvas_->makeCurrent();
                    self->editor_->redoPressed();
                }
            },
            nullptr, nullptr, nullptr, {}},
        {"zoom-fit", [](GSimpleAction*, GVariant*, gpointer self) { static_cast<VelloraWindow*>(self)->zoomToFit(); },
            nullptr, nullptr, nullptr, {}},
        {"zoom-in", [](GSimpleAction*, GVariant*, gpointer self) { static_cast<VelloraWindow*>(self)->zoomBy(1.5); },
            nullptr, nullptr, nullptr, {}},
        {"zoom-out",
            [](GSimpleAction*, GVariant*, gpointer self) { static_cast<VelloraWindow*>(self)->zoomBy(1.0 / 1.5); },
            nullptr, nullptr, nullptr, {}},
        {"save", [](GSimpleAction*, GVariant*, gpointer self) { static_cast<VelloraWindow*>(self)->save(false); },
            nullptr, nullptr, nullptr, {}},
        {"save-as", [](GSimpleAction*, GVariant*, gpointer self) { static_cast<VelloraWindow*>(self)->save(true); },
            nullptr, nullptr, nullptr, {}},
        // Enabled by the share menu once the photograph has been changed.
        {"save-before-after-as",
            [](GSimpleAction*, GVariant*, gpointer data) {
                auto* self = static_cast<VelloraWindow*>(data);
                // A tool's work is not in the picture until it is accepted.
                if (!self->editor_ || self->editor_->presentedTool())
                    return;
                // The side drawer is closed before the editor saves.
                self->chrome_->closeSideDrawer(false);
                self->canvas_->makeCurrent();
                self->editor_->saveBeforeAfterAs();
            },
            nullptr, nullptr, nullptr, {}},
    };
    // The actions are added to the window, which is why menus and buttons refer to them with the
    // "win." prefix.
    g_action_map_add_action_entries(G_ACTION_MAP(window_), entries, G_N_ELEMENTS(entries), this);
    // Shortcuts need the application. A window without one gets the actions but no accelerators.
    if (GtkApplication* application = gtk_window_get_application(window())) {
        const char* save[] = {"<Control>s", nullptr};
        const char* saveAs[] = {"<Control><Shift>s", nullptr};
        const char* undo[] = {"<Control>z", nullptr};
        // Redo answers to two shortcuts, and each array ends with a null.
        const char* redo[] = {"<Control><Shift>z", "<Control>y", nullptr};
        gtk_application_set_accels_for_action(application, "win.undo", undo);
        gtk_application_set_accels_for_action(application, "win.redo", redo);
        gtk_application_set_accels_for_action(application, "win.save", save);
        gtk_application_set_accels_for_action(application, "win.save-as", saveAs);
    }
}

// Every listed action needs an editor. "save" and "save-as" also need the export button to be
// sensitive: they are enabled only while there is something to export.
void VelloraWindow::updateActions()
{
    const bool editing = editor_ != nullptr;
    for (const char* name : {"photos", "open-file", "camera", "demo-photos", "close-photo", "reload-original", "undo",
             "redo", "zoom-fit", "zoom-in", "zoom-out"}) {
        if (GAction* action = g_action_map_lookup_action(G_ACTION_MAP(window_), name))
            g_simple_action_set_enabled(G_SIMPLE_ACTION(action), editing);
    }
    GtkWidget* exportButton = controlWidget(VelloraEditorControl::kExportButton);
    const bool exportable = editing && exportButton && gtk_widget_get_sensitive(exportButton);
    for (const char* name : {"save", "save-as"}) {
        if (GAction* action = g_action_map_lookup_action(G_ACTION_MAP(window_), name))
            g_simple_action_set_enabled(G_SIMPLE_ACTION(action), exportable);
    }
}

// Returns true whenever a tool is presented, even if the tool has no history of its own or cannot
// step. The caller then leaves the editor's history alone. Example: with a presented tool that is
// not undoable, Ctrl+Z does nothing at all.
bool VelloraWindow::stepPresentedToolHistory(bool backward)
{
    auto* tool = editor_->presentedTool();
    if (!tool)
        return false;
    auto* undoable = dynamic_cast<QBUndoableFeatureViewController*>(tool);
    if (undoable && (backward ? undoable->canUndo() : undoable->canRedo())) {
        canvas_->makeCurrent();
        if (backward)
            undoable->undoTouchUpInside();
        else
            undoable->redoTouchUpInside();
    }
    return true;
}

void VelloraWindow::save(bool askWhere)
{
    // A tool's work is not in the picture until it is accepted.
    if (!editor_ || editor_->presentedTool())
        return;
    // The side drawer is closed before the editor saves; askWhere picks saveAs over
    // saveToPhotoLibrary.
    chrome_->closeSideDrawer(false);
    canvas_->makeCurrent();
    if (askWhere)
        editor_->saveAs();
    else
        editor_->saveToPhotoLibrary();
}

void VelloraWindow::present()
{
    gtk_window_present(window());
}

// This does nothing without a GL context.
void VelloraWindow::onRealize(GtkWidget* widget, gpointer data)
{
    auto* self = static_cast<VelloraWindow*>(data);
    if (!self->context_)
        return;
    // GTK draws the window with a GL context of its own and leaves it current.
    // Everything that runs between frames (main-loop callbacks, animations
    // ending, button presses, workers' results) works on the session's
    // textures, so the application's context is made current again after
    // every frame GTK paints.
    GdkFrameClock* clock = gtk_widget_get_frame_clock(widget);
    // The handler is connected with the window widget as its object, so it is disconnected when
    // the widget is finalized. It looks the window object up on every paint and does nothing once
    // none is attached.
    g_signal_connect_object(clock, "after-paint", G_CALLBACK(+[](GdkFrameClock*, gpointer window) {
        if (auto* self = fromWindow(GTK_WINDOW(window)))
            self->context_->makeCurrent();
    }), widget, GConnectFlags(0));
    // The context is also made current right away, for the code that runs before the first frame
    // is painted.
    self->context_->makeCurrent();
}

void VelloraWindow::onMap(GtkWidget*, gpointer data)
{
    // The context is made current on every map, but the editor is started only on the first.
    auto* self = static_cast<VelloraWindow*>(data);
    if (self->context_)
        self->context_->makeCurrent();
    if (self->editorStarted_)
        return;
    self->editorStarted_ = true;
    // The editor appears with the window: it recovers the stored session or welcomes the user.
    g_idle_add_full(G_PRIORITY_DEFAULT, [](gpointer window) {
        // startEditor runs from the main loop after the map handler returns; the source is removed
        // after that single run.
        static_cast<VelloraWindow*>(window)->startEditor();
        return G_SOURCE_REMOVE;
    }, self, nullptr);
}

// Before the appearance calls, the canvas padding is set for the layout in force, so the first
// view already has the right insets.
void VelloraWindow::startEditor()
{
    if (!editor_)
        return;
    canvas_->makeCurrent();
    editor_->loadViewIfNeeded();
    if (editor_->qbView())
        editor_->qbView()->setPadding(VelloraCanvasPadding(layout_));
    editor_->viewWillAppear(false);
    editor_->viewDidAppear(false);
}

GtkWidget* VelloraWindow::controlWidget(const std::string& name) const
{
    return chrome_ ? chrome_->controlWidget(name) : nullptr;
}

void VelloraWindow::openExternalImage(const std::filesystem::path& path)
{
    // Without an editor, an outside file is ignored.
    if (!editor_)
        return;  // no graphics: the message says so already
    canvas_->makeCurrent();
    editor_->openExternalImage(path);
}

void VelloraWindow::showPhotoBrowser()
{
    // The browser opens only when an editor exists, since a chosen file goes to the editor.
    if (editor_)
        browser_->present();
}

void VelloraWindow::showDemoPhotos()
{
    if (!editor_)
        return;
    canvas_->makeCurrent();
    // If a photo is being edited, only a close confirmation is shown, and the state does not
    // change here.
    if (editor_->screenState() == VelloraScreenState::Editing) {
        // Showing the demo photos closes the photograph being edited: ask first.
        editor_->confirmCloseImage("importButton");
        return;
    }
    editor_->setScreenState(VelloraScreenState::DemoPhotos);
}

// A running fade is reset so it cannot hide the cover again. Opacity is set back to 1 because a
// finished fade leaves it at 0.
void VelloraWindow::showCover()
{
    if (coverAnimation_)
        adw_animation_reset(coverAnimation_);
    gtk_widget_set_opacity(cover_, 1.0);
    gtk_widget_set_visible(cover_, TRUE);
    gtk_spinner_start(GTK_SPINNER(coverSpinner_));
}

// If the cover is already hidden, done runs at once, before this returns. Otherwise done is stored
// until the fade ends, replacing any callback that was still stored.
void VelloraWindow::hideCover(std::function<void()> done)
{
    if (!gtk_widget_get_visible(cover_)) {
        done();
        return;
    }
    coverDone_ = std::move(done);
    if (!coverAnimation_) {
        AdwAnimationTarget* target = adw_property_animation_target_new(G_OBJECT(cover_), "opacity");
        // The animation is made once and then reused: it takes the cover's opacity from 1.0 to 0.0
        // over 250 ms.
        coverAnimation_ = adw_timed_animation_new(cover_, 1.0, 0.0, 250, target);
        g_signal_connect(coverAnimation_, "done", G_CALLBACK(+[](AdwAnimation*, gpointer data) {
            auto* self = static_cast<VelloraWindow*>(data);
            gtk_widget_set_visible(self->cover_, FALSE);
            gtk_spinner_stop(GTK_SPINNER(self->coverSpinner_));
            // The callback is moved out before it runs, so a callback that calls hideCover again
            // can store a new one without it being cleared.
            if (auto done = std::move(self->coverDone_))
                done();
        }), this);
    }
    adw_animation_play(coverAnimation_);
}

// The cover counts as shown from showCover until the fade ends, including the time the fade is
// running.
bool VelloraWindow::coverShown() const
{
    return gtk_widget_get_visible(cover_);
}

void VelloraWindow::zoomToFit()
{
    // Zooming works only while a photo is being edited and a canvas exists.
    if (!canvas_ || !editor_ || editor_->screenState() != VelloraScreenState::Editing)
        return;
    canvas_->makeCurrent();
    auto& engine = canvas_->shownView().navigator().engine();
    // Fitting the photo means going to the engine's minimum zoom scale, animated.
    engine.setZoomScale(engine.minimumZoomScale(), true);
}

// Zooms around the content point under the centre of the view, so that point stays in place.
// Example: at scale 2, zoom-in with factor 1.5 goes to 3, and zoom-out divides by 1.5, back to 2.
void VelloraWindow::zoomBy(double factor)
{
    if (!canvas_ || !editor_ || editor_->screenState() != VelloraScreenState::Editing)
        return;
    canvas_->makeCurrent();
    QBView& view = canvas_->shownView();
    auto& engine = view.navigator().engine();
    const QBSize bounds = view.bounds();
    const QBInputPoint centre = engine.contentPointAtViewPoint({bounds.width / 2, bounds.height / 2});
    engine.zoomToScale(engine.zoomScale() * factor, centre, true);
}

// The root's size is its first child's size. With no child, or a child that should not be laid
// out, the outputs are left untouched.
void VelloraWindow::measureRoot(GtkWidget* widget, GtkOrientation orientation, int forSize, int* minimum,
    int* natural, int* minimumBaseline, int* naturalBaseline)
{
    GtkWidget* child = gtk_widget_get_first_child(widget);
    if (child && gtk_widget_should_layout(child))
        gtk_widget_measure(child, orientation, forSize, minimum, natural, minimumBaseline, naturalBaseline);
}

// After giving the child the whole size, the root reports the width to the window object found
// under kWindowKey.
void VelloraWindow::allocateRoot(GtkWidget* widget, int width, int height, int baseline)
{
    GtkWidget* child = gtk_widget_get_first_child(widget);
    if (child && gtk_widget_should_layout(child))
        gtk_widget_allocate(child, width, height, baseline, nullptr);
    if (auto* self = static_cast<VelloraWindow*>(g_object_get_data(G_OBJECT(widget), kWindowKey)))
        self->widthAllocated(width);
}

// At most one idle source is pending. If a width asks for a new layout and a later width asks for
// the current one before the idle runs, pendingLayout_ becomes layout_ again and onApplyLayout
// does nothing.
void VelloraWindow::widthAllocated(int width)
{
    // The early return is taken only when the layout is unchanged and nothing is pending.
    const VelloraLayout wanted = VelloraLayoutForWidth(width);
    if (wanted == layout_ && layoutSource_ == 0)
        return;
    pendingLayout_ = wanted;
    // Widgets may not change while GTK lays them out: switch right after.
    if (layoutSource_ == 0)
        layoutSource_ = g_idle_add_full(G_PRIORITY_HIGH_IDLE, onApplyLayout, this, nullptr);
}

gboolean VelloraWindow::onApplyLayout(gpointer data)
{
    auto* self = static_cast<VelloraWindow*>(data);
    // The source id is cleared first: the source ends after this run, so the destructor must not
    // remove it, and a new allocation may schedule another.
    self->layoutSource_ = 0;
    if (self->pendingLayout_ != self->layout_)
        self->applyLayout(self->pendingLayout_);
    return G_SOURCE_REMOVE;
}

// applyLayout keeps exactly one of "phone" and "tablet" on the window and tells the chrome which
// layout is in force.
void VelloraWindow::applyLayout(VelloraLayout layout)
{
    layout_ = layout;
    chrome_->setPhoneLayout(layout == VelloraLayout::Phone);
    if (layout == VelloraLayout::Phone) {
        gtk_widget_add_css_class(window_, "phone");
        gtk_widget_remove_css_class(window_, "tablet");
    } else {
        gtk_widget_add_css_class(window_, "tablet");
        gtk_widget_remove_css_class(window_, "phone");
    }
    // The padding depends on the layout, so it is set again, with the canvas context current,
    // whenever the layout changes and the editor has a view.
    if (canvas_ && editor_ && editor_->qbView()) {
        canvas_->makeCurrent();
        editor_->qbView()->setPadding(VelloraCanvasPadding(layout));
    }
}
