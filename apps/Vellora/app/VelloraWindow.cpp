#include "Vellora/app/VelloraWindow.h"

#include "QBKit/base/QBLogger.h"
#include "QBKit/device/QBDevice.h"
#include "QBKit/image/QBImage.h"
#include "QBKit/texture/QBCachedTexture.h"
#include "platform/gtk/QBGtkCanvas.h"

#include <cmath>
#include <exception>

namespace {

constexpr const char* kWindowKey = "vellora-window";
constexpr const char* kApplicationName = "Vellora";

struct DecodeRequest {
    std::filesystem::path path;
    QBSize fitSize;
};

std::string escapedMarkup(const std::string& text)
{
    char* escaped = g_markup_escape_text(text.c_str(), -1);
    std::string result = escaped;
    g_free(escaped);
    return result;
}

std::string pixelSizeText(QBSize size)
{
    return std::to_string(static_cast<long>(std::lround(size.width))) + " \u00D7 "
        + std::to_string(static_cast<long>(std::lround(size.height)));
}

}  // namespace

VelloraWindow* VelloraWindow::create(GtkApplication* application, std::shared_ptr<QBGtkGLContext> context,
    const std::string& graphicsError)
{
    auto* self = new VelloraWindow(application, std::move(context));
    g_object_set_data_full(G_OBJECT(self->window_), kWindowKey, self,
        [](gpointer data) { delete static_cast<VelloraWindow*>(data); });
    if (!self->canvas_) {
        self->showMessage(kNoGraphicsTitle,
            "This computer offers no OpenGL ES 2.0 graphics, which Vellora needs to show and edit photographs ("
                + graphicsError + ").");
    }
    return self;
}

VelloraWindow* VelloraWindow::fromWindow(GtkWindow* window)
{
    return window ? static_cast<VelloraWindow*>(g_object_get_data(G_OBJECT(window), kWindowKey)) : nullptr;
}

VelloraWindow::VelloraWindow(GtkApplication* application, std::shared_ptr<QBGtkGLContext> context)
    : context_(std::move(context))
{
    buildWidgets(application);
    installActions();
    updateTitles();
}

VelloraWindow::~VelloraWindow()
{
    if (coverAnimation_) {
        g_signal_handlers_disconnect_by_data(coverAnimation_, this);
        g_object_unref(coverAnimation_);
    }
    // A return still waiting for the cover must go on.
    if (auto done = std::move(coverDone_))
        done();
    if (layoutSource_ != 0)
        g_source_remove(layoutSource_);
    if (canvas_) {
        // The view's and the photograph's GL objects go with the application context current.
        canvas_->makeCurrent();
        canvas_.reset();
        texture_.reset();
    }
}

void VelloraWindow::buildWidgets(GtkApplication* application)
{
    window_ = adw_application_window_new(application);
    gtk_widget_set_name(window_, "vellora-window");
    gtk_widget_add_css_class(window_, "tablet");
    gtk_window_set_default_size(window(), 1100, 760);
    g_signal_connect(window_, "destroy", G_CALLBACK(onDestroy), this);

    // The root measures the width the window gives its content, which decides
    // the layout; a custom layout manager sees every allocation.
    GtkWidget* root = adw_bin_new();
    gtk_widget_set_name(root, "adaptive-root");
    g_object_set_data(G_OBJECT(root), kWindowKey, this);
    gtk_widget_set_layout_manager(root, gtk_custom_layout_new(nullptr, measureRoot, allocateRoot));

    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_widget_set_name(box, "main-box");

    GtkWidget* header = adw_header_bar_new();
    gtk_widget_set_name(header, "header-bar");
    title_ = adw_window_title_new(kApplicationName, "");
    gtk_widget_set_name(title_, "window-title");
    adw_header_bar_set_title_widget(ADW_HEADER_BAR(header), title_);
    fitButton_ = gtk_button_new_from_icon_name("zoom-fit-best-symbolic");
    gtk_widget_set_name(fitButton_, "zoom-fit-button");
    gtk_widget_set_tooltip_text(fitButton_, "Fit the Photograph to the Window");
    gtk_actionable_set_action_name(GTK_ACTIONABLE(fitButton_), "win.zoom-fit");
    adw_header_bar_pack_end(ADW_HEADER_BAR(header), fitButton_);
    // A large photograph takes a moment to decode.
    spinner_ = gtk_spinner_new();
    gtk_widget_set_name(spinner_, "loading-spinner");
    gtk_widget_set_tooltip_text(spinner_, "Opening the Photograph");
    gtk_widget_set_visible(spinner_, FALSE);
    adw_header_bar_pack_start(ADW_HEADER_BAR(header), spinner_);

    stack_ = gtk_stack_new();
    gtk_widget_set_name(stack_, "content-stack");
    gtk_widget_set_vexpand(stack_, TRUE);
    gtk_widget_set_hexpand(stack_, TRUE);
    if (context_) {
        canvas_ = std::make_unique<QBGtkCanvas>(context_);
        gtk_stack_add_named(GTK_STACK(stack_), canvas_->widget(), "canvas");
    }
    statusPage_ = adw_status_page_new();
    gtk_widget_set_name(statusPage_, "photo-error");
    adw_status_page_set_icon_name(ADW_STATUS_PAGE(statusPage_), "image-missing-symbolic");
    gtk_stack_add_named(GTK_STACK(stack_), statusPage_, "message");

    gtk_box_append(GTK_BOX(box), header);
    gtk_box_append(GTK_BOX(box), stack_);

    // While the pictures come back after the window was out of sight, a cover
    // hides the canvas (which has nothing to show until they are back).
    GtkWidget* overlay = gtk_overlay_new();
    gtk_widget_set_name(overlay, "cover-overlay");
    gtk_overlay_set_child(GTK_OVERLAY(overlay), box);
    cover_ = gtk_box_new(GTK_ORIENTATION_VERTICAL, 12);
    gtk_widget_set_name(cover_, "restoring-cover");
    gtk_widget_add_css_class(cover_, "background");
    gtk_widget_set_valign(cover_, GTK_ALIGN_FILL);
    gtk_widget_set_halign(cover_, GTK_ALIGN_FILL);
    GtkWidget* coverCentre = gtk_box_new(GTK_ORIENTATION_VERTICAL, 12);
    gtk_widget_set_valign(coverCentre, GTK_ALIGN_CENTER);
    gtk_widget_set_vexpand(coverCentre, TRUE);
    coverSpinner_ = gtk_spinner_new();
    gtk_widget_set_size_request(coverSpinner_, 48, 48);
    gtk_box_append(GTK_BOX(coverCentre), coverSpinner_);
    GtkWidget* coverLabel = gtk_label_new("Restoring your photograph…");
    gtk_widget_add_css_class(coverLabel, "dim-label");
    gtk_box_append(GTK_BOX(coverCentre), coverLabel);
    gtk_box_append(GTK_BOX(cover_), coverCentre);
    gtk_widget_set_visible(cover_, FALSE);
    gtk_overlay_add_overlay(GTK_OVERLAY(overlay), cover_);
    adw_bin_set_child(ADW_BIN(root), overlay);
    adw_application_window_set_content(ADW_APPLICATION_WINDOW(window_), root);
}

void VelloraWindow::showCover()
{
    if (coverAnimation_)
        adw_animation_reset(coverAnimation_);
    gtk_widget_set_opacity(cover_, 1.0);
    gtk_widget_set_visible(cover_, TRUE);
    gtk_spinner_start(GTK_SPINNER(coverSpinner_));
}

void VelloraWindow::hideCover(std::function<void()> done)
{
    if (!gtk_widget_get_visible(cover_)) {
        done();
        return;
    }
    coverDone_ = std::move(done);
    if (!coverAnimation_) {
        AdwAnimationTarget* target = adw_property_animation_target_new(G_OBJECT(cover_), "opacity");
        coverAnimation_ = adw_timed_animation_new(cover_, 1.0, 0.0, 250, target);
        g_signal_connect(coverAnimation_, "done", G_CALLBACK(+[](AdwAnimation*, gpointer data) {
            auto* self = static_cast<VelloraWindow*>(data);
            gtk_widget_set_visible(self->cover_, FALSE);
            gtk_spinner_stop(GTK_SPINNER(self->coverSpinner_));
            if (auto done = std::move(self->coverDone_))
                done();
        }), this);
    }
    adw_animation_play(coverAnimation_);
}

bool VelloraWindow::coverShown() const
{
    return gtk_widget_get_visible(cover_);
}

void VelloraWindow::installActions()
{
    static const GActionEntry entries[] = {
        {"zoom-fit", [](GSimpleAction*, GVariant*, gpointer self) { static_cast<VelloraWindow*>(self)->zoomToFit(); },
            nullptr, nullptr, nullptr, {}},
        {"zoom-in", [](GSimpleAction*, GVariant*, gpointer self) { static_cast<VelloraWindow*>(self)->zoomBy(1.5); },
            nullptr, nullptr, nullptr, {}},
        {"zoom-out",
            [](GSimpleAction*, GVariant*, gpointer self) { static_cast<VelloraWindow*>(self)->zoomBy(1.0 / 1.5); },
            nullptr, nullptr, nullptr, {}},
    };
    g_action_map_add_action_entries(G_ACTION_MAP(window_), entries, G_N_ELEMENTS(entries), this);
}

void VelloraWindow::onDestroy(GtkWidget*, gpointer data)
{
    static_cast<VelloraWindow*>(data)->destroyed_ = true;
}

void VelloraWindow::updateTitles()
{
    const bool named = !photographName_.empty();
    adw_window_title_set_title(ADW_WINDOW_TITLE(title_), named ? photographName_.c_str() : kApplicationName);
    // The pixel size is a detail for the wide layout; a phone's header bar keeps to the name.
    const bool detailed = layout_ == VelloraLayout::Tablet && !photographSize_.empty();
    adw_window_title_set_subtitle(ADW_WINDOW_TITLE(title_), detailed ? photographSize_.c_str() : "");
    const std::string windowTitle = named ? photographName_ + " \u2014 " + kApplicationName : kApplicationName;
    gtk_window_set_title(window(), windowTitle.c_str());

    const bool loading = state_ == VelloraWindowState::Loading;
    gtk_widget_set_visible(spinner_, loading);
    gtk_spinner_set_spinning(GTK_SPINNER(spinner_), loading);

    const bool showing = state_ == VelloraWindowState::Showing;
    for (const char* name : {"zoom-fit", "zoom-in", "zoom-out"}) {
        GAction* action = g_action_map_lookup_action(G_ACTION_MAP(window_), name);
        if (action)
            g_simple_action_set_enabled(G_SIMPLE_ACTION(action), showing);
    }
}

void VelloraWindow::openPhotograph(const std::filesystem::path& path)
{
    if (!canvas_)
        return;  // no graphics: the message says so already
    state_ = VelloraWindowState::Loading;
    updateTitles();
    const unsigned generation = ++loadGeneration_;
    // The texture limit is read here, on the main thread, and handed to the worker.
    const double limit = QBDevice::currentDevice().maxTextureSize();
    GTask* task = g_task_new(window_, nullptr, onDecoded, GUINT_TO_POINTER(generation));
    g_task_set_task_data(task, new DecodeRequest {path, {limit, limit}},
        [](gpointer data) { delete static_cast<DecodeRequest*>(data); });
    g_task_run_in_thread(task, onDecode);
    g_object_unref(task);
}

void VelloraWindow::onDecode(GTask* task, gpointer, gpointer data, GCancellable*)
{
    const auto* request = static_cast<const DecodeRequest*>(data);
    auto* photograph = new VelloraPhotograph(VelloraLoadPhotograph(request->path, request->fitSize));
    g_task_return_pointer(task, photograph, [](gpointer p) { delete static_cast<VelloraPhotograph*>(p); });
}

void VelloraWindow::onDecoded(GObject* source, GAsyncResult* result, gpointer data)
{
    std::unique_ptr<VelloraPhotograph> photograph(
        static_cast<VelloraPhotograph*>(g_task_propagate_pointer(G_TASK(result), nullptr)));
    VelloraWindow* self = fromWindow(GTK_WINDOW(source));
    // A window closed meanwhile, or a newer photograph asked for, drops the result.
    if (!self || self->destroyed_ || GPOINTER_TO_UINT(data) != self->loadGeneration_ || !photograph)
        return;
    if (!photograph->image) {
        self->showOpenError(photograph->error);
        return;
    }
    self->showPhotograph(std::move(*photograph));
}

void VelloraWindow::showPhotograph(VelloraPhotograph photograph)
{
    canvas_->makeCurrent();
    std::shared_ptr<QBTexture> texture;
    try {
        texture = QBCachedTexture::createWithQBImage(*photograph.image);
        // Made outside any render: flush so that every area sees the texels.
        glFlush();
    } catch (const std::exception& exception) {
        QBLogError("Cannot make the photograph's texture: %s", exception.what());
        showOpenError("\u201C" + photograph.displayName + "\u201D is too large for this device's graphics.");
        return;
    }
    QBView& view = canvas_->view();
    view.teardown();
    view.setPadding(VelloraCanvasPadding(layout_));
    view.setupWithContentTexture(texture);
    view.setNavigationMode(QBNavigationMode::Full);
    texture_ = std::move(texture);

    state_ = VelloraWindowState::Showing;
    photographName_ = photograph.displayName;
    photographSize_ = pixelSizeText(photograph.originalSize);
    messageTitle_.clear();
    messageDescription_.clear();
    gtk_stack_set_visible_child_name(GTK_STACK(stack_), "canvas");
    updateTitles();
}

void VelloraWindow::showOpenError(const std::string& description)
{
    showMessage(kCannotOpenTitle, description);
}

void VelloraWindow::showMessage(const std::string& title, const std::string& description)
{
    if (canvas_) {
        ++loadGeneration_;  // a decode still running is no longer wanted
        canvas_->makeCurrent();
        canvas_->view().teardown();
        texture_.reset();
    }
    state_ = VelloraWindowState::Failed;
    photographName_.clear();
    photographSize_.clear();
    messageTitle_ = title;
    messageDescription_ = description;
    adw_status_page_set_title(ADW_STATUS_PAGE(statusPage_), title.c_str());
    adw_status_page_set_description(ADW_STATUS_PAGE(statusPage_), escapedMarkup(description).c_str());
    gtk_stack_set_visible_child_name(GTK_STACK(stack_), "message");
    updateTitles();
}

void VelloraWindow::zoomToFit()
{
    if (state_ != VelloraWindowState::Showing)
        return;
    canvas_->makeCurrent();
    auto& engine = canvas_->view().navigator().engine();
    engine.setZoomScale(engine.minimumZoomScale(), true);
}

void VelloraWindow::zoomBy(double factor)
{
    if (state_ != VelloraWindowState::Showing)
        return;
    canvas_->makeCurrent();
    QBView& view = canvas_->view();
    auto& engine = view.navigator().engine();
    const QBSize bounds = view.bounds();
    const QBInputPoint centre = engine.contentPointAtViewPoint({bounds.width / 2, bounds.height / 2});
    engine.zoomToScale(engine.zoomScale() * factor, centre, true);
}

void VelloraWindow::measureRoot(GtkWidget* widget, GtkOrientation orientation, int forSize, int* minimum,
    int* natural, int* minimumBaseline, int* naturalBaseline)
{
    GtkWidget* child = gtk_widget_get_first_child(widget);
    if (child && gtk_widget_should_layout(child)) {
        gtk_widget_measure(child, orientation, forSize, minimum, natural, minimumBaseline, naturalBaseline);
    }
}

void VelloraWindow::allocateRoot(GtkWidget* widget, int width, int height, int baseline)
{
    GtkWidget* child = gtk_widget_get_first_child(widget);
    if (child && gtk_widget_should_layout(child))
        gtk_widget_allocate(child, width, height, baseline, nullptr);
    if (auto* self = static_cast<VelloraWindow*>(g_object_get_data(G_OBJECT(widget), kWindowKey)))
        self->widthAllocated(width);
}

void VelloraWindow::widthAllocated(int width)
{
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
    self->layoutSource_ = 0;
    if (self->pendingLayout_ != self->layout_)
        self->applyLayout(self->pendingLayout_);
    return G_SOURCE_REMOVE;
}

void VelloraWindow::applyLayout(VelloraLayout layout)
{
    layout_ = layout;
    if (layout == VelloraLayout::Phone) {
        gtk_widget_add_css_class(window_, "phone");
        gtk_widget_remove_css_class(window_, "tablet");
    } else {
        gtk_widget_add_css_class(window_, "tablet");
        gtk_widget_remove_css_class(window_, "phone");
    }
    if (canvas_) {
        canvas_->makeCurrent();
        canvas_->view().setPadding(VelloraCanvasPadding(layout));
    }
    updateTitles();
}
