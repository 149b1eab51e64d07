/*
 * Checks that QBScopedFramebuffer restores GL state. Nested bindings must give back the caller's
 * framebuffer and viewport, with and without a viewport size for the inner binding. A temporary
 * framebuffer made for a texture must read that texture's texels, leave the viewport alone and be
 * deleted when its scope ends. The helpers read the current framebuffer binding and viewport
 * straight from GL, and framebuffers are owned by QBGLFramebufferName.
 */
#include "common/QBKit/rendering/QBScopedFramebuffer.h"
#include "common/QBKit/rendering/QBGLResource.h"
#include "common/QBKit/testing/QBTestEnvironment.h"
#include "common/QBKit/texture/QBCachedTexture.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>

namespace {

class QBScopedFramebufferTest : public QBGLTest {};

GLuint boundFramebuffer()
{
    GLint framebuffer = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &framebuffer);
    return static_cast<GLuint>(framebuffer);
}

std::array<GLint, 4> currentViewport()
{
    std::array<GLint, 4> viewport {};
    glGetIntegerv(GL_VIEWPORT, viewport.data());
    return viewport;
}

// The returned name is owned, so each framebuffer made here is deleted at the end of its test.
QBGLFramebufferName newFramebuffer()
{
    GLuint name = 0;
    glGenFramebuffers(1, &name);
    return QBGLFramebufferName(name);
}

TEST_F(QBScopedFramebufferTest, NestedBindingsGiveBackTheCallersFramebufferAndViewport)
{
    // The caller draws into a framebuffer of its own (as a view does), not 0.
    const QBGLFramebufferName callers = newFramebuffer(), outer = newFramebuffer(), inner = newFramebuffer();
    glBindFramebuffer(GL_FRAMEBUFFER, callers.get());
    glViewport(3, 4, 20, 10);
    // The viewport values set just above, kept to compare against after both bindings end.
    const std::array<GLint, 4> callersViewport {3, 4, 20, 10};
    struct Case {
        const char* name;
        std::optional<std::array<GLsizei, 2>> innerSize;
        std::array<GLint, 4> innerViewport;
    };
    // Without a size the inner binding keeps the outer 300×200 viewport; with 64×48 it sets {0, 0,
    // 64, 48}. Both cases must restore the same states.
    for (const Case& c : {Case {"binding only", std::nullopt, {0, 0, 300, 200}},
             Case {"binding with a viewport", std::array<GLsizei, 2> {64, 48}, {0, 0, 64, 48}}}) {
        SCOPED_TRACE(c.name);
        {
            QBScopedFramebuffer outerBinding(outer.get(), 300, 200);
            EXPECT_EQ(boundFramebuffer(), outer.get());
            // The outer binding records the caller's own framebuffer, not 0.
            EXPECT_EQ(outerBinding.previousFramebuffer(), callers.get());
            EXPECT_EQ(currentViewport(), (std::array<GLint, 4> {0, 0, 300, 200}));
            {
                std::optional<QBScopedFramebuffer> innerBinding;
                if (c.innerSize)
                    innerBinding.emplace(inner.get(), (*c.innerSize)[0], (*c.innerSize)[1]);
                else
                    innerBinding.emplace(inner.get());
                EXPECT_EQ(boundFramebuffer(), inner.get());
                EXPECT_EQ(currentViewport(), c.innerViewport);
            }
            // Leaving the inner scope gives back the outer binding, not the caller's.
            EXPECT_EQ(boundFramebuffer(), outer.get());
            EXPECT_EQ(currentViewport(), (std::array<GLint, 4> {0, 0, 300, 200}));
        }
        EXPECT_EQ(boundFramebuffer(), callers.get());
        EXPECT_EQ(currentViewport(), callersViewport);
    }
    // Back to the default framebuffer so later tests start from it.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

TEST_F(QBScopedFramebufferTest, ATemporaryFramebufferReadsItsTextureAndIsGoneAfterwards)
{
    // Four columns, three rows, every texel the same RGBA value.
    const cv::Mat texels(3, 4, CV_8UC4, cv::Scalar(10, 120, 230, 255));
    auto texture = QBCachedTexture::createWithMat(texels);
    const QBGLFramebufferName callers = newFramebuffer();
    glBindFramebuffer(GL_FRAMEBUFFER, callers.get());
    const std::array<GLint, 4> viewportBefore = currentViewport();
    GLuint temporary = 0;
    {
        QBScopedFramebuffer framebuffer(QBScopedFramebuffer::TemporaryForTexture {texture->glName()});
        temporary = framebuffer.framebuffer();
        // ASSERT stops the test before reading from a framebuffer that was never made.
        ASSERT_NE(temporary, 0u);
        EXPECT_NE(temporary, callers.get());
        EXPECT_EQ(boundFramebuffer(), temporary);
        ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
        cv::Mat read(3, 4, CV_8UC4, cv::Scalar::all(0));
        glReadPixels(0, 0, 4, 3, GL_RGBA, GL_UNSIGNED_BYTE, read.data);
        // A zero infinity norm means every channel of every texel matches.
        EXPECT_EQ(cv::norm(read, texels, cv::NORM_INF), 0);
    }
    EXPECT_EQ(boundFramebuffer(), callers.get());
    EXPECT_EQ(currentViewport(), viewportBefore) << "a temporary framebuffer leaves the viewport alone";
    // The name must no longer be a framebuffer after the scope ends.
    EXPECT_FALSE(glIsFramebuffer(temporary)) << "the temporary framebuffer is deleted when the scope ends";
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

}  // namespace
