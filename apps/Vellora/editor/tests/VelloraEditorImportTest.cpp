// The editor's own import entry points: a camera that is missing or goes
// away, demo photos, and tools that are not there. (The budget, its
// questions and bad files: VelloraImporterTest.)
#include "apps/Vellora/editor/tests/VelloraEditorTestSupport.h"

#include "common/QBKit/base/QBInternalInconsistency.h"
#include "apps/Vellora/session/VelloraState.h"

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

    camera.available = true;
    editor->showCameraController();
    EXPECT_EQ(camera.presented, 1);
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
