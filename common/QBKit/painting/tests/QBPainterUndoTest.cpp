// The painters with stroke-level undo and redo: after any sequence of
// strokes, undos and redos the mask is the one that painting the strokes in
// effect on a fresh painter gives, and the snapshots of the forward variant
// move as often as they should.
#include "common/QBKit/device/QBDevice.h"
#include "common/QBKit/painting/QBBrush.h"
#include "common/QBKit/painting/QBPainterWithBackwardUndo.h"
#include "common/QBKit/painting/QBPainterWithForwardUndo.h"
#include "common/QBKit/painting/tests/QBPaintingTestDevice.h"
#include "common/QBKit/testing/QBTestEnvironment.h"
#include "common/QBKit/texture/QBCachedTexture.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 256;
constexpr int kHeight = 192;

// The mask's first three channels as floats.
cv::Mat maskValues(QBTexture& texture)
{
    const cv::Mat stored = texture.matrix();
    EXPECT_EQ(texture.precision(), QBTexturePrecisionHalfFloat);
    const cv::Mat half(stored.rows, stored.cols, CV_16FC4, stored.data, stored.step);
    cv::Mat values;
    cv::convertFp16(half, values);
    cv::Mat rgb;
    cv::cvtColor(values, rgb, cv::COLOR_RGBA2RGB);
    return rgb;
}

double largestDifference(const cv::Mat& a, const cv::Mat& b)
{
    return cv::norm(a, b, cv::NORM_INF);
}

double largestValue(const cv::Mat& values)
{
    double minimum = 0, maximum = 0;
    cv::minMaxLoc(values.reshape(1), &minimum, &maximum);
    return maximum;
}

// Four strokes that cross one another: two painted, one erased across both,
// one painted hard enough that overlaps go past 1 (which only the backward
// variant keeps).
struct StrokeInput {
    int mode;
    float intensity;
    double size;
    std::vector<QBPoint> points;
};

const StrokeInput kStrokes[] = {
    {QBPainterModePaint, 0.06f, 30, {{30, 40}, {110, 70}, {200, 60}}},
    {QBPainterModePaint, 0.05f, 24, {{60, 160}, {120, 90}, {150, 30}}},
    {QBPainterModeErase, 0.04f, 36, {{20, 100}, {128, 70}, {236, 110}}},
    {QBPainterModePaint, 0.5f, 40, {{128, 96}, {132, 100}, {128, 96}}},
};

enum class Variant { Backward, Forward, ForwardWithSnapshots };

const char* nameOf(Variant variant)
{
    switch (variant) {
    case Variant::Backward: return "backward";
    case Variant::Forward: return "forward";
    default: return "forward, a snapshot every three strokes";
    }
}

struct Sequence {
    const char* steps;
    std::vector<int> inEffect;  // the strokes the mask must show, in order
    size_t recorded;            // strokes kept (in effect and redo tail)
};

const Sequence kSequences[] = {
    {"", {}, 0},
    {"U R", {}, 0},  // nothing to undo or redo
    {"S0 U", {}, 1},
    {"S0 U R", {0}, 1},
    {"S0 S1 S2 U", {0, 1}, 3},
    {"S0 S1 S2 U U U", {}, 3},
    {"S0 S1 S2 U U U R R R R", {0, 1, 2}, 3},
    {"S0 S1 S2 U U R", {0, 1}, 3},
    {"S0 S1 U S2", {0, 2}, 2},  // a new stroke drops the redo tail
    {"S3 S3 S0 U", {3, 3}, 3},  // overlaps past 1
    {"S0 S1 S2 S3 S0 S1 S2 U U U U", {0, 1, 2}, 7},
    {"S0 S1 S2 S3 S0 S1 S2 U U U U U U R R", {0, 1, 2}, 7},
    {"S0 S1 S2 S3 S0 S1 S2 U U U U U U U R R R R R R R", {0, 1, 2, 3, 0, 1, 2}, 7},
    // With a snapshot every three strokes: back before both snapshots, with
    // enough strokes before the index to take new ones on the way.
    {"S0 S1 S2 S3 S0 S1 S2 S3 S0 S1 U U U U U", {0, 1, 2, 3, 0}, 10},
    {"S0 S1 S2 S3 S0 S1 S2 S3 S0 S1 U U U U U R R", {0, 1, 2, 3, 0, 1, 2}, 10},
};

class QBPainterUndoTest : public QBGLTest {
protected:
    void SetUp() override
    {
        QBGLTest::SetUp();
        device = std::make_unique<ScopedPaintingDevice>();
        cv::Mat picture(kHeight, kWidth, CV_8UC4, cv::Scalar(40, 40, 40, 255));
        picture(cv::Rect(kWidth / 2, 0, kWidth / 2, kHeight)).setTo(cv::Scalar(220, 220, 220, 255));
        image = QBCachedTexture::createWithMat(picture);
    }
    void TearDown() override
    {
        image.reset();
        device.reset();
    }

    template <class Painter>
    std::unique_ptr<Painter> makePainter(bool edgeAvoiding)
    {
        const auto brush = QBBrush::gaussianBrushWithRadius(20, 20.0 / 3, 1);
        auto painter = std::make_unique<Painter>(QBSize {kWidth, kHeight}, edgeAvoiding ? image : nullptr, 0.2, *brush,
            *brush, 30, 30, false, nullptr);
        painter->setUseEdgeAvoidingEraser(edgeAvoiding);
        return painter;
    }

    static void paint(QBPainter& painter, const StrokeInput& input)
    {
        painter.setMode(input.mode);
        const QBPainterIntensity intensity {input.intensity, input.intensity, input.intensity, input.intensity};
        if (input.mode == QBPainterModeErase) {
            painter.setEraserIntensity(intensity);
            painter.setEraserSize(input.size);
        } else {
            painter.setPainterIntensity(intensity);
            painter.setPainterSize(input.size);
        }
        painter.startStrokeWithScale(1);
        for (size_t i = 1; i < input.points.size(); ++i)
            painter.paintFrom(input.points[i - 1], input.points[i]);
        painter.endStroke();
    }

    // "S2" paints stroke 2, "U" undoes, "R" redoes.
    template <class Painter>
    static void perform(Painter& painter, const std::string& steps)
    {
        std::istringstream words(steps);
        std::string step;
        while (words >> step) {
            if (step == "U")
                painter.undo();
            else if (step == "R")
                painter.redo();
            else
                paint(painter, kStrokes[std::stoi(step.substr(1))]);
        }
    }

    // A fresh painter of the same kind with the given strokes painted live.
    template <class Painter>
    cv::Mat paintedFromScratch(const std::vector<int>& strokes, bool edgeAvoiding)
    {
        auto fresh = makePainter<Painter>(edgeAvoiding);
        for (int stroke : strokes)
            paint(*fresh, kStrokes[stroke]);
        return maskValues(*fresh->texture());
    }

    template <class Painter>
    void checkSequences(Variant variant, bool edgeAvoiding, double tolerance,
        const std::function<std::unique_ptr<Painter>()>& make,
        const std::function<cv::Mat(const std::vector<int>&)>& reference)
    {
        for (const Sequence& sequence : kSequences) {
            SCOPED_TRACE(std::string(nameOf(variant)) + (edgeAvoiding ? ", edge-avoiding" : "") + ": \""
                + sequence.steps + "\"");
            auto painter = make();
            perform(*painter, sequence.steps);
            EXPECT_EQ(painter->currentStrokeIndex(), sequence.inEffect.size());
            EXPECT_EQ(painter->strokes().size(), sequence.recorded);
            EXPECT_EQ(painter->canUndo(), !sequence.inEffect.empty());
            EXPECT_EQ(painter->canRedo(), sequence.inEffect.size() < sequence.recorded);

            const cv::Mat expected = reference(sequence.inEffect);
            if (!sequence.inEffect.empty()) {
                EXPECT_GT(largestValue(expected), 0.1) << "the strokes in effect show in the mask";
            }
            EXPECT_LE(largestDifference(maskValues(*painter->texture()), expected), tolerance);
        }
    }

    std::unique_ptr<ScopedPaintingDevice> device;
    std::shared_ptr<QBTexture> image;
};

TEST_F(QBPainterUndoTest, UndoAndRedoGiveTheMaskOfTheStrokesInEffect)
{
    // The backward variant takes strokes away by painting them backwards:
    // every segment that crosses a texel rounds it once more to the
    // half-float the mask keeps (steps of 2^-10 between 1 and 2), and the
    // longest sequences pass a texel through a dozen such roundings. A wrong
    // stroke taken away or put back differs by 0.1 and more. The forward
    // variant paints the same strokes in the same order and matches exactly.
    constexpr double kBackwardTolerance = 1e-2;
    constexpr double kForwardTolerance = 1e-6;
    for (bool edgeAvoiding : {false, true}) {
        checkSequences<QBPainterWithBackwardUndo>(Variant::Backward, edgeAvoiding, kBackwardTolerance,
            [&] { return makePainter<QBPainterWithBackwardUndo>(edgeAvoiding); },
            [&](const std::vector<int>& strokes) {
                return paintedFromScratch<QBPainterWithBackwardUndo>(strokes, edgeAvoiding);
            });
        for (Variant variant : {Variant::Forward, Variant::ForwardWithSnapshots}) {
            checkSequences<QBPainterWithForwardUndo>(variant, edgeAvoiding, kForwardTolerance,
                [&] {
                    auto painter = makePainter<QBPainterWithForwardUndo>(edgeAvoiding);
                    if (variant == Variant::ForwardWithSnapshots)
                        painter->setSnapshotPixelThreshold(0);
                    return painter;
                },
                [&](const std::vector<int>& strokes) {
                    return paintedFromScratch<QBPainterWithForwardUndo>(strokes, edgeAvoiding);
                });
        }
    }
}

TEST_F(QBPainterUndoTest, BackwardUndoKeepsValuesPastTheUsualRangeAndTakesThemBack)
{
    auto painter = makePainter<QBPainterWithBackwardUndo>(false);
    EXPECT_EQ(painter->minValue(), -2e10);
    EXPECT_EQ(painter->maxValue(), 2e10);
    ASSERT_TRUE(painter->alternateContentTexture());
    EXPECT_EQ(painter->alternateContentTexture()->size(), painter->texture()->size());
    EXPECT_EQ(painter->alternateContentTexture()->precision(), painter->texture()->precision());
    const cv::Mat cleared = maskValues(*painter->texture());

    perform(*painter, "S3 S3 S3");
    EXPECT_GT(largestValue(maskValues(*painter->texture())), 1.2) << "nothing clamps at 1";
    perform(*painter, "S2 S2 S2 S2");  // erasing goes below 0 where nothing was painted
    double lowest = 0, highest = 0;
    cv::minMaxLoc(maskValues(*painter->texture()).reshape(1), &lowest, &highest);
    EXPECT_LT(lowest, -0.05);

    perform(*painter, "U U U U U U U");
    // About twenty overlapping strip draws per texel, each rounding by up to
    // half a half-float step (2^-11 between 1 and 2).
    EXPECT_LE(largestDifference(maskValues(*painter->texture()), cleared), 1.5e-2) << "rounding to half-floats only";
    EXPECT_EQ(painter->weight(), 1.0) << "the weight comes back after an undo";
}

TEST_F(QBPainterUndoTest, TheReversedStrokeRunsItsSegmentsBackwards)
{
    QBPainterStroke stroke;
    stroke.mode = QBPainterModeErase;
    stroke.pointSize = 12;
    stroke.stepSize = 2.4;
    stroke.intensity = {0.1f, 0.2f, 0.3f, 0.4f};
    stroke.points = {{0, 0}, {1, 0}, {2, 0}, {5, 5}, {6, 6}, {9, 9}};
    stroke.segments = {2, 4, 5};
    const QBPainterStroke reversed = QBPainterWithBackwardUndo::reversedStroke(stroke);
    const std::vector<QBPoint> points = {{9, 9}, {5, 5}, {6, 6}, {0, 0}, {1, 0}, {2, 0}};
    EXPECT_EQ(reversed.points, points);
    EXPECT_EQ(reversed.segments, (std::vector<unsigned> {0, 2, 5}));
    EXPECT_EQ(reversed.mode, stroke.mode);
    EXPECT_EQ(reversed.pointSize, stroke.pointSize);
    EXPECT_EQ(reversed.stepSize, stroke.stepSize);
    EXPECT_EQ(reversed.intensity, stroke.intensity);
}

TEST_F(QBPainterUndoTest, ForwardSnapshotsMoveAfterEnoughPixelsAndMoreThanTwoStrokes)
{
    // The pixel estimates of the strokes, from a painter that keeps no snapshots.
    auto probe = makePainter<QBPainterWithForwardUndo>(false);
    perform(*probe, "S0 S1 S2 S3 S0 S1 S2 S3");
    ASSERT_EQ(probe->earlySnapshotIndex(), 0u);
    ASSERT_EQ(probe->recentSnapshotIndex(), 0u);
    std::vector<std::uint64_t> pixels;
    for (const auto& stroke : probe->strokes())
        pixels.push_back(stroke.affectedPixels);

    // Exactly the first three strokes' pixels: not more than the threshold
    // after three strokes, more after four.
    auto painter = makePainter<QBPainterWithForwardUndo>(false);
    painter->setSnapshotPixelThreshold(pixels[0] + pixels[1] + pixels[2]);
    struct Expectation {
        const char* step;
        unsigned early;
        unsigned recent;
    };
    const Expectation expectations[] = {
        {"S0", 0, 0},
        {"S1", 0, 0},
        {"S2", 0, 0},  // three strokes, but exactly the threshold's pixels
        {"S3", 0, 4},  // past the threshold, four strokes since the snapshot
        {"S0", 0, 4},  // one stroke since
        {"S1", 0, 4},  // two strokes since
        {"S2", 0, 4},  // three strokes since, exactly the threshold's pixels again
        {"S3", 4, 8},
    };
    for (const auto& expectation : expectations) {
        perform(*painter, expectation.step);
        SCOPED_TRACE(painter->currentStrokeIndex());
        EXPECT_EQ(painter->earlySnapshotIndex(), expectation.early);
        EXPECT_EQ(painter->recentSnapshotIndex(), expectation.recent);
    }
    // Each snapshot holds the mask after its strokes.
    const cv::Mat afterFour = paintedFromScratch<QBPainterWithForwardUndo>({0, 1, 2, 3}, false);
    EXPECT_LE(largestDifference(maskValues(*painter->earlySnapshotTexture()), afterFour), 1e-6);
    EXPECT_LE(largestDifference(maskValues(*painter->recentSnapshotTexture()), maskValues(*painter->texture())), 1e-6);

    // An undo to before both snapshots paints again from a cleared mask and
    // takes both snapshots where enough lies between them and the index.
    perform(*painter, "U U U U U");
    EXPECT_EQ(painter->currentStrokeIndex(), 3u);
    const cv::Mat afterThree = paintedFromScratch<QBPainterWithForwardUndo>({0, 1, 2}, false);
    EXPECT_LE(largestDifference(maskValues(*painter->texture()), afterThree), 1e-6);
    // Only the start lies more than two strokes before index 3.
    EXPECT_EQ(painter->earlySnapshotIndex(), 0u);
    EXPECT_EQ(painter->recentSnapshotIndex(), 0u);

    // reset() clears the mask and both snapshots.
    painter->reset();
    EXPECT_EQ(painter->earlySnapshotIndex(), 0u);
    EXPECT_EQ(painter->recentSnapshotIndex(), 0u);
    EXPECT_EQ(largestValue(maskValues(*painter->recentSnapshotTexture())), 0.0);
    EXPECT_FALSE(painter->canUndo());
}

}  // namespace
