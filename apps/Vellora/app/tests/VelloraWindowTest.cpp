// The editor window in a real display server, checked from the inside: the
// welcome page on a first start, a demo photo opened onto the canvas, a tool
// presented with its own chrome and cancelled or accepted into the history,
// the layout following the width, a damaged file answered with an alert, and
// the window going out of sight and back keeping the picture, and exporting:
// the share menu, saving with the keys, Save As and mail.
#include "common/QBExport/QBExportMethod.h"
#include "common/QBExport/QBExportSettings.h"
#include "common/QBKit/base/QBLogger.h"
#include "common/QBKit/texture/QBTexture.h"
#include "common/QBKit/device/QBDevice.h"
#include "common/QBKit/testing/QBTestEnvironment.h"
#include "common/QBKit/tools/QBFeatureViewController.h"
#include "common/QBKit/tools/QBPaintableFeatureViewController.h"
#include "common/QBKit/undo/QBUndoQueue.h"
#include "apps/Vellora/app/VelloraApplication.h"
#include "apps/Vellora/app/VelloraEditorChromeView.h"
#include "apps/Vellora/app/VelloraShareMenuView.h"
#include "apps/Vellora/app/VelloraWindow.h"
#include "apps/Vellora/chrome/VelloraDemoPhotoHelpContainerView.h"
#include "apps/Vellora/chrome/VelloraHelpPage.h"
#include "apps/Vellora/chrome/VelloraTipBalloon.h"
#include "apps/Vellora/chrome/VelloraToolChromeView.h"
#include "apps/Vellora/editor/VelloraViewController.h"
#include "apps/Vellora/export/BeforeAfterLayout.h"
#include "apps/Vellora/session/VelloraState.h"
#include "apps/Vellora/tools/VelloraToolTable.h"
#include "apps/Vellora/gtk/QBGtkCanvas.h"
#include "platform/gl/QBGL.h"

#include "apps/Vellora/gtk/testing/VelloraDisplayTestSupport.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <gio/gunixfdlist.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// One VelloraApplication serves every test in the suite and is created once. Each test opens its
// own window. TearDown destroys the windows, brings the application back to the foreground and
// clears the shared session, so the next test starts on the welcome page.
class VelloraWindowTest : public ::testing::Test {
protected:
    // Created in SetUpTestSuite and deleted in TearDownTestSuite; shared by all tests of the
    // suite.
    static inline VelloraApplication* application = nullptr;
    // The temporary home whose XDG folders the application reads and writes; the pid in its name
    // keeps parallel runs apart.
    static inline fs::path home;

    static void SetUpTestSuite()
    {
        // A home of the test's own: no stored session, no user defaults of anybody's.
        home = fs::temp_directory_path() / ("vellora-window-" + std::to_string(getpid()));
        // Cleared first so leftovers from an earlier run with the same pid cannot bring back a
        // stored session.
        fs::remove_all(home);
        // The variables are overwritten before the application exists, so every path it derives
        // from them lands under `home`.
        for (const char* variable : {"XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_STATE_HOME"}) {
            const fs::path directory = home / variable;
            fs::create_directories(directory);
            setenv(variable, directory.c_str(), 1);
        }
        // G_APPLICATION_NON_UNIQUE keeps GApplication from handing the start over to another
        // running instance.
        application = new VelloraApplication(G_APPLICATION_NON_UNIQUE);
        GError* error = nullptr;
        // The application has to be registered before windows can be presented through it.
        ASSERT_TRUE(g_application_register(G_APPLICATION(application->application()), nullptr, &error));
        // Every window test draws with GL, so a missing context ends the suite setup and reports
        // the graphics error.
        ASSERT_TRUE(application->glContext()) << application->graphicsError();
    }
    static void TearDownTestSuite()
    {
        // Deleted only after every test's TearDown has destroyed its windows.
        delete application;
        application = nullptr;
        fs::remove_all(home);
    }

    void TearDown() override
    {
        // The list is fetched again on every pass because destroying a window removes it from the
        // application; the loop ends once none is left.
        while (GList* windows = gtk_application_get_windows(GTK_APPLICATION(application->application())))
            gtk_window_destroy(GTK_WINDOW(windows->data));
        // Lets the destruction handlers run, for at most 5 seconds, until the main context has
        // nothing pending.
        VelloraRunMainLoopUntil([] { return !g_main_context_pending(nullptr); }, 5);
        // A window hidden on its way out counts as leaving the foreground:
        // the next test starts back in it, with no session of this one's.
        application->waitForBackgroundWork();
        // Destroying the last window may have sent the application to the background; it is
        // brought back and the call waits until it is in the foreground.
        if (application->inBackground()) {
            application->applicationWillEnterForeground();
            application->waitUntilInForeground();
        }
        // The shared state and the stored session folder are cleared last, after background work
        // has finished writing them.
        VelloraState::currentState()->reset();
        fs::remove_all(VelloraViewController::activeSessionPath());
    }

    // Presents a window with no file and waits until the editor reports the Welcome state. The
    // 1100 by 760 default is a tablet-wide layout; tests pass smaller sizes for the phone layout.
    // A failed wait is only an EXPECT, so the window is returned either way.
    VelloraWindow* openWindow(int width = 1100, int height = 760)
    {
        VelloraWindow* window = application->presentWindow(std::nullopt);
        gtk_window_set_default_size(window->window(), width, height);
        EXPECT_TRUE(VelloraRunMainLoopUntil([&] {
            return window->editor() && window->editor()->screenState() == VelloraScreenState::Welcome;
        })) << "no welcome";
        return window;
    }

    // Idle means no import running, no activity indicator in the chrome and no canvas render
    // waiting. The tests wait for this before they read pixels or the undo queue.
    static bool idle(VelloraWindow* window)
    {
        VelloraViewController* editor = window->editor();
        return !editor->importInProgress() && !window->chrome()->activityShown() && !window->canvas()->isRenderPending();
    }

    // Opens demo photo `index` and waits until the editor shows it.
    static bool openDemo(VelloraWindow* window, unsigned index)
    {
        // The GL context is made current first, because selecting a photo uploads textures.
        window->canvas()->makeCurrent();
        window->editor()->imagePreviewViewDidSelectImageAtIndex(index);
        // The wait ends only when the photo is loaded, at least one frame has been drawn and the
        // canvas has faded in fully. Reading the frame any earlier could catch the grey canvas or
        // a half-faded picture.
        return VelloraRunMainLoopUntil([&] {
            return window->editor()->screenState() == VelloraScreenState::Editing && idle(window)
                && VelloraState::currentState()->loaded && window->canvas()->frameCount() > 0
                && gtk_widget_get_opacity(window->canvas()->widget()) == 1.0;
        });
    }

    // Opens tool `feature` from the editor and waits until its chrome is on screen.
    static bool openTool(VelloraWindow* window, VelloraFeature feature)
    {
        VelloraViewController* editor = window->editor();
        window->canvas()->makeCurrent();
        // Called the way the tool strip's button would call it.
        editor->featureSelectionButtonTouchUpInside(feature);
        return VelloraRunMainLoopUntil([&] {
            // The Forward control being visible means the tool's bars have finished sliding in, so
            // its controls can be clicked and measured.
            return editor->presentedTool() && editor->presentedTool()->qbViewReady() && window->chrome()->toolChrome()
                && visible(window, QBToolControl::kForward);
        });
    }

    static bool visible(VelloraWindow* window, const char* control)
    {
        GtkWidget* widget = window->controlWidget(control);
        // An opacity above 0.99 leaves out controls that are still fading in or out.
        return widget && gtk_widget_get_mapped(widget) && gtk_widget_get_opacity(widget) > 0.99;
    }
};

// What the canvas draws, read back (RGBA, top row first).
cv::Mat drawnFrame(QBGtkCanvas* canvas)
{
    // Making the context current is needed before the view's snapshot can read the GL texture
    // back.
    canvas->makeCurrent();
    auto texture = canvas->shownView().snapshotView();
    cv::Mat upright;
    // A flip around the horizontal axis reverses the texture's row order, giving the top row
    // first, as the comment above says.
    cv::flip(texture->matrix(), upright, 0);
    return upright;
}

}  // namespace

TEST_F(VelloraWindowTest, AFirstStartWelcomesWithEveryBuiltToolAndNothingElseInTheStrip)
{
    // A first start with an empty session lands on the welcome view, and the demo photo grid is
    // not shown.
    VelloraWindow* window = openWindow();
    ASSERT_TRUE(VelloraRunMainLoopUntil([&] { return visible(window, VelloraEditorControl::kWelcomeView); }));
    EXPECT_FALSE(visible(window, VelloraEditorControl::kDemoPhotosView));
    // A strip button must exist exactly for the features the tool factory can build, so a feature
    // with no tool leaves no dead button.
    for (unsigned feature = 0; feature < kVelloraFeatureCount; ++feature) {
        GtkWidget* button = window->controlWidget(VelloraEditorControl::featureButton(feature));
        const bool built = window->editor()->toolFactory().hasTool(feature);
        EXPECT_EQ(button != nullptr, built) << "feature " << feature;
        // Without a photograph no tool can work.
        if (button) {
            EXPECT_FALSE(gtk_widget_get_sensitive(button)) << "feature " << feature;
        }
    }
    // At least Smooth is built, so the loop above checked a real button.
    EXPECT_TRUE(window->editor()->toolFactory().hasTool(VelloraFeatureSmooth));
}

// The strongest coverage of a themed icon as the theme draws it (1 where some
// part of it is fully drawn; an icon drawn faint throughout looks disabled).
double iconPeakAlpha(GtkWidget* widget, const char* iconName)
{
    // The icon is looked up at 32 pixels and scale 1, and recorded as a render node.
    GtkIconTheme* theme = gtk_icon_theme_get_for_display(gtk_widget_get_display(widget));
    GtkIconPaintable* icon = gtk_icon_theme_lookup_icon(theme, iconName, nullptr, 32, 1, GTK_TEXT_DIR_NONE,
        static_cast<GtkIconLookupFlags>(0));
    GtkSnapshot* snapshot = gtk_snapshot_new();
    // The render node is null when the paintable drew nothing; the peak then stays at 0 and the
    // caller's 0.9 check fails.
    gdk_paintable_snapshot(GDK_PAINTABLE(icon), snapshot, 32, 32);
    GskRenderNode* node = gtk_snapshot_free_to_node(snapshot);
    double peak = 0;
    if (node) {
        const graphene_rect_t viewport = GRAPHENE_RECT_INIT(0, 0, 32, 32);
        // The node is rendered with the window's own renderer, so the result matches what the
        // theme draws on screen.
        GdkTexture* texture = gsk_renderer_render_texture(gtk_native_get_renderer(gtk_widget_get_native(widget)),
            node, &viewport);
        std::vector<guchar> pixels(32 * 32 * 4);
        gdk_texture_download(texture, pixels.data(), 32 * 4);  // premultiplied B, G, R, A
        // Starting at index 3 with a step of 4 visits only the alpha byte of each pixel.
        for (size_t i = 3; i < pixels.size(); i += 4)
            peak = std::max(peak, pixels[i] / 255.0);
        g_object_unref(texture);
        gsk_render_node_unref(node);
    }
    g_object_unref(icon);
    return peak;
}

TEST_F(VelloraWindowTest, EveryToolsStripIconIsDrawnAtFullStrength)
{
    VelloraWindow* window = openWindow();
    ASSERT_TRUE(VelloraRunMainLoopUntil([&] { return visible(window, VelloraEditorControl::kWelcomeView); }));
    int checked = 0;
    for (unsigned feature = 0; feature < kVelloraFeatureCount; ++feature) {
        GtkWidget* button = window->controlWidget(VelloraEditorControl::featureButton(feature));
        if (!button)
            continue;
        // The themed image is the first child of the button's content widget; the assertion
        // reports a button laid out differently.
        GtkWidget* image = gtk_widget_get_first_child(gtk_button_get_child(GTK_BUTTON(button)));
        ASSERT_TRUE(GTK_IS_IMAGE(image)) << "feature " << feature;
        const char* name = gtk_image_get_icon_name(GTK_IMAGE(image));
        ASSERT_TRUE(name) << "feature " << feature;
        EXPECT_TRUE(gtk_icon_theme_has_icon(gtk_icon_theme_get_for_display(gtk_widget_get_display(button)), name))
            << name;
        // A peak of 0.9 or below means no part of the icon is drawn solid, which reads as a
        // disabled button.
        EXPECT_GT(iconPeakAlpha(button, name), 0.9) << name << " looks like a disabled button";
        ++checked;
    }
    // Guards against a strip with no buttons passing the loop without checking anything.
    EXPECT_GT(checked, 0);
}

TEST_F(VelloraWindowTest, ADemoPhotoOpensOntoTheCanvasAndTheToolsWake)
{
    VelloraWindow* window = openWindow();
    window->showDemoPhotos();
    // The failure message prints the screen state, mapping and opacity, to tell a grid never shown
    // from one still fading.
    ASSERT_TRUE(VelloraRunMainLoopUntil([&] { return visible(window, VelloraEditorControl::kDemoPhotosView); }, 10))
        << "state " << window->editor()->screenState() << " mapped "
        << gtk_widget_get_mapped(window->controlWidget(VelloraEditorControl::kDemoPhotosView)) << " opacity "
        << gtk_widget_get_opacity(window->controlWidget(VelloraEditorControl::kDemoPhotosView));
    ASSERT_TRUE(openDemo(window, 1));
    EXPECT_FALSE(visible(window, VelloraEditorControl::kDemoPhotosView));
    EXPECT_FALSE(visible(window, VelloraEditorControl::kWelcomeView));
    // A loaded photograph wakes the tool buttons that the welcome page kept insensitive.
    EXPECT_TRUE(gtk_widget_get_sensitive(window->controlWidget(VelloraEditorControl::featureButton(VelloraFeatureSmooth))));

    // The canvas shows the portrait: its middle is the photograph's middle (not the bare grey).
    const cv::Mat frame = drawnFrame(window->canvas());
    // Pixel (2,2) lies in the canvas's bare background; a middle that differs from it shows the
    // portrait was drawn.
    const cv::Vec4b middle = frame.at<cv::Vec4b>(frame.rows / 2, frame.cols / 2);
    const cv::Vec4b corner = frame.at<cv::Vec4b>(2, 2);
    EXPECT_NE(middle, corner);
    const auto session = VelloraState::currentState();
    // Demo photo 1 is loaded at 512 by 600.
    EXPECT_EQ(session->originalTexture->size(), (QBSize {512, 600}));
    EXPECT_EQ(window->editor()->demoPhotoIndex(), 1u);
}

// A demo photo's tips point at places of the portrait with their texts
// beside them, not over them; a text opens its tool and the tips go for good.
// The tool's help page then stands on the canvas blurred.
TEST_F(VelloraWindowTest, DemoPhotoTipsPointAtThePortraitAndOpenTheirTool)
{
    // These events record that the tips and the Smooth help have been seen; removing them makes
    // both appear in this test.
    const auto session = VelloraState::currentState();
    session->removeEvent("main.demoPhotoTipsShown-1");
    session->removeEvent("SmoothViewController.helpShown");
    VelloraWindow* window = openWindow();
    ASSERT_TRUE(openDemo(window, 0));
    ASSERT_TRUE(VelloraRunMainLoopUntil([&] { return window->chrome()->demoPhotoHelp() != nullptr; }));
    VelloraDemoPhotoHelpContainerView* tips = window->chrome()->demoPhotoHelp();
    // The tips are measured only once their card has fully faded in.
    ASSERT_TRUE(VelloraRunMainLoopUntil([&] { return gtk_widget_get_opacity(tips->card()) == 1.0; }));
    const std::span<const VelloraDemoPhotoTip> expected = VelloraDemoPhotoTips(0);
    ASSERT_EQ(tips->pills().size(), expected.size());
    QBView& view = window->canvas()->shownView();
    GtkWidget* canvas = window->canvas()->widget();
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(expected[i].text);
        // Each tip gives its place as fractions of the content size. The overlay transform maps
        // that into canvas coordinates, where the marker must lie within one point.
        const QBPoint place = view.overlayTransform().apply(
            QBPoint {expected[i].x * view.contentSize().width, expected[i].y * view.contentSize().height});
        const std::optional<QBPoint> marker = tips->markerPosition(i);
        ASSERT_TRUE(marker);
        EXPECT_NEAR(marker->x, place.x, 1.0);
        EXPECT_NEAR(marker->y, place.y, 1.0);
        graphene_rect_t pill;
        // The pill's bounds are taken relative to the canvas widget, the same space as the marker
        // position.
        ASSERT_TRUE(gtk_widget_compute_bounds(tips->pills()[i], canvas, &pill));
        EXPECT_GT(pill.size.width, 40);
        const graphene_point_t onMarker = GRAPHENE_POINT_INIT(static_cast<float>(marker->x), static_cast<float>(marker->y));
        // The pill must leave its marker uncovered and stay inside the canvas horizontally.
        EXPECT_FALSE(graphene_rect_contains_point(&pill, &onMarker)) << "the text covers its place";
        EXPECT_GE(pill.origin.x, 0);
        EXPECT_LE(pill.origin.x + pill.size.width, gtk_widget_get_width(canvas));
    }

    // Clicking the first tip's text opens its tool, Smooth for photo 0, and must remove the tips.
    g_signal_emit_by_name(tips->pills()[0], "clicked");
    VelloraViewController* editor = window->editor();
    ASSERT_TRUE(VelloraRunMainLoopUntil([&] {
        return editor->presentedTool() && window->chrome()->toolChrome() && !window->chrome()->demoPhotoHelp();
    }));
    EXPECT_EQ(editor->presentedTool()->name(), "Smooth");
    // The event stored here is what keeps the tips from coming back, as checked at the end of the
    // test.
    EXPECT_TRUE(session->queryEvent("main.demoPhotoTipsShown-1"));

    VelloraToolChromeView* chrome = window->chrome()->toolChrome();
    ASSERT_TRUE(VelloraRunMainLoopUntil([&] { return chrome->helpPage() != nullptr; }));
    // The help page is a GtkOverlay whose main child is the blurred backdrop, found by its widget
    // name.
    GtkWidget* backdrop = gtk_overlay_get_child(GTK_OVERLAY(chrome->helpPage()));
    ASSERT_TRUE(backdrop);
    ASSERT_STREQ(gtk_widget_get_name(backdrop), VelloraHelpPage::kBackdrop);
    GdkPaintable* paintable = gtk_picture_get_paintable(GTK_PICTURE(backdrop));
    ASSERT_TRUE(paintable);
    // At most half the canvas's size, and the portrait blurred: not a flat
    // colour, and its steps softer than the canvas's at the same size.
    QBView& toolView = *editor->presentedTool()->qbView();
    // The canvas width in pixels is its bounds in points times the content scale. The backdrop may
    // be at most half that width, with one pixel allowed for rounding.
    const double canvasWidth = toolView.bounds().width * toolView.contentScaleFactor();
    EXPECT_LE(gdk_paintable_get_intrinsic_width(paintable), canvasWidth / 2.0 + 1);
    GdkTexture* texture = GDK_TEXTURE(paintable);
    const int width = gdk_texture_get_width(texture);
    const int height = gdk_texture_get_height(texture);
    std::vector<guchar> pixels(static_cast<size_t>(width) * height * 4);
    // Downloaded rows are width × 4 bytes apart, in the BGRA order that the grey conversion below
    // expects.
    gdk_texture_download(texture, pixels.data(), static_cast<size_t>(width) * 4);
    const cv::Mat backdropImage(height, width, CV_8UC4, pixels.data());
    // Roughness is the mean absolute horizontal Sobel step of the grey image; blurring lowers it.
    const auto roughness = [](const cv::Mat& bgra) {
        cv::Mat grey, steps;
        cv::cvtColor(bgra, grey, cv::COLOR_BGRA2GRAY);
        cv::Sobel(grey, steps, CV_32F, 1, 0);
        return cv::mean(cv::abs(steps))[0];
    };
    cv::Scalar mean, spread;
    cv::meanStdDev(backdropImage, mean, spread);
    // The standard deviations of B, G and R must add up to more than 20, which a flat fill would
    // not reach.
    EXPECT_GT(spread[0] + spread[1] + spread[2], 20) << "the backdrop is flat";
    cv::Mat sharp;
    // The drawn canvas is shrunk to the backdrop's size with INTER_AREA, so both are compared at
    // the same scale. For example, if the sharp frame's roughness is 10, the backdrop's must be
    // under 7.
    cv::resize(drawnFrame(window->canvas()), sharp, backdropImage.size(), 0, 0, cv::INTER_AREA);
    EXPECT_LT(roughness(backdropImage), 0.7 * roughness(sharp));

    // Backward cancels the tool and returns to the editor.
    g_signal_emit_by_name(window->controlWidget(QBToolControl::kBackward), "clicked");
    ASSERT_TRUE(VelloraRunMainLoopUntil([&] { return !editor->presentedTool() && idle(window); }));
    // The same photo again: no tips.
    window->showDemoPhotos();
    ASSERT_TRUE(openDemo(window, 0));
    // The event recorded when the tip was used keeps photo 0's tips away on the second opening.
    EXPECT_FALSE(window->chrome()->demoPhotoHelp());
}

// The controls a pointer can use now (shown, enabled, not faded out), the
// window's own frame buttons aside.
void collectControls(GtkWidget* widget, std::vector<GtkWidget*>& controls)
{
    // A subtree is skipped whole when its root is unmapped, insensitive, not a pointer target or
    // below half opacity. The window's own frame buttons are skipped too.
    if (!gtk_widget_get_mapped(widget) || !gtk_widget_is_sensitive(widget) || !gtk_widget_get_can_target(widget)
        || gtk_widget_get_opacity(widget) < 0.5 || GTK_IS_WINDOW_CONTROLS(widget))
        return;
    // Collection stops at a control, so inner widgets of the same control are not counted twice.
    if (GTK_IS_BUTTON(widget) || GTK_IS_MENU_BUTTON(widget) || GTK_IS_RANGE(widget) || GTK_IS_SWITCH(widget)) {
        controls.push_back(widget);
        return;  // a menu button's own inner button is the same control
    }
    for (GtkWidget* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child))
        collectControls(child, controls);
}

// Depth-first search; it returns the first widget in child order whose name matches, or nullptr.
GtkWidget* findNamed(GtkWidget* widget, const char* name)
{
    if (g_strcmp0(gtk_widget_get_name(widget), name) == 0)
        return widget;
    for (GtkWidget* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child))
        if (GtkWidget* found = findNamed(child, name))
            return found;
    return nullptr;
}

// True when the widget or any descendant is a label with non-empty text, which a screen reader can
// speak as the control's name.
bool hasVisibleText(GtkWidget* widget)
{
    if (GTK_IS_LABEL(widget) && *gtk_label_get_text(GTK_LABEL(widget)))
        return true;
    for (GtkWidget* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child))
        if (hasVisibleText(child))
            return true;
    return false;
}

// Every control of the editor, and of a tool over it, is reached with Tab
// and has a name a screen reader can say.
TEST_F(VelloraWindowTest, EveryControlIsReachedByTabAndHasAName)
{
    VelloraWindow* window = openWindow();
    ASSERT_TRUE(openDemo(window, 2));
    // Names are read from the accessibility objects the tests' GTK keeps (GTK_A11Y=test).
    // Controls that are still fading in or out are not counted: wait for the fades.
    ASSERT_TRUE(VelloraRunMainLoopUntil([&] {
        VelloraDemoPhotoHelpContainerView* tips = window->chrome()->demoPhotoHelp();
        return gtk_widget_get_sensitive(window->controlWidget(VelloraEditorControl::featureButton(VelloraFeatureSmooth)))
            && (!tips || gtk_widget_get_opacity(tips->card()) == 1.0);
    }));
    GtkWidget* root = GTK_WIDGET(window->window());
    const auto check = [&](const char* where) {
        SCOPED_TRACE(where);
        std::vector<GtkWidget*> controls;
        collectControls(root, controls);
        ASSERT_GT(controls.size(), 5u);
        std::set<GtkWidget*> reached;
        // Every Tab press adds the focused widget and all its ancestors. A control therefore
        // counts as reached when focus lands on it or on anything inside it.
        for (int press = 0; press < 400; ++press) {
            gtk_widget_child_focus(root, GTK_DIR_TAB_FORWARD);
            for (GtkWidget* w = gtk_root_get_focus(GTK_ROOT(root)); w; w = gtk_widget_get_parent(w))
                reached.insert(w);
        }
        for (GtkWidget* control : controls) {
            const char* name = gtk_widget_get_name(control);
            EXPECT_TRUE(reached.count(control)) << name << " is not reached by Tab";
            // A control is named by visible label text or by an accessible label property.
            EXPECT_TRUE(hasVisibleText(control)
                || gtk_test_accessible_has_property(GTK_ACCESSIBLE(control), GTK_ACCESSIBLE_PROPERTY_LABEL))
                << name << " has no name";
        }
    };
    check("editor");
    ASSERT_TRUE(openTool(window, VelloraFeatureSmooth));
    VelloraToolChromeView* chrome = window->chrome()->toolChrome();
    // The editor's own controls must be gone or transparent before the tool is checked, so they
    // are not counted as the tool's.
    ASSERT_TRUE(VelloraRunMainLoopUntil([&] {
        GtkWidget* import = window->controlWidget("importButton");
        return !window->chrome()->demoPhotoHelp()
            && (!gtk_widget_get_mapped(import) || gtk_widget_get_opacity(import) == 0);
    }));
    // The help page may not appear, if an earlier test already showed it. When it does appear,
    // Done dismisses it so that the tool's own controls are the ones checked.
    VelloraRunMainLoopUntil([&] { return chrome->helpPage() != nullptr; }, 1);
    if (chrome->helpPage()) {
        g_signal_emit_by_name(findNamed(chrome->helpPage(), VelloraHelpPage::kDone), "clicked");
        ASSERT_TRUE(VelloraRunMainLoopUntil([&] { return !chrome->helpPage(); }));
    }
    check("Smooth");
}

TEST_F(VelloraWindowTest, AToolComesWithItsChromeAndACancelLeavesTheHistoryAsItWas)
{
    VelloraWindow* window = openWindow();
    ASSERT_TRUE(openDemo(window, 0));
    VelloraViewController* editor = window->editor();
    // After opening, the undo queue's next index is 1. A cancelled tool must leave it there.
    ASSERT_TRUE(VelloraRunMainLoopUntil([&] { return editor->undoQueue()->nextIndex() == 1; }));

    ASSERT_TRUE(openTool(window, VelloraFeatureSmooth));
    // While a tool is open, the canvas shows the tool's view instead of the editor's.
    EXPECT_EQ(&window->canvas()->shownView(), editor->presentedTool()->qbView());
    for (const char* control : {QBToolControl::kBackward, QBToolControl::kForward, QBToolControl::kCompare,
             "tool.brush", "tool.eraser"})
        EXPECT_TRUE(window->controlWidget(control)) << control;
    // The editor's own controls step aside while the tool is on screen.
    EXPECT_FALSE(visible(window, "importButton"));

    // Cancelling hands the canvas back to the editor's view and adds no undo step.
    g_signal_emit_by_name(window->controlWidget(QBToolControl::kBackward), "clicked");
    ASSERT_TRUE(VelloraRunMainLoopUntil([&] { return !editor->presentedTool() && idle(window); }));
    EXPECT_EQ(&window->canvas()->shownView(), editor->qbView());
    EXPECT_EQ(editor->undoQueue()->nextIndex(), 1u);
    EXPECT_TRUE(VelloraRunMainLoopUntil([&] { return visible(window, "importButton"); }));
}

// A painting tool asks for its next tip as it appears, while its bars are
// still sliding in: the tip waits for them and then points at its control,
// and none is lost on the way.
TEST_F(VelloraWindowTest, TheTipsAToolAsksForAsItOpensWaitForItsBars)
{
    std::vector<std::string> warnings;
    // Every log record at warning level or higher is collected; the test ends by requiring none.
    const auto token = QBLogger::sharedLogger().addObserver([&](const QBLogRecord& record) {
        if (record.level >= QBLogLevelWarning)
            warnings.push_back(record.message);
    });
    VelloraWindow* window = openWindow();
    ASSERT_TRUE(openDemo(window, 0));
    VelloraViewController* editor = window->editor();
    // The first opening shows the help page (unless an earlier test opened the
    // tool), each later one the next of the three tips (unless earlier tests
    // used them up), then none.
    std::vector<std::string> anchors;
    // At most five openings: the help page, up to three tips, and one with nothing. The loop stops
    // early at the first opening that shows nothing.
    for (int opening = 0; opening < 5; ++opening) {
        SCOPED_TRACE(opening);
        ASSERT_TRUE(openTool(window, VelloraFeatureSmooth));
        VelloraToolChromeView* chrome = window->chrome()->toolChrome();
        double iconsWhenShown = -1;
        // The bars' progress is recorded at the first moment a balloon exists. A value below 1.0
        // means the tip was placed while the bars were still moving.
        const bool shown = VelloraRunMainLoopUntil([&] {
            if (chrome->balloon() && iconsWhenShown < 0)
                iconsWhenShown = chrome->iconsProgress();
            // Either a help page or a mapped balloon counts as shown; the wait is 3 seconds.
            return chrome->helpPage() || (chrome->balloon() && gtk_widget_get_mapped(GTK_WIDGET(chrome->balloon()->popover())));
        }, 3);
        if (shown && !chrome->helpPage()) {
            EXPECT_EQ(iconsWhenShown, 1.0) << "shown before the bars were in";
            GtkWidget* anchor = chrome->balloon()->anchor();
            // Each tip's anchor widget is reduced to the name of the control it is, or
            // "elsewhere".
            anchors.push_back(anchor == chrome->controlWidget("tool.brush")            ? "tool.brush"
                    : anchor == chrome->controlWidget(QBToolControl::kBottomView) ? QBToolControl::kBottomView
                                                                                  : "elsewhere");
        }
        g_signal_emit_by_name(window->controlWidget(QBToolControl::kBackward), "clicked");
        ASSERT_TRUE(VelloraRunMainLoopUntil([&] { return !editor->presentedTool() && idle(window); }));
        if (!shown)
            break;
    }
    ASSERT_FALSE(anchors.empty()) << "no tip came";
    // The last tips of the sequence, at their controls.
    std::vector<std::string> expected {"tool.brush", QBToolControl::kBottomView, QBToolControl::kBottomView};
    // Only the last anchors.size() entries of the full sequence are kept, since earlier tests may
    // have used up the first tips. With two tips seen, expected becomes {kBottomView,
    // kBottomView}. More tips than three leave expected whole, and the comparison then fails on
    // length.
    expected.erase(expected.begin(), expected.end() - std::min(anchors.size(), expected.size()));
    EXPECT_EQ(anchors, expected);
    QBLogger::sharedLogger().removeObserver(token);
    EXPECT_EQ(warnings, std::vector<std::string> {});
}

// GL textures alive now: every name a texture has had so far, asked one by one.
int liveTextures(QBGtkCanvas* canvas)
{
    // Generating a fresh name gives a number above the names handed out so far. Every lower name
    // is then asked whether it is still a texture.
    canvas->makeCurrent();
    GLuint probe = 0;
    glGenTextures(1, &probe);
    int alive = 0;
    for (GLuint name = 1; name < probe; ++name)
        alive += glIsTexture(name) ? 1 : 0;
    // The probe name is deleted again and was not counted.
    glDeleteTextures(1, &probe);
    return alive;
}

long residentKilobytes()
{
    // The line reads like "VmRSS:   12345 kB". After the 6-character prefix, stol skips the spaces
    // and stops at " kB". The result is 0 if no such line exists.
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    return 0;
}

// A tool opened and cancelled fifty times leaves nothing behind: the same
// GL textures alive, and the process no larger than after the first few.
TEST_F(VelloraWindowTest, ToolsOpenedAndCancelledFiftyTimesKeepNoMemory)
{
    VelloraWindow* window = openWindow();
    ASSERT_TRUE(openDemo(window, 3));
    VelloraViewController* editor = window->editor();
    const auto cycle = [&] {
        ASSERT_TRUE(openTool(window, VelloraFeatureSmooth));
        g_signal_emit_by_name(window->controlWidget(QBToolControl::kBackward), "clicked");
        ASSERT_TRUE(VelloraRunMainLoopUntil([&] { return !editor->presentedTool() && idle(window); }));
    };
    // Five warm-up rounds let first-use allocations and caches settle before the baseline is
    // taken.
    for (int warmUp = 0; warmUp < 5; ++warmUp)
        cycle();
    const int texturesBefore = liveTextures(window->canvas());
    const long kilobytesBefore = residentKilobytes();
    for (int round = 0; round < 50; ++round)
        cycle();
    const int texturesAfter = liveTextures(window->canvas());
    const long kilobytesAfter = residentKilobytes();
    std::fprintf(stderr, "50 openings: textures %d -> %d, resident %ld -> %ld kB\n", texturesBefore, texturesAfter,
        kilobytesBefore, kilobytesAfter);
    // Up to two extra live textures are tolerated; more means each opening leaves textures behind.
    EXPECT_LE(texturesAfter, texturesBefore + 2);
    // A leaked picture of this photograph is 0.36 MB a copy; fifty of them would be 18 MB.
    EXPECT_LT(kilobytesAfter - kilobytesBefore, 12 * 1024);
}

TEST_F(VelloraWindowTest, AnAcceptedToolIsOneUndoableStep)
{
    VelloraWindow* window = openWindow();
    ASSERT_TRUE(openDemo(window, 0));
    VelloraViewController* editor = window->editor();
    ASSERT_TRUE(VelloraRunMainLoopUntil([&] { return editor->undoQueue()->nextIndex() == 1; }));
    window->canvas()->makeCurrent();
    // Cloned because the working texture's matrix is rewritten when the stroke is accepted.
    const cv::Mat before = VelloraState::currentState()->workingTexture->matrix().clone();

    // Unlike openTool, this waits only for the tool's view and chrome, not for the Forward control
    // to become visible.
    editor->featureSelectionButtonTouchUpInside(VelloraFeatureSmooth);
    ASSERT_TRUE(VelloraRunMainLoopUntil([&] {
        return editor->presentedTool() && editor->presentedTool()->qbViewReady() && window->chrome()->toolChrome();
    }));
    // A stroke across the face, as the canvas's input would deliver it.
    QBTouchSource& touches = window->canvas()->touchSource();
    // A stroke at 0.3 of the height, from 0.4 to 0.6 of the width, in 20 updates 0.01 of the width
    // apart. On a 1000-point-wide canvas it moves 10 points per update, from 400 to 600, over 0.3
    // seconds.
    const QBSize bounds = window->canvas()->viewBounds();
    const double y = bounds.height * 0.3;
    touches.touchBegin(1, {bounds.width * 0.4, y}, 0.0);
    for (int step = 1; step <= 20; ++step)
        touches.touchUpdate(1, {bounds.width * (0.4 + 0.01 * step), y}, 0.01 * step);
    touches.touchEnd(1, {bounds.width * 0.6, y}, 0.3);
    // Accepting is only meaningful once the tool reports a change and the render has settled.
    ASSERT_TRUE(VelloraRunMainLoopUntil([&] { return editor->presentedTool()->changed() && idle(window); }));

    // Forward accepts; the whole stroke must become exactly one step, taking the next index from 1
    // to 2.
    g_signal_emit_by_name(window->controlWidget(QBToolControl::kForward), "clicked");
    ASSERT_TRUE(VelloraRunMainLoopUntil([&] {
        return !editor->presentedTool() && editor->undoQueue()->nextIndex() == 2 && idle(window);
    }));
    window->canvas()->makeCurrent();
    const cv::Mat after = VelloraState::currentState()->workingTexture->matrix().clone();
    EXPECT_GT(cv::norm(before, after, cv::NORM_L1), 0.0) << "the accepted stroke changed nothing";
    EXPECT_TRUE(VelloraRunMainLoopUntil([&] { return visible(window, VelloraEditorControl::kUndoButton); }));

    g_signal_emit_by_name(window->controlWidget(VelloraEditorControl::kUndoButton), "clicked");
    ASSERT_TRUE(VelloraRunMainLoopUntil([&] { return idle(window); }));
    window->canvas()->makeCurrent();
    // A difference of up to 12 in any channel value is allowed when undo restores the picture.
    EXPECT_LE(cv::norm(before, VelloraState::currentState()->workingTexture->matrix(), cv::NORM_INF), 12.0)
        << "undo did not bring the picture back";
    g_signal_emit_by_name(window->controlWidget(VelloraEditorControl::kRedoButton), "clicked");
    ASSERT_TRUE(VelloraRunMainLoopUntil([&] { return idle(window); }));
    window->canvas()->makeCurrent();
    EXPECT_LE(cv::norm(after, VelloraState::currentState()->workingTexture->matrix(), cv::NORM_INF), 12.0);

    // The keys do the same: Ctrl+Z undoes, Ctrl+Shift+Z redoes.
    GtkApplication* gtkApplication = GTK_APPLICATION(application->application());
    // Only the first accelerator of each action is checked; the string arrays are freed with
    // g_strfreev.
    char** undoKeys = gtk_application_get_accels_for_action(gtkApplication, "win.undo");
    char** redoKeys = gtk_application_get_accels_for_action(gtkApplication, "win.redo");
    ASSERT_TRUE(undoKeys[0] && redoKeys[0]);
    EXPECT_STREQ(undoKeys[0], "<Control>z");
    EXPECT_STREQ(redoKeys[0], "<Shift><Control>z");
    g_strfreev(undoKeys);
    g_strfreev(redoKeys);
    // Activating the window actions runs the same path as pressing their keys.
    gtk_widget_activate_action(GTK_WIDGET(window->window()), "win.undo", nullptr);
    ASSERT_TRUE(VelloraRunMainLoopUntil([&] { return editor->undoQueue()->nextIndex() == 1 && idle(window); }));
    gtk_widget_activate_action(GTK_WIDGET(window->window()), "win.redo", nullptr);
    ASSERT_TRUE(VelloraRunMainLoopUntil([&] { return editor->undoQueue()->nextIndex() == 2 && idle(window); }));
    window->canvas()->makeCurrent();
    EXPECT_LE(cv::norm(after, VelloraState::currentState()->workingTexture->matrix(), cv::NORM_INF), 12.0);
}

TEST_F(VelloraWindowTest, AFileThatIsNotAPictureGetsAnAlertAndTheEditorStaysUsable)
{
    VelloraWindow* window = openWindow();
    const fs::path notAPicture = home / "notes.jpg";
    std::ofstream(notAPicture) << "these are words, not pixels";
    // The file has a picture's extension but holds text, so the failure has to come from reading
    // the contents.
    window->openExternalImage(notAPicture);
    ASSERT_TRUE(VelloraRunMainLoopUntil([&] { return window->chrome()->openDialog() != nullptr; }));
    AdwMessageDialog* dialog = window->chrome()->openDialog();
    EXPECT_STREQ(adw_message_dialog_get_heading(dialog), "Cannot Open Photo");
    // Response "0" dismisses the alert; the editor must stay on the welcome page and still open a
    // photo.
    adw_message_dialog_response(dialog, "0");
    ASSERT_TRUE(VelloraRunMainLoopUntil([&] { return !window->chrome()->openDialog(); }));
    EXPECT_EQ(window->editor()->screenState(), VelloraScreenState::Welcome);
    ASSERT_TRUE(openDemo(window, 0));
}

TEST_F(VelloraWindowTest, OutOfSightAndBackTheWindowKeepsThePicture)
{
    VelloraWindow* window = openWindow();
    ASSERT_TRUE(openDemo(window, 0));
    window->canvas()->makeCurrent();
    const cv::Mat before = VelloraState::currentState()->workingTexture->matrix().clone();
    // The X11 id lets xdotool unmap and map the real window, which the application treats as
    // leaving and re-entering the foreground.
    const auto xid = VelloraX11WindowOf(window->window());
    ASSERT_TRUE(xid);

    ASSERT_TRUE(VelloraRunCommand({"xdotool", "windowunmap", *xid}));
    ASSERT_TRUE(VelloraRunMainLoopUntil([&] { return application->inBackground(); })) << "never left the foreground";
    // Background work must finish before the window comes back, so the picture is restored from
    // what was stored.
    application->waitForBackgroundWork();
    ASSERT_TRUE(VelloraRunCommand({"xdotool", "windowmap", *xid}));
    // Foreground alone is not enough: the cover shown while away has to be gone too.
    ASSERT_TRUE(VelloraRunMainLoopUntil([&] { return application->inForeground() && !window->coverShown(); }));
    ASSERT_TRUE(VelloraRunMainLoopUntil([&] { return idle(window); }));

    window->canvas()->makeCurrent();
    const auto session = VelloraState::currentState();
    ASSERT_TRUE(session->loaded);
    EXPECT_EQ(window->editor()->screenState(), VelloraScreenState::Editing);
    // The working picture came back from its compressed copy: within JPEG tolerance.
    EXPECT_LE(cv::norm(before, session->workingTexture->matrix(), cv::NORM_L1) / before.total() / 4, 3.0);
    // Coming back without being killed forgets the stored session.
    EXPECT_FALSE(fs::exists(VelloraViewController::activeSessionPath()));
}

// ---- Exporting ----

namespace {

// The error_code overload gives an empty list for a missing folder instead of throwing. The
// entries are sorted so that lists taken at different times can be compared.
std::vector<fs::path> entriesOf(const fs::path& directory)
{
    std::vector<fs::path> entries;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(directory, error))
        entries.push_back(entry.path());
    std::sort(entries.begin(), entries.end());
    return entries;
}

std::string contentsOf(const fs::path& file)
{
    // Reads the whole file as raw bytes.
    std::ifstream stream(file, std::ios::binary);
    std::ostringstream bytes;
    bytes << stream.rdbuf();
    return bytes.str();
}

// Applications of the test's own, in the test's XDG data home: GIO learns
// which types an application opens from mimeapps.list, not from the
// application's own file.
class TestApplications {
public:
    // Registers an application for `type`; true once GIO offers it.
    static bool add(const std::string& type)
    {
        // The desktop file's Exec is `true %u`, so choosing it runs a command that does nothing.
        fs::create_directories(directory());
        std::ofstream(directory() / desktopFile(type))
            << "[Desktop Entry]\nType=Application\nName=Test " << type << "\nExec=true %u\nMimeType=" << type << ";\n";
        types().insert(type);
        writeAssociations();
        // Returns once GIO reports a default application for the type, waiting up to 20 seconds
        // for its file monitor.
        return VelloraRunMainLoopUntil([&] { return offered(type); }, 20);
    }
    static bool remove(const std::string& type)
    {
        types().erase(type);
        writeAssociations();
        fs::remove(directory() / desktopFile(type));
        return VelloraRunMainLoopUntil([&] { return !offered(type); }, 20);
    }

private:
    static fs::path directory() { return fs::path(g_get_user_data_dir()) / "applications"; }
    static std::string desktopFile(std::string type)
    {
        // A slash cannot appear in a file name, so "image/jpeg" becomes
        // "vellora-test-image-jpeg.desktop".
        std::replace(type.begin(), type.end(), '/', '-');
        return "vellora-test-" + type + ".desktop";
    }
    // Every type registered in this process, across tests. mimeapps.list is written whole from
    // this set each time, so a type stays offered until it is removed.
    static std::set<std::string>& types()
    {
        static std::set<std::string> registered;
        return registered;
    }
    // Each type is written both as the default and as an added association.
    static void writeAssociations()
    {
        std::ostringstream defaults, added;
        for (const std::string& type : types()) {
            defaults << type << "=" << desktopFile(type) << "\n";
            added << type << "=" << desktopFile(type) << ";\n";
        }
        // The list is written to a temporary file and renamed into place, so GIO never reads it
        // half-written.
        const fs::path temporary = directory() / "mimeapps.list.new";
        std::ofstream(temporary) << "[Default Applications]\n" << defaults.str() << "[Added Associations]\n" << added.str();
        fs::rename(temporary, directory() / "mimeapps.list");
    }
    static bool offered(const std::string& type)
    {
        // Only whether a default exists matters; the reference is dropped at once and the pointer
        // is used only for comparison.
        GAppInfo* application = g_app_info_get_default_for_type(type.c_str(), FALSE);
        if (application)
            g_object_unref(application);
        return application != nullptr;
    }
};

// The desktop portal's "open with", played by the test on its own session
// bus: it records each request and answers at once as if the user had
// chosen an application.
class FakeOpenURIPortal {
public:
    // One recorded OpenFile call: the parent window string, the "ask" option and the first bytes
    // of the passed file.
    struct Request {
        std::string parentWindow;
        bool ask = false;
        std::string fileStart;  // the first bytes read from the passed descriptor
    };

    // Without a session bus nothing is registered, and running() reports false.
    FakeOpenURIPortal() : bus_(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr))
    {
        if (!bus_)
            return;
        // The interface declares only OpenFile, the one method the export path calls.
        GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(
            "<node><interface name='org.freedesktop.portal.OpenURI'><method name='OpenFile'>"
            "<arg type='s' name='parent_window' direction='in'/><arg type='h' name='fd' direction='in'/>"
            "<arg type='a{sv}' name='options' direction='in'/><arg type='o' name='handle' direction='out'/>"
            "</method></interface></node>",
            nullptr);
        // Only the method-call handler is set; the object has no properties. The vtable is static
        // because GDBus keeps using it after this constructor returns.
        static const GDBusInterfaceVTable vtable {&FakeOpenURIPortal::onCall, nullptr, nullptr, {}};
        registration_ = g_dbus_connection_register_object(bus_, "/org/freedesktop/portal/desktop", node->interfaces[0],
            &vtable, this, nullptr, nullptr);
        g_dbus_node_info_unref(node);
        // Owning the portal's well-known name routes clients to this object; the acquired callback
        // sets owned_.
        owner_ = g_bus_own_name_on_connection(bus_, "org.freedesktop.portal.Desktop", G_BUS_NAME_OWNER_FLAGS_NONE,
            [](GDBusConnection*, const char*, gpointer self) { static_cast<FakeOpenURIPortal*>(self)->owned_ = true; },
            nullptr, this, nullptr);
    }
    // Undoes the constructor in reverse: the name, then the object, then the bus reference.
    ~FakeOpenURIPortal()
    {
        if (!bus_)
            return;
        g_bus_unown_name(owner_);
        g_dbus_connection_unregister_object(bus_, registration_);
        g_object_unref(bus_);
    }
    // Copying is disabled because `this` was given to GDBus as callback data.
    FakeOpenURIPortal(const FakeOpenURIPortal&) = delete;
    FakeOpenURIPortal& operator=(const FakeOpenURIPortal&) = delete;

    // Waits up to 10 seconds for the name to be acquired.
    bool running() { return bus_ && VelloraRunMainLoopUntil([&] { return owned_; }, 10); }
    const std::vector<Request>& requests() const { return requests_; }

private:
    static void onCall(GDBusConnection* connection, const char* sender, const char*, const char*, const char*,
        GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data)
    {
        const char* parent = nullptr;
        gint32 handle = -1;
        GVariant* options = nullptr;
        // The handle is an index into the message's descriptor list, not a descriptor. The options
        // come back as a new reference, released below.
        g_variant_get(parameters, "(&sh@a{sv})", &parent, &handle, &options);
        Request request;
        request.parentWindow = parent;
        gboolean ask = FALSE;
        // Options that are absent leave the defaults: ask false and token "none".
        g_variant_lookup(options, "ask", "b", &ask);
        request.ask = ask;
        const char* token = "none";
        g_variant_lookup(options, "handle_token", "&s", &token);
        GUnixFDList* descriptors = g_dbus_message_get_unix_fd_list(g_dbus_method_invocation_get_message(invocation));
        // g_unix_fd_list_get returns a duplicate, which is closed after reading. Three bytes are
        // enough to recognise the JPEG start that the test checks.
        const int descriptor = descriptors ? g_unix_fd_list_get(descriptors, handle, nullptr) : -1;
        if (descriptor >= 0) {
            char start[3] = {};
            const ssize_t count = read(descriptor, start, sizeof start);
            request.fileStart.assign(start, count > 0 ? static_cast<size_t>(count) : 0);
            close(descriptor);
        }
        // The request path uses the caller's unique name without its leading colon and with dots
        // as underscores: ":1.42" becomes "1_42".
        std::string caller = sender + 1;
        std::replace(caller.begin(), caller.end(), '.', '_');
        const std::string path = "/org/freedesktop/portal/desktop/request/" + caller + "/" + token;
        g_variant_unref(options);
        // The handle is returned first, then Response with code 0 and empty results is sent to the
        // caller, as if the user had picked an application.
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(o)", path.c_str()));
        g_dbus_connection_emit_signal(connection, sender, path.c_str(), "org.freedesktop.portal.Request", "Response",
            g_variant_new("(u@a{sv})", 0u, g_variant_new_array(G_VARIANT_TYPE("{sv}"), nullptr, 0)), nullptr);
        static_cast<FakeOpenURIPortal*>(data)->requests_.push_back(request);
    }

    GDBusConnection* bus_;
    guint registration_ = 0;
    guint owner_ = 0;
    bool owned_ = false;
    std::vector<Request> requests_;
};

// A stand-in for xdg-email: writes its arguments beside itself (each ended by
// a NUL) and keeps a copy of the attachment.
fs::path fakeMailProgram(const fs::path& directory)
{
    fs::create_directories(directory);
    // The script writes each argument ended by a NUL, copies the file after --attach, and renames
    // arguments.part to arguments last. A test waiting for "arguments" therefore sees a finished
    // record.
    const fs::path script = directory / "xdg-email";
    std::ofstream(script) << "#!/bin/sh\n"
                             "here=$(dirname \"$0\")\n"
                             "for argument in \"$@\"; do printf '%s\\0' \"$argument\"; done > \"$here/arguments.part\"\n"
                             "while [ $# -gt 0 ]; do\n"
                             "  if [ \"$1\" = --attach ]; then cp \"$2\" \"$here/attachment\"; fi\n"
                             "  shift\n"
                             "done\n"
                             "mv \"$here/arguments.part\" \"$here/arguments\"\n";
    // owner_all makes the script executable.
    fs::permissions(script, fs::perms::owner_all);
    return script;
}

// Splits at NULs; the final NUL leaves no empty last part. "a\0b\0" gives {"a", "b"}, and empty
// text gives an empty list.
std::vector<std::string> nulSeparated(const std::string& text)
{
    std::vector<std::string> parts;
    std::string part;
    std::istringstream stream(text);
    while (std::getline(stream, part, '\0'))
        parts.push_back(part);
    return parts;
}

// Opens the share menu as a click on its button does, and waits until its rows are laid out.
bool openShareMenu(VelloraWindow* window)
{
    // Waits up to 10 seconds until the popover is mapped and its first row has a width, so the
    // rows can be activated and measured.
    gtk_menu_button_popup(GTK_MENU_BUTTON(window->controlWidget(VelloraEditorControl::kExportButton)));
    return VelloraRunMainLoopUntil([&] {
        GtkWidget* firstRow = gtk_widget_get_first_child(GTK_WIDGET(window->shareMenu()->list()));
        return gtk_widget_get_mapped(GTK_WIDGET(window->shareMenu()->popover())) && firstRow
            && gtk_widget_get_width(firstRow) > 0;
    }, 10);
}

// Waits up to 10 seconds for the popover to unmap, so the next opening builds a fresh menu.
bool closeShareMenu(VelloraWindow* window)
{
    window->shareMenu()->close();
    return VelloraRunMainLoopUntil(
        [&] { return !gtk_widget_get_mapped(GTK_WIDGET(window->shareMenu()->popover())); }, 10);
}

// The widget names of the menu's rows, in display order.
std::vector<std::string> shownRows(VelloraShareMenuView* menu)
{
    std::vector<std::string> names;
    for (GtkWidget* row = gtk_widget_get_first_child(GTK_WIDGET(menu->list())); row; row = gtk_widget_get_next_sibling(row))
        names.emplace_back(gtk_widget_get_name(row));
    return names;
}

bool actionEnabled(VelloraWindow* window, const char* action)
{
    // The window is itself an action group, so its actions are named here without the "win."
    // prefix.
    return g_action_group_get_action_enabled(G_ACTION_GROUP(window->window()), action);
}

// The editor wakes its export button once the photograph is on screen.
bool exportable(VelloraWindow* window)
{
    // Waits up to 10 seconds for the export button to become sensitive.
    return VelloraRunMainLoopUntil([&] {
        return gtk_widget_get_sensitive(window->controlWidget(VelloraEditorControl::kExportButton));
    }, 10);
}

}  // namespace

TEST_F(VelloraWindowTest, NothingCanBeSharedOrSavedWithoutAPhotograph)
{
    VelloraWindow* window = openWindow();
    GtkWidget* button = window->controlWidget(VelloraEditorControl::kExportButton);
    ASSERT_TRUE(button && GTK_IS_MENU_BUTTON(button));
    // Without a photograph the button and both save actions start disabled.
    EXPECT_FALSE(gtk_widget_get_sensitive(button));
    EXPECT_FALSE(actionEnabled(window, "save"));
    EXPECT_FALSE(actionEnabled(window, "save-as"));

    ASSERT_TRUE(openDemo(window, 1));
    ASSERT_TRUE(exportable(window));
    EXPECT_TRUE(actionEnabled(window, "save"));
    EXPECT_TRUE(actionEnabled(window, "save-as"));
    auto* gtkApplication = GTK_APPLICATION(application->application());
    // Both accelerator strings are parsed and compared as key and modifiers, so different
    // spellings of the same combination compare equal.
    for (const auto& [action, keys] : {std::pair {"win.save", "<Control>s"}, {"win.save-as", "<Shift><Control>s"}}) {
        char** accelerators = gtk_application_get_accels_for_action(gtkApplication, action);
        ASSERT_TRUE(accelerators && accelerators[0]) << action;
        guint key = 0, expectedKey = 0;
        GdkModifierType modifiers {}, expectedModifiers {};
        gtk_accelerator_parse(accelerators[0], &key, &modifiers);
        gtk_accelerator_parse(keys, &expectedKey, &expectedModifiers);
        EXPECT_EQ(key, expectedKey) << action;
        EXPECT_EQ(modifiers, expectedModifiers) << action;
        g_strfreev(accelerators);
    }
}

TEST_F(VelloraWindowTest, ThePhoneLayoutKeepsTheShareButton)
{
    // A 360-point width puts the window in the phone layout, where the button must still be mapped
    // and end inside the window.
    VelloraWindow* window = openWindow(360, 700);
    ASSERT_TRUE(VelloraRunMainLoopUntil([&] { return window->layout() == VelloraLayout::Phone; }));
    ASSERT_TRUE(window->chrome()->usesPhoneLayout());
    GtkWidget* button = window->controlWidget(VelloraEditorControl::kExportButton);
    ASSERT_TRUE(VelloraRunMainLoopUntil([&] { return gtk_widget_get_mapped(button); }));
    graphene_rect_t bounds;
    ASSERT_TRUE(gtk_widget_compute_bounds(button, GTK_WIDGET(window->window()), &bounds));
    EXPECT_GT(bounds.size.width, 0);
    EXPECT_LE(bounds.origin.x + bounds.size.width, gtk_widget_get_width(GTK_WIDGET(window->window())));
}

TEST_F(VelloraWindowTest, SavingAddsANewPictureToThePicturesAlbumEachTime)
{
    const fs::path pictures = home / "Pictures-save";
    // The pictures folder is pointed into the test's home; saves go to its "Vellora" album.
    QBScopedEnvironmentVariable picturesDirectory("XDG_PICTURES_DIR", pictures.string());
    const fs::path album = pictures / "Vellora";
    VelloraWindow* window = openWindow();
    ASSERT_TRUE(openDemo(window, 1));
    ASSERT_TRUE(exportable(window));
    const QBSize size = VelloraState::currentState()->workingTexture->size();
    QBExportManager& manager = window->editor()->exportManager();

    g_action_group_activate_action(G_ACTION_GROUP(window->window()), "save", nullptr);
    // The wait covers the file appearing, the export finishing and the window settling.
    ASSERT_TRUE(VelloraRunMainLoopUntil([&] { return !entriesOf(album).empty() && !manager.exportInProgress() && idle(window); }));
    const auto once = entriesOf(album);
    ASSERT_EQ(once.size(), 1u);
    EXPECT_EQ(once[0].extension(), ".jpg");
    const std::string firstBytes = contentsOf(once[0]);
    const cv::Mat first = cv::imdecode(std::vector<uchar>(firstBytes.begin(), firstBytes.end()), cv::IMREAD_COLOR);
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(first.cols, static_cast<int>(size.width));
    EXPECT_EQ(first.rows, static_cast<int>(size.height));
    // The notice shown after saving names the file that was written.
    EXPECT_NE(window->chrome()->exportPresenter()->lastNotice().find(once[0].filename().string()), std::string::npos)
        << window->chrome()->exportPresenter()->lastNotice();

    // Saved again at once: a second picture beside the first, which stays as it was.
    g_action_group_activate_action(G_ACTION_GROUP(window->window()), "save", nullptr);
    // A second save must make a new file beside the first instead of overwriting it.
    ASSERT_TRUE(VelloraRunMainLoopUntil([&] { return entriesOf(album).size() == 2 && !manager.exportInProgress() && idle(window); }));
    const auto twice = entriesOf(album);
    ASSERT_EQ(twice.size(), 2u);
    EXPECT_EQ(contentsOf(once[0]), firstBytes);
    // The second picture is whichever of the two sorted entries is not the first one.
    const fs::path second = twice[0] == once[0] ? twice[1] : twice[0];
    EXPECT_EQ(second.extension(), ".jpg");
    EXPECT_EQ(cv::imread(second.string(), cv::IMREAD_COLOR).size(), first.size());
}

TEST_F(VelloraWindowTest, SaveAsWritesThePictureInTheFormatOfTheChosenName)
{
    const fs::path target = home / "chosen name.png";
    // VELLORA_SAVE_AS_PATH supplies the chosen name, so the save completes with no dialog to
    // answer.
    QBScopedEnvironmentVariable answer("VELLORA_SAVE_AS_PATH", target.string());
    VelloraWindow* window = openWindow();
    ASSERT_TRUE(openDemo(window, 1));
    ASSERT_TRUE(exportable(window));
    const QBSize size = VelloraState::currentState()->workingTexture->size();
    QBExportManager& manager = window->editor()->exportManager();

    g_action_group_activate_action(G_ACTION_GROUP(window->window()), "save-as", nullptr);
    ASSERT_TRUE(VelloraRunMainLoopUntil([&] { return fs::exists(target) && !manager.exportInProgress() && idle(window); }));
    // The first 8 bytes must be the PNG signature, because the ".png" name decides the format.
    EXPECT_EQ(contentsOf(target).substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    const cv::Mat saved = cv::imread(target.string(), cv::IMREAD_UNCHANGED);
    ASSERT_FALSE(saved.empty());
    EXPECT_EQ(saved.cols, static_cast<int>(size.width));
    EXPECT_EQ(saved.rows, static_cast<int>(size.height));
}

TEST_F(VelloraWindowTest, TheShareMenuOffersWhatThisComputerCanDoAndFollowsIt)
{
    // Export mail runs the recording script in place of xdg-email; a mailto handler must exist for
    // the mail row to be offered.
    QBScopedEnvironmentVariable mail("VELLORA_XDG_EMAIL", fakeMailProgram(home / "mail-menu").string());
    ASSERT_TRUE(TestApplications::add("x-scheme-handler/mailto"));
    VelloraWindow* window = openWindow();
    ASSERT_TRUE(openDemo(window, 1));
    ASSERT_TRUE(exportable(window));

    // The services have no sharers yet, and nothing here handles the photo-sharing application's links.
    ASSERT_TRUE(openShareMenu(window));
    VelloraShareMenuView* menu = window->shareMenu();
    using Names = std::vector<std::string>;
    // The rows shown and their order, all enabled, while no handler exists for the photo-sharing
    // links.
    EXPECT_EQ(shownRows(menu), (Names {"shareMenuItem.6", "shareMenuItem.5", "shareMenuItem.8"}));
    for (GtkWidget* row = gtk_widget_get_first_child(GTK_WIDGET(menu->list())); row; row = gtk_widget_get_next_sibling(row))
        EXPECT_TRUE(gtk_widget_get_sensitive(row)) << gtk_widget_get_name(row);
    ASSERT_TRUE(closeShareMenu(window));

    // Once a handler appears, the next opening offers the application too.
    ASSERT_TRUE(TestApplications::add("x-scheme-handler/instagram"));
    ASSERT_TRUE(openShareMenu(window));
    EXPECT_EQ(shownRows(menu), (Names {"shareMenuItem.6", "shareMenuItem.5", "shareMenuItem.7", "shareMenuItem.8"}));
    ASSERT_TRUE(closeShareMenu(window));
    // Removed again, because registered types otherwise stay offered to later tests.
    EXPECT_TRUE(TestApplications::remove("x-scheme-handler/instagram"));
}

TEST_F(VelloraWindowTest, MailFromTheShareMenuGoesToXdgEmailWithThePictureAttached)
{
    const fs::path recorder = home / "mail";
    QBScopedEnvironmentVariable mail("VELLORA_XDG_EMAIL", fakeMailProgram(recorder).string());
    ASSERT_TRUE(TestApplications::add("x-scheme-handler/mailto"));
    VelloraWindow* window = openWindow();
    ASSERT_TRUE(openDemo(window, 1));
    ASSERT_TRUE(exportable(window));
    const QBSize size = VelloraState::currentState()->workingTexture->size();
    QBExportManager& manager = window->editor()->exportManager();

    ASSERT_TRUE(openShareMenu(window));
    GtkWidget* row = window->shareMenu()->row(QBExportMethodMail);
    ASSERT_TRUE(row);
    // Activating the row starts the mail export; the wait ends once the script has written its
    // record.
    gtk_widget_activate(row);
    ASSERT_TRUE(VelloraRunMainLoopUntil([&] {
        return fs::exists(recorder / "arguments") && !manager.exportInProgress() && idle(window);
    }));
    EXPECT_FALSE(gtk_widget_get_mapped(GTK_WIDGET(window->shareMenu()->popover())));

    const auto arguments = nulSeparated(contentsOf(recorder / "arguments"));
    // Returns the argument that follows `option`, or "(missing)" when the option or its value is
    // absent.
    const auto after = [&](const std::string& option) -> std::string {
        const auto found = std::find(arguments.begin(), arguments.end(), option);
        return found != arguments.end() && found + 1 != arguments.end() ? *(found + 1) : "(missing)";
    };
    ASSERT_FALSE(arguments.empty());
    // The recorded list starts after the program name, so "--utf8" is the first argument.
    EXPECT_EQ(arguments.front(), "--utf8");
    EXPECT_EQ(after("--subject"), QBExportSettings::currentSettings()->mailSubject());
    // The body reaches the mail program as plain text, with no tag left in it.
    EXPECT_EQ(after("--body").find('<'), std::string::npos) << after("--body");
    EXPECT_EQ(fs::path(after("--attach")).extension(), ".jpg");
    // The script's copy of the attachment is decoded and must have the working picture's size.
    const cv::Mat attached = cv::imread((recorder / "attachment").string(), cv::IMREAD_COLOR);
    ASSERT_FALSE(attached.empty());
    EXPECT_EQ(attached.cols, static_cast<int>(size.width));
    EXPECT_EQ(attached.rows, static_cast<int>(size.height));
}

TEST_F(VelloraWindowTest, TheShareTipPointsAtTheShareButton)
{
    VelloraWindow* window = openWindow();
    ASSERT_TRUE(openDemo(window, 1));
    ASSERT_TRUE(exportable(window));
    GtkWidget* button = window->controlWidget(VelloraEditorControl::kExportButton);
    // The control's frame is given in canvas coordinates. A negative y places the button above the
    // canvas, in the header bar, and an x past half the width places it at the right end.
    const auto frame = window->chrome()->controlFrame(VelloraEditorControl::kExportButton);
    ASSERT_TRUE(frame);
    // Above the canvas, at its right end.
    EXPECT_LT(frame->y, 0);
    EXPECT_GT(frame->x, window->canvas()->viewBounds().width / 2);

    // A balloon anchored by control name must attach to that control's widget.
    window->chrome()->showBalloon("Tip: share directly\nfrom Vellora!", {160, 55}, VelloraEditorControl::kExportButton);
    ASSERT_TRUE(window->chrome()->balloon());
    EXPECT_EQ(window->chrome()->balloon()->anchor(), button);
    EXPECT_TRUE(VelloraRunMainLoopUntil([&] { return gtk_widget_get_mapped(GTK_WIDGET(window->chrome()->balloon()->popover())); }));
}


TEST_F(VelloraWindowTest, OpenInAnotherAppGoesThroughTheDesktopPortalWhereOneRuns)
{
    // The fake portal has to own its bus name before the window opens, so the export finds it.
    FakeOpenURIPortal portal;
    ASSERT_TRUE(portal.running());
    VelloraWindow* window = openWindow();
    ASSERT_TRUE(openDemo(window, 1));
    ASSERT_TRUE(exportable(window));
    QBExportManager& manager = window->editor()->exportManager();

    ASSERT_TRUE(openShareMenu(window));
    gtk_widget_activate(window->shareMenu()->row(QBExportMethodOpenIn));
    // Done once the portal's answer came back: nothing is left waiting.
    ASSERT_TRUE(VelloraRunMainLoopUntil([&] { return !portal.requests().empty() && !manager.exportInProgress(); }));
    ASSERT_EQ(portal.requests().size(), 1u);
    const auto& request = portal.requests().front();
    // "ask" true asks the portal to let the user pick an application.
    EXPECT_TRUE(request.ask);
    EXPECT_EQ(request.fileStart, "\xff\xd8\xff") << "the descriptor is not the JPEG picture";
    if (const auto xid = VelloraX11WindowOf(window->window())) {
        char expected[32];
        // The parent is "x11:" followed by the window id in hex. An id string "60817411" gives
        // "x11:3a00003".
        std::snprintf(expected, sizeof expected, "x11:%lx", std::stoul(*xid));
        EXPECT_EQ(request.parentWindow, expected);
    }
    // Once the portal has answered, no chooser of the toolkit's own and no error dialog should
    // appear.
    EXPECT_FALSE(window->chrome()->exportPresenter()->openInChooser());
    EXPECT_FALSE(window->chrome()->openDialog());
}

TEST_F(VelloraWindowTest, OpenInAnotherAppShowsTheChooserAndPointsAtTheChosenRow)
{
    // No desktop portal on the test's own bus: GTK's chooser stands in, with
    // the applications that open JPEG pictures.
    ASSERT_TRUE(TestApplications::add("image/jpeg"));
    VelloraWindow* window = openWindow();
    ASSERT_TRUE(openDemo(window, 1));
    ASSERT_TRUE(exportable(window));
    QBExportManager& manager = window->editor()->exportManager();

    ASSERT_TRUE(openShareMenu(window));
    GtkWidget* row = window->shareMenu()->row(QBExportMethodOpenIn);
    ASSERT_TRUE(row);
    gtk_widget_activate(row);
    auto* presenter = window->chrome()->exportPresenter();
    ASSERT_TRUE(VelloraRunMainLoopUntil([&] { return presenter->openInChooser() != nullptr; }));
    GtkWidget* chooser = presenter->openInChooser();
    EXPECT_STREQ(gtk_widget_get_name(chooser), VelloraExportPresenter::kOpenInChooserName);
    // The chooser is transient for the editor window and lists applications for JPEG.
    EXPECT_EQ(gtk_window_get_transient_for(GTK_WINDOW(chooser)), window->window());
    gchar* type = gtk_app_chooser_get_content_type(GTK_APP_CHOOSER(chooser));
    EXPECT_STREQ(type, "image/jpeg");
    g_free(type);

    // The export points at the row, measured in the canvas: the menu hangs
    // below the button at the header bar's end, over the canvas's right half.
    const QBRect frame = manager.presenterRect();
    const QBSize canvas = window->canvas()->viewBounds();
    EXPECT_GT(frame.width, 0);
    EXPECT_GT(frame.x + frame.width / 2, canvas.width / 2);
    EXPECT_LT(frame.x, canvas.width);
    EXPECT_GE(frame.y, 0);
    EXPECT_LT(frame.y, canvas.height / 2);

    // Cancelling closes the chooser and ends the export without showing an alert.
    gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_CANCEL);
    ASSERT_TRUE(VelloraRunMainLoopUntil([&] { return !presenter->openInChooser() && !manager.exportInProgress(); }));
    EXPECT_FALSE(window->chrome()->openDialog()) << "a dismissed chooser is no failure";
}

// --- The string table ---------------------------------------------------------------

// The texts (msgids) of a gettext template, with C escapes undone.
std::set<std::string> templateTexts(const fs::path& path)
{
    // A msgid line starts a text; following lines that begin with a quote continue it; any other
    // line ends it. The empty msgid of the header is dropped. For example, `msgid ""` followed by
    // `"Tip: share directly\n"` and `"from Vellora!"` gives "Tip: share directly", a newline, then
    // "from Vellora!".
    std::ifstream file(path);
    std::set<std::string> texts;
    std::string line, current;
    bool inMsgid = false;
    auto unquote = [](const std::string& quoted) {
        std::string text;
        // Reads from the first quote up to the next unescaped quote. \n and \t become newline and
        // tab; any other escaped character stands for itself, so \" gives a quote.
        for (size_t i = quoted.find('"') + 1; i < quoted.size() && quoted[i] != '"'; ++i) {
            if (quoted[i] != '\\') {
                text += quoted[i];
                continue;
            }
            const char escaped = quoted[++i];
            text += escaped == 'n' ? '\n' : escaped == 't' ? '\t' : escaped;
        }
        return text;
    };
    while (std::getline(file, line)) {
        if (line.rfind("msgid ", 0) == 0) {
            inMsgid = true;
            current = unquote(line);
        } else if (inMsgid && line.rfind("\"", 0) == 0) {
            current += unquote(line);
        } else if (inMsgid) {
            inMsgid = false;
            if (!current.empty())
                texts.insert(current);
        }
    }
    return texts;
}

// Every text the widget tree under `widget` shows a user (labels, tooltips),
// each with the widget name of where it was found. Help pages are left out:
// their words are resources of their own, not strings of the code.
void collectShownTexts(GtkWidget* widget, std::vector<std::pair<std::string, std::string>>& texts)
{
    // A help page's whole subtree is skipped, as the comment above explains.
    const std::string name = gtk_widget_get_name(widget);
    if (name == VelloraHelpPage::kPage)
        return;
    // Labels named "accelerator" are shortcut key labels. A label counts only when it has at least
    // one letter, so numbers and symbols alone are left out.
    if (GTK_IS_LABEL(widget) && name != "accelerator") {
        const std::string text = gtk_label_get_label(GTK_LABEL(widget));
        if (std::any_of(text.begin(), text.end(), [](unsigned char c) { return std::isalpha(c); }))
            texts.emplace_back(text, name);
    }
    // Tooltips are collected whatever they hold; the location is tagged as a tooltip.
    if (const char* tooltip = gtk_widget_get_tooltip_text(widget))
        texts.emplace_back(tooltip, name + " (tooltip)");
    for (GtkWidget* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child))
        collectShownTexts(child, texts);
}

TEST_F(VelloraWindowTest, EveryTextTheWindowShowsIsInTheStringTable)
{
    // The template folder comes from a build-time macro. Fewer than 51 texts means the template
    // was not found or not filled.
    std::set<std::string> known = templateTexts(VELLORA_STRING_TEMPLATE_DIR "/vellora.pot");
    ASSERT_GT(known.size(), 50u) << "the application's template is missing or nearly empty";
    known.merge(templateTexts(VELLORA_STRING_TEMPLATE_DIR "/vellora-export.pot"));

    std::vector<std::pair<std::string, std::string>> shown;
    auto look = [&](VelloraWindow* window) { collectShownTexts(GTK_WIDGET(window->window()), shown); };

    VelloraWindow* window = openWindow();
    // Texts are gathered on the welcome page, with the share menu open, and in every tool of the
    // table.
    look(window);
    ASSERT_TRUE(openDemo(window, 0));
    ASSERT_TRUE(exportable(window));
    ASSERT_TRUE(openShareMenu(window));
    look(window);
    ASSERT_TRUE(closeShareMenu(window));
    VelloraViewController* editor = window->editor();
    for (const VelloraToolEntry& tool : VelloraToolTable::entries()) {
        ASSERT_TRUE(openTool(window, tool.feature)) << tool.title;
        look(window);
        g_signal_emit_by_name(window->controlWidget(QBToolControl::kBackward), "clicked");
        ASSERT_TRUE(VelloraRunMainLoopUntil([&] { return !editor->presentedTool() && idle(window); })) << tool.title;
    }

    std::set<std::string> checked;
    // Each distinct text is checked once and reported with the first place it was found.
    for (const auto& [text, where] : shown)
        if (checked.insert(text).second) {
            EXPECT_TRUE(known.count(text)) << "\"" << text << "\" (" << where << ") is not in the string table";
        }
    // The chrome shows the tools' own words too.
    EXPECT_TRUE(checked.count("Smooth") && checked.count("Stronger") && checked.count("Undo"));
}

// --- Starting values ------------------------------------------------------------------

// A point on a desktop is the toolkit's logical pixel, about 1/96 inch, not a
// phone's 1/163: the finger that sizes the brushes is measured on the screen
// the canvas is on (on a 100-pixels-per-inch screen the starting brush of a
// 1100-point window is 126 points wide, not 206).
TEST_F(VelloraWindowTest, TheFingerIsMeasuredOnTheScreenTheCanvasIsOn)
{
    VelloraWindow* window = openWindow();
    GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window->window()));
    ASSERT_TRUE(surface);
    GdkMonitor* monitor = gdk_display_get_monitor_at_surface(gtk_widget_get_display(GTK_WIDGET(window->window())), surface);
    ASSERT_TRUE(monitor);
    GdkRectangle geometry {};
    gdk_monitor_get_geometry(monitor, &geometry);
    ASSERT_GT(gdk_monitor_get_width_mm(monitor), 0);
    // Points per inch is the monitor's width in points divided by its width in inches. For
    // example, 1920 points across 487.68 mm gives 100 per inch, so the finger comes to 0.63 × 100
    // = 63.
    const double pointsPerInch = geometry.width / (gdk_monitor_get_width_mm(monitor) / 25.4);
    EXPECT_NEAR(QBDevice::currentDevice().fingerSizeOnDevice(), 0.63 * pointsPerInch, 0.01);
}

TEST_F(VelloraWindowTest, EachToolOpensWithItsOwnStartingBrush)
{
    VelloraWindow* window = openWindow();
    ASSERT_TRUE(openDemo(window, 0));
    VelloraViewController* editor = window->editor();
    for (const VelloraToolEntry& entry : VelloraToolTable::entries()) {
        SCOPED_TRACE(entry.title);
        ASSERT_TRUE(openTool(window, entry.feature));
        // Tools that are not paintable have no brush values; they are cancelled and skipped.
        auto* tool = dynamic_cast<QBPaintableFeatureViewController*>(editor->presentedTool());
        if (!tool) {
            // A tool without a brush (Red Eye's circles) has no starting brush.
            g_signal_emit_by_name(window->controlWidget(QBToolControl::kBackward), "clicked");
            ASSERT_TRUE(VelloraRunMainLoopUntil([&] { return !editor->presentedTool() && idle(window); }));
            continue;
        }
        // The brush card shows the tool's starting place; the tool paints with its own values.
        EXPECT_EQ(tool->painterIntensity(), tool->initialPainterIntensity());
        EXPECT_EQ(tool->eraserIntensity(), tool->initialEraserIntensity());
        EXPECT_DOUBLE_EQ(tool->painterSize(), tool->initialPainterSize());
        QBToolChrome& chrome = *window->chrome()->toolChrome();
        // Whiten keeps its brush to itself: it has no card to show.
        if (tool->exposeBrushControl()) {
            const auto strength = chrome.sliderValue(QBPaintableFeatureViewController::kStrengthSlider);
            const auto size = chrome.sliderValue(QBPaintableFeatureViewController::kSizeSlider);
            ASSERT_TRUE(strength && size);
            EXPECT_NEAR(*strength, tool->initialStrengthSliderValue(), 0.01);
            // The size slider's position is derived from the starting brush size and the finger
            // size, and clamped to the slider's 0 to 1 range.
            EXPECT_NEAR(*size, std::clamp(QBPaintableFeatureViewController::sliderValueForPainterSize(
                                              tool->initialPainterSize(), QBDevice::currentDevice().fingerSizeOnDevice()),
                                   0.0, 1.0), 0.01);
        }
        // Forward closes the tool; no stroke was made.
        g_signal_emit_by_name(window->controlWidget(QBToolControl::kForward), "clicked");
        ASSERT_TRUE(VelloraRunMainLoopUntil([&] { return !editor->presentedTool() && idle(window); }));
    }
}

// --- The before and after picture ------------------------------------------------------

TEST_F(VelloraWindowTest, TheBeforeAndAfterPictureIsOfferedOnceThePhotographIsChangedAndSavedComposed)
{
    const fs::path target = home / "before and after.jpg";
    QBScopedEnvironmentVariable answer("VELLORA_SAVE_AS_PATH", target.string());
    VelloraWindow* window = openWindow();
    ASSERT_TRUE(openDemo(window, 1));
    ASSERT_TRUE(exportable(window));
    VelloraViewController* editor = window->editor();

    // Unchanged: the row is there, cannot be chosen, and says why.
    ASSERT_TRUE(openShareMenu(window));
    // Before any change the row is shown but disabled, and its tooltip gives the reason.
    GtkWidget* row = window->shareMenu()->saveBeforeAfterRow();
    EXPECT_TRUE(gtk_widget_get_mapped(row));
    EXPECT_FALSE(gtk_widget_get_sensitive(row));
    EXPECT_FALSE(actionEnabled(window, "save-before-after-as"));
    const char* why = gtk_widget_get_tooltip_text(row);
    EXPECT_TRUE(why && *why);
    // Activating the disabled row must start no export.
    gtk_widget_activate(row);
    ASSERT_TRUE(closeShareMenu(window));
    EXPECT_FALSE(editor->exportManager().exportInProgress());

    // One accepted stroke of a tool.
    ASSERT_TRUE(openTool(window, VelloraFeatureSmooth));
    QBTouchSource& touches = window->canvas()->touchSource();
    const QBSize bounds = window->canvas()->viewBounds();
    // One stroke across the canvas at 0.4 of the height, from 0.3 to 0.7 of the width.
    touches.touchBegin(1, {bounds.width * 0.3, bounds.height * 0.4}, 0.0);
    touches.touchUpdate(1, {bounds.width * 0.5, bounds.height * 0.4}, 0.1);
    touches.touchEnd(1, {bounds.width * 0.7, bounds.height * 0.4}, 0.2);
    ASSERT_TRUE(VelloraRunMainLoopUntil([&] { return editor->presentedTool()->changed() && idle(window); }));
    g_signal_emit_by_name(window->controlWidget(QBToolControl::kForward), "clicked");
    ASSERT_TRUE(VelloraRunMainLoopUntil([&] { return !editor->presentedTool() && idle(window); }));
    ASSERT_TRUE(VelloraState::currentState()->changed);

    ASSERT_TRUE(openShareMenu(window));
    EXPECT_TRUE(gtk_widget_get_sensitive(row));
    // Once the row is enabled, the reason tooltip is removed.
    EXPECT_EQ(gtk_widget_get_tooltip_text(row), nullptr);
    gtk_widget_activate(row);
    QBExportManager& manager = editor->exportManager();
    ASSERT_TRUE(VelloraRunMainLoopUntil([&] { return fs::exists(target) && !manager.exportInProgress() && idle(window); }));
    EXPECT_FALSE(gtk_widget_get_mapped(GTK_WIDGET(window->shareMenu()->popover())));

    // The composer's picture of the photograph, at most the settings' size.
    const auto settings = QBExportSettings::currentSettings();
    ASSERT_TRUE(settings->beforeAfterComposer());
    const QBSize photo = VelloraState::currentState()->workingTexture->size();
    // The expected size comes from the same layout the composer uses: the photo's size limited by
    // the settings' largest dimension.
    const auto layout = BeforeAfterLayout::forPictureSize(
        cv::Size(static_cast<int>(photo.width), static_cast<int>(photo.height)), settings->beforeAfterImageMaximalDimensionSize());
    ASSERT_TRUE(layout);
    const cv::Mat saved = cv::imread(target.string(), cv::IMREAD_COLOR);
    ASSERT_FALSE(saved.empty());
    EXPECT_EQ(saved.size(), layout->outputSize);
    // The notice names the file that was written.
    EXPECT_NE(window->chrome()->exportPresenter()->lastNotice().find(target.filename().string()), std::string::npos)
        << window->chrome()->exportPresenter()->lastNotice();
}
