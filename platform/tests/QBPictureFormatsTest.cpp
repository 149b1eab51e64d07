// Photographs in every format the decoders take: orientation honoured the
// same way in each, alpha kept straight, damaged streams refused, and no
// picture decoded beyond the decoding budget.
#include "common/QBKit/testing/QBTestEnvironment.h"
#include "common/QBKit/testing/QBTestPictures.h"
#include "platform/image/QBPictureHeader.h"
#include "platform/image/QBPlatformImage.h"

#include <exiv2/exiv2.hpp>
#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <turbojpeg.h>

#include <cstring>
#include <string>

namespace {

using Bytes = std::vector<unsigned char>;

// Encodes an RGB or RGBA matrix with OpenCV, which expects BGR(A) channel order, so the channels
// are swapped first and a four-channel input keeps its alpha. A failed encode is recorded as a
// test failure and yields an empty buffer, since EXPECT rather than ASSERT lets the function still
// return a value.
Bytes encode(const std::string& extension, const cv::Mat& rgbOrRGBA, std::vector<int> parameters = {})
{
    cv::Mat bgr;
    cv::cvtColor(rgbOrRGBA, bgr, rgbOrRGBA.channels() == 4 ? cv::COLOR_RGBA2BGRA : cv::COLOR_RGB2BGR);
    Bytes bytes;
    EXPECT_TRUE(cv::imencode(extension, bgr, bytes, parameters)) << extension;
    return bytes;
}

// The same file with an EXIF orientation tag, written by Exiv2.
Bytes withOrientation(const Bytes& bytes, int exif)
{
    // The file is opened in memory and the factory picks the format from the bytes, so this one
    // helper serves PNG, WebP and TIFF alike.
    auto image = Exiv2::ImageFactory::open(bytes.data(), static_cast<long>(bytes.size()));
    image->readMetadata();
    Exiv2::ExifData data = image->exifData();
    // Any orientation already present is overwritten, stored as a 16-bit value under the standard
    // EXIF key.
    data["Exif.Image.Orientation"] = static_cast<uint16_t>(exif);
    image->setExifData(data);
    // writeMetadata rewrites the image inside the image's own memory io, so the result is read
    // back from that io and not from the input bytes.
    image->writeMetadata();
    Exiv2::BasicIo& io = image->io();
    // Reading from offset 0, whatever position writing left, returns the whole rewritten file.
    io.seek(0, Exiv2::BasicIo::beg);
    Exiv2::DataBuf buffer = io.read(static_cast<long>(io.size()));
    return Bytes(buffer.pData_, buffer.pData_ + buffer.size_);
}

// A baseline TIFF, uncompressed, one strip, little-endian: enough to set the
// tags the decoders' behaviour hangs on.
Bytes tiff(const cv::Mat& pixels, int orientation, int extraSamples, int declaredWidth = 0, int declaredHeight = 0)
{
    // Declared width and height of zero mean the real size. Non-zero values go only into the
    // width, height and rows-per-strip tags, while the strip byte count and the data stay those of
    // the real pixels, which is how a file can claim far more pixels than it holds.
    const int channels = pixels.channels();
    const uint32_t width = declaredWidth ? declaredWidth : pixels.cols, height = declaredHeight ? declaredHeight : pixels.rows;
    struct Tag { uint16_t tag, type; uint32_t count, value; };
    // Entries are listed in ascending tag order, as a TIFF directory needs, and the ExtraSamples
    // tag appended below keeps that order. The values of tags 258 and 273 are placeholders filled
    // in once the offsets are known. Photometric is RGB for three or more channels and BlackIsZero
    // otherwise.
    std::vector<Tag> tags = {{256, 4, 1, width}, {257, 4, 1, height}, {258, 3, uint32_t(channels), 0}, {259, 3, 1, 1},
        {262, 3, 1, channels >= 3 ? 2u : 1u}, {273, 4, 1, 0}, {274, 3, 1, uint32_t(orientation)},
        {277, 3, 1, uint32_t(channels)}, {278, 4, 1, height}, {279, 4, 1, uint32_t(pixels.total() * pixels.elemSize())},
        {284, 3, 1, 1}};
    // Tests pass 2 here for unassociated alpha and 1 for associated, premultiplied alpha.
    if (extraSamples)
        tags.push_back({338, 3, 1, uint32_t(extraSamples)});
    // The directory holds a 2-byte entry count, 12 bytes per entry and a 4-byte next offset. With
    // 11 tags that is 2 + 132 + 4 = 138 bytes, so the bits-per-sample array starts at 146 and, for
    // three channels, the pixel data at 152.
    const uint32_t ifdSize = 2 + 12 * uint32_t(tags.size()) + 4;
    const uint32_t bitsOffset = 8 + ifdSize, dataOffset = bitsOffset + 2 * channels;
    for (auto& tag : tags) {
        if (tag.tag == 258)
            tag.value = channels <= 2 ? (8u | (channels == 2 ? 8u << 16 : 0u)) : bitsOffset;
        if (tag.tag == 273)
            tag.value = dataOffset;
    }
    // Little-endian header whose first directory is at offset 8, directly after it.
    Bytes out = {'I', 'I', 42, 0, 8, 0, 0, 0};
    const auto put16 = [&](uint32_t v) { out.push_back(v & 0xff); out.push_back((v >> 8) & 0xff); };
    const auto put32 = [&](uint32_t v) { put16(v & 0xffff); put16(v >> 16); };
    put16(uint16_t(tags.size()));
    for (const auto& tag : tags) {
        put16(tag.tag);
        put16(tag.type);
        put32(tag.count);
        // A single SHORT takes the first two bytes of the value field, padded with zero. Every
        // other entry writes its 32-bit value little-endian, which also puts two packed shorts in
        // order.
        if (tag.type == 3 && tag.count == 1) {
            put16(tag.value);
            put16(0);
        } else {
            put32(tag.value);
        }
    }
    // A zero next-directory offset ends the chain.
    put32(0);
    // The bits-per-sample array is written for every channel count, even when the tag holds its
    // values inline, because dataOffset always counts these 2 * channels bytes.
    for (int c = 0; c < channels; ++c)
        put16(8);
    // Cloning gives a continuous matrix, so the pixel bytes copy as one range with no row padding
    // in between.
    const cv::Mat continuous = pixels.clone();
    out.insert(out.end(), continuous.data, continuous.data + continuous.total() * continuous.elemSize());
    return out;
}

cv::Mat upright(const QBPlatformImage& picture)
{
    // Alpha is dropped so the decoder's upright output compares directly with the RGB chart.
    cv::Mat rgba = picture.uprightRGBA();
    cv::Mat rgb;
    cv::cvtColor(rgba, rgb, cv::COLOR_RGBA2RGB);
    return rgb;
}

TEST(QBPictureFormatsTest, EveryFormatThatCarriesAnOrientationComesOutUpright)
{
    // For every format and each of the eight EXIF orientations, the chart is stored as that tag
    // needs, and the decoded upright result must match the chart exactly, or within 12 levels for
    // lossy JPEG.
    const cv::Mat chart = QBTestPictures::orientationChart(40, 24);
    const struct {
        const char* name;
        std::function<Bytes(const cv::Mat& stored, int exif)> make;
        double tolerance;
    } formats[] = {
        {"JPEG", [](const cv::Mat& stored, int exif) { return QBTestPictures::jpeg(stored, exif); }, 12},
        {"PNG", [](const cv::Mat& stored, int exif) { return withOrientation(encode(".png", stored), exif); }, 0},
        {"WebP", [](const cv::Mat& stored, int exif) {
             // A quality above 100 makes OpenCV's WebP encoder lossless, which is why a tolerance
             // of 0 holds.
             return withOrientation(encode(".webp", stored, {cv::IMWRITE_WEBP_QUALITY, 101}), exif);
         }, 0},
        {"TIFF written by OpenCV", [](const cv::Mat& stored, int exif) { return withOrientation(encode(".tiff", stored), exif); }, 0},
        {"TIFF with its own orientation tag", [](const cv::Mat& stored, int exif) { return tiff(stored, exif, 0); }, 0},
    };
    for (const auto& format : formats) {
        for (int exif = 1; exif <= 8; ++exif) {
            SCOPED_TRACE(std::string(format.name) + ", orientation " + std::to_string(exif));
            // The stored pixels differ from the chart for every tag but 1, so only a decoder that
            // applies the tag recovers the chart.
            const Bytes bytes = format.make(QBTestPictures::storedForEXIF(chart, exif), exif);
            std::string error;
            auto picture = QBPlatformImage::imageWithData(bytes.data(), bytes.size(), &error);
            ASSERT_TRUE(picture) << error;
            const cv::Mat result = upright(*picture);
            // For orientations 5 to 8 the stored pixels are transposed, so this size check alone
            // shows whether the quarter turn was applied.
            ASSERT_EQ(result.size(), chart.size());
            EXPECT_LE(cv::norm(result, chart, cv::NORM_INF), format.tolerance);
        }
    }
}

TEST(QBPictureFormatsTest, AlphaComesOutStraightInEveryFormat)
{
    // An 8 x 6 picture whose left four columns are opaque and whose right four have alpha 128, so
    // premultiplying or dropping alpha would change the right half.
    cv::Mat rgba(6, 8, CV_8UC4, cv::Scalar(200, 100, 40, 128));
    rgba(cv::Rect(0, 0, 4, 6)).setTo(cv::Scalar(20, 220, 120, 255));
    // The same colours stored premultiplied, for a TIFF that says so.
    cv::Mat premultiplied = rgba.clone();
    premultiplied.forEach<cv::Vec4b>([](cv::Vec4b& p, const int*) {
        for (int c = 0; c < 3; ++c)
            p[c] = static_cast<uchar>((p[c] * p[3] + 127) / 255);
    });
    const struct {
        const char* name;
        Bytes bytes;
    } cases[] = {
        {"PNG", encode(".png", rgba)},
        {"TIFF written by OpenCV", encode(".tiff", rgba)},
        {"TIFF, unassociated alpha", tiff(rgba, 1, 2)},
        {"TIFF, associated (premultiplied) alpha", tiff(premultiplied, 1, 1)},
    };
    // Every case must report alpha last and return straight colours, including the premultiplied
    // TIFF, whose stored values the decoder has to divide back.
    for (const auto& example : cases) {
        SCOPED_TRACE(example.name);
        auto picture = QBPlatformImage::imageWithData(example.bytes.data(), example.bytes.size());
        ASSERT_TRUE(picture);
        EXPECT_EQ(picture->alphaInfo(), QBImageAlphaLast);
        const cv::Mat result = picture->uprightRGBA();
        ASSERT_EQ(result.size(), rgba.size());
        EXPECT_LE(cv::norm(result, rgba, cv::NORM_INF), 2);
    }
}

// A CMYK JPEG as Adobe applications write it (inverted values).
Bytes cmykJPEG(int width, int height)
{
    cv::Mat cmyk(height, width, CV_8UC4, cv::Scalar(255, 0, 255, 255));  // no cyan, full magenta ink inverted
    // Each pixel gets C = 7x, M = 5y, Y = 3(x + y) and K = 200, cast to uchar so values past 255
    // wrap; at column 20, row 10 none of them wrap.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            cmyk.at<cv::Vec4b>(y, x) = cv::Vec4b(uchar(x * 7), uchar(y * 5), uchar((x + y) * 3), 200);
    tjhandle handle = tjInitCompress();
    unsigned char* out = nullptr;
    unsigned long length = 0;
    // TurboJPEG stores the four channels as given, at 4:4:4 and quality 95, allocating the output
    // that tjFree releases.
    EXPECT_EQ(tjCompress2(handle, cmyk.data, width, int(cmyk.step[0]), height, TJPF_CMYK, &out, &length, TJSAMP_444, 95, 0), 0);
    Bytes bytes(out, out + length);
    tjFree(out);
    tjDestroy(handle);
    return bytes;
}

TEST(QBPictureFormatsTest, ATruncatedJPEGIsRefusedWhateverItsColourSpace)
{
    // Grey, RGB and CMYK encodings of one 64 x 48 picture must each decode whole, and each must be
    // refused with a message when cut to half, 80% or 95% of its bytes.
    const cv::Mat chart = QBTestPictures::orientationChart(64, 48);
    cv::Mat grey;
    cv::cvtColor(chart, grey, cv::COLOR_RGB2GRAY);
    tjhandle handle = tjInitCompress();
    unsigned char* out = nullptr;
    unsigned long length = 0;
    // The greyscale case is encoded directly with TurboJPEG as a single-channel JPEG.
    ASSERT_EQ(tjCompress2(handle, grey.data, 64, int(grey.step[0]), 48, TJPF_GRAY, &out, &length, TJSAMP_GRAY, 95, 0), 0);
    const Bytes greyJPEG(out, out + length);
    tjFree(out);
    tjDestroy(handle);
    const struct {
        const char* name;
        Bytes whole;
    } cases[] = {{"RGB", QBTestPictures::jpeg(chart)}, {"grey", greyJPEG}, {"CMYK", cmykJPEG(64, 48)}};
    for (const auto& example : cases) {
        SCOPED_TRACE(example.name);
        auto picture = QBPlatformImage::imageWithData(example.whole.data(), example.whole.size());
        ASSERT_TRUE(picture) << "the whole picture decodes";
        EXPECT_EQ(picture->pixelWidth(), 64u);
        for (const double kept : {0.5, 0.8, 0.95}) {
            SCOPED_TRACE(kept);
            // The cut keeps the first size * kept bytes, truncated to a whole count, so the end of
            // the stream is always lost.
            const Bytes cut(example.whole.begin(), example.whole.begin() + size_t(example.whole.size() * kept));
            std::string error;
            EXPECT_FALSE(QBPlatformImage::imageWithData(cut.data(), cut.size(), &error));
            EXPECT_FALSE(error.empty());
        }
    }
    // A whole CMYK picture has the colours the inverted inks give.
    const Bytes cmyk = cmykJPEG(64, 48);
    auto picture = QBPlatformImage::imageWithData(cmyk.data(), cmyk.size());
    ASSERT_TRUE(picture);
    // Row 10, column 20, so x = 20 and y = 10 in the fill formula.
    const cv::Vec4b pixel = picture->uprightRGBA().at<cv::Vec4b>(10, 20);
    const int k = 200;
    // Expected colour from the inverted inks: a stored value s gives k - ((255 - s) * k >> 8).
    // Cyan stored as 140 gives 200 - (23000 >> 8) = 200 - 89 = 111, magenta 50 gives 40 and yellow
    // 90 gives 72. The tolerance of 8 allows for JPEG loss.
    const auto channel = [&](int stored) { return k - ((255 - stored) * k >> 8); };
    EXPECT_NEAR(pixel[0], channel(20 * 7), 8);
    EXPECT_NEAR(pixel[1], channel(10 * 5), 8);
    EXPECT_NEAR(pixel[2], channel(30 * 3), 8);
    // A CMYK JPEG carries no alpha, so the picture comes out opaque.
    EXPECT_EQ(pixel[3], 255);
}

// A PNG that declares a size and holds nothing but its header and end.
Bytes pngDeclaring(uint32_t width, uint32_t height)
{
    // The PNG signature, then the IHDR chunk's length of 13 and its type.
    Bytes bytes = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    // Width, then height, each written as four big-endian bytes.
    for (const uint32_t v : {width, height})
        for (int shift = 24; shift >= 0; shift -= 8)
            bytes.push_back(uchar(v >> shift));
    // Bit depth 8 and colour type 2 with zero compression, filter and interlace, then four zero
    // bytes. No pixel data follows, so only a header reader can get a size from this.
    bytes.insert(bytes.end(), {8, 2, 0, 0, 0, 0, 0, 0, 0});
    return bytes;
}

Bytes bmpDeclaring(int32_t width, int32_t height)
{
    // A zero-filled 14-byte file header plus 40-byte info header, with no pixel data behind them.
    Bytes bytes(54, 0);
    bytes[0] = 'B';
    bytes[1] = 'M';
    const auto put32 = [&](size_t at, uint32_t v) { for (int i = 0; i < 4; ++i) bytes[at + i] = uchar(v >> (8 * i)); };
    put32(14, 40);
    // Both values are written as two's complement, so a negative height, meaning rows stored top
    // down, survives the cast.
    put32(18, uint32_t(width));
    put32(22, uint32_t(height));
    // One plane, 24 bits per pixel.
    bytes[26] = 1;
    bytes[28] = 24;
    return bytes;
}

TEST(QBPictureFormatsTest, SizesAreReadFromTheHeaderAndBombsAreRefusedBeforeDecoding)
{
    // declaredPixelSize must read width and height from the header alone, and return nullopt when
    // the header is cut, points past the data, declares zero width, or belongs to a format that is
    // not decoded.
    const cv::Mat chart = QBTestPictures::orientationChart(40, 24);
    const struct {
        const char* name;
        Bytes bytes;
        std::optional<cv::Size> declared;
    } headers[] = {
        {"JPEG", QBTestPictures::jpeg(chart), cv::Size(40, 24)},
        {"PNG", encode(".png", chart), cv::Size(40, 24)},
        {"TIFF", encode(".tiff", chart), cv::Size(40, 24)},
        {"big-endian TIFF", [] { Bytes b = {'M', 'M', 0, 42, 0, 0, 0, 8, 0, 2, 1, 0, 0, 3, 0, 0, 0, 1, 0x75, 0x30, 0, 0,
                                  1, 1, 0, 4, 0, 0, 0, 1, 0, 0, 0x75, 0x30, 0, 0, 0, 0};
             // A big-endian TIFF holding only a directory: its size must come from the tags alone,
             // with no pixels behind them.
             return b; }(), cv::Size(30000, 30000)},
        {"BMP", encode(".bmp", chart), cv::Size(40, 24)},
        {"BMP stored top down", bmpDeclaring(40, -24), cv::Size(40, 24)},
        {"lossy WebP", encode(".webp", chart, {cv::IMWRITE_WEBP_QUALITY, 90}), cv::Size(40, 24)},
        {"lossless WebP", encode(".webp", chart, {cv::IMWRITE_WEBP_QUALITY, 101}), cv::Size(40, 24)},
        {"PNG cut inside its header", [] { Bytes b = pngDeclaring(40, 24); b.resize(20); return b; }(), std::nullopt},
        {"TIFF whose directory lies past the end", Bytes {'I', 'I', 42, 0, 0xff, 0xff, 0, 0}, std::nullopt},
        {"BMP of width zero", bmpDeclaring(0, 24), std::nullopt},
        {"a format that is not decoded (GIF)", Bytes {'G', 'I', 'F', '8', '9', 'a', 40, 0, 24, 0}, std::nullopt},
    };
    for (const auto& example : headers) {
        SCOPED_TRACE(example.name);
        // Optionals are compared whole, so a size returned where nullopt is expected also fails.
        EXPECT_EQ(QBPlatformImage::declaredPixelSize(example.bytes.data(), example.bytes.size()), example.declared);
    }

    // Files whose declared size is beyond what is ever decoded: refused with
    // that reason, without a decoder allocating anything.
    const struct {
        const char* name;
        Bytes bytes;
    } bombs[] = {
        {"PNG of 16384 x 16384", pngDeclaring(16384, 16384)},
        {"TIFF of 9000 x 9000", tiff(cv::Mat(2, 2, CV_8UC3, cv::Scalar::all(9)), 1, 0, 9000, 9000)},
        {"BMP of 9000 x 9000", bmpDeclaring(9000, 9000)},
    };
    for (const auto& bomb : bombs) {
        SCOPED_TRACE(bomb.name);
        std::string error;
        EXPECT_FALSE(QBPlatformImage::imageWithData(bomb.bytes.data(), bomb.bytes.size(), &error));
        // The message must name the size as too large, which sets it apart from the
        // unacceptable-size refusal below.
        EXPECT_NE(error.find("too large"), std::string::npos) << error;
    }
    // Above what a file may declare at all: refused as before.
    const Bytes huge = pngDeclaring(30000, 30000);
    std::string error;
    EXPECT_FALSE(QBPlatformImage::imageWithData(huge.data(), huge.size(), &error));
    EXPECT_NE(error.find("unacceptable size"), std::string::npos) << error;
}

TEST(QBPictureFormatsTest, AJPEGBeyondTheDecodingBudgetIsDecodedAtAReducedScale)
{
    // The chart is 400 wide and 300 high and is stored turned for orientation 6, so the stored
    // pixels are 300 x 400 = 120000.
    const cv::Mat chart = QBTestPictures::orientationChart(400, 300);
    const Bytes bytes = QBTestPictures::jpeg(QBTestPictures::storedForEXIF(chart, 6), 6);
    const struct {
        double budget;
        cv::Size decoded;  // as stored: turned a quarter
    } cases[] = {
        {120000, {300, 400}},   // fits: full size
        {119999, {263, 350}},   // 7/8
        {30000, {150, 200}},    // 1/2
        {20000, {113, 150}},    // 3/8
        {1000, {38, 50}},       // 1/8, the smallest scale there is, is still too large: refused
    };
    // The expected sizes follow the largest scale in eighths whose area fits, with halves rounded
    // up. At 119999, 7/8 gives 263 x 350 = 92050. At 30000, 5/8 (188 x 250 = 47000) is too large,
    // so 1/2 (150 x 200) is used. At 20000, 3/8 gives 113 x 150 = 16950.
    for (const auto& example : cases) {
        SCOPED_TRACE(example.budget);
        std::string error;
        // The fourth argument keeps the default limit on declared size, so only the decoding
        // budget varies.
        auto picture = QBPlatformImage::imageWithData(bytes.data(), bytes.size(), &error, QBPlatformImage::kDefaultMaxPixels,
            example.budget);
        // Only the 1000 budget takes this branch: even 1/8, at 38 x 50 = 1900 pixels, exceeds it.
        if (double(example.decoded.area()) > example.budget) {
            EXPECT_FALSE(picture);
            EXPECT_NE(error.find("too large"), std::string::npos) << error;
            continue;
        }
        ASSERT_TRUE(picture) << error;
        EXPECT_EQ(cv::Size(int(picture->pixelWidth()), int(picture->pixelHeight())), example.decoded);
        // A reduced decode keeps the EXIF tag, and orientation 6 reads as Right.
        EXPECT_EQ(picture->orientation(), QBImageOrientationRight);
        // Still the same picture, upright: the chart's quadrants at the corners.
        const cv::Mat result = upright(*picture);
        // Turned upright, the stored width and height swap.
        ASSERT_EQ(result.size(), cv::Size(example.decoded.height, example.decoded.width));
        cv::Mat expected;
        // A nearest-neighbour reduction of the chart to the result's size gives the expected
        // colours, checked 2 pixels in from the top-left and bottom-right corners within 16
        // levels.
        cv::resize(chart, expected, result.size(), 0, 0, cv::INTER_NEAREST);
        EXPECT_LE(cv::norm(result.at<cv::Vec3b>(2, 2), expected.at<cv::Vec3b>(2, 2), cv::NORM_INF), 16);
        EXPECT_LE(cv::norm(result.at<cv::Vec3b>(result.rows - 3, result.cols - 3),
                      expected.at<cv::Vec3b>(expected.rows - 3, expected.cols - 3), cv::NORM_INF), 16);
    }
}

}  // namespace
