// Frames on a headless canvas, driven as its strips, category buttons and
// the width drag drive it: the choices across catalogues and "Original",
// the drag and its label, the collage strip before any change, frames
// switched in the middle of a drag, the drag drawn straight to the screen,
// and accepting and cancelling.
#include "apps/Vellora/tools/frames/Frame.h"
#include "apps/Vellora/tools/frames/FramesShaders.h"
#include "apps/Vellora/tools/frames/FramesViewController.h"

#include "apps/Vellora/tools/VelloraToolTable.h"
#include "apps/Vellora/tools/shared/tests/BrushToolStage.h"
#include "common/QBKit/rendering/QBShader.h"
#include "common/QBKit/view/QBView.h"

#include <functional>
#include <map>
#include <optional>

namespace {

// Records only the last value each control or strip was given, keyed by name, so tests can check
// what the tool asked the interface to show. The timing arguments of the canvas-text calls are
// ignored.
struct FramesChrome : QBToolChrome {
    std::map<std::string, bool> hidden, enabled, selected;
    std::map<std::string, int> stripSelection;
    std::string canvasText;
    bool canvasTextShown = false;

    void setControlHidden(const std::string& name, bool value) override { hidden[name] = value; }
    void setControlEnabled(const std::string& name, bool value) override { enabled[name] = value; }
    void setControlSelected(const std::string& name, bool value) override { selected[name] = value; }
    void selectImageButton(const std::string& strip, int tag) override { stripSelection[strip] = tag; }
    void showCanvasText(const std::string& text, double, double) override
    {
        canvasText = text;
        canvasTextShown = true;
    }
    void hideCanvasText(double) override { canvasTextShown = false; }
};

// Counts dismissals and keeps whether the last one accepted the changes.
struct Editor : QBFeatureViewControllerDelegate {
    unsigned dismissals = 0;
    bool accepted = false;
    void dismissQBFeatureViewController(QBFeatureViewController&, bool acceptedChanges) override
    {
        ++dismissals;
        accepted = acceptedChanges;
    }
};

using Tool = FramesViewController;

class FramesToolTest : public BrushToolStage {
protected:
    // A picture with something in every part: a diagonal gradient.
    static cv::Mat picture(cv::Size size)
    {
        cv::Mat p(size, CV_8UC4);
        // at[0] is the row and at[1] the column. Integer division keeps channel 0 between 90 and
        // 169 (column 60 of 120 gives 130). The later checks for values above 230 or below 40 rely
        // on this to tell frame from picture.
        p.forEach<cv::Vec4b>([&](cv::Vec4b& c, const int* at) {
            c = cv::Vec4b(uchar(90 + 80 * at[1] / size.width), uchar(100 + 60 * at[0] / size.height), 140, 255);
        });
        return p;
    }

    // Stages a fresh picture, sets its changed flag and builds the frames tool from the tool
    // table, returning null if the table makes something else. Chrome and delegate are attached
    // before the view loads and appears, so whatever the tool sets up while appearing is recorded.
    std::unique_ptr<Tool> present(bool pictureChanged = true, cv::Size size = {120, 90})
    {
        working = picture(size);
        stage(false, working, {double(size.width), double(size.height)});
        state->changed = pictureChanged;
        auto made = VelloraToolTable::entry(VelloraFeatureFrames).make(*host);
        auto* frames = dynamic_cast<Tool*>(made.get());
        if (!frames)
            return nullptr;
        // The new unique_ptr owns the tool, and releasing stops the table's pointer from
        // destroying it too.
        made.release();
        std::unique_ptr<Tool> tool(frames);
        tool->setChrome(&framesChrome);
        tool->delegate = &editor;
        host->setView(tool->qbView());
        tool->loadViewIfNeeded();
        tool->viewWillAppear(false);
        tool->viewDidAppear(false);
        host->renderNow();
        return tool;
    }

    // Renders first so the texture is current, and clones it so later renders cannot alter the
    // returned pixels.
    cv::Mat content(Tool& tool)
    {
        host->renderNow();
        return tool.qbView()->contentTexture()->matrix().clone();
    }

    // drag(t, 100) sends five changes of 20 points between one begin and one end.
    static void drag(Tool& tool, double points)
    {
        tool.widthDragBegan();
        for (int i = 0; i < 5; ++i)
            tool.widthDragChanged(points / 5);
        tool.widthDragEnded();
    }

    // Reads the width back from the artistic shader's program, so the drag is checked on the GPU
    // and not only in the tool's state.
    static float programWidth(Tool& tool)
    {
        GLfloat value = 0;
        auto& shader = *tool.frame()->artisticShader();
        glGetUniformfv(shader.program(),
            static_cast<GLint>(shader.uniformForName(ArtisticFrameShaderFsh::frameWidthFactor())), &value);
        return value;
    }

    FramesChrome framesChrome;
    Editor editor;
    cv::Mat working;
};

// The edge cases of choosing and dragging, one row each: what is done, then
// what the tool must show.
TEST_F(FramesToolTest, ChoicesAcrossCataloguesOriginalAndTheDrag)
{
    struct Expected {
        unsigned classic, artistic, collage;
        unsigned type;
        Frame::Category drawn;
        bool changed;
        double width;
        std::optional<std::string> label;  // shown with this text; nothing: hidden
    };
    struct Row {
        const char* name;
        bool pictureChanged;
        std::function<void(Tool&)> steps;
        Expected expected;
    };
    // The rows fix the drag scale at 200 points for the full width: 100 points give 0.5, and drag
    // beyond either end is clamped to 1 or 0. The label shows the frame's name and the width in
    // percent, so 0.5 reads "Sky: 50".
    const Row rows[] = {
        {"Sky, then Candy: only Candy, type 1", true,
            [](Tool& t) {
                t.stripButtonPressed(Tool::kClassic, 9);
                t.switchArtistic();
                t.stripButtonPressed(Tool::kArtistic, 5);
            },
            {9, 5, 0, 1, Frame::kArtistic, true, 0, "Candy: 0"}},
        {"Original among the artistic frames takes a classic frame off and resets the width", true,
            [](Tool& t) {
                t.stripButtonPressed(Tool::kClassic, 2);
                drag(t, 40);
                t.switchArtistic();
                // Index 0 is Original, which must clear every catalogue, reset the width and leave
                // nothing changed.
                t.stripButtonPressed(Tool::kArtistic, 0);
            },
            {0, 0, 0, 0, Frame::kArtistic, false, 0, std::nullopt}},
        {"a drag of 100 points gives half the width", true,
            [](Tool& t) {
                t.stripButtonPressed(Tool::kClassic, 9);
                drag(t, 100);
            },
            {9, 0, 0, 0, Frame::kClassic, true, 0.5, "Sky: 50"}},
        {"dragging on stops at the widest", true,
            [](Tool& t) {
                t.stripButtonPressed(Tool::kClassic, 9);
                drag(t, 100);
                drag(t, 300);
            },
            {9, 0, 0, 0, Frame::kClassic, true, 1, "Sky: 100"}},
        {"and at the narrowest", true,
            [](Tool& t) {
                t.stripButtonPressed(Tool::kClassic, 5);
                drag(t, 60);
                drag(t, -500);
            },
            {5, 0, 0, 1, Frame::kClassic, true, 0, "Stamp B: 0"}},
        {"with no frame the drag does nothing", true, [](Tool& t) { drag(t, 100); },
            {0, 0, 0, 0, Frame::kClassic, false, 0, std::nullopt}},
        {"the collage strip stays shut before the picture is changed", false,
            [](Tool& t) {
                t.switchCollage();
                t.stripButtonPressed(Tool::kCollage, 1);
            },
            {0, 0, 0, 0, Frame::kClassic, false, 0, std::nullopt}},
        {"a collage once the picture is changed", true,
            [](Tool& t) {
                t.switchCollage();
                t.stripButtonPressed(Tool::kCollage, 3);
            },
            {0, 0, 3, 0, Frame::kCollage, true, 0, "Oblique B: 0"}},
    };
    // Each row starts with a fresh chrome and a newly presented tool, and the tool is destroyed at
    // the end of the row, so nothing carries over.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        framesChrome = FramesChrome();
        auto tool = present(row.pictureChanged);
        ASSERT_TRUE(tool);
        row.steps(*tool);
        const Expected& e = row.expected;
        Frame& frame = *tool->frame();
        EXPECT_EQ(frame.classicFrame(), e.classic);
        EXPECT_EQ(frame.artisticFrame(), e.artistic);
        EXPECT_EQ(frame.collageFrame(), e.collage);
        EXPECT_EQ(frame.frameType(), e.type);
        EXPECT_EQ(frame.contentCategory(), e.drawn);
        EXPECT_EQ(tool->changed(), e.changed);
        EXPECT_DOUBLE_EQ(tool->frameWidthFactor(), e.width);
        // The uniform is 1 / (1 − 0.3 · width): 1 at width 0, 1 / 0.85 ≈ 1.176 at 0.5 and 1 / 0.7
        // ≈ 1.429 at 1.
        EXPECT_FLOAT_EQ(programWidth(*tool), float(1 / (1 - 0.3 * e.width)));
        // drag() always ends what it begins, so no row may leave a drag in progress.
        EXPECT_FALSE(tool->duringFrameWidthFactorChange());
        EXPECT_EQ(framesChrome.canvasTextShown, e.label.has_value());
        if (e.label) {
            EXPECT_EQ(framesChrome.canvasText, *e.label);
        }
        tool.reset();
    }
}

TEST_F(FramesToolTest, AStripOpenedAgainShowsNoChoiceWhenTheFrameCameFromAnother)
{
    auto tool = present();
    ASSERT_TRUE(tool);
    EXPECT_EQ(tool->shownStrip(), Tool::kClassic) << "the classic strip opens with the tool";
    EXPECT_EQ(framesChrome.stripSelection[Tool::kClassicStrip], 0);
    tool->stripButtonPressed(Tool::kClassic, 9);
    tool->switchArtistic();
    // The current frame is classic, so the artistic strip opens with no selection (−1) rather than
    // a button.
    EXPECT_EQ(framesChrome.stripSelection[Tool::kArtisticStrip], -1);
    tool->stripButtonPressed(Tool::kArtistic, 5);
    tool->switchClassic();
    EXPECT_EQ(framesChrome.stripSelection[Tool::kClassicStrip], -1);
    EXPECT_TRUE(framesChrome.selected[Tool::kClassicButton]);
    EXPECT_FALSE(framesChrome.selected[Tool::kArtisticButton]);
    tool->switchArtistic();
    // Once the artistic frame is current, reopening its strip selects button 5 again.
    EXPECT_EQ(framesChrome.stripSelection[Tool::kArtisticStrip], 5);
    // Closing the open strip lets the canvas navigate; opening one operates.
    tool->switchArtistic();
    EXPECT_EQ(tool->shownStrip(), Tool::kNoCategory);
    EXPECT_EQ(tool->mode(), QBFeatureModeMove);
    tool->switchClassic();
    EXPECT_EQ(tool->mode(), QBFeatureModeOperate);
}

TEST_F(FramesToolTest, TheCollageButtonIsEnabledOnlyForAChangedPicture)
{
    // Each pass presents a new tool, and the collage button's enabled state recorded as it appears
    // must match the changed flag.
    for (bool pictureChanged : {false, true}) {
        auto tool = present(pictureChanged);
        ASSERT_TRUE(tool);
        EXPECT_EQ(framesChrome.enabled[Tool::kCollageButton], pictureChanged);
    }
}

// During a drag every frame goes straight to the screen; the content
// texture is rendered once, when the drag ends, and shows what the screen did.
TEST_F(FramesToolTest, TheDragDrawsStraightToTheScreen)
{
    auto tool = present();
    ASSERT_TRUE(tool);
    tool->stripButtonPressed(Tool::kClassic, 1);
    host->renderNow();
    const cv::Mat narrow = host->readFrame();
    // The screen and the content render count with the narrow frame are the baseline for the drag.
    const unsigned renders = tool->qbView()->contentRenderCount();
    tool->widthDragBegan();
    // 200 points is the whole drag range, so the frame jumps to its widest.
    tool->widthDragChanged(200);
    host->renderNow();
    const cv::Mat duringDrag = host->readFrame();
    EXPECT_EQ(tool->qbView()->contentRenderCount(), renders);
    // NORM_L1 sums absolute differences over all channels and total() counts pixels, so this is
    // the mean difference per pixel.
    EXPECT_GT(cv::norm(duringDrag, narrow, cv::NORM_L1) / narrow.total(), 1) << "the wider frame shows at once";
    tool->widthDragEnded();
    host->renderNow();
    // Ending the drag renders the content texture exactly once.
    EXPECT_EQ(tool->qbView()->contentRenderCount(), renders + 1);
    const cv::Mat after = host->readFrame();
    // The screen after the drag must match the screen during it, to within a mean of 1.5 per
    // pixel.
    EXPECT_LT(cv::norm(after, duringDrag, cv::NORM_L1) / after.total(), 1.5) << "the same frame, the same way up";
}

TEST_F(FramesToolTest, SwitchingFramesInTheMiddleOfADragKeepsTheWidth)
{
    auto tool = present();
    ASSERT_TRUE(tool);
    tool->stripButtonPressed(Tool::kClassic, 1);
    tool->widthDragBegan();
    // 40 points set the width to 0.2 before the switch. The 20 points after it bring the width to
    // 0.3, so the width carries over to the collage.
    tool->widthDragChanged(40);
    tool->switchCollage();
    tool->stripButtonPressed(Tool::kCollage, 1);
    host->renderNow();
    tool->widthDragChanged(20);
    host->renderNow();
    tool->widthDragEnded();
    EXPECT_NEAR(tool->frameWidthFactor(), 0.3, 1e-9);
    // The label now names the collage frame, at 30 percent.
    EXPECT_EQ(framesChrome.canvasText, "Beam B: 30");
    const cv::Mat shown = content(*tool);
    // The collage's border, not the plain frame's black band, at the top.
    const cv::Vec4b top = shown.at<cv::Vec4b>(0, shown.cols / 3);
    // The gradient's channel 0 never drops below 90, so a value under 40 means frame, not picture,
    // covers the top row.
    EXPECT_LT(top[0], 40);
    EXPECT_EQ(tool->frame()->contentCategory(), Frame::kCollage);
}

TEST_F(FramesToolTest, AcceptKeepsTheFramedPictureCancelLeavesIt)
{
    for (bool accept : {true, false}) {
        SCOPED_TRACE(accept ? "accept" : "cancel");
        // Resetting the editor makes the count and flag come only from this pass's tool.
        editor = Editor();
        auto tool = present();
        ASSERT_TRUE(tool);
        tool->stripButtonPressed(Tool::kClassic, 2);  // Plain W: no rendering has happened yet
        // Forward accepts and backward cancels.
        if (accept)
            tool->forwardTouchUpInside();
        else
            tool->backwardTouchUpInside();
        // The checks wait until the application's background work has finished, so dismissal and
        // working texture have settled.
        application->waitForBackgroundWork();
        EXPECT_EQ(editor.dismissals, 1u);
        EXPECT_EQ(editor.accepted, accept);
        const cv::Mat result = state->workingTexture->matrix();
        // Row 1 is expected inside the frame's border and the centre outside it, so the centre
        // must keep the original pixel either way.
        const cv::Vec4b edge = result.at<cv::Vec4b>(1, result.cols / 2);
        const cv::Vec4b middle = result.at<cv::Vec4b>(result.rows / 2, result.cols / 2);
        EXPECT_EQ(middle, working.at<cv::Vec4b>(result.rows / 2, result.cols / 2));
        if (accept) {
            EXPECT_GT(edge[0], 230) << "the white frame is in the working picture";
        } else {
            EXPECT_EQ(edge, working.at<cv::Vec4b>(1, result.cols / 2));
            // On cancel, the common content texture must equal the staged picture, with a largest
            // channel difference of 0.
            EXPECT_LE(cv::norm(state->commonContentTexture->matrix(), working, cv::NORM_INF), 0);
        }
    }
}

TEST_F(FramesToolTest, AcceptingOriginalChangesNothing)
{
    auto tool = present();
    ASSERT_TRUE(tool);
    // Choosing frame 4 and then Original must leave nothing to accept: no accepted changes and an
    // unchanged working texture.
    tool->stripButtonPressed(Tool::kClassic, 4);
    tool->stripButtonPressed(Tool::kClassic, 0);
    tool->forwardTouchUpInside();
    application->waitForBackgroundWork();
    EXPECT_FALSE(editor.accepted);
    EXPECT_LE(cv::norm(state->workingTexture->matrix(), working, cv::NORM_INF), 0);
}

}  // namespace
