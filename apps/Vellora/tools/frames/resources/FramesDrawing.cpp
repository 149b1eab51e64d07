#include "apps/Vellora/tools/frames/resources/FramesDrawing.h"

#include "apps/Vellora/tools/frames/FramesCatalogue.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>

namespace FramesDrawing {

namespace {

constexpr float S = kSide;
// A patterned edge's period: the middle third holds whole periods.
constexpr float kPeriod = S / 3 / FramesCatalogue::kPatternPeriodsPerThird;

// Colours as B, G, R in 0…1.
using Colour = cv::Vec3f;
Colour rgb(float r, float g, float b)
{
    return {b, g, r};
}

const Colour kInk = rgb(0.07f, 0.07f, 0.075f);
const Colour kPaper = rgb(0.975f, 0.975f, 0.965f);
const Colour kGold = rgb(0.83f, 0.69f, 0.40f);

float clamp01(float v)
{
    return std::clamp(v, 0.0f, 1.0f);
}

// Coverage of a shape by its signed distance in pixels (negative inside).
float inside(float sd)
{
    return clamp01(0.5f - sd);
}

// Distance to the nearest outer edge of the image.
float edgeDistance(float x, float y)
{
    return std::min(std::min(x, y), std::min(S - x, S - y));
}

// Signed distance to the rounded rectangle inset `inset` from every edge
// with corner radius `radius`: positive outside it (in the frame's band).
float roundedWindow(float x, float y, float inset, float radius)
{
    const float qx = std::abs(x - S / 2) - (S / 2 - inset - radius);
    const float qy = std::abs(y - S / 2) - (S / 2 - inset - radius);
    const float outside = std::hypot(std::max(qx, 0.0f), std::max(qy, 0.0f));
    return outside + std::min(std::max(qx, qy), 0.0f) - radius;
}

// Signed distance to an axis-aligned box (negative inside).
float box(float x, float y, float x0, float y0, float x1, float y1)
{
    const float qx = std::max(x0 - x, x - x1), qy = std::max(y0 - y, y - y1);
    return std::hypot(std::max(qx, 0.0f), std::max(qy, 0.0f)) + std::min(std::max(qx, qy), 0.0f);
}

// The four edges seen from a point: (along the edge, away from it).
std::array<cv::Vec2f, 4> edgeFrames(float x, float y)
{
    return {cv::Vec2f(x, y), cv::Vec2f(x, S - y), cv::Vec2f(y, x), cv::Vec2f(y, S - x)};
}

// A frame image being drawn: straight-alpha colours, layers put over it.
class Canvas {
public:
    Canvas() : pixels_(kSide, kSide, CV_32FC4, cv::Scalar(0, 0, 0, 0)) {}

    // Puts `colour` at `alpha` × coverage over the canvas.
    void over(const std::function<float(float, float)>& coverage,
        const std::function<Colour(float, float)>& colour, float alpha = 1)
    {
        pixels_.forEach<cv::Vec4f>([&](cv::Vec4f& p, const int* at) {
            const float x = at[1] + 0.5f, y = at[0] + 0.5f;
            const float a = alpha * coverage(x, y);
            if (a <= 0)
                return;
            const Colour c = colour(x, y);
            const float out = a + p[3] * (1 - a);
            for (int k = 0; k < 3; ++k)
                p[k] = (c[k] * a + p[k] * p[3] * (1 - a)) / out;
            p[3] = out;
        });
    }
    void over(const std::function<float(float, float)>& coverage, Colour colour, float alpha = 1)
    {
        over(coverage, [colour](float, float) { return colour; }, alpha);
    }
    // A soft shadow falling onto the picture from a band whose inner edge is
    // `windowSd` (positive in the band).
    void innerShadow(const std::function<float(float, float)>& windowSd, float strength, float reach)
    {
        over([&](float x, float y) {
            const float sd = windowSd(x, y);
            return sd < 0 ? strength * std::exp(sd / reach) : strength;
        }, rgb(0, 0, 0));
    }

    // A band `width` wide round the picture in `colour`, casting a shadow
    // (`shadow` strong, fading over `reach` pixels) onto the picture.
    void band(float width, float shadow, float reach, const std::function<Colour(float, float)>& colour)
    {
        auto window = [width](float x, float y) { return width - edgeDistance(x, y); };
        innerShadow(window, shadow, reach);
        over([&](float x, float y) { return inside(-window(x, y)); }, colour);
    }
    void band(float width, float shadow, float reach, Colour colour)
    {
        band(width, shadow, reach, [colour](float, float) { return colour; });
    }

    cv::Mat finished() const;

private:
    cv::Mat pixels_;
};

// 8-bit BGRA; fully transparent pixels take the colour of what is near, so
// that the programs' linear filtering never blends a dark fringe into a
// light frame.
cv::Mat Canvas::finished() const
{
    std::vector<cv::Mat> channels;
    cv::split(pixels_, channels);
    cv::Mat weighted = pixels_.clone();
    weighted.forEach<cv::Vec4f>([](cv::Vec4f& p, const int*) {
        for (int k = 0; k < 3; ++k)
            p[k] *= p[3];
    });
    cv::Mat spread;
    cv::GaussianBlur(weighted, spread, {0, 0}, 3);
    cv::Mat result(pixels_.size(), CV_8UC4);
    for (int y = 0; y < result.rows; ++y)
        for (int x = 0; x < result.cols; ++x) {
            const cv::Vec4f p = pixels_.at<cv::Vec4f>(y, x);
            cv::Vec4f c = p;
            if (p[3] < 1.0f / 255) {
                const cv::Vec4f s = spread.at<cv::Vec4f>(y, x);
                for (int k = 0; k < 3; ++k)
                    c[k] = s[3] > 1e-4f ? s[k] / s[3] : 0;
            }
            result.at<cv::Vec4b>(y, x) = cv::Vec4b(cv::saturate_cast<uchar>(c[0] * 255), cv::saturate_cast<uchar>(c[1] * 255),
                cv::saturate_cast<uchar>(c[2] * 255), cv::saturate_cast<uchar>(c[3] * 255));
        }
    return result;
}

// Smooth noise in -1…1 over the image, from random cells enlarged.
cv::Mat smoothNoise(int cells, int octaves, uint64_t seed)
{
    cv::RNG rng(seed);
    cv::Mat sum(kSide, kSide, CV_32F, cv::Scalar(0));
    float weight = 1, total = 0;
    for (int octave = 0; octave < octaves; ++octave) {
        cv::Mat small(cells << octave, cells << octave, CV_32F), large;
        rng.fill(small, cv::RNG::UNIFORM, -1, 1);
        cv::resize(small, large, sum.size(), 0, 0, cv::INTER_CUBIC);
        sum += large * weight;
        total += weight;
        weight *= 0.55f;
    }
    return sum / total;
}

// Frames ----------------------------------------------------------------------------------

// A flat mat `width` wide, square or with rounded inner corners.
cv::Mat plain(Colour colour, float width, float innerRadius, float shadow)
{
    Canvas canvas;
    auto window = [=](float x, float y) { return roundedWindow(x, y, width, innerRadius); };
    canvas.innerShadow(window, shadow, 5);
    canvas.over([&](float x, float y) { return inside(-window(x, y)); }, colour);
    return canvas.finished();
}

// A stamp: paper with a perforated outer edge on a backdrop.
cv::Mat stamp(Colour paper, Colour backdrop, Colour ink)
{
    const float margin = 0.024f * S, width = 0.072f * S, hole = 0.3f * kPeriod;
    auto holes = [=](float x, float y) {
        float nearest = 1e9f;
        for (const auto& f : edgeFrames(x, y)) {
            const float along = f[0] - (std::floor(f[0] / kPeriod) * kPeriod + kPeriod / 2);
            nearest = std::min(nearest, std::hypot(along, f[1] - margin) - hole);
        }
        return nearest;
    };
    auto paperSd = [=](float x, float y) {
        const float e = edgeDistance(x, y);
        return std::max(std::max(margin - e, e - (margin + width)), -holes(x, y));
    };
    Canvas canvas;
    auto window = [=](float x, float y) { return margin + width - edgeDistance(x, y); };
    canvas.over([&](float x, float y) { return inside(-window(x, y) - 0.5f); }, backdrop);
    // The paper's shadow on the backdrop, a little down and right.
    canvas.over([&](float x, float y) { return clamp01(0.5f - paperSd(x - 3, y - 4) / 4); }, rgb(0, 0, 0), 0.35f);
    canvas.over([&](float x, float y) { return inside(paperSd(x, y)); }, paper);
    // The printed line round the picture.
    canvas.over([=](float x, float y) { return inside(std::abs(edgeDistance(x, y) - (margin + width - 0.014f * S)) - 1.2f); },
        ink, 0.7f);
    canvas.innerShadow(window, 0.2f, 3);
    return canvas.finished();
}

// A band whose inner edge waves with the edge pattern's period.
cv::Mat wavy(Colour colour)
{
    const float base = 0.058f * S, amplitude = 0.011f * S;
    auto bandSd = [=](float x, float y) {
        float sd = 1e9f;
        for (const auto& f : edgeFrames(x, y))
            sd = std::min(sd, f[1] - (base + amplitude * std::sin(2 * float(CV_PI) * f[0] / kPeriod)));
        return sd;
    };
    Canvas canvas;
    canvas.innerShadow([&](float x, float y) { return -bandSd(x, y); }, 0.25f, 4);
    canvas.over([&](float x, float y) { return inside(bandSd(x, y)); }, colour);
    return canvas.finished();
}

// A tinted mat, lighter towards the picture, with a fine line at its inner edge.
cv::Mat tinted(Colour outer, Colour inner, Colour line, float width)
{
    Canvas canvas;
    canvas.band(width, 0.22f, 5, [=](float x, float y) {
        const float t = clamp01(edgeDistance(x, y) / width);
        return outer * (1 - t) + inner * t;
    });
    canvas.over([=](float x, float y) { return inside(std::abs(edgeDistance(x, y) - (width - 0.013f * S)) - 1.0f); },
        line, 0.9f);
    return canvas.finished();
}

// A moulding, a mat and a bevelled cut lit from the top left.
cv::Mat matted(Colour moulding, float mouldingWidth, Colour mat, float matWidth, bool grainedMoulding)
{
    const float bevel = 0.009f * S;
    Canvas canvas;
    auto window = [=](float x, float y) { return matWidth - edgeDistance(x, y); };
    canvas.innerShadow(window, 0.3f, 4);
    // The bevel: the mat's cut edge, bright where the light falls on it.
    canvas.over([=](float x, float y) { return inside(-(matWidth + 0.5f - edgeDistance(x, y))); },
        [=](float x, float y) {
            const float top = y, left = x, bottom = S - y, right = S - x;
            const float nearest = std::min(std::min(top, left), std::min(bottom, right));
            const bool lit = nearest == top || nearest == left;
            return lit ? rgb(1.0f, 0.995f, 0.985f) : mat * 0.8f;
        });
    canvas.over([=](float x, float y) { return inside(-(matWidth - bevel - edgeDistance(x, y))); }, mat);
    // The moulding: a rounded profile, a highlight along its middle.
    const cv::Mat grain = grainedMoulding ? smoothNoise(4, 5, 31) : cv::Mat();
    canvas.over([=](float x, float y) { return inside(edgeDistance(x, y) - mouldingWidth); },
        [=](float x, float y) {
            const float t = edgeDistance(x, y) / mouldingWidth;
            const float profile = 0.55f + 0.45f * std::sin(float(CV_PI) * clamp01(t));
            float g = 1;
            if (!grain.empty()) {
                // Wood grain runs along the moulding.
                const bool horizontal = std::min(y, S - y) < std::min(x, S - x);
                const float along = horizontal ? x : y, across = horizontal ? y : x;
                g = 1 + 0.12f * std::sin(across * 0.9f + 6 * grain.at<float>(int(along) % kSide, int(across) % kSide));
            }
            return moulding * (profile * g);
        });
    return canvas.finished();
}

// Art deco: a black band stepped at the corners, with gold lines.
cv::Mat deco()
{
    const float width = 0.07f * S, step = 0.03f * S;
    auto bandSd = [=](float x, float y) {
        // The band: four edge strips and two steps into each corner.
        const float cx = std::min(x, S - x), cy = std::min(y, S - y);
        float sd = std::min(box(cx, cy, -1, -1, width, S), box(cx, cy, -1, -1, S, width));
        sd = std::min(sd, box(cx, cy, -1, -1, width + step, width + step));
        sd = std::min(sd, box(cx, cy, -1, -1, width + 2 * step, width + step / 2));
        sd = std::min(sd, box(cx, cy, -1, -1, width + step / 2, width + 2 * step));
        return sd;
    };
    Canvas canvas;
    canvas.innerShadow([&](float x, float y) { return -bandSd(x, y); }, 0.3f, 4);
    canvas.over([&](float x, float y) { return inside(bandSd(x, y)); }, kInk);
    canvas.over([&](float x, float y) { return inside(std::abs(bandSd(x, y) + 0.011f * S) - 1.3f); }, kGold);
    canvas.over([=](float x, float y) { return inside(std::abs(edgeDistance(x, y) - 0.016f * S) - 1.6f); }, kGold);
    canvas.over([=](float x, float y) { return inside(std::abs(edgeDistance(x, y) - 0.024f * S) - 0.8f); }, kGold, 0.8f);
    return canvas.finished();
}

// Deco in ivory: double black lines and fans in the corners.
cv::Mat decoFans()
{
    const float width = 0.075f * S;
    const Colour ivory = rgb(0.96f, 0.94f, 0.88f);
    Canvas canvas;
    canvas.band(width, 0.25f, 4, ivory);
    auto line = [](float distance, float half) { return inside(std::abs(distance) - half); };
    canvas.over([=](float x, float y) { return line(edgeDistance(x, y) - 0.014f * S, 1.4f); }, kInk);
    canvas.over([=](float x, float y) { return line(edgeDistance(x, y) - 0.021f * S, 0.7f); }, kInk);
    canvas.over([=](float x, float y) { return line(edgeDistance(x, y) - (width - 0.008f * S), 0.9f); }, kInk);
    // Fans: arcs round each corner of the picture, in the band's corner.
    canvas.over([=](float x, float y) {
        const float cx = std::min(x, S - x), cy = std::min(y, S - y);
        if (cx > width || cy > width)
            return 0.0f;
        const float r = std::hypot(width - cx, width - cy);
        float c = 0;
        for (float radius : {0.022f * S, 0.034f * S, 0.046f * S})
            c = std::max(c, line(r - radius, 0.9f));
        return c;
    }, kInk);
    return canvas.finished();
}

// A brushed edge: the band's inner edge eaten by noise, specks beyond it.
cv::Mat grunge(Colour colour, uint64_t seed)
{
    const cv::Mat coarse = smoothNoise(6, 4, seed), fine = smoothNoise(64, 2, seed + 1);
    const float width = 0.055f * S, reach = 0.028f * S;
    auto bandSd = [&](float x, float y) {
        const float n = coarse.at<float>(int(y), int(x)) * 0.75f + fine.at<float>(int(y), int(x)) * 0.35f;
        return edgeDistance(x, y) - (width + reach * n);
    };
    Canvas canvas;
    canvas.over([&](float x, float y) { return inside(bandSd(x, y)); }, [&](float x, float y) {
        return colour * (1 + 0.06f * fine.at<float>(int(y), int(x)));
    });
    // Specks thin out away from the band.
    canvas.over([&](float x, float y) {
        const float beyond = bandSd(x, y);
        if (beyond < 0 || beyond > 0.05f * S)
            return 0.0f;
        const float threshold = 0.35f + 0.6f * beyond / (0.05f * S);
        return clamp01((fine.at<float>(int(y), int(x)) - threshold) * 8);
    }, colour, 0.85f);
    return canvas.finished();
}

// A tunnel: rings drawing closer together towards the picture, over a fading glow.
cv::Mat tunnel(Colour colour)
{
    Canvas canvas;
    const float glow = 0.15f * S;
    canvas.over([=](float x, float y) { return 0.35f * std::pow(clamp01(1 - edgeDistance(x, y) / glow), 2.0f); }, colour);
    float at = 0.02f * S, gap = 0.026f * S, alpha = 1, thickness = 0.006f * S;
    canvas.over([=](float x, float y) { return inside(edgeDistance(x, y) - at); }, colour);
    for (int ring = 0; ring < 7; ++ring) {
        at += gap;
        gap *= 0.8f;
        alpha *= 0.8f;
        thickness *= 0.86f;
        const float a = at, half = thickness / 2;
        canvas.over([=](float x, float y) { return inside(std::abs(edgeDistance(x, y) - a) - half); }, colour, alpha);
    }
    return canvas.finished();
}

// A honeycomb border: hexagonal cells, whole at the edge, shrinking inwards.
cv::Mat hexad(Colour colour)
{
    const float cell = S / 3 / 7;  // whole cells in the middle third
    const float row = cell * std::sqrt(3.0f) / 2, solid = 0.012f * S;
    const std::array<float, 3> fill {1.0f, 0.68f, 0.36f};
    auto hexSd = [](float vx, float vy, float apothem) {
        vx = std::abs(vx);
        vy = std::abs(vy);
        return std::max(vx, vx * 0.5f + vy * 0.8660254f) - apothem;
    };
    Canvas canvas;
    canvas.over([=](float x, float y) {
        float c = inside(edgeDistance(x, y) - solid);
        for (const auto& f : edgeFrames(x, y)) {
            const float across = f[1] - solid;
            if (across > row * fill.size() + row)
                continue;
            const int nearestRow = static_cast<int>(std::floor(across / row));
            for (int r = std::max(0, nearestRow - 1); r <= std::min<int>(fill.size() - 1, nearestRow + 1); ++r) {
                const float centreAcross = (r + 0.5f) * row;
                const float offset = (r % 2) ? cell / 2 : 0;
                const float along = f[0] - offset;
                const float centreAlong = (std::floor(along / cell) + 0.5f) * cell;
                for (float dx : {-cell, 0.0f, cell}) {
                    const float sd = hexSd(along - centreAlong - dx, across - centreAcross, 0.47f * cell * fill[r]);
                    c = std::max(c, inside(sd));
                }
            }
        }
        return c;
    }, colour);
    return canvas.finished();
}

// Candy stripes running round the picture, with a white lip.
cv::Mat candy()
{
    const float width = 0.05f * S;
    const Colour red = rgb(0.84f, 0.13f, 0.2f), white = rgb(0.99f, 0.98f, 0.97f);
    Canvas canvas;
    canvas.band(width, 0.3f, 4, [=](float x, float y) {
        // The diagonal keeps its period along every edge, so the corners meet.
        const float phase = (x + y) / kPeriod;
        const float s = phase - std::floor(phase);
        const float stripe = clamp01((std::abs(s - 0.5f) - 0.25f) * kPeriod / 1.5f + 0.5f);
        return white * (1 - stripe) + red * stripe;
    });
    canvas.over([=](float x, float y) { return inside(std::abs(edgeDistance(x, y) - (width - 0.004f * S)) - 2.2f); }, white);
    return canvas.finished();
}

// A diary page: cream paper, ruled lines, a red margin and tape in two corners.
cv::Mat diary()
{
    const float width = 0.085f * S;
    const Colour cream = rgb(0.97f, 0.94f, 0.86f), rule = rgb(0.45f, 0.6f, 0.85f), margin = rgb(0.85f, 0.25f, 0.25f);
    Canvas canvas;
    canvas.band(width, 0.3f, 5, cream);
    auto window = [=](float x, float y) { return width - edgeDistance(x, y); };
    canvas.over([=](float x, float y) {
        if (window(x, y) < 0)
            return 0.0f;
        const float spacing = 0.021f * S, f = y / spacing;
        return inside(std::abs(f - std::round(f)) * spacing - 0.8f);
    }, rule, 0.45f);
    canvas.over([=](float x, float y) { return window(x, y) < 0 ? 0.0f : inside(std::abs(x - 0.052f * S) - 1.1f); },
        margin, 0.8f);
    // Tape across the top-left and bottom-right corners of the picture.
    auto tape = [=](float x, float y, float cx, float cy) {
        const float u = ((x - cx) + (y - cy)) * 0.7071f, v = ((x - cx) - (y - cy)) * 0.7071f;
        return inside(box(u, v, -0.03f * S, -0.085f * S, 0.03f * S, 0.085f * S));
    };
    canvas.over([=](float x, float y) { return std::max(tape(x, y, width, width), tape(x, y, S - width, S - width)); },
        rgb(0.93f, 0.89f, 0.74f), 0.72f);
    return canvas.finished();
}

// An album page: black, the print's white border, photo corners.
cv::Mat album()
{
    const float page = 0.062f * S, print = 0.076f * S, leg = 0.085f * S;
    Canvas canvas;
    auto window = [=](float x, float y) { return print - edgeDistance(x, y); };
    canvas.innerShadow(window, 0.15f, 3);
    canvas.over([&](float x, float y) { return inside(-window(x, y)); }, kPaper);
    canvas.over([=](float x, float y) { return inside(edgeDistance(x, y) - page); }, rgb(0.1f, 0.1f, 0.1f));
    // Photo corners: triangles over the print's corners, a sheen on their long side.
    auto corner = [=](float x, float y) {
        const float cx = std::min(x, S - x) - page + 0.006f * S, cy = std::min(y, S - y) - page + 0.006f * S;
        // Negative inside the triangle that holds the print's corner.
        return std::max(cx + cy - leg, std::max(-cx, -cy));
    };
    canvas.over([=](float x, float y) { return inside(corner(x - 2, y - 3) / 2); }, rgb(0, 0, 0), 0.35f);
    canvas.over([=](float x, float y) { return inside(corner(x, y)); }, [=](float x, float y) {
        const float sheen = clamp01(1 - std::abs(corner(x, y) + 0.006f * S) / (0.004f * S));
        return rgb(0.16f, 0.16f, 0.17f) * (1 - sheen) + rgb(0.45f, 0.45f, 0.47f) * sheen;
    });
    return canvas.finished();
}

// A gilded frame: a rounded metal profile lit from the top left, a bright lip.
cv::Mat brill()
{
    const float width = 0.058f * S;
    const Colour bright = rgb(0.98f, 0.86f, 0.52f), deep = rgb(0.5f, 0.36f, 0.14f);
    Canvas canvas;
    canvas.band(width, 0.35f, 5, [=](float x, float y) {
        const float t = clamp01(edgeDistance(x, y) / width);
        float light = 0.35f + 0.65f * std::pow(std::sin(float(CV_PI) * (0.15f + 0.7f * t)), 3.0f);
        const bool lit = std::min(x, y) < std::min(S - x, S - y);
        light *= lit ? 1.0f : 0.78f;
        return deep * (1 - light) + bright * light;
    });
    canvas.over([=](float x, float y) { return inside(std::abs(edgeDistance(x, y) - (width - 1.5f)) - 1.2f); },
        rgb(1.0f, 0.95f, 0.76f));
    return canvas.finished();
}

// A deep black mat with a white keyline near the picture.
cv::Mat blackMat()
{
    const float width = 0.1f * S;
    Canvas canvas;
    canvas.band(width, 0.3f, 4, rgb(0.025f, 0.025f, 0.03f));
    canvas.over([=](float x, float y) { return inside(std::abs(edgeDistance(x, y) - (width - 0.014f * S)) - 1.4f); },
        rgb(0.93f, 0.93f, 0.93f));
    return canvas.finished();
}

}  // namespace

cv::Mat emptyFrame()
{
    return cv::Mat(kSide, kSide, CV_8UC4, cv::Scalar(0, 0, 0, 0));
}

cv::Mat classicFrame(int number)
{
    const Colour warmWhite = rgb(0.985f, 0.98f, 0.97f);
    switch (number) {
    case 1: return plain(kInk, 0.06f * S, 0, 0.3f);
    case 2: return plain(warmWhite, 0.06f * S, 0, 0.22f);
    case 3: return plain(kInk, 0.065f * S, 0.07f * S, 0.3f);
    case 4: return plain(rgb(0.97f, 0.95f, 0.9f), 0.065f * S, 0.07f * S, 0.22f);
    case 5: return stamp(rgb(0.97f, 0.95f, 0.9f), rgb(0.08f, 0.08f, 0.09f), rgb(0.35f, 0.3f, 0.25f));
    case 6: return stamp(warmWhite, rgb(0.8f, 0.8f, 0.8f), rgb(0.45f, 0.45f, 0.45f));
    case 7: return wavy(kInk);
    case 8: return wavy(warmWhite);
    case 9: return tinted(rgb(0.45f, 0.68f, 0.9f), rgb(0.78f, 0.89f, 0.98f), rgb(1, 1, 1), 0.075f * S);
    case 10: return tinted(rgb(0.8f, 0.56f, 0.6f), rgb(0.9f, 0.72f, 0.74f), kGold, 0.08f * S);
    case 12: return matted(rgb(0.32f, 0.2f, 0.12f), 0.04f * S, rgb(0.95f, 0.93f, 0.88f), 0.15f * S, true);
    case 14: return matted(rgb(0.12f, 0.12f, 0.12f), 0.022f * S, rgb(0.985f, 0.985f, 0.98f), 0.13f * S, false);
    case 15: return deco();
    case 16: return decoFans();
    case 17: return grunge(kInk, 171);
    case 18: return grunge(warmWhite, 181);
    default: return emptyFrame();
    }
}

cv::Mat artisticFrame(int number)
{
    switch (number) {
    case 1: return tunnel(kInk);
    case 2: return tunnel(rgb(0.99f, 0.99f, 0.99f));
    case 3: return hexad(kInk);
    case 4: return hexad(rgb(0.99f, 0.99f, 0.99f));
    case 5: return candy();
    case 7: return diary();
    case 10: return album();
    case 11: return brill();
    case 12: return blackMat();
    default: return emptyFrame();
    }
}

// Collages ----------------------------------------------------------------------------------

namespace {

// The divider of collage `number`: a line through (x0, 0) and (x1, 1) or,
// for a horizon, the middle row (normalized coordinates).
struct Divider {
    bool horizontal;
    float x0, x1;
    bool panelsMoved;  // each side shows the middle of the photograph
};

Divider dividerOf(int number)
{
    switch ((number + 1) / 2) {
    case 1: return {false, 0.5f, 0.5f, true};      // Beam
    case 2: return {false, 0.64f, 0.36f, false};   // Oblique
    case 3: return {true, 0.5f, 0.5f, true};       // Horizon
    default: return {false, 0.56f, 0.44f, true};  // Skew
    }
}

// Signed distance (normalized) to the divider: negative on the "before" side
// (left, or above a horizon).
float dividerSd(const Divider& d, float u, float v)
{
    if (d.horizontal)
        return v - 0.5f;
    const float dx = d.x1 - d.x0;
    return (u - (d.x0 + dx * v)) / std::sqrt(1 + dx * dx);
}

}  // namespace

cv::Mat collageImage(int number)
{
    const Divider d = dividerOf(number);
    const cv::Vec3b colour = number % 2 ? cv::Vec3b(18, 17, 17) : cv::Vec3b(250, 250, 250);
    constexpr float kReach = 0.06f;  // CollageFrameShader.fsh
    cv::Mat image(kSide, kSide, CV_8UC4);
    image.forEach<cv::Vec4b>([&](cv::Vec4b& p, const int* at) {
        const float u = (at[1] + 0.5f) / S, v = (at[0] + 0.5f) / S;
        const float closeness = clamp01(1 - std::abs(dividerSd(d, u, v)) / kReach);
        p = cv::Vec4b(colour[0], colour[1], colour[2], cv::saturate_cast<uchar>(closeness * 255));
    });
    return image;
}

cv::Mat collageMask(int number)
{
    const Divider d = dividerOf(number);
    cv::Mat mask(kSide, kSide, CV_8UC4);
    mask.forEach<cv::Vec4b>([&](cv::Vec4b& p, const int* at) {
        const float u = (at[1] + 0.5f) / S, v = (at[0] + 0.5f) / S;
        const bool before = dividerSd(d, u, v) < 0;
        // A quarter across (or down) one way or the other, wrapped by the program.
        const uchar move = d.panelsMoved ? (before ? 64 : 191) : 0;
        // Stored B, G, R, A: the program reads r (before), g (across), b (down), a (border).
        const uchar across = d.horizontal ? 0 : move, down = d.horizontal ? move : 0;
        p = cv::Vec4b(down, across, before ? 255 : 0, 255);
    });
    return mask;
}

cv::Mat emptyCollageMask()
{
    return cv::Mat(kSide, kSide, CV_8UC4, cv::Scalar(0, 0, 0, 0));
}

cv::Mat collageLogo()
{
    // Drawn four times larger, then reduced: smooth edges.
    const int w = 512 * 4, h = 256 * 4;
    cv::Mat large(h, w, CV_8UC4, cv::Scalar(0, 0, 0, 0));
    const cv::Rect pill(40, 200, w - 80, h - 400);
    const int radius = pill.height / 2;
    cv::rectangle(large, cv::Rect(pill.x + radius, pill.y, pill.width - 2 * radius, pill.height),
        cv::Scalar(20, 20, 20, 150), cv::FILLED, cv::LINE_AA);
    cv::circle(large, {pill.x + radius, pill.y + radius}, radius, cv::Scalar(20, 20, 20, 150), cv::FILLED, cv::LINE_AA);
    cv::circle(large, {pill.br().x - radius, pill.y + radius}, radius, cv::Scalar(20, 20, 20, 150), cv::FILLED,
        cv::LINE_AA);
    // A split square: before and after.
    const cv::Rect mark(pill.x + radius - 60, pill.y + 150, 320, 320);
    cv::rectangle(large, mark, cv::Scalar(255, 255, 255, 255), 22, cv::LINE_AA);
    cv::rectangle(large, cv::Rect(mark.x + mark.width / 2, mark.y, mark.width / 2, mark.height),
        cv::Scalar(255, 255, 255, 255), cv::FILLED, cv::LINE_AA);
    int baseline = 0;
    const double scale = 6.4;
    const int thickness = 22;
    const cv::Size text = cv::getTextSize("Vellora", cv::FONT_HERSHEY_DUPLEX, scale, thickness, &baseline);
    const cv::Point origin(mark.br().x + 80, pill.y + (pill.height + text.height) / 2);
    cv::putText(large, "Vellora", origin, cv::FONT_HERSHEY_DUPLEX, scale, cv::Scalar(255, 255, 255, 255), thickness,
        cv::LINE_AA);
    cv::Mat logo;
    cv::resize(large, logo, {512, 256}, 0, 0, cv::INTER_AREA);
    return logo;
}

}  // namespace FramesDrawing
