// What the tool table promises for every tool in it: its programs link with
// the inputs the tool registers, in the default and in a strict ES 2.0
// context; its maker makes a tool that names itself and its help page as the
// table does and whose tool buttons all have a look; and its help page is
// where the chrome looks for it among the resources.
#include "apps/Vellora/tools/shared/tests/BrushToolStage.h"

#include "common/QBKit/base/QBInternalInconsistency.h"
#include "common/QBKit/rendering/QBShader.h"
#include "apps/Vellora/tools/VelloraToolTable.h"
#include "platform/storage/QBResources.h"

#include <fstream>
#include <set>

namespace {

class VelloraToolTableTest : public BrushToolStage {};

TEST_F(VelloraToolTableTest, EveryToolsProgramsLinkWithTheirInputs)
{
    std::vector<QBShaderCatalogueEntry> catalogue;
    for (const auto& tool : VelloraToolTable::entries())
        for (const auto& entry : tool.programs())
            catalogue.push_back(entry);
    // Every tool draws with at least one program of its own.
    ASSERT_GE(catalogue.size(), VelloraToolTable::entries().size());
    for (const auto& entry : catalogue) {
        SCOPED_TRACE(entry.name);
        std::unique_ptr<QBTextureShader> shader;
        EXPECT_NO_THROW(shader = std::make_unique<QBTextureShader>(entry.vertexSource, entry.fragmentSource,
                            entry.samplers, entry.uniforms))
            << QBShader::lastCompilerLog();
        if (shader) {
            for (const auto& sampler : entry.samplers)
                EXPECT_TRUE(shader->containsUniform(sampler)) << sampler;
        }
    }
}

TEST_F(VelloraToolTableTest, EachMakerMakesItsToolWhoseButtonsAllHaveALook)
{
    std::set<unsigned> numbers;
    std::set<std::string> titles;
    for (const auto& entry : VelloraToolTable::entries()) {
        SCOPED_TRACE(entry.title);
        EXPECT_TRUE(numbers.insert(entry.feature).second) << "one entry per number";
        EXPECT_TRUE(titles.insert(entry.title).second) << "one entry per title";
        EXPECT_EQ(&VelloraToolTable::entry(entry.feature), &entry);
        EXPECT_EQ(VelloraToolTable::named(entry.title), &entry);

        stage(false, cv::Mat(96, 128, CV_8UC4, cv::Scalar(200, 160, 140, 255)));
        auto tool = presentTool(entry.make);
        ASSERT_TRUE(tool);
        EXPECT_EQ(tool->name(), entry.title);
        EXPECT_EQ(tool->helpFilename(), entry.helpPage);
        std::vector<std::string> buttons = tool->toolButtons;
        buttons.insert(buttons.end(), tool->mutexToolButtons.begin(), tool->mutexToolButtons.end());
        EXPECT_FALSE(buttons.empty());
        for (const auto& button : buttons) {
            const auto look = VelloraToolTable::buttonLook(entry.title, button);
            ASSERT_TRUE(look) << button;
            EXPECT_EQ(look->name, button);
            EXPECT_FALSE(look->iconName.empty() || look->label.empty()) << button;
        }
        tool->viewWillDisappear(false);
        tool->viewDidDisappear(false);
        tool.reset();
        TearDown();
        SetUp();
    }
    EXPECT_FALSE(VelloraToolTable::named("No such tool"));
    EXPECT_FALSE(VelloraToolTable::buttonLook("No such tool", QBBrushAndEraseFeatureViewController::kBrushButton));
    EXPECT_FALSE(VelloraToolTable::buttonLook(VelloraToolTable::entries().front().title, "tool.unknown"));
    EXPECT_THROW(VelloraToolTable::entry(static_cast<VelloraFeature>(kVelloraFeatureCount)), QBInternalInconsistency);
}

TEST_F(VelloraToolTableTest, EveryHelpPageIsAmongTheResourcesUnderItsName)
{
    for (const auto& entry : VelloraToolTable::entries()) {
        SCOPED_TRACE(entry.title);
        const auto path = QBResources::pathForResource("help/" + entry.helpPage, "md");
        ASSERT_TRUE(path) << "help/" << entry.helpPage << ".md";
        std::ifstream page(*path);
        std::string title;
        std::getline(page, title);
        EXPECT_EQ(title, "# " + entry.title) << "the page is the tool's own";
    }
}

}  // namespace
