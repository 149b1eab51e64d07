#pragma once
// A running camera: one GStreamer pipeline that reads a QBCameraDevice at its
// largest format and splits the video in two. The preview branch scales every
// frame down to the preview width and hands it on as RGBA; the still branch
// stays closed (a valve that lets events through, so the end of the stream
// still reaches both sinks) until a capture opens it for the one next frame,
// which arrives at the camera's full size. So the full-size conversion is
// paid once per photograph, not once per frame.
//
// Everything the pipeline reports comes on the GLib main loop of the thread
// that created it (the streaming threads only hand frames over). After the
// pipeline is destroyed nothing more is reported. A failure (the device gone,
// a driver error, the stream ending) stops the pipeline, reports `failed`
// once, and ends a capture that is waiting with the same reason.
#include "platform/camera/QBCameraDevice.h"

#include <opencv2/core.hpp>

#include <functional>
#include <memory>
#include <string>

class QBCameraPipeline {
public:
    struct Callbacks {
        // A preview frame: RGBA, rows top to bottom, the matrix owns its pixels.
        std::function<void(const cv::Mat& rgba)> preview;
        // The camera stopped; the reason as GStreamer words it.
        std::function<void(const std::string& reason)> failed;
    };
    using CaptureCompletion = std::function<void(cv::Mat rgba, std::string error)>;

    static constexpr int kDefaultPreviewWidth = 960;
    // How long a capture waits for its frame before it gives up.
    static constexpr unsigned kCaptureTimeoutMilliseconds = 5000;

    QBCameraPipeline(QBCameraDevice device, Callbacks callbacks, int previewWidth = kDefaultPreviewWidth);
    ~QBCameraPipeline();
    QBCameraPipeline(const QBCameraPipeline&) = delete;
    QBCameraPipeline& operator=(const QBCameraPipeline&) = delete;

    // Builds the pipeline and sets it playing; false (with the reason) when
    // it cannot be built or the device refuses at once. Failures later come
    // through `failed`.
    bool start(std::string* error = nullptr);
    void stop();
    bool running() const;

    // Takes the next frame at full size. `done` gets it (RGBA), or an empty
    // matrix and the reason: the camera failed, stopped, or sent nothing in
    // time. A capture asked for while one is waiting is refused at once.
    void capture(CaptureCompletion done);
    bool captureInProgress() const;

    const QBCameraDevice& device() const { return device_; }

private:
    struct Shared;
    void fail(const std::string& reason);

    QBCameraDevice device_;
    int previewWidth_;
    std::shared_ptr<Shared> shared_;
};
