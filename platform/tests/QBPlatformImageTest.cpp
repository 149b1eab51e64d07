/*
 * Checks QBPlatformImage on its own: the mapping between EXIF orientation numbers and
 * QBImageOrientation in both directions, the pixel properties a decoded JPEG and a 16-bit PNG
 * report, the target sizes each resize call computes along with the preset list, and that the PNG
 * and JPEG encoders write pixels upright. Decoding goes through imageWithData, while the resize
 * and encoder tests build images straight from OpenCV matrices.
 */
#include "common/QBKit/testing/QBTestEnvironment.h"
#include "common/QBKit/testing/QBTestPictures.h"
#include "platform/image/QBPlatformImage.h"

#include <gtest/gtest.h>

namespace {

TEST(QBPlatformImageTest, EXIFOrientationsMapOntoTheEnumeration)
{
    // Indexed by EXIF value minus one, for values 1 through 8.
    const QBImageOrientation expected[] = {QBImageOrientationUp, QBImageOrientationUpMirrored, QBImageOrientationDown,
        QBImageOrientationDownMirrored, QBImageOrientationLeftMirrored, QBImageOrientationRight,
        QBImageOrientationRightMirrored, QBImageOrientationLeft};
    for (int exif = 1; exif <= 8; ++exif) {
        EXPECT_EQ(QBImageOrientationFromEXIF(exif), expected[exif - 1]) << exif;
        // Mapping back must return the same number, so the two functions are inverse on 1 to 8.
        EXPECT_EQ(QBEXIFFromImageOrientation(expected[exif - 1]), exif);
    }
    // Values outside 1 to 8 fall back to Up.
    EXPECT_EQ(QBImageOrientationFromEXIF(0), QBImageOrientationUp);
    EXPECT_EQ(QBImageOrientationFromEXIF(9), QBImageOrientationUp);
}

TEST(QBPlatformImageTest, DecodedPropertiesDescribeTheStoredPixels)
{
    const cv::Mat chart = QBTestPictures::orientationChart(30, 20);
    // The chart is stored unturned with tag 6, so the stored pixels stay 30 wide while size()
    // reports the upright 20 x 30.
    auto jpeg = QBPlatformImage::imageWithData(QBTestPictures::jpeg(chart, 6).data(), QBTestPictures::jpeg(chart, 6).size());
    ASSERT_TRUE(jpeg);
    // A JPEG has no alpha, yet it decodes to four 8-bit components, 32 bits a pixel with the
    // fourth skipped, so 30 pixels take 120 bytes a row.
    EXPECT_EQ(jpeg->alphaInfo(), QBImageAlphaNoneSkipLast);
    EXPECT_EQ(jpeg->bitsPerComponent(), 8u);
    EXPECT_EQ(jpeg->bitsPerPixel(), 32u);
    EXPECT_EQ(jpeg->pixelWidth(), 30u);
    EXPECT_EQ(jpeg->bytesPerRow(), 120u);
    EXPECT_EQ(jpeg->orientation(), QBImageOrientationRight);
    EXPECT_EQ(jpeg->size(), (QBSize {20, 30}));

    // A 5 x 7 four-channel 16-bit PNG keeps 16 bits per component, 64 per pixel, with real alpha
    // last; having no orientation tag, it reads as Up.
    const auto png16 = QBTestPictures::png(cv::Mat(5, 7, CV_16UC4, cv::Scalar::all(1000)));
    auto png = QBPlatformImage::imageWithData(png16.data(), png16.size());
    ASSERT_TRUE(png);
    EXPECT_EQ(png->alphaInfo(), QBImageAlphaLast);
    EXPECT_EQ(png->bitsPerComponent(), 16u);
    EXPECT_EQ(png->bitsPerPixel(), 64u);
    EXPECT_EQ(png->orientation(), QBImageOrientationUp);
}

TEST(QBPlatformImageTest, ResizingOperationsComputeTargetSizes)
{
    // 1000 wide, 600 high, three channels and no alpha.
    const QBPlatformImage picture(cv::Mat(600, 1000, CV_8UC3, cv::Scalar(1, 2, 3)), QBImageAlphaNone);
    struct Case {
        const char* name;
        std::shared_ptr<QBPlatformImage> result;
        int width, height;
    };
    const Case cases[] = {
        {"to size", picture.resizeToSize({100.7, 50.2}, QBResizeQualityHigh, 2.0), 200, 100},
        {"maximal dimensions", picture.resizeWithMaximalDimensions({500, 500}, QBResizeQualityMedium, 1), 500, 300},
        {"maximal dimension enlarges", picture.resizeWithMaximalDimension(2000, QBResizeQualityLow, 1), 2000, 1200},
        {"minimal dimension", picture.resizeWithMinimalDimension(300, QBResizeQualityHigh, 1), 500, 300},
        {"factor", picture.resizeWithFactor(0.1, QBResizeQualityHigh, false), 100, 60},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(c.result) << c.name;
        EXPECT_EQ(int(c.result->pixelWidth()), c.width) << c.name;
        EXPECT_EQ(int(c.result->pixelHeight()), c.height) << c.name;
    }
    EXPECT_EQ(cases[0].result->size(), (QBSize {100, 50}));
    EXPECT_EQ(cases[4].result->alphaInfo(), QBImageAlphaLast) << "not opaque keeps an alpha channel";

    // The presets offered for a 1000 x 600 picture, of which Large is not one.
    EXPECT_EQ(picture.sizesForResizing(),
        (std::vector<QBImageSizePreset> {QBImageSizePresetSmall, QBImageSizePresetMedium, QBImageSizePresetFull}));
    auto shared = std::make_shared<QBPlatformImage>(picture);
    // A preset outside that list returns the same object and not a copy, which is why the picture
    // is held in a shared pointer.
    EXPECT_EQ(shared->resizeToSizePreset(QBImageSizePresetLarge).get(), shared.get()) << "not a preset that fits";
    EXPECT_EQ(shared->resizeToSizePreset(QBImageSizePresetSmall)->pixelWidth(), 320u);
}

TEST(QBPlatformImageTest, EncodersWriteUprightPictures)
{
    const cv::Mat chart = QBTestPictures::orientationChart(30, 20);
    // The chart is stored as EXIF 8 needs and tagged Left, so the encoders have to apply the
    // orientation themselves.
    const QBPlatformImage turned(QBTestPictures::storedForEXIF(chart, 8), QBImageAlphaNone, QBImageOrientationLeft);
    auto png = turned.pngData();
    ASSERT_TRUE(png);
    auto decoded = QBPlatformImage::imageWithData(png->data(), png->size());
    ASSERT_TRUE(decoded);
    // PNG is lossless, so the decoded pixels must equal the chart exactly, with no orientation
    // left to apply.
    EXPECT_EQ(cv::norm(decoded->pixels(), chart, cv::NORM_INF), 0);
    auto jpeg = turned.jpegData(0.9);
    ASSERT_TRUE(jpeg);
    // JPEG is lossy, so only its header is checked for the upright 30 x 20.
    EXPECT_EQ(QBPlatformImage::declaredPixelSize(jpeg->data(), jpeg->size()), cv::Size(30, 20));
}

}  // namespace
