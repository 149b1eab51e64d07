#pragma once
// Patch's marks over the canvas: the source and target outlines, the line
// from the source to the target with an arrowhead when they are apart, and
// the rotation mark on the source that shows how far the copy is turned
// against the target. Outlines and line keep their width on screen at every
// zoom; their opacities fade.
#include "apps/Vellora/tools/patch/CircleProperties.h"

#include "common/QBKit/painting/QBCircleDrawer.h"
#include "common/QBKit/painting/QBLineDrawer.h"
#include "common/QBKit/view/QBAnimation.h"

#include <array>
#include <functional>
#include <memory>
#include <opencv2/core.hpp>

class QBFrameClock;
class QBGLTexture;
class QBTexturedRect;
class QBView;
struct QBAffineTransform;

class PatchOverlayDrawer {
public:
    static constexpr double kFadeDuration = 0.15;     // seconds
    static constexpr double kCircleLineWidth = 2;     // points
    static constexpr double kConnectionLineWidth = 3; // points
    static constexpr double kShadowRadius = 1.5;      // points
    static constexpr double kLineGap = 3;             // points between an outline and the line
    static constexpr double kArrowDistance = 15;      // points apart before the line gets an arrowhead
    static constexpr double kArrowLength = 10;        // points
    static constexpr double kArrowHalfWidth = 5.5;    // points
    static constexpr double kArrowNotch = 6;          // points
    static constexpr double kRotationMarkLength = 4;  // points

    // `redraw` asks for a frame while an opacity fades.
    PatchOverlayDrawer(QBFrameClock& clock, std::function<void()> redraw);
    ~PatchOverlayDrawer();

    // Draws both circles (content points) and their connection in the view's frame.
    void qbViewDrawOverlayForSource(QBView& view, const CircleProperties& source, const CircleProperties& target);

    // Linear fades to `opacity` over kFadeDuration; asking again for where a
    // fade already goes changes nothing.
    void qbViewAnimateSourceOpacityTo(double opacity);
    void qbViewAnimateTargetOpacityTo(double opacity);
    void stopAnimations();
    void stopTargetAnimation();
    double sourceOpacity() const { return sourceOpacity_; }
    double targetOpacity() const { return targetOpacity_; }
    void setTargetOpacity(double opacity) { targetOpacity_ = opacity; }
    bool animating() const;

    // What joins the circles (view points): nothing when they overlap or
    // nearly touch, a line, or a line with an arrowhead when well apart.
    enum class Connection { None, Line, Arrow };
    static Connection connectionBetween(const CircleProperties& source, const CircleProperties& target);
    // A circle in view points: centre and radius through the transform,
    // mirrored when the transform mirrors.
    static CircleProperties circleProperties(const CircleProperties& circle, const QBAffineTransform& transform);
    // Where the rotation mark runs (view points), from the rim inwards.
    static std::array<QBPoint, 2> rotationMark(const CircleProperties& source, double relativeRotation,
        double lineWidthPoints);
    // The arrowhead's outline, tip first, for a line ending at `to`.
    static std::array<QBPoint, 4> arrowheadOutline(QBPoint from, QBPoint to);

private:
    struct Fade {
        explicit Fade(double* faded) : value(faded) {}
        double* value;
        double start = 0;
        double end = 0;
        std::unique_ptr<QBAnimation> animation;
    };
    void fade(Fade& fade, double opacity);
    void applyScale(double scale);
    void drawConnection(QBView& view, const CircleProperties& source, const CircleProperties& target);
    void drawArrowhead(QBView& view, const std::array<QBPoint, 4>& outline);
    // The arrowhead as premultiplied RGBA texels (rows from the bottom), and
    // where it goes in framebuffer pixels.
    static cv::Mat arrowheadTexels(const std::array<QBPoint, 4>& pixels, double scale, double opacity, QBRect& where);

    QBFrameClock& clock_;
    std::function<void()> redraw_;
    double sourceOpacity_ = 0;
    double targetOpacity_ = 0;
    Fade sourceFade_ = Fade(&sourceOpacity_);
    Fade targetFade_ = Fade(&targetOpacity_);
    QBCircleDrawer sourceDrawer_;
    QBCircleDrawer targetDrawer_;
    QBLineDrawer lineDrawer_;
    std::shared_ptr<QBGLTexture> arrowTexture_;
    std::unique_ptr<QBTexturedRect> arrowTexturedRect_;
    double scale_ = 0;
};
