// A camera frame made into the photograph the editor loads: the picture as
// taken, the metadata a camera writes, and the position only when known.
#include "apps/Vellora/app/VelloraCameraCapture.h"

#include "platform/image/QBPlatformImage.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// The frame's time in local time, as the metadata should say it.
std::string localStamp(std::time_t when)
{
    // localtime_r writes into the caller's struct, and the format is the colon-separated,
    // zone-less form the Exif date uses.
    std::tm local {};
    localtime_r(&when, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y:%m:%d %H:%M:%S", &local);
    return text;
}

}  // namespace

TEST(VelloraCameraCapture, FrameBecomesAPhotographToKeepWithCameraMetadata)
{
    QBLocationFix fix;
    fix.latitude = 59.3293;
    fix.longitude = 18.0686;
    fix.horizontalAccuracy = 20;
    fix.timestamp = 1700000000;
    struct Case {
        const char* name;
        std::optional<QBLocationFix> location;
    };
    const Case cases[] = {{"no position", std::nullopt}, {"with a position", fix}};
    const std::time_t takenAt = 1765753500;
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        // A 160 by 120 frame (cv::Mat takes rows, then cols) whose left half holds one colour and
        // right half another, so a mirror, a transpose or a channel swap shows up below.
        cv::Mat rgba(120, 160, CV_8UC4, cv::Scalar(200, 40, 10, 255));
        rgba(cv::Rect(80, 0, 80, 120)).setTo(cv::Scalar(10, 40, 200, 255));
        const auto photo = VelloraCameraCapture::photo(rgba, "Test Camera (back)", takenAt, test.location);
        EXPECT_TRUE(photo.keepInPhotoLibrary);
        // The photograph carries the decoded image and no encoded file bytes.
        EXPECT_TRUE(photo.bytes.empty());
        ASSERT_TRUE(photo.image);
        const cv::Mat upright = photo.image->uprightRGBA();
        ASSERT_EQ(upright.size(), cv::Size(160, 120));
        // at() takes row, then column: column 20 lies in the left half and column 140 in the
        // right, and both must come back exactly as written.
        EXPECT_EQ(upright.at<cv::Vec4b>(60, 20), cv::Vec4b(200, 40, 10, 255));
        EXPECT_EQ(upright.at<cv::Vec4b>(60, 140), cv::Vec4b(10, 40, 200, 255));

        const auto& metadata = photo.metadata;
        // Orientation 1 says the pixels are stored upright.
        EXPECT_EQ(metadata["Orientation"], 1);
        EXPECT_EQ(metadata["{TIFF}"]["Model"], "Test Camera (back)");
        EXPECT_EQ(metadata["{Exif}"]["DateTimeOriginal"], localStamp(takenAt));
        EXPECT_EQ(metadata["{Exif}"]["PixelXDimension"], 160);
        EXPECT_EQ(metadata["{Exif}"]["PixelYDimension"], 120);
        // The GPS dictionary is present exactly when a position was passed.
        EXPECT_EQ(metadata.contains("{GPS}"), test.location.has_value());
        if (test.location) {
            // Reads the position back out of the written metadata, so a round trip proves the GPS
            // entries are well formed.
            const auto back = QBImageLocation::imageLocation(metadata);
            ASSERT_TRUE(back);
            EXPECT_NEAR(back->latitude, 59.3293, 1e-6);
            EXPECT_NEAR(back->longitude, 18.0686, 1e-6);
        }
    }
}
