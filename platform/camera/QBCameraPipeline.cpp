/*
 * Runs one camera as a GStreamer pipeline that splits the video into a scaled RGBA preview and a
 * full-size RGBA still branch. The still branch sits behind a valve that stays closed until a
 * photograph is asked for. All state lives in a reference-counted Shared object. The appsink
 * callbacks on streaming threads hand frames over under its mutex and post work to the GLib
 * context that was current when the pipeline object was made. Bus messages, failures, previews and
 * capture completions all run on that context. start must succeed before capture, and each
 * capture's completion is called at most once.
 */
#include "platform/camera/QBCameraPipeline.h"

#include "common/QBKit/base/QBLogger.h"
#include "platform/camera/QBCameraCatalogue.h"

#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/video/video.h>

#include <algorithm>
#include <mutex>

namespace {

// Runs `work` on `context`'s loop. An idle source attached explicitly: a
// streaming thread must never run it itself (g_main_context_invoke would,
// while the main thread is not iterating).
void post(GMainContext* context, std::function<void()> work)
{
    // The source owns a heap copy of the work, and the destroy notify deletes it whether or not
    // the source ever ran. Returning G_SOURCE_REMOVE makes the work run exactly once.
    GSource* source = g_idle_source_new();
    g_source_set_priority(source, G_PRIORITY_DEFAULT);
    g_source_set_callback(
        source,
        [](gpointer data) -> gboolean {
            (*static_cast<std::function<void()>*>(data))();
            return G_SOURCE_REMOVE;
        },
        new std::function<void()>(std::move(work)), [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
    g_source_attach(source, context);
    g_source_unref(source);
}

// The sample's pixels as an RGBA matrix of its own.
cv::Mat toMat(GstSample* sample)
{
    if (!sample)
        return {};
    GstVideoInfo info;
    GstCaps* caps = gst_sample_get_caps(sample);
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    if (!caps || !buffer || !gst_video_info_from_caps(&info, caps))
        return {};
    GstVideoFrame frame;
    if (!gst_video_frame_map(&frame, &info, buffer, GST_MAP_READ))
        return {};
    // The pipeline's caps guarantee one RGBA plane, so plane 0 and its stride describe the whole
    // picture. The clone copies the pixels out before the frame is unmapped and the buffer
    // released.
    cv::Mat rgba = cv::Mat(GST_VIDEO_FRAME_HEIGHT(&frame), GST_VIDEO_FRAME_WIDTH(&frame), CV_8UC4,
        GST_VIDEO_FRAME_PLANE_DATA(&frame, 0), static_cast<size_t>(GST_VIDEO_FRAME_PLANE_STRIDE(&frame, 0)))
                       .clone();
    gst_video_frame_unmap(&frame);
    return rgba;
}

std::string errorText(GstMessage* message)
{
    GError* error = nullptr;
    gchar* debug = nullptr;
    // The GError message becomes the text shown to the user. The debug string goes only to the
    // log.
    gst_message_parse_error(message, &error, &debug);
    std::string text = error ? error->message : "unknown error";
    if (debug)
        QBLogWarning("Camera error: %s (%s)", text.c_str(), debug);
    g_clear_error(&error);
    g_free(debug);
    return text;
}

}  // namespace

// Created only through make_shared in the constructor. That is what lets the raw pointers given to
// GStreamer and GLib call shared_from_this.
struct QBCameraPipeline::Shared : std::enable_shared_from_this<Shared> {
    GMainContext* context = nullptr;
    Callbacks callbacks;
    // Set to false by the owner's destructor. Posted work that arrives later finds Shared still
    // alive through its own reference, but calls nothing.
    bool alive = true;  // main thread: false once the owner is gone

    GstElement* pipeline = nullptr;
    GstElement* valve = nullptr;
    GSource* busWatch = nullptr;
    // Set by the first failure so later bus messages are ignored. start clears it again.
    bool failed = false;

    // The pending completion. A non-null value means a photograph is being taken, and only one can
    // be pending at a time.
    CaptureCompletion capture;  // main thread
    GSource* captureTimeout = nullptr;

    std::mutex mutex;  // guards what streaming threads hand over
    cv::Mat latestPreview;
    // True while a preview hand-over is queued on the main context, so streaming threads post at
    // most one at a time.
    bool previewPosted = false;

    ~Shared()
    {
        tearDown();
        if (context)
            g_main_context_unref(context);
    }

    // Dropping buffers at the valve stops the still branch. Its sink then sees no frames until
    // capture opens the valve again.
    void closeShutter()
    {
        if (valve)
            g_object_set(valve, "drop", TRUE, nullptr);
    }

    void clearCaptureTimeout()
    {
        if (captureTimeout) {
            g_source_destroy(captureTimeout);
            g_source_unref(captureTimeout);
            captureTimeout = nullptr;
        }
    }

    void tearDown()
    {
        clearCaptureTimeout();
        // The pending completion is discarded without being called. fail and finishCapture move it
        // out first when it must be answered.
        capture = nullptr;
        if (busWatch) {
            g_source_destroy(busWatch);
            g_source_unref(busWatch);
            busWatch = nullptr;
        }
        if (pipeline) {
            // Joins the streaming threads: no callback runs after this.
            gst_element_set_state(pipeline, GST_STATE_NULL);
            gst_object_unref(pipeline);
            pipeline = nullptr;
        }
        if (valve) {
            gst_object_unref(valve);
            valve = nullptr;
        }
        // Clears any frame already handed over, so a preview queued before teardown finds nothing
        // to deliver.
        std::lock_guard<std::mutex> lock(mutex);
        latestPreview = cv::Mat();
    }

    // Main thread. The callbacks may destroy the owner: everything is taken
    // out of the object first.
    void fail(const std::string& reason)
    {
        if (failed || !alive)
            return;
        failed = true;
        // keep holds Shared alive if a callback destroys the owner. The completion and the failure
        // callback are moved out first because tearDown clears capture. alive is checked again
        // because the completion may already have destroyed the owner.
        auto keep = shared_from_this();
        auto waiting = std::move(capture);
        auto report = callbacks.failed;
        tearDown();
        if (waiting)
            waiting(cv::Mat(), reason);
        if (report && alive)
            report(reason);
    }

    void finishCapture(cv::Mat rgba, const std::string& error)
    {
        clearCaptureTimeout();
        closeShutter();
        // Moving out of a std::function leaves it in an unspecified state, so capture is nulled
        // explicitly before the completion runs. Any new capture the completion starts therefore
        // sees a free slot.
        if (auto done = std::move(capture)) {
            capture = nullptr;
            done(std::move(rgba), error);
        }
    }

    // Streaming threads.
    static GstFlowReturn onPreviewSample(GstAppSink* sink, gpointer data)
    {
        auto* self = static_cast<Shared*>(data);
        GstSample* sample = gst_app_sink_pull_sample(sink);
        cv::Mat rgba = toMat(sample);
        if (sample)
            gst_sample_unref(sample);
        if (rgba.empty())
            return GST_FLOW_OK;
        bool schedule = false;
        {
            std::lock_guard<std::mutex> lock(self->mutex);
            self->latestPreview = std::move(rgba);
            // Only the frame that finds no hand-over pending posts one. Frames that arrive before
            // the main loop runs it simply replace latestPreview.
            schedule = !self->previewPosted;
            self->previewPosted = true;
        }
        // One hand-over in flight at a time; a slow main loop sees the newest frame.
        if (schedule)
            post(self->context, [shared = self->shared_from_this()] { shared->deliverPreview(); });
        return GST_FLOW_OK;
    }

    static GstFlowReturn onStillSample(GstAppSink* sink, gpointer data)
    {
        auto* self = static_cast<Shared*>(data);
        // The valve closes on the streaming thread as soon as a still arrives, so normally only
        // the first frame after opening gets through.
        self->closeShutter();
        GstSample* sample = gst_app_sink_pull_sample(sink);
        cv::Mat rgba = toMat(sample);
        if (sample)
            gst_sample_unref(sample);
        // An empty matrix means the sample could not be mapped, and it becomes an error for the
        // completion.
        std::string error = rgba.empty() ? "The camera's picture could not be read." : "";
        post(self->context, [shared = self->shared_from_this(), rgba = std::move(rgba), error]() mutable {
            // A still that arrives after the timeout, a failure or stop finds no pending capture
            // and is dropped.
            if (shared->alive && shared->capture)
                shared->finishCapture(std::move(rgba), error);
        });
        return GST_FLOW_OK;
    }

    void deliverPreview()
    {
        cv::Mat frame;
        {
            std::lock_guard<std::mutex> lock(mutex);
            // The frame is taken and previewPosted cleared under the lock, so the next streaming
            // frame schedules a new hand-over.
            frame = std::move(latestPreview);
            latestPreview = cv::Mat();
            previewPosted = false;
        }
        if (alive && !failed && !frame.empty() && callbacks.preview)
            callbacks.preview(frame);
    }

    static gboolean onBusMessage(GstBus*, GstMessage* message, gpointer data)
    {
        auto* self = static_cast<Shared*>(data);
        // Errors and end of stream both fail the camera and remove the watch. Every other message
        // type leaves the watch in place.
        switch (GST_MESSAGE_TYPE(message)) {
        case GST_MESSAGE_ERROR:
            self->fail(errorText(message));
            return G_SOURCE_REMOVE;
        case GST_MESSAGE_EOS:
            self->fail("The camera stopped sending pictures.");
            return G_SOURCE_REMOVE;
        default:
            return G_SOURCE_CONTINUE;
        }
    }
};

QBCameraPipeline::QBCameraPipeline(QBCameraDevice device, Callbacks callbacks, int previewWidth)
    : device_(std::move(device)), previewWidth_(previewWidth), shared_(std::make_shared<Shared>())
{
    // Takes a reference on the calling thread's default context. All bus messages, timeouts and
    // posted work run there, and the destructor of Shared releases it.
    shared_->context = g_main_context_ref_thread_default();
    shared_->callbacks = std::move(callbacks);
}

QBCameraPipeline::~QBCameraPipeline()
{
    // alive is cleared before tearDown, so no callback or completion reaches the owner while it is
    // being destroyed.
    shared_->alive = false;
    shared_->tearDown();
}

bool QBCameraPipeline::running() const
{
    // tearDown nulls the pipeline, so this becomes false after stop or after a failure.
    return shared_->pipeline != nullptr;
}

bool QBCameraPipeline::captureInProgress() const
{
    return static_cast<bool>(shared_->capture);
}

void QBCameraPipeline::stop()
{
    shared_->tearDown();
}

bool QBCameraPipeline::start(std::string* error)
{
    // Stopping first lets start be called again on a running or failed pipeline. Clearing failed
    // re-enables failure reporting.
    stop();
    shared_->failed = false;
    std::string reason;
    if (!QBCameraCatalogue::initialiseGStreamer(&reason)) {
        if (error)
            *error = reason;
        return false;
    }
    int previewWidth = previewWidth_;
    if (device_.stillSize.width > 0)
        previewWidth = std::min(previewWidth, device_.stillSize.width);
    // The preview width is capped at the still width and rounded down to an even number. For
    // example, 1001 requested with a 1920-wide still gives 1000.
    previewWidth &= ~1;
    std::string description = device_.source;
    // A capsfilter of its own: the source fragment may end in caps already.
    if (!device_.stillCaps.empty())
        description += " ! capsfilter caps=\"" + device_.stillCaps + "\"";
    if (device_.stillIsJPEG)
        description += " ! jpegdec";
    // The tee feeds two leaky one-buffer queues so a slow branch drops frames instead of stalling
    // the camera. The preview branch is scaled to the preview width with square pixels, and its
    // height follows from the aspect ratio. The still branch starts closed. forward-sticky-events
    // lets caps through while buffers are dropped. async=false keeps the closed still sink from
    // holding the pipeline back from PLAYING.
    description += " ! tee name=split"
                   " split. ! queue leaky=downstream max-size-buffers=1 ! videoscale ! videoconvert"
                   " ! video/x-raw,format=RGBA,pixel-aspect-ratio=1/1,width="
        + std::to_string(previewWidth)
        + " ! appsink name=preview max-buffers=1 drop=true sync=false"
          " split. ! queue leaky=downstream max-size-buffers=1 ! valve name=shutter drop=true drop-mode=forward-sticky-events ! videoconvert"
          " ! video/x-raw,format=RGBA ! appsink name=still max-buffers=1 drop=true sync=false async=false";

    GError* failure = nullptr;
    GstElement* pipeline = gst_parse_launch(description.c_str(), &failure);
    // Any error is treated as fatal, including a partly built pipeline, which is released.
    if (failure) {
        reason = failure->message;
        g_error_free(failure);
        if (pipeline)
            gst_object_unref(pipeline);
        QBLogError("Could not build the camera pipeline \"%s\": %s", description.c_str(), reason.c_str());
        if (error)
            *error = reason;
        return false;
    }
    auto& shared = *shared_;
    shared.pipeline = pipeline;
    // The valve reference taken here is kept in Shared until tearDown. The two sink references are
    // dropped once their callbacks are set, because the pipeline still holds the sinks.
    shared.valve = gst_bin_get_by_name(GST_BIN(pipeline), "shutter");
    GstElement* preview = gst_bin_get_by_name(GST_BIN(pipeline), "preview");
    GstElement* still = gst_bin_get_by_name(GST_BIN(pipeline), "still");
    GstAppSinkCallbacks previewCallbacks {};
    previewCallbacks.new_sample = &Shared::onPreviewSample;
    // The sinks get a raw pointer with no destroy notify. It stays valid because tearDown sets the
    // pipeline to NULL, joining the streaming threads, before Shared can be destroyed.
    gst_app_sink_set_callbacks(GST_APP_SINK(preview), &previewCallbacks, &shared, nullptr);
    GstAppSinkCallbacks stillCallbacks {};
    stillCallbacks.new_sample = &Shared::onStillSample;
    gst_app_sink_set_callbacks(GST_APP_SINK(still), &stillCallbacks, &shared, nullptr);
    gst_object_unref(preview);
    gst_object_unref(still);

    GstBus* bus = gst_element_get_bus(pipeline);
    // The bus watch is attached to the owner's context, so onBusMessage and fail run on that
    // thread.
    shared.busWatch = gst_bus_create_watch(bus);
    g_source_set_callback(shared.busWatch, reinterpret_cast<GSourceFunc>(reinterpret_cast<void (*)()>(&Shared::onBusMessage)), &shared, nullptr);
    g_source_attach(shared.busWatch, shared.context);

    if (gst_element_set_state(pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        // When the state change fails, the error waiting on the bus supplies the reason. stop then
        // removes the bus watch and the pipeline.
        GstMessage* message = gst_bus_pop_filtered(bus, GST_MESSAGE_ERROR);
        reason = message ? errorText(message) : "The camera could not be started.";
        if (message)
            gst_message_unref(message);
        gst_object_unref(bus);
        stop();
        if (error)
            *error = reason;
        return false;
    }
    gst_object_unref(bus);
    return true;
}

void QBCameraPipeline::capture(CaptureCompletion done)
{
    // Refusals answer the completion immediately, inside this call. Callers must be ready for done
    // to run before capture returns.
    if (!done)
        return;
    auto& shared = *shared_;
    if (shared.capture) {
        done(cv::Mat(), "A photograph is already being taken.");
        return;
    }
    if (!shared.pipeline || shared.failed) {
        done(cv::Mat(), "The camera is not running.");
        return;
    }
    shared.capture = std::move(done);
    // If no still arrives in time, the timeout finishes the capture with an error on the owner's
    // context.
    shared.captureTimeout = g_timeout_source_new(kCaptureTimeoutMilliseconds);
    g_source_set_callback(
        shared.captureTimeout,
        [](gpointer data) -> gboolean {
            auto* self = static_cast<Shared*>(data);
            // keep holds Shared alive while finishCapture runs the completion, which may destroy
            // the owner.
            auto keep = self->shared_from_this();
            // The source is being dispatched: drop our reference, not the source.
            g_source_unref(self->captureTimeout);
            self->captureTimeout = nullptr;
            self->finishCapture(cv::Mat(), "The camera sent no picture in time.");
            return G_SOURCE_REMOVE;
        },
        &shared, nullptr);
    g_source_attach(shared.captureTimeout, shared.context);
    // The valve opens last, once the completion and the timeout are stored, so the first still
    // that passes always finds a capture waiting.
    g_object_set(shared.valve, "drop", FALSE, nullptr);
}
