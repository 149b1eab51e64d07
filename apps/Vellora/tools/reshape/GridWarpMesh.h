#pragma once
// The picture as a texture on a dense regular grid of triangles, warped by
// moving the grid points. A warp step moves the points near a centre with a
// Gaussian falloff: a one-direction push (a finger dragging) or a scale
// around the centre (a pinch). Nothing is re-sampled on the CPU: the result
// is whatever the warped grid renders.
//
// Grid space: the picture covers [0, dims.width] x [0, dims.height], its
// longer side 1 long; y grows with the picture's rows (the first row of
// texel memory at y = 0). Point (row r, column c) starts at
// (dims.width / (cols - 1) * c, dims.height / (rows - 1) * r); cell (r, c)
// is the triangles (P, P+1, P+C+1) and (P, P+C+1, P+C), P = r * C + c,
// C = cols, both counter-clockwise.
//
// Only interior points move: the border rows and columns keep the picture's
// outline. The grid never folds over: each step is shortened, when needed,
// so that every triangle keeps its orientation (see warp()).
//
// The mesh owns its GL objects (one owner each, deleted through safe
// operations) and keeps a bounded history of grid copies for the tool's own
// undo. Main thread, with the application's GL context current.
#include "common/QBKit/base/QBGeometry.h"
#include "common/QBKit/rendering/QBGLResource.h"
#include "common/QBKit/rendering/QBMatrix4.h"
#include "common/QBKit/undo/QBBoundedStack.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QBShader;
class QBTexture;
class QBView;

// Grid dimensions.
struct GridSize {
    std::uint64_t numRows = 0;
    std::uint64_t numCols = 0;

    std::uint64_t numGridPoints() const { return numRows * numCols; }
    std::uint64_t numTriangles() const { return numRows < 2 || numCols < 2 ? 0 : 2 * (numRows - 1) * (numCols - 1); }
    std::uint64_t numIndices() const { return 3 * numTriangles(); }
    bool operator==(const GridSize&) const = default;
};

// How a finger moves the grid.
struct BrushParams {
    double translationScaling = 0;   // fraction of the finger's motion given to a point under the finger
    double maxTranslationValue = 0;  // largest displacement per step and axis, grid units
    double sigma = 0;                // width of the Gaussian falloff, grid units squared
    bool operator==(const BrushParams&) const = default;
};

// One warp step.
struct WarpParams {
    BrushParams brushParams;
    QBPoint center;                  // grid space
    std::array<float, 2> translation {0, 0};  // grid units (push)
    double amount = 0;               // the scale step (pinch): 0 moves nothing, > 0 enlarges, < 0 shrinks
};

enum class WarpKind { OneDirection, Scale };

// Which element indices the mesh draws with.
enum class GridIndexWidth {
    Automatic,  // 16 bits where the grid fits them; beyond, 32 where the context has them
                // (OES_element_index_uint or ES 3), else 16 in bands
    Bits16,     // 16 bits, the grid drawn in bands of rows that each fit them
};

class GridWarpMesh {
public:
    using Grid = std::vector<float>;  // 2 floats per point, row-major
    // (x, y, weight) -> the point's new place.
    using DisplacementFunction = std::function<std::array<float, 2>(float x, float y, float weight)>;

    static constexpr std::size_t kUndoDepth = 30;
    // Points whose weight would fall below 1/20 are not moved: d^2 > sigma * ln 20.
    static constexpr float kFalloffCutoff = 2.995732307434082f;
    // The fold-over guard (see warp()): in one step no triangle may lose more
    // than three quarters of its area, and none may shrink below 2% of the
    // area it had in the undeformed grid.
    static constexpr double kMinimumAreaKeptPerStep = 0.25;
    static constexpr double kMinimumAreaOfUndeformed = 0.02;
    // Above this many points a row pair no longer fits 16-bit indices.
    static constexpr std::uint64_t kMaximumColumns = 32768;

    // The grid over `texture` with `numRows` rows; `modelview` takes grid
    // units to content points, `projection` content points to clip space.
    GridWarpMesh(std::shared_ptr<QBTexture> texture, const QBMatrix4& modelview, const QBMatrix4& projection,
        std::uint64_t numRows, GridIndexWidth indexWidth = GridIndexWidth::Automatic);
    ~GridWarpMesh();
    GridWarpMesh(const GridWarpMesh&) = delete;
    GridWarpMesh& operator=(const GridWarpMesh&) = delete;

    // The picture's extent in grid space for a texture of `size` pixels.
    static QBSize dimsFor(QBSize textureSize);
    // rows x lround(aspect * rows) (2 columns where that is below 3, at most
    // kMaximumColumns).
    static GridSize gridSizeFor(QBSize textureSize, std::uint64_t numRows);

    const std::shared_ptr<QBTexture>& texture() const { return texture_; }
    QBSize dims() const { return dims_; }
    const GridSize& size() const { return size_; }
    const QBMatrix4& modelview() const { return modelview_; }
    const QBMatrix4& projection() const { return projection_; }
    // Whether the mesh draws with 32-bit indices in one call.
    bool uses32BitIndices() const { return indices32_; }
    // Rows of cells drawn per call with 16-bit indices (all of them with 32).
    std::uint64_t cellRowsPerDraw() const { return cellRowsPerDraw_; }
    std::uint64_t drawCallsForWholeGrid() const;

    // The raw arrays.
    const Grid& grid() const { return gridData_; }
    const Grid& originalGrid() const { return originalGridData_; }
    const std::vector<float>& texCoords() const { return texCoordsData_; }
    // Six per cell, absolute with 32-bit indices; with 16-bit ones relative
    // to the first point of a band (the first band's indices serve every band).
    const std::vector<std::uint32_t>& indices() const { return indicesData_; }

    static float distanceSquaredFrom(QBPoint a, QBPoint b);

    // One warp step of `kind`: every interior point p within the cut-off
    // moves to f(p.x, p.y, exp(-|p - centre|^2 / sigma)), f the kind's
    // displacement function. Then the fold-over guard: the step's
    // displacements are scaled by the largest factor s in [0, 1] for which
    // every triangle keeps at least kMinimumAreaKeptPerStep of its signed
    // area, and at least kMinimumAreaOfUndeformed of its undeformed area (a
    // triangle already at that floor may grow but not shrink). A positive
    // signed area is the triangle's orientation, so no triangle ever turns
    // over, however large or fast the step. The moved points are uploaded.
    // Returns the grid-space rectangle in which the rendering changed (null
    // when nothing moved).
    QBRect warp(WarpKind kind, const WarpParams& params);
    DisplacementFunction getWarpOneDirectionBlock(const WarpParams& params) const;
    DisplacementFunction getWarpScaleBlock(const WarpParams& params) const;
    // The scale factor the guard gave the last step (1: unlimited).
    double lastStepScale() const { return lastStepScale_; }

    // History: the grid before a stroke, up to kUndoDepth of them (the oldest
    // dropped). undo() takes the last one back; when that empties the
    // history the grid returns to the undeformed one.
    void addToUndo();
    bool canUndo() const;
    void undo();
    std::size_t undoCount() const { return undoStack_ ? undoStack_->count() : 0; }
    // The undeformed grid, uploaded (the history is kept).
    void reset();

    // Uploads the whole grid (or `points`, as many floats as the grid) as
    // the positions.
    void updateVertexBuffer();
    void updateVertexBufferWith(const Grid& points);

    // Triangles whose signed area is not positive (turned over or collapsed).
    std::size_t invertedTriangleCount() const;

    // How drawInRect draws. Split: the cells no warp has moved (all four
    // corners where they started) as a few rectangles of the plain picture,
    // and only the cells with a moved corner through the grid. A rectangle of
    // untouched cells is bounded by the same axis-aligned grid edges as its
    // cells, so the two parts meet exactly where the whole grid's cells do,
    // and it renders the same pixels at a fraction of the triangles.
    // WholeGrid: every cell through the grid (the reference the split draw
    // is checked against).
    enum class DrawPath { Split, WholeGrid };
    void setDrawPath(DrawPath path) { drawPath_ = path; }
    DrawPath drawPath() const { return drawPath_; }
    // Cells with a corner away from its start, and the rectangles the others
    // are drawn as (Split).
    std::uint64_t movedCellCount() const;
    std::size_t untouchedRectangleCount() const { return untouchedRects_.size(); }

    // Draws the warped picture into the current framebuffer, which shows the
    // content (viewport over the whole content texture), limited to
    // `contentRect` (content points; `contentScale` pixels per point). Only
    // rows of cells that reach into the rectangle are drawn.
    void drawInRect(const QBRect& contentRect, double contentScale);
    // The canvas's content callback: the same with the view's scale.
    void qbViewDrawInRect(QBView& view, const QBRect& rect);
    // A grid-space rectangle in content points, grown to whole pixels.
    QBRect contentRectForGridRect(const QBRect& gridRect, double contentScale) const;

private:
    // Columns first..last inclusive; empty when first > last.
    struct Span {
        std::uint64_t first = 1;
        std::uint64_t last = 0;
        bool empty() const { return first > last; }
    };
    // Cells rows firstRow..lastRow, columns firstCol..lastCol, inclusive.
    struct CellRect {
        std::uint64_t firstRow, lastRow, firstCol, lastCol;
    };

    void setupMesh();
    // Refreshes which points of rows firstRow..lastRow are away from their
    // start, then what the split draw draws.
    void noteMovedRows(std::uint64_t firstRow, std::uint64_t lastRow);
    void rebuildSplitDraw();
    void coverUntouched(const std::vector<std::uint64_t>& lengths, std::uint64_t rowBegin, std::uint64_t rowEnd,
        std::uint64_t start, bool fromLeft);
    void drawWholeGrid(std::uint64_t firstCellRow, std::uint64_t lastCellRow);
    void drawSplit(std::uint64_t firstCellRow, std::uint64_t lastCellRow);
    void setupGL();
    void uploadRows(std::uint64_t firstRow, std::uint64_t rowCount);
    void pointAttributesAtRow(std::uint64_t row);
    double stepScaleKeepingOrientation(std::uint64_t firstRow, std::uint64_t lastRow, std::uint64_t firstCol,
        std::uint64_t lastCol) const;
    QBRect boundsOfBlock(std::uint64_t firstRow, std::uint64_t lastRow, std::uint64_t firstCol,
        std::uint64_t lastCol) const;

    std::shared_ptr<QBTexture> texture_;
    QBSize dims_;
    GridSize size_;
    QBMatrix4 modelview_;
    QBMatrix4 projection_;
    bool indices32_ = false;
    std::uint64_t cellRowsPerDraw_ = 0;
    double undeformedDoubledArea_ = 0;

    Grid gridData_;
    Grid originalGridData_;
    std::vector<float> texCoordsData_;
    std::vector<std::uint32_t> indicesData_;
    // The current step's displacement of every point (zero outside a step).
    std::vector<float> displacement_;
    double lastStepScale_ = 1;

    QBGLVertexArrayName vertexArray_;
    QBGLBufferName vertexBuffer_;
    QBGLBufferName textureCoordsBuffer_;
    QBGLBufferName indexBuffer_;
    std::shared_ptr<QBShader> shader_;

    std::unique_ptr<QBBoundedStack<Grid>> undoStack_;

    // The split draw. Per row of points, the columns away from their start;
    // per row of cells, the columns of cells with such a corner.
    DrawPath drawPath_ = DrawPath::Split;
    bool uploadedGridIsCurrent_ = true;
    std::vector<Span> movedPoints_;
    std::vector<Span> movedCells_;
    std::vector<CellRect> untouchedRects_;
    // Where each row of cells starts in movedIndexBuffer_ (one more entry
    // than rows of cells): the moved cells, six indices each, row after row,
    // relative to their band's first point with 16-bit indices.
    std::vector<std::uint64_t> movedIndexStart_;
    QBGLBufferName movedIndexBuffer_;
    QBGLVertexArrayName untouchedVertexArray_;
    QBGLBufferName untouchedBuffer_;  // x, y, s, t per vertex, six vertices per rectangle
};
