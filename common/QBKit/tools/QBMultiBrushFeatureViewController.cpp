/*
 * A brush-and-erase tool with two painters, the active alpha painter and otherPainter_, which are
 * swapped through exchangeAlphaPainter so each setter reaches the painter it is meant for. While
 * multiBrushPaintMode_ is 0 the base class draws; otherwise the eraser shader draws from
 * currentTexture_, a clone of the working texture, against the working texture, masked by the
 * eraser's texture. Changing mode first snapshots the canvas into currentTexture_ and clears the
 * mask, so strokes of each mode build on the picture the previous mode left. viewWillAppear builds
 * the second painter and the shader; viewDidDisappear drops them.
 */
#include "common/QBKit/tools/QBMultiBrushFeatureViewController.h"

#include "common/QBKit/app/QBGlobalState.h"
#include "common/QBKit/painting/QBPainter.h"
#include "common/QBKit/rendering/QBShader.h"
#include "common/QBKit/rendering/QBTextureDrawer.h"
#include "common/QBKit/rendering/QBTexturedRect.h"
#include "common/QBKit/shaders/QBKitShaders.h"
#include "common/QBKit/texture/QBCachedTexture.h"
#include "common/QBKit/tools/QBMultiBrushFeatureViewControllerFsh.h"

namespace {

// Whether `inner` lies inside `outer` (half a point of rounding allowed).
bool contains(const QBRect& outer, const QBRect& inner)
{
    // With outer at x 10, an inner x of 9.6 still counts as inside, while 9.4 does not.
    constexpr double slack = 0.5;
    // A null outer rectangle contains nothing.
    return !outer.isNull() && inner.x >= outer.x - slack && inner.y >= outer.y - slack
        && inner.maxX() <= outer.maxX() + slack && inner.maxY() <= outer.maxY() + slack;
}

}  // namespace

QBMultiBrushFeatureViewController::QBMultiBrushFeatureViewController(QBViewHost& host)
    : QBBrushAndEraseFeatureViewController(host)
{
}

QBMultiBrushFeatureViewController::~QBMultiBrushFeatureViewController() = default;

std::shared_ptr<QBTexture> QBMultiBrushFeatureViewController::initialTexture() const
{
    auto state = QBGlobalState::currentState();
    // Null when there is no session state.
    return state ? state->workingTexture : nullptr;
}

const std::shared_ptr<QBTexture>& QBMultiBrushFeatureViewController::currentTexture()
{
    // Cloned once from the working texture and kept until viewDidDisappear; with no working
    // texture it stays null and the next call tries again.
    if (!currentTexture_)
        if (const auto initial = initialTexture())
            currentTexture_ = initial->clone();
    return currentTexture_;
}

// Modes and layers ----------------------------------------------------------------

void QBMultiBrushFeatureViewController::setMultiBrushPaintMode(int mode)
{
    // Any value other than erase becomes paint.
    mode = mode == QBPainterModeErase ? QBPainterModeErase : QBPainterModePaint;
    // Same mode: no snapshot and no painter swap.
    if (mode == multiBrushPaintMode_)
        return;
    // The layer painted so far belongs to the old mode.
    snapshotAndReset();
    multiBrushPaintMode_ = mode;
    // After the snapshot the painters are swapped, so the active one belongs to the new mode.
    if (otherPainter_)
        otherPainter_ = exchangeAlphaPainter(std::move(otherPainter_));
}

void QBMultiBrushFeatureViewController::renderPendingContent()
{
    // Nothing is drawn without a ready view, a non-empty rectangle or a texture drawer.
    if (!qbViewReady())
        return;
    QBView& view = *qbView();
    const QBRect rect = view.contentRectToDraw();
    QBTextureDrawer* drawer = view.textureDrawer();
    if (rect.isEmpty() || !drawer)
        return;
    // The canvas still renders the rectangle on its next frame: with the
    // mask cleared that draws the same picture again.
    drawer->beginDraw();
    // Draws the pending strokes into the canvas so the snapshot below includes them.
    qbViewDrawContentInRect(view, rect);
    drawer->endDraw();
}

void QBMultiBrushFeatureViewController::snapshotAndReset()
{
    // A stroke under way ends here: the rest of it would paint into the next layer.
    endStrokeInProgress();
    // Without an alpha painter there is no layer to keep; the stroke has still been ended.
    if (!alphaPainter())
        return;
    renderPendingContent();
    qbMultiBrushFeatureViewControllerWillResetLayer();
    // currentTexture() creates the texture if needed, and the canvas is copied into it.
    if (qbViewReady() && currentTexture())
        qbView()->snapshotToTexture(currentTexture_);
    // The mask is cleared and the pending strips dropped, since the snapshot now holds them.
    alphaPainter()->reset();
    takePendingTriangleStrips();
    ++snapshotCount_;
}

// Setter routing ------------------------------------------------------------------

void QBMultiBrushFeatureViewController::withPainter(bool eraserPainter, const std::function<void()>& set)
{
    // The named painter is active when its kind matches the mode: erase mode with the eraser,
    // paint mode with the brush.
    const bool active = (multiBrushPaintMode_ != 0) == eraserPainter;
    // With no second painter, or when the named one is active, the setter applies directly;
    // otherwise the painters are swapped, the setter runs, and they are swapped back.
    if (!otherPainter_ || active) {
        set();
        return;
    }
    otherPainter_ = exchangeAlphaPainter(std::move(otherPainter_));
    set();
    otherPainter_ = exchangeAlphaPainter(std::move(otherPainter_));
}

void QBMultiBrushFeatureViewController::setPainterSourceTexture(std::shared_ptr<QBTexture> texture)
{
    withPainter(false, [&] { QBBrushAndEraseFeatureViewController::setPainterSourceTexture(texture); });
}

void QBMultiBrushFeatureViewController::setSigma(double sigma)
{
    withPainter(false, [&] { QBBrushAndEraseFeatureViewController::setSigma(sigma); });
}

void QBMultiBrushFeatureViewController::setPainterSize(double size)
{
    withPainter(false, [&] { QBBrushAndEraseFeatureViewController::setPainterSize(size); });
}

void QBMultiBrushFeatureViewController::setPainterIntensity(const QBPainterIntensity& intensity)
{
    withPainter(false, [&] { QBBrushAndEraseFeatureViewController::setPainterIntensity(intensity); });
}

void QBMultiBrushFeatureViewController::setMaxPainterValue(double value)
{
    withPainter(false, [&] { QBBrushAndEraseFeatureViewController::setMaxPainterValue(value); });
}

void QBMultiBrushFeatureViewController::setMinPainterValue(double value)
{
    withPainter(false, [&] { QBBrushAndEraseFeatureViewController::setMinPainterValue(value); });
}

void QBMultiBrushFeatureViewController::setEraserSize(double size)
{
    // Without a second painter the base class's eraser setter is used.
    if (!otherPainter_) {
        QBBrushAndEraseFeatureViewController::setEraserSize(size);
        return;
    }
    // The eraser is a full painter here, so its size goes through setPainterSize on the swapped-in
    // painter.
    withPainter(true, [&] { QBBrushAndEraseFeatureViewController::setPainterSize(size); });
}

void QBMultiBrushFeatureViewController::setEraserIntensity(const QBPainterIntensity& intensity)
{
    if (!otherPainter_) {
        QBBrushAndEraseFeatureViewController::setEraserIntensity(intensity);
        return;
    }
    withPainter(true, [&] { QBBrushAndEraseFeatureViewController::setPainterIntensity(intensity); });
}

// Rendering -----------------------------------------------------------------------

std::map<std::string, std::shared_ptr<QBTexture>> QBMultiBrushFeatureViewController::shaderTextures()
{
    auto textures = QBBrushAndEraseFeatureViewController::shaderTextures();
    // Overrides the base class's "image" entry with the layered texture.
    textures["image"] = currentTexture();
    return textures;
}

void QBMultiBrushFeatureViewController::setupMultiBrushFeatureViewController()
{
    using Program = QBMultiBrushFeatureViewControllerFsh;
    // The mask sampler gets null when there is no eraser.
    eraserShader_ = std::make_shared<QBTextureShader>(Program::source(), Program::samplers(), Program::uniforms());
    eraserRect_ = std::make_unique<QBTexturedRect>(
        std::map<std::string, std::shared_ptr<QBTexture>> {{Program::image(), currentTexture()},
            {Program::original(), initialTexture()}, {Program::alphaChannel(), eraser() ? eraser()->texture() : nullptr}},
        eraserShader_);
}

void QBMultiBrushFeatureViewController::qbViewDrawContentInRect(QBView& view, const QBRect& rect)
{
    // Mode 0 draws as the base class does.
    if (multiBrushPaintMode_ == 0) {
        QBBrushAndEraseFeatureViewController::qbViewDrawContentInRect(view, rect);
        return;
    }
    if (!eraserRect_ || !eraserShader_)
        return;
    // The bounds are read before the strips are taken.
    const QBRect stripBounds = pendingTriangleStripsBounds();
    const auto strips = takePendingTriangleStrips();
    eraserRect_->modelviewMatrix = QBMatrix4::identity();
    glUseProgram(eraserShader_->program());
    // Blending is off, so the shader's output replaces the canvas pixels.
    glDisable(GL_BLEND);
    // The strips are drawn only when they cover the whole rectangle, within the slack; otherwise
    // the whole rectangle is redrawn.
    if (!strips.empty() && contains(stripBounds, rect)) {
        for (const auto& strip : strips)
            eraserRect_->drawContentInTriangleStrip(strip, view.contentSize());
    } else {
        eraserRect_->drawContentInRect(rect, view.contentSize());
    }
}

std::vector<std::shared_ptr<QBTexture>> QBMultiBrushFeatureViewController::cachedTextures()
{
    auto textures = QBBrushAndEraseFeatureViewController::cachedTextures();
    // The painters' textures and currentTexture_ are added to the base list when present.
    if (painter())
        textures.push_back(painter()->texture());
    if (eraser())
        textures.push_back(eraser()->texture());
    if (currentTexture_)
        textures.push_back(currentTexture_);
    return textures;
}

// Life cycle ----------------------------------------------------------------------

void QBMultiBrushFeatureViewController::viewDidLoad()
{
    QBBrushAndEraseFeatureViewController::viewDidLoad();
    // Operate mode again, after the base class has loaded.
    setMode(QBFeatureModeOperate);
}

void QBMultiBrushFeatureViewController::viewWillAppear(bool animated)
{
    // Cleared before the base class appears, so each appearance starts in mode 0 with no
    // snapshots.
    otherPainter_.reset();
    multiBrushPaintMode_ = 0;
    snapshotCount_ = 0;
    QBBrushAndEraseFeatureViewController::viewWillAppear(animated);
    if (!alphaPainter())
        return;
    // The brush's own values stay what the tool shows after appearing: the
    // eraser's starting values go to the eraser painter only.
    const double brushSize = painterSize();
    const QBPainterIntensity brushIntensity = painterIntensity();
    auto eraserPainter = makePainter();
    eraserPainter->setSourceTexture(nullptr);  // the eraser paints without avoiding edges
    otherPainter_ = std::move(eraserPainter);
    // With otherPainter_ now set, these setters reach the eraser painter through withPainter.
    setEraserSize(initialEraserSize());
    setEraserIntensity(initialEraserIntensity());
    QBBrushAndEraseFeatureViewController::setPainterSize(brushSize);
    QBBrushAndEraseFeatureViewController::setPainterIntensity(brushIntensity);
    // The eraser settings built into both painters are zeroed, intensity all zero and size 1;
    // erasing goes through the second painter.
    for (QBPainter* each : {painter(), eraser()}) {
        each->setEraserIntensity({0, 0, 0, 0});
        each->setEraserSize(1);
    }
    // Runs last, once eraser() exists, so the mask sampler gets its texture.
    setupMultiBrushFeatureViewController();
}

void QBMultiBrushFeatureViewController::viewDidDisappear(bool animated)
{
    QBBrushAndEraseFeatureViewController::viewDidDisappear(animated);
    otherPainter_.reset();
    eraserRect_.reset();
    eraserShader_.reset();
    // Dropped so the next appearance clones the working texture afresh.
    currentTexture_.reset();
}

void QBMultiBrushFeatureViewController::didEnterBackground()
{
    // The base class is not given the second painter, so it is detached here, before the base
    // class runs.
    if (otherPainter_)
        otherPainter_->detachContentTexture();
    QBBrushAndEraseFeatureViewController::didEnterBackground();
}

void QBMultiBrushFeatureViewController::willEnterForeground(bool error)
{
    QBBrushAndEraseFeatureViewController::willEnterForeground(error);
    // Skipped on a restore error, when the tool is off screen, or with no second painter.
    if (error || !isOnScreen() || !otherPainter_)
        return;
    // Reattaching waits until GL work is allowed; otherPainter_ is checked again because it may be
    // gone by then.
    runSafely([this] {
        if (otherPainter_)
            otherPainter_->reattachContentTexture();
    });
}
