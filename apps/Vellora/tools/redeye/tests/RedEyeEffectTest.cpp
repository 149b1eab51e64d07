// Red Eye's program and renderer on a drawn eye: the pupil loses its red (or
// its white glow) and turns a dark neutral, while the iris and the skin stay
// as they were and no ring shows; applied circles and taken-back ones give
// exactly the picture a fresh replay gives, and nothing outside the circles
// ever changes.
#include "apps/Vellora/tools/redeye/tests/RedEyeFixture.h"

#include "apps/Vellora/tools/redeye/RedEyePalette.h"
#include "apps/Vellora/tools/redeye/RedEyeRenderer.h"
#include "apps/Vellora/tools/shared/tests/BrushEffectHarness.h"
#include "apps/Vellora/tools/shared/tests/BrushToolStage.h"
#include "common/QBKit/texture/QBCachedTexture.h"

#include <opencv2/imgproc.hpp>

#include <cmath>

namespace {

using namespace RedEyeFixture;

class RedEyeEffectTest : public BrushToolStage {
protected:
    // The picture with `circles` applied by a fresh renderer.
    cv::Mat applied(const cv::Mat& picture, const std::vector<Circle>& circles)
    {
        stage(false, picture, {static_cast<double>(picture.cols), static_cast<double>(picture.rows)});
        RedEyeRenderer renderer(state->workingTexture, {static_cast<double>(picture.cols), static_cast<double>(picture.rows)});
        for (const Circle& circle : circles)
            renderer.apply(circle);
        return renderer.currentTexture()->matrix().clone();
    }
};

Circle circleAt(cv::Point2d centre, double radius, unsigned type = RedEyeManipulationRedEye, unsigned tag = 0)
{
    Circle circle(5, 400);
    circle.center = {centre.x, centre.y};
    circle.setRadius(radius);
    circle.manipulationType = type;
    circle.colorOnApply = RedEyePalette::colors().colorForTag(tag);
    return circle;
}

cv::Mat lab(const cv::Mat& rgba)
{
    cv::Mat rgb, floats, result;
    cv::cvtColor(rgba, rgb, cv::COLOR_RGBA2RGB);
    rgb.convertTo(floats, CV_32FC3, 1.0 / 255);
    cv::cvtColor(floats, result, cv::COLOR_RGB2Lab);
    return result;
}

// Pixels whose centre lies between two distances from the eye's centre.
cv::Mat annulus(double inner, double outer)
{
    cv::Mat mask(kSide, kSide, CV_8UC1, cv::Scalar(0));
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            const double d = std::hypot(x + 0.5 - kCentre.x, y + 0.5 - kCentre.y);
            if (d >= inner && d < outer)
                mask.at<uchar>(y, x) = 255;
        }
    return mask;
}

double meanDeltaE(const cv::Mat& before, const cv::Mat& after, const cv::Mat& where)
{
    const cv::Mat a = lab(before), b = lab(after);
    double sum = 0;
    int count = 0;
    for (int y = 0; y < a.rows; ++y)
        for (int x = 0; x < a.cols; ++x)
            if (where.at<uchar>(y, x)) {
                sum += cv::norm(a.at<cv::Vec3f>(y, x) - b.at<cv::Vec3f>(y, x));
                ++count;
            }
    return count ? sum / count : 0;
}

TEST_F(RedEyeEffectTest, ThePupilTurnsADarkNeutralAndNothingAroundItChanges)
{
    struct Case {
        const char* name;
        cv::Scalar pupil;
        unsigned type;
    };
    for (const Case& c : {Case {"red eye", redPupil(), RedEyeManipulationRedEye},
             Case {"white eye", whitePupil(), RedEyeManipulationWhiteEye}}) {
        SCOPED_TRACE(c.name);
        const cv::Mat before = eye(c.pupil);
        // The circle reaches past the iris into the skin, as a hurried tap does.
        const cv::Mat after = applied(before, {circleAt(kCentre, 30, c.type)});
        BrushEffectHarness::preview(std::string("redeye-") + c.name, after);
        TearDown();
        SetUp();

        // The pupil, without its catchlight and its soft edge.
        cv::Mat pupil = annulus(0, kPupilRadius - 1.5);
        cv::circle(pupil, {77, 77}, 4, cv::Scalar(0), cv::FILLED);
        const cv::Scalar pupilLab = cv::mean(lab(after), pupil);
        EXPECT_LT(std::abs(pupilLab[1]), 4) << "a*";
        EXPECT_LT(std::abs(pupilLab[2]), 4) << "b*";
        EXPECT_LT(pupilLab[0], 40) << "L*: dark";
        EXPECT_GT(pupilLab[0], 5) << "L*: not a hole";

        EXPECT_LT(meanDeltaE(before, after, annulus(kPupilRadius + 2, kIrisRadius - 1.5)), 2) << "iris";
        EXPECT_LT(meanDeltaE(before, after, annulus(kIrisRadius + 1.5, 60)), 1) << "skin";
        // A red pupil keeps its catchlight (a white one cannot: it is as white).
        if (c.type == RedEyeManipulationRedEye) {
            const cv::Scalar catchlight = cv::mean(after(cv::Rect(76, 76, 2, 2)));
            EXPECT_GT(catchlight[1], 200);
        }

        // No ring: the change of no one-pixel annulus stands out from both of
        // its neighbours' by more than 3 levels.
        cv::Mat greyBefore, greyAfter;
        cv::cvtColor(before, greyBefore, cv::COLOR_RGBA2GRAY);
        cv::cvtColor(after, greyAfter, cv::COLOR_RGBA2GRAY);
        std::vector<double> change;
        for (int r = 0; r < 60; ++r) {
            const cv::Mat ring = annulus(r, r + 1);
            change.push_back(cv::mean(greyAfter, ring)[0] - cv::mean(greyBefore, ring)[0]);
        }
        for (size_t r = 1; r + 1 < change.size(); ++r) {
            const double neighbours = std::max(std::abs(change[r - 1]), std::abs(change[r + 1]));
            EXPECT_LE(std::abs(change[r]), neighbours + 3) << "ring at radius " << r;
        }
    }
}

TEST_F(RedEyeEffectTest, TakingACircleBackGivesExactlyTheReplayOfTheOthersAndOutsideNothingChanges)
{
    const cv::Mat picture = eye(redPupil(), 200, 160);
    // Overlapping circles, one at the edge, one at a corner partly outside,
    // the smallest and the largest radius.
    const std::vector<Circle> circles {circleAt(kCentre, 30), circleAt({95, 85}, 20, RedEyeManipulationWhiteEye, 7),
        circleAt({0, 80}, 12, RedEyeManipulationRedEye, 3), circleAt({198, 2}, 5), circleAt({100, 80}, 400, 1, 1)};
    stage(false, picture, {200, 160});
    RedEyeRenderer renderer(state->workingTexture, {200, 160});
    for (const Circle& circle : circles)
        renderer.apply(circle);
    for (size_t removed = circles.size(); removed-- > 0;) {
        SCOPED_TRACE(removed);
        std::vector<Circle> remaining(circles.begin(), circles.begin() + static_cast<long>(removed));
        renderer.remove(circles[removed], remaining);
        const cv::Mat result = renderer.currentTexture()->matrix().clone();
        RedEyeRenderer fresh(state->workingTexture, {200, 160});
        fresh.rebuild(remaining);
        EXPECT_EQ(BrushEffectHarness::largestDifference(result, fresh.currentTexture()->matrix()), 0);
        // Outside every remaining circle the picture is untouched.
        cv::Mat outside(picture.size(), CV_8UC1, cv::Scalar(255));
        for (const Circle& circle : remaining)
            cv::circle(outside, {static_cast<int>(circle.center.x), static_cast<int>(circle.center.y)},
                static_cast<int>(circle.radius()) + 2, cv::Scalar(0), cv::FILLED);
        EXPECT_EQ(BrushEffectHarness::largestDifference(result, picture, outside), 0);
    }
    EXPECT_EQ(BrushEffectHarness::largestDifference(renderer.currentTexture()->matrix(), picture), 0)
        << "every circle taken back gives the picture";
}

TEST_F(RedEyeEffectTest, ACircleTouchesOnlyItsSquare)
{
    const cv::Mat picture = eye(redPupil(), 640, 480);
    stage(false, picture, {640, 480});
    RedEyeRenderer renderer(state->workingTexture, {640, 480});
    const Circle circle = circleAt(kCentre, 25);
    renderer.apply(circle);
    EXPECT_EQ(renderer.renderedTexels(), 50u * 50u) << "one 50 x 50 square of a 640 x 480 picture";
    // Off the picture entirely: nothing is drawn at all.
    renderer.apply(circleAt({-500, -500}, 20));
    EXPECT_EQ(renderer.renderedTexels(), 50u * 50u);
}

}  // namespace
