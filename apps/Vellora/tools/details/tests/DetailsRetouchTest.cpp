// Details as a photographer judges it: three passes of the brush over the
// eyes at the tool's starting values crisp the lashes and irises visibly,
// and no pixel leaves the range of its neighbourhood (no halo, no rim).
#include "apps/Vellora/tools/shared/tests/BrushEffectHarness.h"
#include "apps/Vellora/tools/shared/tests/RetouchFixture.h"

#include "apps/Vellora/session/VelloraState.h"
#include "apps/Vellora/tools/details/DetailsShaders.h"
#include "apps/Vellora/tools/details/DetailsViewController.h"
#include "common/QBKit/rendering/QBShader.h"

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include <cstdio>

using namespace BrushEffectHarness;
using namespace RetouchFixture;

namespace {

// Uses the plain GL fixture: the test builds the program and the smoothed copies itself instead of
// going through the brush-effect harness.
class DetailsRetouchTest : public QBGLTest {};

TEST_F(DetailsRetouchTest, ThreePassesCrispTheEyesWithoutHalos)
{
    struct Case {
        const char* name;
        Portrait (*portrait)();
        std::vector<cv::Rect> eyes;
        DetailsViewController::ScalingFactors factors;
    };
    // Each eye rectangle is x, y, width, height in pixels of its own portrait.
    const std::vector<cv::Rect> hopperEyes {{204, 180, 36, 20}, {290, 179, 34, 20}};
    const std::vector<cv::Rect> astronautEyes {{195, 95, 30, 14}, {240, 95, 30, 14}};
    const Case cases[] = {
        {"hopper, tablet", &hopper, hopperEyes, {0.5f, 4.5f}},
        {"hopper, phone", &hopper, hopperEyes, {0.75f, 2.5f}},
        {"astronaut, tablet", &astronaut, astronautEyes, {0.5f, 4.5f}},
        {"astronaut, phone", &astronaut, astronautEyes, {0.75f, 2.5f}},
    };
    // Matches the painter intensity that DetailsViewController gives the brush at the start.
    const std::array<float, 4> startingIntensity {0.1875f, 0.1875f, 0.1875f, 0.1875f};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Portrait portrait = c.portrait();
        // ASSERT returns from the whole test, so a portrait that fails to load also skips the
        // remaining cases.
        ASSERT_FALSE(portrait.clean.empty()) << "the demonstration portrait did not load";
        const cv::Mat& before = portrait.clean;
        const auto picture = texture(before);
        VelloraState state;
        // Builds the fine and coarse smoothed working textures from this picture; both are bound
        // as samplers below.
        state.updateSmoothTexturesFromTexture(picture);
        // One brush diameter in pixels serves both for laying out the strokes and for drawing the
        // mask.
        constexpr double kDiameter = 16;
        std::vector<FingerPath> paths;
        for (const cv::Rect& eye : c.eyes)
            for (const FingerPath& path : rowsOfStrokes(eye, kDiameter))
                paths.push_back(path);
        const auto mask = brushedMask(before.size(), paths, kDiameter, startingIntensity, 1, 3);
        using Inputs = DetailsFeatureShaderFsh;
        // Built straight from the program's source and input lists, the same ones the catalogue
        // registers.
        const auto shader = std::make_shared<QBTextureShader>(Inputs::source(), Inputs::samplers(), Inputs::uniforms());
        // Each sampler name is bound to its texture, and the callback loads the two bounds before
        // the draw.
        const cv::Mat after = render(shader,
            {{Inputs::image(), picture}, {Inputs::alphaChannel(), mask},
                {Inputs::fineSmoothImage(), state.fineSmoothWorkingTexture},
                {Inputs::coarseSmoothImage(), state.coarseSmoothWorkingTexture}},
            before.size(), [&] {
                glUniform1f(static_cast<GLint>(shader->uniformForName(Inputs::fineMaxScalingFactor())), c.factors.fine);
                glUniform1f(
                    static_cast<GLint>(shader->uniformForName(Inputs::coarseMaxScalingFactor())), c.factors.coarse);
            });
        for (const cv::Rect& eye : c.eyes) {
            const double gain = localContrast(after, eye) / localContrast(before, eye);
            std::printf("%s: eye local contrast %.2f -> %.2f levels (%+.0f%%)\n", c.name, localContrast(before, eye),
                localContrast(after, eye), 100 * (gain - 1));
            EXPECT_GE(gain, 1.1) << "a visible crisping";
            EXPECT_LE(gain, 2.0) << "not blown up";
        }
        // Measured against the unretouched picture: a step above 4 levels beyond a pixel's 5 x 5
        // range would read as a halo.
        const int beyond = largestStepBeyondNeighbourhood(after, before);
        std::printf("%s: largest step beyond the 5 x 5 range %d levels\n", c.name, beyond);
        EXPECT_LE(beyond, 4) << "no halo";
        // Takes the union of the first and last eye rectangles and grows it by 8 pixels on every
        // side. Moving the origin back 8 and widening by 16 leaves the far edges 8 pixels out as
        // well.
        cv::Rect crop = c.eyes.front() | c.eyes.back();
        crop -= cv::Point(8, 8);
        crop += cv::Size(16, 16);
        cv::Mat sideBySide;
        // Stacks before above after, then scales four times with nearest-neighbour so single
        // pixels stay visible in the preview.
        cv::vconcat(before(crop), after(crop), sideBySide);
        cv::resize(sideBySide, sideBySide, {}, 4, 4, cv::INTER_NEAREST);
        preview(std::string("details retouch ") + c.name, sideBySide);
    }
}

}  // namespace
