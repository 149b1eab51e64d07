// Every image Filters names is among the resources and decodes, and the
// images that are data are fit for their use: gradients 256 texels wide,
// papers that keep dark below light (a toned picture is never solarised),
// curves that rise in every channel, and "Original" rows that change nothing.
#include "apps/Vellora/tools/filters/FiltersCatalogue.h"
#include "apps/Vellora/tools/filters/PostProcessingEffect.h"

#include "platform/storage/QBResources.h"

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>

#include <set>

namespace {

TEST(FiltersResourcesTest, EveryNamedImageIsAResourceAndDecodes)
{
    const auto names = FiltersCatalogue::allImageNames();
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), names.size()) << "no name twice";
    for (const auto& name : names) {
        SCOPED_TRACE(name);
        const auto dot = name.rfind('.');
        ASSERT_NE(dot, std::string::npos);
        const auto path = QBResources::pathForResource(name.substr(0, dot), name.substr(dot + 1));
        ASSERT_TRUE(path) << "missing";
        const cv::Mat image = cv::imread(path->string(), cv::IMREAD_UNCHANGED);
        EXPECT_FALSE(image.empty()) << "does not decode";
        EXPECT_FALSE(FiltersImages::load(name).empty());
    }
}

double luma(const cv::Vec4b& p)
{
    return 0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2];
}

TEST(FiltersResourcesTest, PapersKeepDarkBelowLightAndOriginalIsStraight)
{
    const auto& rows = FiltersCatalogue::paper();
    for (unsigned row = 0; row < rows.size(); ++row) {
        SCOPED_TRACE(rows[row].description);
        const cv::Mat gradient = FiltersImages::load(rows[row].gradient);
        ASSERT_EQ(gradient.size(), cv::Size(256, 1));
        for (int x = 1; x < 256; ++x)
            EXPECT_GE(luma(gradient.at<cv::Vec4b>(0, x)), luma(gradient.at<cv::Vec4b>(0, x - 1)) - 0.5) << x;
        // A paper that replaces the picture's colour spans dark to light; a
        // soft-light paper only leans the picture and stays near the middle.
        if (rows[row].blendingMode != FiltersBlendSoftLight)
            EXPECT_GT(luma(gradient.at<cv::Vec4b>(0, 255)) - luma(gradient.at<cv::Vec4b>(0, 0)), 150);
    }
    const cv::Mat straight = FiltersImages::load(rows[0].gradient);
    for (int x = 0; x < 256; ++x)
        EXPECT_EQ(straight.at<cv::Vec4b>(0, x), cv::Vec4b(x, x, x, 255));
}

TEST(FiltersResourcesTest, CurvesRiseInEveryChannelAndOriginalIsStraight)
{
    const auto& rows = FiltersCatalogue::lighting();
    for (unsigned row = 0; row < rows.size(); ++row) {
        SCOPED_TRACE(rows[row].description);
        const cv::Mat curve = FiltersImages::load(rows[row].gradient);
        ASSERT_EQ(curve.size(), cv::Size(256, 1));
        for (int x = 1; x < 256; ++x)
            for (int c = 0; c < 3; ++c)
                EXPECT_GE(curve.at<cv::Vec4b>(0, x)[c], curve.at<cv::Vec4b>(0, x - 1)[c]) << x << " channel " << c;
    }
    const cv::Mat straight = FiltersImages::load(rows[0].gradient);
    for (int x = 0; x < 256; ++x)
        EXPECT_EQ(straight.at<cv::Vec4b>(0, x), cv::Vec4b(x, x, x, 255));
}

TEST(FiltersResourcesTest, TheCataloguesHaveTheirRowsAndOriginalFirst)
{
    EXPECT_EQ(FiltersCatalogue::paper().size(), 31u);
    EXPECT_EQ(FiltersCatalogue::lighting().size(), 17u);
    EXPECT_EQ(FiltersCatalogue::lens().size(), 10u);
    EXPECT_EQ(FiltersCatalogue::texture().size(), 15u);
    EXPECT_STREQ(FiltersCatalogue::paper()[0].description, "Original");
    EXPECT_EQ(FiltersCatalogue::paper()[0].maximum, 0);
    // "Original" among the textures lays nothing over the picture.
    const cv::Mat none = FiltersImages::load(FiltersCatalogue::texture()[0].image);
    ASSERT_FALSE(none.empty());
    EXPECT_EQ(cv::mean(none)[3], 0) << "no texture is transparent";
}

}  // namespace
