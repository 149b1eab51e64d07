// The camera pipeline run for real on GStreamer's test source: preview frames
// at the preview width, captures at the camera's full size with the pattern's
// colours in place, and cameras that fail before, during and between
// captures. Also the choice of the largest format and of the cameras.
#include "platform/camera/QBCameraCatalogue.h"
#include "platform/camera/QBCameraPipeline.h"

#include <gst/gst.h>
#include "platform/camera/tests/QBCameraTestLoop.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>

namespace {

// Reads the pixel at a fraction of the width and height, truncating toward the top-left. For a
// 320x240 frame, fx 0.5/7 and fy 0.3 give column 22, row 72. Each pixel is read as four bytes, so
// callers pass the RGBA frames the pipeline delivers.
cv::Vec4b at(const cv::Mat& rgba, double fx, double fy)
{
    return rgba.at<cv::Vec4b>(static_cast<int>(fy * rgba.rows), static_cast<int>(fx * rgba.cols));
}

// Each channel lit (1) or dark (0); the bars' intensity depends on the
// format the source negotiates, their colours do not.
bool lit(cv::Vec4b pixel, int r, int g, int b)
{
    // A lit channel must be above 150 and a dark one below 60, so a middling value fails both
    // ways. The fourth channel must be fully opaque.
    const auto matches = [](unsigned char value, int on) { return on ? value > 150 : value < 60; };
    return matches(pixel[0], r) && matches(pixel[1], g) && matches(pixel[2], b) && pixel[3] == 255;
}

// The first three of the seven SMPTE bars along the top: white, yellow, cyan.
void expectColourBars(const cv::Mat& rgba)
{
    const double row = 0.3;
    // Each row gives R, G, B for one bar. Bars are sampled at the centre of each seventh of the
    // width: 0.5/7, 1.5/7 and 2.5/7, which is columns 22, 68 and 114 at width 320.
    const int expected[3][3] = {{1, 1, 1}, {1, 1, 0}, {0, 1, 1}};
    for (int bar = 0; bar < 3; ++bar) {
        const cv::Vec4b pixel = at(rgba, (bar + 0.5) / 7, row);
        EXPECT_TRUE(lit(pixel, expected[bar][0], expected[bar][1], expected[bar][2]))
            << "bar " << bar << ": " << int(pixel[0]) << " " << int(pixel[1]) << " " << int(pixel[2]) << " "
            << int(pixel[3]);
    }
}

// A camera described only by its launch string. Nothing chooses a still format for it, so its
// still fields stay empty.
QBCameraDevice device(const std::string& source)
{
    QBCameraDevice camera;
    camera.name = "test";
    camera.source = source;
    return camera;
}

// Gathers what the pipeline reports through its two callbacks: the preview count with the newest
// frame, and every failure reason in order. The lambdas capture this, so the Recorder must outlive
// the pipeline that calls them.
struct Recorder {
    int previews = 0;
    cv::Mat lastPreview;
    std::vector<std::string> failures;
    QBCameraPipeline::Callbacks callbacks()
    {
        return {[this](const cv::Mat& rgba) {
                    ++previews;
                    lastPreview = rgba;
                },
            [this](const std::string& reason) { failures.push_back(reason); }};
    }
};

// One capture's outcome. `done` shows whether the completion ran at all, which separates a refused
// or ended capture (done, empty picture) from one never reported.
struct Capture {
    bool done = false;
    cv::Mat picture;
    std::string error;
    QBCameraPipeline::CaptureCompletion completion()
    {
        return [this](cv::Mat rgba, std::string reason) {
            done = true;
            picture = std::move(rgba);
            error = std::move(reason);
        };
    }
};

}  // namespace

TEST(QBCameraPipeline, PreviewAndCaptureShowTheCamerasPictureAtTheirSizes)
{
    struct Case {
        QBCameraDevice camera;
        int previewWidth;
        cv::Size preview, still;
    };
    // The test catalogue is expected to give exactly two cameras, with stills of 1600x1200 and
    // 1280x720. Their previews at width 320 keep the aspect: 1600x1200 becomes 320x240, and
    // 1280x720 becomes 320x180.
    const auto cameras = QBCameraCatalogue::testDevices();
    ASSERT_EQ(cameras.size(), 2u);
    const Case cases[] = {
        {cameras[0], 320, {320, 240}, {1600, 1200}},
        {cameras[1], 320, {320, 180}, {1280, 720}},
        // A preview never wider than the camera's own picture.
        {device("videotestsrc is-live=true ! video/x-raw,width=200,height=100,framerate=30/1"), 960, {200, 100},
            {200, 100}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.camera.source);
        auto camera = test.camera;
        // The hand-made camera gets its still size here, matching the 200x100 in its caps, since
        // no format choice filled it.
        if (camera.stillCaps.empty())
            camera.stillSize = {200, 100};
        Recorder recorder;
        QBCameraPipeline pipeline(camera, recorder.callbacks(), test.previewWidth);
        std::string error;
        ASSERT_TRUE(pipeline.start(&error)) << error;
        // Turns the GLib loop until three previews have come; the size and type checked are those
        // of the newest.
        ASSERT_TRUE(QBCameraRunUntil([&] { return recorder.previews >= 3; }));
        EXPECT_EQ(recorder.lastPreview.size(), test.preview);
        EXPECT_EQ(recorder.lastPreview.type(), CV_8UC4);

        // Two photographs in a row, the preview going on between them.
        for (int shot = 0; shot < 2; ++shot) {
            Capture capture;
            pipeline.capture(capture.completion());
            // capture sets the flag at once, before the loop turns, and it is clear again by the
            // time the completion has run.
            EXPECT_TRUE(pipeline.captureInProgress());
            ASSERT_TRUE(QBCameraRunUntil([&] { return capture.done; }));
            EXPECT_EQ(capture.error, "");
            EXPECT_EQ(capture.picture.size(), test.still);
            EXPECT_FALSE(pipeline.captureInProgress());
            const int before = recorder.previews;
            // More than one new preview after the capture is required, to show the preview stream
            // goes on after the photograph.
            ASSERT_TRUE(QBCameraRunUntil([&] { return recorder.previews > before + 1; }));
        }
        EXPECT_TRUE(recorder.failures.empty());
    }
}

TEST(QBCameraPipeline, ColoursArriveInPlaceInPreviewAndPhotograph)
{
    Recorder recorder;
    // The first test camera at preview width 320 gives 320x240 frames, which the bar positions are
    // read from.
    QBCameraPipeline pipeline(QBCameraCatalogue::testDevices()[0], recorder.callbacks(), 320);
    ASSERT_TRUE(pipeline.start());
    ASSERT_TRUE(QBCameraRunUntil([&] { return recorder.previews >= 2; }));
    expectColourBars(recorder.lastPreview);
    Capture capture;
    pipeline.capture(capture.completion());
    ASSERT_TRUE(QBCameraRunUntil([&] { return capture.done; }));
    ASSERT_FALSE(capture.picture.empty());
    expectColourBars(capture.picture);
}

TEST(QBCameraPipeline, SecondCaptureWhileOneWaitsIsRefused)
{
    Recorder recorder;
    QBCameraPipeline pipeline(QBCameraCatalogue::testDevices()[1], recorder.callbacks(), 160);
    ASSERT_TRUE(pipeline.start());
    Capture first, second;
    // The second request comes while the first still waits. Its completion runs inside capture
    // itself, with no picture and a non-empty reason. The first still finishes with the camera's
    // full 1280x720.
    pipeline.capture(first.completion());
    pipeline.capture(second.completion());
    EXPECT_TRUE(second.done);
    EXPECT_TRUE(second.picture.empty());
    EXPECT_FALSE(second.error.empty());
    ASSERT_TRUE(QBCameraRunUntil([&] { return first.done; }));
    EXPECT_EQ(first.picture.size(), cv::Size(1280, 720));
}

// Each row: a camera that fails in a way real ones do; the failure is
// reported once, a capture waiting for its frame ends with it, and later
// captures are refused.
TEST(QBCameraPipeline, CameraThatFailsReportsOnceAndEndsTheWaitingCapture)
{
    struct Case {
        const char* name;
        std::string source;
        bool captureWhileRunning;
    };
    const Case cases[] = {
        // One frame, then the second one fails: the capture asked for after
        // the first frame waits for a frame that never comes.
        {"fails mid-stream", "videotestsrc is-live=true ! video/x-raw,width=320,height=240,framerate=2/1 ! identity error-after=2",
            true},
        {"stream ends", "videotestsrc is-live=true num-buffers=3 ! video/x-raw,width=320,height=240,framerate=30/1", false},
        {"the catalogue's failing camera", QBCameraCatalogue::failingDevices()[0].source, false},
    };
    // For every row, a capture after the failure is refused at once, and no further failure or
    // preview arrives.
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        Recorder recorder;
        QBCameraPipeline pipeline(device(test.source), recorder.callbacks(), 160);
        ASSERT_TRUE(pipeline.start());
        ASSERT_TRUE(QBCameraRunUntil([&] { return recorder.previews >= 1; }));
        Capture waiting;
        // Only the row that fails on its second buffer, at two frames a second, leaves time
        // between the first preview and the failure for a capture to wait.
        if (test.captureWhileRunning)
            pipeline.capture(waiting.completion());
        // Waits for the failure callback; by then the pipeline reports not running. The waiting
        // capture must have ended with the very same reason string.
        ASSERT_TRUE(QBCameraRunUntil([&] { return !recorder.failures.empty(); }));
        EXPECT_FALSE(recorder.failures[0].empty());
        EXPECT_FALSE(pipeline.running());
        if (test.captureWhileRunning) {
            EXPECT_TRUE(waiting.done);
            EXPECT_TRUE(waiting.picture.empty());
            EXPECT_EQ(waiting.error, recorder.failures[0]);
        }
        Capture later;
        pipeline.capture(later.completion());
        EXPECT_TRUE(later.done);
        EXPECT_TRUE(later.picture.empty());
        // Nothing more after the failure.
        const int previews = recorder.previews;
        // Turns the loop for 0.3 seconds with a condition that never holds, so its false result is
        // expected. Any late failure or preview would show in the counts.
        QBCameraRunUntil([] { return false; }, 0.3);
        EXPECT_EQ(recorder.failures.size(), 1u);
        EXPECT_EQ(recorder.previews, previews);
    }
}

TEST(QBCameraPipeline, CameraThatIsNotThereDoesNotStart)
{
    Recorder recorder;
    // A missing device makes start itself return false with a reason, without turning the loop.
    // The default preview width is used.
    QBCameraPipeline pipeline(device("v4l2src device=/dev/no-such-camera"), recorder.callbacks());
    std::string error;
    EXPECT_FALSE(pipeline.start(&error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(pipeline.running());
    Capture capture;
    pipeline.capture(capture.completion());
    EXPECT_TRUE(capture.done);
    EXPECT_TRUE(capture.picture.empty());
}

TEST(QBCameraPipeline, DestroyedWhileCapturingReportsNothing)
{
    Recorder recorder;
    Capture capture;
    {
        QBCameraPipeline pipeline(QBCameraCatalogue::testDevices()[0], recorder.callbacks(), 160);
        ASSERT_TRUE(pipeline.start());
        ASSERT_TRUE(QBCameraRunUntil([&] { return recorder.previews >= 1; }));
        // The pipeline is destroyed with this capture pending and before the loop turns again.
        // Recorder and Capture outlive it, so a late callback would reach live objects and show in
        // the checks below.
        pipeline.capture(capture.completion());
    }
    const int previews = recorder.previews;
    QBCameraRunUntil([] { return false; }, 0.3);
    EXPECT_FALSE(capture.done);
    EXPECT_EQ(recorder.previews, previews);
}

// Each row: the caps a camera offers, the format chosen for photographs.
TEST(QBCameraDevice, StillFormatIsTheOneWithTheMostPixels)
{
    // GStreamer must be initialised before caps can be parsed from strings.
    ASSERT_TRUE(QBCameraCatalogue::initialiseGStreamer());
    struct Case {
        const char* caps;
        bool chosen;
        const char* stillCaps;
        cv::Size size;
        bool jpeg;
    };
    // Ranges and lists resolve to their largest values, for example 4096x2160 from the NV12
    // ranges. The chosen caps keep only media type, width and height; the YUY2 format field is
    // dropped. The 4000x3000 bayer entry is passed over for 800x600. With two 1280x720 entries,
    // the raw one is expected even though JPEG comes first. Audio caps give false, empty caps and
    // a default size.
    const Case cases[] = {
        {"video/x-raw,format=YUY2,width=640,height=480; image/jpeg,width=1920,height=1080", true,
            "image/jpeg,width=1920,height=1080", {1920, 1080}, true},
        {"image/jpeg,width=1280,height=720; video/x-raw,format=YUY2,width=1280,height=720", true,
            "video/x-raw,width=1280,height=720", {1280, 720}, false},
        {"video/x-raw,format=NV12,width=[16,4096],height=[16,2160]", true, "video/x-raw,width=4096,height=2160",
            {4096, 2160}, false},
        {"video/x-raw,format=YUY2,width={320,640},height={240,480}", true, "video/x-raw,width=640,height=480",
            {640, 480}, false},
        {"video/x-bayer,width=4000,height=3000; video/x-raw,width=800,height=600", true,
            "video/x-raw,width=800,height=600", {800, 600}, false},
        {"audio/x-raw,rate=48000", false, "", {}, false},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.caps);
        GstCaps* caps = gst_caps_from_string(test.caps);
        ASSERT_NE(caps, nullptr);
        QBCameraDevice camera;
        EXPECT_EQ(camera.chooseStillFormat(caps), test.chosen);
        EXPECT_EQ(camera.stillCaps, test.stillCaps);
        EXPECT_EQ(camera.stillSize, test.size);
        EXPECT_EQ(camera.stillIsJPEG, test.jpeg);
        // Each parsed caps is released after its row is checked.
        gst_caps_unref(caps);
    }
}

TEST(QBCameraCatalogue, EnvironmentChoosesTheCameras)
{
    const std::string variable = QBCameraCatalogue::environmentVariable();
    EXPECT_EQ(variable, "VELLORA_CAMERA");
    struct Case {
        const char* value;
        QBCameraCatalogue::Choice choice;
        size_t devices;  // (automatic: whatever the machine has)
    };
    // Values match regardless of case ("TEST" reads as test). An unrecognised value falls back to
    // Automatic, as does "auto".
    const Case cases[] = {
        {"test", QBCameraCatalogue::Choice::Test, 2},
        {"TEST", QBCameraCatalogue::Choice::Test, 2},
        {"failing", QBCameraCatalogue::Choice::Failing, 1},
        {"none", QBCameraCatalogue::Choice::None, 0},
        {"auto", QBCameraCatalogue::Choice::Automatic, 0},
        {"something else", QBCameraCatalogue::Choice::Automatic, 0},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.value);
        // The last argument overwrites any value left by the previous row.
        setenv(variable.c_str(), test.value, 1);
        EXPECT_EQ(QBCameraCatalogue::choiceFromEnvironment(), test.choice);
        // Under Automatic the count depends on the machine's cameras, so device counts are checked
        // only for the fixed choices.
        if (test.choice != QBCameraCatalogue::Choice::Automatic) {
            EXPECT_EQ(QBCameraCatalogue::devices().size(), test.devices);
        }
    }
    // Removing the variable must also read as Automatic, and leaves no setting behind for later
    // tests.
    unsetenv(variable.c_str());
    EXPECT_EQ(QBCameraCatalogue::choiceFromEnvironment(), QBCameraCatalogue::Choice::Automatic);
}

TEST(QBCameraCatalogue, SwitchOrderIsBackThenUnspecifiedThenFront)
{
    std::vector<QBCameraDevice> cameras(4);
    cameras[0] = {"front", QBCameraPosition::Front, "a", "", {}, false};
    cameras[1] = {"usb", QBCameraPosition::Unspecified, "b", "", {}, false};
    cameras[2] = {"back", QBCameraPosition::Back, "c", "", {}, false};
    cameras[3] = {"usb 2", QBCameraPosition::Unspecified, "d", "", {}, false};
    // The expected order puts the back camera first, then the unspecified ones in their input
    // order (usb before usb 2), then the front one.
    QBCameraCatalogue::sortByPosition(cameras);
    std::vector<std::string> order;
    for (const auto& camera : cameras)
        order.push_back(camera.name);
    EXPECT_EQ(order, (std::vector<std::string> {"back", "usb", "usb 2", "front"}));
}
