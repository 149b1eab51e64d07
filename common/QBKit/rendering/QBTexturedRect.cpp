/*
 * Draws textures through a QBTextureShader onto a quad or a triangle strip. One vertex array and
 * one vertex buffer hold interleaved vertices. Each draw sets the projection, binds the vertex
 * array and buffer, and uploads vertices through updateVertices or uploadVertices; prepareToDraw
 * then binds the program, matrices and samplers before glDrawArrays. updateVertices skips the
 * upload when the rectangle, the coordinate kind and the flip are unchanged. The strip path always
 * uploads and forces the next quad to upload again. Plain copy programs are shared per precision
 * through a process-wide map.
 */
#include "common/QBKit/rendering/QBTexturedRect.h"

#include "common/QBKit/base/QBLogger.h"
#include "common/QBKit/device/QBDevice.h"
#include "common/QBKit/rendering/QBShader.h"
#include "common/QBKit/shaders/QBKitShaders.h"
#include "common/QBKit/texture/QBTexture.h"

#include <cstring>
#include <mutex>

namespace {

// Four vertices of x, y, s, t floats each: 64 bytes with 4-byte floats.
constexpr size_t kQuadBytes = 4 * 4 * sizeof(float);

}  // namespace

std::shared_ptr<QBTextureShader> QBTexturedRect::plainShaderForPrecision(unsigned precision)
{
    // Made once per process and kept for its life: the programs belong to the
    // one application context and are never deleted.
    static std::mutex mutex;
    // Heap-allocated and never freed, so the shared programs outlive every static destructor.
    // operator[] below inserts an empty entry that is filled on first use.
    static auto* shaders = new std::map<unsigned, std::shared_ptr<QBTextureShader>>();
    std::lock_guard lock(mutex);
    auto& shader = (*shaders)[precision];
    if (!shader) {
        // The byte-precision source is the fallback for any precision other than half-float and
        // float.
        const std::string* source = &QBTextureShaderFsh::source();
        if (precision == QBTexturePrecisionHalfFloat)
            source = &QBTextureShaderHalfFloatFsh::source();
        else if (precision == QBTexturePrecisionFloat)
            source = &QBTextureShaderFloatFsh::source();
        shader = std::make_shared<QBTextureShader>(*source, std::vector<std::string> {"texture"},
            std::vector<std::string> {"modelview", "projection"});
    }
    return shader;
}

QBTexturedRect::QBTexturedRect(std::shared_ptr<QBTexture> texture)
    : QBTexturedRect(texture, plainShaderForPrecision(texture->precision()))
{
}

// Keys the single texture under the shader's first sampler name, so the shader needs at least one
// sampler.
QBTexturedRect::QBTexturedRect(std::shared_ptr<QBTexture> texture, std::shared_ptr<QBTextureShader> shader)
    : QBTexturedRect(std::map<std::string, std::shared_ptr<QBTexture>> {{shader->textures().front(), std::move(texture)}},
          shader)
{
}

QBTexturedRect::QBTexturedRect(std::map<std::string, std::shared_ptr<QBTexture>> textures,
    std::shared_ptr<QBTextureShader> shader)
    : shader_(std::move(shader))
{
    // Runs after shader_ is set, because the attribute locations come from the shader.
    setupBuffers();
    setTextures(std::move(textures));
    if (!shader_->textures().empty()) {
        // The main texture is the one bound to the program's first sampler, or null if the map has
        // none for it.
        auto main = textures_.find(shader_->textures().front());
        setMainTexture(main == textures_.end() ? nullptr : main->second);
    }
    modelviewMatrix = QBMatrix4::identity();
    // The initial projection spans the main texture in pixels, or 0…1 without one.
    projectionMatrix = QBMatrix4::ortho(0, static_cast<float>(mainTexture_ ? mainTexture_->width() : 1), 0,
        static_cast<float>(mainTexture_ ? mainTexture_->height() : 1), -1, 1);
}

QBTexturedRect::~QBTexturedRect() = default;

void QBTexturedRect::setupBuffers()
{
    GLuint array = 0, buffer = 0;
    glGenVertexArraysOES(1, &array);
    glGenBuffers(1, &buffer);
    vertexArray_.reset(array);
    vertexBuffer_.reset(buffer);
    glBindVertexArrayOES(array);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glBufferData(GL_ARRAY_BUFFER, kQuadBytes, nullptr, GL_STREAM_DRAW);
    bufferBytes_ = kQuadBytes;
    // Stride 16 is four floats: position at offset 0 and texture coordinate at offset 8. The
    // vertex array records both pointers against this buffer.
    const GLuint position = shader_->position(), texcoord = shader_->texcoord();
    glEnableVertexAttribArray(position);
    glVertexAttribPointer(position, 2, GL_FLOAT, GL_FALSE, 16, reinterpret_cast<const void*>(0));
    glEnableVertexAttribArray(texcoord);
    glVertexAttribPointer(texcoord, 2, GL_FLOAT, GL_FALSE, 16, reinterpret_cast<const void*>(8));
    // The vertex array is unbound before the buffer, so unbinding the buffer does not touch the
    // recorded state.
    glBindVertexArrayOES(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}

void QBTexturedRect::setTextures(std::map<std::string, std::shared_ptr<QBTexture>> textures)
{
    textures_ = std::move(textures);
}

void QBTexturedRect::setTexture(const std::string& sampler, std::shared_ptr<QBTexture> texture)
{
    textures_[sampler] = std::move(texture);
}

void QBTexturedRect::setMainTexture(std::shared_ptr<QBTexture> texture)
{
    mainTexture_ = std::move(texture);
    const double scale = QBDevice::currentDevice().glkContentScaleFactor();
    // The rectangle is in points, pixel size divided by the content scale: a 200×100 texture at
    // scale 2 gives {0, 0, 100, 50}. The projection is not changed here.
    textureRect_ = mainTexture_ ? QBRect {0, 0, mainTexture_->width() / scale, mainTexture_->height() / scale}
                                : QBRect {0, 0, 0, 0};
}

void QBTexturedRect::setFlipTexture(bool flip)
{
    // Only an actual change marks the cached quad stale.
    if (flip != flipTexture_)
        shouldUpdateVertices_ = true;
    flipTexture_ = flip;
}

// Writes to whatever buffer is bound to GL_ARRAY_BUFFER, so callers bind vertexBuffer_ first. On a
// failed map the storage has already been replaced and the count is not raised.
bool QBTexturedRect::uploadVertices(const float* vertices, size_t bytes)
{
    // Orphan the old storage, then write the new vertices through a mapping.
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(bytes), nullptr, GL_STREAM_DRAW);
    bufferBytes_ = bytes;
    void* mapped = glMapBufferOES(GL_ARRAY_BUFFER, GL_WRITE_ONLY_OES);
    if (!mapped)
        return false;
    std::memcpy(mapped, vertices, bytes);
    glUnmapBufferOES(GL_ARRAY_BUFFER);
    ++vertexUploadCount_;
    return true;
}

bool QBTexturedRect::updateVertices(const QBRect& rect, TextureCoordinates textureCoordinates)
{
    // Cache hit: same rectangle, same coordinate kind and no pending flip change, so the buffer
    // already holds these vertices.
    if (rect == lastDrawnRect_ && !shouldUpdateVertices_ && textureCoordinates == lastTextureCoordinates_)
        return true;
    const float x0 = static_cast<float>(rect.x), y0 = static_cast<float>(rect.y);
    const float x1 = static_cast<float>(rect.maxX()), y1 = static_cast<float>(rect.maxY());
    float s0 = 0, t0 = 0, s1 = 1, t1 = 1;
    // Texture coordinates are the rectangle over the texture rectangle: {2, 1, 4, 2} in an 8×4
    // texture gives s 0.25…0.75 and t 0.25…0.75. EntireTexture keeps 0…1.
    if (textureCoordinates == TextureCoordinates::FromRect) {
        const float w = static_cast<float>(textureRect_.width), h = static_cast<float>(textureRect_.height);
        s0 = x0 / w;
        s1 = x1 / w;
        t0 = y0 / h;
        t1 = y1 / h;
    }
    if (flipTexture_) {
        t0 = 1 - t0;
        t1 = 1 - t1;
    }
    // Strip order is bottom-left, bottom-right, top-left, top-right, which makes the two triangles
    // of the quad.
    const float vertices[16] = {x0, y0, s0, t0, x1, y0, s1, t0, x0, y1, s0, t1, x1, y1, s1, t1};
    if (!uploadVertices(vertices, sizeof vertices)) {
        QBLogError("Could not map memory for QBTexturedRect rect");
        return false;
    }
    // The cache is updated only after a successful upload, so a failure is retried on the next
    // draw.
    lastDrawnRect_ = rect;
    lastTextureCoordinates_ = textureCoordinates;
    shouldUpdateVertices_ = false;
    return true;
}

void QBTexturedRect::prepareToDraw()
{
    glUseProgram(shader_->program());
    glUniformMatrix4fv(shader_->modelview(), 1, GL_FALSE, modelviewMatrix.data());
    glUniformMatrix4fv(shader_->projection(), 1, GL_FALSE, projectionMatrix.data());
    const auto& samplers = shader_->textures();
    // Sampler i goes to texture unit i in the program's order, not the map's, for at most
    // kMaxSamplers samplers. A missing or null texture leaves texture 0 bound on its unit.
    for (size_t i = 0; i < samplers.size() && i < kMaxSamplers; ++i) {
        glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(i));
        auto texture = textures_.find(samplers[i]);
        glBindTexture(GL_TEXTURE_2D, texture != textures_.end() && texture->second ? texture->second->glName() : 0);
        glUniform1i(static_cast<GLint>(shader_->uniformForName(samplers[i])), static_cast<GLint>(i));
    }
    // Unit 0 is left active for later texture binding by other code.
    glActiveTexture(GL_TEXTURE0);
}

void QBTexturedRect::drawArrays(GLsizei count)
{
    prepareToDraw();
    glDrawArrays(GL_TRIANGLE_STRIP, 0, count);
}

// The model-view is swapped for identity only for this draw and restored after. The projection set
// here stays for later draws.
void QBTexturedRect::drawQuad(const QBRect& rect, QuadCoordinates coordinates, ModelView modelView)
{
    const QBMatrix4 savedModelview = modelviewMatrix;
    if (modelView == ModelView::Identity)
        modelviewMatrix = QBMatrix4::identity();
    const bool normalized = coordinates == QuadCoordinates::Normalized;
    // Normalized quads use a 0…1 projection with the whole texture. Otherwise the projection spans
    // textureRect_ in points and the coordinates come from the rectangle.
    projectionMatrix = normalized
        ? QBMatrix4::ortho(0, 1, 0, 1, -1, 1)
        : QBMatrix4::ortho(0, static_cast<float>(textureRect_.width), 0, static_cast<float>(textureRect_.height), -1, 1);
    // Bound before updateVertices, because the upload writes into the bound buffer.
    glBindVertexArrayOES(vertexArray_.get());
    glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer_.get());
    if (updateVertices(rect, normalized ? TextureCoordinates::EntireTexture : TextureCoordinates::FromRect))
        drawArrays(4);
    else
        QBLogError("Could not update vertices, skipping draw");
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindVertexArrayOES(0);
    modelviewMatrix = savedModelview;
}

void QBTexturedRect::drawRect(const QBRect& rect, QBSize viewBounds)
{
    // Positions are in the view's coordinates, while texture coordinates still come from the
    // texture rectangle.
    projectionMatrix = QBMatrix4::ortho(0, static_cast<float>(viewBounds.width), 0,
        static_cast<float>(viewBounds.height), -1, 1);
    glBindVertexArrayOES(vertexArray_.get());
    glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer_.get());
    if (updateVertices(rect, TextureCoordinates::FromRect))
        drawArrays(4);
    else
        QBLogError("Could not update vertices, skipping drawRect:inView:");
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindVertexArrayOES(0);
}

void QBTexturedRect::drawContentInRect(const QBRect& rect, QBSize contentSize)
{
    projectionMatrix = QBMatrix4::ortho(0, static_cast<float>(contentSize.width), 0,
        static_cast<float>(contentSize.height), -1, 1);
    const QBRect contentBounds {0, 0, contentSize.width, contentSize.height};
    // Visible part: the asked rectangle, clipped to the content bounds and to the texture's
    // rectangle as placed by the model-view.
    const QBRect visible = rect.intersection(contentBounds).intersection(applyTransform(modelviewMatrix, textureRect_));
    if (visible.isEmpty())
        return;
    bool invertible = false;
    // Mapped back into texture space, since the shader applies the model-view again. Nothing is
    // drawn when the matrix has no inverse.
    const QBRect inTexture = applyTransform(modelviewMatrix.inverse(&invertible), visible);
    if (!invertible)
        return;
    glBindVertexArrayOES(vertexArray_.get());
    glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer_.get());
    if (updateVertices(inTexture, TextureCoordinates::FromRect))
        drawArrays(4);
    else
        QBLogError("Could not update vertices, skipping qbView:drawContentInRect:");
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindVertexArrayOES(0);
}

void QBTexturedRect::drawContentInTriangleStrip(const std::vector<QBPoint>& points, QBSize contentSize)
{
    if (points.empty())
        return;
    projectionMatrix = QBMatrix4::ortho(0, static_cast<float>(contentSize.width), 0,
        static_cast<float>(contentSize.height), -1, 1);
    std::vector<float> vertices;
    vertices.reserve(points.size() * 4);
    for (const auto& point : points) {
        vertices.push_back(static_cast<float>(point.x));
        vertices.push_back(static_cast<float>(point.y));
        // Texture coordinates are each point over the texture rectangle's size, with no flip
        // applied.
        vertices.push_back(static_cast<float>(point.x / textureRect_.width));
        vertices.push_back(static_cast<float>(point.y / textureRect_.height));
    }
    glBindVertexArrayOES(vertexArray_.get());
    glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer_.get());
    if (uploadVertices(vertices.data(), vertices.size() * sizeof(float))) {
        // The buffer no longer holds the cached quad, so the next quad draw must upload again, on
        // success and failure alike.
        shouldUpdateVertices_ = true;
        drawArrays(static_cast<GLsizei>(points.size()));
    } else {
        QBLogError("Could not map memory for QBTexturedRect triangle strip");
        QBLogError("Could not update vertices, skipping qbView:drawContentInTriangleStrip:");
        shouldUpdateVertices_ = true;
    }
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindVertexArrayOES(0);
}
