/*
 * Warps a texture by drawing it through a grid of triangles whose points a brush pushes about.
 * Points span a rectangle with the picture's aspect ratio and a longest side of 1, and a warp step
 * moves the inner points near a centre with a Gaussian weight, scaled down so that no triangle
 * shrinks past set limits. The constructor builds the points, texture coordinates and index band,
 * and then the GL objects. warp, undo and reset change gridData_, upload it and call
 * noteMovedRows, which rebuilds the split draw whenever the set of moved cells changes. Drawing
 * picks the rows of cells that reach the requested rectangle, then either draws whole bands of the
 * grid or draws large untouched rectangles plus only the moved cells.
 */
#include "apps/Vellora/tools/reshape/GridWarpMesh.h"

#include "common/QBKit/base/QBInternalInconsistency.h"
#include "common/QBKit/rendering/QBShader.h"
#include "common/QBKit/texture/QBTexture.h"
#include "common/QBKit/view/QBView.h"
#include "apps/Vellora/tools/reshape/ReshapeShaders.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// A 16-bit index has 65536 values, so this is the most points that a single 16-bit draw can
// address.
constexpr std::uint64_t kPointsPer16BitBand = 65536;

bool contextHas32BitIndices()
{
    // epoxy_gl_version gives the version times ten, so 30 means 3.0 or later; that version or the
    // OES extension allows GL_UNSIGNED_INT indices.
    return epoxy_gl_version() >= 30 || epoxy_has_gl_extension("GL_OES_element_index_uint");
}

float signedStep(float t, double maximum, float weight)
{
    // The magnitude is clamped to `maximum` and the sign is kept before weighting; for example, t
    // = −12, maximum 8 and weight 0.5 give −4.
    const float magnitude = std::min(std::fabs(t), static_cast<float>(maximum));
    return std::copysign(magnitude, t) * weight;
}

// The largest s in [0, 1] for which g(s) = g0 + g1 s + g2 s^2 stays >= 0 on
// [0, s], given g0 >= 0.
double firstRootOrOne(double g0, double g1, double g2)
{
    const auto g = [&](double s) { return g0 + s * (g1 + s * g2); };
    // If g(1) is already negative, g crosses zero somewhere in (0, 1).
    bool goesNegative = g(1) < 0;
    // Even with g(1) ≥ 0, a parabola that opens upward can dip below zero between 0 and 1; for
    // example, g0 = 1, g1 = −4 and g2 = 3.5 give g(1) = 0.5, but at the vertex, 4/7, g ≈ −0.14.
    if (!goesNegative && g2 > 0) {
        const double vertex = -g1 / (2 * g2);
        goesNegative = vertex > 0 && vertex < 1 && g(vertex) < 0;
    }
    if (!goesNegative)
        return 1;
    // Given g0 ≥ 0, this means g0 is 0, which leaves no room to move at all.
    if (g0 <= 0)
        return 0;
    if (g2 == 0)
        return std::clamp(-g0 / g1, 0.0, 1.0);
    // The max with 0 keeps a discriminant that rounding pushed slightly below zero from producing
    // NaN.
    const double root = std::sqrt(std::max(0.0, g1 * g1 - 4 * g2 * g0));
    // The two roots without cancellation.
    const double q = -0.5 * (g1 + (g1 >= 0 ? root : -root));
    double smallest = 1;
    // When q is 0, both candidates are q/g2, which is 0. Negative roots are skipped, and because
    // smallest starts at 1 the result never exceeds 1.
    for (const double candidate : {q / g2, q != 0 ? g0 / q : q / g2})
        if (candidate >= 0 && candidate < smallest)
            smallest = candidate;
    return smallest;
}

double cross(double ax, double ay, double bx, double by)
{
    // Twice the signed area of the triangle spanned by the vectors a and b.
    return ax * by - ay * bx;
}

}  // namespace

GridWarpMesh::GridWarpMesh(std::shared_ptr<QBTexture> texture, const QBMatrix4& modelview,
    const QBMatrix4& projection, std::uint64_t numRows, GridIndexWidth indexWidth)
    : texture_(std::move(texture)), modelview_(modelview), projection_(projection)
{
    // Every later step reads the texture's size or binds the texture, so a null texture is refused
    // at once.
    if (!texture_)
        QBRaiseInternalInconsistency("GridWarpMesh needs a texture");
    dims_ = dimsFor(texture_->size());
    size_ = gridSizeFor(texture_->size(), numRows);
    // Half the index memory and the plain ES 2.0 path wherever a grid fits
    // 16 bits (a 4:3 picture's 140 x 187 points do).
    indices32_ = indexWidth == GridIndexWidth::Automatic && size_.numGridPoints() > kPointsPer16BitBand
        && contextHas32BitIndices();
    // A band of k rows of cells uses k + 1 rows of points, so (k + 1) × numCols must not exceed
    // 65536; for example, 300 columns give 65536/300 − 1 = 217 rows of cells, whose highest index
    // is 218 × 300 − 1 = 65399.
    cellRowsPerDraw_ = indices32_ ? size_.numRows - 1
                                  : std::min(size_.numRows - 1, kPointsPer16BitBand / size_.numCols - 1);
    // setupMesh must run first, because setupGL uploads the gridData_, texCoordsData_ and
    // indicesData_ that it fills.
    setupMesh();
    setupGL();
}

GridWarpMesh::~GridWarpMesh() = default;

QBSize GridWarpMesh::dimsFor(QBSize textureSize)
{
    const double aspect = textureSize.width / textureSize.height;
    // The longer side becomes 1: a 4:3 texture gives {1, 0.75}, and a 3:4 texture gives {0.75, 1}.
    return aspect > 1 ? QBSize {1, 1 / aspect} : QBSize {aspect, 1};
}

GridSize GridWarpMesh::gridSizeFor(QBSize textureSize, std::uint64_t numRows)
{
    const double aspect = textureSize.width / textureSize.height;
    // Columns follow the aspect ratio; a 4:3 picture with 140 rows gives lround(186.67) = 187
    // columns.
    const long columns = std::lround(aspect * static_cast<double>(numRows));
    GridSize size;
    size.numRows = std::max<std::uint64_t>(numRows, 2);
    // Fewer than 3 columns become 2 and the count is capped at kMaximumColumns; rows are at least
    // 2, so every step below divides by at least 1.
    size.numCols = columns < 3 ? 2 : std::min<std::uint64_t>(static_cast<std::uint64_t>(columns), kMaximumColumns);
    return size;
}

std::uint64_t GridWarpMesh::drawCallsForWholeGrid() const
{
    const std::uint64_t cellRows = size_.numRows - 1;
    // A rounded-up division; for example, 139 rows of cells at 217 per draw need 1 call. On the
    // 32-bit path cellRowsPerDraw_ is every row, so the answer is always 1.
    return (cellRows + cellRowsPerDraw_ - 1) / cellRowsPerDraw_;
}

float GridWarpMesh::distanceSquaredFrom(QBPoint a, QBPoint b)
{
    const float dx = static_cast<float>(a.x) - static_cast<float>(b.x);
    const float dy = static_cast<float>(a.y) - static_cast<float>(b.y);
    return dx * dx + dy * dy;
}

// Building

void GridWarpMesh::setupMesh()
{
    const std::uint64_t rows = size_.numRows, cols = size_.numCols;
    const float width = static_cast<float>(dims_.width), height = static_cast<float>(dims_.height);
    // gridSizeFor guarantees at least two rows and two columns, so neither divisor is zero.
    const float stepX = width / static_cast<float>(cols - 1), stepY = height / static_cast<float>(rows - 1);
    // Points are stored interleaved as x, y, so point (r, c) sits at floats 2 × (r × cols + c).
    gridData_.resize(2 * size_.numGridPoints());
    texCoordsData_.resize(gridData_.size());
    for (std::uint64_t r = 0; r < rows; ++r) {
        for (std::uint64_t c = 0; c < cols; ++c) {
            const std::uint64_t i = 2 * (r * cols + c);
            const float x = stepX * static_cast<float>(c), y = stepY * static_cast<float>(r);
            gridData_[i] = x;
            gridData_[i + 1] = y;
            // Texture coordinates run from 0 to 1 across the grid and never change after this.
            texCoordsData_[i] = x / width;
            texCoordsData_[i + 1] = y / height;
        }
    }
    // The untouched grid, kept for reset, for the bottom of the undo history, for detecting moved
    // points and for the untouched rectangles' vertices.
    originalGridData_ = gridData_;
    // Displacements stay zero between warp steps; warp writes into them and clears them again.
    displacement_.assign(gridData_.size(), 0.0f);
    movedPoints_.assign(rows, Span {});
    movedCells_.assign(rows - 1, Span {});
    // Each cell is split into two triangles of area stepX × stepY / 2, so a triangle's doubled
    // area is stepX × stepY.
    undeformedDoubledArea_ = static_cast<double>(stepX) * static_cast<double>(stepY);

    // With 16-bit indices the first band's indices, counted from its first
    // point, serve every band: each is drawn with the attributes pointed at
    // its first row.
    const std::uint64_t cellRows = indices32_ ? rows - 1 : cellRowsPerDraw_;
    indicesData_.clear();
    indicesData_.reserve(6 * cellRows * (cols - 1));
    for (std::uint64_t r = 0; r < cellRows; ++r) {
        for (std::uint64_t c = 0; c + 1 < cols; ++c) {
            const auto p = static_cast<std::uint32_t>(r * cols + c);
            const auto C = static_cast<std::uint32_t>(cols);
            // Each cell becomes the triangles (top-left, top-right, bottom-right) and (top-left,
            // bottom-right, bottom-left). The orientation checks and the split draw use this same
            // split.
            for (const std::uint32_t index : {p, p + 1, p + C + 1, p, p + C + 1, p + C})
                indicesData_.push_back(index);
        }
    }
}

void GridWarpMesh::setupGL()
{
    shader_ = std::make_shared<QBShader>(ReshapeMeshVsh::source(), ReshapeMeshFsh::source(),
        std::vector<std::string> {ReshapeMeshVsh::modelview(), ReshapeMeshVsh::projection(), ReshapeMeshFsh::texture()},
        ReshapeMeshVsh::attributes());

    GLuint names[5] = {0, 0, 0, 0, 0};
    GLuint vertexArrays[2] = {0, 0};
    // One vertex array serves the grid and the other serves the untouched rectangles, so drawSplit
    // can switch between them with a single bind each.
    glGenVertexArraysOES(2, vertexArrays);
    vertexArray_.reset(vertexArrays[0]);
    untouchedVertexArray_.reset(vertexArrays[1]);
    glGenBuffers(5, names);
    vertexBuffer_.reset(names[0]);
    textureCoordsBuffer_.reset(names[1]);
    indexBuffer_.reset(names[2]);
    movedIndexBuffer_.reset(names[3]);
    untouchedBuffer_.reset(names[4]);
    if (!vertexArray_ || !vertexBuffer_ || !textureCoordsBuffer_ || !indexBuffer_ || !untouchedVertexArray_
        || !movedIndexBuffer_ || !untouchedBuffer_)
        QBRaiseInternalInconsistency("Could not create the GL objects of the warp grid");

    glBindVertexArrayOES(vertexArray_.get());
    glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer_.get());
    // Position data is dynamic because warps rewrite it; texture coordinates and indices are
    // uploaded once.
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(gridData_.size() * sizeof(float)), gridData_.data(),
        GL_DYNAMIC_DRAW);
    glBindBuffer(GL_ARRAY_BUFFER, textureCoordsBuffer_.get());
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(texCoordsData_.size() * sizeof(float)),
        texCoordsData_.data(), GL_STATIC_DRAW);
    // The element buffer binding is stored in the bound vertex array, so this makes indexBuffer_
    // part of vertexArray_.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer_.get());
    if (indices32_) {
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indicesData_.size() * sizeof(std::uint32_t)),
            indicesData_.data(), GL_STATIC_DRAW);
    } else {
        // The narrowing does not lose anything, because cellRowsPerDraw_ keeps every index in the
        // band below 65536.
        const std::vector<std::uint16_t> shortIndices(indicesData_.begin(), indicesData_.end());
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(shortIndices.size() * sizeof(std::uint16_t)),
            shortIndices.data(), GL_STATIC_DRAW);
    }
    // Records attribute pointers at row 0 in vertexArray_; the 32-bit path never moves them.
    pointAttributesAtRow(0);

    // The untouched rectangles: position and texture coordinate interleaved.
    glBindVertexArrayOES(untouchedVertexArray_.get());
    glBindBuffer(GL_ARRAY_BUFFER, untouchedBuffer_.get());
    const GLuint position = shader_->attributeForName(ReshapeMeshVsh::position());
    const GLuint texcoord = shader_->attributeForName(ReshapeMeshVsh::texcoord());
    // Each vertex has 4 floats (16 bytes): the position, then the texture coordinate at an offset
    // of 8 bytes.
    glVertexAttribPointer(position, 2, GL_FLOAT, GL_FALSE, 4 * sizeof(float), nullptr);
    glEnableVertexAttribArray(position);
    glVertexAttribPointer(texcoord, 2, GL_FLOAT, GL_FALSE, 4 * sizeof(float),
        reinterpret_cast<const void*>(2 * sizeof(float)));
    glEnableVertexAttribArray(texcoord);
    // The vertex array is unbound before the buffers, because unbinding the element buffer while a
    // vertex array is bound would detach it from that array.
    glBindVertexArrayOES(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    // No cell has moved yet, so the untouched rectangles cover the whole grid and no moved indices
    // are drawn.
    rebuildSplitDraw();
}

void GridWarpMesh::pointAttributesAtRow(std::uint64_t row)
{
    // With the vertex array bound: both attributes start at `row`.
    const auto offset = reinterpret_cast<const void*>(static_cast<std::uintptr_t>(row * size_.numCols * 2 * sizeof(float)));
    const GLuint position = shader_->attributeForName(ReshapeMeshVsh::position());
    const GLuint texcoord = shader_->attributeForName(ReshapeMeshVsh::texcoord());
    glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer_.get());
    glVertexAttribPointer(position, 2, GL_FLOAT, GL_FALSE, 0, offset);
    glEnableVertexAttribArray(position);
    glBindBuffer(GL_ARRAY_BUFFER, textureCoordsBuffer_.get());
    glVertexAttribPointer(texcoord, 2, GL_FLOAT, GL_FALSE, 0, offset);
    glEnableVertexAttribArray(texcoord);
}

// Uploads

void GridWarpMesh::updateVertexBuffer()
{
    updateVertexBufferWith(gridData_);
}

void GridWarpMesh::updateVertexBufferWith(const Grid& points)
{
    // Only a grid with the same number of floats can be drawn with the existing index buffers.
    if (points.size() != gridData_.size())
        QBRaiseInternalInconsistency("A grid of %zu floats cannot replace one of %zu", points.size(), gridData_.size());
    glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer_.get());
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(points.size() * sizeof(float)), points.data(),
        GL_DYNAMIC_DRAW);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    // The split draw knows which cells of the grid moved, not of other points.
    uploadedGridIsCurrent_ = &points == &gridData_;
}

void GridWarpMesh::uploadRows(std::uint64_t firstRow, std::uint64_t rowCount)
{
    // Offsets are counted in floats: with 300 columns, rows 10 to 12 start at float 6000 and span
    // 1800 floats.
    const std::uint64_t first = 2 * firstRow * size_.numCols;
    const std::uint64_t count = 2 * rowCount * size_.numCols;
    glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer_.get());
    glBufferSubData(GL_ARRAY_BUFFER, static_cast<GLintptr>(first * sizeof(float)),
        static_cast<GLsizeiptr>(count * sizeof(float)), gridData_.data() + first);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}

// Warping

GridWarpMesh::DisplacementFunction GridWarpMesh::getWarpOneDirectionBlock(const WarpParams& params) const
{
    const float scaling = static_cast<float>(params.brushParams.translationScaling);
    const double maximum = params.brushParams.maxTranslationValue;
    // The translation is scaled once here; the lambda captures by value, so it does not depend on
    // params after it is returned.
    const float tx = params.translation[0] * scaling, ty = params.translation[1] * scaling;
    return [=](float x, float y, float weight) -> std::array<float, 2> {
        // Every point receives the same clamped step, weighted by its distance from the centre;
        // for example, a translation of (10, 0), scaling 1, maximum 8 and weight 0.5 move a point
        // 4 to the right.
        return {x + signedStep(tx, maximum, weight), y + signedStep(ty, maximum, weight)};
    };
}

GridWarpMesh::DisplacementFunction GridWarpMesh::getWarpScaleBlock(const WarpParams& params) const
{
    const float scaling = static_cast<float>(params.brushParams.translationScaling);
    const double maximum = params.brushParams.maxTranslationValue;
    const float amount = static_cast<float>(params.amount);
    const float cx = static_cast<float>(params.center.x), cy = static_cast<float>(params.center.y);
    return [=](float x, float y, float weight) -> std::array<float, 2> {
        // The step is proportional to the point's offset from the centre: a positive amount pushes
        // points away from it and a negative one pulls them in. For example, amount 0.1 at 20 to
        // the right with scaling 1 gives 2 × weight.
        return {x + signedStep(amount * (x - cx) * scaling, maximum, weight),
            y + signedStep(amount * (y - cy) * scaling, maximum, weight)};
    };
}

QBRect GridWarpMesh::warp(WarpKind kind, const WarpParams& params)
{
    // It is reset first, so every early return reports a full step.
    lastStepScale_ = 1;
    const float sigma = static_cast<float>(params.brushParams.sigma);
    // !(sigma > 0) also rejects NaN. A grid needs at least three rows and three columns to have
    // any inner point that can move.
    if (!(sigma > 0) || size_.numRows < 3 || size_.numCols < 3)
        return QBRect::null();
    const DisplacementFunction move =
        kind == WarpKind::OneDirection ? getWarpOneDirectionBlock(params) : getWarpScaleBlock(params);
    // cutoff is compared with squared distances, so points beyond it would have weights below
    // exp(−kFalloffCutoff).
    const float cutoff = sigma * kFalloffCutoff;
    const float cx = static_cast<float>(params.center.x), cy = static_cast<float>(params.center.y);
    const std::uint64_t rows = size_.numRows, cols = size_.numCols;

    std::uint64_t firstRow = rows, lastRow = 0, firstCol = cols, lastCol = 0;
    // Border rows and columns are skipped, so the edges of the picture never move.
    for (std::uint64_t r = 1; r + 1 < rows; ++r) {
        for (std::uint64_t c = 1; c + 1 < cols; ++c) {
            const std::uint64_t i = 2 * (r * cols + c);
            const float x = gridData_[i], y = gridData_[i + 1];
            const float dx = x - cx, dy = y - cy;
            const float d2 = dx * dx + dy * dy;
            if (d2 > cutoff)
                continue;
            const auto moved = move(x, y, std::exp(-d2 / sigma));
            const float mx = moved[0] - x, my = moved[1] - y;
            if (mx == 0 && my == 0)
                continue;
            // Displacements are only collected in this pass, so that the whole step can be scaled
            // by one factor before any point moves.
            displacement_[i] = mx;
            displacement_[i + 1] = my;
            firstRow = std::min(firstRow, r);
            lastRow = std::max(lastRow, r);
            firstCol = std::min(firstCol, c);
            lastCol = std::max(lastCol, c);
        }
    }
    if (firstRow > lastRow)
        return QBRect::null();

    // Cells with a moved corner lie one row and column before the moved
    // block up to its last row and column.
    lastStepScale_ = stepScaleKeepingOrientation(firstRow - 1, lastRow, firstCol - 1, lastCol);
    // The bounds before the move include the neighbouring points, because every cell with a moved
    // corner changes on screen.
    const QBRect before = boundsOfBlock(firstRow - 1, lastRow + 1, firstCol - 1, lastCol + 1);
    const float scale = static_cast<float>(lastStepScale_);
    for (std::uint64_t r = firstRow; r <= lastRow; ++r) {
        for (std::uint64_t c = firstCol; c <= lastCol; ++c) {
            const std::uint64_t i = 2 * (r * cols + c);
            // Every collected displacement is multiplied by the same factor, so the step keeps its
            // shape; a factor of 0 leaves the points where they were.
            if (scale < 1) {
                gridData_[i] += scale * displacement_[i];
                gridData_[i + 1] += scale * displacement_[i + 1];
            } else {
                gridData_[i] += displacement_[i];
                gridData_[i + 1] += displacement_[i + 1];
            }
            displacement_[i] = 0;
            displacement_[i + 1] = 0;
        }
    }
    // A zero scale moved nothing, so nothing is uploaded and the dirty rectangle is null.
    if (lastStepScale_ <= 0)
        return QBRect::null();
    uploadRows(firstRow, lastRow - firstRow + 1);
    noteMovedRows(firstRow, lastRow);
    // The union of the old and new bounds covers both where the cells were and where they are now.
    return before.unionWith(boundsOfBlock(firstRow - 1, lastRow + 1, firstCol - 1, lastCol + 1));
}

double GridWarpMesh::stepScaleKeepingOrientation(std::uint64_t firstRow, std::uint64_t lastRow,
    std::uint64_t firstCol, std::uint64_t lastCol) const
{
    const std::uint64_t cols = size_.numCols;
    // These limits keep p + cols + 1 inside the grid: the last row and column of cells are numRows
    // − 2 and numCols − 2.
    lastRow = std::min(lastRow, size_.numRows - 2);
    lastCol = std::min(lastCol, cols - 2);
    const double floor = kMinimumAreaOfUndeformed * undeformedDoubledArea_;
    double scale = 1;
    // One triangle's limit: its doubled signed area after the step scaled by
    // s is A0 + A1 s + A2 s^2 (positions move linearly with s).
    const auto limit = [&](std::uint64_t a, std::uint64_t b, std::uint64_t c) {
        const float* p = gridData_.data();
        const float* d = displacement_.data();
        // A triangle whose corners all have zero displacement cannot change, so it sets no limit.
        if (d[2 * a] == 0 && d[2 * a + 1] == 0 && d[2 * b] == 0 && d[2 * b + 1] == 0 && d[2 * c] == 0
            && d[2 * c + 1] == 0)
            return 1.0;
        const double e1x = double(p[2 * b]) - p[2 * a], e1y = double(p[2 * b + 1]) - p[2 * a + 1];
        const double e2x = double(p[2 * c]) - p[2 * a], e2y = double(p[2 * c + 1]) - p[2 * a + 1];
        const double f1x = double(d[2 * b]) - d[2 * a], f1y = double(d[2 * b + 1]) - d[2 * a + 1];
        const double f2x = double(d[2 * c]) - d[2 * a], f2y = double(d[2 * c + 1]) - d[2 * a + 1];
        const double a0 = cross(e1x, e1y, e2x, e2y);
        const double a1 = cross(e1x, e1y, f2x, f2y) + cross(f1x, f1y, e2x, e2y);
        // With corners a + s·d, the area is cross(e1 + s·f1, e2 + s·f2), which gives a0 +
        // s(cross(e1, f2) + cross(f1, e2)) + s²·cross(f1, f2).
        const double a2 = cross(f1x, f1y, f2x, f2y);
        // A triangle must keep at least kMinimumAreaKeptPerStep of its current area, and it may
        // not drop below the floor unless it is already there; one at or under the floor gets a
        // target equal to its own area, so it can grow but not shrink.
        const double target = std::max(kMinimumAreaKeptPerStep * a0, std::min(a0, floor));
        const double slack = a0 - target;
        // A triangle that is already wrong cannot be mended by holding the
        // others back.
        if (slack < 0)
            return 1.0;
        // The largest fraction of the step for which the area stays at or above the target.
        return firstRootOrOne(slack, a1, a2);
    };
    for (std::uint64_t r = firstRow; r <= lastRow; ++r) {
        for (std::uint64_t c = firstCol; c <= lastCol; ++c) {
            const std::uint64_t p = r * cols + c;
            scale = std::min(scale, limit(p, p + 1, p + cols + 1));
            scale = std::min(scale, limit(p, p + cols + 1, p + cols));
            // No positive step is possible, so the remaining cells need not be checked.
            if (scale <= 0)
                return 0;
        }
    }
    return scale;
}

QBRect GridWarpMesh::boundsOfBlock(std::uint64_t firstRow, std::uint64_t lastRow, std::uint64_t firstCol,
    std::uint64_t lastCol) const
{
    lastRow = std::min(lastRow, size_.numRows - 1);
    lastCol = std::min(lastCol, size_.numCols - 1);
    float minX = std::numeric_limits<float>::max(), minY = minX;
    float maxX = std::numeric_limits<float>::lowest(), maxY = maxX;
    for (std::uint64_t r = firstRow; r <= lastRow; ++r) {
        for (std::uint64_t c = firstCol; c <= lastCol; ++c) {
            const std::uint64_t i = 2 * (r * size_.numCols + c);
            minX = std::min(minX, gridData_[i]);
            maxX = std::max(maxX, gridData_[i]);
            minY = std::min(minY, gridData_[i + 1]);
            maxY = std::max(maxY, gridData_[i + 1]);
        }
    }
    // The rectangle is in grid units: origin, then width and height.
    return {minX, minY, double(maxX) - minX, double(maxY) - minY};
}

std::size_t GridWarpMesh::invertedTriangleCount() const
{
    const std::uint64_t cols = size_.numCols;
    const auto area = [&](std::uint64_t a, std::uint64_t b, std::uint64_t c) {
        const float* p = gridData_.data();
        return cross(double(p[2 * b]) - p[2 * a], double(p[2 * b + 1]) - p[2 * a + 1], double(p[2 * c]) - p[2 * a],
            double(p[2 * c + 1]) - p[2 * a + 1]);
    };
    std::size_t count = 0;
    for (std::uint64_t r = 0; r + 1 < size_.numRows; ++r) {
        for (std::uint64_t c = 0; c + 1 < cols; ++c) {
            const std::uint64_t p = r * cols + c;
            // A triangle with zero area is counted as well as one that is inverted.
            count += area(p, p + 1, p + cols + 1) <= 0;
            count += area(p, p + cols + 1, p + cols) <= 0;
        }
    }
    return count;
}

// History

void GridWarpMesh::addToUndo()
{
    // The stack is created on first use and holds at most kUndoDepth grids.
    if (!undoStack_)
        undoStack_ = std::make_unique<QBBoundedStack<Grid>>(kUndoDepth);
    undoStack_->push(gridData_);
}

bool GridWarpMesh::canUndo() const
{
    return undoStack_ && undoStack_->count() > 0;
}

void GridWarpMesh::undo()
{
    if (!canUndo())
        return;
    auto popped = undoStack_->pop();
    // The last entry may be a deformed grid when older ones were dropped:
    // the end of the history is always the undeformed picture.
    if (undoStack_->count() > 0)
        gridData_ = std::move(*popped);
    else
        gridData_ = originalGridData_;
    // The whole grid may differ, so all of it is uploaded and every row's moved span is
    // recomputed.
    updateVertexBuffer();
    noteMovedRows(0, size_.numRows - 1);
}

void GridWarpMesh::reset()
{
    gridData_ = originalGridData_;
    updateVertexBuffer();
    noteMovedRows(0, size_.numRows - 1);
}

// What the split draw draws

void GridWarpMesh::noteMovedRows(std::uint64_t firstRow, std::uint64_t lastRow)
{
    const std::uint64_t cols = size_.numCols;
    // For each row of points, the columns that differ from the original in either coordinate,
    // compared exactly.
    for (std::uint64_t r = firstRow; r <= lastRow; ++r) {
        const float* now = gridData_.data() + 2 * r * cols;
        const float* start = originalGridData_.data() + 2 * r * cols;
        Span span;
        for (std::uint64_t c = 0; c < cols; ++c) {
            if (now[2 * c] != start[2 * c] || now[2 * c + 1] != start[2 * c + 1]) {
                if (span.empty())
                    span.first = c;
                span.last = c;
            }
        }
        movedPoints_[r] = span;
    }
    // A cell moves with any of its corners: cells first - 1 .. last of the
    // points' columns, in the rows of cells above and below the points.
    // Strokes mostly go on over cells already moved: the draw lists stay.
    bool changed = false;
    // Row of cells q lies between point rows q and q + 1, so changed point rows firstRow to
    // lastRow affect cell rows firstRow − 1 to lastRow, capped at the last row of cells.
    for (std::uint64_t q = firstRow > 0 ? firstRow - 1 : 0; q <= std::min(lastRow, size_.numRows - 2); ++q) {
        const Span& above = movedPoints_[q];
        const Span& below = movedPoints_[q + 1];
        Span cells;
        if (!above.empty() || !below.empty()) {
            const std::uint64_t first = above.empty() ? below.first : below.empty() ? above.first : std::min(above.first, below.first);
            const std::uint64_t last = above.empty() ? below.last : below.empty() ? above.last : std::max(above.last, below.last);
            // For example, moved points in columns 5 to 9 make cells 4 to 9 move, with the last
            // cell capped at cols − 2.
            cells.first = first > 0 ? first - 1 : 0;
            cells.last = std::min(last, cols - 2);
        }
        if (cells.empty() != movedCells_[q].empty()
            || (!cells.empty() && (cells.first != movedCells_[q].first || cells.last != movedCells_[q].last))) {
            movedCells_[q] = cells;
            changed = true;
        }
    }
    // The split draw is rebuilt only when some row's moved cells really changed, which keeps
    // strokes over cells that were already moved cheap.
    if (changed)
        rebuildSplitDraw();
}

std::uint64_t GridWarpMesh::movedCellCount() const
{
    std::uint64_t count = 0;
    for (const Span& span : movedCells_)
        count += span.empty() ? 0 : span.last - span.first + 1;
    return count;
}

void GridWarpMesh::coverUntouched(const std::vector<std::uint64_t>& lengths, std::uint64_t rowBegin,
    std::uint64_t rowEnd, std::uint64_t start, bool fromLeft)
{
    // Rows rowBegin..rowEnd - 1 have untouched cells from `start` to their
    // length (counted from the side): the widest rectangle they share, then
    // the same for each run of rows that reaches further. Large rectangles
    // first, at most one per row and side.
    std::uint64_t shared = lengths[rowBegin];
    // For example, left lengths [5, 3, 7] from start 0 give one rectangle over rows 0 to 2 and
    // cells 0 to 2; the recursion then adds row 0 with cells 3 to 4 and row 2 with cells 3 to 6.
    for (std::uint64_t r = rowBegin + 1; r < rowEnd; ++r)
        shared = std::min(shared, lengths[r]);
    if (shared > start) {
        const std::uint64_t cellCols = size_.numCols - 1;
        // The right side is mirrored: a length L counted from the right covers cells cellCols − L
        // to cellCols − 1 − start.
        untouchedRects_.push_back(fromLeft ? CellRect {rowBegin, rowEnd - 1, start, shared - 1}
                                           : CellRect {rowBegin, rowEnd - 1, cellCols - shared, cellCols - 1 - start});
    }
    for (std::uint64_t r = rowBegin; r < rowEnd;) {
        if (lengths[r] <= shared) {
            ++r;
            continue;
        }
        std::uint64_t runEnd = r + 1;
        while (runEnd < rowEnd && lengths[runEnd] > shared)
            ++runEnd;
        coverUntouched(lengths, r, runEnd, shared, fromLeft);
        r = runEnd;
    }
}

void GridWarpMesh::rebuildSplitDraw()
{
    const std::uint64_t cols = size_.numCols, cellRows = size_.numRows - 1, cellCols = cols - 1;

    // The moved cells, row after row, as the grid's index buffer has them.
    std::vector<std::uint32_t> moved;
    // Prefix offsets: the indices for cell row q are movedIndexStart_[q] up to movedIndexStart_[q
    // + 1], so any run of rows is one contiguous range.
    movedIndexStart_.assign(cellRows + 1, 0);
    for (std::uint64_t q = 0; q < cellRows; ++q) {
        movedIndexStart_[q] = moved.size();
        const Span& span = movedCells_[q];
        if (span.empty())
            continue;
        // On the 16-bit path, indices are counted from the band's first row, to match
        // pointAttributesAtRow(bandRow) in drawSplit; for example, with 217 rows per band, row 300
        // is row 83 of the band that starts at 217.
        const std::uint64_t bandRow = indices32_ ? 0 : q / cellRowsPerDraw_ * cellRowsPerDraw_;
        const auto C = static_cast<std::uint32_t>(cols);
        for (std::uint64_t c = span.first; c <= span.last; ++c) {
            const auto p = static_cast<std::uint32_t>((q - bandRow) * cols + c);
            for (const std::uint32_t index : {p, p + 1, p + C + 1, p, p + C + 1, p + C})
                moved.push_back(index);
        }
    }
    movedIndexStart_[cellRows] = moved.size();
    glBindVertexArrayOES(vertexArray_.get());
    // Because vertexArray_ is bound, this replaces indexBuffer_ as its element buffer;
    // drawWholeGrid therefore binds indexBuffer_ again before drawing.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, movedIndexBuffer_.get());
    if (indices32_) {
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(moved.size() * sizeof(std::uint32_t)),
            moved.data(), GL_DYNAMIC_DRAW);
    } else {
        const std::vector<std::uint16_t> shortIndices(moved.begin(), moved.end());
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(shortIndices.size() * sizeof(std::uint16_t)),
            shortIndices.data(), GL_DYNAMIC_DRAW);
    }
    glBindVertexArrayOES(0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);

    // The untouched cells left of each row's moved ones (all of a row
    // without any), then those right of them.
    untouchedRects_.clear();
    std::vector<std::uint64_t> lengths(cellRows);
    for (std::uint64_t q = 0; q < cellRows; ++q)
        lengths[q] = movedCells_[q].empty() ? cellCols : movedCells_[q].first;
    coverUntouched(lengths, 0, cellRows, 0, true);
    for (std::uint64_t q = 0; q < cellRows; ++q)
        lengths[q] = movedCells_[q].empty() ? 0 : cellCols - 1 - movedCells_[q].last;
    coverUntouched(lengths, 0, cellRows, 0, false);

    // Each rectangle as its cells are split: (TL, TR, BR) and (TL, BR, BL),
    // at the corners' own points.
    std::vector<float> vertices;
    vertices.reserve(untouchedRects_.size() * 6 * 4);
    for (const CellRect& rect : untouchedRects_) {
        // A rectangle of cells from firstRow to lastRow and firstCol to lastCol uses the points of
        // rows firstRow to lastRow + 1 and columns firstCol to lastCol + 1.
        const std::uint64_t tl = rect.firstRow * cols + rect.firstCol, tr = rect.firstRow * cols + rect.lastCol + 1;
        const std::uint64_t bl = (rect.lastRow + 1) * cols + rect.firstCol, br = (rect.lastRow + 1) * cols + rect.lastCol + 1;
        for (const std::uint64_t point : {tl, tr, br, tl, br, bl}) {
            // The corners of untouched cells have not moved, so their original positions are their
            // current ones.
            vertices.push_back(originalGridData_[2 * point]);
            vertices.push_back(originalGridData_[2 * point + 1]);
            vertices.push_back(texCoordsData_[2 * point]);
            vertices.push_back(texCoordsData_[2 * point + 1]);
        }
    }
    glBindBuffer(GL_ARRAY_BUFFER, untouchedBuffer_.get());
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(float)), vertices.data(),
        GL_DYNAMIC_DRAW);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}

// Drawing

QBRect GridWarpMesh::contentRectForGridRect(const QBRect& gridRect, double contentScale) const
{
    if (gridRect.isNull())
        return QBRect::null();
    const QBRect content = modelview_.transformRect(gridRect);
    // Whole pixels, and one more on each side for the rasteriser's rounding.
    const double x0 = std::floor(content.x * contentScale) - 1, y0 = std::floor(content.y * contentScale) - 1;
    const double x1 = std::ceil(content.maxX() * contentScale) + 1, y1 = std::ceil(content.maxY() * contentScale) + 1;
    return {x0 / contentScale, y0 / contentScale, (x1 - x0) / contentScale, (y1 - y0) / contentScale};
}

void GridWarpMesh::qbViewDrawInRect(QBView& view, const QBRect& rect)
{
    drawInRect(rect, view.contentScaleFactor());
}

void GridWarpMesh::drawInRect(const QBRect& contentRect, double contentScale)
{
    // An empty rectangle, or a scale that is zero, negative or NaN, draws nothing.
    if (contentRect.isEmpty() || !(contentScale > 0))
        return;
    bool invertible = false;
    // The requested rectangle is taken into grid space, so that it can be compared with the
    // points' positions.
    const QBRect gridRect = modelview_.inverse(&invertible).transformRect(contentRect);
    if (!invertible)
        return;

    // The rows of cells that reach into the rectangle, wherever the warp has
    // taken their points.
    const std::uint64_t rows = size_.numRows, cols = size_.numCols;
    std::vector<float> rowTop(rows), rowBottom(rows);
    for (std::uint64_t r = 0; r < rows; ++r) {
        const float* y = gridData_.data() + 2 * r * cols + 1;
        float top = y[0], bottom = y[0];
        for (std::uint64_t c = 1; c < cols; ++c) {
            top = std::min(top, y[2 * c]);
            bottom = std::max(bottom, y[2 * c]);
        }
        rowTop[r] = top;
        rowBottom[r] = bottom;
    }
    std::uint64_t firstCellRow = rows, lastCellRow = 0;
    for (std::uint64_t r = 0; r + 1 < rows; ++r) {
        // A row of cells extends over the full vertical extent of both of its rows of points.
        const double top = std::min(rowTop[r], rowTop[r + 1]), bottom = std::max(rowBottom[r], rowBottom[r + 1]);
        if (bottom >= gridRect.y && top <= gridRect.maxY()) {
            firstCellRow = std::min(firstCellRow, r);
            lastCellRow = r;
        }
    }
    // No row of cells reaches the rectangle.
    if (firstCellRow > lastCellRow)
        return;

    glUseProgram(shader_->program());
    glUniformMatrix4fv(static_cast<GLint>(shader_->uniformForName(ReshapeMeshVsh::modelview())), 1, GL_FALSE,
        modelview_.data());
    glUniformMatrix4fv(static_cast<GLint>(shader_->uniformForName(ReshapeMeshVsh::projection())), 1, GL_FALSE,
        projection_.data());
    glActiveTexture(GL_TEXTURE0);
    texture_->bind();
    glUniform1i(static_cast<GLint>(shader_->uniformForName(ReshapeMeshFsh::texture())), 0);
    // The grid covers the whole content: what it draws replaces what was
    // there, so a second render over the same place gives the same pixels.
    glDisable(GL_BLEND);
    const GLint x0 = static_cast<GLint>(std::floor(contentRect.x * contentScale));
    const GLint y0 = static_cast<GLint>(std::floor(contentRect.y * contentScale));
    const GLint x1 = static_cast<GLint>(std::ceil(contentRect.maxX() * contentScale));
    const GLint y1 = static_cast<GLint>(std::ceil(contentRect.maxY() * contentScale));
    glEnable(GL_SCISSOR_TEST);
    // The scissor keeps every draw below, including the whole untouched rectangles, to the pixels
    // of the requested rectangle.
    glScissor(x0, y0, x1 - x0, y1 - y0);

    // The split path is used only when the buffer holds gridData_, because its lists describe
    // gridData_'s moved cells.
    if (drawPath_ == DrawPath::Split && uploadedGridIsCurrent_)
        drawSplit(firstCellRow, lastCellRow);
    else
        drawWholeGrid(firstCellRow, lastCellRow);
    glBindVertexArrayOES(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glDisable(GL_SCISSOR_TEST);
    texture_->unbind();
}

void GridWarpMesh::drawWholeGrid(std::uint64_t firstCellRow, std::uint64_t lastCellRow)
{
    glBindVertexArrayOES(vertexArray_.get());
    // rebuildSplitDraw may have left movedIndexBuffer_ in the vertex array, so the full index
    // buffer is bound again.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer_.get());
    const auto indicesPerCellRow = static_cast<GLsizei>(6 * (size_.numCols - 1));
    if (indices32_) {
        // The byte offset of the first requested row of cells within the index buffer; one call
        // then draws every row up to lastCellRow.
        const auto offset = reinterpret_cast<const void*>(
            static_cast<std::uintptr_t>(firstCellRow * indicesPerCellRow * sizeof(std::uint32_t)));
        glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(lastCellRow - firstCellRow + 1) * indicesPerCellRow,
            GL_UNSIGNED_INT, offset);
    } else {
        for (std::uint64_t r = firstCellRow; r <= lastCellRow; r += cellRowsPerDraw_) {
            const std::uint64_t band = std::min(cellRowsPerDraw_, lastCellRow - r + 1);
            // Pointing the attributes at row r lets the first band's indices, counted from 0,
            // address this band's points.
            pointAttributesAtRow(r);
            // The last band may be shorter than cellRowsPerDraw_; for example, rows 200 to 250
            // with 217 per band are drawn as one band of 51 rows.
            glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(band) * indicesPerCellRow, GL_UNSIGNED_SHORT, nullptr);
        }
    }
}

void GridWarpMesh::drawSplit(std::uint64_t firstCellRow, std::uint64_t lastCellRow)
{
    // The untouched rectangles all at once: the scissor keeps them to the
    // rectangle asked for.
    if (!untouchedRects_.empty()) {
        glBindVertexArrayOES(untouchedVertexArray_.get());
        // Six vertices per rectangle, matching the two triangles that rebuildSplitDraw wrote for
        // each.
        glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(6 * untouchedRects_.size()));
    }
    // The moved cells of the rows asked for, one call per band of rows.
    glBindVertexArrayOES(vertexArray_.get());
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, movedIndexBuffer_.get());
    const std::size_t indexSize = indices32_ ? sizeof(std::uint32_t) : sizeof(std::uint16_t);
    for (std::uint64_t q = firstCellRow; q <= lastCellRow;) {
        // The band that contains q. On the 32-bit path cellRowsPerDraw_ covers every row, so
        // bandRow is 0 and the loop makes one call.
        const std::uint64_t bandRow = q / cellRowsPerDraw_ * cellRowsPerDraw_;
        const std::uint64_t end = std::min(lastCellRow + 1, bandRow + cellRowsPerDraw_);
        // Because movedIndexStart_ holds prefix offsets, the moved cells of rows q to end − 1 form
        // one contiguous range; rows with no moved cells add nothing to it.
        const std::uint64_t begin = movedIndexStart_[q], count = movedIndexStart_[end] - begin;
        if (count > 0) {
            if (!indices32_)
                pointAttributesAtRow(bandRow);
            glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(count), indices32_ ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT,
                reinterpret_cast<const void*>(static_cast<std::uintptr_t>(begin * indexSize)));
        }
        q = end;
    }
}
