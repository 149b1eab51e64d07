/*
 * Checks QBTextureDrawer, with QBTexturedRect drawing into it, in a GL test context. Nested
 * drawers must restore the caller's framebuffer and viewport, and precision must follow the
 * device. Invalid targets must raise, and an incomplete framebuffer becomes an out-of-memory
 * report when memory is short. Quads must copy and flip textures, upload vertices only when needed
 * and bind samplers in program order. endDrawToMat must leave the drawing open for a wrong matrix.
 * A context guard must bring back the previous context.
 */
#include "common/QBKit/base/QBInternalInconsistency.h"
#include "common/QBKit/base/QBNotificationCenter.h"
#include "common/QBKit/rendering/QBGLContextGuard.h"
#include "common/QBKit/rendering/QBShader.h"
#include "common/QBKit/rendering/QBTextureDrawer.h"
#include "common/QBKit/rendering/QBTexturedRect.h"
#include "common/QBKit/testing/QBTestEnvironment.h"
#include "common/QBKit/texture/QBCachedTexture.h"
#include "common/QBKit/texture/QBGLTexture.h"
#include "platform/gl/QBEGLContext.h"

#include <gtest/gtest.h>

namespace {

class QBTextureDrawerTest : public QBGLTest {};

// Each row has its own colour, with red r×20 and green 255−r×20, so a vertical flip is visible.
// Six rows give red 0 to 100.
cv::Mat rows(int width, int height)
{
    cv::Mat mat(height, width, CV_8UC4);
    for (int r = 0; r < height; ++r)
        mat.row(r).setTo(cv::Scalar(r * 20, 255 - r * 20, 7, 255));
    return mat;
}

TEST_F(QBTextureDrawerTest, DrawingSavesAndRestoresFramebufferAndViewport)
{
    QBTextureDrawer outer({50, 40});
    QBTextureDrawer drawer({300, 200});
    outer.beginDraw();
    // The viewport is changed after the outer drawer began, so the value expected back is the
    // caller's {3, 4, 20, 10}, not the outer drawer's own.
    glViewport(3, 4, 20, 10);
    drawer.beginDraw();
    GLint viewport[4], framebuffer = 0;
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], 300);
    EXPECT_EQ(viewport[3], 200);
    EXPECT_TRUE(drawer.currentlyDrawing());
    drawer.endDraw();
    glGetIntegerv(GL_VIEWPORT, viewport);
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &framebuffer);
    EXPECT_EQ(std::vector<GLint>(viewport, viewport + 4), (std::vector<GLint> {3, 4, 20, 10}));
    EXPECT_EQ(GLuint(framebuffer), outer.framebuffer());
    outer.endDraw();
}

TEST_F(QBTextureDrawerTest, PrecisionFollowsTheDevice)
{
    EXPECT_EQ(QBTextureDrawer({4, 4}, true).texture()->precision(), QBTexturePrecisionHalfFloat);
    // Per the next expectation, this scoped device cannot write half-float textures, so a
    // half-float request falls back to bytes and a half-float texture is rejected.
    QBScopedDevice withoutHalfFloats(4096);
    EXPECT_EQ(QBTextureDrawer({4, 4}, true).texture()->precision(), QBTexturePrecisionByte);
    EXPECT_THROW(QBTextureDrawer(QBGLTexture::createAndAllocate({4, 4}, QBTexturePrecisionHalfFloat)),
        QBInternalInconsistency);
}

TEST_F(QBTextureDrawerTest, InvalidTargetsRaise)
{
    EXPECT_THROW(QBTextureDrawer(std::shared_ptr<QBTexture>()), QBInternalInconsistency);
    // A cached texture made without allocation is rejected like a null one.
    EXPECT_THROW(QBTextureDrawer(QBCachedTexture::create({4, 4}, QBTexturePrecisionByte)), QBInternalInconsistency);
    try {
        QBTextureDrawer drawer(QBGLTexture::createAndAllocate({4, 4}, QBTexturePrecisionFloat));
        FAIL();
    } catch (const QBInternalInconsistency& error) {
        // Float precision is refused by its own message, whatever the device.
        EXPECT_STREQ(error.what(), "No device supports rendering to floating precision textures");
    }
}

TEST_F(QBTextureDrawerTest, AnIncompleteFramebufferIsAnOutOfMemoryReportWhenMemoryIsShort)
{
    // A texture name without storage cannot be a complete attachment.
    auto empty = QBGLTexture::create({4, 4}, QBTexturePrecisionByte);
    // With memory not short, the incomplete framebuffer raises.
    EXPECT_THROW(QBTextureDrawer drawer(empty), QBInternalInconsistency);

    auto* application = QBAppDelegate::appDelegate();
    // The in-process flag makes the same failure count as a memory shortage, so the constructor
    // returns instead of raising. The flag is cleared straight after.
    application->setOutOfMemoryErrorInProcess(true);
    std::string info;
    auto observer = QBNotificationCenter::defaultCenter().addObserver("Lumiq.OutOfMemory", nullptr,
        [&](const QBNotification& note) { info = note.userInfo.value("Lumiq.OutOfMemoryErrorInfo", ""); });
    QBLogCapture capture;
    QBTextureDrawer drawer(empty);
    application->setOutOfMemoryErrorInProcess(false);
    // The failed drawer is left with no framebuffer, and the notification carried the failure
    // message.
    EXPECT_EQ(drawer.framebuffer(), 0u);
    EXPECT_NE(info.find("Could not initialize QBTextureDrawer, failed to make FBO. Reason: "), std::string::npos) << info;
    EXPECT_TRUE(capture.contains(QBLogLevelError, "Could not initialize QBTextureDrawer"));
}

TEST_F(QBTextureDrawerTest, QuadsCopyAndFlipTexturesAndUploadVerticesOnlyWhenNeeded)
{
    auto source = QBCachedTexture::createWithMat(rows(8, 6));
    QBTextureDrawer drawer({8, 6});
    QBTexturedRect rect(source);
    drawer.beginDraw();
    rect.draw();
    rect.draw();
    drawer.endDraw();
    // The second draw hits the vertex cache: same rectangle, same coordinates, no flip change.
    EXPECT_EQ(rect.vertexUploadCount(), 1u) << "the same rectangle twice";
    EXPECT_EQ(cv::norm(drawer.texture()->matrix(), rows(8, 6), cv::NORM_INF), 0);

    rect.setFlipTexture(true);
    drawer.beginDraw();
    rect.draw();
    cv::Mat flipped(6, 8, CV_8UC4);
    ASSERT_TRUE(drawer.endDrawToMat(flipped));
    // The flip change forces an upload, making two, and the result is the rows in reverse order.
    EXPECT_EQ(rect.vertexUploadCount(), 2u) << "flipping forces an upload";
    cv::Mat expected;
    cv::flip(rows(8, 6), expected, 0);
    EXPECT_EQ(cv::norm(flipped, expected, cv::NORM_INF), 0);

    drawer.beginDraw();
    rect.drawContentInTriangleStrip({{0, 0}, {8, 0}, {0, 6}, {8, 6}}, {8, 6});
    rect.draw();
    drawer.endDraw();
    // The strip is upload three and forces the following quad to be upload four.
    EXPECT_EQ(rect.vertexUploadCount(), 4u) << "after a strip the rectangle is sent again";
}

TEST_F(QBTextureDrawerTest, EndDrawToAWrongMatrixLeavesTheDrawingOpen)
{
    QBTextureDrawer drawer({8, 6});
    drawer.beginDraw();
    cv::Mat wrong(6, 8, CV_8UC3);
    QBLogCapture capture;
    EXPECT_FALSE(drawer.endDrawToMat(wrong));
    EXPECT_TRUE(capture.contains(QBLogLevelError, "Could not finish drawing to matrix, target matrix is too small"));
    GLint framebuffer = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &framebuffer);
    // After the rejected matrix the drawer's framebuffer is still bound and the drawing still
    // open.
    EXPECT_EQ(GLuint(framebuffer), drawer.framebuffer());
    EXPECT_TRUE(drawer.currentlyDrawing());
    drawer.endDraw();
}

TEST_F(QBTextureDrawerTest, SamplersBindToUnitsInProgramOrder)
{
    const std::string fragment = R"(
        precision mediump float;
        uniform sampler2D first; uniform sampler2D second; uniform sampler2D third;
        uniform sampler2D fourth; uniform sampler2D fifth;
        varying highp vec2 textureCoordinate;
        void main() {
            gl_FragColor = vec4(texture2D(first, textureCoordinate).r, texture2D(second, textureCoordinate).r,
                texture2D(third, textureCoordinate).r,
                0.5 * (texture2D(fourth, textureCoordinate).r + texture2D(fifth, textureCoordinate).r));
        })";
    const std::vector<std::string> samplers = {"first", "second", "third", "fourth", "fifth"};
    auto shader = std::make_shared<QBTextureShader>(fragment, samplers, std::vector<std::string> {"modelview", "projection"});
    std::map<std::string, std::shared_ptr<QBTexture>> textures;
    const int values[] = {10, 60, 110, 160, 200};
    // The map orders the names alphabetically, which differs from the program's order; units still
    // follow the program.
    for (int i = 4; i >= 0; --i)  // the map's own order must not matter
        textures[samplers[i]] = QBCachedTexture::createWithMat(cv::Mat(2, 2, CV_8UC4, cv::Scalar(values[i], 0, 0, 255)));
    QBTexturedRect rect(textures, shader);
    // The main texture is the one under the first sampler.
    EXPECT_EQ(rect.mainTexture(), textures["first"]);
    QBTextureDrawer drawer({2, 2});
    drawer.beginDraw();
    rect.draw();
    drawer.endDraw();
    const cv::Vec4b pixel = drawer.texture()->matrix().at<cv::Vec4b>(0, 0);
    // Red, green and blue come from the first three samplers. Alpha is 0.5 × (160 + 200) = 180.
    EXPECT_EQ(pixel, cv::Vec4b(10, 60, 110, 180));
}

TEST_F(QBTextureDrawerTest, TheGuardRestoresTheContext)
{
    std::string error;
    auto other = QBEGLContext::createHeadless(&error);
    ASSERT_TRUE(other) << error;
    {
        // The guard takes the current context; switching to the other context inside the scope
        // must be undone when the guard ends.
        auto guard = QBGLContextGuard::contextGuardForCurrentContext();
        EXPECT_EQ(guard->guardedContext(), context().context());
        ASSERT_TRUE(other->makeCurrent());
    }
    EXPECT_TRUE(context().isCurrent());
}

}  // namespace
