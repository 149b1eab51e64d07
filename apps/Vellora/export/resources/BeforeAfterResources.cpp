// Draws the before/after picture's artwork: the repeating background (a fine
// linen weave in neutral grey), the four shadow strips that frame each
// photograph, and the two captions (white lettering on a rounded translucent
// plate).
//
//   vellora-before-after-resources <output folder>
#include "apps/Vellora/export/BeforeAfterLayout.h"
#include "apps/Vellora/export/BeforeAfterPictures.h"
#include "apps/Vellora/export/CairoImageSurface.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <iostream>
#include <numbers>

namespace {

namespace fs = std::filesystem;

// --- Background ---------------------------------------------------------------

constexpr int kTileSide = 256;
constexpr double kLinenGrey = 206;  // light enough for the shadows to read, dark enough for white frames of skin

// Noise blurred with wrap-around, so the tile repeats without a seam.
cv::Mat wrappedBlur(const cv::Mat& noise, cv::Size kernel, double sigmaX, double sigmaY)
{
    const int padX = kernel.width, padY = kernel.height;
    cv::Mat padded, blurred;
    cv::copyMakeBorder(noise, padded, padY, padY, padX, padX, cv::BORDER_WRAP);
    cv::GaussianBlur(padded, blurred, kernel, sigmaX, sigmaY);
    return blurred(cv::Rect(padX, padY, noise.cols, noise.rows)).clone();
}

cv::Mat normalised(const cv::Mat& values)
{
    cv::Scalar mean, deviation;
    cv::meanStdDev(values, mean, deviation);
    return (values - mean[0]) / std::max(deviation[0], 1e-6);
}

// Threads running across and along: noise smeared far along one axis and
// barely along the other, a little grain, and a slow variation so the
// weave's repetition does not catch the eye.
cv::Mat linenTile()
{
    cv::RNG random(0x11e2);
    const cv::Size size(kTileSide, kTileSide);
    cv::Mat grain(size, CV_32F), weft(size, CV_32F), warp(size, CV_32F), cloud(size, CV_32F);
    random.fill(grain, cv::RNG::NORMAL, 0, 1);
    random.fill(weft, cv::RNG::NORMAL, 0, 1);
    random.fill(warp, cv::RNG::NORMAL, 0, 1);
    random.fill(cloud, cv::RNG::NORMAL, 0, 1);
    const cv::Mat across = normalised(wrappedBlur(weft, {41, 3}, 9.0, 0.6));
    const cv::Mat along = normalised(wrappedBlur(warp, {3, 41}, 0.6, 9.0));
    const cv::Mat slow = normalised(wrappedBlur(cloud, {121, 121}, 30.0, 30.0));
    const cv::Mat fine = normalised(wrappedBlur(grain, {3, 3}, 0.5, 0.5));
    cv::Mat luminance = kLinenGrey + 4.0 * across + 4.0 * along + 1.6 * fine + 2.5 * slow;

    // A faint warm cast keeps the grey from looking cold next to skin.
    cv::Mat channels[4];
    luminance.convertTo(channels[0], CV_8U, 1, -1.5);  // blue
    luminance.convertTo(channels[1], CV_8U, 1, 0);     // green
    luminance.convertTo(channels[2], CV_8U, 1, 1.5);   // red
    channels[3] = cv::Mat(size, CV_8U, cv::Scalar(255));
    cv::Mat tile;
    cv::merge(channels, 4, tile);
    return tile;
}

// --- Shadows ------------------------------------------------------------------

// A photograph of kModelSide units with the strips' reach around it; the
// shadow is a wide soft fall-off a little below the picture plus a tight
// contact shadow that keeps its edge crisp on the light background.
constexpr int kModelSide = 100;
constexpr int kSide = static_cast<int>(kBeforeAfterShadowSide);
constexpr int kTop = static_cast<int>(kBeforeAfterShadowTop);
constexpr int kBottom = static_cast<int>(kBeforeAfterShadowBottom);
constexpr int kCap = static_cast<int>(kBeforeAfterShadowCap);
constexpr int kMiddle = 8;  // the stretched part: uniform, so any length will do
constexpr int kOversampling = 4;

// Opacity of the shadow around the model photograph (0 on the photograph).
cv::Mat shadowModel()
{
    const int s = kOversampling;
    const cv::Size modelSize((kModelSide + 2 * kSide) * s, (kModelSide + kTop + kBottom) * s);
    const cv::Rect photo(kSide * s, kTop * s, kModelSide * s, kModelSide * s);
    const auto blurredPhoto = [&](double offsetY, double sigma) {
        cv::Mat mask(modelSize, CV_32F, cv::Scalar(0));
        cv::rectangle(mask, photo + cv::Point(0, static_cast<int>(std::lround(offsetY * s))), cv::Scalar(1), cv::FILLED);
        cv::Mat blurred;
        cv::GaussianBlur(mask, blurred, {0, 0}, sigma * s);
        return blurred;
    };
    cv::Mat opacity = 0.5 * blurredPhoto(1.0, 2.4) + 0.30 * blurredPhoto(0.25, 0.8);
    opacity(photo).setTo(0);
    // Ease the last unit of every strip to nothing, so no edge of the strip
    // itself can show.
    for (int y = 0; y < modelSize.height; ++y)
        for (int x = 0; x < modelSize.width; ++x) {
            const double edge = std::min({x, y, modelSize.width - 1 - x, modelSize.height - 1 - y}) / double(s);
            opacity.at<float>(y, x) *= static_cast<float>(std::clamp(edge, 0.0, 1.0));
        }
    cv::Mat small;
    cv::resize(opacity, small, {kModelSide + 2 * kSide, kModelSide + kTop + kBottom}, 0, 0, cv::INTER_AREA);
    return small;
}

// Black with the given opacity, as B G R A.
cv::Mat blackWithOpacity(const cv::Mat& opacity)
{
    cv::Mat alpha;
    opacity.convertTo(alpha, CV_8U, 255);
    const cv::Mat black(opacity.size(), CV_8U, cv::Scalar(0));
    const cv::Mat channels[4] = {black, black, black, alpha};
    cv::Mat picture;
    cv::merge(channels, 4, picture);
    return picture;
}

// Cap, a short piece of the uniform middle, cap — along x or y.
cv::Mat capsAndMiddle(const cv::Mat& strip, bool horizontal)
{
    const int length = horizontal ? strip.cols : strip.rows;
    const int middle = length / 2 - kMiddle / 2;
    const auto span = [&](int start, int count) {
        return horizontal ? strip(cv::Rect(start, 0, count, strip.rows)) : strip(cv::Rect(0, start, strip.cols, count));
    };
    cv::Mat result;
    const cv::Mat parts[3] = {span(0, kCap), span(middle, kMiddle), span(length - kCap, kCap)};
    if (horizontal)
        cv::hconcat(parts, 3, result);
    else
        cv::vconcat(parts, 3, result);
    return result;
}

struct ShadowStrips {
    cv::Mat top, bottom, left, right;
};

ShadowStrips shadowStrips()
{
    const cv::Mat model = shadowModel();
    const int width = model.cols, height = model.rows;
    // The side strips leave the corners to the top and bottom strips, which
    // are drawn over the same places.
    cv::Mat sides = model.clone();
    sides.rowRange(0, kTop).setTo(0);
    sides.rowRange(height - kBottom, height).setTo(0);
    return {
        .top = blackWithOpacity(capsAndMiddle(model.rowRange(0, kTop), true)),
        .bottom = blackWithOpacity(capsAndMiddle(model.rowRange(height - kBottom, height), true)),
        .left = blackWithOpacity(capsAndMiddle(sides.colRange(0, kSide), false)),
        .right = blackWithOpacity(capsAndMiddle(sides.colRange(width - kSide, width), false)),
    };
}

// --- Captions -----------------------------------------------------------------

// Drawn at twice the size they usually appear (a quarter of a photograph
// about 1000 pixels wide), so downscaling keeps the letters crisp.
constexpr int kCaptionWidth = 440;
constexpr int kCaptionHeight = 120;

void roundedRectangle(cairo_t* cr, double x, double y, double width, double height, double radius)
{
    const double half = std::numbers::pi / 2;
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + width - radius, y + radius, radius, -half, 0);
    cairo_arc(cr, x + width - radius, y + height - radius, radius, 0, half);
    cairo_arc(cr, x + radius, y + height - radius, radius, half, 2 * half);
    cairo_arc(cr, x + radius, y + radius, radius, 2 * half, 3 * half);
    cairo_close_path(cr);
}

// White lettering, spaced capitals, on a dark translucent pill.
CairoSurface caption(const char* text)
{
    CairoSurface surface = makeCairoImageSurface({kCaptionWidth, kCaptionHeight});
    CairoContext context(cairo_create(surface.get()));
    cairo_t* cr = context.get();

    const double inset = 4;  // room for the plate's own soft edge
    const double plateHeight = kCaptionHeight - 2 * inset;
    roundedRectangle(cr, inset, inset, kCaptionWidth - 2 * inset, plateHeight, plateHeight / 2);
    cairo_set_source_rgba(cr, 0.08, 0.08, 0.09, 0.46);
    cairo_fill_preserve(cr);
    cairo_set_line_width(cr, 2);
    cairo_set_source_rgba(cr, 1, 1, 1, 0.22);
    cairo_stroke(cr);

    PangoLayout* layout = pango_cairo_create_layout(cr);
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    pango_cairo_context_set_font_options(pango_layout_get_context(layout), options);
    cairo_font_options_destroy(options);
    PangoFontDescription* font = pango_font_description_from_string("DejaVu Sans, Sans Bold");
    pango_font_description_set_absolute_size(font, 46.0 * PANGO_SCALE);
    pango_layout_set_font_description(layout, font);
    pango_font_description_free(font);
    PangoAttrList* attributes = pango_attr_list_new();
    pango_attr_list_insert(attributes, pango_attr_letter_spacing_new(7 * PANGO_SCALE));
    pango_layout_set_attributes(layout, attributes);
    pango_attr_list_unref(attributes);
    pango_layout_set_text(layout, text, -1);

    // Centred on the ink, not on the line box, so capitals sit in the middle.
    PangoRectangle ink, logical;
    pango_layout_get_pixel_extents(layout, &ink, &logical);
    const double x = (kCaptionWidth - ink.width) / 2.0 - ink.x;
    const double y = (kCaptionHeight - ink.height) / 2.0 - ink.y;
    cairo_move_to(cr, x, y + 2);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.35);
    pango_cairo_show_layout(cr, layout);
    cairo_move_to(cr, x, y);
    cairo_set_source_rgba(cr, 1, 1, 1, 0.97);
    pango_cairo_show_layout(cr, layout);
    g_object_unref(layout);
    return surface;
}

// --- Writing ------------------------------------------------------------------

bool write(const fs::path& folder, const char* name, const cv::Mat& picture)
{
    if (cv::imwrite((folder / name).string(), picture))
        return true;
    std::cerr << "cannot write " << (folder / name) << "\n";
    return false;
}

bool write(const fs::path& folder, const char* name, const CairoSurface& surface)
{
    if (surface && cairo_surface_write_to_png(surface.get(), (folder / name).c_str()) == CAIRO_STATUS_SUCCESS)
        return true;
    std::cerr << "cannot write " << (folder / name) << "\n";
    return false;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::cerr << "usage: " << argv[0] << " <output folder>\n";
        return 2;
    }
    const fs::path folder = argv[1];
    std::error_code error;
    fs::create_directories(folder, error);

    using namespace BeforeAfterPictures;
    const ShadowStrips strips = shadowStrips();
    bool written = write(folder, kBackground, linenTile());
    written &= write(folder, kShadowTop, strips.top);
    written &= write(folder, kShadowBottom, strips.bottom);
    written &= write(folder, kShadowLeft, strips.left);
    written &= write(folder, kShadowRight, strips.right);
    written &= write(folder, kBeforeCaption, caption("ORIGINAL"));
    written &= write(folder, kAfterCaption, caption("VELLORA"));
    return written ? 0 : 1;
}
