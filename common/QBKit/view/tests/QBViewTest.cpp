/*
 * Exercises QBView on an off-screen host whose clock drives every animation, with a recording
 * delegate standing in for the tool. Each test builds a canvas, feeds synthetic touches through a
 * touch source or sets the zoom directly, then checks geometry, rendered pixels or what reached
 * the delegate. The tests cover fitting, double-tap levels, how navigation modes route touches,
 * merging of changed rectangles, filtering and pixel grid thresholds, degenerate window sizes,
 * carrying state between views, and redraws deferred while the application is in the background.
 */
#include "common/QBKit/app/QBHeadlessApplication.h"
#include "common/QBKit/device/QBDevice.h"
#include "common/QBKit/testing/QBTestEnvironment.h"
#include "common/QBKit/texture/QBCachedTexture.h"
#include "common/QBKit/view/QBOffscreenViewHost.h"
#include "common/QBKit/view/QBView.h"

#include "common/QBKit/input/QBTouchSource.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Acts as both draw delegate and touch delegate, so a test can see which content rectangles the
// view asked to render and which touch phases got past navigation to the tool.
struct RecordingDelegate : QBViewDrawDelegate, QBTouchDelegate {
    std::vector<QBRect> contentRects;
    std::vector<QBTouchPhase> touchPhases;
    void qbViewDrawContentInRect(QBView&, const QBRect& rect) override { contentRects.push_back(rect); }
    void touchesBegan(const std::vector<QBTouch>&, const QBTouchEvent&) override { touchPhases.push_back(QBTouchPhase::Began); }
    void touchesMoved(const std::vector<QBTouch>&, const QBTouchEvent&) override { touchPhases.push_back(QBTouchPhase::Moved); }
    void touchesEnded(const std::vector<QBTouch>&, const QBTouchEvent&) override { touchPhases.push_back(QBTouchPhase::Ended); }
    void touchesCancelled(const std::vector<QBTouch>&, const QBTouchEvent&) override
    {
        touchPhases.push_back(QBTouchPhase::Cancelled);
    }
};

// A canvas of `bounds` points over a picture of `content` points. The host
// draws at `scale` pixels per point, so large contents stay cheap to render.
class QBViewTest : public QBGLTest {
protected:
    // The picture holds content × scale pixels, e.g. 2000 × 1000 points at 0.25 gives a 500 × 250
    // Mat. The device scale is set to `scale` only around setup, so the view reads those pixels
    // back as `content` points, and is then restored to 1.0.
    void build(QBSize bounds, QBSize content, double scale, const cv::Scalar& colour = cv::Scalar(200, 120, 60, 255))
    {
        QBScopedDevice deviceScale(4096);
        host = std::make_unique<QBOffscreenViewHost>(bounds, scale);
        view = std::make_unique<QBView>(*host);
        host->setView(view.get());
        picture = cv::Mat(int(content.height * scale), int(content.width * scale), CV_8UC4, colour);
        texture = QBCachedTexture::createWithMat(picture);
        QBDevice::currentDevice().setGlkContentScaleFactor(scale);
        view->setupWithContentTexture(texture);
        QBDevice::currentDevice().setGlkContentScaleFactor(1.0);
        view->drawDelegate = &delegate;
        view->setTouchDelegate(&delegate);
        // Created last because it feeds touches into the finished view.
        source = std::make_unique<QBTouchSource>(*view);
    }

    // A 50 ms touch followed by a 0.1 s clock skip, so two calls in a row land close enough
    // together to act as a double tap.
    void tap(QBInputPoint at)
    {
        const double now = host->clock().now();
        source->touchBegin(1, at, now);
        source->touchEnd(1, at, now + 0.05);
        host->clock().skip(0.1);
    }

    // Steps the host clock until navigation stops moving, giving up after 5 seconds.
    void settle() { host->clock().runUntil([&] { return !view->state().animationActive; }, 5.0); }

    std::unique_ptr<QBOffscreenViewHost> host;
    std::unique_ptr<QBView> view;
    std::unique_ptr<QBTouchSource> source;
    std::shared_ptr<QBTexture> texture;
    cv::Mat picture;
    RecordingDelegate delegate;
};

TEST_F(QBViewTest, FitsAndCentresTheContent)
{
    // Fitted zoom is min(1024 / 2000, 768 / 1000) = 0.512. That puts 1024 × 512 points on screen,
    // with (768 − 512) / 2 = 128 points above the picture.
    build({1024, 768}, {2000, 1000}, 0.25);
    EXPECT_NEAR(view->minimumZoomScale(), 0.512, 1e-9);
    EXPECT_NEAR(view->zoomScale(), 0.512, 1e-9);
    // The picture is 1024 x 512 points on screen, centred vertically.
    const QBRect onScreen = view->overlayTransform().apply(view->contentBounds());
    EXPECT_NEAR(onScreen.x, 0, 1e-6);
    EXPECT_NEAR(onScreen.y, 128, 1e-6);
    EXPECT_NEAR(onScreen.height, 512, 1e-6);

    host->renderNow();
    // The host draws at 0.25 pixels per point, so row 96, column 128 is the centre, and row 10 (40
    // points down) lies above the picture, which starts at 128.
    const cv::Mat frame = host->readFrame();  // 256 x 192 pixels
    EXPECT_EQ(frame.at<cv::Vec4b>(96, 128), cv::Vec4b(200, 120, 60, 255)) << "picture in the middle";
    EXPECT_NE(frame.at<cv::Vec4b>(10, 128), cv::Vec4b(200, 120, 60, 255)) << "background above it";
}

TEST_F(QBViewTest, ContentFittingAboveTheMaximumRaisesIt)
{
    // Fitting 20 × 10 into 1000 × 1000 needs min(50, 100) = 50, beyond kMaximumZoomScale (20), so
    // the maximum must rise to meet the fitted zoom.
    build({1000, 1000}, {20, 10}, 1);
    EXPECT_NEAR(view->minimumZoomScale(), 50, 1e-9);
    EXPECT_GE(view->maximumZoomScale(), 50);
}

TEST_F(QBViewTest, DoubleTapsCycleThroughTheLevels)
{
    build({1024, 768}, {2000, 1000}, 0.25);
    view->setNavigationMode(QBNavigationMode::Full);
    // Each level multiplies by three here: 0.512 × 3 = 1.536, × 3 = 4.608, and the next double tap
    // wraps back to the fitted zoom.
    const double expected[] = {1.536, 4.608, 0.512};
    for (double level : expected) {
        tap({512, 384});
        tap({512, 384});
        settle();
        EXPECT_NEAR(view->zoomScale(), level, 1e-6);
    }
    // After a pinch to an in-between zoom, a double tap goes back to the fitted zoom.
    view->navigator().engine().setZoomScale(2.0, false);
    tap({512, 384});
    tap({512, 384});
    settle();
    EXPECT_NEAR(view->zoomScale(), 0.512, 1e-6);
}

TEST_F(QBViewTest, NavigationModesDecideWhoGetsTheTouches)
{
    struct Case {
        QBNavigationMode mode;
        bool oneFingerReachesTheTool;
        bool oneFingerPans;
    };
    const Case cases[] = {
        {QBNavigationMode::None, true, false},
        {QBNavigationMode::Full, false, true},
        // A drag that becomes a pan is held back from the tool, then never delivered.
        {QBNavigationMode::OneFinger, false, true},
        {QBNavigationMode::TwoFingers, true, false},
    };
    for (const auto& c : cases) {
        build({400, 300}, {800, 600}, 0.5);
        // Fitted zoom is 0.5; at 2.0 the picture overflows the view, so a one-finger drag has room
        // to pan.
        view->navigator().engine().setZoomScale(2.0, false);
        view->setNavigationMode(c.mode);
        const QBRect before = view->visibleContentRect();
        double now = host->clock().now();
        source->touchBegin(1, {200, 150}, now);
        // Drags left by 8 points every 16 ms, 80 points in all, flushing each step so every move
        // is delivered separately.
        for (int i = 1; i <= 10; ++i) {
            source->touchUpdate(1, {200.0 - 8 * i, 150}, now + 0.016 * i);
            source->flush();
        }
        source->touchEnd(1, {120, 150}, now + 0.2);
        host->clock().advance(1.0);
        settle();
        // The tool counts as reached only if it saw a Began phase.
        const bool reached = std::count(delegate.touchPhases.begin(), delegate.touchPhases.end(), QBTouchPhase::Began) > 0;
        EXPECT_EQ(reached, c.oneFingerReachesTheTool) << int(c.mode);
        EXPECT_EQ(view->visibleContentRect().x != before.x, c.oneFingerPans) << int(c.mode);
        // The delegate is a fixture member that outlives each build, so its record is cleared
        // before the next case.
        delegate.touchPhases.clear();
    }
}

TEST_F(QBViewTest, TwoFingersPanWhileOneFingerPaintsInTwoFingerMode)
{
    build({400, 300}, {800, 600}, 0.5);
    // Zoomed past the fit so that a two-finger pan can move the visible rectangle.
    view->navigator().engine().setZoomScale(2.0, false);
    view->setNavigationMode(QBNavigationMode::TwoFingers);
    const QBRect before = view->visibleContentRect();
    double now = host->clock().now();
    source->touchBegin(1, {150, 150}, now);
    source->touchBegin(2, {250, 150}, now);
    for (int i = 1; i <= 10; ++i) {
        source->touchUpdate(1, {150.0 - 6 * i, 150}, now + 0.016 * i);
        source->touchUpdate(2, {250.0 - 6 * i, 150}, now + 0.016 * i);
        source->flush();
    }
    source->touchEnd(1, {90, 150}, now + 0.2);
    source->touchEnd(2, {190, 150}, now + 0.2);
    settle();
    // Fingers moving left drag the picture left, which moves the visible content rectangle toward
    // larger x.
    EXPECT_GT(view->visibleContentRect().x, before.x) << "two fingers panned";
}

TEST_F(QBViewTest, ChangedContentIsRenderedOnceAsTheUnionOfItsRectangles)
{
    build({400, 300}, {400, 300}, 1);
    // Renders once first so anything left pending from setup is flushed before the rectangles are
    // marked.
    host->renderNow();
    view->setNeedsDisplayContentInRect({10, 10, 20, 20});
    view->setNeedsDisplayContentInRect({50, 40, 10, 10});
    view->setNeedsDisplayContentInRect({390, 290, 50, 50});  // clipped to the content
    ASSERT_TRUE(host->renderIfRequested());
    ASSERT_EQ(delegate.contentRects.size(), 1u);
    // The three rectangles span x 10 to 400 and y 10 to 300 once the last one is clipped to the
    // 400 × 300 content. That gives {10, 10, 390, 290}, rendered in one call.
    EXPECT_EQ(delegate.contentRects[0], (QBRect {10, 10, 390, 290}));
    // The pending rectangle is emptied by the render, so the next frame asks for no content.
    EXPECT_TRUE(view->contentRectToDraw().isEmpty());
    host->renderNow();
    EXPECT_EQ(delegate.contentRects.size(), 1u) << "nothing pending, nothing rendered";
}

TEST_F(QBViewTest, NavigationRendersNoContent)
{
    build({400, 300}, {800, 600}, 0.5);
    view->setNavigationMode(QBNavigationMode::Full);
    view->navigator().engine().setZoomScale(3.0, false);
    host->renderNow();
    // Taken after a first render, so only content rendered during the pan and its deceleration
    // would count.
    const unsigned before = view->contentRenderCount();
    double now = host->clock().now();
    source->touchBegin(1, {200, 150}, now);
    for (int i = 1; i <= 20; ++i) {
        source->touchUpdate(1, {200.0 - 5 * i, 150.0 - 3 * i}, now + 0.016 * i);
        source->flush();
        host->renderIfRequested();
    }
    source->touchEnd(1, {100, 90}, now + 0.4);
    // Sixty clock steps let the fling decelerate, rendering whenever the view requested it.
    for (int i = 0; i < 60; ++i) {
        host->clock().step();
        host->renderIfRequested();
    }
    EXPECT_GT(host->renderRequests(), 20u) << "the pan redrew frames";
    EXPECT_EQ(view->contentRenderCount(), before);
}

TEST_F(QBViewTest, PixelGridAndFilteringFollowTheZoom)
{
    // A white picture makes any grid line show up as a darker pixel.
    build({200, 200}, {100, 100}, 1, cv::Scalar(255, 255, 255, 255));
    struct Case {
        double zoom;
        GLenum filter;
        bool grid;
    };
    // Zoom 3 is not above kNearestFilteringAboveZoom (3), so filtering stays linear. Zoom 4 is
    // above it but not above kPixelGridAboveZoom (5), so there is no grid. Zoom 10 passes both
    // thresholds.
    for (const auto& c : {Case {3.0, GL_LINEAR, false}, Case {4.0, GL_NEAREST, false}, Case {10.0, GL_NEAREST, true}}) {
        view->navigator().engine().setZoomScale(c.zoom, false);
        host->renderNow();
        EXPECT_EQ(texture->magFilterInterpolation(), c.filter) << c.zoom;
        const cv::Mat frame = host->readFrame();
        // An 80 × 80 pixel patch at the frame's centre, inside the picture at every tested zoom;
        // any channel-0 value below 250 means a grid line was drawn.
        cv::Mat centre = frame(cv::Rect(60, 60, 80, 80)), grey;
        cv::extractChannel(centre, grey, 0);
        double darkest = 0;
        cv::minMaxLoc(grey, &darkest);
        EXPECT_EQ(darkest < 250, c.grid) << "zoom " << c.zoom << " darkest " << darkest;
    }
}

TEST_F(QBViewTest, ExtremeWindowSizesKeepAValidZoom)
{
    build({400, 300}, {800, 600}, 0.5);
    // A 0 × 0 window leaves nothing to fit into, yet the zoom must stay finite, positive and
    // within the maximum. The final 400 × 300 brings back the fitted zoom of 0.5.
    for (const QBSize size : {QBSize {0, 0}, QBSize {1, 1}, QBSize {20000, 100}, QBSize {400, 300}}) {
        host->resize(size);
        EXPECT_TRUE(std::isfinite(view->zoomScale())) << size.width;
        EXPECT_GT(view->zoomScale(), 0) << size.width;
        EXPECT_LE(view->zoomScale(), view->maximumZoomScale() + 1e-9);
    }
    EXPECT_NEAR(view->zoomScale(), 0.5, 1e-9) << "back to the fitted zoom";
}

TEST_F(QBViewTest, StateCarriesThePlaceToTheNextView)
{
    build({400, 300}, {800, 600}, 0.5);
    // A 200 × 150 rectangle filling a 400 × 300 view means zoom 2.0.
    view->zoomToRect({100, 100, 200, 150}, false);
    const QBViewState saved = view->state();
    QBOffscreenViewHost otherHost({400, 300}, 0.5);
    QBView other(otherHost);
    // The second view is set up at the same 0.5 scale, so it reads the shared texture at the same
    // 800 × 600 points.
    QBDevice::currentDevice().setGlkContentScaleFactor(0.5);
    other.setupWithContentTexture(texture, saved);
    QBDevice::currentDevice().setGlkContentScaleFactor(1.0);
    EXPECT_NEAR(other.zoomScale(), view->zoomScale(), 1e-9);
    EXPECT_NEAR(other.visibleContentRect().x, view->visibleContentRect().x, 1e-6);
}

TEST_F(QBViewTest, ARestoredStateThatWasMovingFinishesItsMotion)
{
    // Taken at three times the fitted zoom; on a canvas that bounces back to
    // the fitted zoom, a state taken in motion settles there, a state taken
    // at rest stays where it was.
    build({400, 300}, {800, 600}, 0.5);
    // A 266.67 × 200 rectangle fills 400 × 300 at zoom 1.5, three times the fitted 0.5.
    view->zoomToRect({200, 150, 400 / 1.5, 300 / 1.5}, false);
    ASSERT_NEAR(view->zoomScale(), 1.5, 1e-9);
    for (bool moving : {true, false}) {
        SCOPED_TRACE(moving ? "taken in motion" : "taken at rest");
        QBViewState saved = view->state();
        // Forced either way, so the two cases differ only in whether the state was in motion.
        saved.animationActive = moving;
        QBOffscreenViewHost otherHost({400, 300}, 0.5);
        QBView other(otherHost);
        other.setAlwaysBouceToMinZoomScale(true);
        QBDevice::currentDevice().setGlkContentScaleFactor(0.5);
        other.setupWithContentTexture(texture, saved);
        QBDevice::currentDevice().setGlkContentScaleFactor(1.0);
        EXPECT_NEAR(other.zoomScale(), 1.5, 1e-9) << "it starts where the state was";
        EXPECT_EQ(other.state().animationActive, moving);

        otherHost.clock().runUntil([&] { return !other.state().animationActive; }, 5.0);
        EXPECT_NEAR(other.zoomScale(), moving ? other.minimumZoomScale() : 1.5, 1e-6);
        // A 300-point-high view at zoom z shows 300 / z content points, e.g. 600 (the whole
        // picture) once it settles at 0.5.
        EXPECT_NEAR(other.visibleContentRect().height, 300 / other.zoomScale(), 1e-6)
            << "the frames carried the motion to the visible rectangle";
    }
}

TEST_F(QBViewTest, ARedrawDeferredInTheBackgroundFindsItsViewOrNothing)
{
    QBHeadlessApplication& application = headlessApplication();
    for (bool viewStays : {true, false}) {
        SCOPED_TRACE(viewStays ? "the view stays" : "the view goes while away");
        build({200, 150}, {200, 150}, 1);
        const size_t queued = application.safeOperationCount();
        application.applicationDidEnterBackground();
        ASSERT_FALSE(application.inForeground());
        // Frames asked for in the background are not drawn; a redraw is queued as an operation for
        // the return to the foreground.
        host->renderNow();
        host->renderNow();
        EXPECT_EQ(application.safeOperationCount(), queued + 1) << "one redraw waits, however many frames were asked";
        const unsigned requests = host->renderRequests();
        if (!viewStays) {
            // The touch source and the host both refer to the view, so they let go of it before it
            // is destroyed.
            source.reset();
            host->setView(nullptr);
            view.reset();
        }
        application.applicationWillEnterForeground();
        ASSERT_TRUE(application.waitUntilInForeground());
        EXPECT_EQ(application.safeOperationCount(), queued);
        // The queued redraw requests one render if its view still exists, and none if the view was
        // destroyed in the meantime.
        EXPECT_EQ(host->renderRequests() - requests, viewStays ? 1u : 0u);
    }
}

}  // namespace
