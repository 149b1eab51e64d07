// The editor window in a real display server, checked from the inside: the
// welcome page on a first start, a demo photo opened onto the canvas, a tool
// presented with its own chrome and cancelled or accepted into the history,
// the layout following the width, a damaged file answered with an alert, and
// the window going out of sight and back keeping the picture.
#include "QBKit/texture/QBTexture.h"
#include "QBKit/tools/QBFeatureViewController.h"
#include "QBKit/undo/QBUndoQueue.h"
#include "Vellora/app/VelloraApplication.h"
#include "Vellora/app/VelloraEditorChromeView.h"
#include "Vellora/app/VelloraWindow.h"
#include "Vellora/chrome/VelloraToolChromeView.h"
#include "Vellora/editor/VelloraViewController.h"
#include "Vellora/session/VelloraState.h"
#include "platform/gtk/QBGtkCanvas.h"

#include "VelloraDisplayTestSupport.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace {

namespace fs = std::filesystem;

class VelloraWindowTest : public ::testing::Test {
protected:
    static inline VelloraApplication* application = nullptr;
    static inline fs::path home;

    static void SetUpTestSuite()
    {
        // A home of the test's own: no stored session, no user defaults of anybody's.
        home = fs::temp_directory_path() / ("vellora-window-" + std::to_string(getpid()));
        fs::remove_all(home);
        for (const char* variable : {"XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME"}) {
            const fs::path directory = home / variable;
            fs::create_directories(directory);
            setenv(variable, directory.c_str(), 1);
        }
        application = new VelloraApplication(G_APPLICATION_NON_UNIQUE);
        GError* error = nullptr;
        ASSERT_TRUE(g_application_register(G_APPLICATION(application->application()), nullptr, &error));
        ASSERT_TRUE(application->glContext()) << application->graphicsError();
    }
    static void TearDownTestSuite()
    {
        delete application;
        application = nullptr;
        fs::remove_all(home);
    }

    void TearDown() override
    {
        while (GList* windows = gtk_application_get_windows(GTK_APPLICATION(application->application())))
            gtk_window_destroy(GTK_WINDOW(windows->data));
        VelloraRunMainLoopUntil([] { return !g_main_context_pending(nullptr); }, 5);
        // A window hidden on its way out counts as leaving the foreground:
        // the next test starts back in it, with no session of this one's.
        application->waitForBackgroundWork();
        if (application->inBackground()) {
            application->applicationWillEnterForeground();
            application->waitUntilInForeground();
        }
        VelloraState::currentState()->reset();
        fs::remove_all(VelloraViewController::activeSessionPath());
    }

    VelloraWindow* openWindow(int width = 1100, int height = 760)
    {
        VelloraWindow* window = application->presentWindow(std::nullopt);
        gtk_window_set_default_size(window->window(), width, height);
        EXPECT_TRUE(VelloraRunMainLoopUntil([&] {
            return window->editor() && window->editor()->screenState() == VelloraScreenStateWelcome;
        })) << "no welcome";
        return window;
    }

    static bool idle(VelloraWindow* window)
    {
        VelloraViewController* editor = window->editor();
        return !editor->importInProgress() && !window->chrome()->activityShown() && !window->canvas()->isRenderPending();
    }

    // Opens demo photo `index` and waits until the editor shows it.
    static bool openDemo(VelloraWindow* window, unsigned index)
    {
        window->canvas()->makeCurrent();
        window->editor()->imagePreviewViewDidSelectImageAtIndex(index);
        return VelloraRunMainLoopUntil([&] {
            return window->editor()->screenState() == VelloraScreenStateEditing && idle(window)
                && VelloraState::currentState()->loaded && window->canvas()->frameCount() > 0
                && gtk_widget_get_opacity(window->canvas()->widget()) == 1.0;
        });
    }

    static bool visible(VelloraWindow* window, const char* control)
    {
        GtkWidget* widget = window->controlWidget(control);
        return widget && gtk_widget_get_mapped(widget) && gtk_widget_get_opacity(widget) > 0.99;
    }
};

// What the canvas draws, read back (RGBA, top row first).
cv::Mat drawnFrame(QBGtkCanvas* canvas)
{
    canvas->makeCurrent();
    auto texture = canvas->shownView().snapshotView();
    cv::Mat upright;
    cv::flip(texture->matrix(), upright, 0);
    return upright;
}

}  // namespace

TEST_F(VelloraWindowTest, AFirstStartWelcomesWithEveryBuiltToolAndNothingElseInTheStrip)
{
    VelloraWindow* window = openWindow();
    ASSERT_TRUE(VelloraRunMainLoopUntil([&] { return visible(window, VelloraEditorControl::kWelcomeView); }));
    EXPECT_FALSE(visible(window, VelloraEditorControl::kDemoPhotosView));
    for (unsigned feature = 0; feature < kVelloraFeatureCount; ++feature) {
        GtkWidget* button = window->controlWidget(VelloraEditorControl::featureButton(feature));
        const bool built = window->editor()->toolFactory().hasTool(feature);
        EXPECT_EQ(button != nullptr, built) << "feature " << feature;
        // Without a photograph no tool can work.
        if (button) {
            EXPECT_FALSE(gtk_widget_get_sensitive(button)) << "feature " << feature;
        }
    }
    EXPECT_TRUE(window->editor()->toolFactory().hasTool(VelloraFeatureSmooth));
}

TEST_F(VelloraWindowTest, ADemoPhotoOpensOntoTheCanvasAndTheToolsWake)
{
    VelloraWindow* window = openWindow();
    window->showDemoPhotos();
    ASSERT_TRUE(VelloraRunMainLoopUntil([&] { return visible(window, VelloraEditorControl::kDemoPhotosView); }, 10))
        << "state " << window->editor()->screenState() << " mapped "
        << gtk_widget_get_mapped(window->controlWidget(VelloraEditorControl::kDemoPhotosView)) << " opacity "
        << gtk_widget_get_opacity(window->controlWidget(VelloraEditorControl::kDemoPhotosView));
    ASSERT_TRUE(openDemo(window, 1));
    EXPECT_FALSE(visible(window, VelloraEditorControl::kDemoPhotosView));
    EXPECT_FALSE(visible(window, VelloraEditorControl::kWelcomeView));
    EXPECT_TRUE(gtk_widget_get_sensitive(window->controlWidget(VelloraEditorControl::featureButton(VelloraFeatureSmooth))));

    // The canvas shows the portrait: its middle is the photograph's middle (not the bare grey).
    const cv::Mat frame = drawnFrame(window->canvas());
    const cv::Vec4b middle = frame.at<cv::Vec4b>(frame.rows / 2, frame.cols / 2);
    const cv::Vec4b corner = frame.at<cv::Vec4b>(2, 2);
    EXPECT_NE(middle, corner);
    const auto session = VelloraState::currentState();
    EXPECT_EQ(session->originalTexture->size(), (QBSize {512, 600}));
    EXPECT_EQ(window->editor()->demoPhotoIndex(), 1u);
}

TEST_F(VelloraWindowTest, AToolComesWithItsChromeAndACancelLeavesTheHistoryAsItWas)
{
    VelloraWindow* window = openWindow();
    ASSERT_TRUE(openDemo(window, 0));
    VelloraViewController* editor = window->editor();
    ASSERT_TRUE(VelloraRunMainLoopUntil([&] { return editor->undoQueue()->nextIndex() == 1; }));

    window->canvas()->makeCurrent();
    editor->featureSelectionButtonTouchUpInside(VelloraFeatureSmooth);
    ASSERT_TRUE(VelloraRunMainLoopUntil([&] {
        return editor->presentedTool() && editor->presentedTool()->qbViewReady() && window->chrome()->toolChrome()
            && visible(window, QBToolControl::kForward);
    }));
    EXPECT_EQ(&window->canvas()->shownView(), editor->presentedTool()->qbView());
    for (const char* control : {QBToolControl::kBackward, QBToolControl::kForward, QBToolControl::kCompare,
             "tool.brush", "tool.eraser"})
        EXPECT_TRUE(window->controlWidget(control)) << control;
    // The editor's own controls step aside while the tool is on screen.
    EXPECT_FALSE(visible(window, "importButton"));

    g_signal_emit_by_name(window->controlWidget(QBToolControl::kBackward), "clicked");
    ASSERT_TRUE(VelloraRunMainLoopUntil([&] { return !editor->presentedTool() && idle(window); }));
    EXPECT_EQ(&window->canvas()->shownView(), editor->qbView());
    EXPECT_EQ(editor->undoQueue()->nextIndex(), 1u);
    EXPECT_TRUE(VelloraRunMainLoopUntil([&] { return visible(window, "importButton"); }));
}

TEST_F(VelloraWindowTest, AnAcceptedToolIsOneUndoableStep)
{
    VelloraWindow* window = openWindow();
    ASSERT_TRUE(openDemo(window, 0));
    VelloraViewController* editor = window->editor();
    ASSERT_TRUE(VelloraRunMainLoopUntil([&] { return editor->undoQueue()->nextIndex() == 1; }));
    window->canvas()->makeCurrent();
    const cv::Mat before = VelloraState::currentState()->workingTexture->matrix().clone();

    editor->featureSelectionButtonTouchUpInside(VelloraFeatureSmooth);
    ASSERT_TRUE(VelloraRunMainLoopUntil([&] {
        return editor->presentedTool() && editor->presentedTool()->qbViewReady() && window->chrome()->toolChrome();
    }));
    // A stroke across the face, as the canvas's input would deliver it.
    QBTouchSource& touches = window->canvas()->touchSource();
    const QBSize bounds = window->canvas()->viewBounds();
    const double y = bounds.height * 0.3;
    touches.touchBegin(1, {bounds.width * 0.4, y}, 0.0);
    for (int step = 1; step <= 20; ++step)
        touches.touchUpdate(1, {bounds.width * (0.4 + 0.01 * step), y}, 0.01 * step);
    touches.touchEnd(1, {bounds.width * 0.6, y}, 0.3);
    ASSERT_TRUE(VelloraRunMainLoopUntil([&] { return editor->presentedTool()->changed() && idle(window); }));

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
    EXPECT_LE(cv::norm(before, VelloraState::currentState()->workingTexture->matrix(), cv::NORM_INF), 12.0)
        << "undo did not bring the picture back";
    g_signal_emit_by_name(window->controlWidget(VelloraEditorControl::kRedoButton), "clicked");
    ASSERT_TRUE(VelloraRunMainLoopUntil([&] { return idle(window); }));
    window->canvas()->makeCurrent();
    EXPECT_LE(cv::norm(after, VelloraState::currentState()->workingTexture->matrix(), cv::NORM_INF), 12.0);
}

TEST_F(VelloraWindowTest, AFileThatIsNotAPictureGetsAnAlertAndTheEditorStaysUsable)
{
    VelloraWindow* window = openWindow();
    const fs::path notAPicture = home / "notes.jpg";
    std::ofstream(notAPicture) << "these are words, not pixels";
    window->openExternalImage(notAPicture);
    ASSERT_TRUE(VelloraRunMainLoopUntil([&] { return window->chrome()->openDialog() != nullptr; }));
    AdwMessageDialog* dialog = window->chrome()->openDialog();
    EXPECT_STREQ(adw_message_dialog_get_heading(dialog), "Cannot Open Photo");
    adw_message_dialog_response(dialog, "0");
    ASSERT_TRUE(VelloraRunMainLoopUntil([&] { return !window->chrome()->openDialog(); }));
    EXPECT_EQ(window->editor()->screenState(), VelloraScreenStateWelcome);
    ASSERT_TRUE(openDemo(window, 0));
}

TEST_F(VelloraWindowTest, OutOfSightAndBackTheWindowKeepsThePicture)
{
    VelloraWindow* window = openWindow();
    ASSERT_TRUE(openDemo(window, 0));
    window->canvas()->makeCurrent();
    const cv::Mat before = VelloraState::currentState()->workingTexture->matrix().clone();
    const auto xid = VelloraX11WindowOf(window->window());
    ASSERT_TRUE(xid);

    ASSERT_TRUE(VelloraRunCommand({"xdotool", "windowunmap", *xid}));
    ASSERT_TRUE(VelloraRunMainLoopUntil([&] { return application->inBackground(); })) << "never left the foreground";
    application->waitForBackgroundWork();
    ASSERT_TRUE(VelloraRunCommand({"xdotool", "windowmap", *xid}));
    ASSERT_TRUE(VelloraRunMainLoopUntil([&] { return application->inForeground() && !window->coverShown(); }));
    ASSERT_TRUE(VelloraRunMainLoopUntil([&] { return idle(window); }));

    window->canvas()->makeCurrent();
    const auto session = VelloraState::currentState();
    ASSERT_TRUE(session->loaded);
    EXPECT_EQ(window->editor()->screenState(), VelloraScreenStateEditing);
    // The working picture came back from its compressed copy: within JPEG tolerance.
    EXPECT_LE(cv::norm(before, session->workingTexture->matrix(), cv::NORM_L1) / before.total() / 4, 3.0);
    // Coming back without being killed forgets the stored session.
    EXPECT_FALSE(fs::exists(VelloraViewController::activeSessionPath()));
}
