// The artwork the build draws: every picture the composer names is a
// resource and decodes; the shadow strips fit the places they are stretched
// into; the background repeats without a seam; the two captions match. And
// the application's export settings name this composer.
#include "apps/Vellora/export/BeforeAfterComposer.h"
#include "apps/Vellora/export/BeforeAfterLayout.h"
#include "apps/Vellora/export/BeforeAfterPictures.h"

#include "common/QBExport/QBExportSettings.h"
#include "platform/storage/QBResources.h"

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

namespace {

// The picture as B G R A, or empty when it is missing or does not decode.
cv::Mat readArtwork(const std::string& name)
{
    const auto dot = name.rfind('.');
    const auto path = QBResources::pathForResource(name.substr(0, dot), name.substr(dot + 1));
    if (!path)
        return {};
    return cv::imread(path->string(), cv::IMREAD_UNCHANGED);
}

cv::Mat alphaOf(const cv::Mat& bgra)
{
    cv::Mat alpha;
    cv::extractChannel(bgra, alpha, 3);
    return alpha;
}

TEST(BeforeAfterPicturesTest, EveryNamedPictureIsAResourceAndDecodes)
{
    for (const char* name : BeforeAfterPictures::kAllNames) {
        SCOPED_TRACE(name);
        const cv::Mat picture = readArtwork(name);
        ASSERT_FALSE(picture.empty()) << "missing or undecodable";
        EXPECT_EQ(picture.channels(), 4);
        EXPECT_TRUE(BeforeAfterPictures::load(name));
    }
}

TEST(BeforeAfterPicturesTest, ShadowStripsFitTheirPlacesAndLeaveTheCornersToOneStrip)
{
    const int cap = static_cast<int>(kBeforeAfterShadowCap);
    const int top = static_cast<int>(kBeforeAfterShadowTop), bottom = static_cast<int>(kBeforeAfterShadowBottom);
    const int side = static_cast<int>(kBeforeAfterShadowSide);
    const struct {
        const char* name;
        bool horizontal;
        int thickness;
    } strips[] = {{BeforeAfterPictures::kShadowTop, true, top}, {BeforeAfterPictures::kShadowBottom, true, bottom},
        {BeforeAfterPictures::kShadowLeft, false, side}, {BeforeAfterPictures::kShadowRight, false, side}};
    for (const auto& strip : strips) {
        SCOPED_TRACE(strip.name);
        const cv::Mat picture = readArtwork(strip.name);
        ASSERT_EQ(picture.channels(), 4);
        const cv::Mat alpha = alphaOf(picture);
        // One pixel per unit across; both caps and some middle along.
        EXPECT_EQ(strip.horizontal ? alpha.rows : alpha.cols, strip.thickness);
        const int length = strip.horizontal ? alpha.cols : alpha.rows;
        ASSERT_GT(length, 2 * cap);
        // The middle is the same all along, so stretching it changes nothing.
        const cv::Mat middle = strip.horizontal ? alpha.colRange(cap, length - cap) : alpha.rowRange(cap, length - cap);
        cv::Mat first = strip.horizontal ? middle.col(0) : middle.row(0);
        for (int i = 1; i < (strip.horizontal ? middle.cols : middle.rows); ++i)
            EXPECT_LE(cv::norm(first, strip.horizontal ? middle.col(i) : middle.row(i), cv::NORM_INF), 1) << i;
        double darkest = 0;
        cv::minMaxLoc(alpha, nullptr, &darkest);
        EXPECT_GT(darkest, 20) << "a visible shadow";
        EXPECT_LT(darkest, 200) << "a shadow, not a line";
        if (!strip.horizontal) {
            // The top and bottom strips are drawn over the corners; the
            // side strips must leave them clear or the corners darken twice.
            EXPECT_EQ(cv::countNonZero(alpha.rowRange(0, top)), 0);
            EXPECT_EQ(cv::countNonZero(alpha.rowRange(alpha.rows - bottom, alpha.rows)), 0);
        }
    }
}

TEST(BeforeAfterPicturesTest, BackgroundIsOpaqueNeutralAndRepeatsWithoutASeam)
{
    const cv::Mat tile = readArtwork(BeforeAfterPictures::kBackground);
    ASSERT_EQ(tile.type(), CV_8UC4);
    EXPECT_EQ(cv::countNonZero(alphaOf(tile) != 255), 0);
    const cv::Scalar mean = cv::mean(tile);
    EXPECT_LT(std::abs(mean[0] - mean[2]), 8) << "neutral, not coloured";
    // Across the tile's own edges the weave changes no more than between
    // neighbouring columns (rows) inside it.
    cv::Mat grey;
    cv::cvtColor(tile, grey, cv::COLOR_BGRA2GRAY);
    grey.convertTo(grey, CV_32F);
    const auto step = [](const cv::Mat& a, const cv::Mat& b) { return cv::norm(a, b, cv::NORM_L1) / a.total(); };
    double inside = 0;
    for (int x = 1; x < grey.cols; ++x)
        inside += step(grey.col(x - 1), grey.col(x));
    inside /= grey.cols - 1;
    EXPECT_LT(step(grey.col(grey.cols - 1), grey.col(0)), 2 * inside);
    double insideRows = 0;
    for (int y = 1; y < grey.rows; ++y)
        insideRows += step(grey.row(y - 1), grey.row(y));
    insideRows /= grey.rows - 1;
    EXPECT_LT(step(grey.row(grey.rows - 1), grey.row(0)), 2 * insideRows);
}

TEST(BeforeAfterPicturesTest, CaptionsMatchEachOtherAndReadWhiteOnAPlate)
{
    const cv::Mat before = readArtwork(BeforeAfterPictures::kBeforeCaption);
    const cv::Mat after = readArtwork(BeforeAfterPictures::kAfterCaption);
    ASSERT_EQ(before.type(), CV_8UC4);
    ASSERT_EQ(after.type(), CV_8UC4);
    // The same size, so both are drawn with letters of the same height.
    EXPECT_EQ(before.size(), after.size());
    for (const cv::Mat& caption : {before, after}) {
        EXPECT_EQ(caption.at<cv::Vec4b>(0, 0)[3], 0) << "rounded, transparent corners";
        cv::Mat white;
        cv::inRange(caption, cv::Scalar(235, 235, 235, 235), cv::Scalar(255, 255, 255, 255), white);
        EXPECT_GT(cv::countNonZero(white), caption.total() / 50) << "lettering";
    }
    EXPECT_GT(cv::norm(before, after, cv::NORM_L1), 0) << "different words";
}

// The settings the build scrambled from the application's source name this
// class, and once registered it is what they make.
TEST(BeforeAfterSettingsTest, BuiltSettingsMakeThisComposer)
{
    BeforeAfterComposer::registerClass();
    QBExportSettings settings;
    ASSERT_TRUE(settings.loadSettingsWithEncryptionKey(VELLORA_TEST_SETTINGS_KEY));
    EXPECT_EQ(settings.settings()["BeforeAfterComposer"]["ClassName"], BeforeAfterComposer::kClassName);
    EXPECT_TRUE(std::dynamic_pointer_cast<BeforeAfterComposer>(settings.beforeAfterComposer()));
}

}  // namespace
