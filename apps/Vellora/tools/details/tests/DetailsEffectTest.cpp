// What Details's effect program does to a real portrait inside a painted
// mask, measured, and that it leaves everything outside it alone.
#include "apps/Vellora/tools/shared/tests/BrushEffectTest.h"

#include "apps/Vellora/tools/details/DetailsShaders.h"
#include "apps/Vellora/tools/shared/tests/RetouchFixture.h"

#include <cstdio>

using namespace BrushEffectHarness;
using RetouchFixture::largestStepBeyondNeighbourhood;

namespace {

class DetailsEffectTest : public BrushEffectTest {};

TEST_F(DetailsEffectTest, RaisesLocalContrastWithinItsBound)
{
    // Sets up the session's smoothed copies before any program runs, because the effect samples
    // them alongside the picture and the mask.
    useSessionCopies();
    const cv::Mat mask = paintedMask(kSize, kFaceStroke, {1, 1, 1, 1}, 4);
    // Eyes and brows, the hair above the forehead.
    const cv::Rect eyes = inPicture(kSize, 0.38, 0.17, 0.2, 0.05);
    const cv::Rect hair = inPicture(kSize, 0.36, 0.06, 0.2, 0.05);
    struct Case {
        const char* name;
        float fineFactor, coarseFactor;
    };
    // These are the same phone and tablet pairs that DetailsViewController::scalingFactors
    // returns.
    const Case cases[] = {{"phone", 0.75f, 2.5f}, {"tablet", 0.5f, 4.5f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto shader = program<DetailsFeatureShaderFsh>();
        // The callback sets the two bounds on the program that apply is about to draw with.
        const cv::Mat after = apply(shader, mask, [&] {
            glUniform1f(static_cast<GLint>(shader->uniformForName("fineMaxScalingFactor")), c.fineFactor);
            glUniform1f(static_cast<GLint>(shader->uniformForName("coarseMaxScalingFactor")), c.coarseFactor);
        });
        preview(std::string("details ") + c.name, after);
        for (const cv::Rect& region : {eyes, hair}) {
            // The gain compares the same region after and before. Above 1.15 shows the detail was
            // strengthened; at most 2.5 keeps noise from being amplified.
            const double gain = fineDetail(after, region) / fineDetail(before, region);
            std::printf("%s detail gain %.3f\n", c.name, gain);
            EXPECT_GE(gain, 1.15);
            EXPECT_LE(gain, 2.5) << "no noise blow-up";
        }
        std::printf("%s largest step beyond the neighbourhood %d\n", c.name, largestStepBeyondNeighbourhood(after, before));
        // Limits to 4 levels how far any pixel may step past the range its neighbourhood held in
        // the original; a larger step would show as a rim along edges.
        EXPECT_LE(largestStepBeyondNeighbourhood(after, before), 4) << "no rim beside an edge";
        // Pixels outside the painted mask must equal the original.
        expectUntouchedOutside(after, mask);
    }
}

}  // namespace
