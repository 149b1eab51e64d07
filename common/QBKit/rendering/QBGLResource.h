#pragma once
// One owner for every GL object. A QBGLResource holds one GL name and deletes
// it when destroyed, through a safe operation: at once while GL work is
// allowed, otherwise when the application is back in the foreground. Move-only.
#include "platform/gl/QBGL.h"

#include <utility>

enum class QBGLResourceKind { Texture, Framebuffer, Buffer, Program, Shader, VertexArray };

// Deletes a GL object now (the calling thread's context must be current).
void QBDeleteGLObjectNow(QBGLResourceKind kind, GLuint name);
// Deletes a GL object through a safe operation.
void QBDeleteGLObjectSafely(QBGLResourceKind kind, GLuint name);

template <QBGLResourceKind Kind>
class QBGLResource {
public:
    QBGLResource() = default;
    explicit QBGLResource(GLuint name) : name_(name) {}
    QBGLResource(QBGLResource&& other) noexcept : name_(std::exchange(other.name_, 0)) {}
    QBGLResource& operator=(QBGLResource&& other) noexcept
    {
        if (this != &other)
            reset(std::exchange(other.name_, 0));
        return *this;
    }
    QBGLResource(const QBGLResource&) = delete;
    QBGLResource& operator=(const QBGLResource&) = delete;
    ~QBGLResource() { reset(); }

    GLuint get() const { return name_; }
    explicit operator bool() const { return name_ != 0; }
    // Gives up ownership without deleting.
    GLuint release() { return std::exchange(name_, 0); }
    void reset(GLuint name = 0)
    {
        if (name_ != 0 && name_ != name)
            QBDeleteGLObjectSafely(Kind, name_);
        name_ = name;
    }

private:
    GLuint name_ = 0;
};

using QBGLTextureName = QBGLResource<QBGLResourceKind::Texture>;
using QBGLFramebufferName = QBGLResource<QBGLResourceKind::Framebuffer>;
using QBGLBufferName = QBGLResource<QBGLResourceKind::Buffer>;
using QBGLProgramName = QBGLResource<QBGLResourceKind::Program>;
using QBGLShaderName = QBGLResource<QBGLResourceKind::Shader>;
using QBGLVertexArrayName = QBGLResource<QBGLResourceKind::VertexArray>;
