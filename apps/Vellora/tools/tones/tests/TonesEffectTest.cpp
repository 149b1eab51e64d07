// Tones' programs measured: at full strength a painted skin takes the
// brush's hue while keeping its fine luminance detail (texture, pores) and
// its shading; nothing changes outside the mask; the coarse update bakes the
// same change the effect shows; erasing a baked layer brings the tone back.
// On the demonstration portrait and on a drawn skin of another complexion.
#include "apps/Vellora/tools/shared/tests/BrushEffectTest.h"

#include "common/QBKit/rendering/QBShader.h"
#include "common/QBKit/texture/QBCachedTexture.h"
#include "apps/Vellora/session/VelloraState.h"
#include "apps/Vellora/tools/tones/TonesPalette.h"
#include "apps/Vellora/tools/tones/TonesRenderer.h"
#include "apps/Vellora/tools/tones/TonesShaders.h"
#include "common/QBKit/testing/QBTestEnvironment.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>

namespace {

using namespace BrushEffectHarness;

// Hue in degrees of a 0…1 RGB colour (HSV hue).
double hueOf(cv::Vec3d rgb)
{
    const double high = std::max({rgb[0], rgb[1], rgb[2]}), low = std::min({rgb[0], rgb[1], rgb[2]});
    if (high - low < 1e-9)
        return 0;
    double hue;
    if (high == rgb[0])
        hue = 60 * std::fmod((rgb[1] - rgb[2]) / (high - low), 6.0);
    else if (high == rgb[1])
        hue = 60 * ((rgb[2] - rgb[0]) / (high - low) + 2);
    else
        hue = 60 * ((rgb[0] - rgb[1]) / (high - low) + 4);
    return hue < 0 ? hue + 360 : hue;
}

double hueDistance(double a, double b)
{
    const double d = std::fmod(std::abs(a - b), 360.0);
    return std::min(d, 360 - d);
}

// Luminance (0…1) of RGBA bytes.
cv::Mat luminance(const cv::Mat& rgba)
{
    cv::Mat rgb, grey;
    cv::cvtColor(rgba, rgb, cv::COLOR_RGBA2RGB);
    rgb.convertTo(rgb, CV_32FC3, 1.0 / 255);
    cv::transform(rgb, grey, cv::Matx13f(0.299f, 0.587f, 0.114f));
    return grey;
}

// Energy of the luminance detail (the picture minus its Gaussian, sigma 2)
// over the pixels of `where`.
double detailEnergy(const cv::Mat& rgba, const cv::Mat& where)
{
    const cv::Mat grey = luminance(rgba);
    cv::Mat blurred;
    cv::GaussianBlur(grey, blurred, {0, 0}, 2);
    const cv::Mat detail = grey - blurred;
    cv::Mat squared = detail.mul(detail);
    squared.setTo(0, ~where);
    return cv::sum(squared)[0];
}

cv::Vec3d meanColour(const cv::Mat& rgba, const cv::Mat& where)
{
    const cv::Scalar mean = cv::mean(rgba, where);
    return {mean[0] / 255, mean[1] / 255, mean[2] / 255};
}

// A cheek of darker, olive skin: shading from a light from the left, pores
// and freckles as fine detail, on a dark background.
cv::Mat drawnSkin()
{
    cv::Mat picture(384, 384, CV_8UC4, cv::Scalar(30, 34, 40, 255));
    cv::RNG rng(11);
    for (int y = 0; y < picture.rows; ++y)
        for (int x = 0; x < picture.cols; ++x) {
            const double dx = (x - 192) / 170.0, dy = (y - 192) / 170.0;
            if (dx * dx + dy * dy > 1)
                continue;
            const double shade = 0.75 + 0.3 * (-dx * 0.8 + std::sqrt(std::max(0.0, 1 - dx * dx - dy * dy)) * 0.4);
            const double grain = rng.gaussian(0.025);
            auto channel = [&](double base) { return cv::saturate_cast<uchar>((base * shade + grain) * 255); };
            picture.at<cv::Vec4b>(y, x) = {channel(0.62), channel(0.47), channel(0.33), 255};
        }
    for (int i = 0; i < 90; ++i)
        cv::circle(picture, {rng.uniform(90, 300), rng.uniform(90, 300)}, rng.uniform(1, 3),
            cv::Scalar(110, 70, 50, 255), cv::FILLED, cv::LINE_AA);
    return picture;
}

class TonesEffectTest : public BrushEffectTest {
protected:
    void useDrawnSkin() { use(drawnSkin()); }
    // The second demonstration portrait: an older face, fine wrinkles.
    void useWrinkledPortrait()
    {
        const cv::Mat bgr = cv::imread((QBTestResourceDirectory() / "demo" / "demo-photo-2.jpg").string());
        ASSERT_FALSE(bgr.empty());
        cv::Mat rgba;
        cv::cvtColor(bgr, rgba, cv::COLOR_BGR2RGBA);
        use(rgba);
    }
    void use(const cv::Mat& rgba)
    {
        picture = QBCachedTexture::createWithMat(rgba);
        before = picture->matrix().clone();
    }

    // The effect over the whole picture.
    cv::Mat effect(const cv::Mat& mask, const std::shared_ptr<QBTexture>& currentCoarse, QBColor brush)
    {
        auto shader = program<TonesFeatureShaderFsh>();
        using P = TonesFeatureShaderFsh;
        return render(shader,
            {{P::initialImage(), picture}, {P::alphaChannel(), texture(mask)}, {P::initialCoarseSmoothImage(), coarse},
                {P::currentCoarseSmoothImage(), currentCoarse}},
            before.size(), [&] { TonesRenderer::setBrushColor(*shader, brush); });
    }

    // Full strength inside `core`, a soft edge around it.
    cv::Mat strokeMask(const cv::RotatedRect& region) const
    {
        return paintedMask(before.size(), region, {1, 0, 0, 0}, 3);
    }

    // The measurements at full strength for every colour of `tags`.
    void expectColourKeepsDetail(const cv::RotatedRect& region, const std::vector<unsigned>& tags, const char* name)
    {
        const cv::Mat mask = strokeMask(region);
        cv::Mat channels[4];
        cv::split(mask, channels);
        const cv::Mat full = channels[0] == 255;
        cv::Mat core;
        cv::erode(full, core, cv::getStructuringElement(cv::MORPH_ELLIPSE, {9, 9}));
        ASSERT_GT(cv::countNonZero(core), 2000);
        const double energyBefore = detailEnergy(before, core);
        for (unsigned tag : tags) {
            SCOPED_TRACE(std::string(name) + ", colour " + std::to_string(tag));
            const QBColor brush = TonesPalette::colors().colorForTag(tag);
            const cv::Mat after = effect(mask, coarse, brush);
            preview(std::string("tones ") + name + " " + std::to_string(tag), after);
            const double energy = detailEnergy(after, core) / energyBefore;
            EXPECT_GE(energy, 0.85) << "texture keeps its energy";
            const double brushHue = hueOf({brush.red, brush.green, brush.blue});
            const double hueError = hueDistance(hueOf(meanColour(after, core)), brushHue);
            EXPECT_LE(hueError, 10) << "the skin takes the brush's hue";
            // Kept in the test report (--gtest_output) for the record.
            RecordProperty(std::string(name) + "." + std::to_string(tag) + ".detailEnergy", std::to_string(energy));
            RecordProperty(std::string(name) + "." + std::to_string(tag) + ".hueError", std::to_string(hueError));
            EXPECT_EQ(largestDifference(after, before, channels[0] == 0), 0) << "nothing changes outside the mask";
            // Shading stays: the light side is still lighter than the dark side.
            const cv::Rect box = region.boundingRect() & cv::Rect({}, before.size());
            const cv::Mat left = core.clone(), right = core.clone();
            left(cv::Rect(box.x + box.width / 2, 0, before.cols - box.x - box.width / 2, before.rows)).setTo(0);
            right(cv::Rect(0, 0, box.x + box.width / 2, before.rows)).setTo(0);
            const double shadingBefore = cv::mean(luminance(before), left)[0] - cv::mean(luminance(before), right)[0];
            const double shadingAfter = cv::mean(luminance(after), left)[0] - cv::mean(luminance(after), right)[0];
            if (std::abs(shadingBefore) > 0.03) {
                EXPECT_GE(shadingAfter / shadingBefore, 0.6) << "most of the shading stays";
            }
        }
    }
};

// Skin tones across the palette, a pink, a coral and a red.
const std::vector<unsigned> kTestedColours {0, 3, 9, 12, 15, 17, 19, 20, 21, 26};

TEST_F(TonesEffectTest, OnThePortraitSkinTakesTheBrushHueAndKeepsItsTextureAndShading)
{
    useSessionCopies();
    expectColourKeepsDetail({{226, 130}, {90, 110}, 0}, kTestedColours, "portrait");
}

TEST_F(TonesEffectTest, OnADarkerOliveSkinTheSameHolds)
{
    useDrawnSkin();
    useSessionCopies();
    expectColourKeepsDetail({{192, 192}, {220, 220}, 0}, kTestedColours, "olive");
}

TEST_F(TonesEffectTest, OnAWrinkledOlderFaceTheWrinklesStay)
{
    useWrinkledPortrait();
    useSessionCopies();
    // Both cheeks, the mouth and the chin below the glasses.
    expectColourKeepsDetail({{258, 292}, {160, 70}, 0}, kTestedColours, "wrinkled");
}

TEST_F(TonesEffectTest, AnEmptyMaskAndEqualCoarseImagesGiveThePictureUnchanged)
{
    useSessionCopies();
    const cv::Mat none(before.size(), CV_8UC4, cv::Scalar::all(0));
    EXPECT_EQ(largestDifference(effect(none, coarse, {1, 0, 0, 1}), before), 0);
}

TEST_F(TonesEffectTest, ABakedLayerShowsWhatThePaintedLayerShowed)
{
    useSessionCopies();
    // A soft stroke as the painter leaves it, at half strength.
    const cv::Mat mask = paintedMask(before.size(), {{226, 130}, {90, 110}, 30}, {0.5, 0, 0, 0}, 8);
    const QBColor brush = TonesPalette::colors().colorForTag(19);
    const cv::Mat painted = effect(mask, coarse, brush);
    TonesRenderer renderer(coarse);
    renderer.bakeBrushLayer(texture(mask), brush);
    EXPECT_EQ(renderer.bakeCount(), 1u);
    const cv::Mat none(before.size(), CV_8UC4, cv::Scalar::all(0));
    const cv::Mat baked = effect(none, renderer.currentCoarseSmoothImage(), {0, 0, 1, 1});
    cv::Mat difference;
    cv::absdiff(painted, baked, difference);
    const cv::Scalar mean = cv::mean(difference);
    EXPECT_LT(std::max({mean[0], mean[1], mean[2]}), 0.5) << "the same change, read from the coarse image";
    // The bake works at the coarse image's resolution: where the tone turns
    // sharply (the edge of an eye, a nostril) a few texels may differ by a
    // few levels more.
    cv::Mat channels[4];
    cv::split(difference, channels);
    const cv::Mat largest = cv::max(cv::max(channels[0], channels[1]), channels[2]);
    EXPECT_LT(cv::countNonZero(largest > 3), static_cast<int>(largest.total() / 1000)) << "nearly everywhere within 3";
    EXPECT_LE(largestDifference(painted, baked), 12) << "nowhere a visible seam";
    EXPECT_GT(largestDifference(baked, before), 20) << "the layer is there";
}

TEST_F(TonesEffectTest, ErasingABakedLayerFullyBringsTheCoarseToneBack)
{
    useSessionCopies();
    TonesRenderer renderer(coarse);
    const cv::Mat full(before.size(), CV_8UC4, cv::Scalar(255, 0, 0, 0));
    renderer.bakeBrushLayer(texture(full), {0.9f, 0.12f, 0.12f, 1});
    renderer.bakeBrushLayer(texture(full), {0.26f, 0.13f, 0.09f, 1});
    EXPECT_GT(largestDifference(renderer.currentCoarseSmoothImage()->matrix(), coarse->matrix()), 20);
    renderer.bakeEraserLayer(texture(full));
    EXPECT_LE(largestDifference(renderer.currentCoarseSmoothImage()->matrix(), coarse->matrix()), 1);
    EXPECT_LE(largestDifference(coarse->matrix(), renderer.initialCoarseSmoothImage()->matrix()), 0)
        << "the session's copy is never written";
}

}  // namespace
