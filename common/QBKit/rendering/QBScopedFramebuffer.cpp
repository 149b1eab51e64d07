/*
 * Binds a framebuffer for one scope and restores the earlier binding, plus the viewport when one
 * was set, on destruction; the third constructor also creates a framebuffer around a texture and
 * deletes it right after restoring.
 */
#include "common/QBKit/rendering/QBScopedFramebuffer.h"

#include "common/QBKit/rendering/QBGLResource.h"

QBScopedFramebuffer::QBScopedFramebuffer(GLuint framebuffer) : framebuffer_(framebuffer)
{
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previousFramebuffer_);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
}

QBScopedFramebuffer::QBScopedFramebuffer(GLuint framebuffer, GLsizei viewportWidth, GLsizei viewportHeight)
    : framebuffer_(framebuffer)
{
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previousFramebuffer_);
    previousViewport_.emplace();
    // The viewport is saved before binding so the destructor can put back exactly the caller's
    // rectangle.
    glGetIntegerv(GL_VIEWPORT, previousViewport_->data());
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    glViewport(0, 0, viewportWidth, viewportHeight);
}

QBScopedFramebuffer::QBScopedFramebuffer(TemporaryForTexture temporary) : ownsFramebuffer_(true)
{
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previousFramebuffer_);
    glGenFramebuffers(1, &framebuffer_);
    if (framebuffer_ == 0)
        return;
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, temporary.texture, 0);
}

QBScopedFramebuffer::~QBScopedFramebuffer()
{
    if (ownsFramebuffer_ && framebuffer_ == 0)
        return;  // nothing was bound
    // The previous framebuffer is bound again before the owned one is deleted, so the deletion
    // never touches the caller's binding.
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previousFramebuffer_));
    if (previousViewport_) {
        const auto& viewport = *previousViewport_;
        glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    }
    if (ownsFramebuffer_)
        QBDeleteGLObjectNow(QBGLResourceKind::Framebuffer, framebuffer_);
}
