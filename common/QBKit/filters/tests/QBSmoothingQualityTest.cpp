// What the smoothing programs do to pictures, measured on fixtures with known
// content (noise within regions, edges between them, soft shading, thin
// lines) and on the demonstration portrait.
//
// Set VELLORA_SMOOTHING_PREVIEW_DIR to a directory to get the portrait's
// fine and coarse copies there as PNG files, to look at.
#include "common/QBKit/filters/tests/QBSmoothingFixtures.h"

#include "common/QBKit/filters/QBBilateralFilter.h"
#include "common/QBKit/filters/QBBoxFilter.h"
#include "common/QBKit/image/QBImage.h"
#include "common/QBKit/testing/QBTestEnvironment.h"
#include "common/QBKit/texture/QBCachedTexture.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <cstdlib>
#include <iterator>
#include <sstream>

namespace {

using namespace QBSmoothingFixtures;

// Six iterations, scales 1 and 6, at half the picture's size (at most 1024):
// the session's fine and coarse copies.
constexpr unsigned kIterations = 6;
const char* const kCopyNames[] = {"fine copy", "coarse copy"};

double sessionMaximalDimension(int width, int height)
{
    return std::min(std::round(std::max(width, height) * 0.5), 1024.0);
}

std::vector<cv::Mat> sessionCopies(QBSeparableFilter& filter, const cv::Mat& picture)
{
    auto texture = QBCachedTexture::createWithMat(picture);
    auto textures = filter.multiScaleSeparableFilterOnTexture(texture, kIterations,
        sessionMaximalDimension(picture.cols, picture.rows), {1, kIterations});
    std::vector<cv::Mat> copies;
    for (const auto& result : textures)
        copies.push_back(result->matrix());
    return copies;
}

std::string describe(const StepMeasurement& m)
{
    std::ostringstream text;
    text << "levels " << m.low << " / " << m.high << ", position error " << m.worstPositionError << ", overshoot "
         << m.overshoot << ", undershoot " << m.undershoot << ", transition columns " << m.transitionColumns
         << ", side deviation " << m.worstSideDeviation;
    return text.str();
}

class QBSmoothingQualityTest : public QBGLTest {};

TEST_F(QBSmoothingQualityTest, BilateralCopiesLoseTheNoiseAndKeepTheSteps)
{
    struct Case {
        const char* name;
        int boundary;     // input column where the high side starts
        double low, high, noise;
        bool alongRows;   // the step is turned so that the column passes meet it
    };
    const Case cases[] = {
        {"step across rows", 128, 0.3, 0.7, 0.03, false},
        {"step across columns", 128, 0.3, 0.7, 0.03, true},
        {"step between output pixels", 101, 0.3, 0.7, 0.03, false},
        // About the contrast between lips and skin: smaller than the range
        // sigma's reach of a Gaussian, and smoothed away by one.
        {"faint step", 128, 0.45, 0.57, 0.02, false},
    };
    QBBilateralFilter filter;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cv::Mat picture = noisy(step({256, 256}, c.boundary, c.low, c.high), c.noise, 17);
        const double inputNoise = noiseInside(picture, {16, 16, c.boundary - 32, 224});
        if (c.alongRows)
            picture = picture.t();
        auto copies = sessionCopies(filter, picture);
        ASSERT_EQ(copies.size(), 2u);
        for (int k = 0; k < 2; ++k) {
            SCOPED_TRACE(kCopyNames[k]);
            cv::Mat output = c.alongRows ? cv::Mat(copies[k].t()) : copies[k];
            const double boundary = c.boundary * 0.5;  // the copies are half size
            const int margin = 6;
            const int lowEnd = static_cast<int>(std::floor(boundary)) - margin;
            const int highStart = static_cast<int>(std::ceil(boundary)) + margin;
            const double lowNoise = noiseInside(output, {margin, margin, lowEnd - margin, output.rows - 2 * margin});
            const double highNoise
                = noiseInside(output, {highStart, margin, output.cols - margin - highStart, output.rows - 2 * margin});
            EXPECT_GE(inputNoise / lowNoise, 3.0) << inputNoise << " -> " << lowNoise;
            EXPECT_GE(inputNoise / highNoise, 3.0) << inputNoise << " -> " << highNoise;

            const StepMeasurement m = measureStep(greyLevels(output), boundary, margin);
            EXPECT_GE(m.contrast, 0.9 * (c.high - c.low)) << describe(m);
            EXPECT_LE(m.worstPositionError, 1.0) << describe(m);
            // No halo: the profile stays within its levels and reaches them
            // within two pixels of the boundary.
            EXPECT_LE(m.overshoot, 0.01) << describe(m);
            EXPECT_LE(m.undershoot, 0.01) << describe(m);
            EXPECT_LE(m.transitionColumns, 2) << describe(m);
            EXPECT_LE(m.worstSideDeviation, 0.02) << describe(m);
        }
    }
}

TEST_F(QBSmoothingQualityTest, ThinFeaturesKeepTheirContrast)
{
    // A lip line (a thin band of a redder colour on skin) and a hair (a thin
    // dark line on a light ground), two output pixels wide or less. Rows that
    // the filter should leave alone, and rows that tell their contrast.
    struct Case {
        const char* name;
        cv::Scalar ground, feature;
        cv::Range columns;  // of the feature in the 256-pixel input
        double noise;
    };
    const Case cases[] = {
        {"lip line", {0.85, 0.65, 0.55}, {0.75, 0.47, 0.45}, {124, 128}, 0.015},
        {"hair", {0.6, 0.6, 0.6}, {0.2, 0.18, 0.15}, {126, 128}, 0.02},
    };
    QBBilateralFilter filter;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cv::Mat clean(256, 256, CV_32FC3, c.ground);
        clean.colRange(c.columns).setTo(c.feature);
        const cv::Mat picture = noisy(clean, c.noise, 5);
        const cv::Scalar difference = c.feature - c.ground;
        const double contrast = std::sqrt(difference.dot(difference));
        auto copies = sessionCopies(filter, picture);
        ASSERT_EQ(copies.size(), 2u);
        const cv::Rect ground(20, 8, 30, 112);
        const cv::Rect feature(c.columns.start / 2, 8, (c.columns.end - c.columns.start) / 2, 112);
        for (int k = 0; k < 2; ++k)
            EXPECT_GE(colourDistance(copies[k], feature, ground), 0.8 * contrast) << kCopyNames[k];
    }
}

TEST_F(QBSmoothingQualityTest, SoftShadingStaysSoft)
{
    // Shading without edges must come out as shading: no flat patches with
    // steps between them (banding), which the detail tool would amplify.
    const cv::Mat clean = shading({256, 256}, 9);
    QBBilateralFilter filter;
    auto copies = sessionCopies(filter, noisy(clean, 0.02, 5));
    ASSERT_EQ(copies.size(), 2u);
    cv::Mat cleanHalf;
    cv::resize(clean, cleanHalf, {128, 128}, 0, 0, cv::INTER_AREA);
    for (int k = 0; k < 2; ++k) {
        SCOPED_TRACE(kCopyNames[k]);
        const FalseEdges edges = falseEdges(copies[k], cleanHalf, 8);
        EXPECT_LE(edges.typical, 0.02);
        EXPECT_LE(edges.worst, 0.05);
    }
}

TEST_F(QBSmoothingQualityTest, TheRangeSigmaDecidesWhatCountsAsAnEdge)
{
    const cv::Mat picture = noisy(step({128, 128}, 64, 0.45, 0.57), 0.02, 3);
    struct Case {
        double rangeSigma;
        bool edgeKept;
    };
    const Case cases[] = {{0.5, false}, {0.1, true}};
    QBBilateralFilter filter;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rangeSigma);
        filter.setRangeSigma(c.rangeSigma);
        auto copies = sessionCopies(filter, picture);
        ASSERT_EQ(copies.size(), 2u);
        const StepMeasurement m = measureStep(greyLevels(copies[1]), 32, 6);
        if (c.edgeKept)
            EXPECT_LE(m.transitionColumns, 2) << describe(m);
        else
            EXPECT_GE(m.transitionColumns, 5) << describe(m);
    }
}

TEST_F(QBSmoothingQualityTest, BoxCopiesAverageEverything)
{
    QBBoxFilter filter;
    // The mean of a flat noisy area stays (to the rounding of the byte
    // texels, not drifting with the passes), the noise goes, and the
    // picture's alpha (a mask kept there) is the input's.
    const cv::Mat flat = noisy(cv::Mat(256, 256, CV_32FC3, cv::Scalar::all(0.5)), 0.03, 21, 128);
    const double inputNoise = noiseInside(flat, {0, 0, 256, 256});
    const cv::Scalar inputMean = cv::mean(flat);
    auto flatCopies = sessionCopies(filter, flat);
    ASSERT_EQ(flatCopies.size(), 2u);
    for (int k = 0; k < 2; ++k) {
        SCOPED_TRACE(kCopyNames[k]);
        const cv::Scalar mean = cv::mean(flatCopies[k]);
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(mean[c], inputMean[c], 1.0);
        EXPECT_GE(inputNoise / noiseInside(flatCopies[k], {0, 0, 128, 128}), 3.0);
        cv::Mat alpha;
        cv::extractChannel(flatCopies[k], alpha, 3);
        EXPECT_EQ(cv::countNonZero(alpha != 128), 0);
    }
    // Edges are not spared: a step spreads over many pixels.
    auto stepCopies = sessionCopies(filter, noisy(step({256, 256}, 128, 0.3, 0.7), 0.03, 17));
    ASSERT_EQ(stepCopies.size(), 2u);
    for (int k = 0; k < 2; ++k)
        EXPECT_GE(measureStep(greyLevels(stepCopies[k]), 64, 16).transitionColumns, 4) << kCopyNames[k];
}

std::shared_ptr<QBTexture> portraitTexture()
{
    std::string error;
    auto file = QBPlatformImage::imageWithContentsOfFile(QBTestResourceDirectory() / "demo" / "astronaut.png", &error);
    if (!file)
        return nullptr;
    auto image = QBImage::createWithImage(*file);
    return image ? QBCachedTexture::createWithQBImage(*image) : nullptr;
}

// A rectangle given in fractions of a picture's size.
cv::Rect inPicture(const cv::Mat& picture, double x, double y, double width, double height)
{
    return cv::Rect(cvRound(x * picture.cols), cvRound(y * picture.rows), cvRound(width * picture.cols),
        cvRound(height * picture.rows));
}

TEST_F(QBSmoothingQualityTest, PortraitCopiesSmoothSkinAndKeepTheFacesEdges)
{
    auto portrait = portraitTexture();
    ASSERT_TRUE(portrait) << "the demonstration portrait did not load";
    QBBilateralFilter filter;
    auto textures = filter.multiScaleSeparableFilterOnTexture(portrait, kIterations,
        sessionMaximalDimension(portrait->width(), portrait->height()), {1, kIterations});
    ASSERT_EQ(textures.size(), 2u);
    if (const char* directory = std::getenv("VELLORA_SMOOTHING_PREVIEW_DIR")) {
        const std::filesystem::path preview(directory);
        textures[0]->qbImage()->writeToPath(preview / "astronaut-fine.png", QBImageFormatPNG, 1);
        textures[1]->qbImage()->writeToPath(preview / "astronaut-coarse.png", QBImageFormatPNG, 1);
    }

    // The input at the copies' size, with no smoothing beyond the reduction.
    const cv::Mat copy0 = textures[0]->matrix();
    cv::Mat reference;
    cv::resize(portrait->matrix(), reference, copy0.size(), 0, 0, cv::INTER_AREA);
    // Skin: both cheeks and the chin. The face: eyes, brows, mouth, the hair
    // line and the outline of the cheeks and chin.
    const cv::Rect skin[] = {
        inPicture(reference, 0.379, 0.211, 0.035, 0.035),
        inPicture(reference, 0.484, 0.215, 0.031, 0.031),
        inPicture(reference, 0.422, 0.309, 0.047, 0.020),
    };
    const cv::Rect face = inPicture(reference, 0.352, 0.098, 0.254, 0.293);
    const cv::Mat edges = strongestEdges(reference, face, 0.05);

    // How much of the skin's fine detail each copy may keep.
    const double detailLeft[] = {0.85, 0.6};
    for (int k = 0; k < 2; ++k) {
        SCOPED_TRACE(kCopyNames[k]);
        const cv::Mat copy = textures[k]->matrix();
        double detail = 0;
        for (const cv::Rect& patch : skin)
            detail += fineDetail(copy, patch) / fineDetail(reference, patch) / std::size(skin);
        EXPECT_LE(detail, detailLeft[k]);
        EXPECT_GE(meanGradient(copy, edges) / meanGradient(reference, edges), 0.9);
    }
}

}  // namespace
