// What Smooth's effect program does to a real portrait inside a painted
// mask, measured, and that it leaves everything outside it alone.
#include "apps/Vellora/tools/shared/tests/BrushEffectTest.h"

#include "apps/Vellora/tools/smooth/SmoothShaders.h"

#include <cstdio>

using namespace BrushEffectHarness;

namespace {

class SmoothEffectTest : public BrushEffectTest {};

TEST_F(SmoothEffectTest, EvensSkinKeepsSomeGrainAndTheFacesEdges)
{
    // Provides the session's smoothed copies, which the program reads along with the picture and
    // the mask.
    useSessionCopies();
    struct Case {
        const char* name;
        const std::string* source;
        cv::Scalar channels;
        double mostDetailLeft, leastDetailLeft;
    };
    // The ratio of fine detail after to before must fall between these bounds. Bounds near 1 hold
    // that the finest grain stays. The secondary brush may take a little more (down to 0.75), and
    // a quarter-strength stroke less (down to 0.85).
    const Case cases[] = {
        // The finest grain (pores, fine texture) stays: evening works on the
        // spots and blotches above it.
        {"phone, brush", &SmoothFeatureShaderFsh::source(), {1, 0, 0, 0}, 1.02, 0.8},
        {"phone, secondary brush", &SmoothFeatureShaderFsh::source(), {1, 1, 0, 0}, 1.02, 0.75},
        {"tablet, brush", &SmoothFeatureShaderIPadFsh::source(), {1, 0, 0, 0}, 1.02, 0.8},
        {"phone, light stroke", &SmoothFeatureShaderFsh::source(), {0.25, 0, 0, 0}, 1.02, 0.85},
    };
    // Taken once from the untouched picture: the strongest 5% of edges inside the face. Every case
    // is then measured at the same pixels.
    const cv::Mat edges = strongestEdges(before, kFace, 0.05);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh mask for each case, so the cases never build on one another. Each render starts
        // from the same picture.
        const cv::Mat mask = paintedMask(kSize, kFaceStroke, c.channels, 4);
        const cv::Mat after = apply(program<SmoothFeatureShaderFsh>(*c.source), mask);
        preview(std::string("smooth ") + c.name, after);
        for (const cv::Rect& skin : kSkin) {
            // For example, 0.9 means a tenth of the patch's fine detail went.
            const double left = fineDetail(after, skin) / fineDetail(before, skin);
            EXPECT_LE(left, c.mostDetailLeft);
            EXPECT_GE(left, c.leastDetailLeft) << "pores and texture kept, not erased";
            // The distance between the mean L*a*b* colours of the patch before and after.
            const double colourShift = cv::norm(meanLab(after, skin) - meanLab(before, skin));
            std::printf("%s skin detail left %.3f, colour shift %.2f\n", c.name, left, colourShift);
            EXPECT_LE(colourShift, 2.0) << "the skin keeps its colour";
        }
        // The mean gradient on the same edge pixels after over before. The 0.9 floor below allows
        // at most a tenth of the edge strength to be lost.
        const double edgeKept = meanGradient(after, edges) / meanGradient(before, edges);
        std::printf("%s edge kept %.3f\n", c.name, edgeKept);
        EXPECT_GE(edgeKept, 0.9) << "eyes, lips and the outline keep their contrast";
        // Pixels the mask leaves unpainted must come out as they went in.
        expectUntouchedOutside(after, mask);
    }
}

}  // namespace
