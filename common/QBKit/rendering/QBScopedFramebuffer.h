#pragma once
// A framebuffer bound for one scope. The constructor remembers which
// framebuffer was bound and binds the given one; the destructor binds the
// remembered one again. Inside a view's own drawing that is the view's
// framebuffer, not 0, so off-screen work never leaves the caller drawing
// somewhere else. Given a size, the viewport is set to it for the scope and
// the caller's viewport comes back with the framebuffer.
//
// A temporary framebuffer for a texture (to read its texels or clear it) is
// made by the constructor and deleted at once when the scope ends: it never
// outlives the call that needs it.
#include "platform/gl/QBGL.h"

#include <array>
#include <optional>

class QBScopedFramebuffer {
public:
    // Names the texture of a temporary framebuffer.
    struct TemporaryForTexture {
        GLuint texture;
    };

    explicit QBScopedFramebuffer(GLuint framebuffer);
    QBScopedFramebuffer(GLuint framebuffer, GLsizei viewportWidth, GLsizei viewportHeight);
    // A new framebuffer with the texture as its colour attachment. When GL
    // gives no framebuffer name, framebuffer() is 0 and nothing is bound.
    explicit QBScopedFramebuffer(TemporaryForTexture temporary);
    ~QBScopedFramebuffer();
    QBScopedFramebuffer(const QBScopedFramebuffer&) = delete;
    QBScopedFramebuffer& operator=(const QBScopedFramebuffer&) = delete;

    GLuint framebuffer() const { return framebuffer_; }
    GLuint previousFramebuffer() const { return static_cast<GLuint>(previousFramebuffer_); }

private:
    GLuint framebuffer_ = 0;
    GLint previousFramebuffer_ = 0;
    std::optional<std::array<GLint, 4>> previousViewport_;
    bool ownsFramebuffer_ = false;
};
