#pragma once
// The canvas: shows one content texture zoomed and panned inside its host,
// navigates with pan, pinch and double tap, hands the remaining touches to a
// touch delegate (the active tool), and asks a draw delegate to render the
// tool's result into the content texture, only inside the rectangles that
// changed, and to draw overlays. It draws only when asked.
//
// Coordinates: content units are points of the picture (texture pixels /
// contentScaleFactor); view units are points of the host. Content rectangles
// have a top-left origin; GL drawing uses a bottom-left one.
#include "common/QBKit/base/QBGeometry.h"
#include "common/QBKit/rendering/QBGLResource.h"
#include "common/QBKit/rendering/QBMatrix4.h"
#include "common/QBKit/view/QBViewState.h"

#include "common/QBKit/input/QBCanvasNavigator.h"
#include "common/QBKit/input/QBInputSink.h"
#include "common/QBKit/input/QBNavigationMode.h"
#include "common/QBKit/input/QBTouchDelegate.h"

#include <cairo.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QBImage;
class QBTexture;
class QBTextureDrawer;
class QBTexturedRect;
class QBShader;
class QBView;
class QBViewHost;
class QBAnimation;

// A 2-D affine transform (content units → view points): x' = a x + c y + tx, y' = b x + d y + ty.
struct QBAffineTransform {
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
    QBPoint apply(QBPoint p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
    QBRect apply(const QBRect& r) const;
    bool operator==(const QBAffineTransform&) const = default;
};

// One 2-D drawing layer above the GL picture, covering the view.
class QBOverlayLayer {
public:
    virtual ~QBOverlayLayer() = default;
    bool hidden = false;
};

class QBViewDrawDelegate {
public:
    virtual ~QBViewDrawDelegate() = default;
    // Render the tool's result for this content rectangle into the content
    // texture; the view has already begun drawing into its drawer.
    virtual void qbViewDrawContentInRect(QBView& view, const QBRect& rect) {}
    virtual void qbViewDrawBackgroundOverlayInRect(QBView& view, const QBRect& bounds) {}
    virtual void qbViewDrawOverlayInRect(QBView& view, const QBRect& bounds) {}
    virtual void qbViewDrawOverlayLayer(QBView& view, QBOverlayLayer& layer, cairo_t* context,
        const QBAffineTransform& transform) {}
    // A texture to show instead of the content texture (the unedited picture while comparing).
    virtual std::shared_ptr<QBTexture> contentTextureForOverride() { return nullptr; }
    // Draw the picture yourself; true means it was drawn.
    virtual bool qbViewDrawProcessedContent(QBView& view, const std::shared_ptr<QBTexture>& texture, bool flipped)
    {
        return false;
    }
    // Whether qbViewDrawOverlayInRect is implemented (the view clips for it only then).
    virtual bool drawsOverlays() const { return false; }
};

class QBView : public QBInputSink {
public:
    static constexpr double kMaximumZoomScale = 20;
    static constexpr double kNearestFilteringAboveZoom = 3;
    static constexpr double kPixelGridAboveZoom = 5;

    explicit QBView(QBViewHost& host);
    ~QBView() override;
    QBView(const QBView&) = delete;
    QBView& operator=(const QBView&) = delete;

    // The GL context is the application's one and must be current. A state
    // taken while the canvas was still moving (animationActive) restarts the
    // navigation frames, which carry the motion the engine still owes to its
    // rest (with alwaysBouceToMinZoomScale, back to the fitted zoom).
    void setupWithContentTexture(std::shared_ptr<QBTexture> contentTexture, std::optional<QBViewState> state = {});
    void teardown();

    // Host entry points.
    void drawFrame();
    void drawOverlayLayers(cairo_t* context);
    void hostBoundsDidChange();
    void handleTouchEvent(const QBTouchEvent& event) override;
    void handleIndirectEvent(const QBIndirectEvent& event) override;

    // Redraw requests.
    void setNeedsDisplay();
    void setNeedsDisplayContent();
    void setNeedsDisplayContentInRect(const QBRect& rect);
    void setNeedsDisplayLayers();

    // Content and geometry.
    const std::shared_ptr<QBTexture>& contentTexture() const { return contentTexture_; }
    QBTextureDrawer* textureDrawer() const { return textureDrawer_.get(); }
    QBTexturedRect* texturedRect() const { return texturedRect_.get(); }
    QBSize contentSize() const { return contentSize_; }
    QBRect contentBounds() const { return {0, 0, contentSize_.width, contentSize_.height}; }
    QBSize bounds() const;
    double contentScaleFactor() const;
    QBRect visibleContentRect() const { return visibleContentRect_; }
    void setVisibleContentRect(const QBRect& rect);
    double zoomScale() const;
    double minimumZoomScale() const;
    double maximumZoomScale() const;
    const QBMatrix4& modelview() const { return modelview_; }
    const QBMatrix4& projection() const { return projection_; }
    const QBAffineTransform& overlayTransform() const { return overlayTransform_; }
    QBRect overlayClippingRect() const;
    QBRect contentRectToDraw() const { return contentRectToDraw_; }
    QBViewState state() const;

    double padding() const { return padding_; }
    void setPadding(double padding);
    QBRect scissorBoxForView = {0, 0, 0, 0};
    void setBackgroundTexture(std::shared_ptr<QBTexture> texture, bool shouldTile);
    void setOverlayLayers(std::vector<std::shared_ptr<QBOverlayLayer>> layers);
    const std::vector<std::shared_ptr<QBOverlayLayer>>& overlayLayers() const { return overlayLayers_; }

    // Navigation.
    QBNavigationMode navigationMode() const { return navigator_.navigationMode(); }
    void setNavigationMode(QBNavigationMode mode);
    bool doubleTapOnFullNavigation() const { return navigator_.doubleTapOnFullNavigation(); }
    void setDoubleTapOnFullNavigation(bool enabled) { navigator_.setDoubleTapOnFullNavigation(enabled); }
    unsigned doubleTapLevels() const { return navigator_.doubleTapLevels().count; }
    void setDoubleTapLevels(unsigned levels);
    double doubleTapZoomFactor() const { return navigator_.doubleTapLevels().factor; }
    void setDoubleTapZoomFactor(double factor);
    bool alwaysBouceToMinZoomScale() const { return navigator_.engine().settlesToMinimumZoom(); }
    void setAlwaysBouceToMinZoomScale(bool bounce) { navigator_.engine().setSettlesToMinimumZoom(bounce); }
    bool passTouchEventsToDelegate() const { return navigator_.passTouchEventsToDelegate(); }
    void setPassTouchEventsToDelegate(bool pass) { navigator_.setPassTouchEventsToDelegate(pass); }
    void setTouchDelegate(QBTouchDelegate* delegate);
    QBViewDrawDelegate* drawDelegate = nullptr;  // not owned
    // Zooms, animated or not, so that `rect` (content units) fills the view.
    void zoomToRect(const QBRect& rect, bool animated);
    // The double-tap target: the next level's scale, or level 0.
    double nextDoubleTapScale() const;
    QBCanvasNavigator& navigator() { return navigator_; }

    // Pictures of the view.
    std::shared_ptr<QBImage> snapshot();
    std::shared_ptr<QBTexture> snapshotView(double scale = 1.0);
    void snapshotToTexture(const std::shared_ptr<QBTexture>& texture);
    void detachContentTexture();
    void reattachContentTexture();

    // How many times the draw delegate was asked to render content, and the
    // content area it rendered in all (to see that navigation renders none).
    unsigned contentRenderCount() const { return contentRenderCount_; }
    double contentRenderedArea() const { return contentRenderedArea_; }

private:
    void applyEngineState();
    void updateTransforms();
    void buildPixelGrid();
    void drawPixelGrid();
    void startNavigationFramesIfNeeded();
    void restartNavigationAnimation();
    void deferRedrawUntilForeground();
    void renderFrame(int viewportWidth, int viewportHeight);

    QBViewHost& host_;
    QBCanvasNavigator navigator_;
    std::shared_ptr<QBTexture> contentTexture_;
    std::unique_ptr<QBTextureDrawer> textureDrawer_;
    std::unique_ptr<QBTexturedRect> texturedRect_;
    std::shared_ptr<QBTexture> backgroundTexture_;
    std::unique_ptr<QBTexturedRect> backgroundTexturedRect_;
    bool tileBackgroundTexture_ = false;
    std::vector<std::shared_ptr<QBOverlayLayer>> overlayLayers_;
    QBSize contentSize_;
    double padding_ = 0;
    QBRect visibleContentRect_;
    QBMatrix4 modelview_ = QBMatrix4::identity();
    QBMatrix4 projection_ = QBMatrix4::identity();
    QBAffineTransform overlayTransform_;
    QBRect contentRectToDraw_ = QBRect::null();
    QBGLBufferName gridBuffer_;
    int gridLineCount_ = 0;
    std::shared_ptr<QBShader> gridShader_;
    std::unique_ptr<class QBAnimation> navigationAnimation_;
    bool wasAtMinimumZoom_ = true;
    // What a redraw deferred to the return to the foreground holds of the
    // view: it finds the view through it only while the view exists.
    std::shared_ptr<QBView*> deferredRedrawTarget_ = std::make_shared<QBView*>(this);
    bool redrawDeferred_ = false;
    bool setUp_ = false;
    unsigned contentRenderCount_ = 0;
    double contentRenderedArea_ = 0;
};
