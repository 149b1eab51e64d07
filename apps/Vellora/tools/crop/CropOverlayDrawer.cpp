#include "apps/Vellora/tools/crop/CropOverlayDrawer.h"

#include "common/QBKit/view/QBView.h"

#include <algorithm>
#include <cmath>
#include <vector>

CropOverlayDrawer::CropOverlayDrawer(double frameBarOffset) : frameBarOffset_(frameBarOffset)
{
    gridDrawer_.setStrokeColor(QBColor::grey(0));
    gridDrawer_.setShadowRadius(0);
    shadowDrawer_.setStrokeColor(QBColor::grey(0.8f));
    shadowDrawer_.setShadowRadius(0);
    cornerDrawer_.setStrokeColor(QBColor::grey(0.9f));
    cornerDrawer_.setShadowColor(QBColor::grey(0));
}

void CropOverlayDrawer::applyScale(double scale)
{
    if (scale == scale_)
        return;
    scale_ = scale;
    // Widths are framebuffer pixels: the same points on every screen.
    gridDrawer_.setLineWidth(kGridLineWidth * scale);
    shadowDrawer_.setLineWidth(kShadowLineWidth * scale);
    cornerDrawer_.setShadowRadius(0.5 * scale);
    cornerDrawer_.setLineWidth(std::max(frameBarOffset_ * scale - 2 * cornerDrawer_.shadowRadius(), 1.0));
}

void CropOverlayDrawer::qbViewDrawGridForCropBounds(QBView& view, const QBRect& cropBounds)
{
    if (cropBounds.isEmpty())
        return;
    const double scale = view.contentScaleFactor();
    applyScale(scale);
    const QBRect r = view.overlayTransform().apply(cropBounds);
    // Lines through the middle of a pixel row or column: a thin line between
    // two pixels would be smeared over both as a dull grey.
    const auto snap = [scale](double at) { return (std::floor(at * scale) + 0.5) / scale; };
    const double x0 = snap(r.x), y0 = snap(r.y), x1 = snap(r.maxX()), y1 = snap(r.maxY());

    std::vector<std::vector<QBPoint>> lines {{{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}, {x0, y0}}};
    for (int i = 1; i < 3; ++i) {
        const double x = snap(r.x + i * r.width / 3), y = snap(r.y + i * r.height / 3);
        lines.push_back({{x, y0}, {x, y1}});
        lines.push_back({{x0, y}, {x1, y}});
    }
    // The light halo under every line first, then the dark lines over it.
    for (QBLineDrawer* drawer : {&shadowDrawer_, &gridDrawer_})
        for (const auto& line : lines)
            drawer->drawLineStripFromPoints(line, view);

    if (frameBarOffset_ <= 0)
        return;
    // The marks may reach past the picture onto the canvas's margin.
    const GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST);
    glDisable(GL_SCISSOR_TEST);
    const double f = frameBarOffset_, middle = f / 2;
    const struct {
        double x, y, sx, sy;  // the corner and the directions pointing into the rectangle
    } corners[] = {{x0, y0, 1, 1}, {x1, y0, -1, 1}, {x0, y1, 1, -1}, {x1, y1, -1, -1}};
    for (const auto& c : corners) {
        const double barX = c.x - c.sx * middle, barY = c.y - c.sy * middle;
        // Each arm runs over the outer corner square, so the L is closed.
        cornerDrawer_.drawLineFromSource({barX, c.y - c.sy * f}, {barX, c.y + c.sy * kCornerArm}, view);
        cornerDrawer_.drawLineFromSource({c.x - c.sx * f, barY}, {c.x + c.sx * kCornerArm, barY}, view);
    }
    if (scissor)
        glEnable(GL_SCISSOR_TEST);
}
