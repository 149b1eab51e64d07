/*
 * Tests QBImage's geometry and sampling on matrices whose pixels encode their own coordinates. The
 * checks cover the scale factor for a fit box and texture limit, adopting a matrix by sharing,
 * copying, converting or cropping, cropping to normalized rectangles, rotations, flips and the
 * eight orientations, mirrored boundary sampling, writing files, and conversion to a platform
 * image. coordinateImage puts the column in red and the row in green, so after any transform the
 * top-left pixel shows which stored pixel landed there. Invalid arguments are expected to throw
 * QBInternalInconsistency.
 */
#include "common/QBKit/base/QBInternalInconsistency.h"
#include "common/QBKit/image/QBImage.h"
#include "common/QBKit/testing/QBTestEnvironment.h"

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <limits>

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// Each pixel holds its own column and row, so geometry shows in the values.
cv::Mat coordinateImage(int columns, int rows)
{
    // Blue is fixed at 7 and alpha at 255, so only red and green vary. The uchar cast wraps above
    // 255, so the pictures here stay at most 101 pixels wide.
    cv::Mat mat(rows, columns, CV_8UC4);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c)
            mat.at<cv::Vec4b>(r, c) = cv::Vec4b(uchar(c), uchar(r), 7, 255);
    return mat;
}

class QBImageTest : public QBFileTest {
protected:
    QBScopedDevice device {4096};
};

TEST_F(QBImageTest, ScaleFactorFitsLongestSidesAndNeverEnlarges)
{
    struct Case {
        QBSize image;
        QBSize fit;
        double expected;
    };
    // The expected factors are the fit box's longest side over the image's longest side, capped at
    // 1 and at the texture limit: 2048/4000 = 0.512, and with no box an 8000-wide picture gets
    // 4096/8000. A box missing its width applies only the texture limit.
    const Case cases[] = {
        {{4000, 3000}, {2048, 2048}, 2048.0 / 4000},
        {{4000, 3000}, {1024, 2048}, 2048.0 / 4000},  // longest sides only, whatever the box's orientation
        {{4000, 3000}, {NaN, NaN}, 1.0},              // no constraint and within the texture limit
        {{8000, 6000}, {NaN, NaN}, 4096.0 / 8000},
        {{4000, 3000}, {1000, NaN}, 1000.0 / 4000},   // only the height missing: the width fits
        {{1000, 800}, {NaN, 500}, 1.0},               // only the width missing: capped at 1, never enlarged
        {{8000, 6000}, {NaN, 500}, 4096.0 / 8000},
        {{500, 400}, {2048, 2048}, 1.0},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(QBImage::scaleFactorForTextureLimitWithImageSize(c.image, c.fit), c.expected)
            << c.image.width << "x" << c.image.height << " fit " << c.fit.width << "x" << c.fit.height;
}

TEST_F(QBImageTest, MatrixAdoptionCopiesConvertsOrShares)
{
    // Conversion to 8 bits is a saturating cast with no scaling: 300 becomes 255, 20 stays 20, and
    // 65535 becomes 255.
    cv::Mat sixteen(2, 3, CV_16UC3, cv::Scalar(300, 20, 65535));
    auto converted = QBImage::createWithMat(sixteen);
    EXPECT_EQ(converted->image.type(), CV_8UC3);
    EXPECT_EQ(converted->image.at<cv::Vec3b>(0, 0), cv::Vec3b(255, 20, 255)) << "saturates, scale 1";
    EXPECT_EQ(converted->size, (QBSize {3, 2}));

    cv::Mat shared(4, 4, CV_8UC4, cv::Scalar::all(1));
    // The second argument chooses between sharing the caller's buffer and copying it.
    auto sharing = QBImage::createWithMat(shared, false);
    EXPECT_EQ(sharing->image.data, shared.data);
    auto copying = QBImage::createWithMat(shared, true);
    EXPECT_NE(copying->image.data, shared.data);

    // The crop rectangle is normalized: 0.5 of 10 pixels starts at column 5 and takes 5 columns.
    auto cropped = QBImage::createWithMat(coordinateImage(10, 10), true, {0.5, 0.5, 0.5, 0.5});
    EXPECT_EQ(cropped->size, (QBSize {5, 5}));
    EXPECT_EQ(cropped->image.at<cv::Vec4b>(0, 0)[0], 5);
}

TEST_F(QBImageTest, CropToNormalizedRectangles)
{
    struct Case {
        QBRect rect;
        int x, y, width, height;
    };
    // On a 101-pixel side, 0.25 and 0.5 give 25.25 and 50.5, which come out as offset 25 and size
    // 50. The negative x is clipped to 0, which leaves 0.5 of the width.
    const Case cases[] = {
        {{0.25, 0.25, 0.5, 0.5}, 25, 25, 50, 50},
        {{0.5, 0.5, 0.9, 0.9}, 50, 50, 50, 50},     // clipped to the picture first
        {{0.1, 0.2, 0.001, 0.5}, 10, 20, 1, 50},    // thinner than a pixel: still one column
        {{-0.5, 0.0, 1.0, 1.0}, 0, 0, 50, 101},
    };
    for (const auto& c : cases) {
        auto image = QBImage::createWithMat(coordinateImage(101, 101));
        image->cropToNormalizedRect(c.rect);
        EXPECT_EQ(image->size, (QBSize {double(c.width), double(c.height)})) << c.rect.x << "," << c.rect.y;
        EXPECT_EQ(image->image.cols, c.width);
        EXPECT_EQ(image->image.at<cv::Vec4b>(0, 0), cv::Vec4b(uchar(c.x), uchar(c.y), 7, 255));
    }

    auto image = QBImage::createWithMat(coordinateImage(10, 10));
    // The null rectangle leaves the picture unchanged, while a zero width or a rectangle wholly
    // outside throws.
    image->cropToNormalizedRect(QBRect::null());
    EXPECT_EQ(image->size, (QBSize {10, 10}));
    EXPECT_THROW(image->cropToNormalizedRect({0, 0, 0, 1}), QBInternalInconsistency);
    EXPECT_THROW(image->cropToNormalizedRect({2, 2, 1, 1}), QBInternalInconsistency) << "nothing of it inside";
}

TEST_F(QBImageTest, RotationsTurnClockwise)
{
    auto image = QBImage::createWithMat(coordinateImage(3, 2));
    // Turning 90 degrees clockwise makes a 3x2 picture 2 wide and 3 high; output row 0 reads
    // stored column 0 from the bottom row up.
    image->rotateClockwiseWithAngle(90);
    ASSERT_EQ(image->size, (QBSize {2, 3}));
    // The first row is the first column read bottom to top.
    EXPECT_EQ(image->image.at<cv::Vec4b>(0, 0), cv::Vec4b(0, 1, 7, 255));
    EXPECT_EQ(image->image.at<cv::Vec4b>(0, 1), cv::Vec4b(0, 0, 7, 255));
    // Output row 2, column 1 holds stored column 2, row 0.
    EXPECT_EQ(image->image.at<cv::Vec4b>(2, 1), cv::Vec4b(2, 0, 7, 255));

    auto half = QBImage::createWithMat(coordinateImage(3, 2));
    half->rotateClockwiseWithAngle(180);
    EXPECT_EQ(half->size, (QBSize {3, 2}));
    // 180 degrees puts the stored bottom-right pixel (column 2, row 1) at the top left.
    EXPECT_EQ(half->image.at<cv::Vec4b>(0, 0), cv::Vec4b(2, 1, 7, 255));

    auto full = QBImage::createWithMat(coordinateImage(3, 2));
    full->rotateClockwiseWithAngle(270);
    // 270 degrees puts the stored top-right pixel at the top left.
    EXPECT_EQ(full->image.at<cv::Vec4b>(0, 0), cv::Vec4b(2, 0, 7, 255));

    auto mirrored = QBImage::createWithMat(coordinateImage(3, 2));
    mirrored->flipVertically();
    EXPECT_EQ(mirrored->image.at<cv::Vec4b>(0, 0), cv::Vec4b(2, 0, 7, 255)) << "mirrors about the vertical axis";
}

TEST_F(QBImageTest, OrientationTableAndInvalidValues)
{
    // Stored 3x2 picture; each orientation's upright top-left pixel and size.
    struct Case {
        long orientation;
        int columns;
        cv::Vec4b topLeft;
    };
    // Left, Right and their mirrored forms swap the sides, giving 2 columns; the Up and Down forms
    // keep 3.
    const Case cases[] = {
        {QBImageOrientationUp, 3, {0, 0, 7, 255}},
        {QBImageOrientationDown, 3, {2, 1, 7, 255}},
        {QBImageOrientationLeft, 2, {2, 0, 7, 255}},
        {QBImageOrientationRight, 2, {0, 1, 7, 255}},
        {QBImageOrientationUpMirrored, 3, {2, 0, 7, 255}},
        {QBImageOrientationDownMirrored, 3, {0, 1, 7, 255}},
        {QBImageOrientationLeftMirrored, 2, {0, 0, 7, 255}},
        {QBImageOrientationRightMirrored, 2, {2, 1, 7, 255}},
    };
    for (const auto& c : cases) {
        auto image = QBImage::createWithMat(coordinateImage(3, 2));
        image->transformMatForPortraitOrientation(c.orientation);
        EXPECT_EQ(image->image.cols, c.columns) << c.orientation;
        EXPECT_EQ(image->image.at<cv::Vec4b>(0, 0), c.topLeft) << c.orientation;
    }
    auto image = QBImage::createWithMat(coordinateImage(3, 2));
    try {
        // An orientation outside the table throws, and the message carries the value.
        image->transformMatForPortraitOrientation(8);
        FAIL() << "no exception";
    } catch (const QBInternalInconsistency& error) {
        EXPECT_STREQ(error.what(), "Invalid orientation given: 8");
    }
}

TEST_F(QBImageTest, SymmetricBoundaryAndPixelSampling)
{
    // Positions outside 0 to size-1 reflect about the edge pixel without repeating it: in a size
    // of 5, 5 maps to 3 and both -1 and 9 map to 1. Positions inside pass unchanged, fractional
    // ones included.
    EXPECT_FLOAT_EQ(QBImage::symmetricBoundaryConditionForLocation(5, 5), 3);
    EXPECT_FLOAT_EQ(QBImage::symmetricBoundaryConditionForLocation(-1, 5), 1);
    EXPECT_FLOAT_EQ(QBImage::symmetricBoundaryConditionForLocation(9, 5), 1);
    EXPECT_FLOAT_EQ(QBImage::symmetricBoundaryConditionForLocation(2.5f, 5), 2.5f);

    auto image = QBImage::createWithMat(coordinateImage(4, 3));
    // Samples are scaled to 0..1 by dividing by 255.
    EXPECT_EQ(image->pixelValueAtX(-1, 0, false), cv::Vec4f(1, 0, 7, 255) / 255.0f) << "mirrored into column 1";
    EXPECT_EQ(image->pixelValueAtX(0, 0, true), cv::Vec4f(0, 2, 7, 255) / 255.0f) << "GL row 0 is the last row";
    // Coordinates 3.9 and 1.2 give exactly column 3, row 1: the position is truncated, not rounded
    // or interpolated.
    EXPECT_EQ(image->pixelValueAtX(3.9f, 1.2f, false), cv::Vec4f(3, 1, 7, 255) / 255.0f);

    std::vector<cv::Vec4f> values {cv::Vec4f::all(9)};
    // The output vector is replaced with one value per point, dropping what it held before. Each
    // point's z (42 here) has no effect.
    image->pixelValues(values, std::vector<cv::Point3f> {{1, 1, 42}, {2, 0, 0}}, false);
    ASSERT_EQ(values.size(), 2u);
    EXPECT_EQ(values[0], cv::Vec4f(1, 1, 7, 255) / 255.0f);
    EXPECT_EQ(values[1], cv::Vec4f(2, 0, 7, 255) / 255.0f);

    auto grey = QBImage::createWithMat(cv::Mat(2, 2, CV_8UC1));
    // Sampling needs four channels, so a single-channel picture throws.
    EXPECT_THROW(grey->pixelValueAtX(0, 0, false), QBInternalInconsistency);
}

TEST_F(QBImageTest, WritesFilesAtomicallyInKnownFormatsOnly)
{
    auto image = QBImage::createWithMat(coordinateImage(40, 30));
    const auto png = scratch() / "out.png";
    const auto jpeg = scratch() / "out.jpg";
    const auto other = scratch() / "out.gif";
    ASSERT_TRUE(image->writeToPath(png, QBImageFormatPNG, 1.0));
    ASSERT_TRUE(image->writeToPath(jpeg, QBImageFormatJPEG, 0.9));
    // An unknown format number fails and leaves no file behind.
    EXPECT_FALSE(image->writeToPath(other, 2, 1.0));
    EXPECT_FALSE(std::filesystem::exists(other));

    // imread returns BGRA, so the file is converted before comparing; the PNG must match exactly.
    cv::Mat fromPNG = cv::imread(png.string(), cv::IMREAD_UNCHANGED);
    cv::cvtColor(fromPNG, fromPNG, cv::COLOR_BGRA2RGBA);
    EXPECT_EQ(cv::norm(fromPNG, image->image, cv::NORM_INF), 0);
    EXPECT_EQ(cv::imread(jpeg.string()).size(), cv::Size(40, 30));
    // A missing parent folder makes the write fail, and the directory scan checks that no write
    // left a .tmp file.
    EXPECT_FALSE(image->writeToPath(scratch() / "missing-folder" / "x.png", QBImageFormatPNG, 1.0));
    for (const auto& entry : std::filesystem::directory_iterator(scratch()))
        EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << "no temporary left behind";
}

TEST_F(QBImageTest, PlatformImageConversionKeepsLayout)
{
    auto rgba = QBImage::createWithMat(coordinateImage(5, 4));
    // A scale of 2 halves the point size: 5x4 pixels become 2.5x2 points.
    auto picture = rgba->uiImageWithScale(2.0);
    EXPECT_EQ(picture->alphaInfo(), QBImageAlphaLast);
    EXPECT_EQ(picture->bitsPerPixel(), 32u);
    EXPECT_EQ(picture->size(), (QBSize {2.5, 2}));
    EXPECT_NE(picture->bytes(), rgba->image.data) << "a copy of the pixels";

    auto grey = QBImage::createWithMat(cv::Mat(4, 5, CV_8UC1, cv::Scalar(3)));
    // A single channel converts to an 8-bit picture without alpha.
    EXPECT_EQ(grey->uiImage()->alphaInfo(), QBImageAlphaNone);
    EXPECT_EQ(grey->uiImage()->bitsPerPixel(), 8u);
}

}  // namespace
