// Patch on a headless canvas, driven as the gestures and buttons drive it:
// placing a patch and its source, moving, resizing, turning and mirroring,
// the outlines and their connection, applying patches one after the other,
// the tool's undo and redo, accepting, and the inputs a careless finger gives
// (corners, outside, extreme pinches, many turns, undo past the first).
#include "apps/Vellora/tools/patch/tests/PatchStage.h"

#include "apps/Vellora/tools/patch/CircularMesh.h"
#include "apps/Vellora/tools/patch/PatchOverlayDrawer.h"

#include <cmath>

namespace {

const cv::Vec4b kBlue {40, 60, 120, 255};
const cv::Vec4b kSkin {200, 150, 130, 255};

// Blue with a disc of skin in the middle and a smaller one 55 points to its
// right: the only place around the middle that matches its colour.
cv::Mat twoSkinDiscs()
{
    cv::Mat picture(200, 300, CV_8UC4, cv::Scalar(kBlue));
    cv::circle(picture, {150, 100}, 32, cv::Scalar(kSkin), cv::FILLED, cv::LINE_AA);
    cv::circle(picture, {205, 100}, 16, cv::Scalar(kSkin), cv::FILLED, cv::LINE_AA);
    return picture;
}

// Soft detail everywhere, so every patch changes what it covers.
cv::Mat texture(int width, int height)
{
    cv::Mat picture(height, width, CV_8UC4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            picture.at<cv::Vec4b>(y, x) = {static_cast<unsigned char>(128 + 90 * std::sin(x * 0.11) * std::cos(y * 0.07)),
                static_cast<unsigned char>(128 + 80 * std::sin(y * 0.13 + x * 0.02)),
                static_cast<unsigned char>((x * 3 + y * 5) % 256), 255};
    return picture;
}

double largestDifference(const cv::Mat& a, const cv::Mat& b)
{
    cv::Mat difference;
    cv::absdiff(a, b, difference);
    double largest = 0;
    cv::minMaxLoc(difference.reshape(1), nullptr, &largest);
    return largest;
}

class PatchToolTest : public PatchStage {};

TEST_F(PatchToolTest, ATapPlacesATargetAndSendsTheSourceToTheNearbyPlaceOfMatchingColour)
{
    auto tool = presentPatch(twoSkinDiscs());
    ASSERT_TRUE(tool);
    EXPECT_EQ(tool->qbView()->navigationMode(), QBNavigationMode::Full) << "navigates until a patch is placed";
    ASSERT_TRUE(tool->tapAt({150, 100}));
    ASSERT_TRUE(tool->circularMesh());
    EXPECT_EQ(tool->targetProperties(), (CircleProperties {{150, 100}, 20, 0, false}));
    EXPECT_TRUE(tool->placementAnimating()) << "the source travels there";
    EXPECT_TRUE(tool->changed());
    EXPECT_EQ(tool->qbView()->navigationMode(), QBNavigationMode::None) << "a drag now moves a circle";
    EXPECT_EQ(tool->selectedToolButtons().count(PatchViewController::kPatchButton), 1u);
    tool->finishPlacementAnimation();
    EXPECT_NEAR(tool->sourceProperties().center.x, 205, 0.5);
    EXPECT_NEAR(tool->sourceProperties().center.y, 100, 0.5);
    EXPECT_DOUBLE_EQ(tool->sourceProperties().radius, 20);

    const CircleProperties before = tool->targetProperties();
    EXPECT_FALSE(tool->tapAt({40, 40})) << "a tap while a patch is placed does nothing";
    EXPECT_EQ(tool->targetProperties(), before);
}

TEST_F(PatchToolTest, TapsOutsideThePictureAndGesturesWithoutAPatchAreIgnored)
{
    auto tool = presentPatch(texture(160, 120), {400, 160});
    ASSERT_TRUE(tool);
    tool->panBy({10, 10}, {80, 60});
    tool->pinchBy(2, {80, 60});
    tool->rotateBy(1, {80, 60});
    tool->flipPressed();  // places a patch in the middle first
    ASSERT_TRUE(tool->circularMesh());
    EXPECT_TRUE(tool->sourceProperties().flipped);
    tool->patchPressed();  // parks it
    EXPECT_FALSE(tool->circularMesh());
    EXPECT_FALSE(tool->changed()) << "nothing applied, nothing placed";
    const QBRect onScreen = tool->qbView()->overlayTransform().apply(tool->qbView()->contentBounds());
    EXPECT_FALSE(tool->tapAt({onScreen.x - 5, 80}));
    EXPECT_FALSE(tool->circularMesh());
    tool->patchPressed();  // brings the parked patch back as it was
    ASSERT_TRUE(tool->circularMesh());
    EXPECT_TRUE(tool->sourceProperties().flipped);
    EXPECT_TRUE(tool->changed());
}

TEST_F(PatchToolTest, DragsMoveTheNearerCircleAndAnOutlineDragResizesBothAndTurnsTheCopy)
{
    auto tool = presentPatch(texture(320, 240));
    ASSERT_TRUE(tool->tapAt({100, 120}));
    tool->finishPlacementAnimation();
    const CircleProperties source = tool->sourceProperties(), target = tool->targetProperties();
    ASSERT_NE(source.center, target.center);

    drag(*tool, line({100, 122}, {110, 132}));
    EXPECT_NEAR(tool->targetProperties().center.x, 110, 1e-6) << "the target was nearer";
    EXPECT_NEAR(tool->targetProperties().center.y, 130, 1e-6);
    EXPECT_EQ(tool->sourceProperties().center, source.center);
    drag(*tool, line({source.center.x + 3, source.center.y}, {source.center.x + 13, source.center.y - 5}));
    EXPECT_NEAR(tool->sourceProperties().center.x, source.center.x + 10, 1e-6);
    EXPECT_FALSE(tool->duringOngoingOperation()) << "the fingers have lifted";

    // From the target's outline straight out to twice the radius, then a quarter turn around it.
    const QBPoint centre = tool->targetProperties().center;
    drag(*tool, line({centre.x + 19, centre.y}, {centre.x + 38, centre.y}));
    EXPECT_NEAR(tool->targetProperties().radius, 40, 1e-6);
    EXPECT_NEAR(tool->sourceProperties().radius, 40, 1e-6) << "the radii stay equal";
    EXPECT_NEAR(tool->targetProperties().rotation, 0, 1e-9);
    std::vector<QBPoint> arc;
    for (int i = 0; i <= 12; ++i)
        arc.push_back({centre.x + 40 * std::cos(i * M_PI / 24), centre.y + 40 * std::sin(i * M_PI / 24)});
    drag(*tool, arc);
    EXPECT_NEAR(tool->targetProperties().rotation, -M_PI / 2, 1e-6) << "clockwise on screen turns the copy";
    EXPECT_NEAR(tool->targetProperties().radius, 40, 1e-6);
}

TEST_F(PatchToolTest, PinchesStopAtTheLimitsAndTurnsAndMirrorsAddUp)
{
    auto tool = presentPatch(texture(320, 240));
    ASSERT_TRUE(tool->tapAt({160, 120}));
    tool->finishPlacementAnimation();
    tool->pinchBy(1000, {160, 120});
    EXPECT_DOUBLE_EQ(tool->targetProperties().radius, 240) << "the picture's shorter side";
    tool->pinchBy(1e-9, {160, 120});
    EXPECT_DOUBLE_EQ(tool->targetProperties().radius, 1);
    EXPECT_DOUBLE_EQ(tool->sourceProperties().radius, 1);
    tool->pinchBy(20, {160, 120});
    tool->endGestures();

    const auto source = tool->circularMesh()->sourceTexCoords(), target = tool->circularMesh()->targetTexCoords();
    const auto colours = tool->circularMesh()->colors();
    for (int i = 0; i < 40; ++i)
        tool->rotateBy(M_PI / 10, {160, 120});  // two whole turns
    tool->endGestures();
    EXPECT_NEAR(tool->targetProperties().rotation, -4 * M_PI, 1e-9);
    tool->flipPressed();
    EXPECT_TRUE(tool->sourceProperties().flipped);
    tool->flipPressed();
    EXPECT_FALSE(tool->sourceProperties().flipped);
    const CircularMesh& mesh = *tool->circularMesh();
    for (std::size_t i = 0; i < source.size(); ++i) {
        ASSERT_LT(cv::norm(mesh.sourceTexCoords()[i] - source[i]), 1e-4) << "the source reads where it read before";
        ASSERT_LT(cv::norm(mesh.targetTexCoords()[i] - target[i]), 1e-4) << "and the target";
        ASSERT_LT(cv::norm(mesh.colors()[i] - colours[i]), 1e-3) << "with the same membrane";
    }
}

TEST_F(PatchToolTest, TheOutlinesAreJoinedByALineAndAnArrowOnlyWhenApart)
{
    struct Case {
        double distance;  // between centres, view points; both radii 20
        PatchOverlayDrawer::Connection expected;
    };
    for (const Case& c : {Case {10, PatchOverlayDrawer::Connection::None}, Case {42.9, PatchOverlayDrawer::Connection::None},
             Case {43.5, PatchOverlayDrawer::Connection::Line}, Case {55, PatchOverlayDrawer::Connection::Line},
             Case {55.5, PatchOverlayDrawer::Connection::Arrow}}) {
        const CircleProperties source {{0, 0}, 20, 0, false}, target {{c.distance, 0}, 20, 0, false};
        EXPECT_EQ(PatchOverlayDrawer::connectionBetween(source, target), c.expected) << c.distance;
    }
    // The rotation mark: at the top without a turn, on the right after a quarter turn clockwise.
    const CircleProperties source {{100, 100}, 20, 0, false};
    const auto top = PatchOverlayDrawer::rotationMark(source, 0, 2);
    EXPECT_NEAR(top[0].x, 100, 1e-9);
    EXPECT_NEAR(top[0].y, 81, 1e-9);
    EXPECT_NEAR(top[1].y, 85, 1e-9);
    const auto right = PatchOverlayDrawer::rotationMark(source, M_PI / 2, 2);
    EXPECT_NEAR(right[0].x, 119, 1e-9);
    EXPECT_NEAR(right[0].y, 100, 1e-9);

    // Drawn over a real canvas: the outlines fade in with a placed patch.
    auto tool = presentPatch(texture(320, 240));
    ASSERT_TRUE(tool->tapAt({100, 120}));
    tool->finishPlacementAnimation();
    EXPECT_EQ(tool->overlayDrawer()->sourceOpacity(), 0);
    host->clock().advance(0.5);
    EXPECT_EQ(tool->overlayDrawer()->sourceOpacity(), 1);
    EXPECT_EQ(tool->overlayDrawer()->targetOpacity(), 1);
    // A finger on the picture hides the target's outline until it lifts.
    tool->fingerDown(true);
    host->clock().advance(0.5);
    EXPECT_EQ(tool->overlayDrawer()->targetOpacity(), 0);
    EXPECT_EQ(tool->overlayDrawer()->sourceOpacity(), 1);
    tool->fingerDown(false);
    host->clock().advance(0.5);
    EXPECT_EQ(tool->overlayDrawer()->targetOpacity(), 1);
    host->renderNow();  // draws the outlines, the line and the arrowhead
}

TEST_F(PatchToolTest, AppliedPatchesStackAndUndoReplaysTheRestExactly)
{
    const cv::Mat picture = texture(320, 240);
    auto tool = presentPatch(picture);
    const QBPoint places[] = {{60, 60}, {70, 80}, {250, 180}};  // the second overlaps the first
    std::vector<cv::Mat> after;
    for (const QBPoint& place : places) {
        ASSERT_TRUE(tool->tapAt(place));
        tool->finishPlacementAnimation();
        tool->panBy({-25, 0}, {tool->sourceProperties().center.x, tool->sourceProperties().center.y});
        tool->endGestures();
        tool->applyPressed();
        EXPECT_FALSE(tool->circularMesh());
        after.push_back(applied(*tool));
    }
    ASSERT_EQ(tool->undoStack().size(), 3u);
    EXPECT_GT(largestDifference(after[0], picture), 20) << "the first patch changed its place";
    // Outside the last target's square nothing changed by the last patch.
    const cv::Rect lastSquare(250 - 21, 180 - 21, 42, 42);
    cv::Mat outside = after[2].clone(), before = after[1].clone();
    outside(lastSquare).setTo(0);
    before(lastSquare).setTo(0);
    EXPECT_EQ(largestDifference(outside, before), 0);

    tool->undo();  // odd to even
    EXPECT_EQ(largestDifference(applied(*tool), after[1]), 0);
    tool->undo();  // even to odd
    EXPECT_EQ(largestDifference(applied(*tool), after[0]), 0);
    EXPECT_TRUE(tool->changed());
    tool->redo();
    EXPECT_EQ(largestDifference(applied(*tool), after[1]), 0);
    tool->undo();
    tool->undo();
    EXPECT_EQ(largestDifference(applied(*tool), picture), 0) << "back to the picture exactly";
    EXPECT_FALSE(tool->changed());
    EXPECT_FALSE(tool->canUndo());
    tool->undo();  // past the first
    EXPECT_EQ(largestDifference(applied(*tool), picture), 0);
    EXPECT_EQ(tool->redoStack().size(), 3u);
}

TEST_F(PatchToolTest, PatchesAtTheEdgesStayInsideTheirSquaresAndAcceptKeepsAPlacedOne)
{
    const cv::Mat picture = texture(200, 150);
    auto tool = presentPatch(picture);
    // A target in the corner, its source dragged mostly off the picture.
    ASSERT_TRUE(tool->tapAt({2, 2}));
    tool->finishPlacementAnimation();
    EXPECT_EQ(tool->targetProperties().center, (QBPoint {2, 2}));
    tool->panBy({-400, -400}, {tool->sourceProperties().center.x, tool->sourceProperties().center.y});
    tool->endGestures();
    EXPECT_EQ(tool->sourceProperties().center, (QBPoint {0, 0})) << "the centre stays on the picture";
    tool->applyPressed();
    cv::Mat rest = applied(*tool), original = picture.clone();
    rest(cv::Rect(0, 0, 23, 23)).setTo(0);
    original(cv::Rect(0, 0, 23, 23)).setTo(0);
    EXPECT_EQ(largestDifference(rest, original), 0) << "no stray pixels";

    // A patch placed but not applied goes in with the accepted picture.
    ASSERT_TRUE(tool->tapAt({150, 100}));
    tool->finishPlacementAnimation();
    tool->panBy({0, 40}, {tool->sourceProperties().center.x, tool->sourceProperties().center.y});
    tool->endGestures();
    const cv::Mat expected = shown(*tool);
    tool->forwardTouchUpInside();
    EXPECT_LE(largestDifference(state->workingTexture->matrix(), expected), 1);
    EXPECT_GT(largestDifference(state->workingTexture->matrix(), picture), 20);
}

}  // namespace
