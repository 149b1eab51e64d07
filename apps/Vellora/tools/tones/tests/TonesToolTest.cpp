// Tones on a headless canvas, driven as its buttons, gestures and picker
// drive it: its starting values on a phone and a tablet, colours in layers,
// picking colours from the photograph, the picker's one snapshot per drag,
// the pop-over, and the inputs a careless finger gives (outside the
// picture, a transparent border, a colour change mid-stroke, thirty layers,
// erasing everything).
#include "apps/Vellora/tools/VelloraToolTable.h"
#include "apps/Vellora/tools/shared/tests/BrushToolStage.h"
#include "apps/Vellora/tools/tones/TonesPalette.h"
#include "apps/Vellora/tools/tones/TonesRenderer.h"
#include "apps/Vellora/tools/tones/TonesShaders.h"
#include "apps/Vellora/tools/tones/TonesViewController.h"
#include "common/QBKit/base/QBInternalInconsistency.h"
#include "common/QBKit/device/QBDevice.h"
#include "common/QBKit/input/QBLongPressGestureRecognizer.h"
#include "common/QBKit/rendering/QBTexturedRect.h"
#include "common/QBKit/painting/QBPainter.h"
#include "platform/storage/QBResources.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

namespace {

// The chrome calls Tones makes, as a chrome keeps them.
struct TonesChrome : QBToolChrome {
    // Each map keeps only the last value set for each control name, so a test sees the chrome's
    // final state, not its history.
    std::map<std::string, bool> hidden, selected;
    // Holds the last tag selected per strip; the tests expect -1 when the current colour is not a
    // palette colour.
    std::map<std::string, int> selectedImageButton;
    std::map<std::string, std::vector<QBImageButtonInfo>> strips;
    // colorButton changes only for kColorButton (see setControlColor); pickerColor is the last
    // colour pushed to the picker, and both stay empty until the tool sets them.
    std::optional<QBColor> colorButton, pickerColor;
    bool pickerShown = false;
    void setControlHidden(const std::string& name, bool value) override { hidden[name] = value; }
    void setControlSelected(const std::string& name, bool value) override { selected[name] = value; }
    void setImageButtonStrip(const std::string& name, const std::vector<QBImageButtonInfo>& buttons) override
    {
        strips[name] = buttons;
    }
    void selectImageButton(const std::string& strip, int tag) override { selectedImageButton[strip] = tag; }
    void setControlColor(const std::string& name, std::optional<QBColor> color) override
    {
        if (name == TonesViewController::kColorButton)
            colorButton = color;
    }
    void setColorPickerShown(const std::string&, bool shown) override { pickerShown = shown; }
    void setColorPickerColor(const std::string&, QBColor color, bool) override { pickerColor = color; }
    // Tips are appended, never replaced, so counting one tip here gives how often it was shown
    // since the last clear.
    std::vector<QBToolTip> tips;
    void showTip(QBToolTip tip, const std::string&) override { tips.push_back(tip); }
};

class TonesToolTest : public BrushToolStage {
protected:
    // A skin-coloured picture with a blue square and a transparent border
    // two pixels wide, on a canvas of its own size.
    static cv::Mat picture()
    {
        // The channels are read in order as red, green and blue by rgb(), so the skin here is
        // (200, 160, 140), the same as kSkin.
        cv::Mat rgba(96, 128, CV_8UC4, cv::Scalar(200, 160, 140, 255));
        // The square covers x 90 to 109 and y 10 to 29. Its colour is 51/255 = 0.2, 102/255 = 0.4
        // and 153/255 = 0.6, at about half alpha; the picking tests press inside it at (100, 20).
        rgba(cv::Rect(90, 10, 20, 20)).setTo(cv::Scalar(51, 102, 153, 128));
        // With thickness 2, the outermost rows and columns become transparent black; the picking
        // test hits them at x 0.5 and x 127.
        cv::rectangle(rgba, {0, 0, 128, 96}, cv::Scalar(0, 0, 0, 0), 2);
        return rgba;
    }

    std::unique_ptr<TonesViewController> present(bool tablet = false, const cv::Mat& rgba = picture())
    {
        // The canvas is the picture's own size, so a content point is a picture pixel.
        stage(tablet, rgba, {static_cast<double>(rgba.cols), static_cast<double>(rgba.rows)});
        auto tool = std::make_unique<TonesViewController>(*host);
        // The chrome is attached before loading and appearing, so the calls made then are recorded
        // in tonesChrome.
        tool->setChrome(&tonesChrome);
        host->setView(tool->qbView());
        tool->loadViewIfNeeded();
        tool->viewWillAppear(false);
        tool->viewDidAppear(false);
        host->renderNow();
        // Set after appearing so it overrides the initial painter size, which one test checks
        // separately.
        tool->setPainterSize(10);
        return tool;
    }
    // View points of a content point.
    static QBPoint at(TonesViewController& tool, QBPoint content)
    {
        // Strokes and touches take view points, so content points go through the overlay transform
        // first.
        return tool.qbView()->overlayTransform().apply(content);
    }
    // Strokes along a line, several passes so the mask builds up.
    void paint(TonesViewController& tool, QBPoint from, QBPoint to, int passes = 6)
    {
        std::vector<QBPoint> points;
        // i runs from 0 to 10 inclusive, giving 11 evenly spaced points; from (20, 30) to (100,
        // 30) this yields x = 20, 28, ..., 100.
        for (int i = 0; i <= 10; ++i)
            points.push_back(at(tool, {from.x + (to.x - from.x) * i / 10, from.y + (to.y - from.y) * i / 10}));
        // Each pass repeats the same path as a separate stroke.
        for (int pass = 0; pass < passes; ++pass)
            stroke(tool, points);
    }
    cv::Mat shown(TonesViewController& tool)
    {
        host->renderNow();
        // The matrix is cloned so later renders cannot change what a test already holds.
        return tool.qbView()->contentTexture()->matrix().clone();
    }
    cv::Mat fullRender(TonesViewController& tool)
    {
        // Marks the whole content as needing display, so the next render redraws it in full rather
        // than showing the incremental preview that shown() returns.
        tool.qbView()->setNeedsDisplayContent();
        return shown(tool);
    }
    static cv::Vec3i rgb(const cv::Mat& rgba, int x, int y)
    {
        const cv::Vec4b p = rgba.at<cv::Vec4b>(y, x);
        return {p[0], p[1], p[2]};
    }
    static int distance(cv::Vec3i a, cv::Vec3i b)
    {
        // This is the largest per-channel difference. For example, (200, 160, 140) against (210,
        // 150, 141) gives 10.
        return std::max({std::abs(a[0] - b[0]), std::abs(a[1] - b[1]), std::abs(a[2] - b[2])});
    }
    // Matches the fill colour of picture().
    static inline const cv::Vec3i kSkin {200, 160, 140};

    // A fixture member, so it survives the TearDown and SetUp calls made inside a test; those
    // tests clear or overwrite it themselves.
    TonesChrome tonesChrome;
};

TEST_F(TonesToolTest, StartingValuesOnAPhoneAndATablet)
{
    struct Case {
        bool tablet;
        double fingers;  // painter and eraser size in finger sizes
    };
    // A phone starts at one finger size and a tablet at two.
    for (const Case& c : {Case {false, 1}, Case {true, 2}}) {
        SCOPED_TRACE(c.tablet ? "tablet" : "phone");
        auto tool = present(c.tablet);
        // Read after present(), so it is the finger size of the device just staged.
        const double finger = QBDevice::currentDevice().fingerSizeOnDevice();
        EXPECT_EQ(tool->name(), "Tones");
        // What the chrome builds its bottom bar from once the view has loaded.
        const std::vector<std::string> buttons {TonesViewController::kBrushButton, TonesViewController::kEraseButton,
            TonesViewController::kPickerButton, TonesViewController::kColorButton};
        EXPECT_EQ(tool->toolButtons, buttons);
        EXPECT_TRUE(tool->selectedToolButtons().count(TonesViewController::kBrushButton));
        EXPECT_EQ(tool->helpFilename(), "TonesHelp");
        // If the finger size were 44, a tablet would start at 88.
        EXPECT_DOUBLE_EQ(tool->initialPainterSize(), c.fingers * finger);
        EXPECT_DOUBLE_EQ(tool->initialEraserSize(), c.fingers * finger);
        EXPECT_EQ(tool->painter()->painterIntensity(), (QBPainterIntensity {0.125f, 0, 0, 0}));
        EXPECT_EQ(tool->eraser()->painterIntensity(), (QBPainterIntensity {0.25f, 0, 0, 0}));
        EXPECT_DOUBLE_EQ(tool->painter()->sigma(), 0.25);
        // The painter samples the coarse smooth copy, so the brush follows that image's edges.
        EXPECT_EQ(tool->painter()->sourceTexture(), state->coarseSmoothWorkingTexture) << "edges of the coarse tone";
        EXPECT_EQ(tool->painterRect()->textures().at(TonesFeatureShaderFsh::initialImage()), state->workingTexture);
        EXPECT_EQ(tool->renderer()->initialCoarseSmoothImage(), state->coarseSmoothWorkingTexture);
        // The renderer's current coarse image is a separate texture, so layers are baked into it
        // and the stage's copy stays as the tool received it.
        EXPECT_NE(tool->renderer()->currentCoarseSmoothImage(), state->coarseSmoothWorkingTexture);
        EXPECT_EQ(tool->currentColor(), TonesPalette::colors().colorForTag(0));
        EXPECT_EQ(tonesChrome.colorButton, TonesPalette::colors().colorForTag(0));
        // One button for each of the 28 palette colours counted by TonesPalette.
        EXPECT_EQ(tonesChrome.strips[TonesViewController::kPaletteStrip].size(), 28u);
        const auto cached = tool->cachedTextures();
        EXPECT_NE(std::find(cached.begin(), cached.end(), tool->renderer()->currentCoarseSmoothImage()), cached.end());
        // The tool is destroyed before TearDown while the stage still exists; SetUp then gives the
        // next case, and the rest of this test, a fresh stage.
        tool.reset();
        TearDown();
        SetUp();
    }
    // The tablet's brush control: ratio 0.4, eraser exponent 2.
    auto tool = present(true);
    // The numbers are consistent with painter intensity = 0.4 × maxPainterValue and eraser
    // intensity = maxPainterValue squared: 0.4 × 0.125 = 0.05 and 0.125² = 0.015625 at strength 0,
    // and 0.4 and 1 at strength 1.
    const auto weakest = tool->brushControlSettingsForStrength(0);
    EXPECT_FLOAT_EQ(weakest.painterIntensity[0], 0.05f);
    EXPECT_NEAR(weakest.maxPainterValue, 0.125, 1e-6);
    EXPECT_FLOAT_EQ(weakest.eraserIntensity[0], 0.015625f);
    const auto strongest = tool->brushControlSettingsForStrength(1);
    EXPECT_FLOAT_EQ(strongest.painterIntensity[0], 0.4f);
    EXPECT_NEAR(strongest.maxPainterValue, 1, 1e-6);
    EXPECT_FLOAT_EQ(strongest.eraserIntensity[0], 1);
    // Opacity 1 moves the painter intensity away from its start, so the next check shows that the
    // brush button restores 0.125.
    tool->brushOpacityChanged(1);
    tool->toolButtonPressed(TonesViewController::kBrushButton);
    EXPECT_EQ(tool->painter()->painterIntensity(), (QBPainterIntensity {0.125f, 0, 0, 0})) << "the brush button resets it";
}

TEST_F(TonesToolTest, OpeningAndAcceptingWithoutStrokesChangesNothing)
{
    auto tool = present();
    const cv::Mat before = state->workingTexture->matrix().clone();
    // A NORM_INF of 0 means every channel of every pixel is identical, both in the incremental
    // preview and in a full redraw.
    EXPECT_EQ(cv::norm(shown(*tool), before, cv::NORM_INF), 0);
    EXPECT_EQ(cv::norm(fullRender(*tool), before, cv::NORM_INF), 0);
    EXPECT_FALSE(tool->changed());
}

TEST_F(TonesToolTest, AnEarlierColourKeepsItsOwnColourUnderANewOverlappingLayer)
{
    auto tool = present();
    // A rose (the skin's own tones would hardly show on this skin).
    tool->imageButtonPressed(TonesViewController::kPaletteStrip, 19);
    // The row at y = 30 from x 20 to 100, stroked six times.
    paint(*tool, {20, 30}, {100, 30});
    const cv::Vec3i rose = rgb(shown(*tool), 30, 30);
    EXPECT_GT(distance(rose, kSkin), 25) << "the first layer shows";
    EXPECT_TRUE(tool->changed());

    tool->imageButtonPressed(TonesViewController::kPaletteStrip, 21);  // red, across the first
    EXPECT_EQ(tonesChrome.selectedImageButton[TonesViewController::kPaletteStrip], 21);
    // Choosing a new colour bakes the finished layer once before the next one starts.
    EXPECT_EQ(tool->renderer()->bakeCount(), 1u);
    paint(*tool, {60, 10}, {60, 80});
    const cv::Mat preview = shown(*tool);
    // Skin's red minus blue is 60, so the painted pixel needs more than 75.
    EXPECT_GT(rgb(preview, 60, 60)[0] - rgb(preview, 60, 60)[2], (kSkin[0] - kSkin[2]) + 15) << "red where it went";
    // (30, 30) lies 30 pixels from the vertical red stroke at x = 60, so only the first layer
    // reaches it.
    EXPECT_LE(distance(rgb(preview, 30, 30), rose), 3) << "the first layer keeps its colour";
    // Rendered again from the coarse tone, the first layer is still rose.
    const cv::Mat again = fullRender(*tool);
    EXPECT_LE(distance(rgb(again, 30, 30), rose), 4);
    // (30, 70) is below the first stroke and left of the second.
    EXPECT_LE(distance(rgb(again, 30, 70), kSkin), 1) << "untouched skin";
    // Accepting writes the layered result into the stage's working texture.
    tool->forwardTouchUpInside();
    EXPECT_LE(distance(rgb(state->workingTexture->matrix(), 30, 30), rose), 4);
}

TEST_F(TonesToolTest, ALongPressTakesTheColourOfThePictureWithItsLayers)
{
    auto tool = present();
    // A half-transparent pixel of (0.2, 0.4, 0.6): that colour, opaque.
    tool->longPressAt({100, 20});
    EXPECT_NEAR(tool->currentColor().red, 0.2, 0.005);
    EXPECT_NEAR(tool->currentColor().green, 0.4, 0.005);
    EXPECT_NEAR(tool->currentColor().blue, 0.6, 0.005);
    EXPECT_EQ(tool->currentColor().alpha, 1);
    ASSERT_TRUE(tonesChrome.pickerColor);
    EXPECT_NEAR(tonesChrome.pickerColor->blue, 0.6, 0.005) << "the picker shows it";
    EXPECT_EQ(*tonesChrome.colorButton, tool->currentColor());
    // A long press takes a snapshot as well as a colour.
    EXPECT_TRUE(tool->tookSnapshotForPicker());

    // From a layer painted before: the layered picture's colour.
    tool->imageButtonPressed(TonesViewController::kPaletteStrip, 21);
    paint(*tool, {20, 50}, {60, 50});
    const cv::Vec3i layered = rgb(shown(*tool), 40, 50);
    tool->longPressAt({40, 50});
    // The tolerance is 1.5 on the 0 to 255 scale, so the colour is taken from the rendered layers,
    // not from the plain picture.
    EXPECT_NEAR(tool->currentColor().red * 255, layered[0], 1.5);
    EXPECT_NEAR(tool->currentColor().blue * 255, layered[2], 1.5);
    EXPECT_EQ(tool->paintMode(), QBPainterModePaint);
}

TEST_F(TonesToolTest, PickingOutsideThePictureOrOnATransparentBorderChangesNoColour)
{
    auto tool = present();
    // Starting in erase mode lets the last check show that a long press switches back to the
    // brush.
    tool->toolButtonPressed(TonesViewController::kEraseButton);
    const QBColor before = tool->currentColor();
    const unsigned snapshots = tool->snapshotCount();
    struct Case {
        const char* name;
        QBPoint point;
    };
    const Case cases[] = {
        {"left of the picture", {-5, 40}}, {"below it", {40, 500}}, {"not a number", {NAN, 3}},
        {"its transparent border", {0.5, 40}}, {"its last transparent column", {127, 40}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each of the three picking paths has to refuse the point and keep the colour.
        EXPECT_FALSE(tool->setColorFromLocation(c.point));
        tool->longPressAt(c.point);
        EXPECT_EQ(tool->currentColor(), before);
        tool->pickAt(c.point, true);
        EXPECT_EQ(tool->currentColor(), before);
    }
    // A long press there still takes its snapshot and returns to the brush.
    EXPECT_GT(tool->snapshotCount(), snapshots);
    EXPECT_EQ(tool->paintMode(), QBPainterModePaint);
}

TEST_F(TonesToolTest, PickerModePaintsNothingAndPicksWhereTheFingerGoes)
{
    auto tool = present();
    tool->toolButtonPressed(TonesViewController::kPickerButton);
    EXPECT_TRUE(tool->pickingColors());
    // Picker mode turns the long-press recognizer on.
    EXPECT_TRUE(tool->longPressRecognizer()->isEnabled());
    paint(*tool, {20, 50}, {60, 50}, 2);
    // A distance of 0 means the pixel is exactly skin.
    EXPECT_LE(distance(rgb(shown(*tool), 40, 50), kSkin), 0) << "touches do not paint";
    EXPECT_FALSE(tool->changed());
    tool->pickAt({100, 20}, false);
    EXPECT_NEAR(tool->currentColor().green, 0.4, 0.005);
    // A picked colour matches no palette entry, so the tag is -1.
    EXPECT_EQ(tool->currentColorTag(), -1);
    tool->toolButtonPressed(TonesViewController::kBrushButton);
    EXPECT_FALSE(tool->pickingColors());
    paint(*tool, {20, 50}, {60, 50});
    const cv::Vec3i painted = rgb(shown(*tool), 40, 50);
    // Skin's blue minus red is -60, so the painted pixel needs more than -30; the picked colour
    // alone has +102.
    EXPECT_GT(painted[2] - painted[0], kSkin[2] - kSkin[0] + 30) << "painted with the picked blue";
}

TEST_F(TonesToolTest, ADragInThePickerTakesOneSnapshotUntilTheNextStroke)
{
    auto tool = present();
    paint(*tool, {20, 50}, {60, 50});
    const unsigned before = tool->snapshotCount();
    // This run of calls stands in for a single drag across the picker.
    for (float hue = 0; hue < 1; hue += 0.1f)
        tool->colorPickerChanged(TonesViewController::kColorPicker, {hue, 0.5f, 1 - hue, 1});
    // The whole run takes only one snapshot.
    EXPECT_EQ(tool->snapshotCount(), before + 1);
    EXPECT_EQ(tool->currentColorTag(), -1);
    EXPECT_EQ(tonesChrome.selectedImageButton[TonesViewController::kPaletteStrip], -1) << "no palette colour";
    // A single stroke between the two runs is enough to allow another snapshot.
    paint(*tool, {20, 70}, {60, 70}, 1);
    tool->colorPickerChanged(TonesViewController::kColorPicker, {0.1f, 0.9f, 0.1f, 1});
    tool->colorPickerChanged(TonesViewController::kColorPicker, {0.2f, 0.9f, 0.1f, 1});
    EXPECT_EQ(tool->snapshotCount(), before + 2) << "a new stroke re-arms it";
    tool->colorPickerChanged(TonesViewController::kColorPicker, {NAN, 0, 0, 1});
    // The NaN colour is refused, and the last valid picker colour stays current.
    EXPECT_EQ(tool->currentColor(), (QBColor {0.2f, 0.9f, 0.1f, 1})) << "a colour that is not one is ignored";
}

TEST_F(TonesToolTest, TouchingTheCanvasWithThePopoverOpenClosesItAndTakesTheBrush)
{
    auto tool = present();
    // Erase is chosen first so the checks can show that touching the canvas selects the brush.
    tool->toolButtonPressed(TonesViewController::kEraseButton);
    tool->toolButtonPressed(TonesViewController::kColorButton);
    EXPECT_TRUE(tool->popoverShown());
    EXPECT_FALSE(tonesChrome.hidden[TonesViewController::kPaletteStrip]);
    EXPECT_TRUE(tonesChrome.pickerShown);
    // The touch that closes the pop-over does not paint.
    paint(*tool, {20, 50}, {60, 50}, 1);
    EXPECT_LE(distance(rgb(shown(*tool), 40, 50), kSkin), 0) << "nothing painted";
    EXPECT_FALSE(tool->popoverShown());
    EXPECT_TRUE(tonesChrome.hidden[TonesViewController::kPaletteStrip]);
    EXPECT_FALSE(tonesChrome.pickerShown);
    EXPECT_TRUE(tool->selectedToolButtons().count(TonesViewController::kBrushButton));
    EXPECT_EQ(tool->paintMode(), QBPainterModePaint);
    // The colour button pressed twice also closes it.
    tool->toolButtonPressed(TonesViewController::kColorButton);
    tool->toolButtonPressed(TonesViewController::kColorButton);
    EXPECT_FALSE(tool->popoverShown());
}

TEST_F(TonesToolTest, ThirtyLayersAColourChangeMidStrokeAndErasingEverything)
{
    auto tool = present();
    for (int layer = 0; layer < 30; ++layer) {
        // (layer × 7) mod 28 cycles through tags 0, 7, 14 and 21. Layers 4, 9, 14, ... erase, and
        // layers 0, 5, 10, ... return to the brush.
        tool->imageButtonPressed(TonesViewController::kPaletteStrip, (layer * 7) % 28);
        if (layer % 5 == 4)
            tool->toolButtonPressed(TonesViewController::kEraseButton);
        else if (layer % 5 == 0)
            tool->toolButtonPressed(TonesViewController::kBrushButton);
        // Rows from y = 20 to y = 78, two pixels apart.
        const double y = 20 + layer * 2;
        paint(*tool, {30, y}, {90, y}, 2);
    }
    // At least one snapshot per layer.
    EXPECT_GE(tool->snapshotCount(), 30u);
    const cv::Mat layered = shown(*tool);
    // (10, 10) lies left of and above every stroke, which run from x 30 to 90 and start at y 20.
    EXPECT_LE(distance(rgb(layered, 10, 10), kSkin), 0) << "no stray colour away from the strokes";
    // A full redraw from the coarse image stays within 8 of the incremental preview after all
    // thirty layers.
    EXPECT_LE(cv::norm(layered, fullRender(*tool), cv::NORM_INF), 8) << "the coarse tone holds the layers";

    // A palette colour chosen while the finger is down ends the stroke there.
    tool->toolButtonPressed(TonesViewController::kBrushButton);
    QBTouch touch;
    touch.identifier = 1;
    auto inView = [&](QBPoint content) {
        const QBPoint point = at(*tool, content);
        return QBInputPoint {point.x, point.y};
    };
    touch.location = inView({20, 88});
    touch.phase = QBTouchPhase::Began;
    tool->touchesBegan({touch}, {0, {touch}});
    // The palette is pressed between Began and Moved, so the move and the end belong to a stroke
    // the tool has already ended.
    tool->imageButtonPressed(TonesViewController::kPaletteStrip, 23);
    touch.phase = QBTouchPhase::Moved;
    touch.location = inView({110, 88});
    tool->touchesMoved({touch}, {0, {touch}});
    touch.phase = QBTouchPhase::Ended;
    tool->touchesEnded({touch}, {0, {touch}});
    // (80, 88) lies on the finger's path after the colour change.
    EXPECT_LE(distance(rgb(shown(*tool), 80, 88), kSkin), 0) << "the rest of that finger's path paints nothing";

    // Erasing everything brings back the picture as the tool found it.
    tool->toolButtonPressed(TonesViewController::kEraseButton);
    // Size 40 at full intensity, with rows 10 apart across the full width, covers every pixel.
    tool->setEraserSize(40);
    tool->setEraserIntensity({1, 0, 0, 0});
    for (double y = 5; y < 96; y += 10)
        paint(*tool, {0, y}, {128, y}, 2);
    const cv::Mat erased = shown(*tool);
    // Nothing has been accepted, so the working texture is still the original picture.
    EXPECT_LE(cv::norm(erased, state->workingTexture->matrix(), cv::NORM_INF), 2);
    EXPECT_LE(cv::norm(fullRender(*tool), state->workingTexture->matrix(), cv::NORM_INF), 2);
}

TEST_F(TonesToolTest, TheLongPressTipComesOnTheVisitAfterTheHelpOnceOnly)
{
    struct Visit {
        bool helpShownBefore;
        bool tip;
    };
    // The first visit opens the help instead; the next one shows the tip; never again after.
    const Visit visits[] = {{false, false}, {true, true}, {true, false}};
    bool first = true;
    for (const Visit& visit : visits) {
        if (!first) {
            TearDown();
            SetUp();
        }
        stage(false, picture(), {128, 96});
        // Reporting this event stands in for a visit on which the help was already shown.
        if (visit.helpShownBefore)
            state->reportEvent("TonesViewController.helpShown");
        // This holds only for the third visit; it records that the tip was suggested before.
        if (!first && visit.tip == false)
            state->reportEvent(TonesViewController::kLongPressSuggested);
        first = false;
        // tonesChrome survives TearDown and SetUp, so tips from the earlier visit are dropped
        // here.
        tonesChrome.tips.clear();
        auto tool = std::make_unique<TonesViewController>(*host);
        tool->setChrome(&tonesChrome);
        host->setView(tool->qbView());
        tool->loadViewIfNeeded();
        EXPECT_EQ(tool->helpShownKey(), "TonesViewController.helpShown");
        tool->viewWillAppear(false);
        tool->viewDidAppear(false);
        const bool shown = std::count(tonesChrome.tips.begin(), tonesChrome.tips.end(), QBToolTip::TonesLongPressToPick);
        EXPECT_EQ(shown, visit.tip) << visit.helpShownBefore;
        // Once the help has been seen, opening the tool records the suggestion.
        EXPECT_TRUE(state->queryEvent(TonesViewController::kLongPressSuggested) || !visit.helpShownBefore);
    }
}

TEST_F(TonesToolTest, WithoutACoarseCopyTheToolDoesNotOpen)
{
    stage(false, picture(), {128, 96});
    // Removing the coarse copy makes viewWillAppear fail its check.
    state->coarseSmoothWorkingTexture.reset();
    auto tool = std::make_unique<TonesViewController>(*host);
    tool->setChrome(&tonesChrome);
    host->setView(tool->qbView());
    tool->loadViewIfNeeded();
    try {
        tool->viewWillAppear(false);
        FAIL() << "expected the programming error";
    } catch (const QBInternalInconsistency& error) {
        // The error is matched by a substring of its message.
        EXPECT_NE(std::string(error.what()).find("initalCoarseSmoothImage must be set during tones initialization"),
            std::string::npos);
    }
}

TEST_F(TonesToolTest, EveryPaletteButtonImageExistsAndShowsItsColour)
{
    const ColorInfo& palette = TonesPalette::colors();
    ASSERT_EQ(palette.count(), 28u);
    // Spot checks of two palette entries by exact value.
    EXPECT_EQ(palette.colorForTag(17), (QBColor {0.26f, 0.13f, 0.09f, 1}));
    EXPECT_EQ(palette.colorForTag(27), (QBColor {0.50f, 0.00f, 0.00f, 1}));
    for (unsigned tag = 0; tag < palette.count(); ++tag) {
        SCOPED_TRACE(tag);
        EXPECT_EQ(palette.iconForTag(tag), "button" + std::to_string(tag) + ".png");
        EXPECT_EQ(palette.nameForTag(tag), "Color");
        const auto path = QBResources::pathForResource("button" + std::to_string(tag), "png");
        ASSERT_TRUE(path);
        const cv::Mat image = cv::imread(path->string(), cv::IMREAD_UNCHANGED);
        ASSERT_EQ(image.channels(), 4);
        // The mean of the central 8 by 8 pixels.
        const cv::Scalar middle = cv::mean(image(cv::Rect(image.cols / 2 - 4, image.rows / 2 - 4, 8, 8)));
        const QBColor colour = palette.colorForTag(tag);
        // imread loads channels in blue, green, red, alpha order, so index 2 is red; the tolerance
        // is 25 of 255.
        EXPECT_NEAR(middle[2], colour.red * 255, 25);
        EXPECT_NEAR(middle[1], colour.green * 255, 25);
        EXPECT_NEAR(middle[0], colour.blue * 255, 25);
        EXPECT_EQ(image.at<cv::Vec4b>(0, 0)[3], 0) << "round, transparent in the corners";
    }
}

}  // namespace
