#pragma once
// The patch as a disc of rings: the source circle's picture carried onto the
// target circle, with a colour membrane that hides the seam. The difference
// between the target's and the source's colours is measured at every vertex
// of the outermost ring, restricted inwards ring by ring (each inner vertex
// the mean of the three outer ones around its angle) and smoothed along each
// ring, so the copy takes on its new surroundings' colour at the rim and
// keeps its own detail inside. Its weight falls from 1 inside to 0.1 at the
// rim, so the target shows through the outermost ring.
//
// The mesh computes its membrane on the CPU from a PatchPicture (the tool's
// picture as CPU texels); the GPU buffers are refreshed only for what
// changed. Main thread, with the GL context current for setup() and draw().
#include "common/QBKit/base/QBGeometry.h"
#include "common/QBKit/rendering/QBGLResource.h"
#include "common/QBKit/rendering/QBMatrix4.h"

#include <opencv2/core.hpp>

#include <cstdint>
#include <memory>
#include <vector>

class PatchPicture;
class QBShader;

class CircularMesh {
public:
    // The disc's density, chosen once by GPU class.
    struct Levels {
        int meshLevels;         // level 1 is the centre vertex, levels 2.. are rings
        int opaqueRings;        // rings up to this one keep full weight
        int firstRingVertices;  // vertices of ring 1
        int smoothingPasses;    // per ring
        float rimAlpha;         // weight of the outermost ring
    };
    static const Levels kLevels;             // 9 levels: 2041 vertices, 1024 on the rim
    static const Levels kOlderGPULevels;     // 6 levels: 249 vertices, 128 on the rim
    static const Levels& levelsForDevice();

    // `textureSize` in texels, `scale` texels per content point.
    CircularMesh(QBSize textureSize, double scale, const Levels& levels = levelsForDevice());
    ~CircularMesh();
    CircularMesh(const CircularMesh&) = delete;
    CircularMesh& operator=(const CircularMesh&) = delete;

    // Makes the GL objects and uploads the lists (GL context current).
    void setup();
    bool isSetUp() const { return vertexArray_.get() != 0; }

    // New placements (content-point model-views, CircleProperties::modelview).
    // A side whose matrix changed gets new texture coordinates and boundary
    // colours from `picture`; then the membrane is computed again.
    void updateModelviewMatrices(const QBMatrix4& source, const QBMatrix4& target, const PatchPicture& picture);
    // The mean colour of the target's boundary samples.
    cv::Vec4f targetBoundaryAverageColor() const;

    // Draws the patch with `background` (texture name) as its picture;
    // `projection` takes content points to the framebuffer.
    void draw(unsigned background, const QBMatrix4& projection);

    // The disc (mesh frame, unit radius) and what the buffers hold.
    const Levels& levels() const { return levels_; }
    const std::vector<cv::Vec2f>& vertices() const { return vertices_; }
    const std::vector<std::uint16_t>& indices() const { return indices_; }
    const std::vector<cv::Vec4f>& colors() const { return colors_; }
    const std::vector<cv::Vec2f>& sourceTexCoords() const { return sourceTexCoords_; }
    const std::vector<cv::Vec2f>& targetTexCoords() const { return targetTexCoords_; }
    const std::vector<cv::Point3f>& sampleCoords() const { return sampleCoords_; }
    const std::vector<cv::Vec4f>& sourceBoundaryValues() const { return sourceBoundaryValues_; }
    const std::vector<cv::Vec4f>& targetBoundaryValues() const { return targetBoundaryValues_; }
    const QBMatrix4& sourceModelviewMatrix() const { return sourceModelview_; }
    const QBMatrix4& targetModelviewMatrix() const { return targetModelview_; }
    // Texels read from pictures for boundary colours since the mesh was made.
    std::uint64_t sampledTexels() const { return sampledTexels_; }

    // Ring `ring`'s radius (the outermost ring is 1).
    static float vertexRadius(int ring, int meshLevels);
    // The index of ring `ring`'s first vertex.
    static int ringStart(int ring) { return (1 << (ring + 2)) - 7; }
    static int ringSize(int ring, const Levels& levels) { return levels.firstRingVertices << (ring - 1); }
    // A normalised coordinate outside [0, 1] folded back as a mirror repeats.
    static float mirroredCoordinate(float u);
    // Ring `ring`'s membrane weight.
    static float ringWeight(int ring, const Levels& levels);

private:
    void createDiscMesh();
    void createLevelOfVertices(int ring);
    std::vector<cv::Vec2f> textureCoordinates(const QBMatrix4& modelview) const;
    std::vector<cv::Vec4f> boundaryValues(const QBMatrix4& modelview, const PatchPicture& picture);
    QBMatrix4 scaled(const QBMatrix4& modelview) const;
    void setMeshColors();
    void setMeshAlpha();
    void updateBuffers();
    bool streamBuffer(GLuint buffer, const void* data, std::size_t bytes, const char* what);

    Levels levels_;
    QBSize textureSize_;
    double scale_;

    std::vector<cv::Vec2f> vertices_;
    std::vector<std::uint16_t> indices_;
    std::vector<cv::Vec4f> colors_;
    std::vector<cv::Vec2f> sourceTexCoords_;
    std::vector<cv::Vec2f> targetTexCoords_;
    std::vector<cv::Point3f> sampleCoords_;
    std::vector<cv::Vec4f> sourceBoundaryValues_;
    std::vector<cv::Vec4f> targetBoundaryValues_;
    QBMatrix4 sourceModelview_;
    QBMatrix4 targetModelview_;
    bool hasSource_ = false;
    bool hasTarget_ = false;

    bool verticesChanged_ = true;
    bool indicesChanged_ = true;
    bool colorsChanged_ = true;
    bool sourceTexCoordsChanged_ = true;
    bool targetTexCoordsChanged_ = true;

    std::shared_ptr<QBShader> shader_;
    QBGLVertexArrayName vertexArray_;
    QBGLBufferName vertexBuffer_;
    QBGLBufferName indexBuffer_;
    QBGLBufferName colorBuffer_;
    QBGLBufferName sourceTextureBuffer_;
    QBGLBufferName targetTextureBuffer_;
    std::uint64_t sampledTexels_ = 0;
};
