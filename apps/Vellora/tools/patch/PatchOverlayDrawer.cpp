/*
 * Draws Patch's marks over the canvas each frame and fades their opacities. fade() runs a
 * QBAnimation on the frame clock that writes into sourceOpacity_ or targetOpacity_ and calls
 * redraw_ on each tick. qbViewDrawOverlayForSource reads those opacities, maps both circles to
 * view points and draws the target outline, then the source outline, its rotation mark and,
 * depending on connectionBetween, a line or a line with an arrowhead. The arrowhead is rasterised
 * on the CPU with OpenCV into premultiplied RGBA texels, uploaded into arrowTexture_ and blended
 * onto the framebuffer. applyScale keeps the drawers' widths in step with the view's content
 * scale.
 */
#include "apps/Vellora/tools/patch/PatchOverlayDrawer.h"

#include "common/QBKit/rendering/QBTexturedRect.h"
#include "common/QBKit/texture/QBGLTexture.h"
#include "common/QBKit/view/QBView.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

namespace {

// Returns the point `distance` along the ray from `from` through `to`, and may run past `to`. For
// example, from (0,0) towards (3,4) with distance 10, the length is 5, so the result is (6,8).
QBPoint along(QBPoint from, QBPoint to, double distance)
{
    const double length = std::hypot(to.x - from.x, to.y - from.y);
    // Written as a negated `>` so that a zero or NaN length returns `from` instead of dividing by
    // it.
    if (!(length > 0))
        return from;
    return {from.x + (to.x - from.x) * distance / length, from.y + (to.y - from.y) * distance / length};
}

}  // namespace

PatchOverlayDrawer::PatchOverlayDrawer(QBFrameClock& clock, std::function<void()> redraw)
    : clock_(clock), redraw_(std::move(redraw))
{
    // All three drawers share one shadow colour; line widths and shadow radius depend on the
    // content scale and are set in applyScale.
    for (QBSmoothDrawer* drawer : std::initializer_list<QBSmoothDrawer*> {&sourceDrawer_, &targetDrawer_, &lineDrawer_})
        drawer->setShadowColor(QBColor::grey(0.15f));
}

PatchOverlayDrawer::~PatchOverlayDrawer() = default;

// Opacity

bool PatchOverlayDrawer::animating() const
{
    // True while either fade still has ticks to run; a fade that has ended or was never started
    // counts as idle.
    return (sourceFade_.animation && sourceFade_.animation->isActive())
        || (targetFade_.animation && targetFade_.animation->isActive());
}

void PatchOverlayDrawer::fade(Fade& fade, double opacity)
{
    // Opacity is kept within 0…1 before it is compared with a running fade's end.
    opacity = std::clamp(opacity, 0.0, 1.0);
    const bool running = fade.animation && fade.animation->isActive();
    // A repeated request for the end a running fade already heads to keeps that fade and its
    // timing, so a call on every gesture event does not restart it.
    if (running && fade.end == opacity)
        return;
    // The old animation is dropped before `start` is read, so only one animation ever writes this
    // value; a new fade starts from wherever the last one had got to.
    fade.animation.reset();
    fade.start = *fade.value;
    fade.end = opacity;
    // There is nothing to animate, but a frame is still requested.
    if (fade.start == fade.end) {
        redraw_();
        return;
    }
    // `fade` is captured by reference; it is sourceFade_ or targetFade_, members that own this
    // animation and live as long as the drawer.
    fade.animation = std::make_unique<QBAnimation>(clock_, [this, &fade](double, double total) {
        // The second callback argument is measured against kFadeDuration. For example, a fade from
        // 0 to 1 at total 0.075 has progress 0.5, so the value is 0.5.
        const double progress = std::min(total / kFadeDuration, 1.0);
        *fade.value = fade.start + (fade.end - fade.start) * progress;
        redraw_();
        // Returning false after the final value has been written lets the animation end.
        return progress < 1;
    });
}

void PatchOverlayDrawer::qbViewAnimateSourceOpacityTo(double opacity)
{
    fade(sourceFade_, opacity);
}

void PatchOverlayDrawer::qbViewAnimateTargetOpacityTo(double opacity)
{
    fade(targetFade_, opacity);
}

void PatchOverlayDrawer::stopAnimations()
{
    // Both opacities stay where the fades left them; they are not reset.
    sourceFade_.animation.reset();
    targetFade_.animation.reset();
}

void PatchOverlayDrawer::stopTargetAnimation()
{
    // Called before setTargetOpacity, so a running target fade cannot overwrite the new value on
    // its next tick.
    targetFade_.animation.reset();
}

// Geometry

CircleProperties PatchOverlayDrawer::circleProperties(const CircleProperties& circle, const QBAffineTransform& transform)
{
    CircleProperties onScreen = circle;
    onScreen.center = transform.apply(circle.center);
    // Only transform.a scales the radius, so the circle stays round. `flipped` is replaced by
    // whether x and y scale with opposite signs; for example, a = 2 and d = -2 give twice the
    // radius and flipped true.
    onScreen.radius = circle.radius * std::abs(transform.a);
    onScreen.flipped = transform.a * transform.d < 0;
    return onScreen;
}

PatchOverlayDrawer::Connection PatchOverlayDrawer::connectionBetween(const CircleProperties& source,
    const CircleProperties& target)
{
    // Decides by the gap between the outlines. With radii 20 and 30, centres 70 apart give a gap
    // of 20, more than kArrowDistance, so Arrow; 60 apart is more than 50 + kLineGap, so Line; 52
    // apart gives None.
    const double distance = std::hypot(target.center.x - source.center.x, target.center.y - source.center.y);
    const double radii = source.radius + target.radius;
    if (distance > radii + kArrowDistance)
        return Connection::Arrow;
    if (distance > radii + kLineGap)
        return Connection::Line;
    return Connection::None;
}

std::array<QBPoint, 2> PatchOverlayDrawer::rotationMark(const CircleProperties& source, double relativeRotation,
    double lineWidthPoints)
{
    // Straight up without a turn, going round clockwise on screen as the copy turns.
    const QBPoint direction {std::sin(relativeRotation), -std::cos(relativeRotation)};
    // The outer end sits half a line width inside the rim so that it meets the outline's inner
    // edge. The mark is kRotationMarkLength long, or as long as the radius for smaller circles,
    // and both ends are clamped at the centre. For example, radius 20 with width 2 gives outer 19
    // and inner 15.
    const double outer = std::max(source.radius - lineWidthPoints / 2, 0.0);
    const double inner = std::max(outer - std::min(source.radius, kRotationMarkLength), 0.0);
    return {QBPoint {source.center.x + direction.x * outer, source.center.y + direction.y * outer},
        QBPoint {source.center.x + direction.x * inner, source.center.y + direction.y * inner}};
}

std::array<QBPoint, 4> PatchOverlayDrawer::arrowheadOutline(QBPoint from, QBPoint to)
{
    const double length = std::hypot(to.x - from.x, to.y - from.y);
    // When the two points coincide the arrow points to the right, so the outline is still defined.
    const QBPoint unit = length > 0 ? QBPoint {(to.x - from.x) / length, (to.y - from.y) / length} : QBPoint {1, 0};
    const QBPoint normal {-unit.y, unit.x};
    const QBPoint back {to.x - unit.x * kArrowLength, to.y - unit.y * kArrowLength};
    // The outline is the tip, one barb, a notch kArrowNotch back along the shaft, then the other
    // barb, which makes a concave dart. For example, from (0,0) to (100,0) gives the tip (100,0),
    // barbs at (90,5.5) and (90,-5.5), and the notch (94,0).
    return {to, QBPoint {back.x + normal.x * kArrowHalfWidth, back.y + normal.y * kArrowHalfWidth},
        QBPoint {to.x - unit.x * kArrowNotch, to.y - unit.y * kArrowNotch},
        QBPoint {back.x - normal.x * kArrowHalfWidth, back.y - normal.y * kArrowHalfWidth}};
}

// Drawing

void PatchOverlayDrawer::applyScale(double scale)
{
    // scale_ starts at 0, so the first draw always sets the widths; after that they are set only
    // when the scale changes.
    if (scale == scale_)
        return;
    scale_ = scale;
    sourceDrawer_.setLineWidth(kCircleLineWidth * scale);
    targetDrawer_.setLineWidth(kCircleLineWidth * scale);
    lineDrawer_.setLineWidth(kConnectionLineWidth * scale);
    for (QBSmoothDrawer* drawer : std::initializer_list<QBSmoothDrawer*> {&sourceDrawer_, &targetDrawer_, &lineDrawer_})
        drawer->setShadowRadius(kShadowRadius * scale);
}

void PatchOverlayDrawer::qbViewDrawOverlayForSource(QBView& view, const CircleProperties& source,
    const CircleProperties& target)
{
    // When both marks are invisible, drawer state is left untouched as well.
    if (sourceOpacity_ <= 0 && targetOpacity_ <= 0)
        return;
    // Radii and widths given to the drawers are multiplied by contentScaleFactor, while centres
    // are passed in view points.
    const double scale = view.contentScaleFactor();
    applyScale(scale);
    const CircleProperties s = circleProperties(source, view.overlayTransform());
    const CircleProperties t = circleProperties(target, view.overlayTransform());
    sourceDrawer_.setOpacity(sourceOpacity_);
    targetDrawer_.setOpacity(targetOpacity_);
    // The connection and the rotation mark fade with the source, not with the target.
    lineDrawer_.setOpacity(sourceOpacity_);
    // The target is drawn first, so the source outline and the connection lie over it.
    if (targetOpacity_ > 0) {
        targetDrawer_.setRadius(t.radius * scale);
        targetDrawer_.drawCircleCenteredAt(t.center, view);
    }
    // With the source hidden, its mark and the connection are skipped too, even while the target
    // shows.
    if (sourceOpacity_ <= 0)
        return;
    sourceDrawer_.setRadius(s.radius * scale);
    sourceDrawer_.drawCircleCenteredAt(s.center, view);
    // The angle is the source's turn relative to the target, so an unturned copy's mark points
    // straight up.
    const auto mark = rotationMark(s, source.rotation - target.rotation, kCircleLineWidth);
    // The ends coincide only when the radius is at most half a line width, where both clamp to the
    // centre; then no mark is drawn.
    if (mark[0] != mark[1])
        lineDrawer_.drawLineFromSource(mark[0], mark[1], view);
    drawConnection(view, s, t);
}

void PatchOverlayDrawer::drawConnection(QBView& view, const CircleProperties& s, const CircleProperties& t)
{
    const Connection connection = connectionBetween(s, t);
    if (connection == Connection::None)
        return;
    const double distance = std::hypot(t.center.x - s.center.x, t.center.y - s.center.y);
    // Skips the connection when the gaps around both circles would use up the whole distance
    // between centres. With radii 20 and 30 that needs more than 56 points, so a Line case between
    // 53 and 56 apart draws nothing.
    if ((s.radius + kLineGap) / distance + (t.radius + kLineGap) / distance > 1)
        return;
    // Each end stops kLineGap outside its outline.
    const QBPoint from = along(s.center, t.center, s.radius + kLineGap);
    const QBPoint to = along(t.center, s.center, t.radius + kLineGap);
    if (connection == Connection::Line) {
        lineDrawer_.drawLineFromSource(from, to, view);
        return;
    }
    // With an arrowhead, the shaft ends at the dart's notch, kArrowNotch short of the tip, and
    // does not poke through the tip.
    lineDrawer_.drawLineFromSource(from, along(to, from, kArrowNotch), view);
    drawArrowhead(view, arrowheadOutline(from, to));
}

cv::Mat PatchOverlayDrawer::arrowheadTexels(const std::array<QBPoint, 4>& pixels, double scale, double opacity,
    QBRect& where)
{
    // The margin leaves room for the blurred shadow; at scale 2 it is ceil(4) + 1 = 5 pixels on
    // each side.
    const double margin = std::ceil(2 * scale) + 1;
    double x0 = pixels[0].x, y0 = pixels[0].y, x1 = x0, y1 = y0;
    for (const QBPoint& p : pixels) {
        x0 = std::min(x0, p.x), y0 = std::min(y0, p.y), x1 = std::max(x1, p.x), y1 = std::max(y1, p.y);
    }
    // The box is rounded outwards to whole pixels, so `where` has integral width and height for
    // the Mat size.
    x0 = std::floor(x0 - margin), y0 = std::floor(y0 - margin);
    x1 = std::ceil(x1 + margin), y1 = std::ceil(y1 + margin);
    where = {x0, y0, x1 - x0, y1 - y0};
    // Sub-pixel outline (4 fractional bits) in the box; rows count upwards as
    // the framebuffer's do, so the texels go up as they are.
    constexpr int kShift = 4;
    // fillPoly with shift kShift reads these as fixed point; a pixel offset of 2.5 becomes 40.
    std::vector<cv::Point> outline;
    for (const QBPoint& p : pixels)
        outline.emplace_back(static_cast<int>(std::lround((p.x - x0) * (1 << kShift))),
            static_cast<int>(std::lround((p.y - y0) * (1 << kShift))));
    const cv::Size size(static_cast<int>(where.width), static_cast<int>(where.height));
    // `fill` holds single-channel float coverage, 1 inside; LINE_AA gives fractional values along
    // the edges.
    cv::Mat fill = cv::Mat::zeros(size, CV_32F), shadow;
    cv::fillPoly(fill, std::vector<std::vector<cv::Point>> {outline}, cv::Scalar(1), cv::LINE_AA, kShift);
    // The shadow is the coverage blurred with sigma equal to the scale, but never below half a
    // pixel.
    cv::GaussianBlur(fill, shadow, cv::Size(0, 0), std::max(scale, 0.5));
    cv::Mat texels(size, CV_8UC4);
    for (int row = 0; row < size.height; ++row) {
        for (int column = 0; column < size.width; ++column) {
            const float white = std::clamp(fill.at<float>(row, column), 0.0f, 1.0f);
            // The shadow counts only where the arrowhead does not already cover; full coverage
            // hides it.
            const float dark = std::clamp(shadow.at<float>(row, column), 0.0f, 1.0f) * (1 - white);
            const auto o = static_cast<float>(opacity);
            const auto byte = [](float v) { return static_cast<unsigned char>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255)); };
            // The colour is white premultiplied by coverage and opacity, and the alpha adds the
            // shadow, so shadow pixels are black with some alpha. For example, white 0.5, dark 0.3
            // and opacity 1 give RGB 128 and alpha 204.
            texels.at<cv::Vec4b>(row, column) = {byte(white * o), byte(white * o), byte(white * o), byte((white + dark) * o)};
        }
    }
    return texels;
}

void PatchOverlayDrawer::drawArrowhead(QBView& view, const std::array<QBPoint, 4>& outline)
{
    const QBOverlayTarget target = QBOverlayTarget::of(view);
    std::array<QBPoint, 4> pixels;
    // The outline is converted from view points to framebuffer pixels, the space the texel box is
    // built in.
    for (std::size_t i = 0; i < outline.size(); ++i)
        pixels[i] = target.pixel(outline[i]);
    QBRect where;
    const cv::Mat texels = arrowheadTexels(pixels, target.scale, sourceOpacity_, where);
    // The texture is reused when the box keeps its size; otherwise it is created again together
    // with the textured rect that holds it.
    if (!arrowTexture_ || arrowTexture_->width() != texels.cols || arrowTexture_->height() != texels.rows) {
        arrowTexture_ = QBGLTexture::createWithMat(texels);
        arrowTexturedRect_ = std::make_unique<QBTexturedRect>(arrowTexture_);
    } else {
        arrowTexture_->loadMat(texels);
    }
    const double width = target.bounds.width * target.scale, height = target.bounds.height * target.scale;
    // A zero-sized target would make the fractions below divide by zero, so nothing is drawn.
    if (!(width > 0 && height > 0))
        return;
    // The current RGB blend factors are saved and restored after the draw; GL_BLEND is left
    // disabled afterwards.
    GLint sourceFactor = GL_ONE, destinationFactor = GL_ZERO;
    glGetIntegerv(GL_BLEND_SRC_RGB, &sourceFactor);
    glGetIntegerv(GL_BLEND_DST_RGB, &destinationFactor);
    glEnable(GL_BLEND);
    // Premultiplied blending: the texels already carry coverage and opacity, so the source colour
    // is added as it is.
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    // The rectangle is given as fractions of the framebuffer's pixel size.
    arrowTexturedRect_->drawEntireTextureInRect(
        {where.x / width, where.y / height, where.width / width, where.height / height});
    glBlendFunc(static_cast<GLenum>(sourceFactor), static_cast<GLenum>(destinationFactor));
    glDisable(GL_BLEND);
}
