/*
 * Tests how QBPlatformImage decodes encoded bytes and how QBImage::createWithImage turns a
 * platform image into an 8-bit matrix. The checks cover EXIF orientation applied so the result is
 * upright, fitting to a box and to the device texture limit, 16-bit values and different alpha
 * channel orders, and damaged input refused with an error text. Test pictures come from the
 * QBTestPictures helpers. The fixture's QBScopedDevice gives every test a 4096 texture limit,
 * which a nested QBScopedDevice lowers to 2048 in one test.
 */
#include "common/QBKit/image/QBImage.h"
#include "common/QBKit/testing/QBTestEnvironment.h"
#include "common/QBKit/testing/QBTestPictures.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <limits>

namespace {

// NaN in a fit size leaves that side unconstrained.
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

std::shared_ptr<QBPlatformImage> decode(const std::vector<unsigned char>& bytes, std::string* error = nullptr)
{
    // The error pointer is optional; decoding failure gives a null image and fills the error text
    // when one is given.
    return QBPlatformImage::imageWithData(bytes.data(), bytes.size(), error);
}

double meanAbsoluteDifference(const cv::Mat& a, const cv::Mat& b)
{
    cv::Mat difference;
    cv::absdiff(a, b, difference);
    const cv::Scalar mean = cv::mean(difference);
    // Only the first three channels are averaged, so alpha differences do not count.
    return (mean[0] + mean[1] + mean[2]) / 3;
}

class QBImageLoadTest : public QBFileTest {
protected:
    QBScopedDevice device {4096};
};

TEST_F(QBImageLoadTest, EveryEXIFOrientationLoadsUpright)
{
    const cv::Mat upright = QBTestPictures::orientationChart(64, 48);
    cv::Mat uprightRGBA;
    cv::cvtColor(upright, uprightRGBA, cv::COLOR_RGB2RGBA);
    for (int exif = 1; exif <= 8; ++exif) {
        // The chart is stored turned or mirrored as EXIF value exif describes and then labelled
        // with that value, so loading must undo the turn to reach the upright chart.
        const auto bytes = QBTestPictures::jpeg(QBTestPictures::storedForEXIF(upright, exif), exif);
        auto picture = decode(bytes);
        ASSERT_TRUE(picture) << "EXIF " << exif;
        EXPECT_EQ(picture->orientation(), QBImageOrientationFromEXIF(exif));
        EXPECT_EQ(picture->size(), (QBSize {64, 48})) << "point size is as displayed, EXIF " << exif;
        // Both the alpha and the no-alpha path must apply the orientation, and both give four
        // channels.
        for (const bool forceNonAlpha : {true, false}) {
            auto image = QBImage::createWithImage(*picture, {2048, 2048}, forceNonAlpha);
            ASSERT_EQ(image->image.size(), cv::Size(64, 48)) << "EXIF " << exif;
            ASSERT_EQ(image->image.type(), CV_8UC4);
            // A mean error under 3 allows for JPEG loss while the picture must still match the
            // upright chart.
            EXPECT_LT(meanAbsoluteDifference(image->image, uprightRGBA), 3.0) << "EXIF " << exif;
        }
    }
}

TEST_F(QBImageLoadTest, FitSizesAndTextureLimits)
{
    const QBPlatformImage picture(cv::Mat(3000, 4000, CV_8UC4, cv::Scalar(10, 20, 30, 255)), QBImageAlphaNoneSkipLast);
    // 4000x3000 fits a 2048 box at factor 0.512, which gives 2048x1536.
    EXPECT_EQ(QBImage::createWithImage(picture, {2048, 2048}, true)->size, (QBSize {2048, 1536}));
    {
        QBScopedDevice small(2048);
        // A fit of {0, 0} asks for full resolution.
        EXPECT_EQ(QBImage::createWithImage(picture, {0, 0}, true)->size, (QBSize {4000, 3000}))
            << "full resolution ignores even the texture limit";
        // With default arguments, the 2048 texture limit applies. The sampled pixel keeps the
        // uniform colour, so scaling does not reorder channels.
        auto limited = QBImage::createWithImage(picture);
        EXPECT_EQ(limited->size, (QBSize {2048, 1536}));
        EXPECT_EQ(limited->image.at<cv::Vec4b>(100, 100), cv::Vec4b(10, 20, 30, 255));
    }
    const QBPlatformImage small(cv::Mat(300, 400, CV_8UC4, cv::Scalar::all(0)), QBImageAlphaNoneSkipLast);
    // A missing width leaves only the texture limit, so 400x300 keeps its size even though the
    // height asked is 100.
    EXPECT_EQ(QBImage::createWithImage(small, {NaN, 100}, true)->size, (QBSize {400, 300})) << "never enlarged";
}

TEST_F(QBImageLoadTest, RightOrientationTurnsTheStoredColumnsIntoRows)
{
    // Stored landscape, orientation right: the first upright row is the first
    // stored column read bottom to top.
    cv::Mat stored(2, 3, CV_8UC3);
    // Pixel (r, c) holds 10*c in red and 10*r in green, so each output pixel shows where it came
    // from.
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 3; ++c)
            stored.at<cv::Vec3b>(r, c) = cv::Vec3b(uchar(10 * c), uchar(10 * r), 0);
    const QBPlatformImage picture(stored, QBImageAlphaNone, QBImageOrientationRight);
    auto image = QBImage::createWithImage(picture, {0, 0}, true);
    // Turning right swaps the sides: 3 wide by 2 high becomes 2 by 3. Output (0,0) comes from
    // stored row 1, column 0, and (0,1) from row 0, column 0; alpha is added as 255.
    ASSERT_EQ(image->size, (QBSize {2, 3}));
    EXPECT_EQ(image->image.at<cv::Vec4b>(0, 0), cv::Vec4b(0, 10, 0, 255));
    EXPECT_EQ(image->image.at<cv::Vec4b>(0, 1), cv::Vec4b(0, 0, 0, 255));
}

TEST_F(QBImageLoadTest, PNGLayoutsLoadWithAndWithoutAlpha)
{
    struct Case {
        const char* name;
        cv::Mat pixels;  // R G B (A) order as written
        cv::Vec4b firstPixel;
    };
    // 16-bit values are scaled to 8 bits, so 65535 becomes 255.
    cv::Mat grey16(4, 4, CV_16UC1, cv::Scalar(65535));
    cv::Mat rgba16(4, 4, CV_16UC4, cv::Scalar(384, 640, 65535, 32768));
    const Case cases[] = {
        // Pictures without alpha take the way without alpha whatever is asked.
        {"grey 8", cv::Mat(4, 4, CV_8UC1, cv::Scalar(77)), {77, 77, 77, 255}},
        {"grey 16", grey16, {255, 255, 255, 255}},
        {"rgb 8", cv::Mat(4, 4, CV_8UC3, cv::Scalar(1, 2, 3)), {1, 2, 3, 255}},
        {"rgba 8", cv::Mat(4, 4, CV_8UC4, cv::Scalar(1, 2, 3, 128)), {1, 2, 3, 128}},
        // v / 256 rounded to the nearest integer: 384 → 2 (1.5), 640 → 2 (2.5, to even), 32768 → 128.
        {"rgba 16", rgba16, {2, 2, 255, 128}},
    };
    // Each case is written as a real PNG and decoded, then loaded once keeping alpha and once
    // forcing it away.
    for (const auto& c : cases) {
        auto picture = decode(QBTestPictures::png(c.pixels));
        ASSERT_TRUE(picture) << c.name;
        auto withAlpha = QBImage::createWithImage(*picture, {NaN, NaN}, false);
        ASSERT_EQ(withAlpha->image.type(), CV_8UC4) << c.name;
        EXPECT_EQ(withAlpha->image.at<cv::Vec4b>(3, 3), c.firstPixel) << c.name;

        auto opaque = QBImage::createWithImage(*picture, {NaN, NaN}, true);
        EXPECT_EQ(opaque->image.type(), CV_8UC4) << c.name;
        EXPECT_EQ(opaque->image.at<cv::Vec4b>(0, 0)[3], 255) << c.name << ": no alpha is read";
    }
}

TEST_F(QBImageLoadTest, OneAndThreeChannelsWithAnAlphaLayoutKeepTheirChannels)
{
    // An alpha-only single channel stays single-channel instead of being widened to RGBA.
    auto alphaOnly = QBImage::createWithImage(QBPlatformImage(cv::Mat(3, 2, CV_8UC1, cv::Scalar(9)), QBImageAlphaOnly));
    EXPECT_EQ(alphaOnly->image.type(), CV_8UC1);
    EXPECT_EQ(alphaOnly->size, (QBSize {2, 3}));
    // Three 16-bit channels under an alpha-last layout stay three 8-bit channels: 256, 512 and 768
    // divided by 256 give 1, 2 and 3.
    auto three = QBImage::createWithImage(QBPlatformImage(cv::Mat(3, 2, CV_16UC3, cv::Scalar(256, 512, 768)), QBImageAlphaLast));
    EXPECT_EQ(three->image.type(), CV_8UC3);
    EXPECT_EQ(three->image.at<cv::Vec3b>(2, 1), cv::Vec3b(1, 2, 3));
}

TEST_F(QBImageLoadTest, GreyAndAlphaBecomesRGBA)
{
    // A two-channel picture as a platform image may hold it (grey, then alpha).
    cv::Mat greyAlpha(2, 2, CV_16UC2, cv::Scalar(65535, 256 * 100 + 129));
    // Grey 65535 fills red, green and blue with 255. Alpha 25729 divided by 256 is about 100.5,
    // which rounds to 101.
    auto image = QBImage::createWithImage(QBPlatformImage(greyAlpha, QBImageAlphaLast), {NaN, NaN}, false);
    ASSERT_EQ(image->image.type(), CV_8UC4);
    EXPECT_EQ(image->image.at<cv::Vec4b>(1, 1), cv::Vec4b(255, 255, 255, 101));

    cv::Mat alphaGrey(2, 2, CV_8UC2, cv::Scalar(40, 200));
    // With alpha first, the first channel (40) is alpha and grey 200 fills all three colour
    // channels.
    auto first = QBImage::createWithImage(QBPlatformImage(alphaGrey, QBImageAlphaFirst), {NaN, NaN}, false);
    EXPECT_EQ(first->image.at<cv::Vec4b>(0, 0), cv::Vec4b(200, 200, 200, 40));

    cv::Mat argb(1, 1, CV_8UC4, cv::Scalar(9, 1, 2, 3));
    // Premultiplied alpha-first input is reordered to RGBA. Colours 1, 2 and 3 come back as they
    // were, not divided by alpha 9.
    auto reordered = QBImage::createWithImage(QBPlatformImage(argb, QBImageAlphaPremultipliedFirst), {NaN, NaN}, false);
    EXPECT_EQ(reordered->image.at<cv::Vec4b>(0, 0), cv::Vec4b(1, 2, 3, 9));
}

TEST_F(QBImageLoadTest, DamagedFilesGiveAClearErrorAndNoPicture)
{
    const auto good = QBTestPictures::jpeg(QBTestPictures::orientationChart(64, 48));
    // A valid 2x2 PNG whose header is edited to claim a huge size; it must be refused with a
    // message naming that size.
    std::vector<unsigned char> hugePNG = QBTestPictures::png(cv::Mat(2, 2, CV_8UC3, cv::Scalar::all(0)));
    // IHDR width and height at bytes 16..23: claim 100000 x 100000.
    for (int i : {16, 20}) {
        hugePNG[i] = 0x00; hugePNG[i + 1] = 0x01; hugePNG[i + 2] = 0x86; hugePNG[i + 3] = 0xA0;
    }
    const std::string text = "this is not a picture at all";
    struct Case {
        const char* name;
        std::vector<unsigned char> bytes;
        const char* errorPart;
    };
    const Case cases[] = {
        {"zero bytes", {}, "empty"},
        {"text", std::vector<unsigned char>(text.begin(), text.end()), "not a picture"},
        {"truncated JPEG", std::vector<unsigned char>(good.begin(), good.begin() + good.size() / 2), "JPEG"},
        {"corrupt JPEG header", std::vector<unsigned char>(good.begin(), good.begin() + 40), "JPEG"},
        {"PNG bomb", hugePNG, "100000 x 100000"},
    };
    // Each bad input must give a null image and an error text containing the expected phrase.
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(decode(c.bytes, &error)) << c.name;
        EXPECT_NE(error.find(c.errorPart), std::string::npos) << c.name << ": " << error;
    }
    std::string error;
    // A file that does not exist also fails, with a non-empty error.
    EXPECT_FALSE(QBPlatformImage::imageWithContentsOfFile(scratch() / "absent.jpg", &error));
    EXPECT_FALSE(error.empty());
}

}  // namespace
