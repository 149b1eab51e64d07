#pragma once
// Draws the picture on the canvas through Crop's program: unchanged inside
// the crop rectangle, dimmed outside it, mirrored left to right when the
// picture is shown mirrored. The canvas calls it in place of its own drawing.
#include "common/QBKit/base/QBGeometry.h"

#include <memory>

class QBTexture;
class QBTextureShader;
class QBTexturedRect;
class QBView;

class CropRenderer {
public:
    // How much of the light outside the rectangle is taken away.
    static constexpr float kCropAlpha = 0.75f;

    explicit CropRenderer(std::shared_ptr<QBTexture> content);
    ~CropRenderer();
    CropRenderer(const CropRenderer&) = delete;
    CropRenderer& operator=(const CropRenderer&) = delete;

    // Draws `texture` (the content, or what replaces it while comparing)
    // into the view's frame; `normalized` is the kept part in the texture's
    // own (unmirrored) coordinates; `flipped` as the canvas asks (its frame
    // counts rows from the bottom).
    void draw(QBView& view, const std::shared_ptr<QBTexture>& texture, const QBRect& normalized, bool mirrored,
        bool flipped);

private:
    std::shared_ptr<QBTextureShader> shader_;
    std::unique_ptr<QBTexturedRect> texturedRect_;
};
