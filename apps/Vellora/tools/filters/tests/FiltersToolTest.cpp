// Filters on a headless canvas, driven as its buttons, strips, the strength
// drag and the brush drive it: default strengths and the label, the drag,
// a lens alone, the lens question, wiping and "clear", stacking looks with
// the in-tool Apply, accepting and the usage reports, and the trips to the
// background (the lens in force comes back; the session's original is never
// written).
#include "apps/Vellora/tools/filters/FiltersViewController.h"
#include "apps/Vellora/tools/filters/PostProcessingEffect.h"
#include "apps/Vellora/tools/filters/tests/FiltersPortraits.h"

#include "apps/Vellora/tools/VelloraToolTable.h"
#include "apps/Vellora/tools/shared/tests/BrushEffectHarness.h"
#include "apps/Vellora/tools/shared/tests/BrushToolStage.h"
#include "common/QBKit/input/QBTouchEvent.h"
#include "common/QBKit/texture/QBCachedTexture.h"

#include <opencv2/imgproc.hpp>

#include <map>

namespace {

// Records every call the tool makes on its chrome, keyed by control name. A key that was never set
// reads as false or empty through operator[], and that lookup also adds the key to the map.
struct FiltersChrome : QBToolChrome {
    std::map<std::string, bool> hidden, enabled, selected;
    std::map<std::string, std::string> titles;
    std::map<std::string, int> stripSelection;
    std::string canvasText;
    bool canvasTextShown = false;
    std::optional<QBToolQuestion> question;
    std::function<void(bool)> answer;

    void setControlHidden(const std::string& name, bool value) override { hidden[name] = value; }
    void setControlEnabled(const std::string& name, bool value) override { enabled[name] = value; }
    void setControlSelected(const std::string& name, bool value) override { selected[name] = value; }
    void setControlTitle(const std::string& name, const std::string& title) override { titles[name] = title; }
    void selectImageButton(const std::string& strip, int tag) override { stripSelection[strip] = tag; }
    // The two timing arguments are ignored; only the text and whether it is shown are kept.
    void showCanvasText(const std::string& text, double, double) override
    {
        canvasText = text;
        canvasTextShown = true;
    }
    void hideCanvasText(double) override { canvasTextShown = false; }
    // The reply callback is stored until a test answers it through reply(), which lets the test
    // check the tool's state while the question is still open.
    void askQuestion(const QBToolQuestion& asked, std::function<void(bool)> reply) override
    {
        question = asked;
        answer = std::move(reply);
    }
    void dismissQuestion() override { question.reset(); }
    // Answers the open question (true: the destructive button).
    void reply(bool destructive)
    {
        // The callback is moved out and the question cleared before the call, so a reply that asks
        // a new question does not have that question wiped.
        auto call = std::move(answer);
        question.reset();
        if (call)
            call(destructive);
    }
};

// Counts dismissals and keeps the acceptedChanges flag from the most recent one.
struct Editor : QBFeatureViewControllerDelegate {
    unsigned dismissals = 0;
    bool accepted = false;
    void dismissQBFeatureViewController(QBFeatureViewController&, bool acceptedChanges) override
    {
        ++dismissals;
        accepted = acceptedChanges;
    }
};

struct AnalyticsEvent {
    std::string category, action, label;
    long value;
    // The defaulted equality lets whole vectors of events be compared with EXPECT_EQ.
    bool operator==(const AnalyticsEvent&) const = default;
};

class FiltersToolTest : public BrushToolStage {
protected:
    static constexpr int kSide = 128;

    // Crops a 260×260 square at (100,20) from the first portrait and scales it to 128×128. working
    // keeps this scaled picture for the comparisons.
    std::unique_ptr<FiltersViewController> present()
    {
        const auto& portrait = FiltersPortraits::portraits().front();
        cv::Mat picture;
        cv::resize(portrait.rgba(cv::Rect(100, 20, 260, 260)), picture, {kSide, kSide}, 0, 0, cv::INTER_AREA);
        working = picture;
        stage(false, picture, {kSide, kSide});
        auto made = VelloraToolTable::entry(VelloraFeatureFilters).make(*host);
        auto* filters = dynamic_cast<FiltersViewController*>(made.get());
        // made still owns the tool if the cast fails, and deletes it. Ownership moves to tool only
        // after the cast succeeds, so the object is never owned twice.
        if (!filters)
            return nullptr;
        made.release();
        std::unique_ptr<FiltersViewController> tool(filters);
        // Every usage report is appended to events, in the order it is sent.
        tool->trackEvent = [this](const std::string& c, const std::string& a, const std::string& l, long v) {
            events.push_back({c, a, l, v});
        };
        // The chrome, delegate and view are set before the view loads, then the lifecycle calls
        // follow in order. The first frame is rendered before the tool is returned.
        tool->setChrome(&filtersChrome);
        tool->delegate = &editor;
        host->setView(tool->qbView());
        tool->loadViewIfNeeded();
        tool->viewWillAppear(false);
        tool->viewDidAppear(false);
        host->renderNow();
        return tool;
    }

    cv::Mat shown(FiltersViewController& tool)
    {
        host->renderNow();
        return tool.qbView()->contentTexture()->matrix().clone();
    }

    static cv::Mat pixels(const std::shared_ptr<QBTexture>& texture) { return texture->matrix().clone(); }

    // A finger stroke across the middle (view points = content points here).
    void stroke(FiltersViewController& tool, double y = kSide / 2.0)
    {
        // Touch 1 goes down at x=10, moves in 13 steps of 8 from 20 to 116 with a frame rendered
        // after each, and lifts at 118.
        auto touch = [](double x, double at, QBTouchPhase phase) {
            QBTouch t;
            t.identifier = 1;
            t.location = {x, at};
            t.phase = phase;
            return t;
        };
        const QBTouch down = touch(10, y, QBTouchPhase::Began);
        tool.touchesBegan({down}, {0, {down}});
        for (double x = 20; x <= kSide - 10; x += 8) {
            const QBTouch move = touch(x, y, QBTouchPhase::Moved);
            tool.touchesMoved({move}, {0, {move}});
            host->renderNow();
        }
        const QBTouch up = touch(kSide - 10, y, QBTouchPhase::Ended);
        tool.touchesEnded({up}, {0, {up}});
        host->renderNow();
    }

    void drag(FiltersViewController& tool, double points)
    {
        tool.strengthDragBegan();
        // Five equal steps, so 60 points arrives as five changes of 12.
        const int steps = 5;
        for (int i = 0; i < steps; ++i)
            tool.strengthDragChanged(points / steps);
        tool.strengthDragEnded();
    }

    static int largest(const cv::Mat& a, const cv::Mat& b) { return BrushEffectHarness::largestDifference(a, b); }
    // Pictures kept through the background come back from their compressed
    // copies: this close, and no closer.
    static constexpr int kAfterBackground = 8;

    FiltersChrome filtersChrome;
    Editor editor;
    std::vector<AnalyticsEvent> events;
    cv::Mat working;
};

TEST_F(FiltersToolTest, EachChoiceStartsAtItsDefaultStrengthWithTheLabelNamingIt)
{
    struct Case {
        FiltersViewController::Category category;
        unsigned row;
        double strength;
        const char* label;
    };
    const std::vector<Case> cases {
        {FiltersViewController::kPaper, 10, 1.0, "Sepia: 100"},
        {FiltersViewController::kPaper, 7, 1.0, "BW Cool: 100"},
        {FiltersViewController::kPaper, 1, 0.5, "Indigo: 50"},
        {FiltersViewController::kLighting, 3, 0.5, "Brighten: 50"},
        {FiltersViewController::kTexture, 2, 0.5, "Jeans: 50"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        auto tool = present();
        ASSERT_TRUE(tool);
        if (c.category == FiltersViewController::kLighting)
            tool->switchFilm();
        if (c.category == FiltersViewController::kTexture)
            tool->switchTexture();
        EXPECT_EQ(tool->shownStrip(), c.category);
        tool->stripButtonPressed(c.category, c.row);
        EXPECT_DOUBLE_EQ(tool->effectIntensity(), c.strength);
        EXPECT_EQ(tool->intensityLabelText(), c.label);
        EXPECT_TRUE(filtersChrome.canvasTextShown);
        EXPECT_EQ(filtersChrome.canvasText, c.label);
        EXPECT_TRUE(tool->changed());
        EXPECT_TRUE(tool->applyButtonShown());
        EXPECT_TRUE(filtersChrome.enabled[FiltersViewController::kLocalEditingOpenButton]);
        // Between cases the tool is taken down and destroyed, then the fixture's teardown and
        // setup run again. filtersChrome, editor and events are members of this fixture and are
        // not reset, so the enabled map keeps values from earlier cases.
        tool->viewWillDisappear(false);
        tool->viewDidDisappear(false);
        tool.reset();
        TearDown();
        SetUp();
    }
}

TEST_F(FiltersToolTest, DraggingSetsTheStrengthTwoHundredPointsForTheWholeRange)
{
    auto tool = present();
    ASSERT_TRUE(tool);
    tool->stripButtonPressed(FiltersViewController::kPaper, 1);  // Indigo, 0.5
    const cv::Mat atHalf = shown(*tool);
    // At 200 points for the whole range, 60 points adds 0.3, taking Indigo from 0.5 to 0.8. The
    // drag sets the paper's opacity, not only the label.
    drag(*tool, 60);
    EXPECT_NEAR(tool->effectIntensity(), 0.8, 1e-9);
    EXPECT_EQ(tool->intensityLabelText(), "Indigo: 80");
    EXPECT_NEAR(tool->effect()->gradient0Opacity(), 0.8, 1e-9);
    EXPECT_GT(largest(shown(*tool), atHalf), 4) << "the content follows when the drag ends";
    drag(*tool, -60);
    EXPECT_NEAR(tool->effectIntensity(), 0.5, 1e-9);
    // -150 points would reach -0.25, and the strength stops at 0.
    drag(*tool, -150);
    EXPECT_EQ(tool->effectIntensity(), 0);
    EXPECT_EQ(tool->intensityLabelText(), "Indigo: 0");
    EXPECT_LE(largest(shown(*tool), working), 1) << "no strength: the picture as it was";
}

TEST_F(FiltersToolTest, FramesOfADragGoToTheScreenWithoutRenderingTheContent)
{
    auto tool = present();
    ASSERT_TRUE(tool);
    tool->stripButtonPressed(FiltersViewController::kPaper, 10);
    host->renderNow();
    // Counts content renders before the drag, to show that the drag frames do not add to the
    // count.
    const unsigned rendered = tool->qbView()->contentRenderCount();
    tool->strengthDragBegan();
    // During the drag the override content is the lensed working picture, so each frame draws the
    // look straight from it.
    EXPECT_EQ(tool->contentTextureForOverride(), tool->workingTextureWithLens());
    for (int i = 0; i < 4; ++i) {
        tool->strengthDragChanged(-10);
        host->renderNow();
    }
    EXPECT_EQ(tool->qbView()->contentRenderCount(), rendered) << "each frame drew the look straight to the screen";
    tool->strengthDragEnded();
    host->renderNow();
    EXPECT_EQ(tool->qbView()->contentRenderCount(), rendered + 1) << "the content is rendered once, at the end";
    EXPECT_NE(tool->contentTextureForOverride(), tool->workingTextureWithLens());
}

TEST_F(FiltersToolTest, ALensAloneChangesThePictureButHasNoStrengthOrLocalEditing)
{
    auto tool = present();
    ASSERT_TRUE(tool);
    tool->switchLens();
    tool->stripButtonPressed(FiltersViewController::kLens, 2);
    EXPECT_EQ(tool->effect()->lens(), 2u);
    const double before = tool->effectIntensity();
    tool->strengthDragBegan();
    // With only a lens chosen, the drag never enters an effect change, so the strength stays where
    // it was.
    EXPECT_FALSE(tool->duringEffectChange());
    tool->strengthDragChanged(80);
    tool->strengthDragEnded();
    EXPECT_EQ(tool->effectIntensity(), before);
    EXPECT_FALSE(tool->intensityLabelShown());
    EXPECT_FALSE(filtersChrome.enabled[FiltersViewController::kLocalEditingOpenButton]);
    EXPECT_TRUE(tool->changed());
    EXPECT_TRUE(tool->applyButtonShown());
    EXPECT_GT(largest(shown(*tool), working), 10);
}

TEST_F(FiltersToolTest, ALensThatMovesPixelsOverAPaintedMaskIsAskedFirst)
{
    struct Case {
        unsigned from, to;
        bool asks;
    };
    // Moving from 1 to 3 does not ask; moving from 2 to 4 and from 5 to 1 does. Each case is run
    // once with the question declined and once with it accepted.
    for (const Case c : {Case {1, 3, false}, Case {2, 4, true}, Case {5, 1, true}}) {
        SCOPED_TRACE(std::to_string(c.from) + " -> " + std::to_string(c.to));
        for (bool applyNewLens : {false, true}) {
            auto tool = present();
            ASSERT_TRUE(tool);
            tool->stripButtonPressed(FiltersViewController::kLens, c.from);
            tool->stripButtonPressed(FiltersViewController::kPaper, 10);
            // Opening local editing starts with the wipe tool, and one stroke makes the mask
            // non-trivial, which every asking case needs.
            tool->toggleLocalEditingView();
            ASSERT_EQ(tool->activeEditingTool(), FiltersViewController::kWipeTool);
            stroke(*tool);
            ASSERT_FALSE(tool->painterTrivial());
            tool->stripButtonPressed(FiltersViewController::kLens, c.to);
            EXPECT_EQ(filtersChrome.question.has_value(), c.asks);
            if (c.asks) {
                EXPECT_EQ(filtersChrome.question->message, "To change the lens effect, local editing mask will be reset.");
                EXPECT_EQ(filtersChrome.question->destructiveTitle, "Apply New Lens");
                EXPECT_EQ(tool->effect()->lens(), c.from) << "nothing changes until answered";
                // true answers with the destructive button, "Apply New Lens".
                filtersChrome.reply(applyNewLens);
                EXPECT_EQ(tool->effect()->lens(), applyNewLens ? c.to : c.from);
                EXPECT_EQ(filtersChrome.stripSelection[FiltersViewController::kLensStrip],
                    static_cast<int>(applyNewLens ? c.to : c.from));
                EXPECT_EQ(tool->painterTrivial(), applyNewLens) << "the mask goes only with the new lens";
            } else {
                EXPECT_EQ(tool->effect()->lens(), c.to);
            }
            tool->viewWillDisappear(false);
            tool->viewDidDisappear(false);
            tool.reset();
            TearDown();
            SetUp();
        }
    }
}

TEST_F(FiltersToolTest, WipingTakesTheLookOffWhereTheBrushWent)
{
    auto tool = present();
    ASSERT_TRUE(tool);
    tool->stripButtonPressed(FiltersViewController::kPaper, 9);  // BW Silver
    const cv::Mat look = shown(*tool);
    tool->toggleLocalEditingView();
    EXPECT_TRUE(tool->localEditingMode());
    EXPECT_EQ(tool->localEditingOpenButtonTitle(), "Wipe");
    // The brush size is 12, and four strokes go along y=100. across covers rows 98 to 101 under
    // the strokes; away covers rows 5 to 34, far from them.
    tool->setPainterSize(12);
    for (int i = 0; i < 4; ++i)
        stroke(*tool, 100);
    const cv::Mat wiped = shown(*tool);
    const cv::Rect across(30, 98, kSide - 60, 4), away(30, 5, kSide - 60, 30);
    // Under the strokes, the difference from the original picture must fall to less than half of
    // what the look alone gave.
    EXPECT_LT(largest(wiped(across), working(across)), largest(look(across), working(across)) / 2)
        << "the colour comes back under the stroke";
    EXPECT_LE(largest(wiped(away), look(away)), 1) << "and nowhere else";
}

TEST_F(FiltersToolTest, AfterClearANewLookShowsEverywhereButANewLensDoesNot)
{
    auto tool = present();
    ASSERT_TRUE(tool);
    tool->stripButtonPressed(FiltersViewController::kPaper, 10);
    tool->toggleLocalEditingView();
    // "Clear" wipes the look everywhere and switches to the apply tool.
    tool->localEditingPressed(FiltersViewController::kPanelClear);
    EXPECT_FALSE(tool->painterActiveAfterClear());
    EXPECT_EQ(tool->activeEditingTool(), FiltersViewController::kApplyTool);
    EXPECT_LE(largest(shown(*tool), working), 1) << "cleared: the look is wiped everywhere";
    tool->stripButtonPressed(FiltersViewController::kLens, 1);
    // A new lens after "Clear" keeps the cleared mask in place.
    EXPECT_FALSE(tool->painterActiveAfterClear()) << "a lens keeps the mask";
    tool->stripButtonPressed(FiltersViewController::kPaper, 9);  // BW Silver
    // A new paper after "Clear" resets the mask to trivial and shows the look everywhere, which is
    // why the whole picture is grey afterwards.
    EXPECT_TRUE(tool->painterActiveAfterClear());
    EXPECT_TRUE(tool->painterTrivial());
    EXPECT_EQ(tool->localEditingOpenButtonTitle(), "Wipe");
    const cv::Mat out = shown(*tool);
    const FiltersPortraits::Hue hue = FiltersPortraits::skinHue(out, {cv::Rect(0, 0, kSide, kSide)});
    EXPECT_LT(hue.saturation, 0.06) << "black and white everywhere";
}

TEST_F(FiltersToolTest, OriginalEverywhereIsUnchangedUnlessALookWasApplied)
{
    auto tool = present();
    ASSERT_TRUE(tool);
    tool->stripButtonPressed(FiltersViewController::kPaper, 3);
    EXPECT_TRUE(tool->changed());
    // Going back to "Original" with nothing applied means nothing is changed, and the Apply button
    // goes away.
    tool->stripButtonPressed(FiltersViewController::kPaper, 0);
    EXPECT_FALSE(tool->changed());
    EXPECT_FALSE(tool->applyButtonShown());
    tool->stripButtonPressed(FiltersViewController::kPaper, 3);
    tool->applyPressed();
    EXPECT_TRUE(tool->savedChangesByApply());
    // Apply bakes the look into the base and resets toning to 0. The result stays a change even
    // though every row is back to "Original".
    EXPECT_EQ(tool->effect()->toning(), 0u);
    tool->stripButtonPressed(FiltersViewController::kLighting, 0);
    EXPECT_TRUE(tool->changed()) << "the applied look stays a change";
}

TEST_F(FiltersToolTest, TwoLooksStackWithApplyAndAcceptingKeepsBoth)
{
    auto tool = present();
    ASSERT_TRUE(tool);
    tool->stripButtonPressed(FiltersViewController::kPaper, 10);  // Sepia
    const cv::Mat sepia = shown(*tool);
    tool->applyPressed();
    EXPECT_LE(largest(pixels(tool->baseTexture()), sepia), 1) << "the base holds the look";
    EXPECT_FALSE(tool->applyButtonShown());
    tool->switchFilm();
    tool->stripButtonPressed(FiltersViewController::kLighting, 11);  // Sunset, on the sepia
    const cv::Mat stacked = shown(*tool);
    EXPECT_GT(largest(stacked, sepia), 5);
    tool->forwardTouchUpInside();
    ASSERT_EQ(editor.dismissals, 1u);
    EXPECT_TRUE(editor.accepted);
    EXPECT_LE(largest(pixels(state->workingTexture), stacked), 1);
    // One record of three is sent per stage: the look applied in the tool, then the look at accept
    // time. Apply resets the paper, so the second record has paper 0 with lighting 11.
    const std::vector<AnalyticsEvent> expected {
        {"Filters", "Paper", "10", 1}, {"Filters", "Lighting", "0", 1}, {"Filters", "Texture", "0", 1},
        {"Filters", "Paper", "0", 1}, {"Filters", "Lighting", "11", 1}, {"Filters", "Texture", "0", 1}};
    EXPECT_EQ(events, expected);
}

TEST_F(FiltersToolTest, AcceptingWithNothingChosenReportsOneRecordOfZeros)
{
    auto tool = present();
    ASSERT_TRUE(tool);
    tool->forwardTouchUpInside();
    const std::vector<AnalyticsEvent> expected {
        {"Filters", "Paper", "0", 1}, {"Filters", "Lighting", "0", 1}, {"Filters", "Texture", "0", 1}};
    EXPECT_EQ(events, expected);
    // A tolerance of 0: accepting with nothing chosen leaves the working pixels exactly as they
    // were.
    EXPECT_LE(largest(pixels(state->workingTexture), working), 0);
}

TEST_F(FiltersToolTest, CancellingReportsNothingAndLeavesTheWorkingPicture)
{
    auto tool = present();
    ASSERT_TRUE(tool);
    tool->stripButtonPressed(FiltersViewController::kPaper, 10);
    tool->applyPressed();
    tool->stripButtonPressed(FiltersViewController::kPaper, 5);
    tool->backwardTouchUpInside();
    EXPECT_TRUE(events.empty());
    EXPECT_LE(largest(pixels(state->workingTexture), working), 0);
    // Cancelling leaves both the working and the common content textures exactly equal to the
    // original picture, even after an in-tool Apply.
    EXPECT_LE(largest(pixels(state->commonContentTexture), working), 0);
}

TEST_F(FiltersToolTest, TheSessionsOriginalIsNeverWrittenNotEvenAcrossTheBackground)
{
    auto tool = present();
    ASSERT_TRUE(tool);
    const auto original = state->originalTexture;
    const cv::Mat originalPixels = pixels(original);
    // The tool keeps its own base texture, so Apply writes there and never into the session's
    // original.
    EXPECT_NE(tool->baseTexture(), original) << "the base is the tool's own";
    tool->stripButtonPressed(FiltersViewController::kPaper, 10);
    tool->applyPressed();
    EXPECT_LE(largest(pixels(state->originalTexture), originalPixels), 0);
    tool->stripButtonPressed(FiltersViewController::kPaper, 20);
    const cv::Mat before = shown(*tool);
    leaveAndReturn();
    // After the background trip, the original is still the same object, not a replacement, and its
    // pixels are unchanged.
    EXPECT_EQ(state->originalTexture, original);
    EXPECT_LE(largest(pixels(state->originalTexture), originalPixels), 0);
    EXPECT_LE(largest(shown(*tool), before), kAfterBackground) << "the applied look and the new one came back";
    tool->forwardTouchUpInside();
    EXPECT_LE(largest(pixels(state->originalTexture), originalPixels), 0);
    EXPECT_LE(largest(pixels(state->workingTexture), before), kAfterBackground);
}

TEST_F(FiltersToolTest, ADeclinedLensStaysDeclinedAfterTheBackground)
{
    auto tool = present();
    ASSERT_TRUE(tool);
    tool->stripButtonPressed(FiltersViewController::kLens, 2);
    tool->stripButtonPressed(FiltersViewController::kPaper, 10);
    tool->toggleLocalEditingView();
    stroke(*tool);
    const cv::Mat lensed = pixels(tool->workingTextureWithLens());
    const cv::Mat before = shown(*tool);
    tool->stripButtonPressed(FiltersViewController::kLens, 6);  // Fish Eye: asked
    ASSERT_TRUE(filtersChrome.question);
    filtersChrome.reply(false);
    // Declining keeps 6 as the pending lens, while lens 2 stays in force.
    EXPECT_EQ(tool->pendingLens(), 6u);
    leaveAndReturn();
    host->renderNow();
    EXPECT_EQ(tool->effect()->lens(), 2u);
    // After the background trip, the lensed picture is rebuilt from lens 2, within the compression
    // tolerance.
    EXPECT_LE(largest(pixels(tool->workingTextureWithLens()), lensed), kAfterBackground)
        << "the lens in force, not the declined one";
    EXPECT_LE(largest(shown(*tool), before), kAfterBackground);
}

TEST_F(FiltersToolTest, TheMaskPlaceholderGoesBackWhenTheToolDisappears)
{
    auto tool = present();
    ASSERT_TRUE(tool);
    // While the tool is shown, the effect's mask is the tool's own alpha texture.
    EXPECT_EQ(tool->effect()->gradientsLocalTexture(), tool->alphaTexture());
    tool->viewWillDisappear(false);
    tool->viewDidDisappear(false);
    const auto& placeholder = tool->effect()->gradientsLocalTexture();
    ASSERT_TRUE(placeholder);
    // After the tool disappears, the effect holds the 1×1 transparent placeholder, the same one
    // that setGradientsLocalTexture(nullptr) installs.
    EXPECT_EQ(placeholder->size(), (QBSize {1, 1}));
    EXPECT_EQ(cv::Vec4b(placeholder->matrix().at<cv::Vec4b>(0, 0)), cv::Vec4b(0, 0, 0, 0));
}

}  // namespace
