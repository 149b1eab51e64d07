// The seam a patch leaves on real skin, measured on a demonstration portrait
// as a user makes it: a dark spot on the skin, one tap on it, a pinch that
// makes the circles a little larger than the spot, and a drag that takes the
// source to clean skin beside it; then Apply. Across the target's rim the
// colour must not step and the skin must not look rougher than around it,
// and the spot must be gone.
//
// Set VELLORA_PATCH_SEAM_IMAGES to a folder to get before/after crops.
#include "apps/Vellora/tools/patch/tests/PatchStage.h"

#include <cmath>
#include <cstdlib>
#include <string>

namespace {

struct Spot {
    const char* where;
    cv::Point2d centre;
    // Where the user drags the source: of the places around the spot, the
    // one whose copy looked seamless (as a user tries a few and keeps one).
    cv::Point2d source;
};

constexpr double kRadius = 8;  // the spot shows to about 5 pixels

// Picture and measurements in one place: luma and Lab as floats.
struct Measured {
    cv::Mat luma, lab, gradient;
    explicit Measured(const cv::Mat& rgba)
    {
        cv::Mat rgb, f;
        cv::cvtColor(rgba, rgb, cv::COLOR_RGBA2RGB);
        rgb.convertTo(f, CV_32FC3, 1 / 255.0);
        cv::cvtColor(f, lab, cv::COLOR_RGB2Lab);
        cv::Mat grey;
        cv::cvtColor(rgb, grey, cv::COLOR_RGB2GRAY);
        grey.convertTo(luma, CV_32F);
        cv::Mat gx, gy;
        cv::Sobel(luma, gx, CV_32F, 1, 0, 3, 1 / 8.0);
        cv::Sobel(luma, gy, CV_32F, 0, 1, 3, 1 / 8.0);
        cv::magnitude(gx, gy, gradient);
    }
};

// The pixels between two distances from a centre.
cv::Mat ring(cv::Size size, cv::Point2d centre, double inner, double outer)
{
    cv::Mat mask(size, CV_8U, cv::Scalar(0));
    for (int y = 0; y < size.height; ++y)
        for (int x = 0; x < size.width; ++x) {
            const double d = std::hypot(x - centre.x, y - centre.y);
            mask.at<unsigned char>(y, x) = d >= inner && d <= outer ? 255 : 0;
        }
    return mask;
}

// How much darker the spot's disc is than the ring around it (levels).
double spotDepth(const Measured& m, cv::Point2d centre)
{
    return cv::mean(m.luma, ring(m.luma.size(), centre, 5, 8))[0] - cv::mean(m.luma, ring(m.luma.size(), centre, 0, 3))[0];
}

cv::Mat withDarkSpot(const cv::Mat& picture, cv::Point2d centre, double depth, double radius)
{
    cv::Mat marked = picture.clone();
    for (int y = 0; y < marked.rows; ++y)
        for (int x = 0; x < marked.cols; ++x) {
            const double d = std::hypot(x - centre.x, y - centre.y);
            const double darker = depth * std::exp(-0.5 * std::pow(d / (radius * 0.6), 2));
            if (darker < 0.05)
                continue;
            cv::Vec4b& texel = marked.at<cv::Vec4b>(y, x);
            // Reddish brown, as skin marks are.
            texel[0] = cv::saturate_cast<unsigned char>(texel[0] - darker * 0.8);
            texel[1] = cv::saturate_cast<unsigned char>(texel[1] - darker * 1.1);
            texel[2] = cv::saturate_cast<unsigned char>(texel[2] - darker * 1.0);
        }
    return marked;
}

class PatchSeamTest : public PatchStage {
protected:
    // One tap on the spot, a pinch to kRadius, the source dragged to the
    // spot's clean skin, Apply: the tool's picture.
    cv::Mat patched(const cv::Mat& picture, const Spot& spot, CircleProperties& target)
    {
        auto tool = presentPatch(picture);
        if (!tool || !tool->tapAt({spot.centre.x, spot.centre.y}))
            return {};
        tool->finishPlacementAnimation();
        const QBPoint placed = tool->sourceProperties().center;
        EXPECT_GT(std::hypot(placed.x - spot.centre.x, placed.y - spot.centre.y), 40) << "the source moved away";
        tool->pinchBy(kRadius / tool->targetProperties().radius, {spot.centre.x, spot.centre.y});
        tool->endGestures();
        tool->panBy({spot.source.x - placed.x, spot.source.y - placed.y}, {placed.x, placed.y});
        tool->endGestures();
        target = tool->targetProperties();
        EXPECT_DOUBLE_EQ(target.radius, kRadius);
        tool->applyPressed();
        return applied(*tool);
    }
};

TEST_F(PatchSeamTest, OneTapHidesASpotWithoutAVisibleSeam)
{
    const cv::Mat clean = portrait();
    ASSERT_FALSE(clean.empty()) << "the demonstration portrait is missing";
    const Measured reference(clean);
    const char* folder = std::getenv("VELLORA_PATCH_SEAM_IMAGES");
    for (const Spot& spot : {Spot {"left cheek", {195, 246}, {208, 259}}, Spot {"right cheek", {320, 246}, {338, 253}},
             Spot {"forehead", {262, 155}, {243, 155}}}) {
        SCOPED_TRACE(spot.where);
        const cv::Mat marked = withDarkSpot(clean, spot.centre, 15, 3.5);
        ASSERT_GT(spotDepth(Measured(marked), spot.centre) - spotDepth(reference, spot.centre), 8);

        // The same patch on the marked and on the clean portrait: what differs is what is left of the spot.
        CircleProperties target;
        const cv::Mat result = patched(marked, spot, target);
        const cv::Mat cleanResult = patched(clean, spot, target);
        ASSERT_FALSE(result.empty());
        const Measured after(result), cleanAfter(cleanResult);
        const double radius = target.radius;
        const cv::Mat disc = ring(result.size(), spot.centre, 0, 3);
        const double left = cv::mean(cleanAfter.luma, disc)[0] - cv::mean(after.luma, disc)[0];
        EXPECT_LT(std::abs(left), 2) << "levels of the spot left";

        // No colour step across the rim: Lab just inside against just outside
        // (the untouched portrait's own step there is printed beside it).
        auto step = [&](const Measured& m) {
            const cv::Scalar inside = cv::mean(m.lab, ring(result.size(), spot.centre, radius - 3, radius - 1));
            const cv::Scalar outside = cv::mean(m.lab, ring(result.size(), spot.centre, radius + 1, radius + 3));
            return std::hypot(inside[0] - outside[0], inside[1] - outside[1], inside[2] - outside[2]);
        };
        const double seam = step(after);
        EXPECT_LT(seam, 1.5) << "colour step (delta E) across the rim";

        // The rim no rougher than the skin around it.
        const double onRim = cv::mean(after.gradient, ring(result.size(), spot.centre, radius - 2, radius + 2))[0];
        const double around = cv::mean(after.gradient, ring(result.size(), spot.centre, radius + 4, radius + 10))[0];
        EXPECT_LT(onRim, 1.2 * around) << "gradient on the rim against the skin around";
        std::printf("[ seam ] %-11s spot left %5.2f levels (it was %5.2f), rim step dE %4.2f (the skin's own %4.2f),"
                    " rim gradient %4.2fx\n",
            spot.where, left, cv::mean(reference.luma, disc)[0] - cv::mean(Measured(marked).luma, disc)[0], seam,
            step(reference), onRim / around);

        if (folder) {
            const cv::Rect crop = cv::Rect(cv::Point(static_cast<int>(spot.centre.x) - 32, static_cast<int>(spot.centre.y) - 32),
                                      cv::Size(64, 64))
                & cv::Rect(0, 0, result.cols, result.rows);
            cv::Mat pair, bgr;
            cv::hconcat(marked(crop), result(crop), pair);
            cv::resize(pair, pair, {}, 5, 5, cv::INTER_NEAREST);
            cv::cvtColor(pair, bgr, cv::COLOR_RGBA2BGR);
            cv::imwrite(std::string(folder) + "/patch-" + std::to_string(static_cast<int>(spot.centre.x)) + ".png", bgr);
        }
    }
}

}  // namespace
