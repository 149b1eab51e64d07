// The parts of the application that need no display: which files the photo
// browser shows, when a window counts as out of sight, and the usage
// reporting's timers on the GLib main loop.
#include "apps/Vellora/app/VelloraGLibMainLoop.h"
#include "apps/Vellora/app/VelloraPhotoBrowser.h"
#include "apps/Vellora/app/VelloraWindowVisibility.h"

#include "common/QBKit/app/QBMainThread.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

namespace fs = std::filesystem;

namespace {

class PhotoBrowserFilesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id keeps test processes running at the same time apart, and remove_all
        // clears anything a crashed earlier run left behind.
        directory_ = fs::temp_directory_path() / ("vellora-browser-" + std::to_string(::getpid()));
        fs::remove_all(directory_);
        fs::create_directories(directory_);
    }
    void TearDown() override { fs::remove_all(directory_); }

    fs::path touch(const fs::path& relative, int ageSeconds)
    {
        const fs::path path = directory_ / relative;
        fs::create_directories(path.parent_path());
        std::ofstream(path) << "x";
        // Backdates the modification time by ageSeconds, so a larger age means an older file and
        // the newest-first order is fixed.
        fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::seconds(ageSeconds));
        return path;
    }

    fs::path directory_;
};

}  // namespace

TEST_F(PhotoBrowserFilesTest, PicturesOfTheFolderAndItsAlbumsNewestFirstNothingElse)
{
    const fs::path old = touch("old.JPG", 300);
    const fs::path recent = touch("Holiday/recent.png", 10);
    const fs::path middle = touch("middle.jpeg", 100);
    touch("notes.txt", 5);                   // not a picture
    touch(".hidden.jpg", 5);                 // hidden
    touch(".thumbnails/thumb.png", 5);       // hidden folder
    touch("Holiday/Deeper/too-deep.jpg", 5);  // two levels down

    // Expected order by age: recent (10 s, inside an album), middle (100 s), old (300 s). The
    // upper-case .JPG still counts. The text file, the hidden file, the file in a hidden folder
    // and the file two levels down are all left out.
    EXPECT_EQ(VelloraPhotoBrowser::picturesIn(directory_), (std::vector<fs::path> {recent, middle, old}));
}

TEST_F(PhotoBrowserFilesTest, AMissingFolderShowsNothing)
{
    // A folder that does not exist gives an empty list, not an exception.
    EXPECT_TRUE(VelloraPhotoBrowser::picturesIn(directory_ / "absent").empty());
}

TEST(WindowVisibilityTest, OnlyAMappedVisibleWindowThatIsNotMinimisedIsInSight)
{
    struct Case {
        bool visible, mapped;
        GdkToplevelState state;
        bool inSight;
    };
    // Each case after the first changes one input from it: another state bit (maximised) keeps the
    // window in sight, and minimised wins even together with focused.
    const Case cases[] = {
        {true, true, GdkToplevelState(0), true},
        {true, true, GDK_TOPLEVEL_STATE_MAXIMIZED, true},
        {true, true, GdkToplevelState(GDK_TOPLEVEL_STATE_MINIMIZED | GDK_TOPLEVEL_STATE_FOCUSED), false},
        {true, false, GdkToplevelState(0), false},
        {false, true, GdkToplevelState(0), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VelloraWindowVisibility::surfaceInSight(c.visible, c.mapped, c.state), c.inSight)
            << "visible " << c.visible << " mapped " << c.mapped << " state " << c.state;
}

TEST(GLibMainLoopTest, TimersFireOnceOnTheMainThreadUnlessInvalidated)
{
    VelloraGLibMainLoop loop;
    EXPECT_TRUE(loop.isMainThread());
    bool offMain = true;
    // Asked from another thread, isMainThread must answer false.
    std::thread([&] { offMain = loop.isMainThread(); }).join();
    EXPECT_FALSE(offMain);

    int fired = 0, cancelledFired = 0;
    bool firedOnMain = false;
    auto timer = loop.scheduleTimer(0.02, [&] {
        ++fired;
        firedOnMain = loop.isMainThread();
    });
    auto cancelled = loop.scheduleTimer(0.02, [&] { ++cancelledFired; });
    EXPECT_TRUE(timer->isValid());
    // Invalidated before the loop ever runs, so its callback must never fire.
    cancelled->invalidate();
    EXPECT_FALSE(cancelled->isValid());

    bool dispatched = false;
    std::thread([&] { loop.dispatchAsync([&] { dispatched = true; }); }).join();
    // Runs the main loop until the timer has fired and the work posted from the other thread has
    // run, or until 5 seconds pass.
    ASSERT_TRUE(QBMainThread::runUntil([&] { return fired > 0 && dispatched; }, std::chrono::seconds(5)));
    // Runs 60 ms more, three times the timer's interval, so a timer that repeated would raise
    // fired above 1.
    QBMainThread::runUntil([] { return false; }, std::chrono::milliseconds(60));
    EXPECT_EQ(fired, 1);
    EXPECT_TRUE(firedOnMain);
    EXPECT_FALSE(timer->isValid());
    EXPECT_EQ(cancelledFired, 0);
}
