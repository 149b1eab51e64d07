/*
 * Deletes GL objects of each resource kind, either immediately or by handing the deletion to a
 * safe operation that decides when it runs.
 */
#include "common/QBKit/rendering/QBGLResource.h"

#include "common/QBKit/app/QBSafeOperation.h"

void QBDeleteGLObjectNow(QBGLResourceKind kind, GLuint name)
{
    switch (kind) {
    case QBGLResourceKind::Texture: glDeleteTextures(1, &name); break;
    case QBGLResourceKind::Framebuffer: glDeleteFramebuffers(1, &name); break;
    case QBGLResourceKind::Buffer: glDeleteBuffers(1, &name); break;
    case QBGLResourceKind::Program: glDeleteProgram(name); break;
    case QBGLResourceKind::Shader: glDeleteShader(name); break;
    case QBGLResourceKind::VertexArray: glDeleteVertexArraysOES(1, &name); break;
    }
}

void QBDeleteGLObjectSafely(QBGLResourceKind kind, GLuint name)
{
    // Name 0 is GL's empty name, so there is nothing to delete and no operation is made.
    if (name == 0)
        return;
    QBSafeOperation::safeOperationWithBlock([kind, name] { QBDeleteGLObjectNow(kind, name); })->safeBlock()();
}
