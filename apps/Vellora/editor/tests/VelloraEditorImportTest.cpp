// The editor's own import entry points: a camera that is missing or goes
// away, demo photos, and tools that are not there. (The budget, its
// questions and bad files: VelloraImporterTest.)
#include "apps/Vellora/editor/tests/VelloraEditorTestSupport.h"

#include "common/QBKit/base/QBInternalInconsistency.h"
#include "common/QBKit/testing/QBTestEnvironment.h"
#include "apps/Vellora/session/VelloraState.h"
#include "platform/image/QBImageMetadata.h"
#include "platform/image/QBPlatformImage.h"
#include "platform/storage/QBAtomicFile.h"

using VelloraEditorImportTest = VelloraEditorTest;

TEST_F(VelloraEditorImportTest, CameraThatIsMissingOrGoesAwayKeepsThePhotograph)
{
    struct Camera : VelloraCameraSource {
        bool available = false;
        int presented = 0;
        bool isCameraAvailable() const override { return available; }
        void presentCamera() override { ++presented; }
    } camera;
    loadPicture(twoColourPicture(320, 240));
    tint(kGreen);

    editor->showCameraController();  // no source at all
    editor->setCameraSource(&camera);
    editor->confirmShowCamera();      // a source without a camera
    ASSERT_EQ(chrome.alerts.size(), 2u);
    for (const auto& alert : chrome.alerts) {
        EXPECT_EQ(alert.title, "No Camera");
        EXPECT_EQ(alert.message, "Cannot find any available camera for photo capture.");
        EXPECT_EQ(alert.buttons, std::vector<std::string> {"OK"});
    }
    EXPECT_TRUE(VelloraState::currentState()->loaded);
    EXPECT_EQ(camera.presented, 0);

    // With a camera the changed photograph is asked about, and stays open
    // while the camera shows: it goes only when a new picture is ready.
    camera.available = true;
    editor->confirmShowCamera();
    ASSERT_EQ(chrome.sheets.size(), 1u);
    ASSERT_TRUE(chrome.sheets.back().answer);
    chrome.sheets.back().answer(0);  // "Show Camera"
    EXPECT_EQ(camera.presented, 1);
    EXPECT_TRUE(VelloraState::currentState()->loaded);
    EXPECT_EQ(editor->screenState(), VelloraScreenState::Editing);
    editor->cameraCancelled();
    EXPECT_TRUE(VelloraState::currentState()->changed);
    editor->showCameraController();
    EXPECT_EQ(camera.presented, 2);
    editor->cameraCaptureFailed("");
    EXPECT_EQ(chrome.alerts.back().title, "Camera Unavailable");
    EXPECT_TRUE(VelloraState::currentState()->loaded);
    EXPECT_TRUE(VelloraState::currentState()->changed);
}

TEST_F(VelloraEditorImportTest, DemoPhotoLoadsFromTheResources)
{
    editor->setScreenState(VelloraScreenState::DemoPhotos);
    ASSERT_EQ(chrome.demoPhotos.size(), 4u);
    EXPECT_EQ(chrome.demoPhotos[1].resourceName, "demo-photo-2.jpg");
    EXPECT_EQ(chrome.demoPhotos[1].buttonImageName, "demo-photo-2-button.jpg");
    editor->imagePreviewViewDidSelectImageAtIndex(2);
    waitForImports();
    waitForHistory();
    EXPECT_TRUE(VelloraState::currentState()->loaded);
    EXPECT_EQ(editor->screenState(), VelloraScreenState::Editing);
    EXPECT_EQ(editor->demoPhotoIndex(), 2u);
    ASSERT_FALSE(reports.usage.empty());
    EXPECT_EQ(reports.usage.back()["event"], "image_loaded");
    EXPECT_TRUE(reports.values.count("Loaded Image Size"));
}

// The tips of a demo photo show until the user closes them or starts
// working, and never again for that photo; the phone layout has none.
TEST_F(VelloraEditorImportTest, DemoPhotoTipsShowOncePerPhoto)
{
    for (int photo = 1; photo <= 4; ++photo)
        VelloraState::currentState()->removeEvent("main.demoPhotoTipsShown-" + std::to_string(photo));
    const auto openDemo = [&](unsigned index) {
        editor->setScreenState(VelloraScreenState::DemoPhotos);
        editor->imagePreviewViewDidSelectImageAtIndex(index);
        waitForImports();
        waitForHistory();
        ASSERT_EQ(editor->screenState(), VelloraScreenState::Editing);
    };

    openDemo(2);
    ASSERT_EQ(chrome.demoPhotoHelpShown, std::vector<unsigned> {2});
    EXPECT_FALSE(VelloraState::currentState()->queryEvent("main.demoPhotoTipsShown-3"));
    editor->demoPhotoHelpPressed();
    EXPECT_EQ(chrome.demoPhotoHelpHidden, 1);
    EXPECT_TRUE(VelloraState::currentState()->queryEvent("main.demoPhotoTipsShown-3"));
    EXPECT_EQ(editor->demoPhotoIndex(), 4u);

    // The same photo again: no tips. Another photo: its own, closed by a tool.
    openDemo(2);
    EXPECT_EQ(chrome.demoPhotoHelpShown.size(), 1u);
    openDemo(0);
    ASSERT_EQ(chrome.demoPhotoHelpShown, (std::vector<unsigned> {2, 0}));
    editor->transitionToFeature(VelloraFeatureSmooth);
    EXPECT_EQ(chrome.demoPhotoHelpHidden, 2);
    EXPECT_TRUE(VelloraState::currentState()->queryEvent("main.demoPhotoTipsShown-1"));

    ASSERT_TRUE(editor->presentedTool());
    editor->presentedTool()->backwardTouchUpInside();

    chrome.phoneLayout = true;
    openDemo(1);
    EXPECT_EQ(chrome.demoPhotoHelpShown.size(), 2u);
    EXPECT_FALSE(VelloraState::currentState()->queryEvent("main.demoPhotoTipsShown-2"));
}

TEST_F(VelloraEditorImportTest, TransitionAboveTheLastToolIsAProgrammingError)
{
    loadPicture(twoColourPicture(320, 240));
    try {
        editor->transitionToFeature(11);
        FAIL() << "no exception";
    } catch (const QBInternalInconsistency& error) {
        EXPECT_STREQ(error.what(), "Trying to transition to inexistent feature");
    }
    // A tool the application does not have is not offered.
    EXPECT_EQ(editor->availableFeatures(), (std::vector<VelloraFeature> {VelloraFeatureCrop, VelloraFeatureSmooth}));
    EXPECT_FALSE(chrome.visible(VelloraEditorControl::featureButton(VelloraFeatureTones)));
    editor->transitionToFeature(VelloraFeatureTones);
    EXPECT_EQ(editor->presentedTool(), nullptr);
}

// A new camera photograph is kept in the photo library with its metadata
// before it is edited; the kept file is the session's original. Where it
// cannot be kept, it is still edited, with the picture as JPEG as original.
TEST_F(VelloraEditorImportTest, CameraPhotographIsKeptInThePhotoLibraryWithItsMetadata)
{
    const std::filesystem::path pictures = scratch() / "Pictures";
    const std::filesystem::path blocked = scratch() / "a-file";
    QBAtomicFile::write(blocked, std::vector<unsigned char> {'x'});
    const nlohmann::json metadata = {{"{TIFF}", {{"Model", "Test Camera (back)"}}},
        {"{Exif}", {{"DateTimeOriginal", "2026:12:14 23:05:00"}}},
        {"{GPS}", {{"GPSLatitudeRef", "S"}, {"GPSLatitude", {{"type", "Rational"}, {"value", "33/1 51/1 244800/10000"}}}}}};
    struct Case {
        const char* name;
        std::filesystem::path picturesDirectory;
        bool kept;
    };
    const Case cases[] = {
        {"kept", pictures, true},
        // The album would go inside a file: it cannot be made.
        {"cannot be kept", blocked, false},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        setenv("XDG_PICTURES_DIR", test.picturesDirectory.c_str(), 1);
        editor.reset();
        editor = makeEditor();  // the export kit's library is read from the environment once
        QBLogCapture log;
        cv::Mat rgba = twoColourPicture(640, 480);
        VelloraCapturedPhoto photo;
        photo.image = std::make_shared<QBPlatformImage>(rgba, QBImageAlphaNoneSkipLast);
        photo.metadata = metadata;
        photo.keepInPhotoLibrary = true;
        editor->loadImageFromCameraPicker(photo);
        waitForImports();
        waitForHistory();
        unsetenv("XDG_PICTURES_DIR");

        const auto session = VelloraState::currentState();
        ASSERT_TRUE(session->loaded);
        EXPECT_EQ(session->workingTexture->width(), 640);
        EXPECT_TRUE(near(pixel(session->workingTexture, 0.25, 0.5), bytes(kRed)));
        EXPECT_EQ(session->metadata["{TIFF}"]["Model"], "Test Camera (back)");
        ASSERT_TRUE(session->originalImage);
        const auto& original = *session->originalImage;
        const auto decoded = QBPlatformImage::imageWithData(original.data(), original.size());
        ASSERT_TRUE(decoded);
        EXPECT_EQ(decoded->pixelWidth(), 640u);

        std::vector<std::filesystem::path> saved;
        std::error_code ignored;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(pictures, ignored))
            if (entry.is_regular_file())
                saved.push_back(entry.path());
        ASSERT_EQ(saved.size(), 1u);  // the first case's file; the second kept nothing
        ASSERT_FALSE(reports.usage.empty());
        EXPECT_EQ(reports.usage.back()["event"], "image_loaded");
        if (test.kept) {
            EXPECT_EQ(saved[0].filename().string().rfind("Photo ", 0), 0u) << saved[0];
            EXPECT_EQ(saved[0].extension(), ".jpg");
            const auto file = QBAtomicFile::read(saved[0], size_t(64) << 20);
            ASSERT_TRUE(file);
            EXPECT_EQ(*file, original);
            const auto written = QBImageMetadata::read(file->data(), file->size());
            EXPECT_EQ(written["{TIFF}"]["Model"], "Test Camera (back)");
            EXPECT_EQ(written["{Exif}"]["DateTimeOriginal"], "2026:12:14 23:05:00");
            EXPECT_EQ(written["{GPS}"]["GPSLatitude"], metadata["{GPS}"]["GPSLatitude"]);
            EXPECT_NE(reports.usage.back().dump().find(saved[0].filename().string()), std::string::npos)
                << reports.usage.back().dump();
            EXPECT_FALSE(log.contains(QBLogLevelError, "Failed saving image"));
        } else {
            EXPECT_TRUE(log.contains(QBLogLevelError, "Failed saving image: "));
            EXPECT_NE(reports.usage.back().dump().find("\"image_id\":null"), std::string::npos)
                << reports.usage.back().dump();
            // The original is the bare picture: no metadata was kept anywhere.
            EXPECT_TRUE(QBImageMetadata::read(original.data(), original.size()).is_null());
        }
    }
}

// A camera that stops while its photograph is on the way leaves the
// photograph being edited, and its history, exactly as they were.
TEST_F(VelloraEditorImportTest, CameraThatGivesNoPhotographKeepsThePhotographAndHistory)
{
    struct Camera : VelloraCameraSource {
        int dismissed = 0;
        bool isCameraAvailable() const override { return true; }
        void presentCamera() override {}
        void dismissCamera() override { ++dismissed; }
    } camera;
    editor->setCameraSource(&camera);
    loadPicture(twoColourPicture(320, 240));
    tint(kGreen);
    const auto entries = editor->undoQueue()->nextIndex();

    editor->showCameraController();
    VelloraCapturedPhoto nothing;  // the camera stopped: no picture, no bytes
    nothing.keepInPhotoLibrary = true;
    editor->loadImageFromCameraPicker(nothing);
    waitForImports();
    ASSERT_FALSE(chrome.alerts.empty());
    EXPECT_EQ(chrome.alerts.back().title, "Camera Unavailable");
    EXPECT_EQ(camera.dismissed, 1);
    const auto session = VelloraState::currentState();
    EXPECT_TRUE(session->loaded);
    EXPECT_TRUE(session->changed);
    EXPECT_EQ(session->workingTexture->width(), 320);
    EXPECT_TRUE(near(pixel(session->workingTexture, 0.5, 0.5), bytes(kGreen)));
    EXPECT_EQ(editor->undoQueue()->nextIndex(), entries);
    EXPECT_EQ(editor->screenState(), VelloraScreenState::Editing);
}
