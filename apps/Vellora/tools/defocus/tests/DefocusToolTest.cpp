// Defocus on a headless canvas: the values it gives the brush-and-erase hooks
// on a phone and a tablet, the copies it makes for itself and their size,
// what its brush buttons paint, and, in the editor, its copies made behind
// the activity view once the tool is on screen.
#include "apps/Vellora/tools/shared/tests/BrushToolTest.h"

#include "apps/Vellora/tools/VelloraToolTable.h"
#include "apps/Vellora/tools/defocus/DefocusCopies.h"
#include "apps/Vellora/tools/defocus/DefocusShaders.h"
#include "apps/Vellora/tools/defocus/DefocusViewController.h"
#include "common/QBKit/rendering/QBTexturedRect.h"

#include <algorithm>

namespace {

class DefocusToolTest : public BrushToolTest {
protected:
    static Maker defocus() { return VelloraToolTable::entry(VelloraFeatureDefocus).make; }
};

// The editor's activity view as the tool sees it: what it was asked, and the
// `started` it holds until the test lets the view be "on screen".
class RecordedActivity : public VelloraActivityDelegate {
public:
    void startActivity(const std::string& message, std::function<void()> whenStarted) override
    {
        messages.push_back(message);
        started = std::move(whenStarted);
    }
    void stopActivity(std::function<void()> stopped) override
    {
        ++stops;
        if (stopped)
            stopped();
    }

    std::vector<std::string> messages;
    std::function<void()> started;
    int stops = 0;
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

TEST_F(DefocusToolTest, InTheEditorMakesItsCopiesBehindTheActivityViewOnceOnScreen)
{
    stage(false, cv::Mat(192, 256, CV_8UC4, cv::Scalar(90, 120, 150, 255)), {200, 150});
    RecordedActivity activity;
    const Maker inEditor = [&](QBViewHost& host) {
        auto tool = defocus()(host);
        dynamic_cast<VelloraActivityClient&>(*tool).activityDelegate = &activity;
        return tool;
    };
    auto tool = present(inEditor);
    auto* defocus = dynamic_cast<DefocusViewController*>(tool.get());
    ASSERT_TRUE(defocus);
    // Loaded and on screen (its chrome can be built) without copies yet.
    EXPECT_TRUE(defocus->preparingCopies());
    EXPECT_FALSE(defocus->fineSmoothImage());
    ASSERT_EQ(activity.messages, std::vector<std::string>{"Loading..."});
    EXPECT_EQ(activity.stops, 0);

    activity.started();
    EXPECT_FALSE(defocus->preparingCopies());
    EXPECT_EQ(activity.stops, 1);
    ASSERT_TRUE(defocus->fineSmoothImage() && defocus->coarseSmoothImage());
    EXPECT_EQ(defocus->fineSmoothImage()->width(), 173);  // sized by the canvas, as without the editor
    EXPECT_EQ(defocus->coarseSmoothImage()->width(), 87);
    // The program reads the new copies.
    const auto& read = tool->painterRect()->textures();
    EXPECT_EQ(read.at("fineSmoothImage"), defocus->fineSmoothImage());
    EXPECT_EQ(read.at("coarseSmoothImage"), defocus->coarseSmoothImage());
}

TEST_F(DefocusToolTest, LeftWhileItsCopiesAreMadeTakesTheActivityViewAway)
{
    stage(false, cv::Mat(192, 256, CV_8UC4, cv::Scalar(90, 120, 150, 255)), {200, 150});
    RecordedActivity activity;
    auto tool = present([&](QBViewHost& host) {
        auto made = defocus()(host);
        dynamic_cast<VelloraActivityClient&>(*made).activityDelegate = &activity;
        return made;
    });
    ASSERT_TRUE(activity.started);
    tool.reset();
    EXPECT_EQ(activity.stops, 1);
    activity.started();  // the view comes up after the tool went: nothing to do
    EXPECT_EQ(activity.stops, 1);
}

}  // namespace
