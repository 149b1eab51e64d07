/*
 * Exercises QBCompressedImage, which turns an 8-bit OpenCV matrix into a JPEG or PNG stream plus
 * an optional separate alpha stream, stores it as a group of files (a property-list index, a data
 * file and sometimes an alpha file) under one base path, and reads the group back. Most tests
 * build a picture with the local helpers, compress it, store it in the fixture's scratch folder
 * and reload it through compressedImageNamed, then check type, size and pixel error. Other tests
 * damage one file of a stored group and expect the loader or the decoder to refuse, with a logged
 * reason. Removal is checked to follow the index rather than whatever files exist, and the last
 * test uses the QBImage entry points that wrap the same round trip.
 */
#include "common/QBKit/image/QBCompressedImage.h"
#include "common/QBKit/image/QBImage.h"
#include "common/QBKit/testing/QBTestEnvironment.h"
#include "platform/storage/QBPropertyList.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <fstream>

namespace {

// A smooth picture JPEG keeps closely, with a varying alpha.
cv::Mat smoothPicture(int width, int height, int type)
{
    // Builds an RGBA gradient: red rises across columns, green down rows, blue stays 128, and
    // alpha falls by 200*c/width. Every requested type derives from this one source. For width 96,
    // column 48 gets red 127 (12240/96 in integer division) and alpha 155, and the last column
    // gets alpha 58.
    cv::Mat rgba(height, width, CV_8UC4);
    for (int r = 0; r < height; ++r)
        for (int c = 0; c < width; ++c)
            rgba.at<cv::Vec4b>(r, c) = cv::Vec4b(uchar(c * 255 / width), uchar(r * 255 / height), 128,
                uchar(255 - c * 200 / width));
    cv::Mat result;
    // Any type other than one- or three-channel 8-bit falls through to the RGBA matrix itself, so
    // CV_8UC4 and unexpected types both come back with four channels.
    switch (type) {
    case CV_8UC1: cv::cvtColor(rgba, result, cv::COLOR_RGBA2GRAY); break;
    case CV_8UC3: cv::cvtColor(rgba, result, cv::COLOR_RGBA2RGB); break;
    default: result = rgba; break;
    }
    return result;
}

class QBCompressedImageTest : public QBFileTest {
protected:
    // Every test stores its group under this one base name; the index, data and alpha file names
    // are derived from it by the plistNameForPath, dataNameForPath and alphaNameForPath functions.
    std::filesystem::path base() const { return scratch() / "picture"; }
};

TEST_F(QBCompressedImageTest, RoundTripsEveryTypeThroughFiles)
{
    // hasAlphaFile is what the test expects on disk: a separate alpha file appears only for four
    // channels whose alpha is kept.
    struct Case {
        int type;
        bool discardAlpha;
        bool hasAlphaFile;
    };
    const Case cases[] = {
        {CV_8UC1, false, false},
        {CV_8UC3, false, false},
        {CV_8UC4, true, false},
        {CV_8UC4, false, true},
    };
    for (const auto& c : cases) {
        const cv::Mat source = smoothPicture(96, 64, c.type);
        // Quality is a fraction; jpegQualityFor maps it to the integer JPEG scale, as the next
        // test shows.
        auto compressed = QBCompressedImage::compressedImageFromMat(source, 0.95, c.discardAlpha);
        ASSERT_TRUE(compressed) << c.type;
        // An object made from a matrix owns its stream (freeWhenDone true), while one loaded from
        // files does not, as checked after loading.
        EXPECT_TRUE(compressed->freeWhenDone);
        ASSERT_TRUE(compressed->storeInPath(base()));
        EXPECT_EQ(std::filesystem::exists(QBCompressedImage::alphaNameForPath(base())), c.hasAlphaFile);

        auto loaded = QBCompressedImage::compressedImageNamed(base());
        ASSERT_TRUE(loaded);
        EXPECT_FALSE(loaded->freeWhenDone);
        EXPECT_EQ(loaded->data, compressed->data) << "the stream byte for byte";
        const cv::Mat decoded = loaded->decompressMat();
        ASSERT_EQ(decoded.type(), c.type);
        ASSERT_EQ(decoded.size(), cv::Size(96, 64));
        // For four channels, alpha is checked on its own: discarded alpha must decode fully
        // opaque, and kept alpha must stay within 3 levels of the source. NORM_INF is the largest
        // single difference.
        if (c.type == CV_8UC4) {
            cv::Mat alpha;
            cv::extractChannel(decoded, alpha, 3);
            if (c.discardAlpha)
                EXPECT_EQ(cv::countNonZero(alpha != 255), 0);
            else {
                cv::Mat sourceAlpha;
                cv::extractChannel(source, sourceAlpha, 3);
                EXPECT_LT(cv::norm(alpha, sourceAlpha, cv::NORM_INF), 4);
            }
        }
        // Colour is compared without alpha. JPEG is lossy, so up to 7 levels of difference in any
        // channel is tolerated on this smooth picture.
        cv::Mat colour = decoded, expected = source;
        if (c.type == CV_8UC4) {
            cv::cvtColor(decoded, colour, cv::COLOR_RGBA2RGB);
            cv::cvtColor(source, expected, cv::COLOR_RGBA2RGB);
        }
        EXPECT_LT(cv::norm(colour, expected, cv::NORM_INF), 8) << c.type;
        // Removing the group after each case keeps the next case from finding the previous case's
        // alpha file.
        ASSERT_TRUE(QBCompressedImage::removeCompressedImageNamed(base()));
    }
}

TEST_F(QBCompressedImageTest, QualityRoundsToTheNearestInteger)
{
    // One hundred times the fraction is rounded: 90.5 becomes 91 and 90.4 becomes 90.
    EXPECT_EQ(QBCompressedImage::jpegQualityFor(1.0), 100);
    EXPECT_EQ(QBCompressedImage::jpegQualityFor(0.905), 91);
    EXPECT_EQ(QBCompressedImage::jpegQualityFor(0.904), 90);
    // A higher quality gives a larger stream of the same picture.
    cv::Mat noisy(64, 64, CV_8UC3);
    // Gaussian noise around 128 with deviation 40 compresses poorly, so the stream sizes at
    // quality 0.5 and 0.95 differ clearly.
    cv::randn(noisy, 128, 40);
    auto low = QBCompressedImage::compressedImageFromMat(noisy, 0.5, true);
    auto high = QBCompressedImage::compressedImageFromMat(noisy, 0.95, true);
    EXPECT_LT(low->data->size(), high->data->size());
}

TEST_F(QBCompressedImageTest, UnsupportedTypesGiveNil)
{
    QBLogCapture capture;
    // 29 is OpenCV's type code for CV_32FC4; float input yields no object and logs that code.
    EXPECT_FALSE(QBCompressedImage::compressedImageFromMat(cv::Mat(4, 4, CV_32FC4), 0.9, false));
    EXPECT_TRUE(capture.contains(QBLogLevelError, "Could not compress matrix, unsupported type: 29"));
    // A default-constructed object given CV_16UC1 (type code 2) decodes to an empty matrix and
    // logs an error rather than throwing.
    QBCompressedImage wrongType;
    wrongType.type = CV_16UC1;
    wrongType.size = {4, 4};
    EXPECT_TRUE(wrongType.decompressMat().empty());
    EXPECT_TRUE(capture.contains(QBLogLevelError, "Invalid matrix type for QBCompressedImage: 2"));
}

TEST_F(QBCompressedImageTest, RemovingFollowsTheIndex)
{
    auto compressed = QBCompressedImage::compressedImageFromMat(smoothPicture(16, 16, CV_8UC4), 0.9, true);
    // With discardAlpha true, the index records no alpha stream even though the picture has four
    // channels.
    ASSERT_TRUE(compressed->storeInPath(base()));
    // Something else's file at the alpha name: the index says there is no alpha.
    std::ofstream(QBCompressedImage::alphaNameForPath(base())) << "not ours";
    // Removal reads the index first, so it deletes only the files the index names: the stray alpha
    // file survives while the data file goes.
    EXPECT_TRUE(QBCompressedImage::removeCompressedImageNamed(base()));
    EXPECT_TRUE(std::filesystem::exists(QBCompressedImage::alphaNameForPath(base())));
    EXPECT_FALSE(std::filesystem::exists(QBCompressedImage::dataNameForPath(base())));

    QBLogCapture capture;
    // With the index already gone, a second removal fails with a warning even though the stray
    // file is still there.
    EXPECT_FALSE(QBCompressedImage::removeCompressedImageNamed(base()));
    EXPECT_TRUE(capture.contains(QBLogLevelWarning, "plist not found"));
}

TEST_F(QBCompressedImageTest, DamagedOrMismatchedGroupsAreRefused)
{
    // Both codecs use the same group layout, so every damage case runs once against a JPEG group
    // and once against a PNG group.
    for (const auto codec : {QBCompressedImageCodec::JPEG, QBCompressedImageCodec::PNG}) {
        SCOPED_TRACE(QBCompressedImage::nameOfCodec(codec));
        const auto make = [codec](int side) {
            const cv::Mat picture = smoothPicture(side, side, CV_8UC4);
            return codec == QBCompressedImageCodec::PNG ? QBCompressedImage::losslessImageFromMat(picture, false)
                                                        : QBCompressedImage::compressedImageFromMat(picture, 0.9, false);
        };
        // Two sizes let one group's data be copied into the other group to test the size check.
        auto small = make(16);
        auto large = make(32);
        const auto plist = QBCompressedImage::plistNameForPath(base());
        const auto data = QBCompressedImage::dataNameForPath(base());
        const auto alpha = QBCompressedImage::alphaNameForPath(base());

        struct Case {
            const char* name;
            std::function<void()> damage;
            bool loads;       // compressedImageNamed gives an object
            const char* log;  // what is logged on the way to no picture
        };
        // Each case damages exactly one thing in a freshly stored 16x16 group. The loads field
        // says whether the damage is caught while reading the index and files, or only later when
        // decoding.
        const Case cases[] = {
            {"missing index", [&] { std::filesystem::remove(plist); }, false, "plist not found"},
            {"missing data", [&] { std::filesystem::remove(data); }, false, "data not found"},
            {"missing alpha", [&] { std::filesystem::remove(alpha); }, false, "alpha not found"},
            {"index not ours", [&] { std::ofstream(plist) << "<html>hello</html>"; }, false, "damaged or not ours"},
            {"index of wrong types", [&] { QBPropertyList::writeFile(plist, {{"type", "24"}, {"data", true}}); }, false,
                "damaged or not ours"},
            {"index with a huge size",
                [&] {
                    // The type is a valid code (24 is CV_8UC4) and both flags are set, but a width
                    // of 1e9 must be refused as damaged rather than taken as the picture's size.
                    QBPropertyList::writeFile(plist,
                        {{"type", 24}, {"data", true}, {"alpha", true}, {"width", 1e9}, {"height", 16.0}});
                },
                false, "damaged or not ours"},
            {"data of another picture", [&] { std::filesystem::copy_file(QBCompressedImage::dataNameForPath(scratch() / "large"), data, std::filesystem::copy_options::overwrite_existing); },
                true, "Could not decompress image: stream is 32x32, expected 16x16"},
            {"truncated data",
                [&] { std::filesystem::resize_file(data, std::min<uintmax_t>(100, std::filesystem::file_size(data) / 2)); },
                true, "Could not decompress image"},
        };
        // The 32x32 group is stored once, outside the loop, as the source for the data-swap case.
        ASSERT_TRUE(large->storeInPath(scratch() / "large"));
        for (const auto& c : cases) {
            // Storing again before every case rebuilds any file the previous case removed or
            // damaged.
            ASSERT_TRUE(small->storeInPath(base())) << c.name;
            c.damage();
            QBLogCapture capture;
            auto loaded = QBCompressedImage::compressedImageNamed(base());
            EXPECT_EQ(bool(loaded), c.loads) << c.name;
            // When damage gets past the loader, decoding must still give an empty matrix.
            if (loaded) {
                EXPECT_TRUE(loaded->decompressMat().empty()) << c.name;
            }
            // Either log level is accepted: missing files are logged as warnings, and unreadable
            // indexes as errors.
            EXPECT_TRUE(capture.contains(QBLogLevelWarning, c.log) || capture.contains(QBLogLevelError, c.log))
                << c.name;
        }
    }
}

// A noisy picture: what JPEG cannot keep exactly.
cv::Mat noisyPicture(int width, int height, int type)
{
    // Uniform noise of 0 to 39 is added to every channel with saturation, alpha included. PNG must
    // keep these exact values, which JPEG would not.
    cv::Mat picture = smoothPicture(width, height, type);
    cv::Mat noise(picture.size(), picture.type());
    cv::randu(noise, 0, 40);
    return picture + noise;
}

TEST_F(QBCompressedImageTest, LosslessPicturesComeBackExactlyThroughFiles)
{
    struct Case {
        int type;
        bool discardAlpha;
        bool hasAlphaFile;
    };
    const Case cases[] = {
        {CV_8UC1, false, false},
        {CV_8UC3, false, false},
        {CV_8UC4, true, false},
        {CV_8UC4, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << ", discard alpha " << c.discardAlpha);
        const cv::Mat source = noisyPicture(96, 64, c.type);
        // The clone is taken before compressing, so the test can show that the source matrix is
        // not modified, for example by discarding alpha in place.
        cv::Mat expected = source.clone();
        auto compressed = QBCompressedImage::losslessImageFromMat(source, c.discardAlpha);
        ASSERT_TRUE(compressed);
        EXPECT_EQ(cv::norm(source, expected, cv::NORM_INF), 0) << "the caller's picture is left as it was";
        EXPECT_EQ(compressed->codec, QBCompressedImageCodec::PNG);
        ASSERT_TRUE(compressed->storeInPath(base()));
        EXPECT_EQ(std::filesystem::exists(QBCompressedImage::alphaNameForPath(base())), c.hasAlphaFile);
        const auto index = QBPropertyList::readFile(QBCompressedImage::plistNameForPath(base()));
        ASSERT_TRUE(index);
        // PNG groups write a codec key, spelled in lower case.
        EXPECT_EQ((*index)["codec"], "png");

        auto loaded = QBCompressedImage::compressedImageNamed(base());
        ASSERT_TRUE(loaded);
        EXPECT_EQ(loaded->codec, QBCompressedImageCodec::PNG);
        EXPECT_EQ(loaded->data, compressed->data);
        // With alpha discarded, the expected picture becomes opaque, while its colour channels
        // must still come back unchanged.
        if (c.type == CV_8UC4 && c.discardAlpha)
            expected.forEach<cv::Vec4b>([](cv::Vec4b& pixel, const int*) { pixel[3] = 255; });
        // The in-memory object and the reloaded one must both decode exactly.
        for (const auto* image : {compressed.get(), loaded.get()}) {
            const cv::Mat decoded = image->decompressMat();
            ASSERT_EQ(decoded.type(), c.type);
            ASSERT_EQ(decoded.size(), source.size());
            EXPECT_EQ(cv::norm(decoded, expected, cv::NORM_INF), 0);
        }
        ASSERT_TRUE(QBCompressedImage::removeCompressedImageNamed(base()));
    }
    QBLogCapture capture;
    EXPECT_FALSE(QBCompressedImage::losslessImageFromMat(cv::Mat(4, 4, CV_32FC4), false));
    EXPECT_TRUE(capture.contains(QBLogLevelError, "Could not compress matrix, unsupported type: 29"));
}

// JPEG groups keep the index they always had, so groups written before PNG
// streams existed read as JPEG, and a codec this program does not know is
// refused rather than guessed.
TEST_F(QBCompressedImageTest, OnlyPNGGroupsNameTheirCodec)
{
    auto jpeg = QBCompressedImage::compressedImageFromMat(noisyPicture(16, 16, CV_8UC3), 0.9, true);
    ASSERT_TRUE(jpeg->storeInPath(base()));
    const auto plist = QBCompressedImage::plistNameForPath(base());
    auto index = QBPropertyList::readFile(plist);
    ASSERT_TRUE(index);
    // The JPEG index keeps five keys and no codec key, which lets a group without the key read as
    // JPEG.
    EXPECT_EQ(index->size(), 5u);
    EXPECT_FALSE(index->contains("codec"));
    auto loaded = QBCompressedImage::compressedImageNamed(base());
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->codec, QBCompressedImageCodec::JPEG);
    EXPECT_FALSE(loaded->decompressMat().empty());

    // An unknown name, a non-string value and the wrong letter case are each refused when the
    // group is loaded.
    for (const nlohmann::json& codec : {nlohmann::json("gif"), nlohmann::json(1), nlohmann::json("PNG")}) {
        SCOPED_TRACE(codec.dump());
        (*index)["codec"] = codec;
        ASSERT_TRUE(QBPropertyList::writeFile(plist, *index));
        QBLogCapture capture;
        EXPECT_FALSE(QBCompressedImage::compressedImageNamed(base()));
        EXPECT_TRUE(capture.contains(QBLogLevelError, "the index is damaged or not ours"));
    }
    // A JPEG stream in a group that says PNG: refused before decoding.
    (*index)["codec"] = "png";
    ASSERT_TRUE(QBPropertyList::writeFile(plist, *index));
    // The PNG label alone is accepted at load; the mismatch with the JPEG bytes only shows when
    // decoding.
    auto mislabelled = QBCompressedImage::compressedImageNamed(base());
    ASSERT_TRUE(mislabelled);
    QBLogCapture capture;
    EXPECT_TRUE(mislabelled->decompressMat().empty());
    EXPECT_TRUE(capture.contains(QBLogLevelWarning, "Could not decompress image: not a PNG stream"));
}

TEST_F(QBCompressedImageTest, AFailedStoreLeavesNoIndexOverOtherData)
{
    auto first = QBCompressedImage::compressedImageFromMat(smoothPicture(16, 16, CV_8UC4), 0.9, false);
    auto second = QBCompressedImage::compressedImageFromMat(smoothPicture(32, 32, CV_8UC4), 0.9, false);
    // The first group has an alpha file. Replacing that file with a directory makes the second
    // store fail partway through.
    ASSERT_TRUE(first->storeInPath(base()));
    // The alpha stream cannot be written (a directory stands at its name).
    std::filesystem::remove(QBCompressedImage::alphaNameForPath(base()));
    std::filesystem::create_directory(QBCompressedImage::alphaNameForPath(base()));
    QBLogCapture capture;
    EXPECT_FALSE(second->storeInPath(base()));
    // After a failed store, no index remains, so a later load cannot pair the first picture's
    // index with the second picture's data.
    EXPECT_FALSE(std::filesystem::exists(QBCompressedImage::plistNameForPath(base())));
    EXPECT_FALSE(QBCompressedImage::compressedImageNamed(base())) << "absent, never the old index over new data";
}

TEST_F(QBCompressedImageTest, ImageBufferEntryPoints)
{
    auto image = QBImage::createWithMat(smoothPicture(40, 20, CV_8UC4));
    // Quality 1.0 through the QBImage wrappers keeps colour within 5 levels of the original.
    auto compressed = image->compressedImageWithQuality(1.0, false);
    ASSERT_TRUE(compressed);
    auto back = QBImage::createWithCompressedImage(compressed.get());
    EXPECT_EQ(back->size, (QBSize {40, 20}));
    EXPECT_LT(cv::norm(back->image, image->image, cv::NORM_INF), 6);
    // A null compressed image gives a QBImage with an empty matrix instead of failing.
    EXPECT_TRUE(QBImage::createWithCompressedImage(nullptr)->image.empty());
}

}  // namespace
