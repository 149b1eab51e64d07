#pragma once
// Tones' coarse tone, apart from its controller: the session's coarse
// smoothed copy as the tool found it (initialCoarseSmoothImage, never
// written) and a copy with every finished layer (currentCoarseSmoothImage).
// Baking a layer draws the whole coarse image through the update program
// (a brush layer) or the blend program (an eraser layer) into a temporary
// texture, since each texel reads the image being replaced, then copies the
// temporary into currentCoarseSmoothImage (whose identity the effect
// program's rectangle keeps).
//
// Main thread, with the application's GL context current.
#include "common/QBKit/base/QBColor.h"

#include <memory>

class QBTexture;
class QBTexturedRect;
class QBTextureShader;

class TonesRenderer {
public:
    // `initialCoarse` is the session's coarse smoothed copy; it is not changed.
    explicit TonesRenderer(std::shared_ptr<QBTexture> initialCoarse);
    ~TonesRenderer();
    TonesRenderer(const TonesRenderer&) = delete;
    TonesRenderer& operator=(const TonesRenderer&) = delete;

    const std::shared_ptr<QBTexture>& initialCoarseSmoothImage() const { return initial_; }
    const std::shared_ptr<QBTexture>& currentCoarseSmoothImage() const { return current_; }

    // Moves the tone towards `brushColor` by `mask` (its red channel).
    void bakeBrushLayer(const std::shared_ptr<QBTexture>& mask, QBColor brushColor);
    // Takes the tone back towards the initial one by `mask`.
    void bakeEraserLayer(const std::shared_ptr<QBTexture>& mask);

    // Layers baked so far.
    unsigned bakeCount() const { return bakeCount_; }

    // Sets "brushColor" of `shader`, which must be in use.
    static void setBrushColor(const QBTextureShader& shader, QBColor color);

private:
    void bake(QBTexturedRect& rect);

    std::shared_ptr<QBTexture> initial_;
    std::shared_ptr<QBTexture> current_;
    std::shared_ptr<QBTextureShader> updateShader_;
    std::shared_ptr<QBTextureShader> blendShader_;
    std::unique_ptr<QBTexturedRect> updateRect_;
    std::unique_ptr<QBTexturedRect> blendRect_;
    unsigned bakeCount_ = 0;
};
