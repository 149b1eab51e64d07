#pragma once
// A brush-and-erase tool whose result is built up in layers: paint with one
// setting, change it (another colour, say) and paint again, or erase back to
// the picture as it was when the tool opened; earlier work is neither lost
// nor re-tinted.
//
// Two painters share the one mask: `painter` paints the tool's effect and
// `eraser` paints what the eraser program takes back. Neither is ever put in
// the painter's own erase mode. currentTexture holds the picture with every
// finished layer; whenever the mode (or, in a subclass, the brush setting)
// changes, the canvas's content is copied into it and the mask is cleared
// (snapshotAndReset), so the next layer is painted over what is there.
//
// Setter routing: the brush values (source, sigma, size, intensity, minimum
// and maximum) reach the brush painter; setEraserSize and setEraserIntensity
// reach the eraser painter's painter size and intensity. Each goes through
// the paintable tool's setter of the brush's name, so the tool's
// painterSize() and painterIntensity() hold the last value given to either
// painter (what the brush control reads). Before both painters exist, each
// setter acts as the paintable tool's setter of its own name.
#include "common/QBKit/tools/QBBrushAndEraseFeatureViewController.h"

class QBMultiBrushFeatureViewController : public QBBrushAndEraseFeatureViewController {
public:
    explicit QBMultiBrushFeatureViewController(QBViewHost& host);
    ~QBMultiBrushFeatureViewController() override;

    // 0 brush, 1 eraser.
    int multiBrushPaintMode() const { return multiBrushPaintMode_; }
    // Snapshots under the old mode, then switches painters; the same mode
    // again does nothing.
    void setMultiBrushPaintMode(int mode);
    int paintMode() const override { return multiBrushPaintMode_; }
    void setPaintMode(int mode) override { setMultiBrushPaintMode(mode); }

    // The two painters (null while the tool is not about to be shown).
    QBPainter* painter() const { return multiBrushPaintMode_ == 0 ? alphaPainter() : otherPainter_.get(); }
    QBPainter* eraser() const { return multiBrushPaintMode_ == 0 ? otherPainter_.get() : alphaPainter(); }
    // The session's working texture: the picture as the tool opened it.
    std::shared_ptr<QBTexture> initialTexture() const;
    // The picture with every finished layer (a clone of the working texture
    // made on first use).
    const std::shared_ptr<QBTexture>& currentTexture();
    // How many snapshots were taken since the tool appeared.
    unsigned snapshotCount() const { return snapshotCount_; }

    // Bakes the active layer into currentTexture and clears the mask; the
    // canvas is not redrawn (it already shows that). Subclasses extend it and
    // call it back.
    virtual void snapshotAndReset();

    // Routed setters (see above).
    void setPainterSourceTexture(std::shared_ptr<QBTexture> texture) override;
    void setSigma(double sigma) override;
    void setPainterSize(double size) override;
    void setPainterIntensity(const QBPainterIntensity& intensity) override;
    void setMaxPainterValue(double value) override;
    void setMinPainterValue(double value) override;
    void setEraserSize(double size) override;
    void setEraserIntensity(const QBPainterIntensity& intensity) override;

    // {"image": currentTexture, "alphaChannel": the mask}.
    std::map<std::string, std::shared_ptr<QBTexture>> shaderTextures() override;
    // No in-tool undo.
    bool canUndo() const { return false; }
    bool canRedo() const { return false; }
    std::vector<std::shared_ptr<QBTexture>> cachedTextures() override;

    void qbViewDrawContentInRect(QBView& view, const QBRect& rect) override;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    void didEnterBackground() override;
    void willEnterForeground(bool error) override;

protected:
    // Builds the eraser's program and rectangle; called when appearing.
    void setupMultiBrushFeatureViewController();
    // Renders now whatever the canvas still owes its content texture (strips
    // painted since the last frame), so that a snapshot holds them.
    void renderPendingContent();
    // During a snapshot, after the canvas has rendered the layer and before
    // the mask is cleared (paintMode() still the layer's): a subclass bakes
    // what else it keeps of the layer.
    virtual void qbMultiBrushFeatureViewControllerWillResetLayer() {}

private:
    // Runs `set` with the brush (or eraser) painter as alphaPainter.
    void withPainter(bool eraserPainter, const std::function<void()>& set);

    int multiBrushPaintMode_ = 0;
    // The painter that is not alphaPainter right now.
    std::unique_ptr<QBPainter> otherPainter_;
    std::shared_ptr<QBTexture> currentTexture_;
    std::shared_ptr<QBTextureShader> eraserShader_;
    std::unique_ptr<QBTexturedRect> eraserRect_;
    unsigned snapshotCount_ = 0;
};
