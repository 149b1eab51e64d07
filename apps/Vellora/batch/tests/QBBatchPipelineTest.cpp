/*
 * Runs the batch pipeline end to end on a bundled demo image and on a text file with a JPEG name,
 * checking the reported size and written files, and that bad input comes back as an error result.
 */
#include "apps/Vellora/batch/QBBatchPipeline.h"

#include "common/QBKit/testing/QBTestEnvironment.h"

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>

#include <fstream>

namespace {

class QBBatchPipelineTest : public QBGLTest {};

TEST_F(QBBatchPipelineTest, DemonstrationPortraitGoesThroughThePipeline)
{
    const auto output = scratch() / "out";
    const auto result = QBRunBatchPipeline(QBTestResourceDirectory() / "demo" / "astronaut.png", output);
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(result.width, 512);
    EXPECT_EQ(result.height, 512);
    // Every path the pipeline reports as written must exist on disk.
    for (const auto& path : result.written)
        EXPECT_TRUE(std::filesystem::exists(path)) << path;
    const cv::Mat upright = cv::imread((output / "upright.png").string());
    const cv::Mat restored = cv::imread((output / "restored.jpg").string());
    ASSERT_EQ(upright.size(), restored.size());
    // imread loads three channels, so the L1 norm over total() over 3 is the mean absolute
    // difference per channel value; at 512 x 512 the sum must stay under 4 x 786432.
    EXPECT_LT(cv::norm(upright, restored, cv::NORM_L1) / upright.total() / 3, 4.0) << "JPEG tolerance";
}

TEST_F(QBBatchPipelineTest, ANonPictureIsReportedNotCrashedOn)
{
    // Plain text under a .jpg name, so only decoding can tell it is no picture.
    std::ofstream(scratch() / "notes.jpg") << "shopping list";
    const auto result = QBRunBatchPipeline(scratch() / "notes.jpg", scratch() / "out");
    EXPECT_FALSE(result.ok);
    EXPECT_NE(result.error.find("Cannot open"), std::string::npos) << result.error;
}

}  // namespace
