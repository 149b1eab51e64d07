/*
 * Builds the patch disc once, as a centre vertex and rings that double in vertex count. On each
 * placement change it maps the disc into the source and target pictures, samples colours at the
 * rim and recomputes the per-vertex correction. setMeshColors spreads the rim's
 * target-minus-source difference inwards and smooths it, and setMeshAlpha gives each ring its
 * weight. Each CPU list has a changed flag that updateBuffers clears only after a successful
 * upload, so work done before setup() or a failed upload is sent on a later call. draw() retries
 * uploads, then draws the disc at the target placement.
 */
#include "apps/Vellora/tools/patch/CircularMesh.h"

#include "common/QBKit/base/QBInternalInconsistency.h"
#include "common/QBKit/base/QBLogger.h"
#include "common/QBKit/device/QBDevice.h"
#include "common/QBKit/rendering/QBShader.h"
#include "apps/Vellora/tools/patch/PatchPicture.h"
#include "apps/Vellora/tools/patch/PatchShaders.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

// Fields in order: levels, opaque rings, ring-1 vertices, smoothing passes, rim weight. With 8
// vertices on ring 1, L levels give 2^(L+2) − 7 vertices, which is 2041 for 9 and 249 for 6.
const CircularMesh::Levels CircularMesh::kLevels {9, 6, 8, 5, 0.1f};
const CircularMesh::Levels CircularMesh::kOlderGPULevels {6, 3, 8, 5, 0.1f};

const CircularMesh::Levels& CircularMesh::levelsForDevice()
{
    // A static local is initialised on the first call only, so the device is queried once and
    // every later mesh gets the same levels.
    static const Levels& levels = QBDevice::currentDevice().hasPreSGX543GPU() ? kOlderGPULevels : kLevels;
    return levels;
}

CircularMesh::CircularMesh(QBSize textureSize, double scale, const Levels& levels)
    : levels_(levels), textureSize_(textureSize), scale_(scale > 0 ? scale : 1)
{
    // ringStart's closed form holds only for 8 vertices on ring 1: ring 1 starts at 8 − 7 = 1 and
    // ring 2 at 16 − 7 = 9. At most 10 levels keeps the count at or below 4089, within 16-bit
    // indices.
    if (levels_.meshLevels < 2 || levels_.meshLevels > 10 || levels_.firstRingVertices != 8)
        QBRaiseInternalInconsistency("A circular mesh of %d levels is not supported", levels_.meshLevels);
    createDiscMesh();
    // Colours start as no correction. setMeshAlpha then replaces channel 3 with each ring's
    // weight.
    colors_.assign(vertices_.size(), cv::Vec4f(0, 0, 0, 1));
    sourceTexCoords_.assign(vertices_.size(), cv::Vec2f(0, 0));
    targetTexCoords_.assign(vertices_.size(), cv::Vec2f(0, 0));
    setMeshAlpha();
}

CircularMesh::~CircularMesh() = default;

// Geometry

float CircularMesh::vertexRadius(int ring, int meshLevels)
{
    // Ring 0 is the centre and ring L − 1 the rim at radius 1. The squared term packs rings
    // towards the rim: with 9 levels, ring 1 lies at 1 − 49/64 ≈ 0.23 and ring 4 at 0.75.
    const float outside = static_cast<float>(meshLevels - 1 - ring) / static_cast<float>(meshLevels - 1);
    return 1.0f - outside * outside;
}

void CircularMesh::createDiscMesh()
{
    vertices_.assign(1, cv::Vec2f(0, 0));
    const int first = levels_.firstRingVertices;
    const float radius = vertexRadius(1, levels_.meshLevels);
    // Ring 1 is evenly spaced from angle 0 and fanned to the centre, and its last triangle wraps
    // back to vertex 1.
    for (int i = 0; i < first; ++i) {
        const double angle = i * 2 * std::numbers::pi / first;
        vertices_.emplace_back(static_cast<float>(radius * std::cos(angle)), static_cast<float>(radius * std::sin(angle)));
    }
    for (int i = 1; i <= first; ++i) {
        const int next = i == first ? 1 : i + 1;
        indices_.insert(indices_.end(), {0, static_cast<std::uint16_t>(i), static_cast<std::uint16_t>(next)});
    }
    for (int ring = 2; ring < levels_.meshLevels; ++ring)
        createLevelOfVertices(ring);
    const int rim = levels_.meshLevels - 1;
    // Rim vertices become the boundary sample points in order, so sample i stays paired with
    // vertex ringStart(rim) + i.
    sampleCoords_.clear();
    for (int i = ringStart(rim); i < ringStart(rim) + ringSize(rim, levels_); ++i)
        sampleCoords_.emplace_back(vertices_[i][0], vertices_[i][1], 0.0f);
}

void CircularMesh::createLevelOfVertices(int ring)
{
    // Parent i's children: 2i + 1 at its angle, 2i half-way before it.
    const int parents = ringSize(ring - 1, levels_), parentStart = ringStart(ring - 1);
    const int childStart = static_cast<int>(vertices_.size());
    const float radius = vertexRadius(ring, levels_.meshLevels);
    const double theta0 = std::atan2(vertices_[parentStart][1], vertices_[parentStart][0]);
    // The step is half the parents' spacing. E.g. ring 2, built from 8 parents, places children
    // every 22.5° starting at −22.5°.
    const double step = std::numbers::pi / parents;
    for (int j = 0; j < 2 * parents; ++j) {
        const double angle = theta0 - step + j * step;
        vertices_.emplace_back(static_cast<float>(radius * std::cos(angle)), static_cast<float>(radius * std::sin(angle)));
    }
    auto child = [&](int j) { return static_cast<std::uint16_t>(childStart + j % (2 * parents)); };
    // Three triangles per parent fill the strip up to the next parent. Two fan over its nearest
    // children, and the third joins child 2i + 2 to the next parent. The modulo wraps the last
    // parent's third child to child 0.
    for (int i = 0; i < parents; ++i) {
        const auto parent = static_cast<std::uint16_t>(parentStart + i);
        const auto nextParent = static_cast<std::uint16_t>(parentStart + (i + 1) % parents);
        indices_.insert(indices_.end(), {parent, child(2 * i), child(2 * i + 1)});
        indices_.insert(indices_.end(), {parent, child(2 * i + 1), child(2 * i + 2)});
        indices_.insert(indices_.end(), {parent, child(2 * i + 2), nextParent});
    }
}

// Placement

float CircularMesh::mirroredCoordinate(float u)
{
    // Values in [0, 1], both ends included, come back unchanged, and non-finite ones become 0.
    if (u >= 0 && u <= 1)
        return u;
    if (!std::isfinite(u))
        return 0;
    float c = std::fmod(u, 1.0f);
    if (c < 0)
        c += 1;
    // Odd periods are reflected. 1.25 gives 0.75. −0.25 has fmod −0.25, shifted to 0.75, and
    // period −1, so it gives 0.25. In C++ −1 % 2 is −1, hence the test against 0.
    const auto period = static_cast<long long>(std::floor(u));
    return period % 2 != 0 ? 1 - c : c;
}

QBMatrix4 CircularMesh::scaled(const QBMatrix4& modelview) const
{
    const auto s = static_cast<float>(scale_);
    // Model-views place the disc in content points. Scaling x and y afterwards gives texels, which
    // both texture coordinates and sampling need.
    return QBMatrix4::scale(s, s, 1) * modelview;
}

std::vector<cv::Vec2f> CircularMesh::textureCoordinates(const QBMatrix4& modelview) const
{
    const QBMatrix4 toTexels = scaled(modelview);
    std::vector<cv::Vec2f> coordinates(vertices_.size());
    for (std::size_t i = 0; i < vertices_.size(); ++i) {
        // Each texel position is divided by the texture size and folded back into [0, 1], so a
        // circle reaching past an edge reads a mirror image.
        const QBPoint texel = toTexels.transformPoint({vertices_[i][0], vertices_[i][1]});
        coordinates[i] = {mirroredCoordinate(static_cast<float>(texel.x / textureSize_.width)),
            mirroredCoordinate(static_cast<float>(texel.y / textureSize_.height))};
    }
    return coordinates;
}

std::vector<cv::Vec4f> CircularMesh::boundaryValues(const QBMatrix4& modelview, const PatchPicture& picture)
{
    const QBMatrix4 toTexels = scaled(modelview);
    std::vector<cv::Point3f> locations(sampleCoords_.size());
    for (std::size_t i = 0; i < sampleCoords_.size(); ++i) {
        // Only rim points are sampled, at unnormalised texel positions. sampledTexels_ adds up how
        // many values each call returned.
        const QBPoint texel = toTexels.transformPoint({sampleCoords_[i].x, sampleCoords_[i].y});
        locations[i] = {static_cast<float>(texel.x), static_cast<float>(texel.y), 0};
    }
    std::vector<cv::Vec4f> values;
    picture.values(locations, values);
    sampledTexels_ += values.size();
    return values;
}

void CircularMesh::updateModelviewMatrices(const QBMatrix4& source, const QBMatrix4& target, const PatchPicture& picture)
{
    bool changed = false;
    // The has-flags force the first call to compute both sides. Later an unchanged side keeps its
    // data, and if neither side changed, the membrane and buffers are left as they are.
    if (!hasSource_ || source != sourceModelview_) {
        sourceModelview_ = source;
        hasSource_ = true;
        sourceTexCoords_ = textureCoordinates(source);
        sourceBoundaryValues_ = boundaryValues(source, picture);
        sourceTexCoordsChanged_ = changed = true;
    }
    if (!hasTarget_ || target != targetModelview_) {
        targetModelview_ = target;
        hasTarget_ = true;
        targetTexCoords_ = textureCoordinates(target);
        targetBoundaryValues_ = boundaryValues(target, picture);
        targetTexCoordsChanged_ = changed = true;
    }
    if (!changed)
        return;
    setMeshColors();
    setMeshAlpha();
    updateBuffers();
}

cv::Vec4f CircularMesh::targetBoundaryAverageColor() const
{
    cv::Vec4f sum(0, 0, 0, 0);
    for (const cv::Vec4f& value : targetBoundaryValues_)
        sum += value;
    // With no samples the zero sum is returned instead of dividing by zero.
    return targetBoundaryValues_.empty() ? sum : sum / static_cast<float>(targetBoundaryValues_.size());
}

// Membrane

void CircularMesh::setMeshColors()
{
    // Until both sides have been sampled, the colours are left untouched.
    if (sourceBoundaryValues_.empty() || targetBoundaryValues_.empty())
        return;
    const int rim = levels_.meshLevels - 1;
    const int rimStart = ringStart(rim);
    for (std::size_t i = 0; i < sampleCoords_.size(); ++i) {
        // Only the colour channels carry the difference, so channel 3 keeps the ring weight.
        const cv::Vec4f difference = targetBoundaryValues_[i] - sourceBoundaryValues_[i];
        for (int c = 0; c < 3; ++c)
            colors_[rimStart + i][c] = difference[c];
    }
    // Inwards: each vertex the mean of the three outer vertices around its angle.
    for (int ring = rim - 1; ring >= 1; --ring) {
        const int start = ringStart(ring), size = ringSize(ring, levels_);
        const int outerStart = ringStart(ring + 1), outerSize = ringSize(ring + 1, levels_);
        for (int i = 0; i < size; ++i) {
            for (int c = 0; c < 3; ++c) {
                // Outer vertices 2i, 2i + 1 and 2i + 2 lie half-way before, at and half-way after
                // inner vertex i's angle. Rings run from the rim inwards, so each ring reads an
                // outer ring already filled.
                colors_[start + i][c] = (colors_[outerStart + 2 * i][c] + colors_[outerStart + 2 * i + 1][c]
                                            + colors_[outerStart + (2 * i + 2) % outerSize][c])
                    / 3.0f;
            }
        }
    }
    // Along each ring (not the rim): a few passes of a three-tap mean.
    std::vector<cv::Vec4f> before;
    // All rings are restricted before any smoothing, so smoothing one ring never reaches the rings
    // inside it. Each pass reads a copy taken before the pass, and the rim is not smoothed.
    for (int ring = rim - 1; ring >= 1; --ring) {
        const int start = ringStart(ring), size = ringSize(ring, levels_);
        for (int pass = 0; pass < levels_.smoothingPasses; ++pass) {
            before.assign(colors_.begin() + start, colors_.begin() + start + size);
            for (int i = 0; i < size; ++i) {
                const cv::Vec4f& previous = before[(i + size - 1) % size];
                const cv::Vec4f& next = before[(i + 1) % size];
                for (int c = 0; c < 3; ++c)
                    colors_[start + i][c] = (previous[c] + before[i][c] + next[c]) / 3.0f;
            }
        }
    }
    // The centre takes the mean of ring 1 after smoothing.
    cv::Vec4f centre(0, 0, 0, 0);
    for (int i = ringStart(1); i < ringStart(1) + ringSize(1, levels_); ++i)
        centre += colors_[i];
    for (int c = 0; c < 3; ++c)
        colors_[0][c] = centre[c] / static_cast<float>(ringSize(1, levels_));
    colorsChanged_ = true;
}

float CircularMesh::ringWeight(int ring, const Levels& levels)
{
    // Rings up to opaqueRings get g = 1 and weight 1, and the rim gets rimAlpha. Between them, 3g²
    // − 2g³ eases the fall: with 9 levels and 6 opaque rings, ring 7 has g = 0.5 and weight 0.1 +
    // 0.9 · 0.5 = 0.55.
    const float span = static_cast<float>(levels.meshLevels - 1 - levels.opaqueRings);
    const float g = 1 - std::clamp(static_cast<float>(ring - levels.opaqueRings) / span, 0.0f, 1.0f);
    return levels.rimAlpha + (1 - levels.rimAlpha) * (3 * g * g - 2 * g * g * g);
}

void CircularMesh::setMeshAlpha()
{
    colors_[0][3] = 1;
    for (int ring = 1; ring < levels_.meshLevels; ++ring) {
        const float weight = ringWeight(ring, levels_);
        for (int i = ringStart(ring); i < ringStart(ring) + ringSize(ring, levels_); ++i)
            colors_[i][3] = weight;
    }
    colorsChanged_ = true;
}

// GL

void CircularMesh::setup()
{
    // Once the vertex array exists, a second call does nothing.
    if (isSetUp())
        return;
    shader_ = std::make_shared<QBShader>(CircularMeshVsh::source(), CircularMeshFsh::source(),
        std::vector<std::string> {CircularMeshVsh::modelviewProjectionMatrix(), CircularMeshFsh::image()},
        CircularMeshVsh::attributes());
    GLuint array = 0;
    glGenVertexArraysOES(1, &array);
    vertexArray_.reset(array);
    GLuint buffers[5] = {0, 0, 0, 0, 0};
    glGenBuffers(5, buffers);
    vertexBuffer_.reset(buffers[0]);
    indexBuffer_.reset(buffers[1]);
    colorBuffer_.reset(buffers[2]);
    sourceTextureBuffer_.reset(buffers[3]);
    targetTextureBuffer_.reset(buffers[4]);
    if (!vertexArray_ || !vertexBuffer_ || !indexBuffer_ || !colorBuffer_ || !sourceTextureBuffer_
        || !targetTextureBuffer_)
        QBRaiseInternalInconsistency("Could not create the GL objects of a circular mesh");
    // Every list is marked for upload, so the new buffers receive the current CPU lists, including
    // changes made before the GL objects existed.
    verticesChanged_ = indicesChanged_ = colorsChanged_ = sourceTexCoordsChanged_ = targetTexCoordsChanged_ = true;
    updateBuffers();
}

bool CircularMesh::streamBuffer(GLuint buffer, const void* data, std::size_t bytes, const char* what)
{
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    // Passing no data first gives the buffer fresh storage of the right size before it is mapped
    // and filled.
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(bytes), nullptr, GL_STREAM_DRAW);
    void* mapped = glMapBufferOES(GL_ARRAY_BUFFER, GL_WRITE_ONLY_OES);
    // A failed map, or an unmap returning false, leaves the caller's changed flag set, so the
    // upload is tried again on the next call.
    if (!mapped) {
        QBLogError("Could not map memory for CircularMesh %s buffer", what);
        return false;
    }
    std::memcpy(mapped, data, bytes);
    return glUnmapBufferOES(GL_ARRAY_BUFFER) == GL_TRUE;
}

void CircularMesh::updateBuffers()
{
    if (!isSetUp())
        return;
    // The vertex array stays bound, so the element-buffer binding and attribute pointers set here
    // are recorded in it for draw().
    glBindVertexArrayOES(vertexArray_.get());
    // glVertexAttribPointer uses whatever buffer is bound to GL_ARRAY_BUFFER, so this must follow
    // that buffer's upload, which leaves it bound.
    auto point = [this](const char* attribute, int components) {
        const GLuint index = shader_->attributeForName(attribute);
        glVertexAttribPointer(index, components, GL_FLOAT, GL_FALSE, 0, nullptr);
        glEnableVertexAttribArray(index);
    };
    // Indices and vertices are only ever built in the constructor, so they go up once as static
    // data. The per-placement lists below are streamed.
    if (indicesChanged_) {
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer_.get());
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices_.size() * sizeof(std::uint16_t)),
            indices_.data(), GL_STATIC_DRAW);
        indicesChanged_ = false;
    }
    if (verticesChanged_) {
        glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer_.get());
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices_.size() * sizeof(cv::Vec2f)), vertices_.data(),
            GL_STATIC_DRAW);
        point(CircularMeshVsh::position(), 2);
        verticesChanged_ = false;
    }
    // The pointer is set and the flag cleared only after a successful upload.
    if (colorsChanged_ && streamBuffer(colorBuffer_.get(), colors_.data(), colors_.size() * sizeof(cv::Vec4f), "colors")) {
        point(CircularMeshVsh::color(), 4);
        colorsChanged_ = false;
    }
    if (sourceTexCoordsChanged_
        && streamBuffer(sourceTextureBuffer_.get(), sourceTexCoords_.data(), sourceTexCoords_.size() * sizeof(cv::Vec2f),
            "source texture coordinates")) {
        point(CircularMeshVsh::sourceTextureCoord(), 2);
        sourceTexCoordsChanged_ = false;
    }
    if (targetTexCoordsChanged_
        && streamBuffer(targetTextureBuffer_.get(), targetTexCoords_.data(), targetTexCoords_.size() * sizeof(cv::Vec2f),
            "target texture coordinates")) {
        point(CircularMeshVsh::targetTextureCoord(), 2);
        targetTexCoordsChanged_ = false;
    }
    glBindVertexArrayOES(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}

void CircularMesh::draw(unsigned background, const QBMatrix4& projection)
{
    if (!isSetUp())
        return;
    updateBuffers();  // a failed upload is tried again
    glUseProgram(shader_->program());
    glBindVertexArrayOES(vertexArray_.get());
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer_.get());
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, background);
    glUniform1i(static_cast<GLint>(shader_->uniformForName(CircularMeshFsh::image())), 0);
    // The disc is placed by the target model-view, while the uploaded texture coordinates locate
    // both circles in `background`.
    const QBMatrix4 mvp = projection * targetModelview_;
    glUniformMatrix4fv(static_cast<GLint>(shader_->uniformForName(CircularMeshVsh::modelviewProjectionMatrix())), 1,
        GL_FALSE, mvp.data());
    // With blending off, the drawn disc replaces the framebuffer pixels.
    glDisable(GL_BLEND);
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(indices_.size()), GL_UNSIGNED_SHORT, nullptr);
    glBindTexture(GL_TEXTURE_2D, 0);
    glBindVertexArrayOES(0);
    // The element buffer is unbound only after the vertex array, because unbinding it while the
    // array is bound would detach it from the array.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    glUseProgram(0);
}
