// Makes Filters' images:
// - each paper's gradient map (256 x 1) from its colour stops, each
//   lighting's curves (256 x 1: red's curve in red, and so on);
// - the overlay textures, drawn from seeded noise, so every build makes the
//   same ones;
// - the category buttons and the local-editing panel's images;
// - the strips' buttons: the first demonstration portrait through each look,
//   rendered with the tool's own programs on a headless GL context.
//
//   vellora-filters-resources <output folder>
#include "apps/Vellora/tools/filters/FiltersCatalogue.h"
#include "apps/Vellora/tools/filters/PostProcessingEffect.h"
#include "apps/Vellora/tools/filters/resources/FiltersLookStops.h"

#include "common/QBKit/app/QBHeadlessApplication.h"
#include "common/QBKit/app/QBSingletonShutdown.h"
#include "common/QBKit/texture/QBCachedTexture.h"
#include "platform/storage/QBResources.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <filesystem>
#include <iostream>

namespace {

// The demonstration crop is scaled to this size, so every strip button is 120 × 120 pixels.
constexpr int kButtonSide = 120;  // the strips' buttons: 60 points on 2x screens
constexpr int kIconSide = 88;     // the category buttons: 44 points
// Every texture except the empty default one is drawn at this size.
const cv::Size kTextureSize(1024, 768);

// main sets this once, before any write. writeButtons' image loader reads from the same folder, so
// the buttons see the files that main has just written.
std::filesystem::path folder;

// imwrite picks the format from the extension. JPEG files get quality 92 and all others get the
// defaults. Any failure ends the process with status 1, leaving whatever files were already
// written.
void write(const std::string& name, const cv::Mat& bgra)
{
    std::vector<int> options;
    if (name.ends_with(".jpg"))
        options = {cv::IMWRITE_JPEG_QUALITY, 92};
    if (!cv::imwrite((folder / name).string(), bgra, options)) {
        std::cerr << "could not write " << (folder / name) << "\n";
        std::exit(1);
    }
}

uchar byte(double value)
{
    // Rounds to the nearest value and saturates, so −3 becomes 0 and 255.6 rounds to 256, which
    // saturates to 255.
    return cv::saturate_cast<uchar>(std::lround(value));
}

// Gradients ---------------------------------------------------------------------------

cv::Mat paperGradient(unsigned row)
{
    const auto& stops = FiltersLookStops::paper(row);
    cv::Mat gradient(1, 256, CV_8UC4);
    for (int x = 0; x < 256; ++x) {
        const double at = x / 255.0;
        // The loop finds the first stop at or beyond `at`, but stops at the last one. For Sepia
        // (stops 0, 0.5, 1), x = 64 gives at ≈ 0.251, so the pair is stops 0 and 1 with t ≈ 0.502,
        // and red = 20 + 130·0.502 ≈ 85.
        size_t next = 1;
        while (next + 1 < stops.size() && stops[next].at < at)
            ++next;
        const auto& a = stops[next - 1];
        const auto& b = stops[next];
        // The 1e-9 floor avoids dividing by zero when two stops share one `at`, and the clamp
        // covers positions outside the pair.
        const double t = std::clamp((at - a.at) / std::max(b.at - a.at, 1e-9), 0.0, 1.0);
        // The pixel is stored in BGRA order, as OpenCV writes it, with full alpha.
        gradient.at<cv::Vec4b>(0, x) = cv::Vec4b(byte(a.blue + (b.blue - a.blue) * t),
            byte(a.green + (b.green - a.green) * t), byte(a.red + (b.red - a.red) * t), 255);
    }
    return gradient;
}

cv::Mat lightingGradient(unsigned row)
{
    const auto curves = FiltersLookStops::lighting(row);
    // Every curve but the straight one stays two levels clear of black and
    // white: a strong curve would otherwise flatten the darkest and the
    // brightest parts of a face into patches of one colour.
    const double low = row == 0 ? 0 : 2, high = row == 0 ? 255 : 253;
    // Results go from 0…1 to low…high. For a curved row, 0 becomes 2, 1 becomes 253 and 0.5
    // becomes 127.5, which rounds to 128.
    auto level = [low, high](double v) { return byte(low + (high - low) * std::clamp(v, 0.0, 1.0)); };
    cv::Mat gradient(1, 256, CV_8UC4);
    for (int x = 0; x < 256; ++x) {
        const double at = x / 255.0;
        // curves[2] is blue and goes into channel 0 because of the BGRA order.
        gradient.at<cv::Vec4b>(0, x) = cv::Vec4b(level(curves[2](at)), level(curves[1](at)), level(curves[0](at)), 255);
    }
    return gradient;
}

// Textures ----------------------------------------------------------------------------

// Smooth noise in 0…1: octaves of random cells enlarged, each half as strong
// as the one before.
cv::Mat noise(cv::Size size, int cells, int octaves, uint64_t seed)
{
    cv::RNG rng(seed);
    cv::Mat sum(size, CV_32F, cv::Scalar(0));
    double weight = 1, total = 0;
    for (int octave = 0; octave < octaves; ++octave) {
        const int across = cells << octave;
        cv::Mat small(std::max(2, across * size.height / size.width), across, CV_32F);
        rng.fill(small, cv::RNG::UNIFORM, 0, 1);
        cv::Mat large;
        cv::resize(small, large, size, 0, 0, cv::INTER_CUBIC);
        sum += large * weight;
        total += weight;
        weight *= 0.5;
    }
    sum /= total;
    cv::Mat clamped;
    // Cubic enlargement can overshoot below 0 and above 1, so the sum is clamped back into range.
    cv::min(cv::max(sum, 0.0), 1.0, clamped);
    return clamped;
}

// The noise is zero-mean and not clamped. Callers add it to a level, and convertTo in opaque()
// saturates the result.
cv::Mat grain(cv::Size size, double sigma, uint64_t seed)
{
    cv::RNG rng(seed);
    cv::Mat g(size, CV_32F);
    rng.fill(g, cv::RNG::NORMAL, 0, sigma);
    return g;
}

// A grey level picture (0…1) as opaque BGRA, tinted by `tint` (BGR factors).
cv::Mat opaque(const cv::Mat& level, cv::Scalar tint = {1, 1, 1})
{
    std::vector<cv::Mat> channels(4);
    for (int c = 0; c < 3; ++c)
        level.convertTo(channels[c], CV_8U, 255 * tint[c]);
    channels[3] = cv::Mat(level.size(), CV_8U, cv::Scalar(255));
    cv::Mat out;
    cv::merge(channels, out);
    return out;
}

// The same grey goes into all three colour channels, and the second map becomes the alpha channel,
// both scaled from 0…1 to bytes.
cv::Mat withAlpha(const cv::Mat& level, const cv::Mat& alpha)
{
    std::vector<cv::Mat> channels(4);
    for (int c = 0; c < 3; ++c)
        level.convertTo(channels[c], CV_8U, 255);
    alpha.convertTo(channels[3], CV_8U, 255);
    cv::Mat out;
    cv::merge(channels, out);
    return out;
}

// The result is normalised to 0…1 (1 itself is never reached), from the column when `x` is true
// and from the row otherwise.
cv::Mat coordinate(cv::Size size, bool x)
{
    cv::Mat c(size, CV_32F);
    for (int row = 0; row < size.height; ++row)
        for (int col = 0; col < size.width; ++col)
            c.at<float>(row, col) = x ? static_cast<float>(col) / size.width : static_cast<float>(row) / size.height;
    return c;
}

cv::Mat sinOf(const cv::Mat& m)
{
    cv::Mat out(m.size(), CV_32F);
    // forEach passes the position as {row, column}.
    m.forEach<float>([&out](float& v, const int* p) { out.at<float>(p[0], p[1]) = std::sin(v); });
    return out;
}

// Each numbered case returns a 1024 × 768 BGRA image. Row 0 and any unknown row get a transparent
// 4 × 4 image.
cv::Mat textureImage(unsigned row)
{
    const cv::Size s = kTextureSize;
    const cv::Mat x = coordinate(s, true), y = coordinate(s, false);
    switch (row) {
    case 1: {  // Fabric: a fine weave
        // There are 180 cycles across and 135 down, about 5.69 pixels each way, so the weave cells
        // are square.
        cv::Mat weave = 0.5 + 0.06 * sinOf(x * 2 * M_PI * 180).mul(sinOf(y * 2 * M_PI * 135));
        return opaque(weave + 0.08 * (noise(s, 8, 4, 11) - 0.5) + grain(s, 0.02, 12));
    }
    case 2: {  // Jeans: a diagonal twill, blue-grey
        // Multiplying back by 1024 and 768 recovers column + row in pixels, so the stripes run
        // diagonally with a period of 2π / 0.9 ≈ 7 pixels.
        cv::Mat twill = 0.5 + 0.07 * sinOf((x * 1024 + y * 768) * 0.9);
        return opaque(twill + 0.1 * (noise(s, 6, 4, 21) - 0.5) + grain(s, 0.03, 22), {1.08, 0.98, 0.92});
    }
    case 3: {  // Specks: light dust on black (screened)
        cv::Mat dust = grain(s, 1, 31);
        cv::Mat specks;
        // The dust is standard normal, so a threshold of 3.1 keeps roughly one pixel in a thousand
        // as a speck.
        cv::threshold(dust, specks, 3.1, 1, cv::THRESH_BINARY);
        cv::GaussianBlur(specks, specks, {0, 0}, 0.9);
        // The ×2.2 boost and the cap let the blurred speck centres reach full strength before the
        // 0.8 scale.
        return opaque(cv::min(specks * 2.2, 1.0) * 0.8);
    }
    case 4:  // Sandstone: warm mottling (soft light)
        return opaque(0.56 + 0.22 * (noise(s, 10, 6, 41) - 0.5) + grain(s, 0.04, 42), {0.86, 0.97, 1.08});
    case 5: {  // Erosion: pale stone with darker pits (multiplied)
        cv::Mat pits = noise(s, 14, 5, 51);
        cv::Mat dark;
        // TOZERO keeps the values above 0.66 and zeroes the rest, so only the noise's highest
        // spots become pits.
        cv::threshold(pits, dark, 0.66, 1, cv::THRESH_TOZERO);
        cv::GaussianBlur(dark, dark, {0, 0}, 2.5);
        return opaque(0.98 - 0.3 * dark - 0.06 * noise(s, 30, 3, 52));
    }
    case 6: {  // Obsidian: a dark glassy edge round a clear middle (multiplied)
        cv::Mat r;
        // r is 1 at the middle of each edge and about 1.41 at the corners. Darkening starts at r =
        // 0.6 and reaches its full 0.45 at r ≈ 1.31.
        cv::magnitude((x - 0.5) * 2, (y - 0.5) * 2, r);
        cv::Mat edge = 1.0 - 0.45 * cv::min(cv::max(r - 0.6, 0.0) * 1.4, 1.0);
        return opaque(edge - 0.06 * noise(s, 5, 4, 61));
    }
    case 7: {  // Quarry: pale scratches on black (screened)
        cv::Mat lines(s, CV_32F, cv::Scalar(0));
        cv::RNG rng(71);
        // Each of the 60 scratches moves up to ±300 pixels sideways but only ±60 vertically, so
        // most lie near horizontal. cv::line clips ends that fall outside the image.
        for (int i = 0; i < 60; ++i) {
            const cv::Point a(rng.uniform(0, s.width), rng.uniform(0, s.height));
            const cv::Point b = a + cv::Point(rng.uniform(-300, 300), rng.uniform(-60, 60));
            cv::line(lines, a, b, cv::Scalar(rng.uniform(0.15, 0.4)), 1, cv::LINE_AA);
        }
        return opaque(lines + 0.06 * noise(s, 8, 4, 72));
    }
    case 8: {  // Windwash: streaks along the wind
        cv::Mat streaks = noise(s, 40, 3, 81);
        // A 61 × 3 box blur smears the noise sideways into streaks.
        cv::blur(streaks, streaks, {61, 3});
        return opaque(0.5 + 0.4 * (streaks - 0.5) + grain(s, 0.015, 82));
    }
    case 9: {  // Pearl: soft glows (screened)
        cv::Mat glow = noise(s, 3, 3, 91);
        // Only noise above 0.45 glows, and it reaches at most 0.275.
        return opaque(cv::max(glow - 0.45, 0.0) * 0.5, {1.0, 0.95, 1.05});
    }
    case 10: {  // Lumina: light in the middle, falling off (overlay)
        cv::Mat r;
        cv::magnitude((x - 0.5) * 2, (y - 0.45) * 2, r);
        return opaque(0.62 - 0.16 * r);
    }
    case 11: {  // Cloud: white clouds over their own alpha
        cv::Mat cloud = cv::max(noise(s, 4, 6, 111) - 0.5, 0.0) * 1.6;
        // The colour is a constant 0.97 everywhere, and the alpha comes from the clouds, capped at
        // 0.55.
        return withAlpha(cv::Mat(s, CV_32F, cv::Scalar(0.97)), cv::min(cloud, 0.55));
    }
    case 12:  // Studio: a backdrop lit from the upper left (overlay)
        // The level falls from 0.62 at the top-left corner to about 0.42 at the bottom right.
        return opaque(0.62 - 0.2 * (x * 0.6 + y * 0.4) + 0.03 * (noise(s, 4, 3, 121) - 0.5));
    case 13: {  // Fog: haze rising from below (screened)
        // The haze begins 35% of the way down and adds up to 0.2275 at the bottom, plus a faint
        // noise layer over the whole image.
        cv::Mat haze = cv::max(y - 0.35, 0.0) * 0.35 + 0.08 * noise(s, 5, 4, 131);
        return opaque(haze);
    }
    case 14: {  // Smoky: soft swirls (overlay)
        cv::Mat smoke = noise(s, 5, 5, 141);
        return opaque(0.5 + 0.35 * (smoke - 0.5));
    }
    default:  // no texture
        return cv::Mat(4, 4, CV_8UC4, cv::Scalar(0, 0, 0, 0));
    }
}

// Controls ----------------------------------------------------------------------------

const cv::Scalar kPlain(235, 235, 235, 255);
// In BGR order this is blue 245, green 160, red 40.
const cv::Scalar kBlue(245, 160, 40, 255);  // BGR: the highlighted look

// Drawn four times larger and shrunk, so edges are smooth.
cv::Mat icon(int side, const std::function<void(cv::Mat&, int)>& draw)
{
    // The draw callbacks lay their shapes out on an 88-unit grid and multiply by `s`. INTER_AREA
    // then averages each 4 × 4 block into one pixel.
    constexpr int s = 4;
    cv::Mat large(side * s, side * s, CV_8UC4, cv::Scalar(0, 0, 0, 0));
    draw(large, s);
    cv::Mat small;
    cv::resize(large, small, {side, side}, 0, 0, cv::INTER_AREA);
    return small;
}

cv::Mat paperIcon(cv::Scalar colour)
{
    return icon(kIconSide, [colour](cv::Mat& m, int s) {
        const std::vector<cv::Point> sheet {{24 * s, 14 * s}, {56 * s, 14 * s}, {66 * s, 24 * s}, {66 * s, 74 * s},
            {24 * s, 74 * s}};
        cv::polylines(m, sheet, true, colour, 3 * s, cv::LINE_AA);
        for (int i = 0; i < 3; ++i)
            cv::line(m, {32 * s, (38 + 10 * i) * s}, {58 * s, (38 + 10 * i) * s}, colour, 2 * s, cv::LINE_AA);
    });
}

cv::Mat lightingIcon(cv::Scalar colour)
{
    return icon(kIconSide, [colour](cv::Mat& m, int s) {
        const cv::Point c(44 * s, 44 * s);
        cv::circle(m, c, 12 * s, colour, 3 * s, cv::LINE_AA);
        for (int i = 0; i < 8; ++i) {
            // Eight rays, one every 45°, run from radius 20 to radius 30 around the ring.
            const double a = i * M_PI / 4;
            cv::line(m, c + cv::Point(static_cast<int>(20 * s * std::cos(a)), static_cast<int>(20 * s * std::sin(a))),
                c + cv::Point(static_cast<int>(30 * s * std::cos(a)), static_cast<int>(30 * s * std::sin(a))), colour,
                3 * s, cv::LINE_AA);
        }
    });
}

cv::Mat lensIcon(cv::Scalar colour)
{
    return icon(kIconSide, [colour](cv::Mat& m, int s) {
        const cv::Point c(44 * s, 44 * s);
        cv::circle(m, c, 30 * s, colour, 3 * s, cv::LINE_AA);
        cv::circle(m, c, 18 * s, colour, 2 * s, cv::LINE_AA);
        // A short arc from 200° to 250° inside the inner ring.
        cv::ellipse(m, c, {10 * s, 10 * s}, 0, 200, 250, colour, 2 * s, cv::LINE_AA);
    });
}

cv::Mat textureIcon(cv::Scalar colour)
{
    return icon(kIconSide, [colour](cv::Mat& m, int s) {
        cv::rectangle(m, cv::Rect(16 * s, 16 * s, 56 * s, 56 * s), colour, 3 * s, cv::LINE_AA);
        for (int i = 1; i < 7; ++i) {
            // Six diagonal hatch lines in each half fill the square corner to corner.
            cv::line(m, {(16 + 8 * i) * s, 16 * s}, {16 * s, (16 + 8 * i) * s}, colour, s, cv::LINE_AA);
            cv::line(m, {72 * s, (16 + 8 * i) * s}, {(16 + 8 * i) * s, 72 * s}, colour, s, cv::LINE_AA);
        }
    });
}

// The frame a category button puts round the chosen look's thumbnail.
cv::Mat thumbFrame(cv::Scalar colour)
{
    return icon(kIconSide, [colour](cv::Mat& m, int s) {
        cv::rectangle(m, cv::Rect(6 * s, 6 * s, 76 * s, 76 * s), colour, 4 * s, cv::LINE_AA);
    });
}

cv::Mat wipeIcon(cv::Scalar colour)
{
    return icon(kIconSide, [colour](cv::Mat& m, int s) {
        const std::vector<cv::Point> eraser {{30 * s, 62 * s}, {58 * s, 24 * s}, {72 * s, 36 * s}, {46 * s, 70 * s}};
        cv::polylines(m, eraser, true, colour, 3 * s, cv::LINE_AA);
        cv::line(m, {20 * s, 72 * s}, {68 * s, 72 * s}, colour, 3 * s, cv::LINE_AA);
    });
}

cv::Mat applyIcon(cv::Scalar colour)
{
    return icon(kIconSide, [colour](cv::Mat& m, int s) {
        cv::circle(m, {44 * s, 44 * s}, 26 * s, colour, 3 * s, cv::LINE_AA);
        cv::line(m, {32 * s, 44 * s}, {56 * s, 44 * s}, colour, 3 * s, cv::LINE_AA);
        cv::line(m, {44 * s, 32 * s}, {44 * s, 56 * s}, colour, 3 * s, cv::LINE_AA);
    });
}

// Wiped everywhere: the eraser over a struck-through frame.
cv::Mat clearIcon(cv::Scalar colour)
{
    return icon(kIconSide, [colour](cv::Mat& m, int s) {
        cv::rectangle(m, cv::Rect(16 * s, 16 * s, 56 * s, 56 * s), colour, 3 * s, cv::LINE_AA);
        cv::line(m, {16 * s, 72 * s}, {72 * s, 16 * s}, colour, 3 * s, cv::LINE_AA);
    });
}

// The look everywhere: a filled frame.
cv::Mat fillIcon(cv::Scalar colour)
{
    return icon(kIconSide, [colour](cv::Mat& m, int s) {
        cv::rectangle(m, cv::Rect(16 * s, 16 * s, 56 * s, 56 * s), colour, 3 * s, cv::LINE_AA);
        cv::rectangle(m, cv::Rect(26 * s, 26 * s, 36 * s, 36 * s), colour, cv::FILLED, cv::LINE_AA);
    });
}

// A dark rounded bar, stretched between 10-point caps.
cv::Mat panelBackground()
{
    cv::Mat image(88, 48, CV_8UC4, cv::Scalar(0, 0, 0, 0));
    cv::Mat large(88 * 4, 48 * 4, CV_8UC4, cv::Scalar(0, 0, 0, 0));
    // Alpha 225 leaves the bar slightly see-through.
    cv::rectangle(large, cv::Rect(0, 0, large.cols, large.rows), cv::Scalar(26, 22, 22, 225), cv::FILLED);
    for (int y = 0; y < large.rows; ++y)
        for (int x = 0; x < large.cols; ++x) {
            const int r = 20 * 4;
            // Each pixel is compared with its nearest point in the rectangle inset by r. Pixels
            // farther away than r fall outside a rounded corner, and r = 80 at 4× is 20 pixels in
            // the result.
            const int cx = std::clamp(x, r, large.cols - 1 - r), cy = std::clamp(y, r, large.rows - 1 - r);
            if (std::hypot(x - cx, y - cy) > r)
                large.at<cv::Vec4b>(y, x) = cv::Vec4b(0, 0, 0, 0);
        }
    // The resize targets the existing 48-wide, 88-high image.
    cv::resize(large, image, image.size(), 0, 0, cv::INTER_AREA);
    return image;
}

// Buttons -----------------------------------------------------------------------------

// The first demonstration portrait, head and shoulders, as RGBA bytes.
cv::Mat demonstrationCrop()
{
    const auto path = QBResources::pathForResource("demo/demo-photo-1", "jpg");
    // A missing resource path and an unreadable file both leave the photo empty, which ends the
    // process.
    const cv::Mat photo = path ? cv::imread(path->string(), cv::IMREAD_COLOR) : cv::Mat();
    if (photo.empty()) {
        std::cerr << "the demonstration photograph demo/demo-photo-1.jpg is missing\n";
        std::exit(1);
    }
    // The side is at most 260 pixels and never larger than the photo's shorter side.
    const int side = std::min({photo.cols, photo.rows, 260});
    // The crop is a square centred on column 225 and starting at row 20, shifted where needed to
    // stay inside the photo. For a 600 × 800 photo it is x = 95, y = 20, 260 × 260.
    const cv::Rect crop(std::clamp(225 - side / 2, 0, photo.cols - side), std::clamp(20, 0, photo.rows - side), side,
        side);
    cv::Mat small, rgba;
    cv::resize(photo(crop), small, {kButtonSide, kButtonSide}, 0, 0, cv::INTER_AREA);
    // The crop is stored as RGBA; throughLook turns the rendered result back into BGRA before it
    // is written.
    cv::cvtColor(small, rgba, cv::COLOR_BGR2RGBA);
    return rgba;
}

// The portrait through the look `choose` makes: lens first, then the look.
cv::Mat throughLook(PostProcessingEffect& effect, const std::shared_ptr<QBTexture>& portrait,
    const std::function<void(PostProcessingEffect&)>& choose)
{
    // choose runs first so that the effect's new selection applies to both passes below.
    choose(effect);
    // The lens pass writes into `lensed`, and the look pass reads it into `looked`. Both are byte
    // textures the size of the portrait.
    auto lensed = QBCachedTexture::createAndAllocate(portrait->size(), QBTexturePrecisionByte);
    effect.applyLensOnTexture(lensed, portrait);
    auto looked = QBCachedTexture::createAndAllocate(portrait->size(), QBTexturePrecisionByte);
    effect.applyLookOnTexture(looked, lensed);
    cv::Mat bgra;
    cv::cvtColor(looked->matrix(), bgra, cv::COLOR_RGBA2BGRA);
    return bgra;
}

void writeButtons()
{
    std::string error;
    // Kept for the process: the context must outlive every texture.
    auto* application = new QBHeadlessApplication(&error);
    if (!application->hasGLContext()) {
        std::cerr << "no headless GL context for the buttons: " << error << "\n";
        std::exit(1);
    }
    // The effect loads its look images through this callback from the output folder, so main must
    // write the gradients and textures first. A result with neither 3 nor 4 channels, including a
    // failed read, comes back as an empty matrix.
    PostProcessingEffect effect([](const std::string& name) {
        const cv::Mat read = cv::imread((folder / name).string(), cv::IMREAD_UNCHANGED);
        cv::Mat rgba;
        if (read.channels() == 3)
            cv::cvtColor(read, rgba, cv::COLOR_BGR2RGBA);
        else if (read.channels() == 4)
            cv::cvtColor(read, rgba, cv::COLOR_BGRA2RGBA);
        return rgba;
    });
    auto portrait = QBCachedTexture::createWithMat(demonstrationCrop());
    // The same effect object serves every button, so each selection resets all four categories
    // first. Each button then differs from row 0 in one category only.
    const auto reset = [](PostProcessingEffect& e) {
        e.setToning(0);
        e.setCurve(0);
        e.setTexture(0);
        e.setLens(0);
    };
    const auto& paper = FiltersCatalogue::paper();
    for (unsigned row = 0; row < paper.size(); ++row)
        write(paper[row].icon, throughLook(effect, portrait, [&](PostProcessingEffect& e) {
            reset(e);
            e.setToning(row);
        }));
    const auto& lighting = FiltersCatalogue::lighting();
    for (unsigned row = 0; row < lighting.size(); ++row)
        write(lighting[row].icon, throughLook(effect, portrait, [&](PostProcessingEffect& e) {
            reset(e);
            e.setCurve(row);
        }));
    const auto& lens = FiltersCatalogue::lens();
    for (unsigned row = 0; row < lens.size(); ++row)
        write(lens[row].icon, throughLook(effect, portrait, [&](PostProcessingEffect& e) {
            reset(e);
            e.setLens(row);
        }));
    const auto& textures = FiltersCatalogue::texture();
    for (unsigned row = 0; row < textures.size(); ++row)
        write(textures[row].icon, throughLook(effect, portrait, [&](PostProcessingEffect& e) {
            reset(e);
            e.setTexture(row);
        }));
}

}  // namespace

int main(int argc, char** argv)
{
    // A wrong argument count exits with status 2, apart from the status 1 used for write and
    // resource failures.
    if (argc != 2) {
        std::cerr << "usage: vellora-filters-resources <output folder>\n";
        return 2;
    }
    folder = argv[1];
    // This overload of create_directories throws if the folder cannot be created.
    std::filesystem::create_directories(folder);

    // The gradients and textures come first because writeButtons reads them back from the folder.
    const auto& paper = FiltersCatalogue::paper();
    for (unsigned row = 0; row < paper.size(); ++row)
        write(paper[row].gradient, paperGradient(row));
    const auto& lighting = FiltersCatalogue::lighting();
    for (unsigned row = 0; row < lighting.size(); ++row)
        write(lighting[row].gradient, lightingGradient(row));
    const auto& textures = FiltersCatalogue::texture();
    for (unsigned row = 0; row < textures.size(); ++row)
        write(textures[row].image, textureImage(row));

    write("paper.png", paperIcon(kPlain));
    write("paper-blue.png", paperIcon(kBlue));
    write("lighting.png", lightingIcon(kPlain));
    write("lighting-blue.png", lightingIcon(kBlue));
    write("xlens.png", lensIcon(kPlain));
    write("xlens-blue.png", lensIcon(kBlue));
    write("filters-texture-button.png", textureIcon(kPlain));
    write("filters-texture-button-highlighted.png", textureIcon(kBlue));
    for (const char* name : {"paper-thumb", "lighting-thumb", "lens-thumb", "filters-texture-thumbnail"}) {
        const std::string plain = name;
        write(plain + ".png", thumbFrame(kPlain));
        // The texture frame takes the "-highlighted" suffix, while the other three take "-blue".
        write(plain + (plain == "filters-texture-thumbnail" ? "-highlighted.png" : "-blue.png"), thumbFrame(kBlue));
    }
    write("filters-wipe-button.png", wipeIcon(kPlain));
    write("filters-wipe-button-highlighted.png", wipeIcon(kBlue));
    write("filters-apply-button.png", applyIcon(kPlain));
    write("filters-apply-button-highlighted.png", applyIcon(kBlue));
    write("filters-masktool-background.png", panelBackground());
    write("filters-clear-button.png", clearIcon(kPlain));
    write("filters-fill-button.png", fillIcon(kPlain));

    writeButtons();
    // The singletons are shut down only after every button has been rendered and written.
    QBShutdownSingletons();
    return 0;
}
