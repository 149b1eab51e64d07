/*
 * Checks the headless EGL context that QBGLTest provides. It must be an OpenGL ES context, clear a
 * texture-backed framebuffer and read the colour back. A second context created to share with it
 * must see a texture made in the first.
 */
#include "common/QBKit/testing/QBTestEnvironment.h"
#include "platform/gl/QBEGLContext.h"
#include "platform/gl/QBGL.h"

#include <gtest/gtest.h>

namespace {

class QBEGLContextTest : public QBGLTest {};

TEST_F(QBEGLContextTest, HeadlessContextRendersIntoAFramebuffer)
{
    const std::string version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    // Any OpenGL ES version passes; in strict ES2 mode it must be 2.0 exactly.
    EXPECT_EQ(version.rfind("OpenGL ES ", 0), 0u) << version;
    if (QBTestIsStrictES2()) {
        EXPECT_EQ(version.rfind("OpenGL ES 2.0", 0), 0u) << version;
    }

    GLuint texture = 0, framebuffer = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
    glClearColor(1.0f, 0.5f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    unsigned char pixel[4] = {};
    // Reads one pixel inside the 4x4 texture that the clear just filled.
    glReadPixels(1, 1, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    EXPECT_EQ(pixel[0], 255);
    // 0.5 in an 8-bit channel is 127.5, so both 127 and 128 pass.
    EXPECT_NEAR(pixel[1], 128, 1);
    EXPECT_EQ(pixel[2], 0);
    glDeleteFramebuffers(1, &framebuffer);
    glDeleteTextures(1, &texture);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(QBEGLContextTest, SharedContextsSeeTheSameTextures)
{
    std::string error;
    auto shared = QBEGLContext::createHeadless(&error, &context());
    ASSERT_TRUE(shared) << error;
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    // The texture's creation is finished before another context looks for it.
    glFinish();
    ASSERT_TRUE(shared->makeCurrent());
    EXPECT_TRUE(glIsTexture(texture));
    // Switched back so the texture is deleted, and the test ends, in the test's own context.
    ASSERT_TRUE(context().makeCurrent());
    glDeleteTextures(1, &texture);
}

}  // namespace
