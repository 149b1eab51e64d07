#include "apps/Vellora/export/BeforeAfterComposer.h"

#include "apps/Vellora/export/BeforeAfterPictures.h"
#include "common/QBExport/QBExportSettings.h"
#include "common/QBKit/base/QBLogger.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

// Shown where the background pattern is missing: a neutral mid grey.
constexpr double kFallbackBackgroundGrey = 0.55;

struct Artwork {
    CairoSurface background;
    CairoSurface shadowTop, shadowBottom, shadowLeft, shadowRight;
    CairoSurface beforeCaption, afterCaption;

    static Artwork load()
    {
        using namespace BeforeAfterPictures;
        return {BeforeAfterPictures::load(kBackground), BeforeAfterPictures::load(kShadowTop),
            BeforeAfterPictures::load(kShadowBottom), BeforeAfterPictures::load(kShadowLeft),
            BeforeAfterPictures::load(kShadowRight), BeforeAfterPictures::load(kBeforeCaption),
            BeforeAfterPictures::load(kAfterCaption)};
    }
};

QBSize surfaceSize(cairo_surface_t* surface)
{
    return {static_cast<double>(cairo_image_surface_get_width(surface)),
        static_cast<double>(cairo_image_surface_get_height(surface))};
}

// Fills `target` with the part `source` of the surface, stretched to fit.
// Pixels beyond the surface's edge repeat its edge, so the rectangle's rim is
// never blended with transparency.
void drawSurfacePart(cairo_t* context, cairo_surface_t* surface, const QBRect& source, const QBRect& target)
{
    if (source.isEmpty() || target.isEmpty())
        return;
    CairoPattern pattern(cairo_pattern_create_for_surface(surface));
    cairo_pattern_set_extend(pattern.get(), CAIRO_EXTEND_PAD);
    cairo_pattern_set_filter(pattern.get(), CAIRO_FILTER_GOOD);
    // The pattern matrix maps user space to the surface's pixels.
    cairo_matrix_t matrix;
    cairo_matrix_init_translate(&matrix, source.x, source.y);
    cairo_matrix_scale(&matrix, source.width / target.width, source.height / target.height);
    cairo_matrix_translate(&matrix, -target.x, -target.y);
    cairo_pattern_set_matrix(pattern.get(), &matrix);
    cairo_set_source(context, pattern.get());
    cairo_rectangle(context, target.x, target.y, target.width, target.height);
    cairo_fill(context);
}

void drawSurfaceInRect(cairo_t* context, cairo_surface_t* surface, const QBRect& target)
{
    const QBSize size = surfaceSize(surface);
    drawSurfacePart(context, surface, {0, 0, size.width, size.height}, target);
}

// The picture shrunk with area averaging to about the pixels its rectangle
// covers in the output (Cairo's own filters are slow or coarse for large
// reductions); drawing then only adjusts it by a fraction of a pixel. A
// picture that is not larger is left as it is.
cv::Mat shrunkForRect(const cv::Mat& picture, const QBRect& rect, double scale)
{
    const cv::Size target(std::max(1, static_cast<int>(std::ceil(rect.width * scale))),
        std::max(1, static_cast<int>(std::ceil(rect.height * scale))));
    if (picture.empty() || (target.width >= picture.cols && target.height >= picture.rows))
        return picture;
    cv::Mat shrunk;
    cv::resize(picture, shrunk, target, 0, 0, cv::INTER_AREA);
    return shrunk;
}

// A picture stretched along one axis between two caps that keep their
// length (shrunk together when the target is shorter than both caps). The
// three parts meet on whole pixels without anti-aliasing, so no seam shows
// where they join; the strips' outer edges fade out in the artwork itself.
void drawStretchedSurface(cairo_t* context, cairo_surface_t* surface, const QBRect& target, bool horizontal)
{
    if (!surface || target.isEmpty())
        return;
    const QBSize size = surfaceSize(surface);
    const double sourceLength = horizontal ? size.width : size.height;
    const double targetLength = horizontal ? target.width : target.height;
    const double sourceCap = std::min(kBeforeAfterShadowCap, sourceLength / 2);
    const double targetCap = std::min(sourceCap, targetLength / 2);
    // Start and length of each part along the stretched axis.
    struct Span {
        double start, length;
    };
    const Span sourceSpans[3] = {{0, sourceCap}, {sourceCap, sourceLength - 2 * sourceCap}, {sourceLength - sourceCap, sourceCap}};
    const Span targetSpans[3] = {{0, targetCap}, {targetCap, targetLength - 2 * targetCap}, {targetLength - targetCap, targetCap}};

    cairo_save(context);
    cairo_set_antialias(context, CAIRO_ANTIALIAS_NONE);
    for (int part = 0; part < 3; ++part) {
        const Span& s = sourceSpans[part];
        const Span& t = targetSpans[part];
        if (s.length <= 0 || t.length <= 0)
            continue;
        const QBRect source = horizontal ? QBRect{s.start, 0, s.length, size.height} : QBRect{0, s.start, size.width, s.length};
        const QBRect part_ = horizontal ? QBRect{target.x + t.start, target.y, t.length, target.height}
                                        : QBRect{target.x, target.y + t.start, target.width, t.length};
        drawSurfacePart(context, surface, source, part_);
    }
    cairo_restore(context);
}

void drawShadowAroundRect(cairo_t* context, const Artwork& artwork, const QBRect& rect)
{
    const BeforeAfterShadowRects strips = shadowRectsAroundRect(rect);
    drawStretchedSurface(context, artwork.shadowTop.get(), strips.top, true);
    drawStretchedSurface(context, artwork.shadowBottom.get(), strips.bottom, true);
    drawStretchedSurface(context, artwork.shadowLeft.get(), strips.left, false);
    drawStretchedSurface(context, artwork.shadowRight.get(), strips.right, false);
}

void drawCaption(cairo_t* context, cairo_surface_t* caption, const QBRect& pictureRect)
{
    if (!caption)
        return;
    const QBRect rect = captionRectFromImageRect(pictureRect, surfaceSize(caption));
    if (!rect.isEmpty())
        drawSurfaceInRect(context, caption, rect);
}

// The canvas with the two pictures cut out.
void addBackgroundPath(cairo_t* context, const BeforeAfterLayout& layout)
{
    cairo_new_path(context);
    cairo_rectangle(context, 0, 0, layout.canvasSize.width, layout.canvasSize.height);
    BeforeAfterComposer::addRectToPath(context, layout.beforeRect);
    BeforeAfterComposer::addRectToPath(context, layout.afterRect);
    cairo_set_fill_rule(context, CAIRO_FILL_RULE_WINDING);
}

// The background filled with the repeating pattern (in canvas units, so it
// scales with everything else).
void drawBackground(cairo_t* context, cairo_surface_t* pattern, const BeforeAfterLayout& layout)
{
    cairo_save(context);
    addBackgroundPath(context, layout);
    if (pattern) {
        CairoPattern repeating(cairo_pattern_create_for_surface(pattern));
        cairo_pattern_set_extend(repeating.get(), CAIRO_EXTEND_REPEAT);
        cairo_pattern_set_filter(repeating.get(), CAIRO_FILTER_GOOD);
        cairo_set_source(context, repeating.get());
        cairo_fill(context);
    } else {
        cairo_set_source_rgb(context, kFallbackBackgroundGrey, kFallbackBackgroundGrey, kFallbackBackgroundGrey);
        cairo_fill(context);
    }
    cairo_restore(context);
}

// The shadows fall on the background only: on small photographs the margin
// is narrower than a shadow, which would otherwise darken the neighbour.
void drawShadows(cairo_t* context, const Artwork& artwork, const BeforeAfterLayout& layout)
{
    cairo_save(context);
    addBackgroundPath(context, layout);
    cairo_clip(context);
    drawShadowAroundRect(context, artwork, layout.beforeRect);
    drawShadowAroundRect(context, artwork, layout.afterRect);
    cairo_restore(context);
}

}  // namespace

void BeforeAfterComposer::registerClass()
{
    QBExportSettings::registerBeforeAfterComposerClass(kClassName, [] { return std::make_shared<BeforeAfterComposer>(); });
}

void BeforeAfterComposer::addRectToPath(cairo_t* context, const QBRect& rect)
{
    cairo_move_to(context, rect.x, rect.y);
    cairo_line_to(context, rect.x, rect.maxY());
    cairo_line_to(context, rect.maxX(), rect.maxY());
    cairo_line_to(context, rect.maxX(), rect.y);
    cairo_close_path(context);
}

cv::Mat BeforeAfterComposer::beforeAfterImage(const cv::Mat& before, const cv::Mat& after, double maximalDimensionSize)
{
    const auto layout = BeforeAfterLayout::forPictureSize(before.size(), maximalDimensionSize);
    if (!layout || after.empty()) {
        QBLogError("No before/after picture for a %dx%d before and a %dx%d after picture within %g pixels", before.cols,
            before.rows, after.cols, after.rows, maximalDimensionSize);
        return {};
    }
    const CairoSurface beforeSurface = cairoSurfaceFromPicture(shrunkForRect(before, layout->beforeRect, layout->scale));
    const CairoSurface afterSurface = cairoSurfaceFromPicture(
        shrunkForRect(after(afterPictureSourceRect(after.size(), before.size())), layout->afterRect, layout->scale));
    if (!beforeSurface || !afterSurface) {
        QBLogError("No before/after picture: the pictures (types %d and %d) cannot be drawn", before.type(), after.type());
        return {};
    }
    const CairoSurface output = makeCairoImageSurface(layout->outputSize);
    if (!output) {
        QBLogError("No before/after picture: no %dx%d drawing surface", layout->outputSize.width, layout->outputSize.height);
        return {};
    }
    const Artwork artwork = Artwork::load();

    CairoContext context(cairo_create(output.get()));
    cairo_t* cr = context.get();
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_GOOD);
    cairo_scale(cr, layout->scale, layout->scale);
    drawBackground(cr, artwork.background.get(), *layout);
    drawSurfaceInRect(cr, beforeSurface.get(), layout->beforeRect);
    drawSurfaceInRect(cr, afterSurface.get(), layout->afterRect);
    drawShadows(cr, artwork, *layout);
    drawCaption(cr, artwork.beforeCaption.get(), layout->beforeRect);
    drawCaption(cr, artwork.afterCaption.get(), layout->afterRect);
    if (cairo_status(cr) != CAIRO_STATUS_SUCCESS) {
        QBLogError("No before/after picture: drawing failed (%s)", cairo_status_to_string(cairo_status(cr)));
        return {};
    }
    context.reset();
    return pictureFromCairoSurface(output.get());
}
