#pragma once
// What the GL benchmarks share: the one headless application (its EGL context
// current, the background mechanism launched) and the plain GL their
// baselines are written in. The baselines call GL directly and share no code
// with the engine they are compared to, except the program texts, which must
// be the same for both sides to do the same work.
#include "platform/gl/QBGL.h"

#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>

#include <array>
#include <string>

class QBHeadlessApplication;

namespace QBBench {

// The process's application delegate, made with its context on first use and
// never destroyed: what some areas make once and keep (a canvas, an editing
// session registered with the delegate) holds GL names of that context until
// the process ends. Null when no context could be made; `error` says why.
QBHeadlessApplication* headlessApplication(std::string* error = nullptr);

// For a benchmark that needs GL: makes sure the application exists; when it
// cannot, skips the run with the reason and returns true.
bool skipWithoutGL(benchmark::State& state);

// An RGBA picture (CV_8UC4, alpha 255) made from photoLikePicture, which
// keeps its pixels in RGB order as GL and TurboJPEG take them here.
cv::Mat opaquePhotoLikePicture(cv::Size size, uint64_t seed = 0x5eed);

// Largest difference of two 8-bit pictures, or -1 when their sizes or types differ.
double largestDifference(const cv::Mat& a, const cv::Mat& b);

namespace RawGL {

using Matrix = std::array<float, 16>;  // column-major, as glUniformMatrix4fv takes it

Matrix identity();
Matrix ortho(float left, float right, float bottom, float top);
// Maps content units to the view as a canvas shows a visible rectangle of
// its content (top-left origin) filling a view of `viewSize`.
Matrix contentToView(cv::Rect2d visible, cv::Size2d contentSize, cv::Size2d viewSize);

// An RGBA byte texture with linear filtering and clamped edges.
class Texture {
public:
    Texture() = default;
    Texture(int width, int height, const void* rgba);
    explicit Texture(const cv::Mat& rgba) : Texture(rgba.cols, rgba.rows, rgba.data) {}
    Texture(Texture&& other) noexcept;
    Texture& operator=(Texture&& other) noexcept;
    Texture(const Texture&) = delete;
    Texture& operator=(const Texture&) = delete;
    ~Texture();

    GLuint name() const { return name_; }
    int width() const { return width_; }
    int height() const { return height_; }

private:
    GLuint name_ = 0;
    int width_ = 0, height_ = 0;
};

// A framebuffer with a texture as its colour attachment.
class Framebuffer {
public:
    explicit Framebuffer(GLuint texture);
    Framebuffer(const Framebuffer&) = delete;
    Framebuffer& operator=(const Framebuffer&) = delete;
    ~Framebuffer();

    GLuint name() const { return name_; }
    bool complete() const { return complete_; }

private:
    GLuint name_ = 0;
    bool complete_ = false;
};

// Reads width x height RGBA bytes of the bound framebuffer into a new matrix
// (rows from the bottom, as GL keeps them), as a read-back returns one.
cv::Mat readPixels(int width, int height);
// Binds `framebuffer`, reads it as above and binds framebuffer 0 again.
cv::Mat readFramebuffer(GLuint framebuffer, int width, int height);

// A program of the two sources with "position" at attribute 0 and "texcoord"
// at 1, as the kit binds them; 0 with `problem` said when it does not build.
GLuint linkProgram(const std::string& vertexSource, const std::string& fragmentSource, std::string& problem);

// The kit's plain copy program (QBTextureShaderVsh with QBTextureShaderFsh),
// compiled and linked here, with one vertex buffer for a quad.
class TextureProgram {
public:
    TextureProgram();
    TextureProgram(const TextureProgram&) = delete;
    TextureProgram& operator=(const TextureProgram&) = delete;
    ~TextureProgram();

    bool valid() const { return program_ != 0; }
    const std::string& problem() const { return problem_; }

    // A quad from (x0, y0) to (x1, y1) showing the texture from (s0, t0) to (s1, t1).
    void setQuad(float x0, float y0, float x1, float y1, float s0, float t0, float s1, float t1);
    // Draws the quad with `texture` on unit 0 into whatever framebuffer and
    // viewport are current.
    void draw(GLuint texture, const Matrix& modelview, const Matrix& projection);

private:
    GLuint program_ = 0;
    GLuint buffer_ = 0;
    GLint modelview_ = -1, projection_ = -1, sampler_ = -1;
    std::string problem_;
};

}  // namespace RawGL
}  // namespace QBBench
