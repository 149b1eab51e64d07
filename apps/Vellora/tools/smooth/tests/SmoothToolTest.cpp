// Smooth on a headless canvas: the values it gives the brush-and-erase hooks
// on a phone and a tablet, the copies it reads, what its brush buttons paint
// and how its STRENGTH slider works on a tablet.
#include "apps/Vellora/tools/shared/tests/BrushToolTest.h"

#include "apps/Vellora/tools/VelloraToolTable.h"
#include "apps/Vellora/tools/smooth/SmoothShaders.h"

#include <cmath>

namespace {

class SmoothToolTest : public BrushToolTest {
protected:
    // The maker from the tool table, so the test builds Smooth the same way the tool table hands
    // it out.
    static Maker smooth() { return VelloraToolTable::entry(VelloraFeatureSmooth).make; }
};

TEST_F(SmoothToolTest, GivesItsOwnValuesOnAPhoneAndOnATablet)
{
    const Intensity eraser {0.1875f, 0.1875f, 0.1875f, 0.1875f};
    // One row for each idiom. The tablet row uses the iPad program with its samplers and uniforms,
    // and has 2 where the phone row has 1 in the two fields after sigma. The starting brush,
    // eraser and sigma 0.3 match SmoothViewController.
    const OwnValues cases[] = {
        {"Smooth", smooth(), false, "SmoothHelp", &SmoothFeatureShaderFsh::source(),
            &SmoothFeatureShaderFsh::samplers(), &SmoothFeatureShaderFsh::uniforms(), {0.25f, 0, 0, 0}, eraser, 0.3, 1,
            1, Working, false, true, true},
        {"Smooth", smooth(), true, "SmoothHelp", &SmoothFeatureShaderIPadFsh::source(),
            &SmoothFeatureShaderIPadFsh::samplers(), &SmoothFeatureShaderIPadFsh::uniforms(), {0.25f, 0, 0, 0}, eraser,
            0.3, 2, 2, Working, false, true, true},
    };
    for (const OwnValues& c : cases)
        expectOwnValues(c);
}

TEST_F(SmoothToolTest, ReadsTheSessionsSmoothedCopies)
{
    expectSessionCopies(smooth());
}

TEST_F(SmoothToolTest, BrushButtonsChooseTheChannelsTheyPaint)
{
    const char* brush = QBBrushAndEraseFeatureViewController::kBrushButton;
    const char* secondary = QBBrushAndEraseFeatureViewController::kSecondaryBrushButton;
    const char* eraser = QBBrushAndEraseFeatureViewController::kEraseButton;
    // Each step presses a button and expects the painter intensity after it. On a phone the eraser
    // leaves the secondary brush's value in place, and the brush button goes back to the first
    // channel only.
    const ButtonSteps cases[] = {
        {"Smooth", smooth(), false,
            {{secondary, {0.25f, 0.4375f, 0, 0}}, {eraser, {0.25f, 0.4375f, 0, 0}}, {brush, {0.25f, 0, 0, 0}}}},
        // On a tablet the brush button keeps what the STRENGTH slider chose.
        {"Smooth", smooth(), true, {{secondary, {0.25f, 0.4375f, 0, 0}}, {brush, {0.25f, 0.4375f, 0, 0}}}},
    };
    for (const ButtonSteps& c : cases)
        expectButtonSteps(c);
}

TEST_F(SmoothToolTest, StrengthOnATabletLowersItsOwnRatio)
{
    stage(true, picture());
    auto tool = present(smooth());
    // Traced for v 0.5: the ratio is 0.2, so the intensity is (0.2 − 0.05)·0.5 + 0.05 = 0.125. The
    // maximum is 0.125 / 0.2 = 0.625, and the eraser is 0.625^3.5 ≈ 0.193.
    for (double v : {0.0, 0.5, 1.0}) {
        SCOPED_TRACE(v);
        tool->brushOpacityChanged(v);
        const double ratio = 0.3 - 0.2 * v;
        // The expected intensity rises linearly, from 0.05 at zero strength to the ratio itself at
        // full strength.
        const double intensity = (ratio - 0.05) * v + 0.05;
        EXPECT_NEAR(tool->painterIntensity()[0], intensity, 1e-6);
        EXPECT_EQ(tool->painterIntensity()[1], 0.0f) << "unpainted channels stay unpainted";
        // Capped at 1. At v 1 both the intensity and the ratio are 0.1, so the maximum is exactly
        // 1.
        const double maximum = std::min(intensity / ratio, 1.0);
        EXPECT_NEAR(tool->maxPainterValue(), maximum, 1e-6);
        // The eraser follows the painter maximum raised to the power 3.5.
        EXPECT_NEAR(tool->eraserIntensity()[0], std::pow(maximum, 3.5), 1e-6);
    }
}

}  // namespace
