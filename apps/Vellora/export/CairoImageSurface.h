#pragma once
// Cairo image surfaces as owned values, and the crossing between them and
// the engine's pictures (8-bit R G B A rows, straight alpha) — Cairo keeps
// native-endian ARGB words with premultiplied alpha.
#include <cairo.h>
#include <opencv2/core/mat.hpp>

#include <filesystem>
#include <memory>

struct CairoSurfaceRelease {
    void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
struct CairoContextRelease {
    void operator()(cairo_t* context) const { cairo_destroy(context); }
};
struct CairoPatternRelease {
    void operator()(cairo_pattern_t* pattern) const { cairo_pattern_destroy(pattern); }
};
using CairoSurface = std::unique_ptr<cairo_surface_t, CairoSurfaceRelease>;
using CairoContext = std::unique_ptr<cairo_t, CairoContextRelease>;
using CairoPattern = std::unique_ptr<cairo_pattern_t, CairoPatternRelease>;

// A transparent ARGB surface of `size`; null when Cairo cannot make it (too
// large, out of memory).
CairoSurface makeCairoImageSurface(cv::Size size);
// The picture (CV_8UC4 R G B A, CV_8UC3 R G B or CV_8UC1 grey) as a surface;
// null for an empty picture, another type, or when no surface can be made.
CairoSurface cairoSurfaceFromPicture(const cv::Mat& picture);
// The surface as CV_8UC4 R G B A with straight alpha; empty when it is not a
// readable ARGB image surface.
cv::Mat pictureFromCairoSurface(cairo_surface_t* surface);
// A PNG file decoded into a surface; null when it cannot be read.
CairoSurface cairoSurfaceFromPNGFile(const std::filesystem::path& path);
