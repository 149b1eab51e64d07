#include "QBKit/rendering/QBShader.h"

#include "QBKit/base/QBInternalInconsistency.h"
#include "QBKit/base/QBLogger.h"
#include "QBKit/shaders/QBKitShaders.h"
#include "platform/storage/QBAtomicFile.h"
#include "platform/storage/QBResources.h"

namespace {

thread_local std::string compilerLog;

std::vector<std::string> concatenated(const std::vector<std::string>& first, const std::vector<std::string>& second)
{
    std::vector<std::string> result = first;
    result.insert(result.end(), second.begin(), second.end());
    return result;
}

std::string readText(const std::filesystem::path& path)
{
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
    if (length <= 1)
        return std::string();
    std::string text(static_cast<size_t>(length), '\0');
    if (isProgram)
        glGetProgramInfoLog(object, length, nullptr, text.data());
    else
        glGetShaderInfoLog(object, length, nullptr, text.data());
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
    return createWithFiles(vertex.value_or(""), fragment.value_or(""), uniforms, attributes);
}

QBShader::~QBShader() = default;

GLuint QBShader::uniformForName(const std::string& name) const
{
    auto found = uniforms_.find(name);
    return found == uniforms_.end() ? 0 : static_cast<GLuint>(found->second);
}

GLuint QBShader::attributeForName(const std::string& name) const
{
    auto found = attributes_.find(name);
    return found == attributes_.end() ? 0 : found->second;
}

std::optional<GLint> QBShader::operator[](const std::string& name) const
{
    if (auto uniform = uniforms_.find(name); uniform != uniforms_.end())
        return uniform->second;
    if (auto attribute = attributes_.find(name); attribute != attributes_.end())
        return static_cast<GLint>(attribute->second);
    return std::nullopt;
}

bool QBShader::compileShader(GLuint* shader, GLenum type, const std::string& source)
{
    *shader = glCreateShader(type);
    const char* text = source.c_str();
    glShaderSource(*shader, 1, &text, nullptr);
    glCompileShader(*shader);
    GLint status = 0;
    glGetShaderiv(*shader, GL_COMPILE_STATUS, &status);
    if (status == 0) {
        compilerLog = infoLog(*shader, false);
        glDeleteShader(*shader);
        *shader = 0;
        return false;
    }
    return true;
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
    compilerLog.clear();
    GLuint vertexShader = 0, fragmentShader = 0;
    if (!compileShader(&vertexShader, GL_VERTEX_SHADER, vertexSource)) {
        QBLogError("Failed to compile vertex shader");
        return false;
    }
    if (!compileShader(&fragmentShader, GL_FRAGMENT_SHADER, fragmentSource)) {
        QBLogError("Failed to compile fragment shader");
        glDeleteShader(vertexShader);
        return false;
    }
    const GLuint program = glCreateProgram();
    glAttachShader(program, vertexShader);
    glAttachShader(program, fragmentShader);
    attributes_.clear();
    for (size_t i = 0; i < attributes.size(); ++i) {
        glBindAttribLocation(program, static_cast<GLuint>(i), attributes[i].c_str());
        attributes_[attributes[i]] = static_cast<GLuint>(i);
    }
    const auto fail = [&] {
        glDeleteShader(vertexShader);
        glDeleteShader(fragmentShader);
        glDeleteProgram(program);
        program_.release();
        return false;
    };
    if (!linkProgram(program)) {
        QBLogError("Failed to link program: %d", program);
        return fail();
    }
    uniforms_.clear();
    for (const auto& name : uniforms) {
        const GLint location = glGetUniformLocation(program, name.c_str());
        if (location == -1) {
            QBLogError("Failed to retrieve uniform location for \"%s\"", name.c_str());
            return fail();
        }
        uniforms_[name] = location;
    }
    glDetachShader(program, vertexShader);
    glDetachShader(program, fragmentShader);
    glDeleteShader(vertexShader);
    glDeleteShader(fragmentShader);
    program_.reset(program);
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
