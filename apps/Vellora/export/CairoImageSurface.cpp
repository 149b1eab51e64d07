/*
 * Moves pixels between Cairo ARGB32 image surfaces and 8-bit R G B A matrices. Going in, a picture
 * is converted to B G R A and premultiplied directly into the surface's memory. Coming out, the
 * pixels are unpremultiplied and swapped back to R G B A. Each function that makes a surface
 * returns null rather than a surface in an error state, so callers test only the pointer.
 */
#include "apps/Vellora/export/CairoImageSurface.h"

#include <opencv2/imgproc.hpp>

#include <bit>

// On a little-endian machine an ARGB word lies in memory as B G R A.
static_assert(std::endian::native == std::endian::little, "Cairo's ARGB words are read as B G R A bytes");

namespace {

// Cairo hands back surfaces in an error state rather than null, so both are checked.
bool usable(cairo_surface_t* surface)
{
    return surface && cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS;
}

// The surface's pixels as a matrix header (no copy).
cv::Mat pixelsOf(cairo_surface_t* surface)
{
    return cv::Mat(cairo_image_surface_get_height(surface), cairo_image_surface_get_width(surface), CV_8UC4,
        cairo_image_surface_get_data(surface), static_cast<size_t>(cairo_image_surface_get_stride(surface)));
}

}  // namespace

CairoSurface makeCairoImageSurface(cv::Size size)
{
    if (size.width <= 0 || size.height <= 0)
        return nullptr;
    CairoSurface surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size.width, size.height));
    if (!usable(surface.get()))
        return nullptr;
    return surface;
}

CairoSurface cairoSurfaceFromPicture(const cv::Mat& picture)
{
    // Each accepted type maps to a conversion that yields B G R A, the byte order of Cairo's words
    // here.
    int toBGRA = -1;
    switch (picture.type()) {
    case CV_8UC4: toBGRA = cv::COLOR_RGBA2BGRA; break;
    case CV_8UC3: toBGRA = cv::COLOR_RGB2BGRA; break;
    case CV_8UC1: toBGRA = cv::COLOR_GRAY2BGRA; break;
    default: return nullptr;
    }
    if (picture.empty())
        return nullptr;
    CairoSurface surface = makeCairoImageSurface(picture.size());
    if (!surface)
        return nullptr;
    // Flushing before touching the data, and marking it dirty afterwards, keeps Cairo in step with
    // direct writes.
    cairo_surface_flush(surface.get());
    cv::Mat pixels = pixelsOf(surface.get());
    cv::Mat straight;
    // The header already has the destination's size and type, so the second conversion writes
    // straight into the surface's memory, honouring its stride.
    cv::cvtColor(picture, straight, toBGRA);
    // The premultiplying conversion only needs alpha last.
    cv::cvtColor(straight, pixels, cv::COLOR_RGBA2mRGBA);
    cairo_surface_mark_dirty(surface.get());
    return surface;
}

cv::Mat pictureFromCairoSurface(cairo_surface_t* surface)
{
    // Only ARGB32 image surfaces are read, since the header assumes four bytes per pixel.
    if (!usable(surface) || cairo_surface_get_type(surface) != CAIRO_SURFACE_TYPE_IMAGE
        || cairo_image_surface_get_format(surface) != CAIRO_FORMAT_ARGB32)
        return {};
    cairo_surface_flush(surface);
    const cv::Mat pixels = pixelsOf(surface);
    if (pixels.empty())
        return {};
    cv::Mat straight, picture;
    // Alpha is undone before the channel swap, and the result is a new matrix independent of the
    // surface.
    cv::cvtColor(pixels, straight, cv::COLOR_mRGBA2RGBA);
    cv::cvtColor(straight, picture, cv::COLOR_BGRA2RGBA);
    return picture;
}

CairoSurface cairoSurfaceFromPNGFile(const std::filesystem::path& path)
{
    // A missing or unreadable file yields an error surface, which is turned into null here.
    CairoSurface surface(cairo_image_surface_create_from_png(path.c_str()));
    if (!usable(surface.get()))
        return nullptr;
    return surface;
}
