// Red Eye on a headless canvas, driven as the gestures and buttons drive it:
// placing, moving and resizing circles, the eye buttons, colours, fixing eyes
// one after the other, the tool's undo and redo, accepting, and the inputs a
// careless finger gives (edges, outside, forty circles, undo past the first).
#include "apps/Vellora/tools/redeye/tests/RedEyeFixture.h"

#include "apps/Vellora/tools/VelloraToolTable.h"
#include "apps/Vellora/tools/redeye/RedEyePalette.h"
#include "apps/Vellora/tools/redeye/RedEyeRenderer.h"
#include "apps/Vellora/tools/redeye/RedEyeViewController.h"
#include "apps/Vellora/tools/shared/tests/BrushEffectHarness.h"
#include "apps/Vellora/tools/shared/tests/BrushToolStage.h"
#include "platform/storage/QBResources.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

namespace {

using namespace RedEyeFixture;

// Each test stages its own canvas through the inherited stage and presentTool, and reads the
// inherited host and state members, then drives the Red Eye controller directly rather than
// through touches.
class RedEyeToolTest : public BrushToolStage {
protected:
    // The eye picture on a canvas of its own size (zoom 1: view points are
    // content points).
    std::unique_ptr<RedEyeViewController> present(const cv::Mat& picture = eye(redPupil()))
    {
        stage(false, picture, {static_cast<double>(picture.cols), static_cast<double>(picture.rows)});
        // The tool table's factory makes a tool of the generic kind, so the Red Eye controller is
        // reached by a cast; if the cast fails, `tool` still owns the object and destroys it when
        // nullptr is returned.
        auto tool = presentTool(VelloraToolTable::entry(VelloraFeatureRedEye).make);
        auto* redEye = dynamic_cast<RedEyeViewController*>(tool.get());
        if (!redEye)
            return nullptr;
        // Ownership passes to the returned pointer only after the cast has succeeded, so the
        // object is never owned twice.
        tool.release();
        return std::unique_ptr<RedEyeViewController>(redEye);
    }

    // What the canvas would show (its content texture, rendered now).
    cv::Mat shown(RedEyeViewController& tool)
    {
        // A render is forced first so that the texture reflects the tool's latest state; the clone
        // keeps this copy fixed while later renders change the texture.
        host->renderNow();
        return tool.qbView()->contentTexture()->matrix().clone();
    }
};

TEST_F(RedEyeToolTest, ATapPlacesACircleOfTwentyFiveScreenPointsThatPreviewsAtOnce)
{
    auto tool = present();
    ASSERT_TRUE(tool);
    const double zoom = tool->qbView()->zoomScale();
    // The pupil's centre in content points is mapped through the overlay transform into the view
    // points that a tap uses.
    const QBPoint onPupil = tool->qbView()->overlayTransform().apply(QBPoint {kCentre.x, kCentre.y});
    EXPECT_EQ(tool->qbView()->navigationMode(), QBNavigationMode::Full) << "navigates until a circle is shown";
    ASSERT_TRUE(tool->tapAt(onPupil));
    ASSERT_TRUE(tool->circle());
    EXPECT_NEAR(tool->circle()->center.x, kCentre.x, 1e-6);
    // The circle is 25 screen points across whatever the zoom, so in content points it is 25 /
    // zoom; at zoom 1 that is 25, which is more than the pupil's radius of 10.
    EXPECT_NEAR(tool->circle()->radius(), 25 / zoom, 1e-6);
    EXPECT_TRUE(tool->showCircle());
    EXPECT_TRUE(tool->changed());
    EXPECT_EQ(tool->qbView()->navigationMode(), QBNavigationMode::None) << "a drag now moves the circle";
    // The 5 x 5 patch from (82, 82) stays inside the pupil: its farthest corner, (86, 86), is
    // about 8.5 from the centre, which is under the radius of 10, and it misses the catchlight
    // around (77, 77).
    const cv::Scalar preview = cv::mean(shown(*tool)(cv::Rect(82, 82, 5, 5)));
    // Before the fix, red minus green in this patch is about 198.9 − 35.7 ≈ 163 (0.78 and 0.14 of
    // 255), plus a little noise.
    EXPECT_LT(preview[0] - preview[1], 15) << "the red is gone from what the canvas shows";

    const QBPoint before = tool->circle()->center;
    EXPECT_FALSE(tool->tapAt({10, 10})) << "a tap while a circle is shown does nothing";
    EXPECT_EQ(tool->circle()->center, before);
}

TEST_F(RedEyeToolTest, TapsOutsideThePictureAndGesturesWithoutACircleAreIgnored)
{
    // A wide canvas leaves room beside the picture.
    stage(false, eye(redPupil()), {400, 160});
    auto made = presentTool(VelloraToolTable::entry(VelloraFeatureRedEye).make);
    auto* tool = dynamic_cast<RedEyeViewController*>(made.get());
    ASSERT_TRUE(tool);
    // These two gestures come before any circle exists and must be no-ops; the next check proves
    // that neither one makes a circle.
    tool->moveCircleBy({10, 10});
    tool->scaleCircleBy(2);
    EXPECT_FALSE(tool->circle());
    const QBRect onScreen = tool->qbView()->overlayTransform().apply(tool->qbView()->contentBounds());
    // Five view points to the left of the picture's left edge, still on the wider canvas.
    EXPECT_FALSE(tool->tapAt({onScreen.x - 5, 80}));
    EXPECT_FALSE(tool->circle());
    EXPECT_FALSE(tool->changed());
}

TEST_F(RedEyeToolTest, CirclesMoveWithinThePictureAndKeepTheirRadiusWithinItsLimits)
{
    auto tool = present();
    ASSERT_TRUE(tool->tapAt({80, 80}));
    struct Case {
        double scale;
        double from;
        double expected;
    };
    // A 300-point circle pinched by 2 stops at 400; shrunk far, at 5.
    for (const Case& c : {Case {2, 300, 400}, Case {0.001, 30, 5}, Case {1.5, 20, 30}}) {
        // The const_cast lets the test set each starting radius directly, because circle() gives
        // only const access.
        const_cast<Circle&>(*tool->circle()).setRadius(c.from);
        tool->scaleCircleBy(c.scale);
        EXPECT_DOUBLE_EQ(tool->circle()->radius(), c.expected) << c.from << " x " << c.scale;
    }
    // This huge offset would carry the centre to (−1000, 5160); it is clamped on each axis to (0,
    // kSide).
    tool->moveCircleBy({-1000, 5000});
    EXPECT_EQ(tool->circle()->center, (QBPoint {0, kSide})) << "clamped to the picture's edges";
    // A drag from the outline resizes: the rim follows the pointer.
    tool->moveCircleBy({80, -80});
    tool->resizeCircleToReach({80 + 12, 80});
    EXPECT_NEAR(tool->circle()->radius(), 12, 1e-9);
}

TEST_F(RedEyeToolTest, FixedEyesStackAndTheToolsUndoTakesBackOnlyTheLastWithItsOwnColour)
{
    // Two red eyes side by side.
    cv::Mat twoEyes;
    cv::hconcat(eye(redPupil()), eye(redPupil()), twoEyes);
    auto tool = present(twoEyes);
    // The second eye is the same picture shifted right by kSide, so its pupil patch is the left
    // patch moved by 160.
    const cv::Rect left(82, 82, 5, 5), right(82 + kSide, 82, 5, 5);
    auto colourAt = [&tool](const cv::Rect& pupil) {
        // This reads the renderer's texture, which holds the fixed eyes, and not the canvas that
        // shown() returns.
        return cv::mean(tool->renderer()->currentTexture()->matrix()(pupil));
    };
    const cv::Scalar red = colourAt(right);
    // A guard so that the colour checks below compare against a pupil that is plainly red.
    ASSERT_GT(red[0] - red[1], 100);

    ASSERT_TRUE(tool->tapAt({80, 80}));
    tool->setupBrushForTag(1);  // black
    // Applying fixes the eye and hides the circle, which hands navigation back to the canvas
    // (checked below).
    tool->applyPressed();
    EXPECT_FALSE(tool->showCircle());
    EXPECT_EQ(tool->qbView()->navigationMode(), QBNavigationMode::Full) << "free to move to the other eye";
    const cv::Scalar black = colourAt(left);
    ASSERT_TRUE(tool->tapAt({80.0 + kSide, 80}));
    tool->setupBrushForTag(2);  // light grey
    tool->applyPressed();
    const cv::Scalar lightGrey = colourAt(right);
    EXPECT_GT(lightGrey[1], black[1] + 10) << "each eye in its own colour";
    // Each apply pushes one entry, so two fixed eyes give two.
    EXPECT_EQ(tool->undoStack().size(), 2u);
    EXPECT_TRUE(tool->canUndo());

    // Undo takes back only the right eye; the left keeps the black it was given with tag 1.
    tool->undoTouchUpInside();
    EXPECT_EQ(colourAt(right), red) << "the last circle is taken back";
    EXPECT_EQ(colourAt(left), black) << "the first stays, in its own colour";
    EXPECT_TRUE(tool->changed());
    EXPECT_TRUE(tool->canRedo());
    tool->redoTouchUpInside();
    EXPECT_EQ(colourAt(right), lightGrey);
    // After the redo both eyes are fixed again; these two undos take back the right eye and then
    // the left eye, in that order.
    tool->undoTouchUpInside();
    tool->undoTouchUpInside();
    EXPECT_EQ(colourAt(left), red);
    EXPECT_FALSE(tool->changed()) << "nothing left to accept";
    tool->undoTouchUpInside();  // past the first: nothing happens
    EXPECT_EQ(colourAt(left), red);
    // Each of the two undos that took something back moved its entry onto the redo stack; the
    // third undo added nothing.
    EXPECT_EQ(tool->redoStack().size(), 2u);
    const cv::Mat canvas = shown(*tool);
    // With no fixed eyes left, the canvas must match the working texture pixel for pixel.
    EXPECT_EQ(BrushEffectHarness::largestDifference(canvas, state->workingTexture->matrix()), 0)
        << "the canvas shows the picture again";
}

TEST_F(RedEyeToolTest, AnEyeButtonTurnedOffAndOnBringsTheSameCircleBack)
{
    auto tool = present();
    ASSERT_TRUE(tool->tapAt({60, 70}));
    // A copy, so that the check after the button is turned back on compares against where the
    // circle was, not against the live circle.
    const Circle placed = *tool->circle();
    ASSERT_TRUE(tool->selectedToolButtons().count(RedEyeViewController::kRedEyeButton));
    // Pressing the selected eye button deselects it and hides the circle while keeping the circle
    // itself.
    tool->toolButtonPressed(RedEyeViewController::kRedEyeButton);
    EXPECT_FALSE(tool->showCircle());
    EXPECT_FALSE(tool->changed()) << "no fixed eye and no circle: nothing changed";
    tool->toolButtonPressed(RedEyeViewController::kRedEyeButton);
    EXPECT_TRUE(tool->showCircle());
    EXPECT_EQ(tool->circle()->center, placed.center) << "the same circle, not a new one in the middle";

    // Pressing the other kind's button moves the selection to it and changes the circle's
    // manipulation type in place.
    tool->toolButtonPressed(RedEyeViewController::kWhiteEyeButton);
    EXPECT_TRUE(tool->showCircle()) << "switching the kind keeps the circle";
    EXPECT_EQ(tool->circle()->manipulationType, RedEyeManipulationWhiteEye);
    EXPECT_TRUE(tool->selectedToolButtons().count(RedEyeViewController::kWhiteEyeButton));
    EXPECT_FALSE(tool->selectedToolButtons().count(RedEyeViewController::kRedEyeButton));

    // Move mode: the canvas navigates; pressing it again hands the circle back.
    tool->modeTouchUpInside();
    EXPECT_EQ(tool->mode(), QBFeatureModeMove);
    EXPECT_EQ(tool->qbView()->navigationMode(), QBNavigationMode::Full);
    // In move mode a tap does not place a circle.
    EXPECT_FALSE(tool->tapAt({20, 20}));
    tool->modeTouchUpInside();
    EXPECT_EQ(tool->mode(), QBFeatureModeOperate);
    EXPECT_EQ(tool->qbView()->navigationMode(), QBNavigationMode::None);
}

TEST_F(RedEyeToolTest, ThePaletteChoosesTheEyeColour)
{
    auto tool = present();
    EXPECT_EQ(tool->currentColorTag(), 0u);
    tool->toolButtonPressed(RedEyeViewController::kColorButton);
    EXPECT_TRUE(tool->paletteShown());
    // Tag 8 of the palette strip sets the current colour to the palette's colour for tag 8.
    tool->imageButtonPressed(RedEyeViewController::kPaletteStrip, 8);
    EXPECT_EQ(tool->currentColor(), RedEyePalette::colors().colorForTag(8));
    // 99 is beyond the palette, so the tag falls back to 0.
    tool->imageButtonPressed(RedEyeViewController::kPaletteStrip, 99);
    EXPECT_EQ(tool->currentColorTag(), 0u) << "a tag past the palette is the default colour";
    tool->toolButtonPressed(RedEyeViewController::kColorButton);
    EXPECT_FALSE(tool->paletteShown());
}

TEST_F(RedEyeToolTest, AcceptingKeepsTheCircleStillBeingPlaced)
{
    // A 240 x 160 picture with the eye still at (80, 80), so the picture is not square and the eye
    // is not at its centre.
    auto tool = present(eye(redPupil(), 240, 160));
    const cv::Mat before = state->workingTexture->matrix().clone();
    // Placed, not fixed, and accepted before any frame was drawn.
    ASSERT_TRUE(tool->tapAt({80, 80}));
    // Accepting without applying must still fix the eye under the circle that is being placed.
    tool->forwardTouchUpInside();
    const cv::Mat accepted = state->workingTexture->matrix();
    const cv::Scalar pupil = cv::mean(accepted(cv::Rect(82, 82, 5, 5)));
    EXPECT_LT(pupil[0] - pupil[1], 15);
    // The mask is 255 everywhere except a disc of radius 27 around the eye, two more than the
    // 25-point circle, so only pixels away from the circle are compared with the picture as it was
    // before.
    cv::Mat outside(before.size(), CV_8UC1, cv::Scalar(255));
    cv::circle(outside, {80, 80}, 27, cv::Scalar(0), cv::FILLED);
    EXPECT_EQ(BrushEffectHarness::largestDifference(accepted, before, outside), 0);
}

TEST_F(RedEyeToolTest, FortyCirclesAnywhereAndUndoingThemAllLeaveThePictureAsItWas)
{
    auto tool = present();
    const cv::Mat picture = state->workingTexture->matrix().clone();
    cv::RNG rng(3);
    for (int i = 0; i < 40; ++i) {
        // Corners, edges and everywhere between.
        const QBPoint at {i % 4 == 0 ? 0.0 : rng.uniform(0.0, static_cast<double>(kSide)),
            i % 5 == 0 ? static_cast<double>(kSide) : rng.uniform(0.0, static_cast<double>(kSide))};
        ASSERT_TRUE(tool->tapAt(at)) << i;
        // A factor of 100 or 0.01 drives the radius to its upper or lower limit (400 and 5 in the
        // radius test above).
        tool->scaleCircleBy(i % 3 == 0 ? 100 : 0.01);
        // A random move of up to 300 points in each direction; clamping keeps the centre inside
        // the picture.
        tool->moveCircleBy({rng.uniform(-300.0, 300.0), rng.uniform(-300.0, 300.0)});
        tool->applyPressed();
    }
    EXPECT_EQ(tool->undoStack().size(), 40u);
    // Five undos beyond the forty applies, so undoing past the first entry is exercised as well.
    for (int i = 0; i < 45; ++i)
        tool->undoTouchUpInside();
    // A difference of exactly 0 means every fixed eye was restored bit for bit.
    EXPECT_EQ(BrushEffectHarness::largestDifference(tool->renderer()->currentTexture()->matrix(), picture), 0);
    EXPECT_FALSE(tool->changed());
}

TEST(RedEyeResourcesTest, EveryImageOfThePaletteAndItsButtonsIsMade)
{
    const char* names[] = {"red-eye-grey", "red-eye-black", "red-eye-light-grey", "red-eye-dark-grey",
        "red-eye-light-brown-1", "red-eye-light-brown-2", "red-eye-dark-brown", "red-eye-blue1", "red-eye-blue2",
        "red-eye-blue3", "red-eye-blue4", "red-eye-green1", "red-eye-green2", "red-eye-green3", "red-eye-purple1",
        "red-eye-purple2", "palette-thumb", "palette-thumb-highlighted", "icon-palette", "colors-float-base-stretch"};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        const auto path = QBResources::pathForResource(name, "png");
        ASSERT_TRUE(path);
        const cv::Mat image = cv::imread(path->string(), cv::IMREAD_UNCHANGED);
        ASSERT_FALSE(image.empty());
        EXPECT_EQ(image.channels(), 4) << "transparent around the round images";
    }
    // Each eye colour's button shows its colour.
    const ColorInfo& palette = RedEyePalette::colors();
    for (unsigned tag = 0; tag < palette.count(); ++tag) {
        // The icon name is passed without its last four characters, because pathForResource takes
        // the extension ("png") separately.
        const auto path = QBResources::pathForResource(palette.iconForTag(tag).substr(0, palette.iconForTag(tag).size() - 4), "png");
        ASSERT_TRUE(path);
        const cv::Mat image = cv::imread(path->string(), cv::IMREAD_UNCHANGED);
        // Three quarters of the way across the middle row is right of the button's centre, where
        // the test reads its iris colour.
        const cv::Vec4b iris = image.at<cv::Vec4b>(image.rows / 2, image.cols / 2 + image.cols / 4);
        const QBColor colour = palette.colorForTag(tag);
        // imread returns channels in BGRA order, so channel 2 is red; each channel may differ from
        // the palette colour by up to 60 of 255.
        EXPECT_NEAR(iris[2], colour.red * 255, 60) << tag;
        EXPECT_NEAR(iris[1], colour.green * 255, 60) << tag;
        EXPECT_NEAR(iris[0], colour.blue * 255, 60) << tag;
    }
}

}  // namespace
