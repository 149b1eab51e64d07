// Export from the editor: the share options, the edited picture and the
// photograph's metadata handed to the export manager, the GPU memory freed
// around a heavy step, and the hints that follow an export.
#include "apps/Vellora/editor/tests/VelloraEditorTestSupport.h"

#include "common/QBKit/view/QBView.h"
#include "apps/Vellora/session/VelloraState.h"
#include "platform/image/QBImageMetadata.h"
#include "platform/image/QBPlatformImage.h"
#include "platform/storage/QBAtomicFile.h"

#include <opencv2/imgcodecs.hpp>

class VelloraEditorExportTest : public VelloraEditorTest {
protected:
    void SetUp() override
    {
        VelloraEditorTest::SetUp();
        pictures = scratch() / "Pictures";
        setenv("XDG_PICTURES_DIR", pictures.c_str(), 1);
    }
    void TearDown() override
    {
        unsetenv("XDG_PICTURES_DIR");
        VelloraEditorTest::TearDown();
    }
    std::shared_ptr<VelloraState> state() const { return VelloraState::currentState(); }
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
        for (const auto& record : reports.usage)
            if (record.dump().find("\"exported_to\":\"" + destination + "\"") != std::string::npos)
                return true;
        return false;
    }
    std::filesystem::path pictures;
};

TEST_F(VelloraEditorExportTest, WithoutAPhotographNothingIsExported)
{
    editor->handleShareMenuOption(QBExportMethodCameraRoll);
    editor->saveAs();
    EXPECT_FALSE(editor->exportManager().exportInProgress());
    EXPECT_TRUE(savedPictures().empty());
    EXPECT_TRUE(chrome.exports.suggestedNames.empty());
    ASSERT_FALSE(reports.breadcrumbs.empty());
    EXPECT_NE(reports.breadcrumbs.back().find("Exporting to 6"), std::string::npos);
}

TEST_F(VelloraEditorExportTest, SavesTheEditedPictureWithTheImportedMetadata)
{
    loadPicture(twoColourPicture(320, 240));
    state()->metadata = {{"Orientation", 6}, {"{TIFF}", {{"Orientation", 6}, {"Model", "TC-1"}}}};
    tint(kGreen);

    editor->handleShareMenuOption(QBExportMethodCameraRoll);
    ASSERT_TRUE(editor->exportManager().waitUntilIdle());
    const auto saved = savedPictures();
    ASSERT_EQ(saved.size(), 1u);
    const cv::Mat picture = cv::imread(saved[0].string(), cv::IMREAD_COLOR | cv::IMREAD_IGNORE_ORIENTATION);
    ASSERT_EQ(picture.size(), cv::Size(320, 240));
    const cv::Vec3b centre = picture.at<cv::Vec3b>(120, 160);  // BGR
    EXPECT_TRUE(near({centre[2], centre[1], centre[0], 255}, bytes(kGreen)));
    auto bytes = QBAtomicFile::read(saved[0]);
    const auto metadata = QBImageMetadata::read(bytes->data(), bytes->size());
    EXPECT_EQ(metadata["{TIFF}"]["Orientation"], 1);
    EXPECT_EQ(metadata["{TIFF}"]["Model"], "TC-1");

    EXPECT_TRUE(exportedTo("Camera Roll")) << nlohmann::json(reports.usage).dump();
    EXPECT_NE(reports.breadcrumbs.back().find("Exported to 6, success: 1"), std::string::npos);
    // The edit and its history are untouched.
    EXPECT_TRUE(state()->changed);
    EXPECT_EQ(editor->undoQueue()->nextIndex(), 2u);
}

TEST_F(VelloraEditorExportTest, TheShareHintFollowsTheCompareHintAfterALibraryOrMailExportOnly)
{
    loadPicture(twoColourPicture(160, 120));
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
    for (unsigned long method : {QBExportMethodOpenIn, QBExportMethodInstagram})
        editor->exportManager(manager, method, true);
    editor->exportManager(manager, QBExportMethodMail, false);
    EXPECT_EQ(shareBalloons(), 0);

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
    chrome.exports.openInResult = QBOpenInResult::Dismissed;
    editor->handleShareMenuOption(QBExportMethodOpenIn, {5, 6, 7, 8});
    ASSERT_TRUE(editor->exportManager().waitUntilIdle());
    EXPECT_EQ(chrome.drawerClosings, 0);
    ASSERT_EQ(chrome.exports.openIns.size(), 1u);
    EXPECT_EQ(chrome.exports.openIns[0].rect.x, 5);

    chrome.phoneLayout = true;
    editor->handleShareMenuOption(QBExportMethodOpenIn, {5, 6, 7, 8});
    ASSERT_TRUE(editor->exportManager().waitUntilIdle());
    EXPECT_EQ(chrome.drawerClosings, 1);
    ASSERT_EQ(chrome.exports.openIns.size(), 2u);
    EXPECT_EQ(chrome.exports.openIns[1].rect.x, 0);
}
