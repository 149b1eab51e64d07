// What undo and redo give back: the pictures as they were pushed, however
// often the history is stepped through, in memory, on disk, through a stored
// history and as textures.
#include "common/QBKit/undo/tests/QBUndoQueueTestSupport.h"

#include "common/QBKit/testing/QBTestEnvironment.h"
#include "common/QBKit/texture/QBGLTexture.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <future>

using namespace QBUndoTest;

namespace {

class QBUndoQueueFidelityTest : public QBGLTest {};

// What a photograph has and a lossy coding loses: sensor noise, hard edges
// and saturated colours beside smooth gradients. RGBA; alpha 255 or a ramp.
cv::Mat detailedPicture(cv::Size size, uint64_t seed, bool alphaRamp = false)
{
    cv::Mat rgb(size, CV_16SC3);
    for (int r = 0; r < size.height; ++r)
        for (int c = 0; c < size.width; ++c)
            rgb.at<cv::Vec3s>(r, c) = cv::Vec3s(short(40 + c * 170 / size.width), short(60 + r * 120 / size.height),
                short(200 - (c + r) * 120 / (size.width + size.height)));
    cv::Mat noise(size, CV_16SC3);
    cv::RNG(seed).fill(noise, cv::RNG::NORMAL, 0, 10);
    rgb += noise;
    cv::rectangle(rgb, cv::Rect(size.width / 8, size.height / 6, size.width / 5, size.height / 3),
        cv::Scalar(250, 10, 20), cv::FILLED);
    cv::circle(rgb, cv::Point(size.width * 2 / 3, size.height / 2), size.height / 5, cv::Scalar(10, 30, 245), cv::FILLED);
    cv::Mat rgb8, rgba;
    rgb.convertTo(rgb8, CV_8UC3);
    cv::cvtColor(rgb8, rgba, cv::COLOR_RGB2RGBA);
    if (alphaRamp) {
        for (int r = 0; r < size.height; ++r)
            for (int c = 0; c < size.width; ++c)
                rgba.at<cv::Vec4b>(r, c)[3] = uchar(30 + (r * 7 + c * 3) % 220);
    }
    return rgba;
}

// An edit of part of a picture, as a brush tool makes one.
cv::Mat editOf(const cv::Mat& picture, int step)
{
    cv::Mat edited = picture.clone();
    const cv::Rect area(picture.cols / 4 + step * 7, picture.rows / 4, picture.cols / 3, picture.rows / 3);
    cv::Mat region = edited(area);
    cv::GaussianBlur(region, region, cv::Size(5, 5), 1.5);
    return edited;
}

double psnr(const cv::Mat& picture, const cv::Mat& expected)
{
    return cv::PSNR(picture, expected);
}

// Within one level everywhere and at least 50 dB: the picture as it was.
::testing::AssertionResult asItWas(const std::shared_ptr<QBImage>& image, const cv::Mat& expected)
{
    if (!image)
        return ::testing::AssertionFailure() << "no picture";
    const double largest = largestDifference(image->image, expected);
    const double ratio = psnr(image->image, expected);
    if (largest <= 1 && ratio >= 50)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "differs by up to " << largest << " levels, PSNR " << ratio << " dB";
}

bool push(QBUndoQueue& queue, const cv::Mat& picture, bool discardAlpha)
{
    std::promise<bool> done;
    queue.pushImage(QBImage::createWithMat(picture), discardAlpha, [&](bool success) { done.set_value(success); });
    return done.get_future().get();
}

// The colour of a picture whose alpha the history discards.
cv::Mat opaque(const cv::Mat& picture)
{
    cv::Mat result = picture.clone();
    result.forEach<cv::Vec4b>([](cv::Vec4b& pixel, const int*) { pixel[3] = 255; });
    return result;
}

// Fault: entries were JPEG at 0.95, so a picture came back from undo and redo
// up to 20 levels off (37 dB on a photograph), and an edit after an undo
// built on that copy.
TEST_F(QBUndoQueueFidelityTest, UndoAndRedoGiveBackThePicturesAsTheyWerePushed)
{
    struct Case {
        const char* name;
        bool useDisk;
        bool keepAlpha;
    };
    const Case cases[] = {
        {"in memory", false, false},
        {"on disk", true, false},
        {"with alpha", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto queue = QBUndoQueue::create("test.fidelity", 5, QBUndoQueueType::GLTexture);
        queue->setUseDisk(c.useDisk);
        std::vector<cv::Mat> pictures = {detailedPicture(cv::Size(160, 120), 7, c.keepAlpha)};
        for (int step = 1; step <= 2; ++step)
            pictures.push_back(editOf(pictures.back(), step));
        if (!c.keepAlpha)
            for (auto& picture : pictures)
                picture = opaque(picture);
        for (const auto& picture : pictures)
            ASSERT_TRUE(push(*queue, picture, !c.keepAlpha));

        EXPECT_TRUE(asItWas(queue->undoToImage(), pictures[1]));
        EXPECT_TRUE(asItWas(queue->redoToImage(), pictures[2]));
        for (int pair = 0; pair < 10; ++pair) {
            SCOPED_TRACE(pair);
            EXPECT_TRUE(asItWas(queue->undoToImage(), pictures[1]));
            EXPECT_TRUE(asItWas(queue->redoToImage(), pictures[2]));
        }
        EXPECT_TRUE(asItWas(queue->undoToImage(), pictures[1]));
        EXPECT_TRUE(asItWas(queue->undoToImage(), pictures[0])) << "the base picture too";

        // An edit made after the undo builds on the picture as it was, and
        // comes back as it was made.
        const auto undone = queue->peekCurrent();
        ASSERT_TRUE(undone);
        const cv::Mat further = editOf(undone->decompressMat(), 3);
        ASSERT_TRUE(push(*queue, further, !c.keepAlpha));
        EXPECT_TRUE(asItWas(queue->undoToImage(), pictures[0]));
        EXPECT_TRUE(asItWas(queue->redoToImage(), further));
    }
}

TEST_F(QBUndoQueueFidelityTest, PicturesPushedAlreadyCompressedAndStoredHistoriesComeBackAsTheyWere)
{
    auto queue = QBUndoQueue::create("test.fidelityStored", 5, QBUndoQueueType::GLTexture);
    const cv::Mat first = opaque(detailedPicture(cv::Size(120, 90), 11));
    const cv::Mat cropped = first(cv::Rect(10, 5, 80, 60)).clone();
    ASSERT_TRUE(push(*queue, first, true));
    // A crop is pushed compressed, in the form the queue gives its own pushes.
    auto compressed = queue->compressedImageForEntry(*QBImage::createWithMat(cropped), true);
    ASSERT_TRUE(compressed);
    EXPECT_EQ(compressed->codec, QBCompressedImageCodec::PNG);
    queue->pushCompressedImage(compressed);
    ASSERT_TRUE(queue->storeInPath(scratch() / "history"));

    auto loaded = QBUndoQueue::undoQueueNamed(scratch() / "history");
    ASSERT_TRUE(loaded);
    EXPECT_TRUE(loaded->lossless());
    EXPECT_TRUE(asItWas(loaded->undoToImage(), first));
    EXPECT_TRUE(asItWas(loaded->redoToImage(), cropped));
}

TEST_F(QBUndoQueueFidelityTest, TexturesComeBackAsTheyWere)
{
    auto queue = QBUndoQueue::create("test.fidelityTextures", 5, QBUndoQueueType::CachedTexture);
    const cv::Mat first = opaque(detailedPicture(cv::Size(128, 96), 3));
    const cv::Mat second = editOf(first, 1);
    for (const auto& picture : {first, second}) {
        auto texture = QBGLTexture::createWithMat(picture);
        std::promise<bool> done;
        queue->pushTexture(*texture, [&](bool success) { done.set_value(success); });
        ASSERT_TRUE(done.get_future().get());
    }
    for (int pair = 0; pair < 10; ++pair) {
        auto undone = queue->undo();
        ASSERT_TRUE(undone);
        EXPECT_TRUE(asItWas(undone->qbImage(), first));
        auto redone = queue->redo();
        ASSERT_TRUE(redone);
        EXPECT_TRUE(asItWas(redone->qbImage(), second));
    }
}

// The choice stays: a queue told so makes JPEG entries at its quality,
// clearly smaller than lossless ones. On this picture's heavy noise, which
// JPEG at 0.95 largely keeps, about half their size; on photographs the undo
// benchmark reports the ratio.
TEST_F(QBUndoQueueFidelityTest, ALossyQueueMakesSmallerJPEGEntries)
{
    const cv::Mat picture = opaque(detailedPicture(cv::Size(160, 120), 5));
    std::vector<size_t> lengths;
    for (const bool lossless : {true, false}) {
        auto queue = QBUndoQueue::create("test.fidelityLossy", 5, QBUndoQueueType::GLTexture);
        EXPECT_TRUE(queue->lossless()) << "lossless after creation";
        queue->setLossless(lossless);
        ASSERT_TRUE(push(*queue, picture, true));
        const auto entry = queue->peekCurrent();
        ASSERT_TRUE(entry);
        EXPECT_EQ(entry->codec, lossless ? QBCompressedImageCodec::PNG : QBCompressedImageCodec::JPEG);
        lengths.push_back(entry->data->size());
        const cv::Mat back = entry->decompressMat();
        if (lossless)
            EXPECT_EQ(largestDifference(back, picture), 0);
        else
            EXPECT_GT(largestDifference(back, picture), 1) << "JPEG loses a little";
    }
    EXPECT_LT(lengths[1] * 3, lengths[0] * 2) << "JPEG under two thirds of PNG";
}

}  // namespace
