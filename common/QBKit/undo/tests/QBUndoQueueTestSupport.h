#pragma once
// What the undo-queue tests share: pictures that tell which push they came
// from, waiting for pushes, and a queue whose compression a test can hold.
#include "common/QBKit/image/QBCompressedImage.h"
#include "common/QBKit/image/QBImage.h"
#include "common/QBKit/undo/QBUndoQueue.h"
#include "common/QBKit/undo/QBUndoQueueElement.h"

#include <opencv2/core.hpp>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace QBUndoTest {

constexpr int kNone = -1;
const cv::Size kSmall(32, 24);

// An RGBA picture for push `id` (0 ≤ id < 256): the id is in the mean of the
// red and green channels, in steps JPEG cannot blur into each other; a ramp
// in blue and, when wanted, in alpha gives JPEG something to lose.
cv::Mat pictureWithID(int id, cv::Size size = kSmall, bool alphaRamp = false);
std::shared_ptr<const QBImage> imageWithID(int id, cv::Size size = kSmall);
std::shared_ptr<const QBCompressedImage> compressedWithID(int id, cv::Size size = kSmall);
// A picture the compressor refuses (four float channels).
std::shared_ptr<const QBImage> uncompressibleImage();

// The id a picture carries, or kNone (also for no picture).
int idOf(const cv::Mat& picture);
int idOf(const std::shared_ptr<const QBCompressedImage>& image);
int idOf(const std::shared_ptr<QBImage>& image);

// Largest difference of any channel between a picture and its source.
double largestDifference(const cv::Mat& picture, const cv::Mat& source);

// pushImage and wait for its completion; its result.
bool pushAndWait(QBUndoQueue& queue, int id);
bool pushAndWait(QBUndoQueue& queue, std::shared_ptr<const QBImage> image);

// The ids of a queue's entries, oldest first, read by walking the history
// with undo and redo; the position is restored afterwards.
std::vector<int> historyIDs(QBUndoQueue& queue);

// Polls until the condition holds or the time is up. Used only to give a
// wrong implementation the chance to show itself before a test lets a held
// push go; never to decide a result.
bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit);

// Holds whoever passes while closed. Opens for good when destroyed.
class Gate {
public:
    ~Gate() { open(); }
    void close();
    void open();
    void pass();
    // Returns once someone is held at the gate.
    void waitForArrival();

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool closed_ = false;
    int held_ = 0;
};

// A queue whose compression waits at `gate` and which shows its entries.
class TestUndoQueue : public QBUndoQueue {
public:
    static std::shared_ptr<TestUndoQueue> make(const std::string& name, unsigned long size,
        QBUndoQueueType type = QBUndoQueueType::GLTexture, MainThreadDispatcher dispatcher = nullptr);
    ~TestUndoQueue() override;

    std::vector<std::shared_ptr<const QBUndoQueueElement>> elements() const { return entries(); }
    std::vector<int> entryIDs() const;
    std::vector<std::thread::id> compressionThreads() const;

    Gate gate;

protected:
    using QBUndoQueue::QBUndoQueue;
    std::shared_ptr<QBCompressedImage> compressImage(const QBImage& image, double quality, bool discardAlpha) override;

private:
    mutable std::mutex mutex_;
    std::vector<std::thread::id> compressionThreads_;
};

}  // namespace QBUndoTest
