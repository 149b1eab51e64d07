/*
 * Shows a modal camera window with a preview, a status label and a control bar wired to handlers
 * supplied by the owner. setCameras picks the first camera and starts its pipeline; preview frames
 * replace the picture, and the first one hides the status and enables the shutter. takePhoto dims
 * the preview and locks the controls while the pipeline captures, then reports the frame or the
 * failure. A close request never closes the window itself but reports a cancel; the owner hides
 * the screen and later destroys it, and the destructor stops the pipeline before the widgets go.
 */
#include "apps/Vellora/app/VelloraCameraScreen.h"

#include "platform/camera/QBCameraPipeline.h"
#include "apps/Vellora/strings/VelloraStrings.h"

#include <adwaita.h>
#include <opencv2/core.hpp>

namespace {

constexpr const char* kLocationOnIcon = "location-services-active-symbolic";
constexpr const char* kLocationOffIcon = "location-services-disabled-symbolic";

// Builds a named, circular on-screen button, centred vertically in the bar.
GtkWidget* iconButton(const char* name, const char* icon, const char* tooltip)
{
    GtkWidget* button = gtk_button_new_from_icon_name(icon);
    gtk_widget_set_name(button, name);
    gtk_widget_set_tooltip_text(button, tooltip);
    gtk_widget_add_css_class(button, "circular");
    gtk_widget_add_css_class(button, "osd");
    gtk_widget_set_valign(button, GTK_ALIGN_CENTER);
    return button;
}

}  // namespace

VelloraCameraScreen::VelloraCameraScreen(GtkWindow* parent, Handlers handlers, bool savesLocation)
    : handlers_(std::move(handlers))
{
    build(parent, savesLocation);
}

VelloraCameraScreen::~VelloraCameraScreen()
{
    // Set first, so a close-request emitted during destruction does not report a cancel.
    closing_ = true;
    // The pipeline stops before the window goes, so no preview callback reaches widgets being
    // destroyed.
    pipeline_.reset();
    g_signal_handlers_disconnect_by_data(window_, this);
    // The style provider was added for the whole display, so it is removed here rather than
    // outliving the screen.
    gtk_style_context_remove_provider_for_display(gtk_widget_get_display(window_), GTK_STYLE_PROVIDER(css_));
    g_object_unref(css_);
    gtk_window_destroy(GTK_WINDOW(window_));
    g_object_unref(window_);
}

void VelloraCameraScreen::build(GtkWindow* parent, bool savesLocation)
{
    window_ = adw_window_new();
    // Sinking the floating reference makes the screen an owner of the window; it is released after
    // gtk_window_destroy.
    g_object_ref_sink(window_);
    gtk_widget_set_name(window_, "vellora-camera");
    gtk_window_set_title(GTK_WINDOW(window_), _("Camera"));
    gtk_window_set_modal(GTK_WINDOW(window_), TRUE);
    if (parent) {
        gtk_window_set_transient_for(GTK_WINDOW(window_), parent);
        const int width = gtk_widget_get_width(GTK_WIDGET(parent));
        const int height = gtk_widget_get_height(GTK_WIDGET(parent));
        // Matches the parent's size; a parent not yet laid out reports 0 and falls back to 960 by
        // 720.
        gtk_window_set_default_size(GTK_WINDOW(window_), width > 0 ? width : 960, height > 0 ? height : 720);
    } else {
        gtk_window_set_default_size(GTK_WINDOW(window_), 960, 720);
    }

    GtkWidget* overlay = gtk_overlay_new();
    GtkWidget* stage = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_widget_add_css_class(stage, "camera-stage");
    picture_ = gtk_picture_new();
    gtk_widget_set_name(picture_, "camera-preview");
    gtk_picture_set_content_fit(GTK_PICTURE(picture_), GTK_CONTENT_FIT_CONTAIN);
    gtk_widget_set_hexpand(picture_, TRUE);
    gtk_widget_set_vexpand(picture_, TRUE);
    gtk_box_append(GTK_BOX(stage), picture_);
    gtk_overlay_set_child(GTK_OVERLAY(overlay), stage);

    status_ = gtk_label_new(_("Starting the camera…"));
    gtk_widget_set_name(status_, "camera-status");
    gtk_widget_add_css_class(status_, "title-3");
    gtk_widget_set_halign(status_, GTK_ALIGN_CENTER);
    gtk_widget_set_valign(status_, GTK_ALIGN_CENTER);
    gtk_overlay_add_overlay(GTK_OVERLAY(overlay), status_);

    // The controls along the bottom: Cancel, the shutter, the switches.
    GtkWidget* bar = gtk_center_box_new();
    gtk_widget_set_valign(bar, GTK_ALIGN_END);
    gtk_widget_set_margin_start(bar, 24);
    gtk_widget_set_margin_end(bar, 24);
    gtk_widget_set_margin_bottom(bar, 24);
    GtkWidget* cancel = gtk_button_new_with_mnemonic(_("_Cancel"));
    gtk_widget_set_name(cancel, "camera-cancel");
    gtk_widget_add_css_class(cancel, "pill");
    gtk_widget_add_css_class(cancel, "osd");
    gtk_widget_set_valign(cancel, GTK_ALIGN_CENTER);
    // The swapped form passes the screen as the callback's only argument.
    g_signal_connect_swapped(cancel, "clicked", G_CALLBACK(+[](VelloraCameraScreen* self) {
        if (self->handlers_.cancelled)
            self->handlers_.cancelled();
    }), this);
    gtk_center_box_set_start_widget(GTK_CENTER_BOX(bar), cancel);

    shutter_ = iconButton("camera-shutter", "camera-photo-symbolic", _("Take Photo"));
    gtk_widget_add_css_class(shutter_, "suggested-action");
    gtk_widget_set_size_request(shutter_, 72, 72);
    // The shutter stays insensitive until the first preview frame arrives.
    gtk_widget_set_sensitive(shutter_, FALSE);
    g_signal_connect_swapped(shutter_, "clicked", G_CALLBACK(+[](VelloraCameraScreen* self) { self->takePhoto(); }), this);
    gtk_center_box_set_center_widget(GTK_CENTER_BOX(bar), shutter_);

    GtkWidget* end = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 12);
    GtkWidget* location = gtk_toggle_button_new();
    gtk_widget_set_name(location, "camera-location");
    gtk_widget_add_css_class(location, "circular");
    gtk_widget_add_css_class(location, "osd");
    gtk_widget_set_valign(location, GTK_ALIGN_CENTER);
    gtk_widget_set_tooltip_text(location, _("Save the Location with Photos"));
    // The state and icon are set before the toggled handler is connected, so the initial value
    // does not report a change.
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(location), savesLocation);
    gtk_button_set_icon_name(GTK_BUTTON(location), savesLocation ? kLocationOnIcon : kLocationOffIcon);
    g_signal_connect(location, "toggled", G_CALLBACK(+[](GtkToggleButton* button, VelloraCameraScreen* self) {
        const bool on = gtk_toggle_button_get_active(button);
        gtk_button_set_icon_name(GTK_BUTTON(button), on ? kLocationOnIcon : kLocationOffIcon);
        if (self->handlers_.locationToggled)
            self->handlers_.locationToggled(on);
    }), this);
    gtk_box_append(GTK_BOX(end), location);
    switch_ = iconButton("camera-switch", "camera-switch-symbolic", _("Switch Camera"));
    // Hidden until setCameras finds more than one camera.
    gtk_widget_set_visible(switch_, FALSE);
    g_signal_connect_swapped(switch_, "clicked", G_CALLBACK(+[](VelloraCameraScreen* self) { self->switchCamera(); }), this);
    gtk_box_append(GTK_BOX(end), switch_);
    gtk_center_box_set_end_widget(GTK_CENTER_BOX(bar), end);
    gtk_overlay_add_overlay(GTK_OVERLAY(overlay), bar);

    // A black stage, as a viewfinder is.
    css_ = gtk_css_provider_new();
    // A length of -1 means the CSS text is read up to its terminating null.
    gtk_css_provider_load_from_data(css_, ".camera-stage { background: black; } #camera-status { color: white; }", -1);
    gtk_style_context_add_provider_for_display(gtk_widget_get_display(window_), GTK_STYLE_PROVIDER(css_),
        GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);

    adw_window_set_content(ADW_WINDOW(window_), overlay);

    // Escape cancels; Space and Enter take the photograph.
    GtkEventController* keys = gtk_event_controller_key_new();
    g_signal_connect(keys, "key-pressed",
        G_CALLBACK(+[](GtkEventControllerKey*, guint key, guint, GdkModifierType, VelloraCameraScreen* self) -> gboolean {
            if (key == GDK_KEY_Escape) {
                if (self->handlers_.cancelled)
                    self->handlers_.cancelled();
                return TRUE;
            }
            if (key == GDK_KEY_space || key == GDK_KEY_Return || key == GDK_KEY_KP_Enter) {
                self->takePhoto();
                return TRUE;
            }
            return FALSE;
        }),
        this);
    gtk_widget_add_controller(window_, keys);
    g_signal_connect(window_, "close-request", G_CALLBACK(+[](GtkWindow*, VelloraCameraScreen* self) -> gboolean {
        if (!self->closing_ && self->handlers_.cancelled)
            self->handlers_.cancelled();
        // Returning TRUE stops GTK from closing the window; the owner decides when it goes.
        return TRUE;  // the owner closes it
    }), this);
}

void VelloraCameraScreen::present()
{
    gtk_window_present(GTK_WINDOW(window_));
}

void VelloraCameraScreen::hide()
{
    pipeline_.reset();
    gtk_widget_set_visible(window_, FALSE);
}

const QBCameraDevice* VelloraCameraScreen::currentCamera() const
{
    // Null when the list is empty or the index lies beyond it.
    return current_ < cameras_.size() ? &cameras_[current_] : nullptr;
}

void VelloraCameraScreen::setCameras(std::vector<QBCameraDevice> cameras)
{
    cameras_ = std::move(cameras);
    current_ = 0;
    gtk_widget_set_visible(switch_, cameras_.size() > 1);
    startCamera();
}

void VelloraCameraScreen::switchCamera()
{
    // No switching during a capture; with three cameras and the third current, the index wraps
    // from 2 to 0.
    if (cameras_.size() < 2 || (pipeline_ && pipeline_->captureInProgress()))
        return;
    current_ = (current_ + 1) % cameras_.size();
    startCamera();
}

void VelloraCameraScreen::startCamera()
{
    // The old pipeline goes first, and the frame count is reset so the shutter waits for the new
    // camera's first frame.
    pipeline_.reset();
    previewFrames_ = 0;
    setShutterEnabled(false);
    const QBCameraDevice* camera = currentCamera();
    if (!camera) {
        // With no camera the failure is reported with an empty reason, which the owner turns into
        // its general message.
        if (handlers_.failed)
            handlers_.failed({});
        return;
    }
    showStatus(_("Starting the camera…"));
    QBCameraPipeline::Callbacks callbacks;
    callbacks.preview = [this](const cv::Mat& rgba) { showPreview(rgba); };
    callbacks.failed = [this](const std::string& reason) {
        setShutterEnabled(false);
        if (handlers_.failed)
            handlers_.failed(reason);
    };
    pipeline_ = std::make_unique<QBCameraPipeline>(*camera, std::move(callbacks));
    std::string error;
    // A pipeline that fails to start is reported at once with its error text.
    if (!pipeline_->start(&error) && handlers_.failed)
        handlers_.failed(error);
}

void VelloraCameraScreen::showPreview(const cv::Mat& rgba)
{
    // A front camera is shown as a mirror, as people expect to see
    // themselves; the photograph is not mirrored.
    cv::Mat frame = rgba;
    const QBCameraDevice* camera = currentCamera();
    if (camera && camera->position == QBCameraPosition::Front)
        cv::flip(rgba, frame, 1);
    lastPreview_ = frame;
    // A heap copy of the matrix header keeps the pixel buffer's reference alive until GBytes frees
    // it, because the texture may outlive this call.
    auto* kept = new cv::Mat(frame);
    // The byte count is the row stride times the row count, so padded rows are covered.
    GBytes* bytes = g_bytes_new_with_free_func(kept->data, kept->step[0] * static_cast<size_t>(kept->rows),
        [](gpointer mat) { delete static_cast<cv::Mat*>(mat); }, kept);
    GdkTexture* texture = gdk_memory_texture_new(frame.cols, frame.rows, GDK_MEMORY_R8G8B8A8, bytes, frame.step[0]);
    g_bytes_unref(bytes);
    gtk_picture_set_paintable(GTK_PICTURE(picture_), GDK_PAINTABLE(texture));
    g_object_unref(texture);
    // Only the first frame after a start hides the status and enables the shutter.
    if (previewFrames_++ == 0) {
        gtk_widget_set_visible(status_, FALSE);
        setShutterEnabled(true);
    }
}

void VelloraCameraScreen::showStatus(const std::string& text)
{
    gtk_label_set_text(GTK_LABEL(status_), text.c_str());
    gtk_widget_set_visible(status_, TRUE);
}

void VelloraCameraScreen::setShutterEnabled(bool enabled)
{
    gtk_widget_set_sensitive(shutter_, enabled);
}

void VelloraCameraScreen::takePhoto()
{
    // Ignored without a running pipeline, during a capture, or before any preview has been shown,
    // which also covers key presses.
    if (!pipeline_ || !pipeline_->running() || pipeline_->captureInProgress() || previewFrames_ == 0)
        return;
    setShutterEnabled(false);
    gtk_widget_set_sensitive(switch_, FALSE);
    // The preview dims while the photograph is taken.
    gtk_widget_set_opacity(picture_, 0.4);
    // The camera is copied, so the callback reports the camera that took the photo even if the
    // list changes meanwhile.
    const QBCameraDevice camera = *currentCamera();
    pipeline_->capture([this, camera](cv::Mat rgba, std::string error) {
        gtk_widget_set_opacity(picture_, 1.0);
        gtk_widget_set_sensitive(switch_, TRUE);
        // An empty frame means the capture failed; the shutter then stays disabled.
        if (rgba.empty()) {
            if (handlers_.failed)
                handlers_.failed(error);
            return;
        }
        setShutterEnabled(true);
        if (handlers_.captured)
            handlers_.captured(std::move(rgba), camera);
    });
}
