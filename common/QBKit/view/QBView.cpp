/*
 * Shows a content texture inside a host: the navigator's engine owns zoom and offset, and each
 * engine change reaches setVisibleContentRect, which rebuilds the GL modelview and projection and
 * the Cairo overlay transform and asks the host to render and to redraw overlays. drawFrame draws
 * only in the foreground and after setupWithContentTexture; renderFrame first lets the draw
 * delegate repaint any dirty content rect into the content texture, then clears to grey and draws
 * the background, the clipped content, the pixel grid and the delegate's overlays. Navigation
 * frames come from a QBAnimation on the host's frame clock that lives only while the navigator
 * needs frames or waits for a deadline.
 */
#include "common/QBKit/view/QBView.h"

#include "common/QBKit/app/QBAppDelegate.h"
#include "common/QBKit/app/QBSafeOperation.h"
#include "common/QBKit/base/QBLogger.h"
#include "common/QBKit/image/QBImage.h"
#include "common/QBKit/rendering/QBShader.h"
#include "common/QBKit/rendering/QBTextureDrawer.h"
#include "common/QBKit/rendering/QBTexturedRect.h"
#include "common/QBKit/shaders/QBKitShaders.h"
#include "common/QBKit/texture/QBCachedTexture.h"
#include "common/QBKit/view/QBAnimation.h"
#include "common/QBKit/view/QBViewHost.h"

#include "common/QBKit/input/QBFrameClock.h"

#include <cmath>

namespace {

// The canvas behind the picture: a dark neutral grey that flatters skin tones.
constexpr float kBackgroundGrey = 0.11f;

QBRect fromInput(const QBInputRect& rect)
{
    return {rect.x, rect.y, rect.width, rect.height};
}

QBInputSize toInputSize(QBSize size)
{
    // A host can be squeezed to nothing while a window is resized; the
    // geometry stays valid with at least one point each way.
    return {std::max(size.width, 1.0), std::max(size.height, 1.0)};
}

}  // namespace

QBRect QBAffineTransform::apply(const QBRect& r) const
{
    // Only two opposite corners are mapped, which is exact for scales and translations such as the
    // overlay transform; min and abs keep the width and height positive when a scale is negative.
    const QBPoint p0 = apply(QBPoint {r.x, r.y}), p1 = apply(QBPoint {r.maxX(), r.maxY()});
    return {std::min(p0.x, p1.x), std::min(p0.y, p1.y), std::abs(p1.x - p0.x), std::abs(p1.y - p0.y)};
}

QBView::QBView(QBViewHost& host) : host_(host)
{
    // Each engine change updates the visible rect and may start navigation frames;
    // applyEngineState ignores changes that come before setup has finished.
    navigator_.engine().setChangeHandler([this] {
        applyEngineState();
        startNavigationFramesIfNeeded();
    });
}

QBView::~QBView()
{
    teardown();
}

QBSize QBView::bounds() const
{
    return host_.viewBounds();
}

double QBView::contentScaleFactor() const
{
    return host_.viewContentScaleFactor();
}

void QBView::setupWithContentTexture(std::shared_ptr<QBTexture> contentTexture, std::optional<QBViewState> state)
{
    contentTexture_ = std::move(contentTexture);
    const double scale = contentScaleFactor();
    // The content size is in points: a 2000-pixel-wide texture at scale 2 is 1000 points wide, and
    // the engine works in these points.
    contentSize_ = {contentTexture_->width() / scale, contentTexture_->height() / scale};
    textureDrawer_ = std::make_unique<QBTextureDrawer>(contentTexture_);
    texturedRect_ = std::make_unique<QBTexturedRect>(contentTexture_);
    texturedRect_->setFlipTexture(true);
    buildPixelGrid();

    auto& engine = navigator_.engine();
    engine.setMaximumZoom(kMaximumZoomScale);
    engine.setPadding(padding_);
    engine.setBoundsSize(toInputSize(bounds()));
    engine.setContentSize({contentSize_.width, contentSize_.height});
    // A restored state takes the saved zoom and offset; without one the engine fits the content to
    // the view.
    if (state) {
        engine.restore(state->zoomScale, {state->contentOffset.x, state->contentOffset.y});
    } else {
        engine.fitToView();
    }
    // setUp_ has to be true before applyEngineState, which returns early otherwise, so the first
    // visible rect is computed right here.
    setUp_ = true;
    applyEngineState();
    // Only a state saved while the engine was moving restarts the settling motion.
    if (state && state->animationActive)
        restartNavigationAnimation();
    setNavigationMode(navigationMode());
    setNeedsDisplay();
}

void QBView::teardown()
{
    // The animation is released first, so its tick handler leaves the clock before the navigator's
    // delegate and the textures are released.
    navigationAnimation_.reset();
    setUp_ = false;
    navigator_.setTouchDelegate(nullptr);
    drawDelegate = nullptr;
    gridBuffer_.reset();
    gridShader_.reset();
    texturedRect_.reset();
    textureDrawer_.reset();
    backgroundTexturedRect_.reset();
    backgroundTexture_.reset();
    contentTexture_.reset();
    overlayLayers_.clear();
}

void QBView::applyEngineState()
{
    if (!setUp_)
        return;
    setVisibleContentRect(fromInput(navigator_.engine().visibleContentRect()));
}

void QBView::setVisibleContentRect(const QBRect& rect)
{
    visibleContentRect_ = rect;
    updateTransforms();
    setNeedsDisplay();
    host_.requestOverlayRedraw();
}

void QBView::updateTransforms()
{
    const QBSize viewBounds = bounds();
    const QBRect& v = visibleContentRect_;
    // An empty visible rect leaves the previous matrices in place instead of dividing by zero.
    if (v.width <= 0 || v.height <= 0)
        return;
    // With bounds 400 by 300 showing the content rect x 100, y 50, 200 by 150 of content 1000
    // points high, sx = sy = 2; x is shifted by -200 and y by (50 + 150 - 1000) * 2 = -1600, which
    // puts the visible rect's bottom edge at the bottom of GL's upward y axis. The overlay
    // transform keeps the top-left origin: a content point p maps to (p - v.origin) * scale.
    const double sx = viewBounds.width / v.width, sy = viewBounds.height / v.height;
    modelview_ = QBMatrix4::translation(static_cast<float>(-v.x * sx), static_cast<float>((v.y + v.height - contentSize_.height) * sy), 0)
        * QBMatrix4::scale(static_cast<float>(sx), static_cast<float>(sy), 1);
    projection_ = QBMatrix4::ortho(0, static_cast<float>(viewBounds.width), 0, static_cast<float>(viewBounds.height), -1, 1);
    overlayTransform_ = {sx, 0, 0, sy, -v.x * sx, -v.y * sy};
}

double QBView::zoomScale() const
{
    // The engine's zoom is bounds height / visible height, with the bounds
    // kept at least one point even while a window is squeezed to nothing.
    return navigator_.engine().zoomScale();
}

double QBView::minimumZoomScale() const
{
    return navigator_.engine().minimumZoomScale();
}

double QBView::maximumZoomScale() const
{
    return navigator_.engine().maximumZoomScale();
}

QBRect QBView::overlayClippingRect() const
{
    const QBSize b = bounds();
    // The overlay clip is the padded inset of the bounds intersected with the on-screen image of
    // the visible part of the content; when the visible rect misses the content, the result is
    // null.
    const QBRect inset {padding_, padding_, b.width - 2 * padding_, b.height - 2 * padding_};
    const QBRect visible = visibleContentRect_.intersection(contentBounds());
    if (visible.isNull())
        return QBRect::null();
    return inset.intersection(overlayTransform_.apply(visible));
}

QBViewState QBView::state() const
{
    const auto& engine = navigator_.engine();
    const auto offset = engine.contentOffset();
    const auto inset = engine.contentInset();
    QBViewState result;
    result.visibleContentRect = visibleContentRect_;
    result.contentOffset = {offset.x, offset.y};
    result.contentInset = {inset.top, inset.left, inset.bottom, inset.right};
    result.zoomScale = engine.zoomScale();
    result.animationActive = engine.isMoving();
    return result;
}

void QBView::setPadding(double padding)
{
    padding_ = padding;
    navigator_.engine().setPadding(padding);
    applyEngineState();
}

void QBView::hostBoundsDidChange()
{
    if (!setUp_)
        return;
    navigator_.engine().setBoundsSize(toInputSize(bounds()));
    applyEngineState();
}

void QBView::setNavigationMode(QBNavigationMode mode)
{
    navigator_.setNavigationMode(mode);
}

void QBView::setTouchDelegate(QBTouchDelegate* delegate)
{
    navigator_.setTouchDelegate(delegate);
}

void QBView::setDoubleTapLevels(unsigned levels)
{
    QBDoubleTapLevels current = navigator_.doubleTapLevels();
    // At least one double-tap level is kept, while the factor setter below stores any value as
    // given.
    current.count = std::max(levels, 1u);
    navigator_.setDoubleTapLevels(current);
}

void QBView::setDoubleTapZoomFactor(double factor)
{
    QBDoubleTapLevels current = navigator_.doubleTapLevels();
    current.factor = factor;
    navigator_.setDoubleTapLevels(current);
}

double QBView::nextDoubleTapScale() const
{
    return navigator_.doubleTapLevels().nextScale(navigator_.engine().zoomScale(), minimumZoomScale());
}

void QBView::zoomToRect(const QBRect& rect, bool animated)
{
    navigator_.engine().zoomToRect({rect.x, rect.y, rect.width, rect.height}, animated);
}

void QBView::handleTouchEvent(const QBTouchEvent& event)
{
    // Time moves to the event's timestamp before the event is handled, so gestures judge the event
    // at its own time.
    navigator_.advanceTime(event.timestamp);
    navigator_.handleTouchEvent(event);
    startNavigationFramesIfNeeded();
}

void QBView::handleIndirectEvent(const QBIndirectEvent& event)
{
    navigator_.handleIndirectEvent(event);
    startNavigationFramesIfNeeded();
}

void QBView::startNavigationFramesIfNeeded()
{
    // An active animation already ticks the navigator; a second one would tick it twice per frame.
    if (navigationAnimation_ && navigationAnimation_->isActive())
        return;
    if (!navigator_.needsFrames() && !navigator_.nextDeadline())
        return;
    // Frames run only while something moves or a gesture waits for its deadline.
    navigationAnimation_ = std::make_unique<QBAnimation>(host_.frameClock(), [this](double dt, double) {
        navigator_.advanceTime(host_.frameClock().now());
        if (navigator_.needsFrames())
            navigator_.tick(dt);
        // Returning false stops the animation, and a later event or engine change then creates a
        // fresh one.
        return navigator_.needsFrames() || navigator_.nextDeadline().has_value();
    });
}

void QBView::restartNavigationAnimation()
{
    // The engine takes a state at its resting place (offset and zoom within
    // the limits) and without the motion it had: what is left of that motion
    // is the settling a finished gesture starts, so the new canvas starts it.
    auto& engine = navigator_.engine();
    // Only a zoom above the minimum is animated back; otherwise frames start only if the navigator
    // already needs them.
    if (engine.settlesToMinimumZoom() && engine.zoomScale() > engine.minimumZoomScale()) {
        const QBInputSize b = engine.boundsSize();
        const QBInputPoint centre = engine.contentPointAtViewPoint({b.width / 2, b.height / 2});
        engine.zoomToScale(engine.minimumZoomScale(), centre, true);
    }
    startNavigationFramesIfNeeded();
}

void QBView::setNeedsDisplay()
{
    host_.requestRender();
}

void QBView::setNeedsDisplayContent()
{
    setNeedsDisplayContentInRect(contentBounds());
}

void QBView::setNeedsDisplayContentInRect(const QBRect& rect)
{
    const QBRect clipped = rect.intersection(contentBounds());
    if (clipped.isEmpty())
        return;
    // Dirty rects are clipped to the content and merged into one bounding rect that the next frame
    // redraws; a rect that clips to nothing asks for no frame.
    contentRectToDraw_ = contentRectToDraw_.isEmpty() ? clipped : contentRectToDraw_.unionWith(clipped);
    setNeedsDisplay();
    setNeedsDisplayLayers();
}

void QBView::setNeedsDisplayLayers()
{
    host_.requestOverlayRedraw();
}

void QBView::setBackgroundTexture(std::shared_ptr<QBTexture> texture, bool shouldTile)
{
    backgroundTexturedRect_.reset();
    backgroundTexture_.reset();
    tileBackgroundTexture_ = false;
    if (!texture)
        return;
    if (shouldTile) {
        // The wrap is read back after being set: if GL_REPEAT did not take, the background stays
        // cleared rather than being drawn untiled.
        texture->setWrap(GL_REPEAT);
        if (texture->wrap() != GL_REPEAT)
            return;  // a texture that cannot repeat gives no background at all
    }
    texture->setMinFilterInterpolation(GL_LINEAR);
    texture->setMagFilterInterpolation(GL_LINEAR);
    backgroundTexture_ = std::move(texture);
    tileBackgroundTexture_ = shouldTile;
    backgroundTexturedRect_ = std::make_unique<QBTexturedRect>(backgroundTexture_);
    setNeedsDisplay();
}

void QBView::setOverlayLayers(std::vector<std::shared_ptr<QBOverlayLayer>> layers)
{
    overlayLayers_.clear();
    // Null layers are skipped with a warning; the others keep their order, which is the order they
    // are drawn in.
    for (auto& layer : layers) {
        if (!layer) {
            QBLogWarning("Expecting a CALayer but encountered a different class.");
            continue;
        }
        overlayLayers_.push_back(std::move(layer));
    }
    setNeedsDisplayLayers();
}

void QBView::drawOverlayLayers(cairo_t* context)
{
    if (!drawDelegate)
        return;
    for (const auto& layer : overlayLayers_) {
        if (layer->hidden)
            continue;
        // Each layer draws between save and restore, so one layer's Cairo state changes do not
        // reach the next.
        cairo_save(context);
        drawDelegate->qbViewDrawOverlayLayer(*this, *layer, context, overlayTransform_);
        cairo_restore(context);
    }
}

void QBView::buildPixelGrid()
{
    gridShader_ = std::make_shared<QBShader>(QBDrawShaderVsh::source(), QBDrawShaderFsh::source(),
        std::vector<std::string> {"modelview", "projection", "color"}, std::vector<std::string> {"position"});
    std::vector<float> vertices;
    const double f = contentScaleFactor();
    // One line per column boundary and one per row boundary, columns + 1 and rows + 1 lines of two
    // points of two floats each: a 4 by 3 texture gives 5 + 4 = 9 lines and 36 floats. Positions
    // are in points, the pixel index divided by the scale.
    const int columns = contentTexture_->width(), rows = contentTexture_->height();
    vertices.reserve(static_cast<size_t>(columns + rows + 2) * 4);
    for (int k = 0; k <= columns; ++k) {
        const float x = static_cast<float>(k / f);
        vertices.insert(vertices.end(), {x, 0.0f, x, static_cast<float>(contentSize_.height)});
    }
    for (int k = 0; k <= rows; ++k) {
        const float y = static_cast<float>(k / f);
        vertices.insert(vertices.end(), {0.0f, y, static_cast<float>(contentSize_.width), y});
    }
    GLuint buffer = 0;
    glGenBuffers(1, &buffer);
    // The buffer name goes into gridBuffer_ right away, so it is released along with it, as
    // teardown does.
    gridBuffer_.reset(buffer);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(float)), vertices.data(), GL_STATIC_DRAW);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    gridLineCount_ = columns + rows + 2;
}

void QBView::drawPixelGrid()
{
    const double zoom = zoomScale();
    if (zoom <= kPixelGridAboveZoom || !gridBuffer_)
        return;
    // Alpha grows from 0.1 just above kPixelGridAboveZoom to 1 at 15 zoom steps above it and then
    // stays 1: t = 0.5 gives 0.5 + 0.5 * 0.1 = 0.55.
    const double t = (zoom - kPixelGridAboveZoom) / 15.0;
    const float alpha = static_cast<float>(std::min(t + (1 - t) * 0.1, 1.0));
    glUseProgram(gridShader_->program());
    glUniformMatrix4fv(static_cast<GLint>(gridShader_->uniformForName("modelview")), 1, GL_FALSE, modelview_.data());
    glUniformMatrix4fv(static_cast<GLint>(gridShader_->uniformForName("projection")), 1, GL_FALSE, projection_.data());
    glUniform4f(static_cast<GLint>(gridShader_->uniformForName("color")), 0.2f, 0.2f, 0.2f, alpha);
    glBindBuffer(GL_ARRAY_BUFFER, gridBuffer_.get());
    const GLuint position = gridShader_->attributeForName("position");
    glEnableVertexAttribArray(position);
    glVertexAttribPointer(position, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDrawArrays(GL_LINES, 0, gridLineCount_ * 2);
    glDisable(GL_BLEND);
    glDisableVertexAttribArray(position);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}

void QBView::drawFrame()
{
    auto* delegate = QBAppDelegate::appDelegate();
    // With no delegate or in the background nothing is drawn; the redraw is deferred, and
    // deferring does nothing when there is no delegate.
    if (!delegate || !delegate->inForeground()) {
        deferRedrawUntilForeground();
        return;
    }
    if (!setUp_)
        return;
    const QBSize b = bounds();
    const double scale = contentScaleFactor();
    renderFrame(static_cast<int>(std::floor(b.width * scale)), static_cast<int>(std::floor(b.height * scale)));
}

void QBView::deferRedrawUntilForeground()
{
    // No GPU work in the background: draw again once the application is
    // back, once however many frames were asked for meanwhile. The view may
    // be gone by then (a tool closed while away): the redraw then does nothing.
    // Without an application delegate there is no return to wait for.
    if (redrawDeferred_ || !QBAppDelegate::appDelegate())
        return;
    redrawDeferred_ = true;
    QBSafeOperation::safeOperationWithBlock([target = std::weak_ptr<QBView*>(deferredRedrawTarget_)] {
        if (auto view = target.lock()) {
            (*view)->redrawDeferred_ = false;
            (*view)->setNeedsDisplay();
        }
    });
}

void QBView::renderFrame(int viewportWidth, int viewportHeight)
{
    // The dirty rect is taken and cleared before drawing, so content the delegate marks dirty
    // while drawing queues another frame instead of being lost.
    if (!contentRectToDraw_.isEmpty()) {
        const QBRect rect = contentRectToDraw_;
        contentRectToDraw_ = QBRect::null();
        if (drawDelegate && textureDrawer_) {
            textureDrawer_->beginDraw();
            drawDelegate->qbViewDrawContentInRect(*this, rect);
            textureDrawer_->endDraw();
            ++contentRenderCount_;
            // A 10 by 10 point rect at scale 2 adds 400 pixels to the rendered area.
            contentRenderedArea_ += rect.width * rect.height * contentScaleFactor() * contentScaleFactor();
        }
    }

    glViewport(0, 0, viewportWidth, viewportHeight);
    glDisable(GL_BLEND);
    glDisable(GL_SCISSOR_TEST);
    glClearColor(kBackgroundGrey, kBackgroundGrey, kBackgroundGrey, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

    const QBSize viewBounds = bounds();
    const QBRect boundsRect {0, 0, viewBounds.width, viewBounds.height};
    if (backgroundTexturedRect_) {
        backgroundTexturedRect_->modelviewMatrix = QBMatrix4::identity();
        // Over the canvas grey: a transparent background (the default) leaves
        // the grey, instead of punching a transparent hole into the frame.
        glEnable(GL_BLEND);
        glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        // Tiled: texture coordinates beyond 1 repeat the texture over the bounds.
        backgroundTexturedRect_->drawRect(tileBackgroundTexture_ ? boundsRect : backgroundTexturedRect_->textureRect(),
            viewBounds);
        glDisable(GL_BLEND);
    }
    if (drawDelegate)
        drawDelegate->qbViewDrawBackgroundOverlayInRect(*this, boundsRect);

    std::shared_ptr<QBTexture> shown = drawDelegate ? drawDelegate->contentTextureForOverride() : nullptr;
    if (!shown)
        shown = contentTexture_;
    // Above kNearestFilteringAboveZoom pixels show sharp with nearest filtering. An override
    // texture gets its own filter back after drawing; the content texture keeps the one set here.
    const GLenum filter = zoomScale() > kNearestFilteringAboveZoom ? GL_NEAREST : GL_LINEAR;
    const GLenum shownOwnFilter = shown->magFilterInterpolation();
    contentTexture_->setMagFilterInterpolation(filter);
    shown->setMagFilterInterpolation(filter);

    // Clipping applies with padding or a scissor box; the box is in points with a top-left origin,
    // so glScissor gets pixels with y counted from the bottom. A box that vanishes becomes
    // zero-sized and clips everything.
    const bool clip = padding_ != 0 || !scissorBoxForView.isEmpty();
    if (clip) {
        QBRect box {padding_, padding_, viewBounds.width - 2 * padding_, viewBounds.height - 2 * padding_};
        if (!scissorBoxForView.isEmpty())
            box = box.intersection(scissorBoxForView);
        if (box.isNull())
            box = {0, 0, 0, 0};
        const double scale = contentScaleFactor();
        glEnable(GL_SCISSOR_TEST);
        glScissor(static_cast<GLint>(box.x * scale), static_cast<GLint>((viewBounds.height - box.maxY()) * scale),
            static_cast<GLsizei>(box.width * scale), static_cast<GLsizei>(box.height * scale));
    }
    // The delegate may draw the content itself; when it returns false the textured rect draws the
    // shown texture and is then pointed back at the content texture.
    if (!drawDelegate || !drawDelegate->qbViewDrawProcessedContent(*this, shown, true)) {
        texturedRect_->setTexture("texture", shown);
        texturedRect_->modelviewMatrix = modelview_;
        texturedRect_->drawRect(texturedRect_->textureRect(), viewBounds);
        texturedRect_->setTexture("texture", contentTexture_);
    }
    if (shown != contentTexture_)
        shown->setMagFilterInterpolation(shownOwnFilter);
    drawPixelGrid();
    if (clip)
        glDisable(GL_SCISSOR_TEST);

    if (drawDelegate && drawDelegate->drawsOverlays()) {
        const QBRect clipRect = overlayClippingRect();
        // Overlays are scissored to the visible content inside the padding; width and height round
        // up so that a partial pixel is not cut off.
        if (!clipRect.isEmpty()) {
            const double scale = contentScaleFactor();
            glEnable(GL_SCISSOR_TEST);
            glScissor(static_cast<GLint>(clipRect.x * scale),
                static_cast<GLint>((viewBounds.height - clipRect.maxY()) * scale),
                static_cast<GLsizei>(std::ceil(clipRect.width * scale)),
                static_cast<GLsizei>(std::ceil(clipRect.height * scale)));
            drawDelegate->qbViewDrawOverlayInRect(*this, boundsRect);
            glDisable(GL_SCISSOR_TEST);
        }
    }
    // The host's framebuffer is composited after this frame, so its
    // attachments are not discarded here.
}

std::shared_ptr<QBImage> QBView::snapshot()
{
    if (!textureDrawer_)
        return nullptr;
    // Reads the content texture's pixels, not the view's; when the read fails, endDraw still
    // closes the draw begun above before null is returned.
    cv::Mat pixels(contentTexture_->height(), contentTexture_->width(), CV_8UC4);
    textureDrawer_->beginDraw();
    if (!textureDrawer_->endDrawToMat(pixels)) {
        textureDrawer_->endDraw();
        return nullptr;
    }
    return QBImage::createWithMat(pixels, false);
}

std::shared_ptr<QBTexture> QBView::snapshotView(double scale)
{
    const QBSize b = bounds();
    const double factor = contentScaleFactor() * scale;
    // Renders the whole frame into a temporary drawer at the requested scale times the content
    // scale, each side at least one pixel, and returns the drawer's texture.
    QBTextureDrawer drawer({std::max(1.0, std::floor(b.width * factor)), std::max(1.0, std::floor(b.height * factor))});
    drawer.beginDraw();
    renderFrame(drawer.texture()->width(), drawer.texture()->height());
    drawer.endDraw();
    return drawer.texture();
}

void QBView::snapshotToTexture(const std::shared_ptr<QBTexture>& texture)
{
    if (contentTexture_)
        contentTexture_->cloneToTexture(texture);
}

void QBView::detachContentTexture()
{
    // Without a drawer renderFrame skips repainting dirty content and snapshot returns null;
    // reattach builds a new drawer only when a content texture is still set.
    textureDrawer_.reset();
}

void QBView::reattachContentTexture()
{
    if (contentTexture_)
        textureDrawer_ = std::make_unique<QBTextureDrawer>(contentTexture_);
}
