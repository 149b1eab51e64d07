// The composed before/after picture measured against its layout: the
// photographs where the layout puts them (the after picture stretched to the
// before picture's size), the background pattern around them and nowhere
// under them, shadows without seams, captions in the corners, and the same
// result from worker threads.
#include "apps/Vellora/export/BeforeAfterComposer.h"
#include "apps/Vellora/export/BeforeAfterLayout.h"
#include "apps/Vellora/export/BeforeAfterPictures.h"

#include "common/QBKit/testing/QBTestEnvironment.h"
#include "platform/storage/QBResources.h"

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <cstdlib>
#include <optional>
#include <thread>

namespace {

// Smooth ramps, different in each picture and each channel, so a picture in
// the wrong place, at the wrong size, mirrored or with its channels mixed up
// differs everywhere.
cv::Mat rampPicture(cv::Size size, bool after)
{
    cv::Mat picture(size, CV_8UC4);
    for (int y = 0; y < size.height; ++y)
        for (int x = 0; x < size.width; ++x) {
            const auto across = static_cast<uchar>(30 + 190 * x / std::max(1, size.width - 1));
            const auto down = static_cast<uchar>(30 + 190 * y / std::max(1, size.height - 1));
            picture.at<cv::Vec4b>(y, x) = after ? cv::Vec4b(90, down, across, 255) : cv::Vec4b(across, down, 200, 255);
        }
    return picture;
}

cv::Mat backgroundTile()
{
    const auto path = QBResources::pathForResource("before-after-bg", "png");
    if (!path)
        return {};
    cv::Mat bgra = cv::imread(path->string(), cv::IMREAD_UNCHANGED), rgba;
    cv::cvtColor(bgra, rgba, bgra.channels() == 4 ? cv::COLOR_BGRA2RGBA : cv::COLOR_BGR2RGBA);
    return rgba;
}

// The part of `rect` (in units) that lies wholly inside it in output pixels,
// shrunk by `inset` pixels on every side.
cv::Rect innerPixels(const QBRect& rect, double scale, int inset)
{
    const int left = static_cast<int>(std::ceil(rect.x * scale)) + inset;
    const int top = static_cast<int>(std::ceil(rect.y * scale)) + inset;
    const int right = static_cast<int>(std::floor(rect.maxX() * scale)) - inset;
    const int bottom = static_cast<int>(std::floor(rect.maxY() * scale)) - inset;
    return {left, top, right - left, bottom - top};
}

// The picture resized to fill `rect` in output pixels, cut to `region`.
cv::Mat expectedPicture(const cv::Mat& picture, const QBRect& rect, double scale, const cv::Rect& region)
{
    // Resized at sub-pixel position: a warp puts the picture's corners on the
    // rectangle's exact corners.
    const double sx = rect.width * scale / picture.cols, sy = rect.height * scale / picture.rows;
    const cv::Matx23d toOutput(sx, 0, rect.x * scale + 0.5 * sx - 0.5, 0, sy, rect.y * scale + 0.5 * sy - 0.5);
    cv::Mat smoothed = picture;
    if (sx < 1 || sy < 1)
        cv::GaussianBlur(picture, smoothed, {0, 0}, std::max(0.01, 0.5 / sx), std::max(0.01, 0.5 / sy));
    cv::Mat placed;
    cv::warpAffine(smoothed, placed, toOutput, {region.x + region.width, region.y + region.height}, cv::INTER_LINEAR,
        cv::BORDER_REPLICATE);
    return placed(region);
}

double meanAbsoluteDifference(const cv::Mat& a, const cv::Mat& b)
{
    cv::Mat difference;
    cv::absdiff(a, b, difference);
    const cv::Scalar mean = cv::mean(difference);
    return (mean[0] + mean[1] + mean[2] + mean[3]) / 4;
}

class BeforeAfterComposerTest : public ::testing::Test {
protected:
    BeforeAfterComposer composer;
};

struct PictureCase {
    const char* what;
    cv::Size before;
    cv::Size after;
    double limit;
};

class BeforeAfterComposerPictures : public BeforeAfterComposerTest, public ::testing::WithParamInterface<PictureCase> {};

TEST_P(BeforeAfterComposerPictures, PicturesFillTheirRectanglesAtTheBeforeSize)
{
    const PictureCase& c = GetParam();
    const cv::Mat before = rampPicture(c.before, false), after = rampPicture(c.after, true);
    const cv::Mat result = composer.beforeAfterImage(before, after, c.limit);
    const auto layout = BeforeAfterLayout::forPictureSize(c.before, c.limit);
    ASSERT_TRUE(layout);
    ASSERT_EQ(result.type(), CV_8UC4);
    ASSERT_EQ(result.size(), layout->outputSize);

    const cv::Mat afterShown = after(afterPictureSourceRect(after.size(), before.size()));
    const struct {
        const cv::Mat& picture;
        QBRect rect;
    } placed[] = {{before, layout->beforeRect}, {afterShown, layout->afterRect}};
    for (const auto& p : placed) {
        // The upper part: the caption sits in the bottom-right corner.
        cv::Rect region = innerPixels(p.rect, layout->scale, 2);
        region.height = region.height * 2 / 3;
        ASSERT_GT(region.area(), 0);
        const cv::Mat expected = expectedPicture(p.picture, p.rect, layout->scale, region);
        EXPECT_LT(meanAbsoluteDifference(result(region), expected), 1.5) << (&p.picture == &before ? "before" : "after");
        EXPECT_LT(cv::norm(result(region), expected, cv::NORM_INF), 8) << (&p.picture == &before ? "before" : "after");
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, BeforeAfterComposerPictures,
    ::testing::Values(
        // At full size; the after picture of another resolution scaled to the before's size.
        PictureCase{"after_other_resolution", {300, 450}, {200, 300}, 2048},
        // An after picture of another shape is cut to the before's shape, never distorted.
        PictureCase{"after_other_shape", {300, 450}, {200, 260}, 2048},
        // Shrunk to a limit, so every rectangle lands between pixels.
        PictureCase{"portrait_shrunk", {600, 900}, {600, 900}, 700},
        PictureCase{"landscape_shrunk", {900, 600}, {450, 330}, 777},
        PictureCase{"after_larger", {300, 300}, {640, 480}, 2048}),
    [](const auto& info) { return std::string(info.param.what); });

TEST_F(BeforeAfterComposerTest, BackgroundPatternShowsBetweenAndAroundThePictures)
{
    const cv::Mat tile = backgroundTile();
    ASSERT_FALSE(tile.empty());
    // 1000 × 1500 at full size: 22 units of margin, of which the shadows
    // take 7 at each side and 8 at the top.
    const cv::Mat result = composer.beforeAfterImage(rampPicture({1000, 1500}, false), rampPicture({1000, 1500}, true), 4096);
    ASSERT_EQ(result.size(), cv::Size(2066, 1544));
    const auto tileAt = [&](int x, int y) { return tile.at<cv::Vec4b>(y % tile.rows, x % tile.cols); };
    const cv::Rect clear[] = {
        {1030, 0, 7, 1544},  // between the pictures
        {0, 0, 2066, 13},    // above them
        {0, 0, 14, 1544},    // left of them
        {0, 1530, 2066, 14}, // below them
    };
    for (const cv::Rect& area : clear)
        for (int y = area.y; y < area.y + area.height; ++y)
            for (int x = area.x; x < area.x + area.width; ++x)
                ASSERT_LE(cv::norm(result.at<cv::Vec4b>(y, x), tileAt(x, y), cv::NORM_INF), 1) << x << "," << y;
}

TEST_F(BeforeAfterComposerTest, PictureRectanglesAreHolesInTheBackground)
{
    // Transparent photographs let through whatever is under them: nothing,
    // neither background nor the neighbour's shadow (a margin of 3 units is
    // narrower than a shadow).
    const cv::Mat clearPicture(200, 160, CV_8UC4, cv::Scalar(0, 0, 0, 0));
    const cv::Mat result = composer.beforeAfterImage(clearPicture, clearPicture, 2048);
    const auto layout = BeforeAfterLayout::forPictureSize(clearPicture.size(), 2048);
    ASSERT_TRUE(layout);
    for (const QBRect& rect : {layout->beforeRect, layout->afterRect}) {
        cv::Rect region = innerPixels(rect, layout->scale, 1);
        region.height /= 2;  // above the caption
        cv::Mat alpha;
        cv::extractChannel(result(region), alpha, 3);
        EXPECT_EQ(cv::countNonZero(alpha), 0);
    }
    cv::Mat alpha;
    cv::extractChannel(result(cv::Rect(0, 0, result.cols, 2)), alpha, 3);
    EXPECT_EQ(cv::countNonZero(alpha != 255), 0) << "the margin is opaque";
}

// With only the shadow strips among the resources the background is a flat
// grey, so how much of it shows measures the shadow exactly.
TEST(BeforeAfterComposerShadowTest, ShadowsDarkenTheBackgroundEvenlyAlongEachEdge)
{
    QBScopedTestDirectories directories;
    const auto shadowsOnly = directories.root() / "shadows";
    std::filesystem::create_directories(shadowsOnly);
    for (const char* name : {BeforeAfterPictures::kShadowTop, BeforeAfterPictures::kShadowBottom,
             BeforeAfterPictures::kShadowLeft, BeforeAfterPictures::kShadowRight}) {
        const std::string file = name;
        const auto path = QBResources::pathForResource(file.substr(0, file.rfind('.')), "png");
        ASSERT_TRUE(path) << name;
        std::filesystem::copy_file(*path, shadowsOnly / name);
    }
    cv::Mat result;
    {
        const QBScopedEnvironmentVariable resources("VELLORA_RESOURCE_DIR", shadowsOnly.string());
        const QBScopedEnvironmentVariable generated("VELLORA_GENERATED_RESOURCE_DIR", shadowsOnly.string());
        // Shrunk a little, so that every strip and every join of a strip's
        // parts lands between pixels.
        result = BeforeAfterComposer().beforeAfterImage(rampPicture({1000, 1500}, false), rampPicture({1000, 1500}, true), 2048);
    }
    ASSERT_EQ(result.size(), cv::Size(2048, 1530));
    const double grey = result.at<cv::Vec4b>(0, 0)[0];
    const auto transmitted = [&](int x, int y) {
        const cv::Vec4b out = result.at<cv::Vec4b>(y, x);
        return (out[0] + out[1] + out[2]) / (3 * grey);
    };
    // The before picture, in output pixels.
    const double scale = 2048.0 / 2066;
    const QBRect picture{22, 22, 1000, 1500};
    const int top = static_cast<int>(std::floor(picture.y * scale)) - 1;
    const int bottom = static_cast<int>(std::ceil(picture.maxY() * scale));
    const int left = static_cast<int>(std::floor(picture.x * scale)) - 1;
    const int right = static_cast<int>(std::ceil(picture.maxX() * scale));
    // Along each edge, one pixel out: clearly darker, and the same all along,
    // from inside the first cap across both joins into the last cap.
    const struct {
        const char* edge;
        bool alongX;
        int fixed;
    } edges[] = {{"top", true, top}, {"bottom", true, bottom}, {"left", false, left}, {"right", false, right}};
    for (const auto& e : edges) {
        SCOPED_TRACE(e.edge);
        const double from = (e.alongX ? picture.x : picture.y) + 4, to = (e.alongX ? picture.maxX() : picture.maxY()) - 4;
        double least = 1, most = 0;
        for (int t = static_cast<int>(std::ceil(from * scale)); t < static_cast<int>(std::floor(to * scale)); ++t) {
            const double v = e.alongX ? transmitted(t, e.fixed) : transmitted(e.fixed, t);
            least = std::min(least, v);
            most = std::max(most, v);
        }
        EXPECT_LT(most, 0.95) << "a shadow falls there";
        EXPECT_LT(most - least, 0.02) << "evenly";
    }
    // Where two strips meet at a corner the shadow is not doubled: the
    // corner pixel is no darker than the edges beside it.
    EXPECT_GE(transmitted(left, top), std::min(transmitted(100, top), transmitted(left, 100)) - 0.02);
    EXPECT_GE(transmitted(left, bottom), std::min(transmitted(100, bottom), transmitted(left, 1400)) - 0.02);
}

TEST_F(BeforeAfterComposerTest, CaptionsSitInTheBottomRightCorners)
{
    const CairoSurface beforeCaption = BeforeAfterPictures::load(BeforeAfterPictures::kBeforeCaption);
    const CairoSurface afterCaption = BeforeAfterPictures::load(BeforeAfterPictures::kAfterCaption);
    ASSERT_TRUE(beforeCaption && afterCaption);
    const cv::Mat before = rampPicture({600, 900}, false), after = rampPicture({600, 900}, true);
    const cv::Mat result = composer.beforeAfterImage(before, after, 2048);
    const auto layout = BeforeAfterLayout::forPictureSize(before.size(), 2048);
    ASSERT_TRUE(layout);
    const struct {
        const cv::Mat& picture;
        QBRect rect;
        cairo_surface_t* caption;
    } placed[] = {{before, layout->beforeRect, beforeCaption.get()}, {after, layout->afterRect, afterCaption.get()}};
    for (const auto& p : placed) {
        const QBRect captionRect = captionRectFromImageRect(p.rect,
            {double(cairo_image_surface_get_width(p.caption)), double(cairo_image_surface_get_height(p.caption))});
        const cv::Rect inside = innerPixels(captionRect, 1, 1);
        const cv::Mat plain = expectedPicture(p.picture, p.rect, 1, inside);
        EXPECT_GT(meanAbsoluteDifference(result(inside), plain), 10) << "the caption is drawn";
        // Just left of and just above it the picture is untouched.
        const cv::Rect left(inside.x - 6, inside.y, 3, inside.height), above(inside.x, inside.y - 6, inside.width, 3);
        for (const cv::Rect& beside : {left, above})
            EXPECT_LT(cv::norm(result(beside), expectedPicture(p.picture, p.rect, 1, beside), cv::NORM_INF), 3);
    }
}

TEST_F(BeforeAfterComposerTest, WorkerThreadsComposeTheSamePicture)
{
    const cv::Mat before = rampPicture({240, 320}, false), after = rampPicture({200, 300}, true);
    const cv::Mat onMain = composer.beforeAfterImage(before, after, 400);
    ASSERT_FALSE(onMain.empty());
    cv::Mat first, second;
    // Two at once: nothing is shared between calls.
    std::thread one([&] { first = composer.beforeAfterImage(before, after, 400); });
    std::thread two([&] { second = BeforeAfterComposer().beforeAfterImage(before, after, 400); });
    one.join();
    two.join();
    ASSERT_EQ(first.size(), onMain.size());
    ASSERT_EQ(second.size(), onMain.size());
    EXPECT_EQ(cv::norm(first, onMain, cv::NORM_INF), 0);
    EXPECT_EQ(cv::norm(second, onMain, cv::NORM_INF), 0);
}

TEST_F(BeforeAfterComposerTest, UnusablePicturesGiveNothingAndSaySo)
{
    const cv::Mat picture = rampPicture({40, 60}, false);
    const struct {
        const char* what;
        cv::Mat before, after;
        double limit;
    } cases[] = {
        {"no before", cv::Mat(), picture, 2048},
        {"no after", picture, cv::Mat(), 2048},
        {"floating point", cv::Mat(40, 60, CV_32FC4, cv::Scalar::all(0.5)), picture, 2048},
        {"no size", picture, picture, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QBLogCapture capture;
        EXPECT_TRUE(composer.beforeAfterImage(c.before, c.after, c.limit).empty());
        EXPECT_TRUE(capture.containsAtLeast(QBLogLevelError));
    }
}

TEST_F(BeforeAfterComposerTest, RgbAndGreyPicturesAreComposedAsRgba)
{
    cv::Mat rgb, grey;
    cv::cvtColor(rampPicture({90, 120}, false), rgb, cv::COLOR_RGBA2RGB);
    cv::cvtColor(rgb, grey, cv::COLOR_RGB2GRAY);
    const cv::Mat result = composer.beforeAfterImage(rgb, grey, 2048);
    ASSERT_EQ(result.type(), CV_8UC4);
    const auto layout = BeforeAfterLayout::forPictureSize(rgb.size(), 2048);
    ASSERT_TRUE(layout);
    const cv::Vec4b pixel = result.at<cv::Vec4b>(static_cast<int>(layout->afterRect.y) + 3, static_cast<int>(layout->afterRect.x) + 3);
    EXPECT_EQ(pixel[0], pixel[1]);
    EXPECT_EQ(pixel[1], pixel[2]);
    EXPECT_EQ(pixel[3], 255);
}

TEST_F(BeforeAfterComposerTest, TinyPicturesStillComposeWithTheirFrames)
{
    const cv::Mat result = composer.beforeAfterImage(rampPicture({3, 2}, false), rampPicture({3, 2}, true), 2048);
    EXPECT_EQ(result.size(), cv::Size(3, 4));
}

TEST(BeforeAfterComposerArtworkTest, MissingArtworkLeavesAPlainBackground)
{
    QBScopedTestDirectories directories;
    const auto empty = directories.root() / "empty";
    std::filesystem::create_directories(empty);
    cv::Mat result;
    QBLogCapture capture;
    {
        const QBScopedEnvironmentVariable resources("VELLORA_RESOURCE_DIR", empty.string());
        const QBScopedEnvironmentVariable generated("VELLORA_GENERATED_RESOURCE_DIR", empty.string());
        result = BeforeAfterComposer().beforeAfterImage(rampPicture({200, 300}, false), rampPicture({200, 300}, true), 2048);
    }
    ASSERT_FALSE(result.empty());
    EXPECT_TRUE(capture.contains(QBLogLevelWarning, "before-after-bg.png"));
    const cv::Vec4b corner = result.at<cv::Vec4b>(0, 0);
    EXPECT_EQ(corner[0], corner[1]);
    EXPECT_EQ(corner[1], corner[2]);
    EXPECT_EQ(corner[3], 255);
}

}  // namespace
