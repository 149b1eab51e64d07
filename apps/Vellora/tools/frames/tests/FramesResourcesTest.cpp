// Every image Frames names is among the resources and decodes, and the
// images are fit for their use: frame images square with a transparent
// middle (the picture shows through), "Original" images that lay nothing
// over the picture, masks that pick one picture or the other, and a 2:1 logo.
#include "apps/Vellora/tools/filters/PostProcessingEffect.h"
#include "apps/Vellora/tools/frames/FramesCatalogue.h"

#include "platform/storage/QBResources.h"

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>

#include <set>

namespace {

TEST(FramesResourcesTest, EveryNamedImageIsAResourceAndDecodes)
{
    const auto names = FramesCatalogue::allImageNames();
    // 16 classic and 9 artistic frames, the empty one, 8 collages with their
    // masks, the empty mask, 26 + 8 + 1 buttons, the logo and no-texture.png.
    EXPECT_EQ(names.size(), 16u + 9 + 1 + 8 * 2 + 1 + 26 + 8 + 1 + 1);
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), names.size()) << "no name twice";
    for (const auto& name : names) {
        SCOPED_TRACE(name);
        const auto dot = name.rfind('.');
        ASSERT_NE(dot, std::string::npos);
        const auto path = QBResources::pathForResource(name.substr(0, dot), name.substr(dot + 1));
        ASSERT_TRUE(path) << "missing";
        EXPECT_FALSE(cv::imread(path->string(), cv::IMREAD_UNCHANGED).empty()) << "does not decode";
        EXPECT_FALSE(FiltersImages::load(name).empty());
    }
}

TEST(FramesResourcesTest, MaskNamesFollowTheirImages)
{
    EXPECT_EQ(FramesCatalogue::maskFromTextureName("frames-collage-03.png"), "frames-collage-03-mask.png");
    EXPECT_EQ(FramesCatalogue::maskFromTextureName("no-texture.png"), "no-texture-mask.png");
    EXPECT_EQ(FramesCatalogue::maskFromTextureName("some/folder/a.b.jpg"), "a.b-mask.png");
}

TEST(FramesResourcesTest, FramesAreSquareWithTheirMiddleClear)
{
    for (const auto* rows : {&FramesCatalogue::classic(), &FramesCatalogue::artistic()})
        for (const auto& row : *rows) {
            SCOPED_TRACE(row.image);
            const cv::Mat frame = FiltersImages::load(row.image);
            ASSERT_FALSE(frame.empty());
            EXPECT_EQ(frame.cols, frame.rows);
            const int s = frame.cols;
            // The middle (inside the corners' thirds) shows the picture.
            const cv::Rect middle(s / 3, s / 3, s / 3, s / 3);
            EXPECT_EQ(cv::mean(frame(middle))[3], 0);
            // The outermost ring is frame, except for the empty one.
            const double edge = cv::mean(frame(cv::Rect(s / 2, 0, 8, 2)))[3];
            if (row.image == std::string("frames-empty.png")) {
                EXPECT_EQ(cv::mean(frame)[3], 0);
            } else {
                EXPECT_GT(edge, 200);
            }
        }
}

TEST(FramesResourcesTest, CollageMasksPickOnePictureOnEachSide)
{
    const cv::Mat empty = FiltersImages::load("no-texture-mask.png");
    ASSERT_FALSE(empty.empty());
    EXPECT_EQ(cv::mean(empty), cv::Scalar(0, 0, 0, 0)) << "no collage: the edited picture, unmoved, no border";
    for (unsigned row = 1; row < FramesCatalogue::collage().size(); ++row) {
        const std::string image = FramesCatalogue::collage()[row].image;
        SCOPED_TRACE(image);
        const cv::Mat mask = FiltersImages::load(FramesCatalogue::maskFromTextureName(image));
        ASSERT_FALSE(mask.empty());
        // Roughly half before, half after; a border everywhere.
        EXPECT_NEAR(cv::mean(mask)[0] / 255, 0.5, 0.05);
        EXPECT_EQ(cv::mean(mask)[3], 255);
        const cv::Mat divider = FiltersImages::load(image);
        EXPECT_GT(cv::mean(divider)[3], 0) << "a divider";
    }
}

TEST(FramesResourcesTest, TheLogoIsTwiceAsWideAsHigh)
{
    const cv::Mat logo = FiltersImages::load(FramesCatalogue::kCollageLogo);
    ASSERT_FALSE(logo.empty());
    EXPECT_EQ(logo.cols, 2 * logo.rows);
    EXPECT_GT(cv::mean(logo)[3], 20);
}

}  // namespace
