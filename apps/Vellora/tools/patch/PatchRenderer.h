#pragma once
// What Patch draws, apart from its chrome: the tool's own picture with every
// applied patch (currentTexture), the patch being placed over it, applying a
// patch, and taking patches back. A patch changes only its target's bounding
// square, so applying one draws that square with the patch into a scratch
// texture and copies it back; taking one back starts again from the picture
// the tool opened with and applies the remaining patches in order (a patch
// may copy from where an earlier one was applied, so the order matters).
// The CPU copy of currentTexture (picture()) follows every change.
//
// Main thread, with the application's GL context current.
#include "common/QBKit/base/QBGeometry.h"
#include "common/QBKit/rendering/QBMatrix4.h"

#include <cstdint>
#include <memory>
#include <vector>

class CircularMesh;
class PatchPicture;
class QBTexture;
class QBTextureDrawer;
class QBTexturedRect;

class PatchRenderer {
public:
    // `picture` is the picture the tool opened with; it is not changed.
    // `contentSize` is its size in content points.
    PatchRenderer(std::shared_ptr<QBTexture> picture, QBSize contentSize);
    ~PatchRenderer();
    PatchRenderer(const PatchRenderer&) = delete;
    PatchRenderer& operator=(const PatchRenderer&) = delete;

    const std::shared_ptr<QBTexture>& currentTexture() const { return current_; }
    const PatchPicture& picture() const { return *cpuPicture_; }
    QBSize contentSize() const { return contentSize_; }
    QBSize textureSize() const;
    double scale() const { return scale_; }

    // Draws currentTexture over `rect` (content points) and `placing` (if
    // any) over it, into the framebuffer being drawn, which covers the content.
    void drawContentInRect(const QBRect& rect, CircularMesh* placing);

    // Bakes `mesh` into currentTexture.
    void apply(CircularMesh& mesh);
    // currentTexture again from the picture with `meshes` applied in order.
    void replay(const std::vector<std::shared_ptr<CircularMesh>>& meshes);

    // Texels written by apply and replay since the renderer was made.
    std::uint64_t renderedTexels() const { return renderedTexels_; }
    // A content rectangle in whole texels of the picture, inside it (empty
    // when it lies outside).
    QBRect texelRect(const QBRect& contentRect) const;
    // The texels a mesh's target covers.
    QBRect targetTexels(const CircularMesh& mesh) const;

private:
    void bake(CircularMesh& mesh);

    std::shared_ptr<QBTexture> picture_;
    std::shared_ptr<QBTexture> current_;
    std::unique_ptr<PatchPicture> cpuPicture_;
    QBSize contentSize_;
    double scale_ = 1;  // texels per content point
    std::unique_ptr<QBTexturedRect> texturedRect_;
    std::unique_ptr<QBTextureDrawer> scratch_;
    std::uint64_t renderedTexels_ = 0;
};
