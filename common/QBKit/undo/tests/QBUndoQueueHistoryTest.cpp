// Positions, order and completions of the history, without GL.
#include "common/QBKit/undo/tests/QBUndoQueueTestSupport.h"

#include "common/QBKit/testing/QBTestEnvironment.h"

#include <gtest/gtest.h>

#include <deque>
#include <future>
#include <latch>

using namespace QBUndoTest;

namespace {

class QBUndoQueueHistoryTest : public QBFileTest {};

// One scripted action on a queue, run in order by PositionsFollowPushesUndosAndRedos; Clear
// carries no id.
struct Step {
    enum Kind { Push, PushCompressed, Undo, Redo, Clear } kind;
    // The picture pushed, or the one undo / redo must give (kNone: nothing).
    int id = kNone;
};

Step push(int id) { return {Step::Push, id}; }
Step pushCompressed(int id) { return {Step::PushCompressed, id}; }
Step undo(int expected) { return {Step::Undo, expected}; }
Step redo(int expected) { return {Step::Redo, expected}; }
// id keeps its default kNone, which a Clear step never reads.
Step clear() { return {Step::Clear}; }

TEST_F(QBUndoQueueHistoryTest, PositionsFollowPushesUndosAndRedos)
{
    // entries are the expected entryIDs, oldest first. nextIndex is the number of entries up to
    // and including the current one, so the current picture is entries[nextIndex - 1]. purged is
    // the expected bottomItemPurgedSinceClear.
    struct Case {
        const char* name;
        unsigned long size;
        std::vector<Step> steps;
        std::vector<int> entries;
        unsigned long nextIndex;
        bool canUndo, canRedo, purged;
    };
    // Example: six pushes into a queue of five drop 1, leaving 2 to 6 with nextIndex 5. Four undos
    // from there give 5, 4, 3 and 2; a fifth gives nothing, because the bottom entry is the base
    // picture. After undo(2) and undo(1), pushing 4 removes 2 and 3, leaving {1, 4} at nextIndex
    // 2.
    const Case cases[] = {
        {"six pushes into five", 5, {push(1), push(2), push(3), push(4), push(5), push(6)}, {2, 3, 4, 5, 6}, 5,
            true, false, true},
        {"undo stops above the bottom entry", 5,
            {push(1), push(2), push(3), push(4), push(5), push(6), undo(5), undo(4), undo(3), undo(2), undo(kNone)},
            {2, 3, 4, 5, 6}, 1, false, true, true},
        {"a push cuts off the redo entries", 5, {push(1), push(2), push(3), undo(2), undo(1), push(4)}, {1, 4}, 2,
            true, false, false},
        {"the base picture alone cannot be undone", 5, {push(1), undo(kNone)}, {1}, 1, false, false, false},
        {"redo walks forward to the top", 5,
            {push(1), push(2), push(3), undo(2), undo(1), redo(2), redo(3), redo(kNone)}, {1, 2, 3}, 3, true, false,
            false},
        {"synchronous pushes take the same positions", 5,
            {push(1), pushCompressed(2), pushCompressed(3), undo(2), pushCompressed(4)}, {1, 2, 4}, 3, true, false,
            false},
        {"a synchronous push into a full queue drops the bottom", 2, {push(1), pushCompressed(2), pushCompressed(3)},
            {2, 3}, 2, true, false, true},
        {"clear forgets entries and drops", 2, {push(1), push(2), push(3), clear()}, {}, 0, false, false, false},
        {"a cleared queue starts again", 2, {push(1), push(2), push(3), clear(), push(4)}, {4}, 1, false, false,
            false},
        {"an empty queue has nothing to give", 3, {undo(kNone), redo(kNone)}, {}, 0, false, false, false},
    };
    // Each case starts from a fresh queue of its own size. A failed ASSERT in a Push step returns
    // from the whole test body, not just this case.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto queue = TestUndoQueue::make("test.history", c.size);
        for (const auto& step : c.steps) {
            switch (step.kind) {
            case Step::Push: ASSERT_TRUE(pushAndWait(*queue, step.id)); break;
            case Step::PushCompressed: queue->pushCompressedImage(compressedWithID(step.id)); break;
            case Step::Undo: EXPECT_EQ(idOf(queue->undoToImage()), step.id) << "undo"; break;
            case Step::Redo: EXPECT_EQ(idOf(queue->redoToImage()), step.id) << "redo"; break;
            case Step::Clear: queue->clear(); break;
            }
        }
        EXPECT_EQ(queue->entryIDs(), c.entries);
        EXPECT_EQ(queue->nextIndex(), c.nextIndex);
        EXPECT_EQ(queue->canUndo(), c.canUndo);
        EXPECT_EQ(queue->canRedo(), c.canRedo);
        EXPECT_EQ(queue->bottomItemPurgedSinceClear(), c.purged);
        // first() is the oldest entry, and nothing when the queue is empty.
        EXPECT_EQ(idOf(queue->first()), c.entries.empty() ? kNone : c.entries.front());
        // The current picture is derived from nextIndex; nextIndex 0 means nothing is current.
        EXPECT_EQ(idOf(queue->peekCurrent()), c.nextIndex == 0 ? kNone : c.entries[c.nextIndex - 1]);
    }
}

// A queue of size 0 is disabled. The test also expects it to report GLTexture as its type,
// although CachedTexture was asked for.
TEST_F(QBUndoQueueHistoryTest, ADisabledQueueIgnoresPushesAndDropsTheirCompletions)
{
    auto queue = QBUndoQueue::create("test.disabled", 0, QBUndoQueueType::CachedTexture);
    // The completion captures the sentinel. A use count of 1 afterwards shows the queue kept no
    // copy of the closure.
    auto sentinel = std::make_shared<int>(0);
    bool called = false;
    queue->pushImage(imageWithID(1), true, [sentinel, &called](bool) { called = true; });
    queue->pushCompressedImage(compressedWithID(2));
    // The completion was let go, not kept to be called later.
    EXPECT_EQ(sentinel.use_count(), 1);
    EXPECT_FALSE(called);
    EXPECT_EQ(queue->nextIndex(), 0u);
    EXPECT_FALSE(queue->first());
    EXPECT_FALSE(queue->canUndo());
    EXPECT_EQ(queue->size(), 0u);
    EXPECT_EQ(queue->type(), QBUndoQueueType::GLTexture);
}

TEST_F(QBUndoQueueHistoryTest, CompressionQualityIsClampedAndUsed)
{
    // Values are clamped to [0, 1]. The NaN case expects the value left by the case before it
    // (0.6), so the order of the cases matters.
    auto queue = QBUndoQueue::create("test.quality", 3, QBUndoQueueType::GLTexture);
    EXPECT_EQ(queue->compressionQuality(), 0.95);
    const struct {
        double set, expected;
    } cases[] = {{1.5, 1.0}, {-0.2, 0.0}, {0.6, 0.6}, {std::nan(""), 0.6}};
    for (const auto& c : cases) {
        queue->setCompressionQuality(c.set);
        EXPECT_EQ(queue->compressionQuality(), c.expected) << c.set;
    }
    // A noisy picture: its stream grows with the quality it is written at,
    // in a queue that makes JPEG entries (lossless ones have no quality).
    queue->setLossless(false);
    // Uniform random noise, so the JPEG stream length tracks quality: a push at 0.3 must give a
    // shorter stream than one at 0.9.
    cv::Mat noisy(48, 64, CV_8UC4);
    cv::randu(noisy, 0, 255);
    std::vector<size_t> lengths;
    for (double quality : {0.3, 0.9}) {
        queue->setCompressionQuality(quality);
        ASSERT_TRUE(pushAndWait(*queue, QBImage::createWithMat(noisy)));
        lengths.push_back(queue->peekCurrent()->data->size());
    }
    EXPECT_LT(lengths[0], lengths[1]);
}

// A main loop as the application has one: closures posted from any thread,
// run when the owner of the loop gets to them.
class FakeMainLoop {
public:
    // The closure captures this, so the loop must outlive any queue holding the dispatcher. In the
    // tests it is declared before the queue and is destroyed after it.
    QBUndoQueue::MainThreadDispatcher dispatcher()
    {
        return [this](std::function<void()> closure) {
            {
                std::lock_guard lock(mutex_);
                posted_.push_back(std::move(closure));
            }
            changed_.notify_all();
        };
    }
    // Blocks until at least count closures have been posted; the predicate also covers spurious
    // wakeups.
    void waitForPosted(size_t count)
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return posted_.size() >= count; });
    }
    // The closures are taken out under the lock but run without it, so a closure may post again
    // without deadlocking. Anything posted while they run waits for the next call.
    void runPending()
    {
        std::deque<std::function<void()>> closures;
        {
            std::lock_guard lock(mutex_);
            closures.swap(posted_);
        }
        for (auto& closure : closures)
            closure();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::function<void()>> posted_;
};

// Three pushes run on the worker, but their completions must wait in the loop until runPending.
// They must then come in push order, each on this thread.
TEST_F(QBUndoQueueHistoryTest, ADispatcherBringsCompletionsToItsLoopInPushOrder)
{
    FakeMainLoop loop;
    auto queue = TestUndoQueue::make("test.dispatcher", 5, QBUndoQueueType::GLTexture, loop.dispatcher());
    struct Outcome {
        int id;
        bool success;
        std::thread::id thread;
    };
    // No lock is needed: the completions only run inside runPending, on this thread.
    std::vector<Outcome> outcomes;  // touched only on this thread, by the loop
    for (int id : {1, 2, 3})
        queue->pushImage(imageWithID(id), true,
            [&, id](bool success) { outcomes.push_back({id, success, std::this_thread::get_id()}); });
    // The completions are posted but not yet run, which is what the emptiness check below relies
    // on.
    loop.waitForPosted(3);
    EXPECT_TRUE(outcomes.empty()) << "completions wait for the loop";
    loop.runPending();
    ASSERT_EQ(outcomes.size(), 3u);
    for (size_t i = 0; i < outcomes.size(); ++i) {
        EXPECT_EQ(outcomes[i].id, int(i) + 1);
        EXPECT_TRUE(outcomes[i].success);
        EXPECT_EQ(outcomes[i].thread, std::this_thread::get_id());
    }
    // Every thread the test queue recorded compressing must differ from the test thread.
    for (auto thread : queue->compressionThreads())
        EXPECT_NE(thread, std::this_thread::get_id()) << "compression runs on the worker";
}

TEST_F(QBUndoQueueHistoryTest, WithoutADispatcherTheWorkerCallsCompletionsAfterAppending)
{
    auto queue = TestUndoQueue::make("test.direct", 5);
    std::promise<std::pair<std::thread::id, int>> seen;
    // The completion reads the queue through a raw pointer. That is fine here because the test
    // waits on seen before the queue goes away.
    queue->pushImage(imageWithID(7), true, [&, queue = queue.get()](bool) {
        seen.set_value({std::this_thread::get_id(), idOf(queue->peekCurrent())});
    });
    // Blocks until the completion ran. current shows the entry was already appended when it did,
    // and thread shows it ran on the queue's single worker.
    const auto [thread, current] = seen.get_future().get();
    EXPECT_NE(thread, std::this_thread::get_id());
    ASSERT_EQ(queue->compressionThreads().size(), 1u);
    EXPECT_EQ(thread, queue->compressionThreads()[0]);
    EXPECT_EQ(current, 7) << "the entry is in place when the completion runs";
}

// Fault: a synchronous push made while an asynchronous one was still
// compressing was appended first, swapping the two in the history.
TEST_F(QBUndoQueueHistoryTest, ASynchronousPushDoesNotOvertakeARunningPush)
{
    // With picture 1 in place, the gate holds the worker inside the compression of 2.
    // waitForArrival makes sure it has reached the gate before the synchronous push starts.
    auto queue = TestUndoQueue::make("test.order", 5);
    ASSERT_TRUE(pushAndWait(*queue, 1));
    queue->gate.close();
    std::promise<bool> asyncDone;
    queue->pushImage(imageWithID(2), true, [&](bool success) { asyncDone.set_value(success); });
    queue->gate.waitForArrival();

    std::thread synchronous([&] { queue->pushCompressedImage(compressedWithID(3)); });
    // A push that does not wait shows up as a second entry while 2 is held.
    waitUntil([&] { return queue->elements().size() > 1; }, std::chrono::milliseconds(300));
    queue->gate.open();
    synchronous.join();
    EXPECT_TRUE(asyncDone.get_future().get());

    // Expected: 1, 2, 3, with 3 current and undo giving 2. The synchronous push lands after the
    // push that was already running.
    EXPECT_EQ(queue->entryIDs(), (std::vector<int> {1, 2, 3}));
    EXPECT_EQ(queue->nextIndex(), 3u);
    EXPECT_EQ(idOf(queue->peekCurrent()), 3);
    EXPECT_EQ(idOf(queue->undoToImage()), 2);
}

// A completion that pushes into its own queue while the next push waits
// behind it on the same worker must not deadlock, and keeps the order.
TEST_F(QBUndoQueueHistoryTest, ACompletionMayPushIntoItsOwnQueue)
{
    // The first completion blocks on the latch until push 2 has been queued behind it on the same
    // worker. It then pushes 3 synchronously from the worker. The test expects no deadlock and the
    // order 1, 2, 3.
    auto queue = TestUndoQueue::make("test.reentrant", 5);
    std::latch secondPushMade(1);
    std::promise<void> firstDone, secondDone;
    queue->pushImage(imageWithID(1), true, [&, queue = queue.get()](bool) {
        secondPushMade.wait();
        queue->pushCompressedImage(compressedWithID(3));
        firstDone.set_value();
    });
    queue->pushImage(imageWithID(2), true, [&](bool) { secondDone.set_value(); });
    secondPushMade.count_down();
    firstDone.get_future().get();
    secondDone.get_future().get();
    EXPECT_EQ(queue->entryIDs(), (std::vector<int> {1, 2, 3}));
}

// While 3 is held at the gate, undo already steps back from 3 and gives 2. Once 3 is appended, 2
// stays current, so redo gives 3.
TEST_F(QBUndoQueueHistoryTest, UndoDuringAPushStepsBackFromThePictureBeingPushed)
{
    auto queue = TestUndoQueue::make("test.undoDuringPush", 5);
    ASSERT_TRUE(pushAndWait(*queue, 1));
    ASSERT_TRUE(pushAndWait(*queue, 2));
    queue->gate.close();
    std::promise<bool> done;
    queue->pushImage(imageWithID(3), true, [&](bool success) { done.set_value(success); });
    queue->gate.waitForArrival();
    EXPECT_TRUE(queue->canUndo());
    EXPECT_EQ(idOf(queue->undoToImage()), 2);
    queue->gate.open();
    EXPECT_TRUE(done.get_future().get());
    EXPECT_EQ(queue->entryIDs(), (std::vector<int> {1, 2, 3}));
    EXPECT_EQ(idOf(queue->peekCurrent()), 2);
    EXPECT_EQ(idOf(queue->redoToImage()), 3);
}

// Fault: a push into a full queue dropped the bottom entry before its own
// entry existed, so a failed compression lost a picture for nothing.
TEST_F(QBUndoQueueHistoryTest, APushIntoAFullQueueDropsTheBottomOnlyOnceItsEntryExists)
{
    // The queue holds 1, 2 and 3 at size 3 before the push. A successful push of 4 gives {2, 3, 4}
    // at nextIndex 3. With an undo during the push, that undo gives 3 and nextIndex ends at 2
    // after the bottom is dropped. A failed push leaves {1, 2, 3}. An undo before a failed push
    // still cuts entry 3, leaving {1, 2} at nextIndex 2.
    struct Case {
        const char* name;
        bool undoFirst;        // one undo before the push
        bool undoDuringPush;
        bool compressionFails;
        std::vector<int> entries;
        unsigned long nextIndex;
        bool purged;
    };
    const Case cases[] = {
        {"failed push", false, false, true, {1, 2, 3}, 3, false},
        {"failed push, undo while it ran", false, true, true, {1, 2, 3}, 3, false},
        {"failed push still cuts the redo entry", true, false, true, {1, 2}, 2, false},
        {"successful push", false, false, false, {2, 3, 4}, 3, true},
        {"successful push, undo while it ran", false, true, false, {2, 3, 4}, 2, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Captures log output for this case, for the warning check below.
        QBLogCapture capture;
        auto queue = TestUndoQueue::make("test.full", 3);
        for (int id : {1, 2, 3})
            ASSERT_TRUE(pushAndWait(*queue, id));
        if (c.undoFirst)
            queue->undoToImage();
        queue->gate.close();
        std::promise<bool> done;
        // uncompressibleImage is what makes compression fail in the failing cases.
        queue->pushImage(c.compressionFails ? uncompressibleImage() : imageWithID(4), true,
            [&](bool success) { done.set_value(success); });
        queue->gate.waitForArrival();
        if (c.undoDuringPush) {
            // The undo steps back from the picture being pushed, so it gives 3 even though 3 is
            // the top stored entry.
            EXPECT_EQ(idOf(queue->undoToImage()), 3);
        }
        queue->gate.open();
        EXPECT_EQ(done.get_future().get(), !c.compressionFails);
        EXPECT_EQ(capture.contains(QBLogLevelWarning, "Could not push texture to undo queue"), c.compressionFails);

        EXPECT_EQ(queue->entryIDs(), c.entries);
        EXPECT_EQ(queue->nextIndex(), c.nextIndex);
        EXPECT_EQ(queue->bottomItemPurgedSinceClear(), c.purged);
        EXPECT_EQ(idOf(queue->first()), c.entries.front());
        EXPECT_EQ(idOf(queue->peekCurrent()), c.entries[c.nextIndex - 1]);
    }
}

}  // namespace
