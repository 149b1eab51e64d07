// The two histories with their crop marks: which steps move the original
// history, edits waiting for the base entry, completions of dropped
// histories, failed pushes, and the stored form coming back only when it
// matches; the marks themselves.
#include "common/QBKit/app/QBMainThread.h"
#include "common/QBKit/image/QBImage.h"
#include "common/QBKit/testing/QBTestEnvironment.h"
#include "common/QBKit/texture/QBGLTexture.h"
#include "apps/Vellora/editor/VelloraHistories.h"
#include "apps/Vellora/editor/VelloraHistoryMarks.h"

#include <opencv2/core.hpp>

#include <fstream>
#include <optional>

namespace {

const cv::Scalar kRed {220, 30, 30, 255};
const cv::Scalar kBlue {30, 40, 210, 255};
const cv::Scalar kGreen {30, 200, 60, 255};

std::shared_ptr<QBImage> picture(const cv::Scalar& colour)
{
    return QBImage::createWithMat(cv::Mat(48, 64, CV_8UC4, colour));
}

}  // namespace

class VelloraHistoriesTest : public QBGLTest {
protected:
    static constexpr unsigned long kDepth = 5;
    int changes = 0;
    VelloraHistories histories {kDepth, [this] { ++changes; }};

    static bool waitFor(const std::function<bool()>& condition)
    {
        return QBMainThread::runUntil(condition, std::chrono::seconds(30));
    }
    // Lets whatever is still on its way arrive.
    static void settle() { QBMainThread::runUntil([] { return false; }, std::chrono::milliseconds(50)); }
    static bool landed(VelloraHistories& on, unsigned long entries)
    {
        auto working = on.working();
        return working->nextIndex() == entries && working->peekCurrent() != nullptr;
    }
    // The base entry, a crop that keeps the size (a mirror), and an edit.
    void baseCropAndEdit(VelloraHistories& on)
    {
        on.pushBaseEntry(picture(kRed));
        ASSERT_TRUE(waitFor([&] { return landed(on, 1); }));
        on.croppedOriginalTexture(*picture(kBlue));
        on.croppedWorkingTexture(*picture(kBlue));
        auto edit = QBGLTexture::createWithQBImage(*picture(kGreen));
        on.pushEdit(*edit);
        ASSERT_TRUE(waitFor([&] { return landed(on, 3); }));
        settle();
    }
};

// Each row: a step, whether the original history moves, the positions after it.
TEST_F(VelloraHistoriesTest, StepsMoveTheOriginalExactlyAcrossCrops)
{
    baseCropAndEdit(histories);
    EXPECT_FALSE(histories.isCrop(0));
    EXPECT_TRUE(histories.isCrop(1));
    EXPECT_FALSE(histories.isCrop(2));
    using Op = VelloraUndoOperation;
    struct Step {
        Op operation;
        bool originalMoves;
        unsigned long working, original;
    };
    const Step steps[] = {
        {Op::Undo, false, 2, 2},  // the edit
        {Op::Undo, true, 1, 1},   // the crop, though the size stays
        {Op::Undo, false, 1, 1},  // never past the base entry
        {Op::Redo, true, 2, 2},
        {Op::Redo, false, 3, 2},
        {Op::Redo, false, 3, 2},  // nothing left to redo
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(std::string(step.operation == Op::Undo ? "undo" : "redo") + " to "
            + std::to_string(step.working));
        int workingSteps = 0;
        int originalSteps = 0;
        histories.step(
            step.operation,
            [&] {
                ++workingSteps;
                VelloraHistories::move(*histories.working(), step.operation);
                return false;  // the size never changes here
            },
            [&] {
                ++originalSteps;
                VelloraHistories::move(*histories.original(), step.operation);
            });
        EXPECT_EQ(workingSteps, 1);
        EXPECT_EQ(originalSteps, step.originalMoves ? 1 : 0);
        EXPECT_EQ(histories.working()->nextIndex(), step.working);
        EXPECT_EQ(histories.original()->nextIndex(), step.original);
    }
}

TEST_F(VelloraHistoriesTest, AnEditWaitsForTheBaseEntry)
{
    histories.pushBaseEntry(picture(kRed));
    auto edit = QBGLTexture::createWithQBImage(*picture(kGreen));
    bool pushed = false;
    histories.whenBaseEntryReady([&] {
        // Both histories have their base entry before the edit goes on top.
        EXPECT_EQ(histories.working()->nextIndex(), 1u);
        EXPECT_EQ(histories.original()->nextIndex(), 1u);
        histories.pushEdit(*edit);
        pushed = true;
    });
    EXPECT_FALSE(pushed);
    ASSERT_TRUE(waitFor([&] { return landed(histories, 2); }));
    EXPECT_TRUE(pushed);
    EXPECT_TRUE(histories.canUndo());
    ASSERT_TRUE(waitFor([&] { return changes >= 3; }));  // each push landing is told
}

TEST_F(VelloraHistoriesTest, CompletionsOfDroppedHistoriesChangeNothing)
{
    histories.pushBaseEntry(picture(kRed));
    bool droppedWorkRan = false;
    histories.whenBaseEntryReady([&] { droppedWorkRan = true; });
    histories.reset();
    EXPECT_EQ(changes, 1);
    // The next photograph at once: the dropped base entry lands meanwhile and
    // must neither stand in for the new one nor release the work waiting for it.
    histories.pushBaseEntry(picture(kBlue));
    std::optional<unsigned long> entriesSeen;
    histories.whenBaseEntryReady([&] { entriesSeen = histories.working()->nextIndex(); });
    ASSERT_TRUE(waitFor([&] { return entriesSeen.has_value(); }));
    settle();
    EXPECT_FALSE(droppedWorkRan);
    EXPECT_EQ(entriesSeen, 1u);
    EXPECT_EQ(histories.working()->nextIndex(), 1u);
    EXPECT_EQ(histories.original()->nextIndex(), 1u);
    EXPECT_FALSE(histories.canUndo());
    EXPECT_EQ(changes, 3);  // the reset, and the two halves of the new base entry
    const auto base = QBImage::createWithCompressedImage(histories.working()->first().get());
    ASSERT_TRUE(base);
    EXPECT_NEAR(base->image.at<cv::Vec4b>(0, 0)[2], kBlue[2], 12);
}

TEST_F(VelloraHistoriesTest, AFailedCropPushTurnsUndoOffUntilReset)
{
    QBLogCapture log;
    histories.pushBaseEntry(picture(kRed));
    ASSERT_TRUE(waitFor([&] { return landed(histories, 1); }));
    histories.croppedWorkingTexture(QBImage());  // nothing to compress
    EXPECT_TRUE(log.contains(QBLogLevelError,
        "Failed to store working texture in undo queue, disabling undo functionality"));
    EXPECT_TRUE(histories.disabledDueToErrors());
    EXPECT_TRUE(histories.disableApplyInFiltersViewController());
    EXPECT_FALSE(histories.isCrop(1));
    EXPECT_FALSE(histories.canUndo());
    auto edit = QBGLTexture::createWithQBImage(*picture(kGreen));
    histories.pushEdit(*edit);
    settle();
    EXPECT_EQ(histories.working()->nextIndex(), 1u);

    histories.reset();
    EXPECT_FALSE(histories.disabledDueToErrors());
    EXPECT_FALSE(histories.disableApplyInFiltersViewController());
}

// Each row: what happens to the stored files, whether they are taken over.
TEST_F(VelloraHistoriesTest, StoredHistoriesComeBackOnlyWhenTheyMatch)
{
    baseCropAndEdit(histories);
    const auto stored = scratch() / "stored";
    std::filesystem::create_directories(stored);
    const VelloraHistoryFiles files {stored / "undoQueue", stored / "undoQueueOriginal", stored / "marks.plist"};
    histories.storeInFiles(files, [] { return true; });

    struct Case {
        const char* name;
        std::function<VelloraHistoryFiles(const std::filesystem::path&)> damage;
        bool restored;
    };
    const auto same = [](const std::filesystem::path& at) {
        return VelloraHistoryFiles {at / "undoQueue", at / "undoQueueOriginal", at / "marks.plist"};
    };
    const Case cases[] = {
        {"intact", same, true},
        {"no marks",
            [&](const std::filesystem::path& at) {
                std::filesystem::remove(at / "marks.plist");
                return same(at);
            },
            false},
        {"the two histories swapped",
            [](const std::filesystem::path& at) {
                return VelloraHistoryFiles {at / "undoQueueOriginal", at / "undoQueue", at / "marks.plist"};
            },
            false},
        {"marks of another position",
            [&](const std::filesystem::path& at) {
                VelloraHistoryMarks other(kDepth);
                other.push(false);
                EXPECT_TRUE(other.storeInPath(at / "marks.plist"));
                return same(at);
            },
            false},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        const auto at = scratch() / "copy";
        std::filesystem::remove_all(at);
        std::filesystem::copy(stored, at, std::filesystem::copy_options::recursive);
        VelloraHistories restored(kDepth, nullptr);
        EXPECT_EQ(restored.restoreFrom(test.damage(at)), test.restored);
        if (test.restored) {
            EXPECT_EQ(restored.working()->nextIndex(), 3u);
            EXPECT_EQ(restored.original()->nextIndex(), 2u);
            EXPECT_TRUE(restored.isCrop(1));
            EXPECT_FALSE(restored.isCrop(2));
        } else {
            // Nothing was taken over: the histories are still to be made.
            EXPECT_EQ(restored.working()->nextIndex(), 0u);
            EXPECT_EQ(restored.original()->nextIndex(), 0u);
            EXPECT_FALSE(restored.isCrop(1));
        }
    }

    // Not stored at all once no longer wanted.
    const auto late = scratch() / "late";
    std::filesystem::create_directories(late);
    histories.storeInFiles(same(late), [] { return false; });
    EXPECT_TRUE(std::filesystem::is_empty(late));
}

using VelloraHistoryMarksTest = QBFileTest;

TEST_F(VelloraHistoryMarksTest, FollowABoundedHistoryAndSurviveStoring)
{
    VelloraHistoryMarks marks(3);
    marks.push(false);  // the base picture
    marks.push(true);   // a crop
    marks.push(false);
    marks.push(false);  // full: the base entry goes, the crop is now the bottom
    EXPECT_EQ(marks.count(), 3u);
    EXPECT_EQ(marks.position(), 3u);
    EXPECT_TRUE(marks.isCrop(0));
    EXPECT_FALSE(marks.undo());
    EXPECT_FALSE(marks.undo());
    EXPECT_FALSE(marks.undo());  // never past the bottom entry
    EXPECT_EQ(marks.position(), 1u);
    EXPECT_FALSE(marks.redo());
    marks.push(true);            // cuts the redo entry
    EXPECT_EQ(marks.count(), 3u);
    EXPECT_TRUE(marks.undoCrossesCrop());

    const auto path = scratch() / "marks.plist";
    ASSERT_TRUE(marks.storeInPath(path));
    const auto loaded = VelloraHistoryMarks::loadFromPath(path);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->position(), marks.position());
    EXPECT_EQ(loaded->count(), marks.count());
    for (unsigned long i = 0; i < marks.count(); ++i)
        EXPECT_EQ(loaded->isCrop(i), marks.isCrop(i));
    std::ofstream(path) << "not a property list";
    EXPECT_FALSE(VelloraHistoryMarks::loadFromPath(path));
}
