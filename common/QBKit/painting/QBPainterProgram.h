#pragma once
// One painter program with its own vertex array object and stream buffer:
// it draws one strip of QBPainterVertex at a time, written into the buffer
// through a write-only mapping.
#include "common/QBKit/painting/QBPainterStrip.h"
#include "common/QBKit/rendering/QBGLResource.h"
#include "common/QBKit/rendering/QBShader.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

class QBPainterProgram {
public:
    // `uniforms` must all be active; `optionalUniforms` may have been
    // optimised away by the linker (setting one that was is a no-op).
    QBPainterProgram(const std::string& vertexSource, const std::string& fragmentSource,
        const std::vector<std::string>& uniforms, const std::vector<std::string>& optionalUniforms = {});
    QBPainterProgram(const QBPainterProgram&) = delete;
    QBPainterProgram& operator=(const QBPainterProgram&) = delete;

    QBShader& shader() const { return *shader_; }
    void use() const { glUseProgram(shader_->program()); }
    // -1 for an optional uniform the program does not use.
    GLint uniform(const char* name) const;
    bool has(const char* name) const { return shader_->containsUniform(name); }

    // Uploads and draws the strip with the program in use; false (nothing
    // drawn) when the buffer cannot be mapped.
    bool drawStrip(const std::vector<QBPainterVertex>& vertices);

    static const std::vector<std::string>& attributes();

private:
    std::unique_ptr<QBShader> shader_;
    QBGLVertexArrayName vertexArray_;
    QBGLBufferName buffer_;
    std::map<std::string, GLint, std::less<>> optionalUniforms_;
};
