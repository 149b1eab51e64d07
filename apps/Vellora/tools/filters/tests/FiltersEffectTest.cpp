// Filters' programs and PostProcessingEffect, drawn headless: what each
// choice does to a picture (measured against the rules of the look: an
// opacity of 0 adds nothing, the paper is bounded by its maximum, the mask
// takes the look back to the lensed picture), every look on two portraits
// (skin stays skin, hardly a face pixel clips), the lenses, the texture
// sizes on older GPUs, and the placeholder of the local mask.
//
// Set VELLORA_BRUSH_PREVIEW_DIR to get the contact sheets of every look.
#include "apps/Vellora/tools/filters/FiltersCatalogue.h"
#include "apps/Vellora/tools/filters/FiltersShaders.h"
#include "apps/Vellora/tools/filters/PostProcessingEffect.h"
#include "apps/Vellora/tools/filters/tests/FiltersPortraits.h"
#include "apps/Vellora/tools/shared/tests/BrushEffectHarness.h"

#include "common/QBKit/app/QBHeadlessApplication.h"
#include "common/QBKit/base/QBInternalInconsistency.h"
#include "common/QBKit/rendering/QBShader.h"
#include "common/QBKit/texture/QBCachedTexture.h"
#include "common/QBKit/texture/QBGLTexture.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <functional>

namespace {

using namespace FiltersPortraits;

// Each test starts with a GL context and a new PostProcessingEffect, so choices made in one test
// never carry into the next.
class FiltersEffectTest : public QBGLTest {
protected:
    void SetUp() override
    {
        QBGLTest::SetUp();
        // A fatal failure inside SetUp keeps the test body from running, so no test runs without a
        // context or with a null effect.
        ASSERT_TRUE(headlessApplication().hasGLContext());
        effect = std::make_unique<PostProcessingEffect>();
    }
    void TearDown() override
    {
        // The effect is destroyed before the base fixture's own teardown runs. Keep this order so
        // the effect never outlives what the base class set up.
        effect.reset();
        QBGLTest::TearDown();
    }

    // `picture` through the lens, then through the look, as RGBA bytes.
    cv::Mat render(const cv::Mat& picture)
    {
        // The same two stages the effect applies: the lens from the source into one byte texture,
        // then the look from that into a second texture of the same size.
        auto source = QBCachedTexture::createWithMat(picture);
        auto lensed = QBCachedTexture::createAndAllocate(source->size(), QBTexturePrecisionByte);
        effect->applyLensOnTexture(lensed, source);
        auto looked = QBCachedTexture::createAndAllocate(source->size(), QBTexturePrecisionByte);
        effect->applyLookOnTexture(looked, lensed);
        // clone gives the caller its own pixels, independent of the textures that go out of scope
        // on return.
        return looked->matrix().clone();
    }
    // The first half of render, so its result can be compared directly with the lensed stage
    // inside render.
    cv::Mat lensOnly(const cv::Mat& picture)
    {
        auto source = QBCachedTexture::createWithMat(picture);
        auto lensed = QBCachedTexture::createAndAllocate(source->size(), QBTexturePrecisionByte);
        effect->applyLensOnTexture(lensed, source);
        return lensed->matrix().clone();
    }
    // Row 0 in each of the four categories. Opacities are not reset here, so a test that changes
    // an opacity must set it again before relying on it.
    void chooseNothing()
    {
        effect->setToning(0);
        effect->setCurve(0);
        effect->setTexture(0);
        effect->setLens(0);
    }

    std::unique_ptr<PostProcessingEffect> effect;
};

// A gradient of every grey and a spread of colours (skin, sky, foliage).
cv::Mat testCard()
{
    // Four bands of 16 rows each, and the column x is the channel level from 0 to 255. The bands
    // are grey; R:G:B at 1:0.75:0.6 (warm); 0.4:0.6:1 (sky); and 0.5:1:0.3 (foliage). For example,
    // x=200 in the warm band gives (200,150,120,255). Alpha is always 255.
    cv::Mat card(64, 256, CV_8UC4);
    for (int y = 0; y < card.rows; ++y)
        for (int x = 0; x < card.cols; ++x) {
            const uchar v = static_cast<uchar>(x);
            if (y < 16)
                card.at<cv::Vec4b>(y, x) = {v, v, v, 255};
            else if (y < 32)
                card.at<cv::Vec4b>(y, x) = {v, static_cast<uchar>(v * 0.75), static_cast<uchar>(v * 0.6), 255};
            else if (y < 48)
                card.at<cv::Vec4b>(y, x) = {static_cast<uchar>(v * 0.4), static_cast<uchar>(v * 0.6), v, 255};
            else
                card.at<cv::Vec4b>(y, x) = {static_cast<uchar>(v * 0.5), v, static_cast<uchar>(v * 0.3), 255};
        }
    return card;
}

int largest(const cv::Mat& a, const cv::Mat& b)
{
    return BrushEffectHarness::largestDifference(a, b);
}

TEST_F(FiltersEffectTest, OriginalInEveryCategoryLeavesThePictureAsItIs)
{
    const cv::Mat card = testCard();
    chooseNothing();
    // A tolerance of 1 allows for rounding through the byte textures.
    EXPECT_LE(largest(render(card), card), 1);
    // Lighting row 0 is drawn with opacity 1 (a straight curve).
    EXPECT_EQ(effect->gradient1Opacity(), 1);
}

TEST_F(FiltersEffectTest, AChoiceAtOpacityZeroAddsNothing)
{
    const cv::Mat card = testCard();
    struct Case {
        const char* name;
        std::function<void(PostProcessingEffect&)> choose;
    };
    // Each case picks a row and then zeroes the opacity that row uses. "Teal paper" exercises the
    // colour blend, so the test covers more than one blending mode.
    const std::vector<Case> cases {
        {"Sepia paper", [](PostProcessingEffect& e) { e.setToning(10); e.setGradient0Opacity(0); }},
        {"Teal paper (colour blend)", [](PostProcessingEffect& e) { e.setToning(4); e.setGradient0Opacity(0); }},
        {"Cross A lighting", [](PostProcessingEffect& e) { e.setCurve(15); e.setGradient1Opacity(0); }},
        {"Fabric texture", [](PostProcessingEffect& e) { e.setTexture(1); e.setTextureOpacity(0); }},
        {"Cloud texture", [](PostProcessingEffect& e) { e.setTexture(11); e.setTextureOpacity(0); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Resets the rows before each case so that one case's row does not stay active in the
        // next.
        chooseNothing();
        c.choose(*effect);
        EXPECT_LE(largest(render(card), card), 1);
    }
}

TEST_F(FiltersEffectTest, APaperMapsBrightnessThroughItsGradientBoundedByItsMaximum)
{
    const cv::Mat card = testCard();
    const cv::Mat gradient = FiltersImages::load(FiltersCatalogue::paper()[1].gradient);  // Indigo, at most 0.75
    ASSERT_EQ(gradient.cols, 256);
    chooseNothing();
    effect->setToning(1);
    ASSERT_DOUBLE_EQ(effect->maxGradient0Opacity(), 0.75);
    for (double opacity : {1.0, 0.4}) {
        SCOPED_TRACE(opacity);
        effect->setGradient0Opacity(opacity);
        const cv::Mat out = render(card);
        int worst = 0;
        // Samples every 3rd row and every 5th column, which is enough to cross all four bands.
        for (int y = 0; y < card.rows; y += 3)
            for (int x = 0; x < card.cols; x += 5) {
                const cv::Vec4b in = card.at<cv::Vec4b>(y, x);
                // Rec. 601 luma of R, G and B, scaled to 0 to 1 and then rounded to a gradient
                // column. For example, a grey of 100 reads column 100.
                const double luma = (0.299 * in[0] + 0.587 * in[1] + 0.114 * in[2]) / 255;
                const cv::Vec4b toned = gradient.at<cv::Vec4b>(0, static_cast<int>(std::lround(luma * 255)));
                for (int c = 0; c < 3; ++c) {
                    // At opacity 0.4 the paper moves a channel 0.75 × 0.4 = 30% of the way to the
                    // gradient colour. For example, an input of 100 with a gradient value of 200
                    // is expected to come out as 130.
                    const double expected = in[c] + (toned[c] - in[c]) * 0.75 * opacity;
                    worst = std::max(worst, static_cast<int>(std::abs(out.at<cv::Vec4b>(y, x)[c] - expected)));
                }
            }
        EXPECT_LE(worst, 3);
    }
}

TEST_F(FiltersEffectTest, ALightingTakesEachChannelThroughItsOwnCurve)
{
    const cv::Mat card = testCard();
    const cv::Mat curve = FiltersImages::load(FiltersCatalogue::lighting()[10].gradient);  // Warm
    ASSERT_EQ(curve.cols, 256);
    chooseNothing();
    effect->setCurve(10);
    const cv::Mat out = render(card);
    int worst = 0;
    // Each channel c of the output must equal channel c of the curve, read at the column given by
    // the input's own channel c. This checks that every channel goes through its own curve.
    for (int y = 0; y < card.rows; y += 3)
        for (int x = 0; x < card.cols; x += 3)
            for (int c = 0; c < 3; ++c)
                worst = std::max(worst,
                    std::abs(out.at<cv::Vec4b>(y, x)[c] - curve.at<cv::Vec4b>(0, card.at<cv::Vec4b>(y, x)[c])[c]));
    EXPECT_LE(worst, 2);
    // Warm: red up, blue down in the middle greys.
    const cv::Vec4b grey = out.at<cv::Vec4b>(8, 128);
    EXPECT_GT(grey[0], 130);
    EXPECT_LT(grey[2], 126);
}

TEST_F(FiltersEffectTest, TheMaskTakesTheLookBackToTheLensedPictureAndNothingElse)
{
    const cv::Mat card = testCard();
    chooseNothing();
    // Three looks and a lens are combined, so the mask is checked against a look that changes the
    // picture a lot.
    effect->setToning(10);
    effect->setCurve(6);
    effect->setTexture(4);
    effect->setLens(3);
    const cv::Mat lensed = lensOnly(card);
    const cv::Mat look = render(card);
    // This guard makes sure the mask comparisons below could fail if the mask did nothing.
    ASSERT_GT(largest(look, lensed), 40) << "the look changes the picture";
    // Left half wiped (1), right half shown (0), in the first channel only.
    cv::Mat mask(card.size(), CV_8UC4, cv::Scalar(0, 255, 255, 255));
    mask(cv::Rect(0, 0, card.cols / 2, card.rows)).setTo(cv::Scalar(255, 0, 0, 255));
    effect->setGradientsLocalTexture(QBGLTexture::createWithMat(mask));
    const cv::Mat wiped = render(card);
    // Two columns on each side of the middle are left out, where the mask changes from 1 to 0.
    // Left covers x 0 to 125 and right covers x 130 to 255.
    const cv::Rect left(0, 0, card.cols / 2 - 2, card.rows), right(card.cols / 2 + 2, 0, card.cols / 2 - 2, card.rows);
    EXPECT_LE(largest(wiped(left), lensed(left)), 1);
    EXPECT_LE(largest(wiped(right), look(right)), 1);
}

TEST_F(FiltersEffectTest, WithoutAMaskThePlaceholderShowsTheLookInFull)
{
    const cv::Mat card = testCard();
    chooseNothing();
    effect->setToning(8);
    // The reference render uses an all-zero mask of the picture's size, so nothing is wiped
    // anywhere.
    effect->setGradientsLocalTexture(QBGLTexture::createWithMat(cv::Mat(card.size(), CV_8UC4, cv::Scalar(0, 0, 0, 0))));
    const cv::Mat withZeroMask = render(card);
    // Passing null installs a 1×1 transparent-black placeholder instead of leaving no mask. Its
    // render must match the all-zero mask exactly, with tolerance 0.
    effect->setGradientsLocalTexture(nullptr);
    const auto& placeholder = effect->gradientsLocalTexture();
    ASSERT_TRUE(placeholder);
    EXPECT_EQ(placeholder->width(), 1);
    EXPECT_EQ(placeholder->height(), 1);
    EXPECT_EQ(cv::Vec4b(placeholder->matrix().at<cv::Vec4b>(0, 0)), cv::Vec4b(0, 0, 0, 0));
    EXPECT_LE(largest(render(card), withZeroMask), 0);
}

TEST_F(FiltersEffectTest, EveryLensIsItsOwnAndOriginalChangesNothing)
{
    const auto& portrait = portraits().front();
    ASSERT_FALSE(portrait.rgba.empty());
    cv::Mat small;
    cv::resize(portrait.rgba, small, {256, 256}, 0, 0, cv::INTER_AREA);
    chooseNothing();
    // Lens row 0 must leave the picture unchanged, the same as the other "Original" rows.
    EXPECT_LE(largest(lensOnly(small), small), 1);
    std::vector<cv::Mat> lensed;
    for (unsigned row = 1; row < FiltersCatalogue::lens().size(); ++row) {
        effect->setLens(row);
        lensed.push_back(lensOnly(small));
        SCOPED_TRACE(FiltersCatalogue::lens()[row].description);
        // Mean L1 difference per pixel, summed over all four channels.
        EXPECT_GT(cv::norm(lensed.back(), small, cv::NORM_L1) / small.total(), 2.0) << "the lens shows";
        // A mean alpha of exactly 255 is only possible if every pixel's alpha is 255.
        EXPECT_EQ(cv::mean(lensed.back())[3], 255) << "opaque stays opaque";
    }
    // lensed[0] holds lens row 1, which is why the message prints a+1 and b+1.
    for (size_t a = 0; a < lensed.size(); ++a)
        for (size_t b = a + 1; b < lensed.size(); ++b)
            EXPECT_GT(cv::norm(lensed[a], lensed[b], cv::NORM_L1) / small.total(), 1.0) << a + 1 << " vs " << b + 1;
    // The lenses that bulge keep the middle of the picture in the middle.
    for (unsigned row : {5u, 6u}) {
        effect->setLens(row);
        const cv::Mat bent = lensOnly(small);
        // A 2×2 block at the centre may drift by at most 12 levels under the bulging rows 5 and 6.
        EXPECT_LE(largest(bent(cv::Rect(127, 127, 2, 2)), small(cv::Rect(127, 127, 2, 2))), 12) << row;
    }
}

TEST_F(FiltersEffectTest, TextureImagesAreReducedOnOlderGPUsOnly)
{
    // The expected sizes are consistent with scaling the shorter side down to 512 when it is
    // larger. For 1024×768, 1024 × 512/768 = 682.67, which rounds to 683. A shorter side already
    // at 512, or below it (400×300), is left as is, and the false flag leaves any size unchanged.
    EXPECT_EQ(PostProcessingEffect::preparedTextureSize({1024, 768}, true), (QBSize {683, 512}));
    EXPECT_EQ(PostProcessingEffect::preparedTextureSize({512, 2048}, true), (QBSize {512, 2048}));
    EXPECT_EQ(PostProcessingEffect::preparedTextureSize({1024, 768}, false), (QBSize {1024, 768}));
    EXPECT_EQ(PostProcessingEffect::preparedTextureSize({400, 300}, true), (QBSize {400, 300}));
}

TEST_F(FiltersEffectTest, ChoosingARowOutsideACatalogueIsAProgrammingError)
{
    // Each row is one past the last row of its catalogue, whose sizes are 31, 17, 10 and 15.
    EXPECT_THROW(effect->setToning(31), QBInternalInconsistency);
    EXPECT_THROW(effect->setCurve(17), QBInternalInconsistency);
    EXPECT_THROW(effect->setLens(10), QBInternalInconsistency);
    EXPECT_THROW(effect->setTexture(15), QBInternalInconsistency);
    // After the throws, toning is still 0, so a rejected row leaves the earlier choice in place.
    EXPECT_EQ(effect->toning(), 0u);
}

// A labelled cell of a contact sheet.
cv::Mat cell(const cv::Mat& rgba, const std::string& label)
{
    cv::Mat small;
    // The cell is 160 wide and keeps the picture's aspect ratio with integer division. For
    // example, 512×384 becomes 160×120.
    cv::resize(rgba, small, {160, 160 * rgba.rows / rgba.cols}, 0, 0, cv::INTER_AREA);
    // 18 dark rows under the picture hold the label, whose baseline is 5 pixels above the bottom.
    cv::Mat out(small.rows + 18, small.cols, CV_8UC4, cv::Scalar(30, 30, 30, 255));
    small.copyTo(out(cv::Rect(0, 0, small.cols, small.rows)));
    cv::putText(out, label, {4, out.rows - 5}, cv::FONT_HERSHEY_SIMPLEX, 0.4, cv::Scalar(240, 240, 240, 255), 1,
        cv::LINE_AA);
    return out;
}

cv::Mat sheet(const std::vector<cv::Mat>& cells, int across)
{
    // Every cell must have the first cell's size, and cells must not be empty because front() is
    // read. The number of rows is rounded up: 37 cells at 8 across makes 5 rows. Any unused cells
    // stay dark grey.
    const int w = cells.front().cols, h = cells.front().rows;
    const int rows = (static_cast<int>(cells.size()) + across - 1) / across;
    cv::Mat out(rows * h, across * w, CV_8UC4, cv::Scalar(30, 30, 30, 255));
    for (size_t i = 0; i < cells.size(); ++i)
        cells[i].copyTo(out(cv::Rect(static_cast<int>(i % across) * w, static_cast<int>(i / across) * h, w, h)));
    return out;
}

TEST_F(FiltersEffectTest, EveryPaperAndLightingKeepsSkinSkinAndHardlyClipsAFace)
{
    for (const auto& portrait : portraits()) {
        SCOPED_TRACE(portrait.name);
        ASSERT_FALSE(portrait.rgba.empty());
        std::vector<cv::Mat> cells;
        struct Look {
            std::string name;
            std::function<void(PostProcessingEffect&)> choose;
            bool judged;  // papers and lightings keep skin; textures and lenses are looked at
        };
        std::vector<Look> looks;
        // Papers start at row 0, so "Original" is judged and shown too. The other categories start
        // at row 1.
        for (unsigned row = 0; row < FiltersCatalogue::paper().size(); ++row)
            looks.push_back({std::string("paper ") + FiltersCatalogue::paper()[row].description,
                [row](PostProcessingEffect& e) { e.setToning(row); }, true});
        for (unsigned row = 1; row < FiltersCatalogue::lighting().size(); ++row)
            looks.push_back({std::string("lighting ") + FiltersCatalogue::lighting()[row].description,
                [row](PostProcessingEffect& e) { e.setCurve(row); }, true});
        for (unsigned row = 1; row < FiltersCatalogue::lens().size(); ++row)
            looks.push_back({std::string("lens ") + FiltersCatalogue::lens()[row].description,
                [row](PostProcessingEffect& e) { e.setLens(row); }, false});
        for (unsigned row = 1; row < FiltersCatalogue::texture().size(); ++row)
            looks.push_back({std::string("texture ") + FiltersCatalogue::texture()[row].description,
                [row](PostProcessingEffect& e) { e.setTexture(row); }, false});
        for (const auto& look : looks) {
            SCOPED_TRACE(look.name);
            chooseNothing();
            look.choose(*effect);  // full strength: every opacity 1
            const cv::Mat out = render(portrait.rgba);
            cells.push_back(cell(out, look.name));
            // Lenses and textures only go into the contact sheet. Skin hue and clipping are not
            // checked for them.
            if (!look.judged)
                continue;
            const Hue hue = skinHue(out, portrait.skin);
            EXPECT_TRUE(plausibleSkin(hue)) << "hue " << hue.degrees << " saturation " << hue.saturation;
            // At most 1% of the face's pixels may become clipped that were not clipped before.
            EXPECT_LE(newlyClippedFraction(portrait.rgba, out, portrait.face), 0.01);
        }
        // The sheet is 8 cells across. It is written only when the preview directory variable is
        // set.
        BrushEffectHarness::preview("filters-contact-sheet-" + portrait.name, sheet(cells, 8));
    }
}

}  // namespace
