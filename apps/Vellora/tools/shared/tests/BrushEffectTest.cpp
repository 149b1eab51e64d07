/*
 * Fixture steps for one draw of a brush effect program: SetUp loads the portrait and keeps a byte
 * copy of it, useSessionCopies fills the fine and coarse samplers from a session's smoothed
 * copies, and apply binds the picture, the mask and both copies for a full-picture draw. Until
 * useSessionCopies runs, apply binds null fine and coarse copies. expectUntouchedOutside then
 * compares a draw with the kept copy.
 */
#include "apps/Vellora/tools/shared/tests/BrushEffectTest.h"

#include "apps/Vellora/session/VelloraState.h"
#include "apps/Vellora/tools/shared/VelloraEffectPrograms.h"

using namespace BrushEffectHarness;

void BrushEffectTest::SetUp()
{
    QBGLTest::SetUp();
    picture = portrait();
    ASSERT_TRUE(picture) << "the demonstration portrait did not load";
    // A deep copy, so the reference keeps the loaded bytes whatever later happens to the texture's
    // matrix.
    before = picture->matrix().clone();
}

void BrushEffectTest::useSessionCopies()
{
    VelloraState state;
    state.updateSmoothTexturesFromTexture(picture);
    fine = state.fineSmoothWorkingTexture;
    coarse = state.coarseSmoothWorkingTexture;
    ASSERT_TRUE(fine && coarse);
    preview("session fine copy", fine->matrix());
    preview("session coarse copy", coarse->matrix());
}

cv::Mat BrushEffectTest::apply(const std::shared_ptr<QBTextureShader>& shader, const cv::Mat& mask,
    const std::function<void()>& uniforms)
{
    using Inputs = VelloraSmoothedCopiesEffectInputs;
    return render(shader,
        {{Inputs::image(), picture}, {Inputs::alphaChannel(), texture(mask)}, {Inputs::fineSmoothImage(), fine},
            {Inputs::coarseSmoothImage(), coarse}},
        kSize, uniforms);
}

void BrushEffectTest::expectUntouchedOutside(const cv::Mat& after, const cv::Mat& mask)
{
    cv::Mat channels[4];
    cv::split(mask, channels);
    // Unpainted means both the first and second mask channels are zero; a pixel set only in the
    // third or fourth channel still counts as unpainted, and a change of one byte is allowed
    // there.
    const cv::Mat unpainted = (channels[0] == 0) & (channels[1] == 0);
    EXPECT_LE(largestDifference(after, before, unpainted), 1);
}
