#pragma once
// What Red Eye draws, apart from its chrome: the picture with every applied
// circle (currentTexture), the preview of the circle being placed, applying
// a circle, and taking one back. Each touches only the circle's bounding
// square: a circle is baked by drawing its square through the program into a
// scratch texture and copying that back, and taking one back restores its
// square from the picture and replays there, in order, the circles that
// overlap it (the program reads nothing but the pixel it writes, so that is
// exactly the picture without it).
//
// Main thread, with the application's GL context current.
#include "apps/Vellora/tools/redeye/Circle.h"

#include "common/QBKit/base/QBColor.h"
#include "common/QBKit/base/QBGeometry.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class QBTexture;
class QBTextureDrawer;
class QBTexturedRect;
class QBTextureShader;

class RedEyeRenderer {
public:
    // `picture` is the picture the tool opened with; it is not changed.
    // `contentSize` is its size in content points.
    RedEyeRenderer(std::shared_ptr<QBTexture> picture, QBSize contentSize);
    ~RedEyeRenderer();
    RedEyeRenderer(const RedEyeRenderer&) = delete;
    RedEyeRenderer& operator=(const RedEyeRenderer&) = delete;

    // The picture with every applied circle.
    const std::shared_ptr<QBTexture>& currentTexture() const { return current_; }

    // What the preview shows: `circle` recoloured with `color` (its own
    // colour once applied), or the picture alone.
    void setPreview(const Circle* circle, QBColor color);
    // Draws the preview over `rect` (content points) into the framebuffer
    // being drawn, which covers the content (the canvas's content drawer).
    void drawContentInRect(const QBRect& rect);

    // Bakes `circle` with its colorOnApply into currentTexture.
    void apply(const Circle& circle);
    // Takes `removed` out of currentTexture; `remaining` are the circles
    // still applied, in the order they were.
    void remove(const Circle& removed, const std::vector<Circle>& remaining);
    // currentTexture again from the picture with `circles`, after it was lost.
    void rebuild(const std::vector<Circle>& circles);

    // Texels written by apply, remove and rebuild since the renderer was made.
    std::uint64_t renderedTexels() const { return renderedTexels_; }
    // A content rectangle in whole texels of the picture, inside it (empty
    // when it lies outside).
    QBRect texelRect(const QBRect& contentRect) const;

private:
    void setUniforms(const Circle* circle, QBColor color);
    // Draws `source`'s texel rectangle `texels` through the program (with the
    // circle, or none) and puts the result at the same place in current_.
    void bake(const std::shared_ptr<QBTexture>& source, const QBRect& texels, const Circle* circle);

    std::shared_ptr<QBTexture> picture_;
    std::shared_ptr<QBTexture> current_;
    QBSize contentSize_;
    double scale_ = 1;  // texels per content point
    std::shared_ptr<QBTextureShader> shader_;
    std::unique_ptr<QBTexturedRect> texturedRect_;
    std::unique_ptr<QBTextureDrawer> scratch_;
    std::optional<Circle> preview_;
    QBColor previewColor_;
    std::uint64_t renderedTexels_ = 0;
};
