// Whiten on a headless canvas: the values it gives the brush-and-erase hooks
// on a phone and a tablet, and what its brush button paints.
#include "apps/Vellora/tools/shared/tests/BrushToolTest.h"

#include "apps/Vellora/tools/VelloraToolTable.h"
#include "apps/Vellora/tools/whiten/WhitenShaders.h"

namespace {

class WhitenToolTest : public BrushToolTest {
protected:
    static Maker whiten() { return VelloraToolTable::entry(VelloraFeatureWhiten).make; }
};

TEST_F(WhitenToolTest, GivesItsOwnValuesOnAPhoneAndOnATablet)
{
    const OwnValues cases[] = {
        {"Whiten", whiten(), false, "WhitenHelp", &ToothbrushFeatureShaderFsh::source(),
            &ToothbrushFeatureShaderFsh::samplers(), &ToothbrushFeatureShaderFsh::uniforms(), {0.1f, 0, 0, 0},
            {0.2f, 0, 0, 0}, 0.2, 1, 1, FineCopy, true, false, true},
        {"Whiten", whiten(), true, "WhitenHelp", &ToothbrushFeatureShaderFsh::source(),
            &ToothbrushFeatureShaderFsh::samplers(), &ToothbrushFeatureShaderFsh::uniforms(), {0.1f, 0, 0, 0},
            {0.2f, 0, 0, 0}, 0.2, 1, 1, FineCopy, false, false, true},
    };
    for (const OwnValues& c : cases)
        expectOwnValues(c);
}

TEST_F(WhitenToolTest, TheBrushButtonChoosesTheChannelItPaints)
{
    expectButtonSteps({"Whiten", whiten(), false, {{QBBrushAndEraseFeatureViewController::kBrushButton, {0.1f, 0, 0, 0}}}});
}

}  // namespace
