// The window in a real display server, checked from the inside: what it shows
// for a photograph and for a file it cannot open, how its layout follows its
// width, how the canvas keeps a valid zoom, draws only when asked and turns
// its input into navigation.
#include "QBKit/device/QBDevice.h"
#include "QBKit/texture/QBTexture.h"
#include "Vellora/app/VelloraApplication.h"
#include "Vellora/app/VelloraWindow.h"
#include "platform/gtk/QBGtkCanvas.h"

#include "VelloraDisplayTestSupport.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

namespace {

std::filesystem::path resources()
{
    const char* directory = std::getenv("VELLORA_TEST_RESOURCES");
    return directory ? directory : "apps/Vellora/resources";
}

std::filesystem::path demo()
{
    return resources() / "demo" / "astronaut.png";
}

class VelloraWindowTest : public ::testing::Test {
protected:
    static inline VelloraApplication* application = nullptr;

    static void SetUpTestSuite()
    {
        application = new VelloraApplication(G_APPLICATION_NON_UNIQUE);
        GError* error = nullptr;
        ASSERT_TRUE(g_application_register(G_APPLICATION(application->application()), nullptr, &error));
        ASSERT_TRUE(application->glContext()) << application->graphicsError();
    }
    static void TearDownTestSuite()
    {
        delete application;
        application = nullptr;
    }

    void SetUp() override { scratch_ = std::filesystem::temp_directory_path() / ("vellora-window-" + std::to_string(getpid())); }

    void TearDown() override
    {
        while (GList* windows = gtk_application_get_windows(GTK_APPLICATION(application->application())))
            gtk_window_destroy(GTK_WINDOW(windows->data));
        VelloraRunMainLoopUntil([] { return !g_main_context_pending(nullptr); }, 5);
        std::filesystem::remove_all(scratch_);
    }

    VelloraWindow* open(const std::filesystem::path& path, int width, int height)
    {
        VelloraWindow* window = VelloraWindow::create(GTK_APPLICATION(application->application()),
            application->glContext(), application->graphicsError());
        gtk_window_set_default_size(window->window(), width, height);
        window->openPhotograph(path);
        window->present();
        return window;
    }

    // Shown, drawn at least once, and no navigation under way.
    static bool settled(VelloraWindow* window)
    {
        QBGtkCanvas* canvas = window->canvas();
        if (window->state() == VelloraWindowState::Loading || !gtk_widget_get_mapped(GTK_WIDGET(window->window())))
            return false;
        if (window->state() != VelloraWindowState::Showing)
            return true;
        const auto& engine = canvas->view().navigator().engine();
        return canvas->frameCount() > 0 && !canvas->isRenderPending() && !engine.isMoving() && !engine.isDragging() && !engine.isZooming()
            && canvas->gtkFrameClock().handlerCount() == 0;
    }

    // Resizes the window so that its content is `width` x `height` (no less than its minimum)
    // and waits until the canvas drew at the new size. A mapped window keeps its size under
    // gtk_window_set_default_size, so the display server resizes it, as a user would.
    static bool resizeTo(VelloraWindow* window, int width, int height)
    {
        GtkWidget* widget = GTK_WIDGET(window->window());
        const auto xid = VelloraX11WindowOf(window->window());
        const auto geometry = xid ? VelloraWindowGeometryOf(*xid) : std::nullopt;
        if (!geometry)
            return false;
        // The X window holds the client-side decoration's frame besides the content.
        const int frameWidth = geometry->width - gtk_widget_get_width(widget);
        const int frameHeight = geometry->height - gtk_widget_get_height(widget);
        int minimumWidth = 0, minimumHeight = 0;
        gtk_widget_measure(widget, GTK_ORIENTATION_HORIZONTAL, -1, &minimumWidth, nullptr, nullptr, nullptr);
        const int expectedWidth = std::max(width, minimumWidth);
        gtk_widget_measure(widget, GTK_ORIENTATION_VERTICAL, expectedWidth, &minimumHeight, nullptr, nullptr, nullptr);
        const int expectedHeight = std::max(height, minimumHeight);
        if (!VelloraRunCommand({"xdotool", "windowsize", *xid, std::to_string(expectedWidth + frameWidth),
                std::to_string(expectedHeight + frameHeight)}))
            return false;
        QBGtkCanvas* canvas = window->canvas();
        auto done = [&] {
            const auto engineBounds = canvas->view().navigator().engine().boundsSize();
            return gtk_widget_get_width(widget) == expectedWidth && gtk_widget_get_height(widget) == expectedHeight
                && engineBounds.width == gtk_widget_get_width(canvas->widget())
                && engineBounds.height == std::max(1, gtk_widget_get_height(canvas->widget()))
                && window->layout() == VelloraLayoutForWidth(expectedWidth) && settled(window);
        };
        if (VelloraRunMainLoopUntil(done))
            return true;
        const auto engineBounds = canvas->view().navigator().engine().boundsSize();
        ADD_FAILURE() << "asked for " << expectedWidth << "x" << expectedHeight << ", window "
                      << gtk_widget_get_width(widget) << "x" << gtk_widget_get_height(widget) << ", canvas "
                      << gtk_widget_get_width(canvas->widget()) << "x" << gtk_widget_get_height(canvas->widget())
                      << ", view " << engineBounds.width << "x" << engineBounds.height << ", layout "
                      << (window->layout() == VelloraLayout::Phone ? "phone" : "tablet");
        return false;
    }

    std::filesystem::path writeScratch(const std::string& name, const std::string& bytes)
    {
        std::filesystem::create_directories(scratch_);
        const auto path = scratch_ / name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    // The fitted zoom for the canvas's size and the layout's padding.
    static double fittedZoom(VelloraWindow* window)
    {
        QBView& view = window->canvas()->view();
        const QBSize bounds = view.bounds();
        const double padding = VelloraCanvasPadding(window->layout());
        const QBSize content = view.contentSize();
        return std::min((bounds.width - 2 * padding) / content.width, (bounds.height - 2 * padding) / content.height);
    }

    std::filesystem::path scratch_;
};

// One frame of the view as the canvas draws it, read back (RGBA, top row first).
cv::Mat drawnFrame(QBGtkCanvas* canvas)
{
    canvas->makeCurrent();
    auto texture = canvas->view().snapshotView();
    cv::Mat frame = texture->matrix();
    cv::Mat upright;
    cv::flip(frame, upright, 0);
    return upright;
}

// Whether some label inside `widget` shows `text` (as displayed, after any markup).
bool showsText(GtkWidget* widget, const std::string& text)
{
    if (GTK_IS_LABEL(widget) && std::string(gtk_label_get_text(GTK_LABEL(widget))).find(text) != std::string::npos)
        return true;
    for (GtkWidget* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child)) {
        if (showsText(child, text))
            return true;
    }
    return false;
}

cv::Vec4b demoPixelAt(double x, double y)
{
    cv::Mat original = cv::imread(demo().string(), cv::IMREAD_COLOR);
    cv::Mat rgba;
    cv::cvtColor(original, rgba, cv::COLOR_BGR2RGBA);
    cv::Mat blurred;
    cv::blur(rgba, blurred, {5, 5});
    return blurred.at<cv::Vec4b>(static_cast<int>(y), static_cast<int>(x));
}

double colourDistance(cv::Vec4b a, cv::Vec4b b)
{
    return std::max({std::abs(a[0] - b[0]), std::abs(a[1] - b[1]), std::abs(a[2] - b[2])});
}

TEST_F(VelloraWindowTest, ThePhotographOpensFittedAndCentredOnTheCanvas)
{
    VelloraWindow* window = open(demo(), 1280, 800);
    ASSERT_TRUE(VelloraRunMainLoopUntil([&] { return settled(window); }));
    ASSERT_EQ(window->state(), VelloraWindowState::Showing) << window->messageDescription();
    EXPECT_STREQ(gtk_window_get_title(window->window()), "astronaut.png \u2014 Vellora");
    GtkWidget* stack = gtk_widget_get_parent(window->canvas()->widget());
    EXPECT_STREQ(gtk_stack_get_visible_child_name(GTK_STACK(stack)), "canvas");
    ASSERT_TRUE(window->photographTexture());
    EXPECT_EQ(window->photographTexture()->size(), (QBSize {512, 512}));

    QBView& view = window->canvas()->view();
    EXPECT_EQ(view.navigationMode(), QBNavigationMode::Full);
    EXPECT_NEAR(view.zoomScale(), fittedZoom(window), 1e-9);
    EXPECT_NEAR(view.zoomScale(), view.minimumZoomScale(), 1e-9);
    const QBRect visible = view.visibleContentRect();
    EXPECT_NEAR(visible.x + visible.width / 2, 256, 1e-6);
    EXPECT_NEAR(visible.y + visible.height / 2, 256, 1e-6);

    // Drawn with this display's context: the portrait in the middle, canvas grey at the edge.
    const cv::Mat frame = drawnFrame(window->canvas());
    ASSERT_FALSE(frame.empty());
    const cv::Vec4b centre = frame.at<cv::Vec4b>(frame.rows / 2, frame.cols / 2);
    EXPECT_LE(colourDistance(centre, demoPixelAt(256, 256)), 16);
    const cv::Vec4b edge = frame.at<cv::Vec4b>(frame.rows / 2, 2);
    const int grey = static_cast<int>(std::lround(QBGtkCanvas::kBackgroundGrey * 255));
    EXPECT_LE(colourDistance(edge, cv::Vec4b(grey, grey, grey, 255)), 1);
}

TEST_F(VelloraWindowTest, AFileThatCannotBeOpenedShowsWhyInsteadOfAPhotograph)
{
    std::filesystem::create_directories(scratch_ / "Holiday.png");
    struct Case {
        std::filesystem::path path;
        std::string expected;
    };
    const Case cases[] = {
        {scratch_ / "missing.jpg", "\u201Cmissing.jpg\u201D does not exist."},
        {writeScratch("letter.jpg", "Dear Ada, ..."), "\u201Cletter.jpg\u201D is not a picture Vellora can read."},
        {writeScratch("empty.png", ""), "\u201Cempty.png\u201D is empty."},
        {scratch_ / "Holiday.png", "\u201CHoliday.png\u201D is a folder, not a photograph."},
        // Shown as written, not read as markup.
        {scratch_ / "Tom & <i>Jerry.jpg", "\u201CTom & <i>Jerry.jpg\u201D does not exist."},
    };
    for (const Case& c : cases) {
        VelloraWindow* window = open(c.path, 900, 700);
        ASSERT_TRUE(VelloraRunMainLoopUntil([&] { return settled(window); })) << c.path;
        EXPECT_EQ(window->state(), VelloraWindowState::Failed) << c.path;
        EXPECT_EQ(window->messageTitle(), VelloraWindow::kCannotOpenTitle);
        EXPECT_EQ(window->messageDescription().rfind(c.expected, 0), 0u) << window->messageDescription();

        GtkWidget* stack = gtk_widget_get_parent(window->canvas()->widget());
        EXPECT_STREQ(gtk_stack_get_visible_child_name(GTK_STACK(stack)), "message");
        GtkWidget* page = gtk_stack_get_visible_child(GTK_STACK(stack));
        EXPECT_STREQ(gtk_widget_get_name(page), "photo-error");
        EXPECT_TRUE(showsText(page, "Cannot open this photograph"));
        EXPECT_TRUE(showsText(page, c.expected)) << c.path;
        EXPECT_STREQ(gtk_window_get_title(window->window()), "Vellora");
        EXPECT_FALSE(window->photographTexture());
        EXPECT_FALSE(g_action_group_get_action_enabled(G_ACTION_GROUP(window->window()), "zoom-fit"));
        gtk_window_destroy(window->window());
    }
}

TEST_F(VelloraWindowTest, TheLayoutFollowsTheWindowWidth)
{
    VelloraWindow* window = open(demo(), 1280, 800);
    ASSERT_TRUE(VelloraRunMainLoopUntil([&] { return settled(window); }));
    GtkWidget* title = adw_header_bar_get_title_widget(ADW_HEADER_BAR(gtk_widget_get_first_child(
        gtk_widget_get_first_child(adw_application_window_get_content(ADW_APPLICATION_WINDOW(window->window()))))));
    ASSERT_TRUE(ADW_IS_WINDOW_TITLE(title));

    struct Case {
        int width;
        VelloraLayout layout;
        double padding;
        const char* subtitle;
    };
    const Case cases[] = {
        {1200, VelloraLayout::Tablet, 16, "512 \u00D7 512"},
        {400, VelloraLayout::Phone, 0, ""},
        {599, VelloraLayout::Phone, 0, ""},
        {600, VelloraLayout::Tablet, 16, "512 \u00D7 512"},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(resizeTo(window, c.width, 700)) << c.width;
        EXPECT_EQ(window->layout(), c.layout) << c.width;
        EXPECT_EQ(window->canvas()->view().padding(), c.padding) << c.width;
        EXPECT_STREQ(adw_window_title_get_subtitle(ADW_WINDOW_TITLE(title)), c.subtitle) << c.width;
        EXPECT_STREQ(adw_window_title_get_title(ADW_WINDOW_TITLE(title)), "astronaut.png");
        // Still fitted after every change of size and padding.
        EXPECT_NEAR(window->canvas()->view().zoomScale(), fittedZoom(window), 1e-9) << c.width;
    }
}

TEST_F(VelloraWindowTest, TinyAndHugeWindowsKeepAValidZoom)
{
    VelloraWindow* window = open(demo(), 1280, 800);
    ASSERT_TRUE(VelloraRunMainLoopUntil([&] { return settled(window); }));
    QBView& view = window->canvas()->view();
    auto checkValid = [&](const std::string& when) {
        const double zoom = view.zoomScale();
        EXPECT_TRUE(std::isfinite(zoom) && zoom > 0) << when << ": " << zoom;
        EXPECT_GE(zoom, view.minimumZoomScale() * (1 - 1e-9)) << when;
        EXPECT_LE(zoom, view.maximumZoomScale() * (1 + 1e-9)) << when;
        const QBRect visible = view.visibleContentRect();
        EXPECT_TRUE(std::isfinite(visible.x) && std::isfinite(visible.y) && visible.width > 0 && visible.height > 0)
            << when;
        EXPECT_FALSE(visible.intersection(view.contentBounds()).isEmpty()) << when;
    };
    // GTK keeps windows within the monitor; the display of these tests is 2560 x 1600.
    const std::pair<int, int> sizes[] = {{200, 150}, {2500, 1500}, {1200, 700}};
    // At the fitted zoom the picture stays fitted; zoomed in, the zoom stays within the limits.
    for (bool zoomedIn : {false, true}) {
        if (zoomedIn) {
            window->canvas()->makeCurrent();
            view.navigator().engine().zoomToScale(view.minimumZoomScale() * 9, {100, 100}, false);
        }
        for (const auto& [width, height] : sizes) {
            const std::string when = std::to_string(width) + "x" + std::to_string(height) + (zoomedIn ? " zoomed" : "");
            ASSERT_TRUE(resizeTo(window, width, height)) << when;
            checkValid(when);
            if (!zoomedIn) {
                EXPECT_NEAR(view.zoomScale(), fittedZoom(window), 1e-9) << when;
            }
        }
    }
}

TEST_F(VelloraWindowTest, DoubleTapsThroughTheCanvasInputCycleTheZoomLevels)
{
    VelloraWindow* window = open(demo(), 1280, 800);
    ASSERT_TRUE(VelloraRunMainLoopUntil([&] { return settled(window); }));
    QBGtkCanvas* canvas = window->canvas();
    QBView& view = canvas->view();
    const double fitted = view.minimumZoomScale();
    const QBSize bounds = view.bounds();
    const QBInputPoint centre {bounds.width / 2, bounds.height / 2};

    auto doubleTap = [&] {
        QBTouchSource& input = canvas->touchSource();
        const double t = canvas->frameClock().now();
        input.pointerPress(QBPointerButton::Primary, centre, t);
        input.pointerRelease(QBPointerButton::Primary, centre, t + 0.05);
        input.pointerPress(QBPointerButton::Primary, centre, t + 0.15);
        input.pointerRelease(QBPointerButton::Primary, centre, t + 0.2);
    };
    for (double level : {3.0, 9.0, 1.0}) {
        doubleTap();
        // The zoom animates on the canvas's frame clock.
        ASSERT_TRUE(VelloraRunMainLoopUntil([&] { return settled(window); })) << level;
        EXPECT_NEAR(view.zoomScale() / fitted, level, 1e-6);
    }
}

TEST_F(VelloraWindowTest, TheZoomActionsZoomAboutTheMiddleAndFitBack)
{
    VelloraWindow* window = open(demo(), 1200, 700);
    ASSERT_TRUE(VelloraRunMainLoopUntil([&] { return settled(window); }));
    QBView& view = window->canvas()->view();
    const double fitted = view.minimumZoomScale();
    auto activate = [&](const char* action) {
        g_action_group_activate_action(G_ACTION_GROUP(window->window()), action, nullptr);
        return VelloraRunMainLoopUntil([&] { return settled(window); });
    };
    ASSERT_TRUE(activate("zoom-in"));
    ASSERT_TRUE(activate("zoom-in"));
    EXPECT_NEAR(view.zoomScale() / fitted, 2.25, 1e-6);
    const QBRect visible = view.visibleContentRect();
    EXPECT_NEAR(visible.x + visible.width / 2, 256, 1e-6);
    EXPECT_NEAR(visible.y + visible.height / 2, 256, 1e-6);
    ASSERT_TRUE(activate("zoom-out"));
    EXPECT_NEAR(view.zoomScale() / fitted, 1.5, 1e-6);
    ASSERT_TRUE(activate("zoom-fit"));
    EXPECT_NEAR(view.zoomScale(), fitted, 1e-9);
    // Never smaller than fitted.
    ASSERT_TRUE(activate("zoom-out"));
    EXPECT_NEAR(view.zoomScale(), fitted, 1e-9);
}

TEST_F(VelloraWindowTest, TheCanvasDrawsOnlyWhenAskedAndItsClockRunsOnlyWhileListenedTo)
{
    VelloraWindow* window = open(demo(), 1024, 700);
    ASSERT_TRUE(VelloraRunMainLoopUntil([&] { return settled(window); }));
    QBGtkCanvas* canvas = window->canvas();
    QBGtkFrameClock& clock = canvas->gtkFrameClock();
    EXPECT_FALSE(clock.isRunning());

    // Frames go on (another tick callback asks for them), with overlay redraws on each.
    struct Probe {
        QBGtkCanvas* canvas;
        int frames = 0;
    } probe {canvas};
    const guint probeId = gtk_widget_add_tick_callback(GTK_WIDGET(canvas->glArea()),
        [](GtkWidget*, GdkFrameClock*, gpointer data) -> gboolean {
            auto* p = static_cast<Probe*>(data);
            ++p->frames;
            p->canvas->requestOverlayRedraw();
            return G_SOURCE_CONTINUE;
        },
        &probe, nullptr);

    const unsigned framesBefore = canvas->frameCount();
    int ticks = 0;
    const auto handler = clock.addTickHandler([&](double dt, double now) {
        EXPECT_GT(dt, 0);
        EXPECT_LE(now, clock.now());
        ++ticks;
    });
    EXPECT_TRUE(clock.isRunning());
    ASSERT_TRUE(VelloraRunMainLoopUntil([&] { return ticks >= 3; }));
    clock.removeTickHandler(handler);
    EXPECT_FALSE(clock.isRunning());
    const int ticksAtRemoval = ticks;
    const int probeFrames = probe.frames;
    ASSERT_TRUE(VelloraRunMainLoopUntil([&] { return probe.frames >= probeFrames + 5; }));
    EXPECT_EQ(ticks, ticksAtRemoval);
    // Neither the frames nor the overlay redraws made the GL area draw.
    EXPECT_EQ(canvas->frameCount(), framesBefore);

    // One request, one frame.
    canvas->requestRender();
    ASSERT_TRUE(VelloraRunMainLoopUntil([&] { return canvas->frameCount() > framesBefore; }));
    const int framesAtRender = probe.frames;
    ASSERT_TRUE(VelloraRunMainLoopUntil([&] { return probe.frames >= framesAtRender + 5; }));
    EXPECT_EQ(canvas->frameCount(), framesBefore + 1);
    gtk_widget_remove_tick_callback(GTK_WIDGET(canvas->glArea()), probeId);
}

}  // namespace
