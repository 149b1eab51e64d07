#pragma once
// The style and GL objects of an anti-aliased overlay stroke with a soft
// shadow on both sides, drawn over the canvas in the view's own framebuffer
// (the circles of the geometric tools, the grid and frame of a crop). The
// line and circle drawers build on it; all of them share one program.
//
// Widths and radii are pixels of the view's framebuffer: a caller that wants
// the same look on a 2x screen multiplies by the view's scale.
#include "common/QBKit/base/QBColor.h"
#include "common/QBKit/base/QBGeometry.h"
#include "common/QBKit/rendering/QBGLResource.h"
#include "common/QBKit/rendering/QBMatrix4.h"

#include <memory>
#include <vector>

class QBShader;
class QBView;

// One vertex of a stroke: where it is (framebuffer pixels), its signed
// distance from the stroke's centre line, and whether it is part of the
// stroke (1) or only joins two pieces of it (0).
struct QBSmoothDrawerVertexStruct {
    float position[2];
    float offset;
    float intensity;
};

// Where a drawer draws: a view of `bounds` points at `scale` pixels per point.
struct QBOverlayTarget {
    QBSize bounds;
    double scale = 1;

    static QBOverlayTarget of(const QBView& view);
    // A view point (top-left origin) in framebuffer pixels (bottom-left origin).
    QBPoint pixel(QBPoint point) const { return {point.x * scale, (bounds.height - point.y) * scale}; }
    QBMatrix4 projection() const;
};

class QBSmoothDrawer {
public:
    QBSmoothDrawer();
    virtual ~QBSmoothDrawer();
    QBSmoothDrawer(const QBSmoothDrawer&) = delete;
    QBSmoothDrawer& operator=(const QBSmoothDrawer&) = delete;

    // Colours are kept opaque; a colour with a component that is not a
    // number leaves the stored one as it is.
    QBColor strokeColor() const { return strokeColor_; }
    void setStrokeColor(QBColor color);
    QBColor shadowColor() const { return shadowColor_; }
    void setShadowColor(QBColor color);
    double opacity() const { return opacity_; }
    void setOpacity(double opacity);  // clamped to [0, 1]
    double lineWidth() const { return lineWidth_; }
    virtual void setLineWidth(double width);
    double shadowRadius() const { return shadowRadius_; }
    virtual void setShadowRadius(double radius);
    double totalLineWidth() const { return lineWidth_ + 2 * shadowRadius_; }

    const std::vector<QBSmoothDrawerVertexStruct>& vertices() const { return vertices_; }

protected:
    // Draws vertices_ (uploaded already) as one triangle strip with the
    // shared program; `modelview` places them in the target's pixels.
    void drawStrip(const QBOverlayTarget& target, const QBMatrix4& modelview);
    GLuint vertexBuffer() const { return vertexBuffer_.get(); }

    std::vector<QBSmoothDrawerVertexStruct> vertices_;

private:
    static std::shared_ptr<QBShader> sharedShader();

    QBColor strokeColor_ {1, 1, 1, 1};
    QBColor shadowColor_ = QBColor::grey(0.5f);
    double opacity_ = 1;
    double lineWidth_ = 4;
    double shadowRadius_ = 1;
    std::shared_ptr<QBShader> shader_;
    QBGLBufferName vertexBuffer_;
};
