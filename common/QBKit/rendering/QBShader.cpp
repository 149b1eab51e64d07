/*
 * Compiles a vertex and a fragment shader, links them into a program and records where each
 * requested uniform and attribute lives; any failure leaves the compiler's or linker's text in a
 * per-thread log. The constructor raises when loading fails, and the file and resource factories
 * only read text before constructing. The texture subclass fixes the attribute list to position
 * and texcoord and puts its sampler names first among the uniforms.
 */
#include "common/QBKit/rendering/QBShader.h"

#include "common/QBKit/base/QBInternalInconsistency.h"
#include "common/QBKit/base/QBLogger.h"
#include "common/QBKit/shaders/QBKitShaders.h"
#include "platform/storage/QBAtomicFile.h"
#include "platform/storage/QBResources.h"

namespace {

// One log per thread, so a failure is read back on the thread that compiled; it holds only the
// last failure's text.
thread_local std::string compilerLog;

std::vector<std::string> concatenated(const std::vector<std::string>& first, const std::vector<std::string>& second)
{
    std::vector<std::string> result = first;
    result.insert(result.end(), second.begin(), second.end());
    return result;
}

std::string readText(const std::filesystem::path& path)
{
    // Reads at most 1 MiB (1 << 20 bytes); a file that can't be read yields empty source rather
    // than an error here.
    auto bytes = QBAtomicFile::read(path, size_t(1) << 20);
    return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
}

std::string infoLog(GLuint object, bool isProgram)
{
    GLint length = 0;
    if (isProgram)
        glGetProgramiv(object, GL_INFO_LOG_LENGTH, &length);
    else
        glGetShaderiv(object, GL_INFO_LOG_LENGTH, &length);
    // The reported length counts the terminating NUL, so 0 or 1 means there is no text.
    if (length <= 1)
        return std::string();
    std::string text(static_cast<size_t>(length), '\0');
    if (isProgram)
        glGetProgramInfoLog(object, length, nullptr, text.data());
    else
        glGetShaderInfoLog(object, length, nullptr, text.data());
    // Cuts the text at the first NUL, dropping the terminator and any bytes GL did not fill.
    text.resize(text.find('\0') == std::string::npos ? text.size() : text.find('\0'));
    return text;
}

}  // namespace

const std::string& QBShader::lastCompilerLog()
{
    return compilerLog;
}

QBShader::QBShader(const std::string& vertexSource, const std::string& fragmentSource,
    const std::vector<std::string>& uniforms, const std::vector<std::string>& attributes)
{
    if (!loadShaders(vertexSource, fragmentSource, uniforms, attributes))
        QBRaiseInternalInconsistency("Failed to load shader");
}

std::unique_ptr<QBShader> QBShader::createWithFiles(const std::filesystem::path& vertexShader,
    const std::filesystem::path& fragmentShader, const std::vector<std::string>& uniforms,
    const std::vector<std::string>& attributes)
{
    return std::make_unique<QBShader>(readText(vertexShader), readText(fragmentShader), uniforms, attributes);
}

std::unique_ptr<QBShader> QBShader::createWithShaderName(const std::string& name,
    const std::vector<std::string>& uniforms, const std::vector<std::string>& attributes)
{
    const auto vertex = QBResources::pathForResource(name, "vsh");
    const auto fragment = QBResources::pathForResource(name, "fsh");
    // A missing resource becomes an empty path, which readText turns into empty source.
    return createWithFiles(vertex.value_or(""), fragment.value_or(""), uniforms, attributes);
}

QBShader::~QBShader() = default;

GLuint QBShader::uniformForName(const std::string& name) const
{
    auto found = uniforms_.find(name);
    // A missing name gives 0, which is also a valid location, so containsUniform is how to tell
    // the two apart.
    return found == uniforms_.end() ? 0 : static_cast<GLuint>(found->second);
}

GLuint QBShader::attributeForName(const std::string& name) const
{
    auto found = attributes_.find(name);
    return found == attributes_.end() ? 0 : found->second;
}

std::optional<GLint> QBShader::operator[](const std::string& name) const
{
    // Uniforms are searched first, so a name present in both maps yields the uniform's location.
    if (auto uniform = uniforms_.find(name); uniform != uniforms_.end())
        return uniform->second;
    if (auto attribute = attributes_.find(name); attribute != attributes_.end())
        return static_cast<GLint>(attribute->second);
    return std::nullopt;
}

QBGLShaderName QBShader::compileShader(GLenum type, const std::string& source)
{
    QBGLShaderName shader(glCreateShader(type));
    const char* text = source.c_str();
    glShaderSource(shader.get(), 1, &text, nullptr);
    glCompileShader(shader.get());
    GLint status = 0;
    glGetShaderiv(shader.get(), GL_COMPILE_STATUS, &status);
    // On failure the local owner goes out of scope and deletes the shader, while the log is kept
    // for lastCompilerLog.
    if (status == 0) {
        compilerLog = infoLog(shader.get(), false);
        return QBGLShaderName();
    }
    return shader;
}

bool QBShader::linkProgram(GLuint program)
{
    glLinkProgram(program);
    GLint status = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &status);
    if (status == 0)
        compilerLog = infoLog(program, true);
    return status != 0;
}

bool QBShader::loadShaders(const std::string& vertexSource, const std::string& fragmentSource,
    const std::vector<std::string>& uniforms, const std::vector<std::string>& attributes)
{
    // Cleared first so the log only ever describes this attempt.
    compilerLog.clear();
    const QBGLShaderName vertexShader = compileShader(GL_VERTEX_SHADER, vertexSource);
    if (!vertexShader) {
        QBLogError("Failed to compile vertex shader");
        return false;
    }
    const QBGLShaderName fragmentShader = compileShader(GL_FRAGMENT_SHADER, fragmentSource);
    if (!fragmentShader) {
        QBLogError("Failed to compile fragment shader");
        return false;
    }
    // The shaders go with this scope; the program stays only when it is complete.
    QBGLProgramName program(glCreateProgram());
    glAttachShader(program.get(), vertexShader.get());
    glAttachShader(program.get(), fragmentShader.get());
    attributes_.clear();
    for (size_t i = 0; i < attributes.size(); ++i) {
        // Bindings take effect at link time, so they must come before glLinkProgram; each
        // attribute's index is its position in the list.
        glBindAttribLocation(program.get(), static_cast<GLuint>(i), attributes[i].c_str());
        attributes_[attributes[i]] = static_cast<GLuint>(i);
    }
    // A program that failed leaves the object without one.
    const auto fail = [this] {
        // Dropping program_ also discards any program loaded earlier, so a failed reload leaves
        // the object with no program.
        program_.reset();
        return false;
    };
    if (!linkProgram(program.get())) {
        QBLogError("Failed to link program: %d", program.get());
        if (!compilerLog.empty())
            QBLogError("%s", compilerLog.c_str());
        return fail();
    }
    uniforms_.clear();
    for (const auto& name : uniforms) {
        const GLint location = glGetUniformLocation(program.get(), name.c_str());
        // -1 means the name is not an active uniform, which includes one the compiler removed as
        // unused.
        if (location == -1) {
            QBLogError("Failed to retrieve uniform location for \"%s\"", name.c_str());
            return fail();
        }
        uniforms_[name] = location;
    }
    // Detached so that when the shader owners go out of scope the shaders are freed rather than
    // kept alive by the attached program.
    glDetachShader(program.get(), vertexShader.get());
    glDetachShader(program.get(), fragmentShader.get());
    program_ = std::move(program);
    return true;
}

QBTextureShader::QBTextureShader(const std::string& vertexSource, const std::string& fragmentSource,
    const std::vector<std::string>& textureUniforms, const std::vector<std::string>& otherUniforms)
    : QBShader(vertexSource, fragmentSource, concatenated(textureUniforms, otherUniforms), {"position", "texcoord"})
    , textures_(textureUniforms)
{
}

QBTextureShader::QBTextureShader(const std::string& fragmentSource, const std::vector<std::string>& textureUniforms,
    const std::vector<std::string>& otherUniforms)
    : QBTextureShader(QBTextureShaderVsh::source(), fragmentSource, textureUniforms, otherUniforms)
{
}
