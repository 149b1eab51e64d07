// What the window gets from a file: a fitted, opaque picture, or a sentence
// that tells the user why there is none.
#include "Vellora/app/VelloraPhotoLoader.h"

#include "QBKit/image/QBImage.h"
#include "QBKit/testing/QBTestEnvironment.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <gtest/gtest.h>

#include <fstream>
#include <unistd.h>

namespace {

// Fixture for the loader tests; the files they write are placed under scratch().
class VelloraPhotoLoaderTest : public QBFileTest {
protected:
    std::filesystem::path demo() const { return QBTestResourceDirectory() / "demo" / "astronaut.png"; }
    // Writes `bytes` exactly as given, in binary mode. The stream is a temporary that closes at
    // the end of its statement, so the file is complete before its path is returned.
    std::filesystem::path write(const std::string& name, const std::string& bytes) const
    {
        const auto path = scratch() / name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
};

TEST_F(VelloraPhotoLoaderTest, ThePhotographArrivesUprightOpaqueAndFittedToTheGivenLimit)
{
    QBScopedDevice device(4096);
    struct Case {
        double fit;
        int expectedSide;
    };
    // The portrait is 512 by 512. A limit of 1024 leaves it at 512, because it is never enlarged
    // to fill the limit. A limit of 200 fits it down to 200 on both sides.
    for (const Case& c : {Case {1024, 512}, Case {200, 200}}) {
        const VelloraPhotograph photograph = VelloraLoadPhotograph(demo(), {c.fit, c.fit});
        ASSERT_TRUE(photograph.image) << photograph.error;
        EXPECT_TRUE(photograph.error.empty());
        EXPECT_EQ(photograph.displayName, "astronaut.png");
        EXPECT_EQ(photograph.originalSize, (QBSize {512, 512}));
        const cv::Mat& pixels = photograph.image->image;
        EXPECT_EQ(pixels.cols, c.expectedSide);
        EXPECT_EQ(pixels.rows, c.expectedSide);
        ASSERT_EQ(pixels.type(), CV_8UC4);
        // Opaque, and the same picture: its centre holds the portrait's colours.
        std::vector<cv::Mat> channels;
        cv::split(pixels, channels);
        double minimumAlpha = 0;
        // minMaxLoc on the alpha plane gives its smallest value. A minimum of 255 means every
        // pixel is fully opaque.
        cv::minMaxLoc(channels[3], &minimumAlpha);
        EXPECT_EQ(minimumAlpha, 255);
        // The reference is the file read independently and converted to RGBA, with alpha 255, then
        // shrunk to the loaded size. A mean difference under 3 per channel value rules out a
        // flipped, rotated or channel-swapped picture.
        cv::Mat original = cv::imread(demo().string(), cv::IMREAD_COLOR);
        cv::cvtColor(original, original, cv::COLOR_BGR2RGBA);
        cv::Mat reference;
        cv::resize(original, reference, pixels.size(), 0, 0, cv::INTER_AREA);
        EXPECT_LT(cv::norm(pixels, reference, cv::NORM_L1) / double(pixels.total() * 4), 3.0);
    }
}

TEST_F(VelloraPhotoLoaderTest, AFileThatCannotBeShownSaysWhyInASentence)
{
    QBScopedDevice device(4096);
    // Encodes a flat 64 by 64 image in the given format and keeps only the first half of its
    // bytes, giving a file that starts like a valid picture but breaks off.
    auto halfOf = [](const char* extension) {
        std::vector<uchar> encoded;
        cv::imencode(extension, cv::Mat(64, 64, CV_8UC3, cv::Scalar(10, 200, 30)), encoded);
        return std::string(encoded.begin(), encoded.begin() + static_cast<long>(encoded.size() / 2));
    };
    // A folder named like a photograph, so the loader has to tell a directory from a file.
    std::filesystem::create_directories(scratch() / "Holiday.png");

    struct Case {
        std::filesystem::path path;
        std::string expected;
    };
    const Case cases[] = {
        {scratch() / "missing.jpg", "\u201Cmissing.jpg\u201D does not exist."},
        {scratch() / "Holiday.png", "\u201CHoliday.png\u201D is a folder, not a photograph."},
        {write("empty.jpg", ""), "\u201Cempty.jpg\u201D is empty."},
        {write("notes.png", "These are my notes, not a picture."), "\u201Cnotes.png\u201D is not a picture Vellora can read."},
        {write("cut.png", halfOf(".png")), "\u201Ccut.png\u201D is not a picture Vellora can read."},
        {write("cut.jpg", halfOf(".jpg")), "\u201Ccut.jpg\u201D cannot be read as a picture: "},
        {{}, "No photograph was given."},
    };
    for (const Case& c : cases) {
        const VelloraPhotograph photograph = VelloraLoadPhotograph(c.path, {1024, 1024});
        EXPECT_FALSE(photograph.image) << c.path;
        // rfind with position 0 is a prefix test. A message may go on past the expected words, as
        // the cut JPEG's does after its colon.
        EXPECT_EQ(photograph.error.rfind(c.expected, 0), 0u) << c.path << ": " << photograph.error;
    }
}

TEST_F(VelloraPhotoLoaderTest, AFileTheUserMayNotReadSaysSo)
{
    // The superuser is not stopped by permission bits, so the file would load and the error this
    // test checks would never come.
    if (geteuid() == 0)
        GTEST_SKIP() << "the superuser reads every file";
    QBScopedDevice device(4096);
    const auto path = scratch() / "private.png";
    std::filesystem::copy_file(demo(), path);
    // perms::none clears every read bit for owner, group and others.
    std::filesystem::permissions(path, std::filesystem::perms::none);
    const VelloraPhotograph photograph = VelloraLoadPhotograph(path, {1024, 1024});
    EXPECT_FALSE(photograph.image);
    EXPECT_EQ(photograph.error, "You do not have permission to read \u201Cprivate.png\u201D.");
}

}  // namespace
