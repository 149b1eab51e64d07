/*
 * Gives the GL benchmarks one shared headless application, picture helpers for checking that both
 * sides of a benchmark give the same pixels, and the direct GL that the baselines are built from.
 * Texture, Framebuffer and TextureProgram create their GL names in their constructors and delete
 * them in their destructors, so they need the application's context to be current for their whole
 * life. Most helpers bind what they use and bind 0 again before returning. TextureProgram::draw
 * reads its vertices from the buffer that setQuad fills, so setQuad has to be called first.
 */
#include "bench/QBRawGL.h"

#include "bench/QBBenchmark.h"

#include "common/QBKit/app/QBHeadlessApplication.h"
#include "common/QBKit/shaders/QBKitShaders.h"

#include <opencv2/imgproc.hpp>

#include <memory>
#include <utility>

namespace QBBench {

QBHeadlessApplication* headlessApplication(std::string* error)
{
    // Static so that the lambda and every later call see the same reason; it is filled only while
    // the application is being made.
    static std::string problem;
    // Never destroyed: see the header.
    static QBHeadlessApplication* application = [] {
        // The application is kept even without a context, so later calls report the stored reason
        // instead of trying again.
        auto* made = new QBHeadlessApplication(&problem);
        if (made->hasGLContext())
            return made;
        // Makes sure a caller never receives an empty reason when the context is missing.
        if (problem.empty())
            problem = "no headless GL context";
        return made;
    }();
    // Checked on every call, so without a context every call returns null and repeats the same
    // error.
    if (!application->hasGLContext()) {
        if (error)
            *error = problem;
        return nullptr;
    }
    return application;
}

// Returns false when GL is usable; otherwise the run is skipped, so callers return at once without
// touching GL.
bool skipWithoutGL(benchmark::State& state)
{
    std::string error;
    if (headlessApplication(&error))
        return false;
    state.SkipWithError(error.c_str());
    return true;
}

cv::Mat opaquePhotoLikePicture(cv::Size size, uint64_t seed)
{
    cv::Mat rgba;
    // RGB2RGBA adds a fourth channel set to 255, which gives the opaque CV_8UC4 layout that GL's
    // RGBA byte uploads expect.
    cv::cvtColor(photoLikePicture(size, seed), rgba, cv::COLOR_RGB2RGBA);
    return rgba;
}

double largestDifference(const cv::Mat& a, const cv::Mat& b)
{
    // Empty pictures also give -1, so compare reports them as a mismatch, for example when a
    // framebuffer was incomplete and nothing was read back.
    if (a.size() != b.size() || a.type() != b.type() || a.empty())
        return -1;
    // NORM_INF is the largest absolute difference of any channel of any pixel: channels of 10 and
    // 13 give 3.
    return cv::norm(a, b, cv::NORM_INF);
}

namespace RawGL {

Matrix identity()
{
    return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
}

Matrix ortho(float left, float right, float bottom, float top)
{
    Matrix m {};
    // With ortho(0, 2048, 0, 1536), m[0] = 2/2048 and m[12] = -1, so x = 0 maps to -1 and x = 2048
    // maps to 1.
    m[0] = 2 / (right - left);
    m[5] = 2 / (top - bottom);
    m[10] = -1;  // near -1, far 1
    m[12] = -(right + left) / (right - left);
    m[13] = -(top + bottom) / (top - bottom);
    m[15] = 1;
    return m;
}

Matrix contentToView(cv::Rect2d visible, cv::Size2d contentSize, cv::Size2d viewSize)
{
    // Content rectangles have a top-left origin, GL a bottom-left one: the
    // visible rectangle's bottom edge lands on the view's bottom edge.
    const double sx = viewSize.width / visible.width, sy = viewSize.height / visible.height;
    Matrix m = identity();
    m[0] = static_cast<float>(sx);
    m[5] = static_cast<float>(sy);
    m[12] = static_cast<float>(-visible.x * sx);
    // Example: visible (100, 200, 1024, 768) in 2048x1536 content, shown in a 2048x1536 view,
    // gives sx = sy = 2, m12 = -200 and m13 = (968 - 1536)·2 = -1136. The visible bottom edge lies
    // 568 above the content's bottom and maps to 568·2 - 1136 = 0.
    m[13] = static_cast<float>((visible.y + visible.height - contentSize.height) * sy);
    return m;
}

Texture::Texture(int width, int height, const void* rgba) : width_(width), height_(height)
{
    glGenTextures(1, &name_);
    glBindTexture(GL_TEXTURE_2D, name_);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // A null `rgba` allocates storage with undefined contents, as RawCopy's target needs.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    // Unbinding leaves no texture for later GL calls to change by accident.
    glBindTexture(GL_TEXTURE_2D, 0);
}

// The moved-from texture keeps name 0, so its destructor deletes nothing.
Texture::Texture(Texture&& other) noexcept
    : name_(std::exchange(other.name_, 0)), width_(other.width_), height_(other.height_)
{
}

Texture& Texture::operator=(Texture&& other) noexcept
{
    // Without this check a self-move would delete the texture's own name and then take 0.
    if (this != &other) {
        // The texture already held is deleted before the other's name is taken, so it does not
        // leak.
        if (name_)
            glDeleteTextures(1, &name_);
        name_ = std::exchange(other.name_, 0);
        width_ = other.width_;
        height_ = other.height_;
    }
    return *this;
}

Texture::~Texture()
{
    if (name_)
        glDeleteTextures(1, &name_);
}

Framebuffer::Framebuffer(GLuint texture)
{
    glGenFramebuffers(1, &name_);
    glBindFramebuffer(GL_FRAMEBUFFER, name_);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    // Completeness has to be checked while the framebuffer is bound; callers test complete()
    // before reading.
    complete_ = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

Framebuffer::~Framebuffer()
{
    // Only the framebuffer is deleted; the attached texture belongs to its own owner.
    glDeleteFramebuffers(1, &name_);
}

cv::Mat readPixels(int width, int height)
{
    // RGBA rows are width·4 bytes, a multiple of GL's default pack alignment of 4, so glReadPixels
    // fills this continuous matrix with no row padding.
    cv::Mat pixels(height, width, CV_8UC4);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data);
    return pixels;
}

cv::Mat readFramebuffer(GLuint framebuffer, int width, int height)
{
    // Binding GL_FRAMEBUFFER sets the read framebuffer that glReadPixels uses.
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    cv::Mat pixels = readPixels(width, height);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return pixels;
}

namespace {

GLuint compile(GLenum type, const std::string& source, std::string& problem)
{
    const GLuint shader = glCreateShader(type);
    const char* text = source.c_str();
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    GLint status = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &status);
    if (status)
        return shader;
    // The log is cut at 1023 characters; zero-filling keeps it terminated even when GL writes
    // nothing.
    char log[1024] = {};
    glGetShaderInfoLog(shader, sizeof log, nullptr, log);
    problem = std::string("the program does not compile: ") + log;
    glDeleteShader(shader);
    return 0;
}

}  // namespace

GLuint linkProgram(const std::string& vertexSource, const std::string& fragmentSource, std::string& problem)
{
    const GLuint vertex = compile(GL_VERTEX_SHADER, vertexSource, problem);
    // The fragment shader is compiled only after the vertex shader succeeds, so `problem` keeps
    // the first failure.
    const GLuint fragment = vertex ? compile(GL_FRAGMENT_SHADER, fragmentSource, problem) : 0;
    if (!fragment) {
        // GL ignores a delete of name 0, which covers the case where the vertex shader itself
        // failed.
        glDeleteShader(vertex);
        return 0;
    }
    const GLuint program = glCreateProgram();
    glAttachShader(program, vertex);
    glAttachShader(program, fragment);
    // Attribute locations bound before linking take effect at link time; they match indices 0 and
    // 1 used by draw.
    glBindAttribLocation(program, 0, "position");
    glBindAttribLocation(program, 1, "texcoord");
    glLinkProgram(program);
    // Shaders that are still attached are only flagged for deletion and are freed together with
    // the program.
    glDeleteShader(vertex);
    glDeleteShader(fragment);
    GLint linked = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (!linked) {
        problem = "the program does not link";
        glDeleteProgram(program);
        return 0;
    }
    return program;
}

TextureProgram::TextureProgram()
{
    const GLuint program = linkProgram(QBTextureShaderVsh::source(), QBTextureShaderFsh::source(), problem_);
    // On failure program_ and buffer_ stay 0, valid() is false and problem_ holds the reason; the
    // destructor deletes only the names it has.
    if (!program)
        return;
    program_ = program;
    // A missing uniform gives location -1, and GL silently ignores uniform calls on -1.
    modelview_ = glGetUniformLocation(program, "modelview");
    projection_ = glGetUniformLocation(program, "projection");
    sampler_ = glGetUniformLocation(program, "texture");
    glGenBuffers(1, &buffer_);
}

TextureProgram::~TextureProgram()
{
    if (buffer_)
        glDeleteBuffers(1, &buffer_);
    if (program_)
        glDeleteProgram(program_);
}

void TextureProgram::setQuad(float x0, float y0, float x1, float y1, float s0, float t0, float s1, float t1)
{
    // Four interleaved vertices (x, y, s, t), 16 bytes each, in strip order: bottom-left,
    // bottom-right, top-left, top-right, which form two triangles covering the rectangle.
    const float vertices[16] = {x0, y0, s0, t0, x1, y0, s1, t0, x0, y1, s0, t1, x1, y1, s1, t1};
    glBindBuffer(GL_ARRAY_BUFFER, buffer_);
    // The buffer's storage is replaced on each call.
    glBufferData(GL_ARRAY_BUFFER, sizeof vertices, vertices, GL_STATIC_DRAW);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}

void TextureProgram::draw(GLuint texture, const Matrix& modelview, const Matrix& projection)
{
    glUseProgram(program_);
    // GL_FALSE means no transpose, because Matrix is already column-major.
    glUniformMatrix4fv(modelview_, 1, GL_FALSE, modelview.data());
    glUniformMatrix4fv(projection_, 1, GL_FALSE, projection.data());
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture);
    glUniform1i(sampler_, 0);
    glBindBuffer(GL_ARRAY_BUFFER, buffer_);
    glEnableVertexAttribArray(0);
    // A stride of 16 bytes is the four floats of one vertex; texcoord starts 8 bytes in, after the
    // two position floats.
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 16, reinterpret_cast<const void*>(0));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 16, reinterpret_cast<const void*>(8));
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    // The default vertex array is shared with the engine's own drawing: leave
    // no array enabled that points into this buffer.
    glDisableVertexAttribArray(0);
    glDisableVertexAttribArray(1);
    // The program stays in use and the texture stays bound on unit 0 after this returns.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}

}  // namespace RawGL
}  // namespace QBBench
