/*
 * Builds pictures whose red and green means carry a push id, reads those ids back from matrices,
 * compressed images and images, and offers helpers that push and block on the completion, walk a
 * queue's history, and poll for a condition. Gate holds any thread inside pass() until open() is
 * called. TestUndoQueue sends its compressImage override through that gate after recording the
 * calling thread, so a test can freeze compression at a known point and see which thread ran it.
 */
#include "common/QBKit/undo/tests/QBUndoQueueTestSupport.h"

#include <future>

namespace QBUndoTest {

namespace {

// Levels start at 16 and step by 14, so digit 15 sits at 16 + 15 * 14 = 226, still inside a byte;
// digitOf's tolerance of 0.3 steps (4.2 levels) is measured against this gap.
constexpr int kBase = 16;
constexpr int kStep = 14;

int level(int digit)
{
    return kBase + digit * kStep;
}

// The digit whose level the value is, or kNone when it is between levels.
int digitOf(double value)
{
    // A mean of 72 gives position (72 - 16) / 14 = 4, so digit 4; a mean of 79 gives 4.5, more
    // than 0.3 from both 4 and 5, so kNone.
    const double position = (value - kBase) / kStep;
    const double nearest = std::round(position);
    if (nearest < 0 || nearest > 15 || std::abs(position - nearest) > 0.3)
        return kNone;
    return static_cast<int>(nearest);
}

}  // namespace

// The low hex digit of id goes to channel 0 and the high digit to channel 1: id 37 gives levels 16
// + 5 * 14 = 86 and 16 + 2 * 14 = 44. Channel 2 ramps from 40 toward 200 across the columns, and
// channel 3 ramps from 30 down the rows only with alphaRamp, otherwise it stays 255.
cv::Mat pictureWithID(int id, cv::Size size, bool alphaRamp)
{
    cv::Mat picture(size, CV_8UC4);
    for (int r = 0; r < size.height; ++r)
        for (int c = 0; c < size.width; ++c)
            picture.at<cv::Vec4b>(r, c) = cv::Vec4b(uchar(level(id % 16)), uchar(level(id / 16)),
                uchar(40 + c * 160 / size.width), uchar(alphaRamp ? 30 + r * 200 / size.height : 255));
    return picture;
}

std::shared_ptr<const QBImage> imageWithID(int id, cv::Size size)
{
    return QBImage::createWithMat(pictureWithID(id, size));
}

std::shared_ptr<const QBCompressedImage> compressedWithID(int id, cv::Size size)
{
    return QBCompressedImage::compressedImageFromMat(pictureWithID(id, size), 0.95, true);
}

std::shared_ptr<const QBImage> uncompressibleImage()
{
    return QBImage::createWithMat(cv::Mat(kSmall, CV_32FC4, cv::Scalar::all(0.5)), false);
}

int idOf(const cv::Mat& picture)
{
    if (picture.empty() || picture.channels() < 3)
        return kNone;
    // The id is read from channel means rather than from one pixel, so per-pixel compression noise
    // averages out; channel 0 gives the low digit and channel 1 the high one.
    const cv::Scalar mean = cv::mean(picture);
    const int low = digitOf(mean[0]), high = digitOf(mean[1]);
    return low == kNone || high == kNone ? kNone : high * 16 + low;
}

int idOf(const std::shared_ptr<const QBCompressedImage>& image)
{
    return image ? idOf(image->decompressMat()) : kNone;
}

int idOf(const std::shared_ptr<QBImage>& image)
{
    return image ? idOf(image->image) : kNone;
}

double largestDifference(const cv::Mat& picture, const cv::Mat& source)
{
    // A size or type mismatch returns 1e9, which fails any tolerance a test compares against
    // instead of handing the pair to cv::norm.
    if (picture.size() != source.size() || picture.type() != source.type())
        return 1e9;
    return cv::norm(picture, source, cv::NORM_INF);
}

bool pushAndWait(QBUndoQueue& queue, std::shared_ptr<const QBImage> image)
{
    // The callback owns the promise through a shared_ptr, so the promise outlives this call
    // however late the completion runs; result.get() blocks until the callback fires, so a
    // completion that never comes hangs here.
    auto done = std::make_shared<std::promise<bool>>();
    auto result = done->get_future();
    queue.pushImage(std::move(image), true, [done](bool success) { done->set_value(success); });
    return result.get();
}

bool pushAndWait(QBUndoQueue& queue, int id)
{
    return pushAndWait(queue, imageWithID(id));
}

std::vector<int> historyIDs(QBUndoQueue& queue)
{
    // Undoes to the bottom, reads the base entry, then redoes to the top collecting each id, so
    // ids run oldest first. The last loop undoes back down to the starting index, and canUndo
    // stops it when the queue cannot go that low.
    const unsigned long start = queue.nextIndex();
    std::vector<int> ids;
    while (queue.canUndo())
        queue.undoToImage();
    if (auto bottom = queue.peekCurrent())
        ids.push_back(idOf(bottom));
    while (queue.canRedo())
        ids.push_back(idOf(queue.redoToImage()));
    while (queue.nextIndex() > start && queue.canUndo())
        queue.undoToImage();
    return ids;
}

bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit)
{
    // steady_clock keeps wall-clock changes from stretching or shortening the limit; the condition
    // is checked before the deadline, so one already true returns true even with a zero limit.
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

void Gate::close()
{
    std::lock_guard lock(mutex_);
    closed_ = true;
}

void Gate::open()
{
    {
        std::lock_guard lock(mutex_);
        closed_ = false;
    }
    // Notifies after the lock is released, so the woken passers can take the mutex at once.
    changed_.notify_all();
}

void Gate::pass()
{
    // held_ is raised and waiters are notified before blocking, so waitForArrival sees the arrival
    // while the gate is closed; the predicate lets a pass through an open gate return at once and
    // absorbs spurious wake-ups.
    std::unique_lock lock(mutex_);
    ++held_;
    changed_.notify_all();
    changed_.wait(lock, [&] { return !closed_; });
    --held_;
}

void Gate::waitForArrival()
{
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return held_ > 0; });
}

std::shared_ptr<TestUndoQueue> TestUndoQueue::make(const std::string& name, unsigned long size, QBUndoQueueType type,
    MainThreadDispatcher dispatcher)
{
    return std::shared_ptr<TestUndoQueue>(new TestUndoQueue(name, size, type, std::move(dispatcher)));
}

TestUndoQueue::~TestUndoQueue()
{
    // The gate is opened before waiting, because a compression held at the gate would otherwise
    // never finish and the wait would never return.
    gate.open();
    waitForRunningPush();
}

std::vector<int> TestUndoQueue::entryIDs() const
{
    std::vector<int> ids;
    for (const auto& element : entries())
        ids.push_back(idOf(element->image()));
    return ids;
}

std::vector<std::thread::id> TestUndoQueue::compressionThreads() const
{
    std::lock_guard lock(mutex_);
    return compressionThreads_;
}

std::shared_ptr<QBCompressedImage> TestUndoQueue::compressImage(const QBImage& image, double quality,
    bool discardAlpha)
{
    {
        std::lock_guard lock(mutex_);
        // The thread is recorded before the gate, so a test sees which thread compresses even
        // while it is held there.
        compressionThreads_.push_back(std::this_thread::get_id());
    }
    gate.pass();
    return QBUndoQueue::compressImage(image, quality, discardAlpha);
}

}  // namespace QBUndoTest
