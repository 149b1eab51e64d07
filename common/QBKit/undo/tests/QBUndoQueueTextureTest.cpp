// Pushing textures and getting textures back, with the headless GL context.
#include "common/QBKit/undo/tests/QBUndoQueueTestSupport.h"

#include "common/QBKit/testing/QBTestEnvironment.h"
#include "common/QBKit/texture/QBCachedTexture.h"
#include "common/QBKit/texture/QBGLTexture.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <future>

using namespace QBUndoTest;

namespace {

// Every texture in these tests has this size; the first test checks that undone textures report
// {640, 480}.
const cv::Size kPictureSize(640, 480);

class QBUndoQueueTextureTest : public QBGLTest {
protected:
    // Blocks until the queue's completion callback fires; the promise lives on this frame, and the
    // blocking get() keeps the frame alive until set_value has run.
    static bool pushTextureAndWait(QBUndoQueue& queue, QBTexture& texture)
    {
        std::promise<bool> done;
        queue.pushTexture(texture, [&](bool success) { done.set_value(success); });
        return done.get_future().get();
    }
};

cv::Mat alphaOf(const cv::Mat& rgba)
{
    cv::Mat alpha;
    cv::extractChannel(rgba, alpha, 3);
    return alpha;
}

TEST_F(QBUndoQueueTextureTest, UndoAndRedoGiveTexturesOfTheQueueType)
{
    struct Case {
        QBUndoQueueType type;
        const char* className;
    };
    // Each case pushes one texture of each kind and expects undo and redo to return the class that
    // the queue type names, with pixels within 8 of the source to allow for compression loss.
    for (const Case c : {Case {QBUndoQueueType::GLTexture, "QBGLTexture"},
             Case {QBUndoQueueType::CachedTexture, "QBCachedTexture"}}) {
        SCOPED_TRACE(c.className);
        auto queue = QBUndoQueue::create("test.textures", 5, c.type);
        const cv::Mat first = pictureWithID(1, kPictureSize), second = pictureWithID(2, kPictureSize);
        // Either kind of texture can be pushed, whatever the queue gives back.
        auto firstTexture = QBGLTexture::createWithMat(first);
        auto secondTexture = QBCachedTexture::createWithMat(second);
        ASSERT_TRUE(pushTextureAndWait(*queue, *firstTexture));
        ASSERT_TRUE(pushTextureAndWait(*queue, *secondTexture));

        auto undone = queue->undo();
        ASSERT_TRUE(undone);
        EXPECT_STREQ(undone->className(), c.className);
        EXPECT_EQ(undone->size(), (QBSize {640, 480}));
        EXPECT_LE(largestDifference(undone->matrix(), first), 8);
        EXPECT_FALSE(queue->undo()) << "the base picture is never undone";

        auto redone = queue->redo();
        ASSERT_TRUE(redone);
        EXPECT_STREQ(redone->className(), c.className);
        EXPECT_LE(largestDifference(redone->matrix(), second), 8);
        EXPECT_FALSE(queue->redo());
    }
}

TEST_F(QBUndoQueueTextureTest, AlphaIsKeptOnlyWhenTheTextureUsesIt)
{
    for (bool useAlpha : {false, true}) {
        SCOPED_TRACE(useAlpha ? "uses alpha" : "opaque");
        auto queue = QBUndoQueue::create("test.alpha", 5, QBUndoQueueType::GLTexture);
        // alphaRamp makes alpha vary by row, so an alpha that was dropped reads back as all 255
        // and one that was kept shows the ramp within 8.
        const cv::Mat picture = pictureWithID(3, kPictureSize, true);
        auto texture = QBGLTexture::createWithMat(picture);
        texture->useAlphaChannel = useAlpha;
        ASSERT_TRUE(pushTextureAndWait(*queue, *texture));
        EXPECT_EQ(queue->peekCurrent()->alpha.has_value(), useAlpha);

        // The second push gives the first entry something to be undone to, so the alpha checked
        // below comes from a texture rebuilt from the stored entry.
        ASSERT_TRUE(pushTextureAndWait(*queue, *QBGLTexture::createWithMat(pictureWithID(4, kPictureSize))));
        auto undone = queue->undo();
        ASSERT_TRUE(undone);
        const cv::Mat alpha = alphaOf(undone->matrix());
        if (useAlpha)
            EXPECT_LE(largestDifference(alpha, alphaOf(picture)), 8);
        else
            EXPECT_EQ(cv::countNonZero(alpha != 255), 0);
    }
}

TEST_F(QBUndoQueueTextureTest, TheReadBackHappensDuringThePushAndCompressionElsewhere)
{
    auto queue = TestUndoQueue::make("test.readBack", 5);
    auto texture = QBGLTexture::createWithMat(pictureWithID(5, kPictureSize));
    // With the gate closed the compression blocks, so the texture can be changed while the push is
    // still under way; the entry still reading id 5 shows the pixels were read back before
    // pushTexture returned.
    queue->gate.close();
    std::promise<bool> done;
    queue->pushTexture(*texture, [&](bool success) { done.set_value(success); });
    // Whatever the texture shows from now on is not what was pushed.
    texture->loadMat(pictureWithID(6, kPictureSize));
    queue->gate.open();
    ASSERT_TRUE(done.get_future().get());
    EXPECT_EQ(idOf(queue->peekCurrent()), 5);
    // Exactly one compression ran, and on a thread other than the test's.
    ASSERT_EQ(queue->compressionThreads().size(), 1u);
    EXPECT_NE(queue->compressionThreads()[0], std::this_thread::get_id());
}

TEST_F(QBUndoQueueTextureTest, AnInvalidTypeGivesNoTexture)
{
    // The value 7 is cast into the enum to reach the queue's handling of a type it has no texture
    // for; the log line checks that the number is reported.
    const auto invalid = static_cast<QBUndoQueueType>(7);
    auto queue = QBUndoQueue::create("test.invalidType", 5, invalid);
    EXPECT_EQ(queue->type(), invalid);
    for (int id : {1, 2})
        ASSERT_TRUE(pushTextureAndWait(*queue, *QBGLTexture::createWithMat(pictureWithID(id, kPictureSize))));
    QBLogCapture capture;
    EXPECT_FALSE(queue->undo());
    EXPECT_TRUE(capture.contains(QBLogLevelWarning, "Could not initialize texture from image, invalid queue type: 7"));
    // The history itself moved; only the texture could not be made.
    EXPECT_EQ(queue->nextIndex(), 1u);
    EXPECT_EQ(idOf(queue->redoToImage()), 2);
}

}  // namespace
