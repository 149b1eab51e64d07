// The camera screen in a real display server, on the test cameras
// (VELLORA_CAMERA): the live preview shows the test pattern, the shutter
// brings the photograph into the editor at its editing size and keeps it in
// the photo library, the switch goes to the other camera, Cancel leaves
// everything as it was, and a camera that fails mid-stream gives the alert
// and leaves the open photograph untouched.
#include "common/QBKit/testing/QBTestEnvironment.h"
#include "common/QBKit/texture/QBTexture.h"
#include "apps/Vellora/app/VelloraApplication.h"
#include "apps/Vellora/app/VelloraEditorChromeView.h"
#include "apps/Vellora/app/VelloraWindow.h"
#include "apps/Vellora/editor/VelloraViewController.h"
#include "apps/Vellora/session/VelloraState.h"
#include "apps/Vellora/gtk/QBGtkCanvas.h"
#include "platform/camera/QBCameraCatalogue.h"
#include "platform/image/QBImageMetadata.h"
#include "platform/storage/QBAtomicFile.h"

#include "apps/Vellora/gtk/testing/VelloraDisplayTestSupport.h"

#include <adwaita.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

// Depth-first search by widget name that returns the first match in child order. A null root gives
// null, so calls can be chained on cameraWindow(), which is null when no camera screen is up.
GtkWidget* findNamed(GtkWidget* root, const char* name)
{
    if (!root)
        return nullptr;
    if (g_strcmp0(gtk_widget_get_name(root), name) == 0)
        return root;
    for (GtkWidget* child = gtk_widget_get_first_child(root); child; child = gtk_widget_get_next_sibling(child))
        if (GtkWidget* found = findNamed(child, name))
            return found;
    return nullptr;
}

// The camera screen while it is on screen.
GtkWidget* cameraWindow()
{
    GListModel* toplevels = gtk_window_get_toplevels();
    for (guint i = 0; i < g_list_model_get_n_items(toplevels); ++i) {
        auto* window = GTK_WIDGET(g_list_model_get_item(toplevels, i));
        // g_list_model_get_item returns a new reference; it is dropped at once and the pointer is
        // used only as a borrowed one.
        g_object_unref(window);
        // A hidden camera window counts as gone, so waits for !cameraWindow() end as soon as it is
        // hidden.
        if (g_strcmp0(gtk_widget_get_name(window), "vellora-camera") == 0 && gtk_widget_get_visible(window))
            return window;
    }
    return nullptr;
}

// The picture the preview shows (RGBA), or empty.
cv::Mat previewPicture()
{
    GtkWidget* preview = findNamed(cameraWindow(), "camera-preview");
    GdkPaintable* paintable = preview ? gtk_picture_get_paintable(GTK_PICTURE(preview)) : nullptr;
    // Only a texture can be downloaded; anything else gives an empty matrix, which openCamera
    // treats as "no preview yet".
    if (!paintable || !GDK_IS_TEXTURE(paintable))
        return {};
    GdkTexture* texture = GDK_TEXTURE(paintable);
    cv::Mat bgra(gdk_texture_get_height(texture), gdk_texture_get_width(texture), CV_8UC4);
    // Downloads as Cairo's ARGB32: B G R A bytes on little-endian machines.
    gdk_texture_download(texture, bgra.data, bgra.step[0]);
    return bgra;
}

// Each channel lit (1) or dark (0).
bool lit(const cv::Vec4b& bgra, int r, int g, int b)
{
    // Lit means above 150 and dark below 60; a value in between matches neither, so a sample taken
    // on a blurred bar edge fails both.
    const auto matches = [](unsigned char value, int on) { return on ? value > 150 : value < 60; };
    return matches(bgra[2], r) && matches(bgra[1], g) && matches(bgra[0], b);
}

void click(const char* name)
{
    GtkWidget* button = findNamed(cameraWindow(), name);
    ASSERT_NE(button, nullptr) << name;
    // Checking sensitivity first keeps the test from emitting clicked on a button that a user
    // could not press yet.
    ASSERT_TRUE(gtk_widget_is_sensitive(button)) << name;
    g_signal_emit_by_name(button, "clicked");
}

class VelloraCameraScreenTest : public ::testing::Test {
protected:
    static inline VelloraApplication* application = nullptr;
    // No stored session, user defaults or photo library of anybody's.
    static inline std::unique_ptr<QBScopedTestDirectories> directories;

    static void SetUpTestSuite()
    {
        // The directories exist before XDG_PICTURES_DIR points into them, so the photo library the
        // app writes to is a throwaway one.
        directories = std::make_unique<QBScopedTestDirectories>();
        setenv("XDG_PICTURES_DIR", (directories->root() / "Pictures").c_str(), 1);
        // Selects the test cameras. TearDown sets the variable back to this, because one test
        // switches it to "failing".
        setenv(QBCameraCatalogue::environmentVariable().c_str(), "test", 1);
        // NON_UNIQUE makes registration stand alone rather than hand over to another running
        // instance.
        application = new VelloraApplication(G_APPLICATION_NON_UNIQUE);
        GError* error = nullptr;
        ASSERT_TRUE(g_application_register(G_APPLICATION(application->application()), nullptr, &error));
        // The display tests need a GL context; when there is none, the failure message gives the
        // reason.
        ASSERT_TRUE(application->glContext()) << application->graphicsError();
    }
    static void TearDownTestSuite()
    {
        delete application;
        application = nullptr;
        directories.reset();
    }

    // Every window closed and the application back in the foreground with
    // no session, as the next test expects to start.
    void TearDown() override
    {
        setenv(QBCameraCatalogue::environmentVariable().c_str(), "test", 1);
        // The windows are fetched again each time round, because destroying a window removes it
        // from the list.
        while (GList* windows = gtk_application_get_windows(GTK_APPLICATION(application->application())))
            gtk_window_destroy(GTK_WINDOW(windows->data));
        // Drains pending main-loop work before waiting for background work and the foreground
        // check.
        VelloraRunMainLoopUntil([] { return !g_main_context_pending(nullptr); }, 5);
        application->waitForBackgroundWork();
        if (application->inBackground()) {
            application->applicationWillEnterForeground();
            application->waitUntilInForeground();
        }
        VelloraState::currentState()->reset();
        // Removing the stored session makes the next window start on the Welcome screen.
        fs::remove_all(VelloraViewController::activeSessionPath());
    }

    VelloraWindow* openWindow()
    {
        VelloraWindow* window = application->presentWindow(std::nullopt);
        gtk_window_set_default_size(window->window(), 1100, 760);
        EXPECT_TRUE(VelloraRunMainLoopUntil([&] {
            // The Welcome screen means the editor has started and no session was brought back.
            return window->editor() && window->editor()->screenState() == VelloraScreenState::Welcome;
        }));
        return window;
    }

    static bool idle(VelloraWindow* window)
    {
        // Idle means no import running, no activity view shown and no render pending on the
        // canvas.
        return !window->editor()->importInProgress() && !window->chrome()->activityShown()
            && !window->canvas()->isRenderPending();
    }

    static bool openDemo(VelloraWindow* window)
    {
        // The GL context is made current before editor calls that create or read textures.
        window->canvas()->makeCurrent();
        window->editor()->imagePreviewViewDidSelectImageAtIndex(0);
        return VelloraRunMainLoopUntil([&] {
            return window->editor()->screenState() == VelloraScreenState::Editing && idle(window)
                && VelloraState::currentState()->loaded;
        });
    }

    // Opens the camera and waits until its preview runs.
    static bool openCamera(VelloraWindow* window)
    {
        window->canvas()->makeCurrent();
        window->editor()->showCameraController();
        return VelloraRunMainLoopUntil([] {
            GtkWidget* shutter = findNamed(cameraWindow(), "camera-shutter");
            // The preview counts as running once the shutter is sensitive and a texture frame is
            // showing.
            return shutter && gtk_widget_is_sensitive(shutter) && !previewPicture().empty();
        });
    }

    static std::vector<fs::path> keptPhotographs()
    {
        std::vector<fs::path> found;
        std::error_code ignored;
        // The error_code overload makes a missing Pictures folder give an empty list instead of
        // throwing.
        for (const auto& entry : fs::recursive_directory_iterator(directories->root() / "Pictures", ignored))
            if (entry.is_regular_file())
                found.push_back(entry.path());
        return found;
    }
};

}  // namespace

TEST_F(VelloraCameraScreenTest, ShutterBringsThePhotographIntoTheEditorAndThePhotoLibrary)
{
    VelloraWindow* window = openWindow();
    ASSERT_TRUE(openCamera(window));
    // The back test camera first: colour bars, 4:3, and a switch to the front one.
    const cv::Mat preview = previewPicture();
    // The 4:3 check in integers: for example 640 by 480 gives 640*3 == 480*4.
    EXPECT_EQ(preview.cols * 3, preview.rows * 4);
    // The rows are sampled at 3/10 of the height. The columns at 1/14, 3/14 and 5/14 of the width
    // are the centres of the first three of seven equal bars: white, yellow, cyan.
    EXPECT_TRUE(lit(preview.at<cv::Vec4b>(preview.rows * 3 / 10, preview.cols / 14), 1, 1, 1));
    EXPECT_TRUE(lit(preview.at<cv::Vec4b>(preview.rows * 3 / 10, preview.cols * 3 / 14), 1, 1, 0));
    EXPECT_TRUE(lit(preview.at<cv::Vec4b>(preview.rows * 3 / 10, preview.cols * 5 / 14), 0, 1, 1));
    EXPECT_TRUE(gtk_widget_get_visible(findNamed(cameraWindow(), "camera-switch")));
    // The library may already hold photographs from earlier tests, so the count is compared, not
    // the total.
    const size_t keptBefore = keptPhotographs().size();

    click("camera-shutter");
    ASSERT_TRUE(VelloraRunMainLoopUntil([&] {
        return !cameraWindow() && window->editor()->screenState() == VelloraScreenState::Editing && idle(window)
            && VelloraState::currentState()->loaded;
    }));
    window->canvas()->makeCurrent();
    const auto session = VelloraState::currentState();
    const VelloraPixelBudget budget = window->editor()->pixelBudget();
    QBSize expected {1600, 1200};
    // 1600 by 1200 is 1,920,000 pixels; when the budget allows fewer, the expected size is shrunk
    // with the same function the editor uses.
    if (expected.width * expected.height > budget.downsampledImageSizeInPixels)
        expected = VelloraViewController::imageMaximalSizeForSize(expected, budget.downsampledImageSizeInPixels);
    EXPECT_EQ(session->workingTexture->width(), static_cast<int>(expected.width));
    EXPECT_EQ(session->workingTexture->height(), static_cast<int>(expected.height));
    EXPECT_EQ(session->metadata["{TIFF}"]["Model"], "Test Camera (back)");

    const auto kept = keptPhotographs();
    ASSERT_EQ(kept.size(), keptBefore + 1);
    // Reading is capped at 64 MiB (64 << 20 bytes).
    const auto file = QBAtomicFile::read(kept.back(), size_t(64) << 20);
    ASSERT_TRUE(file);
    // The kept file must be byte for byte the session's original image.
    EXPECT_EQ(*file, *session->originalImage);
    const auto metadata = QBImageMetadata::read(file->data(), file->size());
    EXPECT_EQ(metadata["{TIFF}"]["Model"], "Test Camera (back)");
    EXPECT_TRUE(metadata["{Exif}"].contains("DateTimeOriginal"));
    // The file keeps the camera's full 1600-pixel width even when the working texture was
    // downsampled.
    EXPECT_EQ(metadata["{Exif}"]["PixelXDimension"], 1600);
}

TEST_F(VelloraCameraScreenTest, SwitchGoesToTheFrontCameraAndCancelLeavesThePhotograph)
{
    VelloraWindow* window = openWindow();
    ASSERT_TRUE(openDemo(window));
    window->canvas()->makeCurrent();
    // The clone is a copy that later changes to the texture cannot alter.
    const cv::Mat before = VelloraState::currentState()->workingTexture->matrix().clone();
    ASSERT_TRUE(openCamera(window));
    click("camera-switch");
    // The front camera's picture is 16:9.
    ASSERT_TRUE(VelloraRunMainLoopUntil([] {
        const cv::Mat preview = previewPicture();
        GtkWidget* shutter = findNamed(cameraWindow(), "camera-shutter");
        // A 16:9 check in integers (for example 1280 by 720 gives 1280*9 == 720*16). The sensitive
        // shutter shows the switch has finished.
        return !preview.empty() && preview.cols * 9 == preview.rows * 16 && gtk_widget_is_sensitive(shutter);
    }));
    click("camera-cancel");
    ASSERT_TRUE(VelloraRunMainLoopUntil([] { return !cameraWindow(); }));
    EXPECT_EQ(window->editor()->screenState(), VelloraScreenState::Editing);
    window->canvas()->makeCurrent();
    const cv::Mat after = VelloraState::currentState()->workingTexture->matrix();
    // An infinity norm of 0 means not one pixel channel differs.
    EXPECT_EQ(cv::norm(before, after, cv::NORM_INF), 0);
}

TEST_F(VelloraCameraScreenTest, CameraThatFailsMidStreamGivesTheAlertAndKeepsThePhotograph)
{
    // Set before the window opens, so the camera screen picks the failing cameras.
    setenv(QBCameraCatalogue::environmentVariable().c_str(), "failing", 1);
    VelloraWindow* window = openWindow();
    ASSERT_TRUE(openDemo(window));
    window->canvas()->makeCurrent();
    const cv::Mat before = VelloraState::currentState()->workingTexture->matrix().clone();
    const size_t keptBefore = keptPhotographs().size();
    // The failing camera still shows a preview first, so openCamera succeeds before the failure
    // comes.
    ASSERT_TRUE(openCamera(window));
    ASSERT_TRUE(VelloraRunMainLoopUntil([&] { return window->chrome()->openDialog() != nullptr; }));
    AdwMessageDialog* dialog = window->chrome()->openDialog();
    EXPECT_STREQ(adw_message_dialog_get_heading(dialog), "Camera Unavailable");
    adw_message_dialog_response(dialog, "0");
    // Answering the alert must close both the dialog and the camera screen.
    ASSERT_TRUE(VelloraRunMainLoopUntil([&] { return !window->chrome()->openDialog() && !cameraWindow(); }));
    EXPECT_EQ(window->editor()->screenState(), VelloraScreenState::Editing);
    window->canvas()->makeCurrent();
    const auto session = VelloraState::currentState();
    ASSERT_TRUE(session->loaded);
    EXPECT_EQ(cv::norm(before, session->workingTexture->matrix(), cv::NORM_INF), 0);
    // Nothing was added to the photo library.
    EXPECT_EQ(keptPhotographs().size(), keptBefore);
}
