/*
 * Tests the delegate's leave-and-return cycle on a headless application with a real EGL context.
 * Each test registers a Screen and an Editor that write every callback into one shared Journal,
 * then drives applicationDidEnterBackground and applicationWillEnterForeground and blocks on
 * waitForBackgroundWork or waitUntilInForeground. The textures placed in Screen::textures are the
 * ones the delegate is given to cache and restore. The tests check pixel round trips, lines caught
 * by QBLogCapture and the order of journal entries. TearDown waits for any background worker and
 * returns the application to the foreground before it drops the textures and the application.
 */
#include "common/QBKit/app/QBHeadlessApplication.h"
#include "common/QBKit/app/QBMainThread.h"
#include "common/QBKit/app/QBSafeOperation.h"
#include "common/QBKit/device/QBFileManager.h"
#include "common/QBKit/testing/QBTestEnvironment.h"
#include "common/QBKit/texture/QBCachedTexture.h"
#include "common/QBKit/texture/QBGLTexture.h"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>

namespace {

using namespace std::chrono_literals;

// Records what the mechanism tells it, in order, from any thread.
struct Journal {
    std::mutex mutex;
    std::vector<std::string> lines;
    void add(const std::string& line)
    {
        std::lock_guard lock(mutex);
        lines.push_back(line);
    }
    std::vector<std::string> copy()
    {
        std::lock_guard lock(mutex);
        return lines;
    }
    // Returns lines.size() when the line is absent, so a caller tests for presence by comparing
    // with copy().size(); for example, a missing line among three entries gives 3.
    size_t indexOf(const std::string& line)
    {
        // The search runs on a copy taken under the lock, so the lock is not held while searching.
        auto all = copy();
        return size_t(std::find(all.begin(), all.end(), line) - all.begin());
    }
};

// Stands in for a view controller. It hands the delegate the textures to cache and journals each
// lifecycle callback. lastError keeps the flag passed to the latest didEnterForeground.
struct Screen : QBAppScreen {
    Journal& journal;
    std::vector<std::shared_ptr<QBTexture>> textures;
    bool lastError = false;
    explicit Screen(Journal& j) : journal(j) {}
    void didEnterBackground() override { journal.add("didEnterBackground"); }
    std::vector<std::shared_ptr<QBTexture>> cachedTextures() override { return textures; }
    void willEnterForeground(bool error) override { journal.add(error ? "willEnterForeground error" : "willEnterForeground"); }
    void didEnterForeground(bool error) override
    {
        lastError = error;
        journal.add(error ? "didEnterForeground error" : "didEnterForeground");
    }
};

// The background task delegate. Each callback sleeps for its delay before journalling, which lets
// a test make the worker outlive the allowance or still be busy when the return begins. started is
// set before the sleep so the test can tell that the worker has begun.
struct Editor : QBBackgroundTaskDelegate {
    Journal& journal;
    std::chrono::milliseconds startDelay {0};
    std::chrono::milliseconds finishDelay {0};
    std::atomic<bool> started {false};
    explicit Editor(Journal& j) : journal(j) {}
    void backgroundTaskDidStart() override
    {
        started = true;
        std::this_thread::sleep_for(startDelay);
        journal.add("backgroundTaskDidStart");
    }
    void backgroundTaskWillFinish() override
    {
        std::this_thread::sleep_for(finishDelay);
        journal.add("backgroundTaskWillFinish");
    }
};

// The fixed seed 5 gives the same pixels on every run. 16-bit mats get values below 15000 and all
// others below 256.
cv::Mat noise(int width, int height, int type)
{
    cv::Mat mat(height, width, type);
    cv::RNG(5).fill(mat, cv::RNG::UNIFORM, 0, type == CV_16UC4 ? 15000 : 256);
    return mat;
}

class QBAppDelegateTest : public QBFileTest {
protected:
    void SetUp() override
    {
        QBFileTest::SetUp();
        std::string error;
        // If no context could be made, error holds the reason, and the assertion below prints it.
        application = std::make_unique<QBHeadlessApplication>(&error);
        ASSERT_TRUE(application->hasGLContext()) << error;
        screen = std::make_unique<Screen>(journal);
        editor = std::make_unique<Editor>(journal);
        application->registerQBViewController(screen.get());
        application->backgroundTaskDelegate = editor.get();
    }
    void TearDown() override
    {
        // The background worker must finish before the return, and the return must finish before
        // the textures and the application are released.
        application->waitForBackgroundWork();
        if (!application->inForeground()) {
            application->applicationWillEnterForeground();
            application->waitUntilInForeground();
        }
        screen->textures.clear();
        application.reset();
    }

    Journal journal;
    std::unique_ptr<QBHeadlessApplication> application;
    std::unique_ptr<Screen> screen;
    std::unique_ptr<Editor> editor;
};

TEST_F(QBAppDelegateTest, ALeaveAndReturnRestoresEveryTexture)
{
    const cv::Mat smooth(48, 64, CV_8UC4, cv::Scalar(30, 140, 220, 255));
    const cv::Mat exact = noise(64, 48, CV_8UC4);
    const cv::Mat halves = noise(64, 48, CV_16UC4);
    auto byteTexture = QBCachedTexture::createWithMat(smooth);
    auto preciseTexture = QBCachedTexture::createWithMat(exact);
    preciseTexture->useHighPrecisionByte = true;
    auto halfTexture = QBCachedTexture::createWithMat(halves);
    auto glTexture = QBGLTexture::createWithMat(smooth);
    screen->textures = {byteTexture, preciseTexture, halfTexture, glTexture};

    application->applicationDidEnterBackground();
    EXPECT_TRUE(application->inBackground());
    EXPECT_FALSE(application->safeOperationAllowed());
    EXPECT_EQ(byteTexture->glName(), 0u) << "the GPU is given up while away";
    bool deferredRan = false;
    // Created while away, the operation is queued, and its safeBlock leaves it there. It must run
    // only after didEnterForeground, as the last journal entry.
    QBSafeOperation::safeOperationWithBlock([&] {
        deferredRan = true;
        journal.add("deferred work");
    })->safeBlock()();
    EXPECT_FALSE(deferredRan);
    // Waiting for the worker is what makes the disk cache complete before it is checked.
    application->waitForBackgroundWork();
    EXPECT_TRUE(byteTexture->cachedToDisk());

    application->applicationWillEnterForeground();
    ASSERT_TRUE(application->waitUntilInForeground());
    EXPECT_TRUE(application->safeOperationAllowed());
    EXPECT_FALSE(application->errorWhileEnteringForeground());
    // Plain byte textures and GL textures may come back off by up to 2 per channel. The
    // high-precision and 16-bit ones must match exactly, meaning zero differing elements.
    EXPECT_LE(cv::norm(byteTexture->matrix(), smooth, cv::NORM_INF), 2);
    EXPECT_LE(cv::norm(glTexture->matrix(), smooth, cv::NORM_INF), 2);
    EXPECT_EQ(cv::norm(preciseTexture->matrix() != exact, cv::NORM_L1), 0);
    EXPECT_EQ(cv::norm(halfTexture->matrix() != halves, cv::NORM_L1), 0);
    // Once the return is done, the delegate holds no cached textures.
    EXPECT_TRUE(application->cachedTextures().empty());

    EXPECT_TRUE(deferredRan);
    const std::vector<std::string> expected = {"didEnterBackground", "backgroundTaskDidStart", "backgroundTaskWillFinish",
        "willEnterForeground", "didEnterForeground", "deferred work"};
    EXPECT_EQ(journal.copy(), expected);
}

TEST_F(QBAppDelegateTest, ASecondLeaveWhileAwayOnlyWarns)
{
    application->applicationDidEnterBackground();
    QBLogCapture capture;
    // A second leave while already away only logs a warning; the screen still sees a single
    // didEnterBackground.
    application->applicationDidEnterBackground();
    EXPECT_TRUE(capture.contains(QBLogLevelWarning, "applicationDidEnterBackground while _inBackground=YES"));
    const auto lines = journal.copy();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), std::string("didEnterBackground")), 1);
}

TEST_F(QBAppDelegateTest, LittleBackgroundTimeKeepsTexturesInMemoryAndStillRestoresThem)
{
    const cv::Mat picture(32, 32, CV_8UC4, cv::Scalar(10, 20, 30, 255));
    auto texture = QBCachedTexture::createWithMat(picture);
    screen->textures = {texture};
    application->backgroundTimeAllowance = 2s;  // below the ten seconds disk caching needs
    QBLogCapture capture;
    application->applicationDidEnterBackground();
    application->waitForBackgroundWork();
    EXPECT_TRUE(capture.contains(QBLogLevelError, "Could not finish caching textures to disk due to lack of backround time"));
    // With too little time the texture stays cached in memory but not on disk, and it is still
    // restored exactly.
    EXPECT_TRUE(texture->cached());
    EXPECT_FALSE(texture->cachedToDisk());
    application->applicationWillEnterForeground();
    ASSERT_TRUE(application->waitUntilInForeground());
    EXPECT_EQ(cv::norm(texture->matrix(), picture, cv::NORM_INF), 0);
}

TEST_F(QBAppDelegateTest, ExpiryInTheMiddleSignalsOnceAndLaterReturnsStillWait)
{
    screen->textures = {QBCachedTexture::createWithMat(cv::Mat(16, 16, CV_8UC4, cv::Scalar::all(9)))};
    // A zero minimum lets disk caching start under the 50 ms allowance, and the 300 ms start delay
    // makes the task expire midway.
    application->minimumTimeForDiskCaching = 0ms;
    application->backgroundTimeAllowance = 50ms;
    editor->startDelay = 300ms;  // outlives the allowance
    QBLogCapture capture;
    application->applicationDidEnterBackground();
    application->waitForBackgroundWork();
    EXPECT_TRUE(capture.contains(QBLogLevelWarning, "Background task expired before completion."));
    application->applicationWillEnterForeground();
    ASSERT_TRUE(application->waitUntilInForeground());

    // The next period's return must still wait for that period's worker.
    journal.lines.clear();
    application->backgroundTimeAllowance = 30s;
    editor->startDelay = 300ms;  // the worker is still busy when the return begins
    editor->started = false;
    application->applicationDidEnterBackground();
    // Spin until the new period's worker is inside backgroundTaskDidStart, so the return begins
    // while it sleeps.
    while (!editor->started)
        std::this_thread::yield();
    application->applicationWillEnterForeground();
    ASSERT_TRUE(application->waitUntilInForeground());
    // The first assertion makes sure willEnterForeground was journalled at all. The second checks
    // that the worker's start came before it, meaning the return waited for that worker.
    ASSERT_LT(journal.indexOf("willEnterForeground"), journal.copy().size());
    EXPECT_LT(journal.indexOf("backgroundTaskDidStart"), journal.indexOf("willEnterForeground"));
}

TEST_F(QBAppDelegateTest, AFailedReturnTellsEveryScreen)
{
    auto texture = QBCachedTexture::createWithMat(noise(16, 16, CV_16UC4));
    screen->textures = {texture};
    Screen second(journal);
    application->registerQBViewController(&second);
    application->applicationDidEnterBackground();
    application->waitForBackgroundWork();
    ASSERT_TRUE(texture->cachedToDisk());
    // Deleting the on-disk cache file makes the restore of this texture fail.
    std::filesystem::remove(*QBFileManager::pathForFileNamed(texture->cacheFilename(), QBBaseDirectoryTemporary,
        QBTexture::kCacheSubPath));
    QBLogCapture capture;
    application->applicationWillEnterForeground();
    ASSERT_TRUE(application->waitUntilInForeground());
    // second lives on the stack, so it is unregistered before it goes out of scope.
    application->unregisterQBViewController(&second);
    EXPECT_TRUE(application->errorWhileEnteringForeground());
    EXPECT_TRUE(capture.contains(QBLogLevelError, "Could not fetch texture from disk when entering foreground."));
    // Both registered screens must get the error flag.
    EXPECT_TRUE(screen->lastError);
    EXPECT_TRUE(second.lastError);
}

TEST_F(QBAppDelegateTest, QuittingStoresLikeLeaving)
{
    screen->textures = {QBCachedTexture::createWithMat(cv::Mat(16, 16, CV_8UC4, cv::Scalar::all(9)))};
    // No wait follows, so the check relies on applicationWillTerminate having run the store
    // through backgroundTaskWillFinish before it returns.
    application->applicationWillTerminate();
    const auto lines = journal.copy();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "backgroundTaskWillFinish"), lines.end());
}

TEST_F(QBAppDelegateTest, MemoryWarningsAreRemembered)
{
    QBLogCapture capture;
    application->applicationDidReceiveMemoryWarning();
    EXPECT_TRUE(application->memoryWarningReceived());
    EXPECT_TRUE(capture.contains(QBLogLevelError, "Memory warning received"));
}

}  // namespace
