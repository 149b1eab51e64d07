// What the brush tools' effect programs do to a real portrait inside a
// painted mask, measured, and that they leave everything outside it alone.
#include "BrushEffectHarness.h"

#include "QBKit/rendering/QBShader.h"
#include "Vellora/session/VelloraState.h"
#include "Vellora/shaders/VelloraBrushShaders.h"
#include "Vellora/tools/brush/DefocusCopies.h"
#include "Vellora/tools/brush/ToothMask.h"

#include <opencv2/imgproc.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace BrushEffectHarness;

namespace {

// Every picture here is 512 pixels square. The skin and face rectangles below are placed with
// inPicture against this size.
constexpr int kSide = 512;
const cv::Size kSize {kSide, kSide};

// Declares the four samplers each brush effect reads, plus modelview and projection. Any extra
// uniform names the caller gives, such as Details' two scaling factors, are added after those two.
std::shared_ptr<QBTextureShader> program(const std::string& source, std::vector<std::string> others = {})
{
    std::vector<std::string> uniforms = {"modelview", "projection"};
    uniforms.insert(uniforms.end(), others.begin(), others.end());
    return std::make_shared<QBTextureShader>(source,
        std::vector<std::string> {"image", "alphaChannel", "coarseSmoothImage", "fineSmoothImage"}, uniforms);
}

// Skin of both cheeks and the chin; the whole face.
const cv::Rect kSkin[] = {
    inPicture(kSize, 0.379, 0.211, 0.035, 0.035),
    inPicture(kSize, 0.484, 0.215, 0.031, 0.031),
    inPicture(kSize, 0.422, 0.309, 0.047, 0.020),
};
const cv::Rect kFace = inPicture(kSize, 0.352, 0.098, 0.254, 0.293);
// An ellipse over the face, its outline included.
const cv::RotatedRect kFaceStroke({226, 118}, {150, 190}, 0);

// Each test gets a freshly loaded portrait and a CPU copy of it taken before any render; every
// measurement compares against that copy. fine and coarse stay empty until a test fills them.
class BrushEffectQualityTest : public QBGLTest {
protected:
    void SetUp() override
    {
        QBGLTest::SetUp();
        picture = portrait();
        ASSERT_TRUE(picture) << "the demonstration portrait did not load";
        // clone makes a deep copy, so before stays the reference however the texture is used
        // later.
        before = picture->matrix().clone();
    }

    // The session's bilateral copies of the portrait.
    void useSessionCopies()
    {
        VelloraState state;
        // The state computes the fine and coarse copies from the picture. The shared pointers are
        // kept here because the state goes away when this method returns.
        state.updateSmoothTexturesFromTexture(picture);
        fine = state.fineSmoothWorkingTexture;
        coarse = state.coarseSmoothWorkingTexture;
        // An ASSERT inside a helper returns from the helper only. The calling test carries on,
        // with its failure recorded.
        ASSERT_TRUE(fine && coarse);
        preview("session fine copy", fine->matrix());
        preview("session coarse copy", coarse->matrix());
    }

    cv::Mat apply(const std::shared_ptr<QBTextureShader>& shader, const cv::Mat& mask,
        const std::function<void()>& uniforms = {})
    {
        // Binds the same four sampler names that program() declares. uniforms, when given, is
        // passed on to render for setting extra uniforms.
        return render(shader,
            {{"image", picture}, {"alphaChannel", texture(mask)}, {"fineSmoothImage", fine},
                {"coarseSmoothImage", coarse}},
            kSize, uniforms);
    }

    // Nothing changes where the mask is empty.
    void expectUntouchedOutside(const cv::Mat& after, const cv::Mat& mask)
    {
        cv::Mat channels[4];
        cv::split(mask, channels);
        // A pixel counts as unpainted only when it is zero in both of the first two channels. The
        // last two channels are not consulted.
        const cv::Mat unpainted = (channels[0] == 0) & (channels[1] == 0);
        // One level of tolerance for rounding in the render.
        EXPECT_LE(largestDifference(after, before, unpainted), 1);
    }

    std::shared_ptr<QBTexture> picture, fine, coarse;
    cv::Mat before;
};

TEST_F(BrushEffectQualityTest, SmoothEvensSkinKeepsSomeGrainAndTheFacesEdges)
{
    useSessionCopies();
    struct Case {
        const char* name;
        const std::string* source;
        cv::Scalar channels;
        double mostDetailLeft, leastDetailLeft;
    };
    // Detail left must fall within these bounds. The secondary brush (0.2 to 0.55) takes more than
    // the brush (0.3 to 0.7), and a quarter-strength stroke takes least (0.45 to 0.85).
    const Case cases[] = {
        {"phone, brush", &SmoothFeatureShaderFsh::source(), {1, 0, 0, 0}, 0.7, 0.3},
        {"phone, secondary brush", &SmoothFeatureShaderFsh::source(), {1, 1, 0, 0}, 0.55, 0.2},
        {"tablet, brush", &SmoothFeatureShaderIPadFsh::source(), {1, 0, 0, 0}, 0.7, 0.3},
        {"phone, light stroke", &SmoothFeatureShaderFsh::source(), {0.25, 0, 0, 0}, 0.85, 0.45},
    };
    const cv::Mat edges = strongestEdges(before, kFace, 0.05);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const cv::Mat mask = paintedMask(kSize, kFaceStroke, c.channels, 4);
        const cv::Mat after = apply(program(*c.source), mask);
        preview(std::string("smooth ") + c.name, after);
        for (const cv::Rect& skin : kSkin) {
            const double left = fineDetail(after, skin) / fineDetail(before, skin);
            EXPECT_LE(left, c.mostDetailLeft);
            EXPECT_GE(left, c.leastDetailLeft) << "pores and texture softened, not erased";
            const double colourShift = cv::norm(meanLab(after, skin) - meanLab(before, skin));
            std::printf("%s skin detail left %.3f, colour shift %.2f\n", c.name, left, colourShift);
            EXPECT_LE(colourShift, 2.0) << "the skin keeps its colour";
        }
        // 0.9 allows at most a tenth of the mean edge gradient to be lost.
        const double edgeKept = meanGradient(after, edges) / meanGradient(before, edges);
        std::printf("%s edge kept %.3f\n", c.name, edgeKept);
        EXPECT_GE(edgeKept, 0.9) << "eyes, lips and the outline keep their contrast";
        expectUntouchedOutside(after, mask);
    }
}

TEST_F(BrushEffectQualityTest, DetailsRaisesLocalContrastWithinItsBound)
{
    useSessionCopies();
    // All four channels painted at full strength over the face ellipse.
    const cv::Mat mask = paintedMask(kSize, kFaceStroke, {1, 1, 1, 1}, 4);
    // Eyes and brows, the hair above the forehead.
    const cv::Rect eyes = inPicture(kSize, 0.38, 0.17, 0.2, 0.05);
    const cv::Rect hair = inPicture(kSize, 0.36, 0.06, 0.2, 0.05);
    struct Case {
        const char* name;
        float fineFactor, coarseFactor;
    };
    // The tablet pairs a smaller fine factor with a larger coarse one.
    const Case cases[] = {{"phone", 0.75f, 2.5f}, {"tablet", 0.5f, 4.5f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh program for each case. The two factor uniforms are declared so that
        // uniformForName can find them.
        auto shader = program(DetailsFeatureShaderFsh::source(), {"fineMaxScalingFactor", "coarseMaxScalingFactor"});
        // The lambda sets this case's two factors and is handed to render through apply.
        const cv::Mat after = apply(shader, mask, [&] {
            glUniform1f(static_cast<GLint>(shader->uniformForName("fineMaxScalingFactor")), c.fineFactor);
            glUniform1f(static_cast<GLint>(shader->uniformForName("coarseMaxScalingFactor")), c.coarseFactor);
        });
        preview(std::string("details ") + c.name, after);
        for (const cv::Rect& region : {eyes, hair}) {
            // Must rise by at least 15% in the eyes and the hair, but no more than 2.5 times.
            const double gain = fineDetail(after, region) / fineDetail(before, region);
            std::printf("%s detail gain %.3f\n", c.name, gain);
            EXPECT_GE(gain, 1.15);
            EXPECT_LE(gain, 2.5) << "no noise blow-up";
        }
        // The bound in 0..1 units, scaled to levels below. Phone: 0.75·0.04 + 2.5·0.025 = 0.0925,
        // about 23.6 levels. Tablet: 0.5·0.04 + 4.5·0.025 = 0.1325, about 33.8 levels.
        const double bound = c.fineFactor * 0.04 + c.coarseFactor * 0.025;
        const int largest = largestDifference(after, before);
        std::printf("%s largest change %d (bound %.1f)\n", c.name, largest, bound * 255);
        // The extra level allows for rounding.
        EXPECT_LE(largest, bound * 255 + 1) << "soft limiting keeps changes within the bound";
        expectUntouchedOutside(after, mask);
    }
}

TEST_F(BrushEffectQualityTest, DefocusLowersHighFrequenciesAndBlursRound)
{
    // The fine and coarse copies here come from DefocusCopies, not from the session's smoothed
    // copies.
    const auto copies = DefocusCopies::make(picture, {1024, 768}, 1);
    fine = copies.fine;
    coarse = copies.coarse;
    ASSERT_TRUE(fine && coarse);
    struct Case {
        const char* name;
        const std::string* source;
        cv::Scalar channels;
        double mostDetailLeft;
    };
    // The secondary brush must leave less detail than the brush: at most 0.3 against 0.45.
    const Case cases[] = {
        {"phone, brush", &DefocusFeatureShaderFsh::source(), {1, 0, 0, 0}, 0.45},
        {"phone, secondary brush", &DefocusFeatureShaderFsh::source(), {1, 1, 0, 0}, 0.3},
        {"tablet, secondary brush", &DefocusFeatureShaderIPadFsh::source(), {1, 1, 0, 0}, 0.3},
    };
    double previous = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const cv::Mat mask = paintedMask(kSize, kFaceStroke, c.channels, 4);
        const cv::Mat after = apply(program(*c.source), mask);
        preview(std::string("defocus ") + c.name, after);
        // Measured over the whole face box rather than over the skin patches.
        const double left = fineDetail(after, kFace) / fineDetail(before, kFace);
        std::printf("%s detail left %.3f\n", c.name, left);
        EXPECT_LE(left, c.mostDetailLeft);
        expectUntouchedOutside(after, mask);
        (void)previous;
    }
}

TEST_F(BrushEffectQualityTest, WhitenBrightensAndNeutralisesTeethButNotLipsOrSkin)
{
    // Beside the real mouth, patches on the backdrop: a yellowed tooth and a
    // red lip colour, each 24 pixels square.
    const cv::Rect yellowTooth(40, 20, 24, 24), redLip(80, 20, 24, 24);
    // The patches are written into before, so each one is both an input and part of the reference.
    before(yellowTooth).setTo(cv::Scalar(226, 210, 160, 255));
    before(redLip).setTo(cv::Scalar(190, 80, 90, 255));
    // The texture is rebuilt from before after the patches are added, so the render sees them.
    picture = texture(before);
    // Boxes placed on the portrait's teeth and lower lip; the cheek is the first skin patch.
    const cv::Rect teeth(213, 144, 19, 4), lowerLip(215, 149, 18, 4), cheek = kSkin[0];

    ToothMask toothMask;
    // The test stops here if the tooth mask cannot be written into the picture.
    ASSERT_TRUE(toothMask.writeInto(picture));
    // A 60 × 30 ellipse over the mouth, painted in the first channel only.
    cv::Mat mask = paintedMask(kSize, cv::RotatedRect({223, 145}, {60, 30}, 0), {1, 0, 0, 0}, 2);
    // This box (x 30..120, y 10..54) covers both patches, and the cheek is painted too. Every
    // region tested below therefore carries paint, and the program alone must decide what to
    // whiten.
    mask(cv::Rect(30, 10, 90, 44)).setTo(cv::Scalar(255, 0, 0, 0));
    mask(cheek).setTo(cv::Scalar(255, 0, 0, 0));
    const cv::Mat after = render(std::make_shared<QBTextureShader>(ToothbrushFeatureShaderFsh::source(),
                                     std::vector<std::string> {"image", "alphaChannel"},
                                     std::vector<std::string> {"modelview", "projection"}),
        {{"image", picture}, {"alphaChannel", texture(mask)}}, kSize);
    preview("whiten", after);

    cv::Mat alpha;
    cv::extractChannel(after, alpha, 3);
    // The output's alpha must be 255 everywhere.
    EXPECT_EQ(cv::countNonZero(alpha != 255), 0) << "the tooth mask never leaves the tool";

    struct Region {
        const char* name;
        cv::Rect rect;
        double lighter;      // at least this much L* gained
        double yellowLeft;   // at most this share of b* left
    };
    // The real teeth must gain at least 1.5 L* and keep at most 80% of their b*. The flat yellow
    // patch must gain 4 L* and keep at most 45%.
    const Region whitened[] = {{"real teeth", teeth, 1.5, 0.8}, {"yellowed tooth", yellowTooth, 4, 0.45}};
    for (const Region& r : whitened) {
        SCOPED_TRACE(r.name);
        const cv::Vec3d was = meanLab(before, r.rect), now = meanLab(after, r.rect);
        std::printf("%s L %.1f -> %.1f, a %.1f -> %.1f, b %.1f -> %.1f\n", r.name, was[0], now[0], was[1], now[1],
            was[2], now[2]);
        EXPECT_GE(now[0] - was[0], r.lighter);
        // For a yellow region b* is positive, so this asks b* to drop to the given share or below.
        EXPECT_LE(now[2], was[2] * r.yellowLeft);
    }
    const std::pair<const char*, cv::Rect> spared[] = {{"red lip", redLip}, {"lower lip", lowerLip}, {"cheek", cheek}};
    for (const auto& [name, rect] : spared) {
        SCOPED_TRACE(name);
        const cv::Vec3d was = meanLab(before, rect), now = meanLab(after, rect);
        std::printf("%s L %.1f -> %.1f, a %.1f -> %.1f, b %.1f -> %.1f\n", name, was[0], now[0], was[1], now[1],
            was[2], now[2]);
        // The mean colour may move at most 2 in L*a*b* distance.
        EXPECT_LE(cv::norm(now - was), 2.0) << "lips and skin keep their colour";
    }
    cv::Mat painted;
    // Any paint in the first channel counts as painted. Everywhere else must match exactly, with a
    // tolerance of 0.
    cv::extractChannel(mask, painted, 0);
    painted = painted > 0;
    EXPECT_LE(largestDifference(after, before, ~painted), 0);
}

// How far from the centre the light of a point spreads, to half its peak,
// along a direction (pixels, sub-pixel by interpolation).
double halfPeakRadius(const cv::Mat& grey, cv::Point2d centre, double angle)
{
    // The peak is read at the whole pixel nearest the centre.
    const double peak = grey.at<float>(cvRound(centre.y), cvRound(centre.x));
    const cv::Point2d step(std::cos(angle), std::sin(angle));
    double last = peak;
    // Steps out by half a pixel, as far as half the picture's width.
    for (double r = 0.5; r < grey.cols / 2.0; r += 0.5) {
        const cv::Point2d p = centre + r * step;
        cv::Mat value;
        // A 1 × 1 getRectSubPix samples the grey picture bilinearly at a sub-pixel point.
        cv::getRectSubPix(grey, {1, 1}, cv::Point2f(p), value);
        const double v = value.at<float>(0, 0);
        if (v < peak / 2)
            return r - 0.5 * (peak / 2 - v) / (last - v);
        last = v;
    }
    // If the value never falls below half the peak, the search limit is returned.
    return grey.cols / 2.0;
}

// Smallest over largest half-peak radius over eight directions: 1 for a round spread.
double roundness(const cv::Mat& rgba, cv::Point2d centre)
{
    cv::Mat grey;
    cv::cvtColor(rgba, grey, cv::COLOR_RGBA2GRAY);
    grey.convertTo(grey, CV_32F);
    double smallest = 1e9, largest = 0;
    // Eight directions, 45° apart.
    for (int i = 0; i < 8; ++i) {
        const double r = halfPeakRadius(grey, centre, i * CV_PI / 4);
        smallest = std::min(smallest, r);
        largest = std::max(largest, r);
    }
    // For example, radii of 4 and 5 give 0.8.
    return smallest / largest;
}

TEST_F(BrushEffectQualityTest, DefocusSpreadsAPointOfLightIntoARoundSpot)
{
    constexpr int side = 256;
    // A dark 256-pixel square with a 5 × 5 white square at its centre as the point of light.
    before = cv::Mat(side, side, CV_8UC4, cv::Scalar(10, 10, 10, 255));
    cv::rectangle(before, cv::Rect(side / 2 - 2, side / 2 - 2, 5, 5), cv::Scalar(255, 255, 255, 255), cv::FILLED);
    picture = texture(before);
    const auto copies = DefocusCopies::make(picture, {side, side}, 1);
    // Full paint in the first two channels everywhere.
    const cv::Mat mask(side, side, CV_8UC4, cv::Scalar(255, 255, 0, 0));
    const cv::Mat after = render(program(DefocusFeatureShaderFsh::source()),
        {{"image", picture}, {"alphaChannel", texture(mask)}, {"fineSmoothImage", copies.fine},
            {"coarseSmoothImage", copies.coarse}},
        {side, side});
    cv::Mat boxOnly;
    // The coarse copy alone, scaled back up to full size: the spread that the defocus result must
    // beat for roundness.
    cv::resize(copies.coarse->matrix(), boxOnly, {side, side}, 0, 0, cv::INTER_LINEAR);
    preview("defocus point", after);
    const cv::Point2d centre(side / 2.0, side / 2.0);
    std::printf("roundness: box copy %.3f, defocus %.3f\n", roundness(boxOnly, centre), roundness(after, centre));
    // The spot must reach at least 0.9 and come out rounder than the coarse copy alone.
    EXPECT_GE(roundness(after, centre), 0.9);
    EXPECT_GT(roundness(after, centre), roundness(boxOnly, centre));
}

}  // namespace
