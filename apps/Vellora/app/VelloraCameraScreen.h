#pragma once
// The camera screen: a window over the editor with the camera's live
// preview, the shutter, a switch between the front and back cameras when
// there are two, a switch for saving the position with photographs, and
// Cancel (also Escape and closing the window). The camera itself is a
// QBCameraPipeline; this screen only shows it and says what happened.
//
// The handlers run on the main thread from the screen's own signals; the
// owner may hide the screen from within one, but destroys it only later
// (from the main loop), never inside a handler.
//
// Widget names for tests: "vellora-camera" (the window), "camera-preview",
// "camera-status", "camera-shutter", "camera-switch", "camera-location",
// "camera-cancel".
#include "platform/camera/QBCameraDevice.h"

#include <gtk/gtk.h>
#include <opencv2/core.hpp>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QBCameraPipeline;

class VelloraCameraScreen {
public:
    struct Handlers {
        // A photograph at the camera's full size (RGBA) and the camera it came from.
        std::function<void(cv::Mat rgba, const QBCameraDevice& camera)> captured;
        // The camera could not start or stopped; the reason as the camera gave it.
        std::function<void(const std::string& reason)> failed;
        std::function<void()> cancelled;
        std::function<void(bool on)> locationToggled;
    };

    VelloraCameraScreen(GtkWindow* parent, Handlers handlers, bool savesLocation);
    ~VelloraCameraScreen();
    VelloraCameraScreen(const VelloraCameraScreen&) = delete;
    VelloraCameraScreen& operator=(const VelloraCameraScreen&) = delete;

    void present();
    void hide();
    // Starts the first camera (back cameras come first); the switch button
    // shows when there is more than one.
    void setCameras(std::vector<QBCameraDevice> cameras);

    void takePhoto();
    void switchCamera();

    GtkWindow* window() const { return GTK_WINDOW(window_); }
    const QBCameraDevice* currentCamera() const;
    // Frames the preview has shown since the current camera started.
    int previewFrames() const { return previewFrames_; }
    // The last preview frame shown (RGBA).
    const cv::Mat& lastPreview() const { return lastPreview_; }

private:
    void build(GtkWindow* parent, bool savesLocation);
    void startCamera();
    void showPreview(const cv::Mat& rgba);
    void showStatus(const std::string& text);
    void setShutterEnabled(bool enabled);

    Handlers handlers_;
    GtkWidget* window_ = nullptr;
    GtkCssProvider* css_ = nullptr;
    GtkWidget* picture_ = nullptr;
    GtkWidget* status_ = nullptr;
    GtkWidget* shutter_ = nullptr;
    GtkWidget* switch_ = nullptr;
    std::vector<QBCameraDevice> cameras_;
    size_t current_ = 0;
    std::unique_ptr<QBCameraPipeline> pipeline_;
    int previewFrames_ = 0;
    cv::Mat lastPreview_;
    bool closing_ = false;
};
