/*
 * Tests how QBImageMetadata reads EXIF, IPTC and XMP into a json dictionary and embeds that
 * dictionary into new JPEG and PNG bytes. A synthetic photograph built with Exiv2 carries the
 * kinds of tags the reader has to handle, and each group and tag is compared with what the reader
 * should give. Embedding must write the new size and orientation, drop every preview and leave the
 * decoded pixels alone. Damaged, empty or unsupported input must give null or a failure with a
 * reason, never an exception. One test runs reading and embedding on four threads at once and
 * expects results identical to a single run.
 */
#include "common/QBKit/testing/QBTestPictures.h"
#include "platform/image/QBImageMetadata.h"

#include <exiv2/exiv2.hpp>
#include <opencv2/imgcodecs.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <map>
#include <thread>

namespace {

using json = nlohmann::json;

std::vector<unsigned char> bytesOf(Exiv2::Image& image)
{
    Exiv2::BasicIo& io = image.io();
    // Rewinds so the whole image is read, whatever position earlier calls left.
    io.seek(0, Exiv2::BasicIo::beg);
    Exiv2::DataBuf buffer = io.read(static_cast<long>(io.size()));
    return std::vector<unsigned char>(buffer.pData_, buffer.pData_ + buffer.size_);
}

// Exiv2 reads from `bytes` until the image is gone: keep them alive.
Exiv2::Image::AutoPtr open(const std::vector<unsigned char>& bytes)
{
    auto image = Exiv2::ImageFactory::open(bytes.data(), static_cast<long>(bytes.size()));
    image->readMetadata();
    return image;
}

void addValue(Exiv2::ExifData& exif, const char* key, Exiv2::TypeId type, const std::string& text)
{
    auto value = Exiv2::Value::create(type);
    // An ASSERT in a void helper returns from the helper only; the caller goes on without the
    // value.
    ASSERT_EQ(value->read(text), 0) << key;
    exif.add(Exiv2::ExifKey(key), value.get());
}

std::vector<unsigned char> smallJPEG(int width, int height)
{
    return QBTestPictures::jpeg(QBTestPictures::orientationChart(width, height));
}

// A 48x32 JPEG with what a camera and a photo manager write into a
// photograph: camera and exposure, a maker note, GPS, previews in EXIF and
// XMP, IPTC keywords (one key twice), and text in Latin-1 that is not UTF-8.
std::vector<unsigned char> cameraPhotograph(bool withOrientation = true)
{
    Exiv2::ExifData exif;
    exif["Exif.Image.Make"] = std::string("Canon");
    exif["Exif.Image.Model"] = std::string("Canon EOS 5D");
    exif["Exif.Canon.OwnerName"] = std::string("Jane");
    if (withOrientation)
        exif["Exif.Image.Orientation"] = uint16_t(6);
    addValue(exif, "Exif.Image.Artist", Exiv2::asciiString, "Ren\xe9 Dupont");
    exif["Exif.Photo.DateTimeOriginal"] = std::string("2023:05:01 10:20:30");
    exif["Exif.Photo.ExposureTime"] = Exiv2::URational(1, 125);
    exif["Exif.Photo.ExposureBiasValue"] = Exiv2::Rational(-1, 3);
    exif["Exif.Photo.ISOSpeedRatings"] = uint16_t(200);
    // The same kind of dimension is stored as 16-bit here and as 32-bit on the next line. The
    // cases below expect a typed object for the first and a plain number for the second.
    exif["Exif.Photo.PixelXDimension"] = uint16_t(48);
    exif["Exif.Photo.PixelYDimension"] = uint32_t(32);
    addValue(exif, "Exif.Photo.ExifVersion", Exiv2::undefined, "48 50 51 50");
    addValue(exif, "Exif.Photo.BrightnessValue", Exiv2::tiffDouble, "0.1");
    // 90 characters, which the cases below expect back as base64 byte data rather than text.
    exif["Exif.Photo.UserComment"] = "charset=Ascii " + std::string(90, 'c');
    addValue(exif, "Exif.GPSInfo.GPSVersionID", Exiv2::unsignedByte, "2 2 0 0");
    exif["Exif.GPSInfo.GPSLatitudeRef"] = std::string("N");
    addValue(exif, "Exif.GPSInfo.GPSLatitude", Exiv2::unsignedRational, "48/1 51/1 2400/100");
    exif["Exif.GPSInfo.GPSLongitudeRef"] = std::string("E");
    addValue(exif, "Exif.GPSInfo.GPSLongitude", Exiv2::unsignedRational, "2/1 21/1 900/100");
    addValue(exif, "Exif.GPSInfo.GPSAltitudeRef", Exiv2::unsignedByte, "0");
    exif["Exif.Iop.InteroperabilityIndex"] = std::string("R98");
    const auto preview = smallJPEG(12, 8);
    // A 12x8 JPEG stored as the EXIF preview; the first test checks that no trace of it reaches
    // the dictionary.
    Exiv2::ExifThumb(exif).setJpegThumbnail(preview.data(), static_cast<long>(preview.size()));

    Exiv2::IptcData iptc;
    iptc["Iptc.Application2.Keywords"] = std::string("portrait");
    iptc["Iptc.Application2.City"] = std::string("Lyon");
    // Added, not assigned, so the Keywords key appears twice, after City.
    iptc.add(Exiv2::IptcKey("Iptc.Application2.Keywords"), Exiv2::StringValue("studio").clone().get());
    iptc["Iptc.Application2.Byline"] = std::string("Ren\xe9");
    iptc["Iptc.Application2.DateCreated"] = std::string("2023-05-01");

    Exiv2::XmpData xmp;
    if (withOrientation)
        xmp["Xmp.tiff.Orientation"] = std::string("6");
    xmp["Xmp.exif.PixelXDimension"] = std::string("48");
    xmp["Xmp.exif.PixelYDimension"] = std::string("32");
    auto subject = Exiv2::Value::create(Exiv2::xmpBag);
    subject->read("portrait");
    // Each read() appends to the bag, which gives two subjects.
    subject->read("studio");
    xmp.add(Exiv2::XmpKey("Xmp.dc.subject"), subject.get());
    Exiv2::XmpTextValue previews;
    previews.setXmpArrayType(Exiv2::XmpValue::xaAlt);
    // An alternative array of XMP previews with one entry. Embedding must drop all of its
    // properties (counted in the size test).
    xmp.add(Exiv2::XmpKey("Xmp.xmp.Thumbnails"), &previews);
    xmp["Xmp.xmp.Thumbnails[1]/xmpGImg:format"] = std::string("JPEG");
    xmp["Xmp.xmp.Thumbnails[1]/xmpGImg:image"] = std::string("/9j/4AAQSkZJRgABAQ");

    const auto pixels = smallJPEG(48, 32);
    // pixels must outlive image, which reads from them.
    auto image = open(pixels);
    image->setExifData(exif);
    image->setIptcData(iptc);
    image->setXmpData(xmp);
    image->writeMetadata();
    return bytesOf(*image);
}

std::map<std::string, std::string> xmpProperties(const json& dictionary)
{
    Exiv2::XmpData data;
    // The XMP group carries the raw packet as a string. It is parsed back into key-to-text pairs
    // so that the comparisons do not depend on the packet's layout.
    EXPECT_EQ(Exiv2::XmpParser::decode(data, dictionary["{XMP}"]["Packet"].get<std::string>()), 0);
    std::map<std::string, std::string> properties;
    for (const auto& datum : data)
        properties[datum.key()] = datum.toString();
    return properties;
}

TEST(QBImageMetadataTest, ReadingGivesEveryGroupInItsValueForm)
{
    const auto photograph = cameraPhotograph();
    const json metadata = QBImageMetadata::read(photograph.data(), photograph.size());
    ASSERT_TRUE(metadata.is_object());
    struct Case {
        const char* group;
        const char* tag;
        json expected;
    };
    // Some tags come back as plain json values, others as objects with a type and a value or
    // base64 text; each tag is checked on its own.
    const Case cases[] = {
        {"{TIFF}", "Make", "Canon"},
        {"{MakerCanon}", "OwnerName", "Jane"},
        {"{MakerNote}", "ByteOrder", "II"},
        {"{TIFF}", "Orientation", 6},
        {"{TIFF}", "Artist", {{"type", "Ascii"}, {"base64", "UmVu6SBEdXBvbnQA"}}},
        {"{Exif}", "DateTimeOriginal", "2023:05:01 10:20:30"},
        {"{Exif}", "ISOSpeedRatings", 200},
        {"{Exif}", "ExposureTime", {{"type", "Rational"}, {"value", "1/125"}}},
        {"{Exif}", "ExposureBiasValue", {{"type", "SRational"}, {"value", "-1/3"}}},
        {"{Exif}", "PixelXDimension", {{"type", "Short"}, {"value", "48"}}},
        {"{Exif}", "PixelYDimension", 32},
        {"{Exif}", "ExifVersion", {{"type", "Undefined"}, {"value", "48 50 51 50"}}},
        {"{GPS}", "GPSVersionID", {{"type", "Byte"}, {"value", "2 2 0 0"}}},
        {"{GPS}", "GPSLatitudeRef", "N"},
        {"{GPS}", "GPSLatitude", {{"type", "Rational"}, {"value", "48/1 51/1 2400/100"}}},
        {"{GPS}", "GPSLongitude", {{"type", "Rational"}, {"value", "2/1 21/1 900/100"}}},
        {"{GPS}", "GPSAltitudeRef", 0},
        {"{Interop}", "InteroperabilityIndex", "R98"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(metadata[c.group][c.tag], c.expected) << c.group << " " << c.tag;
    // The top-level Orientation repeats the TIFF one.
    EXPECT_EQ(metadata["Orientation"], 6);
    // A double is given with 17 significant digits, so 0.1 shows its full binary value.
    EXPECT_EQ(metadata["{Exif}"]["BrightnessValue"], (json {{"type", "Double"}, {"value", "0.10000000000000001"}}))
        << "every digit of a double";
    EXPECT_EQ(metadata["{Exif}"]["UserComment"]["type"], "Undefined");
    EXPECT_TRUE(metadata["{Exif}"]["UserComment"].contains("base64")) << "long byte data";
    EXPECT_FALSE(metadata["{Exif}"].contains("MakerNote")) << "the raw maker note repeats {MakerCanon}";

    const json pairs[] = {
        json::array({"Iptc.Application2.Keywords", "portrait"}),
        json::array({"Iptc.Application2.City", "Lyon"}),
        json::array({"Iptc.Application2.Keywords", "studio"}),
        json::array({"Iptc.Application2.Byline", {{"base64", "UmVu6Q=="}}}),
        json::array({"Iptc.Application2.DateCreated", "2023-05-01"}),
    };
    // IPTC is a list of key-value pairs in file order, so the repeated Keywords keeps both places.
    EXPECT_EQ(metadata["{IPTC}"], json(pairs)) << "file order, keys repeated";
    const auto xmp = xmpProperties(metadata);
    EXPECT_EQ(xmp.at("Xmp.tiff.Orientation"), "6");
    EXPECT_EQ(xmp.at("Xmp.dc.subject"), "portrait, studio");

    json exif = metadata;
    exif.erase("{XMP}");
    const std::string text = exif.dump();
    // Outside XMP, neither the preview nor the tags that point to the sub-directories may appear
    // anywhere in the dump.
    for (const char* left : {"Thumbnail", "JPEGInterchangeFormat", "ExifTag", "GPSTag", "InteroperabilityTag"})
        EXPECT_EQ(text.find(left), std::string::npos) << left;
}

TEST(QBImageMetadataTest, PicturesWithoutMetadataReadAsNull)
{
    const auto jpeg = smallJPEG(16, 16);
    const auto png = QBTestPictures::png(QBTestPictures::orientationChart(16, 16));
    EXPECT_TRUE(QBImageMetadata::read(jpeg.data(), jpeg.size()).is_null());
    EXPECT_TRUE(QBImageMetadata::read(png.data(), png.size()).is_null());
    const unsigned char garbage[] = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_TRUE(QBImageMetadata::read(garbage, sizeof garbage).is_null());
    // A null pointer with size 0 must give null, not fail.
    EXPECT_TRUE(QBImageMetadata::read(nullptr, 0).is_null());
}

TEST(QBImageMetadataTest, WrittenMetadataReadsBackWithTheNewSizeAndOrientation)
{
    const auto photograph = cameraPhotograph();
    const json original = QBImageMetadata::read(photograph.data(), photograph.size());
    ASSERT_TRUE(original.is_object());
    json expected = original;
    // Expected: the original with size 60x40 and orientation 1. PixelXDimension keeps its typed
    // form and only its value changes.
    expected["Orientation"] = 1;
    expected["{TIFF}"]["Orientation"] = 1;
    expected["{Exif}"]["PixelXDimension"]["value"] = "60";
    expected["{Exif}"]["PixelYDimension"] = 40;
    expected.erase("{XMP}");
    auto expectedXMP = xmpProperties(original);
    // Keys below "Xmp.xmp.Thumbnails~" that start with the prefix are the preview properties,
    // because '~' sorts after the '[' and '/' that follow the prefix. The four are the array and
    // its entry's fields.
    const auto previews = expectedXMP.lower_bound("Xmp.xmp.Thumbnails");
    ASSERT_EQ(std::distance(previews, expectedXMP.lower_bound("Xmp.xmp.Thumbnails~")), 4);
    expectedXMP.erase(previews, expectedXMP.lower_bound("Xmp.xmp.Thumbnails~"));
    expectedXMP["Xmp.tiff.Orientation"] = "1";
    expectedXMP["Xmp.exif.PixelXDimension"] = "60";
    expectedXMP["Xmp.exif.PixelYDimension"] = "40";

    struct Target {
        const char* name;
        std::vector<unsigned char> bytes;
    };
    const Target targets[] = {
        {"JPEG", smallJPEG(60, 40)},
        {"PNG", QBTestPictures::png(QBTestPictures::orientationChart(60, 40))},
    };
    for (const auto& target : targets) {
        std::string error;
        // The target supplies the pixels and the original supplies the metadata.
        const auto written = QBImageMetadata::embed(target.bytes, original, 60, 40, 1, &error);
        ASSERT_TRUE(written) << target.name << ": " << error;
        json reread = QBImageMetadata::read(written->data(), written->size());
        ASSERT_TRUE(reread.is_object()) << target.name;
        EXPECT_EQ(xmpProperties(reread), expectedXMP) << target.name << ": new size and orientation, no preview";
        reread.erase("{XMP}");
        EXPECT_EQ(reread, expected) << target.name;

        auto image = open(*written);
        // No EXIF preview survives.
        EXPECT_EQ(Exiv2::ExifThumbC(image->exifData()).copy().size_, 0) << target.name << ": stale preview";
        EXPECT_EQ(image->pixelWidth(), 60) << target.name << ": the pixels are the target's";
        const cv::Mat before = cv::imdecode(target.bytes, cv::IMREAD_UNCHANGED);
        const cv::Mat after = cv::imdecode(*written, cv::IMREAD_UNCHANGED);
        ASSERT_EQ(before.size(), after.size()) << target.name;
        // A maximum difference of 0 means that every channel of every decoded pixel is the same.
        EXPECT_EQ(cv::norm(before, after, cv::NORM_INF), 0) << target.name << ": the picture itself is untouched";
    }
}

TEST(QBImageMetadataTest, NoOrientationIsAddedWhereThereWasNone)
{
    const auto photograph = cameraPhotograph(false);
    const json original = QBImageMetadata::read(photograph.data(), photograph.size());
    ASSERT_TRUE(original.is_object());
    EXPECT_FALSE(original.contains("Orientation"));
    // Orientation 1 is requested, but the original had none, so none may appear in EXIF, the top
    // level or XMP.
    const auto written = QBImageMetadata::embed(smallJPEG(48, 32), original, 48, 32, 1);
    ASSERT_TRUE(written);
    const json reread = QBImageMetadata::read(written->data(), written->size());
    EXPECT_FALSE(reread.contains("Orientation"));
    EXPECT_FALSE(reread["{TIFF}"].contains("Orientation"));
    EXPECT_FALSE(xmpProperties(reread).count("Xmp.tiff.Orientation"));
}

// Photographs are read on workers, several at once, and exported on others.
TEST(QBImageMetadataTest, WorkersReadAndWriteAtTheSameTime)
{
    const auto photograph = cameraPhotograph();
    const json expected = QBImageMetadata::read(photograph.data(), photograph.size());
    const auto target = smallJPEG(48, 32);
    // Reference output from one thread; in each of 25 rounds every worker must reproduce both
    // results exactly.
    const auto expectedBytes = QBImageMetadata::embed(target, expected, 48, 32, 1);
    ASSERT_TRUE(expectedBytes);
    std::atomic<int> mismatches {0};
    std::vector<std::thread> workers;
    for (int worker = 0; worker < 4; ++worker)
        workers.emplace_back([&] {
            for (int round = 0; round < 25; ++round) {
                if (QBImageMetadata::read(photograph.data(), photograph.size()) != expected)
                    ++mismatches;
                if (QBImageMetadata::embed(target, expected, 48, 32, 1) != expectedBytes)
                    ++mismatches;
            }
        });
    for (auto& worker : workers)
        worker.join();
    EXPECT_EQ(mismatches, 0);
}

TEST(QBImageMetadataTest, NullMetadataLeavesThePictureAsItIs)
{
    const auto photograph = cameraPhotograph();
    // Null metadata: the bytes come back exactly as given, whatever size and orientation are
    // passed.
    const auto written = QBImageMetadata::embed(photograph, nullptr, 10, 10, 1);
    ASSERT_TRUE(written);
    EXPECT_EQ(*written, photograph);
}

TEST(QBImageMetadataTest, PicturesThatCannotTakeMetadataFailWithAReason)
{
    const json metadata = {{"{TIFF}", {{"Make", "Vellora Test Camera"}}}};
    // Three targets that embed must refuse, each time with an error text.
    const std::vector<unsigned char> targets[] = {
        {},
        std::vector<unsigned char>(300, 0x5a),
        std::vector<unsigned char> {0xff, 0xd8, 0xff, 0xe0, 0x00},
    };
    for (const auto& target : targets) {
        std::string error;
        EXPECT_FALSE(QBImageMetadata::embed(target, metadata, 10, 10, 1, &error)) << target.size();
        EXPECT_FALSE(error.empty()) << target.size();
    }
}

// Where the EXIF block (the TIFF header after "Exif\0\0") starts in a JPEG.
size_t tiffHeaderOffset(const std::vector<unsigned char>& jpeg)
{
    const unsigned char marker[] = {'E', 'x', 'i', 'f', 0, 0};
    auto found = std::search(jpeg.begin(), jpeg.end(), std::begin(marker), std::end(marker));
    EXPECT_NE(found, jpeg.end());
    // Offsets inside the EXIF block are counted from the returned position.
    return size_t(found - jpeg.begin()) + sizeof marker;
}

TEST(QBImageMetadataTest, DamagedEXIFGivesWhatCanBeRead)
{
    const auto photograph = cameraPhotograph();
    const size_t tiff = tiffHeaderOffset(photograph);
    const json original = QBImageMetadata::read(photograph.data(), photograph.size());
    // The GPS directory's offset, relative to the TIFF header.
    const long gpsOffset = open(photograph)->exifData().findKey(Exiv2::ExifKey("Exif.Image.GPSTag"))->toLong();

    struct Case {
        const char* name;
        std::function<void(std::vector<unsigned char>&)> damage;
        bool cameraSurvives;
    };
    const Case cases[] = {
        {"GPS directory claims 65535 entries",
            [&](auto& bytes) { bytes[tiff + size_t(gpsOffset)] = bytes[tiff + size_t(gpsOffset) + 1] = 0xff; }, true},
        {"EXIF block overwritten after its header",
            [&](auto& bytes) { std::fill(bytes.begin() + long(tiff) + 8, bytes.begin() + long(tiff) + 400, 0xee); }, false},
        {"first directory offset past the end",
            [&](auto& bytes) { std::fill(bytes.begin() + long(tiff) + 4, bytes.begin() + long(tiff) + 8, 0x7f); }, false},
        {"segment longer than the file", [&](auto& bytes) { bytes[tiff - 8] = bytes[tiff - 7] = 0xff; }, false},
        {"cut inside the EXIF block", [&](auto& bytes) { bytes.resize(tiff + 200); }, false},
    };
    for (const auto& c : cases) {
        auto damaged = photograph;
        c.damage(damaged);
        json metadata;
        // No kind of damage may throw. The result is either null or a dictionary.
        ASSERT_NO_THROW(metadata = QBImageMetadata::read(damaged.data(), damaged.size())) << c.name;
        EXPECT_TRUE(metadata.is_null() || metadata.is_object()) << c.name;
        // The orientation reader must also survive every kind of damage.
        EXPECT_NO_THROW(QBImageMetadata::exifOrientation(damaged.data(), damaged.size())) << c.name;
        if (c.cameraSurvives) {
            ASSERT_TRUE(metadata.is_object()) << c.name;
            EXPECT_EQ(metadata["{TIFF}"], original["{TIFF}"]) << c.name;
            EXPECT_EQ(metadata["{IPTC}"], original["{IPTC}"]) << c.name;
            EXPECT_FALSE(metadata.contains("{GPS}") && metadata["{GPS}"] == original["{GPS}"]) << c.name;
        }
        if (metadata.is_object()) {
            std::string error;
            // Whatever could be read must embed again into a fresh picture.
            EXPECT_TRUE(QBImageMetadata::embed(smallJPEG(8, 8), metadata, 8, 8, 1, &error)) << c.name << ": " << error;
        }
    }
}

}  // namespace
