// Pushes, undos, redos and stores from several threads at once, for a memory
// queue and a disk queue. Meant to run under ThreadSanitizer as well
// (-DVELLORA_SANITIZE_THREAD=ON): the checks here catch lost or reordered
// entries, the sanitizer catches unguarded access.
#include "common/QBKit/undo/tests/QBUndoQueueTestSupport.h"

#include "common/QBKit/testing/QBTestEnvironment.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <random>
#include <set>

using namespace QBUndoTest;
namespace fs = std::filesystem;

namespace {

constexpr int kPushers = 3;
constexpr int kPushesEach = 12;
constexpr unsigned long kDepth = 4;
constexpr int kStoredSlots = 3;

int idFor(int pusher, int sequence)
{
    return 1 + pusher * 16 + sequence;
}
int pusherOf(int id)
{
    return (id - 1) / 16;
}
int sequenceOf(int id)
{
    return (id - 1) % 16;
}

// Every pusher's pictures in the order it pushed them, and every
// asynchronous picture in the order its completion came: a history must
// agree with both.
void expectOrdered(const std::vector<int>& history, const std::map<int, size_t>& completionPosition,
    const std::string& where)
{
    std::map<int, int> lastSequence;
    size_t lastCompletion = 0;
    bool anyCompletion = false;
    for (int id : history) {
        ASSERT_NE(id, kNone) << where << ": an entry that is no pushed picture";
        const int pusher = pusherOf(id);
        ASSERT_TRUE(pusher >= 0 && pusher < kPushers) << where << ": id " << id;
        if (lastSequence.count(pusher)) {
            EXPECT_LT(lastSequence[pusher], sequenceOf(id)) << where << ": pusher " << pusher << " out of order";
        }
        lastSequence[pusher] = sequenceOf(id);
        if (auto found = completionPosition.find(id); found != completionPosition.end()) {
            if (anyCompletion) {
                EXPECT_LT(lastCompletion, found->second) << where << ": entries out of completion order";
            }
            lastCompletion = found->second;
            anyCompletion = true;
        }
    }
}

class QBUndoQueueStressTest : public QBFileTest {};

TEST_F(QBUndoQueueStressTest, ConcurrentPushesUndosAndStoresKeepTheHistoryConsistent)
{
    for (bool useDisk : {false, true}) {
        SCOPED_TRACE(useDisk ? "disk" : "memory");
        const std::string name = useDisk ? "stress.disk" : "stress.memory";
        auto queue = QBUndoQueue::create(name, kDepth, QBUndoQueueType::GLTexture);
        queue->setUseDisk(useDisk);

        std::mutex logMutex;
        std::vector<int> completions;  // asynchronous ids, in completion order
        std::map<int, int> completionCalls;
        std::atomic<int> pushersRunning {kPushers};
        std::atomic<int> badPictures {0};
        std::atomic<int> failedStores {0};
        std::set<int> storedSlots;

        std::vector<std::thread> threads;
        for (int pusher = 0; pusher < kPushers; ++pusher) {
            threads.emplace_back([&, pusher] {
                for (int sequence = 0; sequence < kPushesEach; ++sequence) {
                    const int id = idFor(pusher, sequence);
                    if (sequence % 4 == 3) {
                        queue->pushCompressedImage(compressedWithID(id));
                    } else {
                        queue->pushImage(imageWithID(id), true, [&, id](bool success) {
                            std::lock_guard lock(logMutex);
                            if (success)
                                completions.push_back(id);
                            ++completionCalls[id];
                        });
                    }
                    std::this_thread::yield();
                }
                --pushersRunning;
            });
        }
        threads.emplace_back([&] {
            std::mt19937 random(7);
            while (pushersRunning > 0) {
                // One call per round, so that each of them meets the other
                // threads' changes without a lock taken just before.
                switch (random() % 9) {
                case 0:
                case 1:
                    if (auto image = queue->undoToImage(); image && idOf(image) == kNone)
                        ++badPictures;
                    break;
                case 2:
                    if (auto image = queue->redoToImage(); image && idOf(image) == kNone)
                        ++badPictures;
                    break;
                case 3:
                    if (auto image = queue->peekCurrent(); image && idOf(image) == kNone)
                        ++badPictures;
                    break;
                case 4:
                    if (auto image = queue->first(); image && idOf(image) == kNone)
                        ++badPictures;
                    break;
                case 5: queue->canUndo(); break;
                case 6: queue->canRedo(); break;
                case 7: queue->nextIndex(); break;
                default: queue->bottomItemPurgedSinceClear(); break;
                }
                std::this_thread::yield();
            }
        });
        threads.emplace_back([&] {
            int store = 0;
            while (pushersRunning > 0 || store < kStoredSlots) {
                const int slot = store++ % kStoredSlots;
                if (queue->storeInPath(scratch() / (name + "." + std::to_string(slot))))
                    storedSlots.insert(slot);
                else
                    ++failedStores;
            }
        });
        for (auto& thread : threads)
            thread.join();
        // The last push may still be compressing; a store waits for it.
        ASSERT_TRUE(queue->storeInPath(scratch() / (name + ".final")));
        const std::vector<int> live = historyIDs(*queue);
        // Destroying the queue waits for the last completion. It also has to
        // go before loading: a loaded queue of the same name empties the
        // disk storage of this one.
        queue.reset();

        EXPECT_EQ(badPictures, 0);
        EXPECT_EQ(failedStores, 0);
        std::map<int, size_t> completionPosition;
        {
            std::lock_guard lock(logMutex);
            EXPECT_EQ(completionCalls.size(), size_t(kPushers * kPushesEach * 3 / 4));
            for (const auto& [id, calls] : completionCalls)
                EXPECT_EQ(calls, 1) << "completion of " << id;
            for (size_t i = 0; i < completions.size(); ++i)
                completionPosition[completions[i]] = i;
        }
        EXPECT_EQ(completionPosition.size(), completionCalls.size()) << "every push succeeded";
        EXPECT_LE(live.size(), kDepth);
        expectOrdered(live, completionPosition, "live queue");

        std::vector<std::string> stores = {name + ".final"};
        for (int slot : storedSlots)
            stores.push_back(name + "." + std::to_string(slot));
        for (const auto& store : stores) {
            auto loaded = QBUndoQueue::undoQueueNamed(scratch() / store);
            ASSERT_TRUE(loaded) << store;
            EXPECT_LE(loaded->nextIndex(), kDepth);
            expectOrdered(historyIDs(*loaded), completionPosition, store);
        }
        fs::remove_all(scratch());
        fs::create_directories(scratch());
    }
}

}  // namespace
