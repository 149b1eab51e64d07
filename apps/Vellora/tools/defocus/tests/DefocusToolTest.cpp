// Defocus on a headless canvas: the values it gives the brush-and-erase hooks
// on a phone and a tablet, the copies it makes for itself and their size,
// and what its brush buttons paint.
#include "apps/Vellora/tools/shared/tests/BrushToolTest.h"

#include "apps/Vellora/tools/VelloraToolTable.h"
#include "apps/Vellora/tools/defocus/DefocusCopies.h"
#include "apps/Vellora/tools/defocus/DefocusShaders.h"

#include <algorithm>

namespace {

class DefocusToolTest : public BrushToolTest {
protected:
    static Maker defocus() { return VelloraToolTable::entry(VelloraFeatureDefocus).make; }
};

TEST_F(DefocusToolTest, GivesItsOwnValuesOnAPhoneAndOnATablet)
{
    const OwnValues cases[] = {
        {"Defocus", defocus(), false, "DefocusHelp", &DefocusFeatureShaderFsh::source(),
            &DefocusFeatureShaderFsh::samplers(), &DefocusFeatureShaderFsh::uniforms(), {0.1875f, 0, 0, 0},
            {0.1875f, 0.1875f, 0, 0}, 0.3, 1.5, 1, Working, false, true, true},
        {"Defocus", defocus(), true, "DefocusHelp", &DefocusFeatureShaderIPadFsh::source(),
            &DefocusFeatureShaderIPadFsh::samplers(), &DefocusFeatureShaderIPadFsh::uniforms(), {0.0625f, 0, 0, 0},
            {0.0625f, 0, 0, 0}, 0.3, 2, 2, Working, false, true, true},
    };
    for (const OwnValues& c : cases)
        expectOwnValues(c);
}

TEST_F(DefocusToolTest, MakesItsOwnCopiesAndKeepsThemThroughAMemoryWarning)
{
    stage(false, picture());
    auto defocus = present(DefocusToolTest::defocus());
    ASSERT_TRUE(defocus);
    const auto textures = defocus->shaderTextures();
    EXPECT_NE(textures.at("fineSmoothImage"), state->fineSmoothWorkingTexture);
    const auto cached = defocus->cachedTextures();
    EXPECT_NE(std::find(cached.begin(), cached.end(), textures.at("coarseSmoothImage")), cached.end());
}

TEST_F(DefocusToolTest, BrushButtonsChooseTheChannelsTheyPaint)
{
    const char* brush = QBBrushAndEraseFeatureViewController::kBrushButton;
    const char* secondary = QBBrushAndEraseFeatureViewController::kSecondaryBrushButton;
    const ButtonSteps cases[] = {
        {"Defocus", defocus(), false, {{secondary, {0.1875f, 0.1875f, 0, 0}}, {brush, {0.1875f, 0, 0, 0}}}},
        {"Defocus", defocus(), true, {{secondary, {0.1875f, 0.1875f, 0, 0}}, {brush, {0.1875f, 0.1875f, 0, 0}}}},
    };
    for (const ButtonSteps& c : cases)
        expectButtonSteps(c);
}

TEST_F(DefocusToolTest, SizesItsCopiesByTheCanvas)
{
    // A 1024 x 768-point view at content scale 2.
    EXPECT_EQ(DefocusCopies::fineMaximalDimension({1024, 768}, 2), 1774);
    EXPECT_EQ(DefocusCopies::coarseMaximalDimension({1024, 768}, 2), 887);
    // A canvas of 200 x 150 points: copies of at most 173 and 87 pixels.
    stage(false, cv::Mat(192, 256, CV_8UC4, cv::Scalar(90, 120, 150, 255)), {200, 150});
    auto tool = present(defocus());
    const auto textures = tool->shaderTextures();
    EXPECT_EQ(textures.at("fineSmoothImage")->width(), 173);
    EXPECT_EQ(textures.at("coarseSmoothImage")->width(), 87);
}

}  // namespace
