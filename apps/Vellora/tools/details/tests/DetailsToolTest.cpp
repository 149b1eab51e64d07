// Details on a headless canvas: the values it gives the brush-and-erase hooks
// on a phone and a tablet, the copies it reads and the scaling factors it
// loads into its program.
#include "apps/Vellora/tools/shared/tests/BrushToolTest.h"

#include "common/QBKit/rendering/QBShader.h"
#include "apps/Vellora/tools/VelloraToolTable.h"
#include "apps/Vellora/tools/details/DetailsShaders.h"

namespace {

class DetailsToolTest : public BrushToolTest {
protected:
    // This is the factory the tool table registers for Details, so each test builds the tool the
    // same way the editor does.
    static Maker details() { return VelloraToolTable::entry(VelloraFeatureDetails).make; }
};

TEST_F(DetailsToolTest, GivesItsOwnValuesOnAPhoneAndOnATablet)
{
    const Intensity both {0.1875f, 0.1875f, 0.1875f, 0.1875f};
    // There is one row per device, false for a phone and true for a tablet. The two rows differ
    // only in the pair of numbers that follows the sigma 0.3.
    const OwnValues cases[] = {
        {"Details", details(), false, "DetailsHelp", &DetailsFeatureShaderFsh::source(),
            &DetailsFeatureShaderFsh::samplers(), &DetailsFeatureShaderFsh::uniforms(), both, both, 0.3, 1, 1, Working,
            false, true, false},
        {"Details", details(), true, "DetailsHelp", &DetailsFeatureShaderFsh::source(),
            &DetailsFeatureShaderFsh::samplers(), &DetailsFeatureShaderFsh::uniforms(), both, both, 0.3, 2, 2, Working,
            false, true, false},
    };
    for (const OwnValues& c : cases)
        expectOwnValues(c);
}

TEST_F(DetailsToolTest, ReadsTheSessionsSmoothedCopies)
{
    expectSessionCopies(details());
}

TEST_F(DetailsToolTest, LoadsItsScalingFactorsWithTheProgram)
{
    // Phone first, then tablet, each paired with the fine and coarse values scalingFactors should
    // have loaded.
    const std::pair<bool, std::pair<float, float>> cases[] = {{false, {0.75f, 2.5f}}, {true, {0.5f, 4.5f}}};
    for (const auto& [tablet, factors] : cases) {
        SCOPED_TRACE(tablet ? "tablet" : "phone");
        stage(tablet, picture());
        auto tool = present(details());
        tool->qbView()->setNeedsDisplayContent();
        host->renderNow();  // drawing does not touch them
        GLfloat fine = 0, coarse = 0;
        const auto& shader = *tool->shader();
        // glGetUniformfv reads the value stored in the program object itself, so it does not
        // matter which program is current.
        glGetUniformfv(shader.program(), static_cast<GLint>(shader.uniformForName("fineMaxScalingFactor")), &fine);
        glGetUniformfv(shader.program(), static_cast<GLint>(shader.uniformForName("coarseMaxScalingFactor")), &coarse);
        // Exact float equality is expected, since the values are stored and read back without
        // arithmetic.
        EXPECT_EQ(fine, factors.first);
        EXPECT_EQ(coarse, factors.second);
        // The tool is released and the fixture rebuilt, so the next case stages a fresh canvas for
        // its own device.
        tool.reset();
        TearDown();
        SetUp();
    }
}

}  // namespace
