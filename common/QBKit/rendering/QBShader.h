#pragma once
// A linked GL program with its name-to-location maps. Every requested uniform
// must be used by the program text (the GL compiler drops unused ones, and a
// missing one is a programming error). The program and, while it is being
// made, its shaders each have one owner (QBGLResource): they are deleted
// through a safe operation when they go.
#include "common/QBKit/rendering/QBGLResource.h"

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

class QBShader {
public:
    // Raise "Failed to load shader" when compiling, linking or a lookup fails.
    QBShader(const std::string& vertexSource, const std::string& fragmentSource, const std::vector<std::string>& uniforms,
        const std::vector<std::string>& attributes);
    static std::unique_ptr<QBShader> createWithFiles(const std::filesystem::path& vertexShader,
        const std::filesystem::path& fragmentShader, const std::vector<std::string>& uniforms,
        const std::vector<std::string>& attributes);
    // <name>.vsh and <name>.fsh among the application's resources.
    static std::unique_ptr<QBShader> createWithShaderName(const std::string& name, const std::vector<std::string>& uniforms,
        const std::vector<std::string>& attributes);
    virtual ~QBShader();
    QBShader(const QBShader&) = delete;
    QBShader& operator=(const QBShader&) = delete;

    GLuint program() const { return program_.get(); }
    const std::map<std::string, GLint>& uniforms() const { return uniforms_; }
    const std::map<std::string, GLuint>& attributes() const { return attributes_; }

    GLuint uniformForName(const std::string& name) const;
    GLuint attributeForName(const std::string& name) const;
    bool containsUniform(const std::string& name) const { return uniforms_.count(name) != 0; }
    bool containsAttribute(const std::string& name) const { return attributes_.count(name) != 0; }
    // The uniform's location if it is one, else the attribute's index.
    std::optional<GLint> operator[](const std::string& name) const;

    bool loadShaders(const std::string& vertexSource, const std::string& fragmentSource,
        const std::vector<std::string>& uniforms, const std::vector<std::string>& attributes);
    // The compiled shader, or none when compiling fails (lastCompilerLog says why).
    static QBGLShaderName compileShader(GLenum type, const std::string& source);
    static bool linkProgram(GLuint program);

    // The compiler's or linker's own words about the last failure on this thread.
    static const std::string& lastCompilerLog();

private:
    QBGLProgramName program_;
    std::map<std::string, GLint> uniforms_;
    std::map<std::string, GLuint> attributes_;
};

// A program that draws textures onto a quad: attributes "position" (0) and
// "texcoord" (1), and samplers fed from texture units in list order.
class QBTextureShader : public QBShader {
public:
    QBTextureShader(const std::string& vertexSource, const std::string& fragmentSource,
        const std::vector<std::string>& textureUniforms, const std::vector<std::string>& otherUniforms);
    // With the kit's texture vertex program.
    QBTextureShader(const std::string& fragmentSource, const std::vector<std::string>& textureUniforms,
        const std::vector<std::string>& otherUniforms);

    const std::vector<std::string>& textures() const { return textures_; }
    GLuint position() const { return attributeForName("position"); }
    GLuint texcoord() const { return attributeForName("texcoord"); }
    GLint modelview() const { return static_cast<GLint>(uniformForName("modelview")); }
    GLint projection() const { return static_cast<GLint>(uniformForName("projection")); }

private:
    std::vector<std::string> textures_;
};
