#pragma once
// Draws textures through a program onto a quad (or a triangle strip). The
// quad's vertices live in a buffer recorded by a vertex array object and are
// only uploaded again when the rectangle changes.
#include "common/QBKit/base/QBGeometry.h"
#include "common/QBKit/rendering/QBGLResource.h"
#include "common/QBKit/rendering/QBMatrix4.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

class QBTexture;
class QBTextureShader;

class QBTexturedRect {
public:
    static constexpr int kMaxSamplers = 16;

    // With the shared plain copy program for the texture's precision.
    explicit QBTexturedRect(std::shared_ptr<QBTexture> texture);
    QBTexturedRect(std::shared_ptr<QBTexture> texture, std::shared_ptr<QBTextureShader> shader);
    QBTexturedRect(std::map<std::string, std::shared_ptr<QBTexture>> textures, std::shared_ptr<QBTextureShader> shader);
    ~QBTexturedRect();
    QBTexturedRect(const QBTexturedRect&) = delete;
    QBTexturedRect& operator=(const QBTexturedRect&) = delete;

    // The shared program that copies textures of this precision (made once).
    static std::shared_ptr<QBTextureShader> plainShaderForPrecision(unsigned precision);

    const std::shared_ptr<QBTextureShader>& shader() const { return shader_; }
    const std::map<std::string, std::shared_ptr<QBTexture>>& textures() const { return textures_; }
    void setTextures(std::map<std::string, std::shared_ptr<QBTexture>> textures);
    void setTexture(const std::string& sampler, std::shared_ptr<QBTexture> texture);
    const std::shared_ptr<QBTexture>& mainTexture() const { return mainTexture_; }
    void setMainTexture(std::shared_ptr<QBTexture> texture);
    QBRect textureRect() const { return textureRect_; }

    QBMatrix4 modelviewMatrix = QBMatrix4::identity();
    QBMatrix4 projectionMatrix = QBMatrix4::identity();
    bool flipTexture() const { return flipTexture_; }
    void setFlipTexture(bool flip);
    QBRect lastDrawnRect() const { return lastDrawnRect_; }
    // How often vertices went to the buffer (to see that equal rectangles are not re-sent).
    unsigned vertexUploadCount() const { return vertexUploadCount_; }

    // The texture's rectangle, or a part of it in the same coordinates, at its
    // own place: without the model-view matrix, or through it. The matrix is
    // kept for later draws either way.
    void draw() { drawRect(textureRect_); }
    void drawWithModelView() { drawRectWithModelView(textureRect_); }
    void drawRect(const QBRect& rect) { drawQuad(rect, QuadCoordinates::TextureRect, ModelView::Identity); }
    void drawRectWithModelView(const QBRect& rect) { drawQuad(rect, QuadCoordinates::TextureRect, ModelView::Current); }
    // The whole texture stretched over a rectangle in normalized (0…1) coordinates.
    void drawEntireTextureInRect(const QBRect& rect)
    {
        drawQuad(rect, QuadCoordinates::Normalized, ModelView::Identity);
    }
    // A rectangle in the coordinates of a view of the given bounds.
    void drawRect(const QBRect& rect, QBSize viewBounds);
    void drawInView(QBSize viewBounds) { drawRect(textureRect_, viewBounds); }
    // The canvas's content callbacks: only the asked part of the texture is drawn.
    void drawContentInRect(const QBRect& rect, QBSize contentSize);
    void drawContentInTriangleStrip(const std::vector<QBPoint>& points, QBSize contentSize);

    static QBRect applyTransform(const QBMatrix4& transform, const QBRect& rect) { return transform.transformRect(rect); }
    void prepareToDraw();

private:
    // Where a quad's rectangle lives: in the texture's rectangle, its texture
    // coordinates taken from the same place; or in normalized coordinates,
    // showing the whole texture.
    enum class QuadCoordinates { TextureRect, Normalized };
    enum class ModelView { Identity, Current };
    // How the texture coordinates of an uploaded quad were made.
    enum class TextureCoordinates { FromRect, EntireTexture };

    void drawQuad(const QBRect& rect, QuadCoordinates coordinates, ModelView modelView);
    void setupBuffers();
    bool updateVertices(const QBRect& rect, TextureCoordinates textureCoordinates);
    bool uploadVertices(const float* vertices, size_t bytes);
    void drawArrays(GLsizei count);

    std::shared_ptr<QBTextureShader> shader_;
    std::map<std::string, std::shared_ptr<QBTexture>> textures_;
    std::shared_ptr<QBTexture> mainTexture_;
    QBRect textureRect_;
    QBGLVertexArrayName vertexArray_;
    QBGLBufferName vertexBuffer_;
    bool flipTexture_ = false;
    QBRect lastDrawnRect_ = QBRect::null();
    bool shouldUpdateVertices_ = true;
    TextureCoordinates lastTextureCoordinates_ = TextureCoordinates::EntireTexture;
    size_t bufferBytes_ = 0;
    unsigned vertexUploadCount_ = 0;
};
