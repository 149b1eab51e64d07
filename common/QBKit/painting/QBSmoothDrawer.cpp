/*
 * Sets up the shared program and one vertex buffer per drawer, keeps the style values in range,
 * and draws the vertices that subclasses build as one alpha-blended triangle strip. drawStrip
 * sends every uniform from the stored style on each call. It binds the three attributes, which are
 * interleaved in QBSmoothDrawerVertexStruct. Afterwards it disables them and unbinds the buffer
 * and program, so no program or array buffer stays bound.
 */
#include "common/QBKit/painting/QBSmoothDrawer.h"

#include "common/QBKit/rendering/QBShader.h"
#include "common/QBKit/shaders/QBKitShaders.h"
#include "common/QBKit/view/QBView.h"

#include <algorithm>
#include <cstddef>

QBOverlayTarget QBOverlayTarget::of(const QBView& view)
{
    return {view.bounds(), view.contentScaleFactor()};
}

QBMatrix4 QBOverlayTarget::projection() const
{
    // Maps framebuffer pixels onto clip space with y up, matching pixel()'s bottom-left origin.
    // Example: bounds 100 x 50 at scale 2 cover 0..200 by 0..100.
    return QBMatrix4::ortho(0, static_cast<float>(bounds.width * scale), 0, static_cast<float>(bounds.height * scale),
        -1, 1);
}

// The first list names the uniforms and the second the attributes. A function-local static is
// built once, on first call, and every drawer then holds the same pointer.
std::shared_ptr<QBShader> QBSmoothDrawer::sharedShader()
{
    // One program for every drawer, for the life of the process (like the
    // context it lives in).
    static const std::shared_ptr<QBShader> shader = std::make_shared<QBShader>(QBSmoothDrawerVsh::source(),
        QBSmoothDrawerFsh::source(),
        std::vector<std::string> {QBSmoothDrawerVsh::modelview(), QBSmoothDrawerVsh::projection(),
            QBSmoothDrawerVsh::lineWidth(), QBSmoothDrawerVsh::shadowRadius(), QBSmoothDrawerFsh::strokeColor(),
            QBSmoothDrawerFsh::shadowColor(), QBSmoothDrawerFsh::opacity()},
        std::vector<std::string> {QBSmoothDrawerVsh::position(), QBSmoothDrawerVsh::offset(),
            QBSmoothDrawerVsh::intensity()});
    return shader;
}

QBSmoothDrawer::QBSmoothDrawer() : shader_(sharedShader())
{
    GLuint buffer = 0;
    glGenBuffers(1, &buffer);
    // The buffer name is kept in vertexBuffer_. drawStrip binds it but uploads nothing, so
    // vertices must be in it before a draw.
    vertexBuffer_.reset(buffer);
}

QBSmoothDrawer::~QBSmoothDrawer() = default;

void QBSmoothDrawer::setStrokeColor(QBColor color)
{
    if (color.isValid())
        strokeColor_ = {color.red, color.green, color.blue, 1};
}

void QBSmoothDrawer::setShadowColor(QBColor color)
{
    if (color.isValid())
        shadowColor_ = {color.red, color.green, color.blue, 1};
}

void QBSmoothDrawer::setOpacity(double opacity)
{
    opacity_ = std::clamp(opacity, 0.0, 1.0);
}

void QBSmoothDrawer::setLineWidth(double width)
{
    // Negative widths become 0, so totalLineWidth never drops below twice the shadow radius.
    lineWidth_ = std::max(width, 0.0);
}

void QBSmoothDrawer::setShadowRadius(double radius)
{
    shadowRadius_ = std::max(radius, 0.0);
}

void QBSmoothDrawer::drawStrip(const QBOverlayTarget& target, const QBMatrix4& modelview)
{
    // With no vertices, or fully transparent, nothing is drawn and the GL state is left as it was.
    if (vertices_.empty() || opacity_ <= 0)
        return;
    QBShader& shader = *shader_;
    glUseProgram(shader.program());
    // The projection depends on the target, so it is rebuilt on each draw.
    const QBMatrix4 projection = target.projection();
    glUniformMatrix4fv(static_cast<GLint>(shader.uniformForName("modelview")), 1, GL_FALSE, modelview.data());
    glUniformMatrix4fv(static_cast<GLint>(shader.uniformForName("projection")), 1, GL_FALSE, projection.data());
    // Only red, green and blue are sent; transparency comes from the separate opacity uniform.
    glUniform3f(static_cast<GLint>(shader.uniformForName("strokeColor")), strokeColor_.red, strokeColor_.green,
        strokeColor_.blue);
    glUniform3f(static_cast<GLint>(shader.uniformForName("shadowColor")), shadowColor_.red, shadowColor_.green,
        shadowColor_.blue);
    glUniform1f(static_cast<GLint>(shader.uniformForName("opacity")), static_cast<float>(opacity_));
    glUniform1f(static_cast<GLint>(shader.uniformForName("lineWidth")), static_cast<float>(lineWidth_));
    glUniform1f(static_cast<GLint>(shader.uniformForName("shadowRadius")), static_cast<float>(shadowRadius_));

    glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer_.get());
    const GLuint position = shader.attributeForName("position");
    const GLuint offset = shader.attributeForName("offset");
    const GLuint intensity = shader.attributeForName("intensity");
    // All three attributes share one interleaved buffer. The stride is the whole struct, and
    // offsetof gives each attribute's byte offset: position 0, offset 8, intensity 12 with
    // four-byte floats.
    const auto stride = static_cast<GLsizei>(sizeof(QBSmoothDrawerVertexStruct));
    glEnableVertexAttribArray(position);
    glVertexAttribPointer(position, 2, GL_FLOAT, GL_FALSE, stride,
        reinterpret_cast<const void*>(offsetof(QBSmoothDrawerVertexStruct, position)));
    glEnableVertexAttribArray(offset);
    glVertexAttribPointer(offset, 1, GL_FLOAT, GL_FALSE, stride,
        reinterpret_cast<const void*>(offsetof(QBSmoothDrawerVertexStruct, offset)));
    glEnableVertexAttribArray(intensity);
    glVertexAttribPointer(intensity, 1, GL_FLOAT, GL_FALSE, stride,
        reinterpret_cast<const void*>(offsetof(QBSmoothDrawerVertexStruct, intensity)));

    // Source-alpha blending over what the framebuffer already holds. It is switched off again
    // right after the draw.
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // Each vertex is one strip vertex, so N vertices give N - 2 triangles.
    glDrawArrays(GL_TRIANGLE_STRIP, 0, static_cast<GLsizei>(vertices_.size()));
    glDisable(GL_BLEND);

    glDisableVertexAttribArray(position);
    glDisableVertexAttribArray(offset);
    glDisableVertexAttribArray(intensity);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glUseProgram(0);
}
