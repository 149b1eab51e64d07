/*
 * Builds a shader together with a vertex array object and one stream buffer laid out as
 * QBPainterVertex, then draws one strip per drawStrip call. The layout is recorded once in the
 * constructor, so each draw only binds, refills the buffer and draws.
 */
#include "common/QBKit/painting/QBPainterProgram.h"

#include <cstddef>
#include <cstring>
#include <string_view>

const std::vector<std::string>& QBPainterProgram::attributes()
{
    static const std::vector<std::string> names = {"position", "texcoord", "intensity", "centercoord"};
    return names;
}

QBPainterProgram::QBPainterProgram(const std::string& vertexSource, const std::string& fragmentSource,
    const std::vector<std::string>& uniforms, const std::vector<std::string>& optionalUniforms)
    : shader_(std::make_unique<QBShader>(vertexSource, fragmentSource, uniforms, attributes()))
{
    // glGetUniformLocation gives -1 for a name the linker removed, so such entries stay in the map
    // and setting them later is a no-op.
    for (const std::string& name : optionalUniforms)
        optionalUniforms_[name] = glGetUniformLocation(shader_->program(), name.c_str());
    GLuint array = 0, buffer = 0;
    glGenVertexArraysOES(1, &array);
    glGenBuffers(1, &buffer);
    vertexArray_.reset(array);
    buffer_.reset(buffer);
    glBindVertexArrayOES(array);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glBufferData(GL_ARRAY_BUFFER, 0, nullptr, GL_STREAM_DRAW);
    constexpr GLsizei stride = sizeof(QBPainterVertex);
    const auto attribute = [&](const char* name, GLint components, size_t offset) {
        const GLuint index = shader_->attributeForName(name);
        glEnableVertexAttribArray(index);
        // The offset is taken relative to the buffer bound to GL_ARRAY_BUFFER at this call, and
        // the vertex array records that buffer with the attribute.
        glVertexAttribPointer(index, components, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(offset));
    };
    attribute("position", 2, offsetof(QBPainterVertex, position));
    attribute("texcoord", 2, offsetof(QBPainterVertex, texcoord));
    attribute("centercoord", 2, offsetof(QBPainterVertex, centercoord));
    // Three components at the full-vertex stride, so the fourth intensity float is skipped.
    attribute("intensity", 3, offsetof(QBPainterVertex, intensity));
    glBindVertexArrayOES(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}

GLint QBPainterProgram::uniform(const char* name) const
{
    // The transparent comparator lets a string_view be looked up without building a string.
    const auto optional = optionalUniforms_.find(std::string_view(name));
    if (optional != optionalUniforms_.end())
        return optional->second;
    return static_cast<GLint>(shader_->uniformForName(name));
}

bool QBPainterProgram::drawStrip(const std::vector<QBPainterVertex>& vertices)
{
    if (vertices.empty())
        return true;
    const auto bytes = static_cast<GLsizeiptr>(vertices.size() * sizeof(QBPainterVertex));
    glBindVertexArrayOES(vertexArray_.get());
    glBindBuffer(GL_ARRAY_BUFFER, buffer_.get());
    // Respecifying the storage with no data lets the driver hand out fresh memory instead of
    // waiting on a draw that still reads the previous strip.
    glBufferData(GL_ARRAY_BUFFER, bytes, nullptr, GL_STREAM_DRAW);
    void* mapped = glMapBufferOES(GL_ARRAY_BUFFER, GL_WRITE_ONLY_OES);
    const bool drawn = mapped != nullptr;
    if (drawn) {
        std::memcpy(mapped, vertices.data(), static_cast<size_t>(bytes));
        glUnmapBufferOES(GL_ARRAY_BUFFER);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, static_cast<GLsizei>(vertices.size()));
    }
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindVertexArrayOES(0);
    return drawn;
}
