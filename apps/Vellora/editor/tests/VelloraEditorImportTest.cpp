// Importing: the pixel budget, its questions and answers, files from other
// applications, bad files, the camera, demo photos.
#include "VelloraEditorTestSupport.h"

#include "QBKit/base/QBInternalInconsistency.h"
#include "QBKit/testing/QBTestPictures.h"
#include "Vellora/session/VelloraState.h"
#include "platform/storage/QBAtomicFile.h"

#include <limits>

namespace {

struct FitCase {
    QBSize size;
    double pixels;
    QBSize expected;
};

cv::Mat plainRGB(int width, int height)
{
    cv::Mat picture(height, width, CV_8UC3, cv::Scalar(120, 90, 60));
    picture(cv::Rect(0, 0, width / 3, height)).setTo(cv::Scalar(200, 40, 40));
    return picture;
}

// A JPEG whose headers declare width x height, cut off a few bytes into its
// picture data.
std::vector<unsigned char> jpegDeclaring(int width, int height)
{
    auto bytes = QBTestPictures::jpeg(plainRGB(64, 64));
    for (size_t i = 0; i + 8 < bytes.size(); ++i) {
        if (bytes[i] == 0xFF && (bytes[i + 1] == 0xC0 || bytes[i + 1] == 0xC2)) {
            bytes[i + 5] = uchar(height >> 8);
            bytes[i + 6] = uchar(height & 0xFF);
            bytes[i + 7] = uchar(width >> 8);
            bytes[i + 8] = uchar(width & 0xFF);
        } else if (bytes[i] == 0xFF && bytes[i + 1] == 0xDA) {
            bytes.resize(std::min(bytes.size(), i + 40));
            break;
        }
    }
    return bytes;
}

}  // namespace

TEST(VelloraPixelBudgetTest, FitsToThePixelCountKeepingTheAspect)
{
    const FitCase cases[] = {
        {{4000, 3000}, 5000000, {2581, 1936}},  // s = sqrt(5 / 12)
        {{1000, 700}, 600000, {925, 648}},
        {{1000, 700}, 700000, {1000, 700}},  // exactly the count: unchanged
        {{640, 480}, 1e7, {640, 480}},
    };
    for (const auto& test : cases) {
        const QBSize fitted = VelloraViewController::imageMaximalSizeForSize(test.size, test.pixels);
        EXPECT_EQ(fitted.width, test.expected.width) << test.size.width << "x" << test.size.height;
        EXPECT_EQ(fitted.height, test.expected.height) << test.size.width << "x" << test.size.height;
        EXPECT_LE(fitted.width * fitted.height, test.pixels);
    }
}

class VelloraEditorImportTest : public VelloraEditorTest {
protected:
    // Working budget 600 000, safe 800 000, possible 1 000 000 pixels.
    void useSmallBudget(double possible = 1000000)
    {
        budget = {600000, 800000, possible};
        editor->setPixelBudget(budget);
    }
    QBSize editedSize() const
    {
        auto working = VelloraState::currentState()->workingTexture;
        return working ? QBSize {double(working->width()), double(working->height())} : QBSize {0, 0};
    }
    void pick(const std::filesystem::path& path, bool external)
    {
        if (external)
            editor->openExternalImage(path);
        else
            editor->pickImageFromFile(path);
        ASSERT_TRUE(waitFor([this] { return !editor->importInProgress() || !chrome.alerts.empty(); }));
    }
};

// Each row: picture, how it arrives, the question asked, the answer, the size edited at.
TEST_F(VelloraEditorImportTest, PicksAndExternalFilesFollowTheBudgetAndItsQuestions)
{
    struct Case {
        int width, height;
        bool external;
        double possible;
        const char* question;  // "" for none
        const char* answer;
        QBSize edited;  // (0, 0): nothing loaded
    };
    const Case cases[] = {
        {1024, 512, false, 1000000, "", "", {1024, 512}},                  // exactly 524288: not small
        {1023, 512, false, 1000000, "Small Image", "Load Anyway", {1023, 512}},
        {1023, 512, true, 1000000, "Small Image", "Cancel", {0, 0}},
        // Fitted to the working budget (925 x 648 by the rule; the buffer
        // scales both sides by the longer side's factor, 0.925).
        {1000, 700, false, 1000000, "", "", {925, 647}},
        {1200, 800, true, 1000000, "Very Large Image", "Use Recommended Size", {948, 632}},
        {1200, 800, false, 1000000, "Very Large Image", "Use Maximum Size", {1200, 800}},
        {1200, 800, true, 800000, "", "", {948, 632}},                      // possible = safe: no question
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(std::to_string(test.width) + "x" + std::to_string(test.height) + (test.external ? " external" : " pick")
            + " " + test.answer);
        VelloraState::currentState()->reset();
        chrome.alerts.clear();
        useSmallBudget(test.possible);
        const auto path = writeJPEG("pick.jpg", plainRGB(test.width, test.height));
        pick(path, test.external);
        if (*test.question) {
            ASSERT_EQ(chrome.alerts.size(), 1u);
            EXPECT_EQ(chrome.alerts.back().title, test.question);
            chrome.answerAlert(test.answer);
        } else {
            EXPECT_TRUE(chrome.alerts.empty());
        }
        waitForImports();
        EXPECT_EQ(editedSize().width, test.edited.width);
        EXPECT_EQ(editedSize().height, test.edited.height);
        EXPECT_EQ(VelloraState::currentState()->loaded, test.edited.width > 0);
        if (test.edited.width > 0) {
            EXPECT_EQ(editor->screenState(), VelloraScreenStateEditing);
            waitForHistory();
            EXPECT_EQ(editor->undoQueue()->nextIndex(), 1u);
            EXPECT_EQ(editor->undoQueueOriginal()->nextIndex(), 1u);
        }
    }
}

TEST_F(VelloraEditorImportTest, ExternalFileIsMeasuredByItsHeaderBeforeDecoding)
{
    useSmallBudget();
    // Declares 12 megapixels but holds almost nothing: the size question
    // comes from the header, before any decoding is tried.
    const auto path = scratch() / "huge.jpg";
    ASSERT_TRUE(QBAtomicFile::write(path, jpegDeclaring(4000, 3000)));
    pick(path, true);
    ASSERT_EQ(chrome.alerts.size(), 1u);
    EXPECT_EQ(chrome.alerts.back().title, "Very Large Image");
    chrome.answerAlert("Cancel");
    waitForImports();
    EXPECT_FALSE(VelloraState::currentState()->loaded);
}

TEST_F(VelloraEditorImportTest, BadFilesExplainThemselvesAndLeaveTheEditedPhotographAlone)
{
    loadPicture(twoColourPicture(320, 240));
    tint(kGreen);
    const auto notAPicture = scratch() / "notes.jpg";
    ASSERT_TRUE(QBAtomicFile::write(notAPicture, std::vector<unsigned char>(4000, 'x')));
    const auto damaged = scratch() / "damaged.jpg";
    ASSERT_TRUE(QBAtomicFile::write(damaged, jpegDeclaring(800, 700)));
    const auto missing = scratch() / "missing.jpg";
    for (const auto& [path, external] : {std::pair {notAPicture, true}, {damaged, false}, {missing, true}}) {
        SCOPED_TRACE(path.filename().string());
        chrome.alerts.clear();
        pick(path, external);
        waitForImports();
        ASSERT_EQ(chrome.alerts.size(), 1u);
        EXPECT_EQ(chrome.alerts.back().title, "Cannot Open Photo");
        EXPECT_FALSE(chrome.alerts.back().message.empty());
        auto state = VelloraState::currentState();
        ASSERT_TRUE(state->loaded);
        EXPECT_TRUE(state->changed);
        EXPECT_EQ(state->workingTexture->width(), 320);
        EXPECT_TRUE(near(pixel(state->workingTexture, 0.5, 0.5), bytes(kGreen)));
        EXPECT_EQ(editor->undoQueue()->nextIndex(), 2u);
    }
}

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

// Each row: the camera's picture, the size edited at (no questions are asked).
TEST_F(VelloraEditorImportTest, CameraPhotographsNeverPassTheAbsoluteMaximum)
{
    useSmallBudget();
    struct Case {
        int width, height;
        QBSize edited;
    };
    const Case cases[] = {
        {400, 300, {400, 300}},      // its own size
        {1300, 800, {1274, 784}},    // 1 040 000 pixels: fitted to the possible maximum
    };
    for (const auto& test : cases) {
        VelloraCapturedPhoto photo;
        photo.bytes = QBTestPictures::jpeg(plainRGB(test.width, test.height));
        editor->loadImageFromCameraPicker(photo);
        waitForImports();
        waitForHistory();
        EXPECT_EQ(editedSize().width, test.edited.width);
        EXPECT_EQ(editedSize().height, test.edited.height);
        EXPECT_LE(editedSize().width * editedSize().height, budget.maxPossibleImageSizeInPixels);
        EXPECT_EQ(VelloraState::currentState()->originalImage->size(), photo.bytes.size());
    }
}

TEST_F(VelloraEditorImportTest, DemoPhotoLoadsFromTheResources)
{
    editor->setScreenState(VelloraScreenStateDemoPhotos);
    ASSERT_EQ(chrome.demoPhotos.size(), 4u);
    EXPECT_EQ(chrome.demoPhotos[1].resourceName, "demo-photo-2.jpg");
    EXPECT_EQ(chrome.demoPhotos[1].buttonImageName, "demo-photo-2-button.jpg");
    editor->imagePreviewViewDidSelectImageAtIndex(2);
    waitForImports();
    waitForHistory();
    EXPECT_TRUE(VelloraState::currentState()->loaded);
    EXPECT_EQ(editor->screenState(), VelloraScreenStateEditing);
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
