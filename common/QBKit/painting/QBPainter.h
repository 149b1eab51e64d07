#pragma once
// Turns finger strokes into values in a mask texture. Each stroke segment
// (the path between two successive touch positions) is sampled into points
// and drawn as one triangle strip whose vertices tell the program where the
// centre line is and how many stamps the strip stands for. Every stroke is
// recorded so that it can be painted again (paintStrokes).
//
// A segment reads the mask's previous values and writes the new ones. Where
// the GL lets a program read its own render target (coherent framebuffer
// fetch), the strip is one draw into the mask that reads them from there:
// consecutive segments then follow one another into the same render target
// with nothing copied and nothing waited for. Elsewhere the mask is never
// sampled while it is the render target: each segment first copies the
// strip's area of the mask into a scratch buffer of the same size (with the
// copy program, strip area only), then draws the strip into the mask reading
// the previous values from the scratch. The scratch is the painter's
// alternate buffer: made on the first segment that needs it, or at once by
// painters that keep it (the undo variants). Both ways give the same values.
//
// Coordinates are painter units (the canvas's content units, top-left
// origin); mask texels = painter units x contentScaleFactor x (mask size /
// painted size). Main thread only, with the GL context current.
#include "common/QBKit/base/QBGeometry.h"
#include "common/QBKit/painting/QBPainterStrip.h"
#include "common/QBKit/painting/QBPainterStroke.h"
#include "common/QBKit/rendering/QBMatrix4.h"
#include "platform/gl/QBGL.h"

#include <memory>
#include <vector>

class QBBrush;
class QBPainterProgram;
class QBTexture;
class QBTextureDrawer;

class QBPainter {
public:
    // `size`: the painted area in painter units. `image`: the picture for
    // edge-avoiding painting (null: none). `maskTexture`: the mask to paint
    // (null: the painter makes one of size x contentScaleFactor). The mask is
    // cleared.
    QBPainter(QBSize size, std::shared_ptr<QBTexture> image, double sigma, const QBBrush& painter, const QBBrush& eraser,
        double painterSize, double eraserSize, bool highBytePrecision, std::shared_ptr<QBTexture> maskTexture);
    virtual ~QBPainter();
    QBPainter(const QBPainter&) = delete;
    QBPainter& operator=(const QBPainter&) = delete;

    QBSize size() const { return size_; }
    double contentScaleFactor() const { return contentScaleFactor_; }
    // The mask.
    const std::shared_ptr<QBTexture>& contentTexture() const { return contentTexture_; }
    const std::shared_ptr<QBTexture>& texture() const { return contentTexture_; }
    GLuint glName() const;
    // Whether the painter can draw (drawers attached, see detachContentTexture).
    bool attached() const { return textureDrawer_ != nullptr; }
    // The alternate buffer: same size and precision as the mask, nearest
    // filtering; null until it is first needed and while detached.
    const std::shared_ptr<QBTexture>& alternateContentTexture() const { return scratchTexture_; }

    const std::shared_ptr<QBTexture>& sourceTexture() const { return sourceTexture_; }
    void setSourceTexture(std::shared_ptr<QBTexture> texture) { sourceTexture_ = std::move(texture); }
    bool useEdgeAvoidingEraser() const { return useEdgeAvoidingEraser_; }
    void setUseEdgeAvoidingEraser(bool use) { useEdgeAvoidingEraser_ = use; }
    double sigma() const { return sigma_; }
    void setSigma(double sigma);  // clamped to [0, 1000]
    double painterSize() const { return painterSize_; }
    void setPainterSize(double size) { painterSize_ = size; }
    double eraserSize() const { return eraserSize_; }
    void setEraserSize(double size) { eraserSize_ = size; }
    const QBPainterIntensity& painterIntensity() const { return painterIntensity_; }
    void setPainterIntensity(const QBPainterIntensity& intensity) { painterIntensity_ = intensity; }
    const QBPainterIntensity& eraserIntensity() const { return eraserIntensity_; }
    void setEraserIntensity(const QBPainterIntensity& intensity) { eraserIntensity_ = intensity; }
    double minValue() const { return minValue_; }
    void setMinValue(double value) { minValue_ = value; }
    double maxValue() const { return maxValue_; }
    void setMaxValue(double value) { maxValue_ = value; }
    double weight() const { return weight_; }
    void setWeight(double value) { weight_ = value; }
    int mode() const { return mode_; }
    void setMode(int mode) { mode_ = mode == QBPainterModeErase ? QBPainterModeErase : QBPainterModePaint; }
    bool highBytePrecision() const { return highBytePrecision_; }
    // Whether segments read the previous values from the mask itself: the GL
    // can, the mask is not a byte mask (those stay with the scratch's exact
    // texture reads) and it is allowed (unless switched off, e.g. to compare
    // both ways).
    bool paintsInPlace() const;
    void setPaintInPlaceAllowed(bool allowed) { paintInPlaceAllowed_ = allowed; }

    // Strokes.
    const std::vector<QBPainterStroke>& strokes() const { return strokes_; }
    unsigned currentStrokeIndex() const { return currentStrokeIndex_; }
    bool duringStroke() const { return duringStroke_; }
    const QBPainterStroke* currentStroke() const;

    // Starts a stroke at the canvas's zoom scale (the brush keeps its size on screen).
    void startStrokeWithScale(double zoomScale);
    // Paints the segment p -> q (painter units); returns the rectangle it may
    // have changed (empty when nothing was painted) and, when `strip` is
    // given, the positions of the strip's vertices (empty when nothing was drawn).
    QBRect paintFrom(QBPoint p, QBPoint q, std::vector<QBPoint>* strip = nullptr);
    virtual void endStroke();
    // Paints recorded strokes again into the mask, on top of what it holds.
    void paintStrokes(const std::vector<QBPainterStroke>& strokes);

    virtual void reset();
    void clearTextures();
    // For the background: drop the drawers and the scratch buffer (the mask
    // stays); reattach makes the drawers again. A stroke under way ends.
    void detachContentTexture();
    void reattachContentTexture();

protected:
    // Makes the alternate buffer now and again on every reattach.
    void enableAlternateTexture();
    // Moves the boundary between the strokes in effect and the redo tail
    // (clamped to the list).
    void setCurrentStrokeIndex(unsigned index);
    // Emits every strip with its vertices in reverse order (painting a stroke
    // backwards to take it away again).
    void setReverseStripOrder(bool reverse) { reverseStripOrder_ = reverse; }

private:
    struct Programs;
    static std::shared_ptr<Programs> programsFor(bool highBytePrecision);
    QBPainterProgram& programForStroke(const QBPainterStroke& stroke, bool inPlace) const;
    QBPainterIntensity intensityForStroke(const QBPainterStroke& stroke) const;
    bool edgeAvoiding(const QBPainterStroke& stroke) const;
    bool ensureScratch();
    // Draws points a..b of the stroke into the mask; returns the pixel estimate.
    std::uint64_t drawSegment(const QBPainterStroke& stroke, unsigned a, unsigned b, std::vector<QBPoint>* strip);
    // The strip into the mask, reading the previous values from the mask
    // itself or through the scratch; false when it could not be uploaded.
    bool drawInPlace(const QBPainterStroke& stroke, const std::vector<QBPainterVertex>& vertices);
    bool drawThroughScratch(const QBPainterStroke& stroke, const std::vector<QBPainterVertex>& vertices);
    void bindStampTextures(const QBPainterProgram& program, const QBPainterStroke& stroke) const;
    void setStampUniforms(QBPainterProgram& program, const QBPainterStroke& stroke) const;
    QBRect clipBounds(double pointSize) const;

    QBSize size_;
    double contentScaleFactor_ = 1;
    std::shared_ptr<QBTexture> contentTexture_;
    std::unique_ptr<QBTextureDrawer> textureDrawer_;
    std::shared_ptr<QBTexture> scratchTexture_;
    std::unique_ptr<QBTextureDrawer> scratchDrawer_;
    std::shared_ptr<QBTexture> sourceTexture_;
    std::shared_ptr<QBTexture> painterBrush_;
    std::shared_ptr<QBTexture> eraserBrush_;
    std::shared_ptr<Programs> programs_;
    QBMatrix4 mvpMatrix_;
    bool useEdgeAvoidingEraser_ = false;
    double sigma_ = 0;
    double painterSize_ = 0;
    double eraserSize_ = 0;
    QBPainterIntensity painterIntensity_ {1, 1, 1, 1};
    QBPainterIntensity eraserIntensity_ {1, 1, 1, 1};
    double minValue_ = 0;
    double maxValue_ = 1;
    double weight_ = 1;
    int mode_ = QBPainterModePaint;
    bool highBytePrecision_ = false;
    bool alternateTextureEnabled_ = false;
    bool reverseStripOrder_ = false;
    bool paintInPlaceAllowed_ = true;

    std::vector<QBPainterStroke> strokes_;
    unsigned currentStrokeIndex_ = 0;
    std::unique_ptr<QBPainterStroke> startedStroke_;
    bool duringStroke_ = false;
};
