// Export from the editor: the share options, the edited picture and the
// photograph's metadata handed to the export manager, the GPU memory freed
// around a heavy step, and the hints that follow an export.
#include "apps/Vellora/editor/tests/VelloraEditorTestSupport.h"

#include "common/QBKit/view/QBView.h"
#include "apps/Vellora/session/VelloraState.h"
#include "common/QBExport/QBExportSettings.h"
#include "platform/image/QBImageMetadata.h"
#include "platform/image/QBPlatformImage.h"
#include "platform/storage/QBAtomicFile.h"

#include <opencv2/imgcodecs.hpp>

#include <fstream>

// Fixture that sends photo-library saves to a Pictures folder in the test's scratch directory
// through XDG_PICTURES_DIR, then reads the results back.
class VelloraEditorExportTest : public VelloraEditorTest {
protected:
    void SetUp() override
    {
        VelloraEditorTest::SetUp();
        pictures = scratch() / "Pictures";
        // Overwrites any value the environment had; TearDown removes the variable rather than
        // restoring it.
        setenv("XDG_PICTURES_DIR", pictures.c_str(), 1);
    }
    void TearDown() override
    {
        unsetenv("XDG_PICTURES_DIR");
        VelloraEditorTest::TearDown();
    }
    // The session the editor is using, fetched fresh on each call.
    std::shared_ptr<VelloraState> state() const { return VelloraState::currentState(); }
    // Lists files one level down, inside each album folder; errors are ignored, so a missing
    // Pictures folder gives an empty list.
    std::vector<std::filesystem::path> savedPictures() const
    {
        std::vector<std::filesystem::path> found;
        std::error_code ignored;
        for (const auto& album : std::filesystem::directory_iterator(pictures, ignored))
            for (const auto& entry : std::filesystem::directory_iterator(album.path(), ignored))
                found.push_back(entry.path());
        return found;
    }
    // Whether a usage record says the picture went to that destination ("Camera Roll").
    bool exportedTo(const std::string& destination) const
    {
        // Matches the compact dump form, "exported_to":"Camera Roll", so a record with spaces
        // around the colon would not count.
        for (const auto& record : reports.usage)
            if (record.dump().find("\"exported_to\":\"" + destination + "\"") != std::string::npos)
                return true;
        return false;
    }
    std::filesystem::path pictures;
};

TEST_F(VelloraEditorExportTest, WithoutAPhotographNothingIsExported)
{
    // Without a loaded photo, neither a camera-roll share nor Save As starts an export or suggests
    // a name.
    editor->handleShareMenuOption(QBExportMethodCameraRoll);
    editor->saveAs();
    EXPECT_FALSE(editor->exportManager().exportInProgress());
    EXPECT_TRUE(savedPictures().empty());
    EXPECT_TRUE(chrome.exports.suggestedNames.empty());
    ASSERT_FALSE(reports.breadcrumbs.empty());
    // The attempt is still recorded in the last breadcrumb.
    EXPECT_NE(reports.breadcrumbs.back().find("Exporting to 6"), std::string::npos);
}

TEST_F(VelloraEditorExportTest, SavesTheEditedPictureWithTheImportedMetadata)
{
    loadPicture(twoColourPicture(320, 240));
    // Orientation 6 is set at both levels, so the test can check how it is written into the saved
    // file.
    state()->metadata = {{"Orientation", 6}, {"{TIFF}", {{"Orientation", 6}, {"Model", "TC-1"}}}};
    tint(kGreen);

    editor->handleShareMenuOption(QBExportMethodCameraRoll);
    ASSERT_TRUE(editor->exportManager().waitUntilIdle());
    const auto saved = savedPictures();
    ASSERT_EQ(saved.size(), 1u);
    // Read with orientation ignored, the size is still 320 by 240, so the saved pixels were not
    // rotated.
    const cv::Mat picture = cv::imread(saved[0].string(), cv::IMREAD_COLOR | cv::IMREAD_IGNORE_ORIENTATION);
    ASSERT_EQ(picture.size(), cv::Size(320, 240));
    // Row 120, column 160 is the centre; OpenCV's BGR order is rearranged to RGBA for the
    // comparison.
    const cv::Vec3b centre = picture.at<cv::Vec3b>(120, 160);  // BGR
    EXPECT_TRUE(near({centre[2], centre[1], centre[0], 255}, bytes(kGreen)));
    auto bytes = QBAtomicFile::read(saved[0]);
    const auto metadata = QBImageMetadata::read(bytes->data(), bytes->size());
    // Orientation is written as 1, while the other TIFF entry is kept.
    EXPECT_EQ(metadata["{TIFF}"]["Orientation"], 1);
    EXPECT_EQ(metadata["{TIFF}"]["Model"], "TC-1");

    EXPECT_TRUE(exportedTo("Camera Roll")) << nlohmann::json(reports.usage).dump();
    EXPECT_NE(reports.breadcrumbs.back().find("Exported to 6, success: 1"), std::string::npos);
    // The edit and its history are untouched.
    EXPECT_TRUE(state()->changed);
    // Two history entries: the loaded picture and the tint.
    EXPECT_EQ(editor->undoQueue()->nextIndex(), 2u);
}

TEST_F(VelloraEditorExportTest, TheShareHintFollowsTheCompareHintAfterALibraryOrMailExportOnly)
{
    loadPicture(twoColourPicture(160, 120));
    // The test calls the editor's delegate callback directly with the manager, the method and a
    // success flag.
    auto& manager = editor->exportManager();
    const auto shareBalloons = [&] {
        return std::count_if(chrome.balloons.begin(), chrome.balloons.end(),
            [](const std::string& balloon) { return balloon.rfind("exportButton: ", 0) == 0; });
    };

    // Before the compare hint: no share hint.
    editor->exportManager(manager, QBExportMethodCameraRoll, true);
    EXPECT_EQ(shareBalloons(), 0);
    EXPECT_FALSE(state()->queryEvent(VelloraViewController::kShareShownEvent));

    state()->reportEvent(VelloraViewController::kCompareShownEvent);
    // Successful Open In and Instagram exports and a failed mail export all leave the share hint
    // out.
    for (unsigned long method : {QBExportMethodOpenIn, QBExportMethodInstagram})
        editor->exportManager(manager, method, true);
    editor->exportManager(manager, QBExportMethodMail, false);
    EXPECT_EQ(shareBalloons(), 0);

    // The first successful mail export shows the hint; a later camera-roll export does not add a
    // second one.
    editor->exportManager(manager, QBExportMethodMail, true);
    EXPECT_EQ(shareBalloons(), 1);
    EXPECT_NE(chrome.balloons.back().find("Tip: share directly\nfrom Vellora!"), std::string::npos);
    editor->exportManager(manager, QBExportMethodCameraRoll, true);
    EXPECT_EQ(shareBalloons(), 1);
}

TEST_F(VelloraEditorExportTest, AShareToAServiceMeansTheShareHintIsNeverNeeded)
{
    loadPicture(twoColourPicture(160, 120));
    state()->reportEvent(VelloraViewController::kCompareShownEvent);
    // A successful Twitter share records the share-shown event, so the next camera-roll export
    // shows no share balloon.
    editor->exportManager(editor->exportManager(), QBExportMethodTwitter, true);
    EXPECT_TRUE(state()->queryEvent(VelloraViewController::kShareShownEvent));
    editor->exportManager(editor->exportManager(), QBExportMethodCameraRoll, true);
    EXPECT_TRUE(chrome.balloons.empty() || chrome.balloons.back().rfind("exportButton", 0) != 0);
}

TEST_F(VelloraEditorExportTest, MemoryBracketFreesTheCanvasCopyAndRestoresIt)
{
    loadPicture(twoColourPicture(160, 120));
    tint(kYellow);
    auto& manager = editor->exportManager();
    // Inside the bracket the canvas texture has no GL name; afterwards it has one again, holds the
    // tinted content, and is still the canvas's content texture.
    editor->willPerformMemoryIntensiveOperation(manager);
    EXPECT_EQ(state()->commonContentTexture->glName(), 0u);
    editor->didPerformMemoryIntensiveOperation(manager);
    ASSERT_NE(state()->commonContentTexture->glName(), 0u);
    EXPECT_TRUE(near(pixel(state()->commonContentTexture, 0.5, 0.5), bytes(kYellow)));
    EXPECT_EQ(editor->qbView()->contentTexture(), state()->commonContentTexture);
}

TEST_F(VelloraEditorExportTest, OnPhonesTheMenuClosesBeforeTheExportAndOnTabletsOpenInPointsAtTheRow)
{
    loadPicture(twoColourPicture(160, 120));
    // The Open In sheet is dismissed, so the export ends without a chosen application.
    chrome.exports.openInResult = QBOpenInResult::Dismissed;
    // On the tablet layout the drawer stays open and Open In gets the row's rectangle, with x of
    // 5.
    editor->handleShareMenuOption(QBExportMethodOpenIn, {5, 6, 7, 8});
    ASSERT_TRUE(editor->exportManager().waitUntilIdle());
    EXPECT_EQ(chrome.drawerClosings, 0);
    ASSERT_EQ(chrome.exports.openIns.size(), 1u);
    EXPECT_EQ(chrome.exports.openIns[0].rect.x, 5);

    // On the phone layout the drawer closes once and Open In gets a rectangle with x of 0 instead
    // of the row's.
    chrome.phoneLayout = true;
    editor->handleShareMenuOption(QBExportMethodOpenIn, {5, 6, 7, 8});
    ASSERT_TRUE(editor->exportManager().waitUntilIdle());
    EXPECT_EQ(chrome.drawerClosings, 1);
    ASSERT_EQ(chrome.exports.openIns.size(), 2u);
    EXPECT_EQ(chrome.exports.openIns[1].rect.x, 0);
}

namespace {

// Puts the two pictures side by side, unscaled.
struct SideBySideComposer : QBExportBeforeAfterComposer {
    // hconcat needs equal heights and types; the scale argument is ignored.
    cv::Mat beforeAfterImage(const cv::Mat& before, const cv::Mat& after, double) override
    {
        cv::Mat both;
        cv::hconcat(before, after, both);
        return both;
    }
};

}  // namespace

TEST_F(VelloraEditorExportTest, TheBeforeAndAfterPictureWaitsForAChangeThenShowsTheOriginalBesideTheEdit)
{
    // Settings that name the composer above, read from a folder of the test's own.
    const auto resources = scratch() / "export-resources";
    std::filesystem::create_directories(resources);
    // Writes a settings plist, points VELLORA_RESOURCE_DIR at it for the load, then restores the
    // previous value or removes the variable.
    const auto loadSettings = [&](const std::string& dictionary) {
        std::ofstream(resources / "QBExportSettings.plist") << "<plist version=\"1.0\">" << dictionary << "</plist>";
        const char* previous = getenv("VELLORA_RESOURCE_DIR");
        const std::string kept = previous ? previous : "";
        setenv("VELLORA_RESOURCE_DIR", resources.c_str(), 1);
        const bool loaded = QBExportSettings::currentSettings()->loadSettings();
        if (previous)
            setenv("VELLORA_RESOURCE_DIR", kept.c_str(), 1);
        else
            unsetenv("VELLORA_RESOURCE_DIR");
        return loaded;
    };
    // Registered under the class name that the settings file refers to.
    QBExportSettings::registerBeforeAfterComposerClass("SideBySideComposer", [] { return std::make_shared<SideBySideComposer>(); });
    ASSERT_TRUE(loadSettings("<dict><key>BeforeAfterComposer</key><dict><key>ClassName</key>"
                             "<string>SideBySideComposer</string></dict></dict>"));
    ASSERT_TRUE(QBExportSettings::currentSettings()->beforeAfterComposer());

    loadPicture(twoColourPicture(320, 240));
    const auto target = scratch() / "both.png";
    chrome.exports.saveDestination = target;
    // Unchanged: before and after would be the same picture.
    editor->saveBeforeAfterAs();
    // No export is started and no save name is suggested.
    EXPECT_FALSE(editor->exportManager().exportInProgress());
    EXPECT_TRUE(chrome.exports.suggestedNames.empty());

    tint(kGreen);
    editor->saveBeforeAfterAs();
    ASSERT_TRUE(editor->exportManager().waitUntilIdle());
    ASSERT_EQ(chrome.exports.suggestedNames.size(), 1u);
    EXPECT_NE(chrome.exports.suggestedNames[0].find(" before and after.jpg"), std::string::npos);
    const cv::Mat saved = cv::imread(target.string(), cv::IMREAD_UNCHANGED);
    // Twice the width and the same height: the original sits on the left and the edit on the
    // right.
    ASSERT_EQ(saved.size(), cv::Size(640, 240));
    const auto rgba = [&](int x) {
        const cv::Vec4b p = saved.at<cv::Vec4b>(120, x);  // BGRA
        return cv::Vec4b(p[2], p[1], p[0], p[3]);
    };
    // Samples at quarter widths: x 80 and 240 land in the original's red and blue halves, and 400
    // and 560 in the green edit.
    EXPECT_TRUE(near(rgba(80), bytes(kRed)));
    EXPECT_TRUE(near(rgba(240), bytes(kBlue)));
    EXPECT_TRUE(near(rgba(400), bytes(kGreen)));
    EXPECT_TRUE(near(rgba(560), bytes(kGreen)));
    EXPECT_TRUE(chrome.exports.alerts.empty());

    // The next tests start without the composer.
    EXPECT_TRUE(loadSettings("<dict/>"));
}
