// A position written into a photograph's GPS dictionary: the EXIF form of
// each value, the hemisphere references, and the round trip through a real
// JPEG file (Exiv2 must accept every value as written).
#include "platform/camera/QBImageLocation.h"
#include "platform/image/QBImageMetadata.h"

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>

namespace {

// Reads a GPS entry stored either as a plain string or as an object with a "value" field. A
// missing key makes at throw, which fails the test.
std::string value(const nlohmann::json& gps, const char* key)
{
    const auto& entry = gps.at(key);
    return entry.is_object() ? entry.at("value").get<std::string>() : entry.get<std::string>();
}

// Every fix gets the same timestamp, so each row expects the same date and time stamps.
QBLocationFix fix(double latitude, double longitude, std::optional<double> altitude, double accuracy,
    std::optional<double> heading)
{
    QBLocationFix result;
    result.latitude = latitude;
    result.longitude = longitude;
    result.altitude = altitude;
    result.horizontalAccuracy = accuracy;
    result.heading = heading;
    result.timestamp = 1700000000;  // 2023-11-14 22:13:20 UTC
    return result;
}

}  // namespace

// Each row: a fix and the EXIF values it becomes.
TEST(QBImageLocation, FixBecomesTheGPSDictionary)
{
    struct Case {
        QBLocationFix fix;
        const char *latitudeRef, *latitude, *longitudeRef, *longitude;
        int altitudeRef;  // -1: no altitude
        const char* altitude;
        const char* heading;  // null: none
    };
    // Degrees become whole degrees, whole minutes and seconds to four decimals. For 48.858222:
    // 0.858222 × 60 = 51.49332 gives 51 minutes, and 0.49332 × 60 = 29.5992 seconds gives
    // 295992/10000. Longitude 2.2945 gives 17 minutes and 40.2 seconds.
    const Case cases[] = {
        {fix(48.858222, 2.2945, 35.5, 5, 90), "N", "48/1 51/1 295992/10000", "E", "2/1 17/1 402000/10000", 0,
            "3550/100", "9000/100"},
        {fix(-33.8568, -151.2153, -10.25, 12.5, std::nullopt), "S", "33/1 51/1 244800/10000", "W",
            "151/1 12/1 550800/10000", 1, "1025/100", nullptr},
        // Seconds that round up to a whole minute carry into it.
        {fix(10.999999999, 0, std::nullopt, 0, -90), "N", "11/1 0/1 0/10000", "E", "0/1 0/1 0/10000", -1, "", "27000/100"},
    };
    // In the third row, 0.999999999 × 60 gives 59 minutes and 59.9999964 seconds. At four decimals
    // that rounds to 60, which carries into 60 minutes and then into 11 degrees. The heading -90
    // is written as 270, and no altitude means no altitude keys.
    for (const auto& test : cases) {
        SCOPED_TRACE(test.latitude);
        const auto metadata = QBImageLocation::setImageLocation(nullptr, test.fix);
        ASSERT_TRUE(metadata.contains("{GPS}"));
        const auto& gps = metadata["{GPS}"];
        EXPECT_EQ(value(gps, "GPSLatitudeRef"), test.latitudeRef);
        EXPECT_EQ(value(gps, "GPSLatitude"), test.latitude);
        EXPECT_EQ(value(gps, "GPSLongitudeRef"), test.longitudeRef);
        EXPECT_EQ(value(gps, "GPSLongitude"), test.longitude);
        EXPECT_EQ(value(gps, "GPSDateStamp"), "2023:11:14");
        EXPECT_EQ(value(gps, "GPSTimeStamp"), "22/1 13/1 20/1");
        // Height above sea level is written with ref 0, height below it with ref 1 and the
        // magnitude: -10.25 becomes ref 1 with "1025/100".
        if (test.altitudeRef < 0) {
            EXPECT_FALSE(gps.contains("GPSAltitude"));
        } else {
            EXPECT_EQ(gps["GPSAltitudeRef"], test.altitudeRef);
            EXPECT_EQ(value(gps, "GPSAltitude"), test.altitude);
        }
        if (test.heading) {
            EXPECT_EQ(value(gps, "GPSImgDirectionRef"), "T");
            EXPECT_EQ(value(gps, "GPSImgDirection"), test.heading);
        } else {
            EXPECT_FALSE(gps.contains("GPSImgDirection"));
        }

        // A ten-thousandth of a second of arc is about 2.8e-8 degrees, well within the 1e-6
        // allowed when the written values are read back.
        const auto back = QBImageLocation::imageLocation(metadata);
        ASSERT_TRUE(back);
        EXPECT_NEAR(back->latitude, test.fix.latitude, 1e-6);
        EXPECT_NEAR(back->longitude, test.fix.longitude, 1e-6);
        EXPECT_EQ(back->altitude.has_value(), test.fix.altitude.has_value());
        if (test.fix.altitude) {
            EXPECT_NEAR(*back->altitude, *test.fix.altitude, 0.01);
        }
        EXPECT_NEAR(back->horizontalAccuracy, test.fix.horizontalAccuracy, 0.01);
    }
}

TEST(QBImageLocation, OtherMetadataStaysAndNoGPSReadsAsNoLocation)
{
    // A GPS dictionary holding only a map datum has no position, and null metadata has none
    // either.
    nlohmann::json metadata = {{"{TIFF}", {{"Model", "Test Camera"}}}, {"{GPS}", {{"GPSMapDatum", "WGS-84"}}}};
    EXPECT_FALSE(QBImageLocation::imageLocation(metadata));
    EXPECT_FALSE(QBImageLocation::imageLocation(nullptr));
    // Writing a position keeps the other dictionaries and the GPS keys already there.
    metadata = QBImageLocation::setImageLocation(metadata, fix(1, 2, 3, 4, std::nullopt));
    EXPECT_EQ(metadata["{TIFF}"]["Model"], "Test Camera");
    EXPECT_EQ(metadata["{GPS}"]["GPSMapDatum"], "WGS-84");
    EXPECT_TRUE(QBImageLocation::imageLocation(metadata));
}

TEST(QBImageLocation, WrittenIntoAJPEGItReadsBackUnchanged)
{
    std::vector<unsigned char> jpeg;
    ASSERT_TRUE(cv::imencode(".jpg", cv::Mat(48, 64, CV_8UC3, cv::Scalar(40, 90, 200)), jpeg));
    const auto metadata = QBImageLocation::setImageLocation(
        {{"{Exif}", {{"DateTimeOriginal", "2023:11:14 22:13:20"}}}}, fix(-33.8568, 151.2153, 58, 3.5, 271.25));
    std::string error;
    // The image's own 64x48 size is passed along. On failure the result is empty and error holds
    // the reason.
    const auto tagged = QBImageMetadata::embed(jpeg, metadata, 64, 48, 1, &error);
    ASSERT_TRUE(tagged) << error;
    const auto read = QBImageMetadata::read(tagged->data(), tagged->size());
    ASSERT_TRUE(read.contains("{GPS}")) << read.dump();
    // The GPS dictionary read back from the file must equal the written one key for key, so each
    // value string must survive Exiv2 unchanged.
    EXPECT_EQ(read["{GPS}"], metadata["{GPS}"]) << read["{GPS}"].dump(1) << "\n" << metadata["{GPS}"].dump(1);
    const auto location = QBImageLocation::imageLocation(read);
    ASSERT_TRUE(location);
    EXPECT_NEAR(location->latitude, -33.8568, 1e-6);
    // The heading 271.25 is stored as 27125/100, which is exact, hence the tight tolerance.
    EXPECT_NEAR(*location->heading, 271.25, 1e-9);
}
