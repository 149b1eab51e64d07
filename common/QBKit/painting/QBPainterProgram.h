#pragma once
// One painter program with its own vertex array object and stream buffer:
// it draws one strip of QBPainterVertex at a time, written into the buffer
// through a write-only mapping.
#include "common/QBKit/painting/QBPainterStrip.h"
#include "common/QBKit/rendering/QBGLResource.h"
#include "common/QBKit/rendering/QBShader.h"

#include <memory>
#include <string>
#include <vector>

class QBPainterProgram {
public:
    QBPainterProgram(const std::string& vertexSource, const std::string& fragmentSource,
        const std::vector<std::string>& uniforms);
    QBPainterProgram(const QBPainterProgram&) = delete;
    QBPainterProgram& operator=(const QBPainterProgram&) = delete;

    QBShader& shader() const { return *shader_; }
    void use() const { glUseProgram(shader_->program()); }
    GLint uniform(const char* name) const { return static_cast<GLint>(shader_->uniformForName(name)); }
    bool has(const char* name) const { return shader_->containsUniform(name); }

    // Uploads and draws the strip with the program in use; false (nothing
    // drawn) when the buffer cannot be mapped.
    bool drawStrip(const std::vector<QBPainterVertex>& vertices);

    static const std::vector<std::string>& attributes();

private:
    std::unique_ptr<QBShader> shader_;
    QBGLVertexArrayName vertexArray_;
    QBGLBufferName buffer_;
};
