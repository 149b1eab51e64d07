/*
 * Tests the session state on a GL fixture, using pictures made in memory and a scratch directory.
 * The tests cover: a full store-and-load round trip; refusal of damaged or partial stored states;
 * cleanup after a failed store; smoothed-copy sizes and texture precision per device; rebuilding
 * from the imported bytes; one-shot events; tool settings that do or do not persist; and camera
 * metadata kept exactly through the index. Each test makes its state with loadedState, which fills
 * in what the editor has after an import.
 */
#include "common/QBKit/image/QBCompressedImage.h"
#include "common/QBKit/testing/QBTestEnvironment.h"
#include "common/QBKit/testing/QBTestPictures.h"
#include "common/QBKit/texture/QBCachedTexture.h"
#include "common/QBKit/texture/QBGLTexture.h"
#include "apps/Vellora/session/VelloraConfiguration.h"
#include "apps/Vellora/session/VelloraState.h"
#include "platform/image/QBImageMetadata.h"
#include "platform/storage/QBPropertyList.h"
#include "platform/storage/QBUserDefaults.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <fstream>

namespace {

// An opaque RGBA picture with a gradient along each axis and a dark filled circle. This gives JPEG
// round trips structure to compare, rather than a flat colour that would hide errors.
cv::Mat portraitLike(int width, int height)
{
    cv::Mat rgba(height, width, CV_8UC4);
    for (int r = 0; r < height; ++r)
        for (int c = 0; c < width; ++c)
            rgba.at<cv::Vec4b>(r, c) = cv::Vec4b(uchar(120 + c * 100 / width), uchar(80 + r * 60 / height), 90, 255);
    cv::circle(rgba, {width / 2, height / 2}, width / 5, cv::Scalar(40, 30, 30, 255), cv::FILLED);
    return rgba;
}

class VelloraStateTest : public QBGLTest {
protected:
    std::filesystem::path base() const { return scratch() / "state"; }

    // A loaded session as the editor makes it from an imported photograph.
    std::shared_ptr<VelloraState> loadedState(int width = 96, int height = 64)
    {
        // The imported bytes are a JPEG of the RGB version, while both textures hold the RGBA
        // picture. loaded and changed are set; cropped stays false, so the round trip can tell the
        // flags apart.
        auto state = std::make_shared<VelloraState>();
        const cv::Mat picture = portraitLike(width, height);
        cv::Mat rgb;
        cv::cvtColor(picture, rgb, cv::COLOR_RGBA2RGB);
        state->originalImage = QBTestPictures::jpeg(rgb);
        state->metadata = {{"{Exif}", {{"LensModel", "50mm"}}}};
        state->originalDownsampledSize = {double(width), double(height)};
        state->originalTexture = QBGLTexture::createWithMat(picture);
        state->workingTexture = QBCachedTexture::createWithMat(picture);
        state->loaded = true;
        state->changed = true;
        return state;
    }
};

TEST_F(VelloraStateTest, AStoredSessionLoadsBackWithItsPicturesAndFlags)
{
    auto state = loadedState();
    ASSERT_TRUE(state->storeInPath(base()));
    // The working picture's files form a compressed group, so its presence is checked through the
    // group's own plist name.
    for (const auto& file : {VelloraState::plistNameForPath(base()), VelloraState::originalImageNameForPath(base()),
             QBCompressedImage::plistNameForPath(VelloraState::workingTextureNameForPath(base()))})
        EXPECT_TRUE(std::filesystem::exists(file)) << file;

    VelloraState restored;
    ASSERT_TRUE(restored.loadFromPath(base()));
    EXPECT_TRUE(restored.loaded);
    EXPECT_TRUE(restored.changed);
    EXPECT_FALSE(restored.cropped);
    EXPECT_FALSE(restored.smoothTextureNeedsUpdate);
    EXPECT_EQ(restored.metadata, state->metadata);
    EXPECT_EQ(restored.originalDownsampledSize, (QBSize {96, 64}));
    EXPECT_EQ(*restored.originalImage, *state->originalImage);
    ASSERT_TRUE(restored.workingTexture);
    // Pictures come back within 8 per channel because they pass through JPEG. The shared copy is a
    // clone of the working picture, so it matches within 1.
    EXPECT_LE(cv::norm(restored.workingTexture->matrix(), state->workingTexture->matrix(), cv::NORM_INF), 8) << "JPEG at quality 100";
    EXPECT_LE(cv::norm(restored.originalTexture->matrix(), state->originalTexture->matrix(), cv::NORM_INF), 8);
    ASSERT_TRUE(restored.commonContentTexture);
    EXPECT_EQ(restored.commonContentTexture->size(), restored.workingTexture->size());
    EXPECT_LE(cv::norm(restored.commonContentTexture->matrix(), restored.workingTexture->matrix(), cv::NORM_INF), 1);
    ASSERT_TRUE(restored.fineSmoothWorkingTexture);
    ASSERT_TRUE(restored.coarseSmoothWorkingTexture);
    // 48 x 32 is half of 96 x 64, the size that maximalSmoothDimensionForTexture gives for this
    // picture.
    EXPECT_EQ(restored.coarseSmoothWorkingTexture->size(), (QBSize {48, 32}));
}

TEST_F(VelloraStateTest, NothingIsWrittenForASessionWithoutAPhotograph)
{
    // A fresh state is not loaded, so the store refuses it before touching the directory.
    VelloraState state;
    EXPECT_FALSE(state.storeInPath(base()));
    EXPECT_TRUE(std::filesystem::is_empty(scratch()));
}

TEST_F(VelloraStateTest, OptionalPartsOfTheStoredFormLoadAsAbsent)
{
    auto state = loadedState();
    // Without imported bytes, the index still says hasOriginalImage, so the load below logs a
    // warning instead of failing.
    state->originalImage.reset();
    state->metadata = nullptr;
    ASSERT_TRUE(state->storeInPath(base()));
    EXPECT_FALSE(std::filesystem::exists(VelloraState::originalImageNameForPath(base())));
    auto index = QBPropertyList::readFile(VelloraState::plistNameForPath(base()));
    ASSERT_TRUE(index);
    EXPECT_EQ((*index)["hasOriginalImage"], true);
    // The downsampled size has no digest, so the index can be rewritten without it and still load,
    // with the size reading as NaN.
    index->erase("originalDownsampledSize");
    ASSERT_TRUE(QBPropertyList::writeFile(VelloraState::plistNameForPath(base()), *index));

    QBLogCapture capture;
    VelloraState restored;
    ASSERT_TRUE(restored.loadFromPath(base()));
    EXPECT_TRUE(capture.contains(QBLogLevelWarning, "Could not load original image from saved state"));
    EXPECT_FALSE(restored.originalImage);
    EXPECT_TRUE(restored.metadata.is_null());
    EXPECT_TRUE(std::isnan(restored.originalDownsampledSize.width));
}

TEST_F(VelloraStateTest, DamagedSessionsStartClean)
{
    struct Case {
        const char* name;
        std::function<void()> damage;
        const char* log;
    };
    // Each damage hits one check: index absent, index not a property list of ours, index keys of
    // the wrong types, or a working picture removed or cut to 64 bytes. A truncated data file no
    // longer matches the length in its digest.
    const Case cases[] = {
        {"no index", [&] { std::filesystem::remove(VelloraState::plistNameForPath(base())); }, "plist not found"},
        {"index not ours", [&] { std::ofstream(VelloraState::plistNameForPath(base())) << "{\"json\": true}"; },
            "plist not found"},
        {"index of other types",
            [&] { QBPropertyList::writeFile(VelloraState::plistNameForPath(base()), {{"changed", "yes"}, {"cropped", 1}}); },
            "plist not found"},
        {"working picture missing",
            [&] { QBCompressedImage::removeCompressedImageNamed(VelloraState::workingTextureNameForPath(base())); },
            "Failed to load compressed textures."},
        {"working picture truncated",
            [&] {
                std::filesystem::resize_file(
                    QBCompressedImage::dataNameForPath(VelloraState::workingTextureNameForPath(base())), 64);
            },
            "Failed to load compressed textures."},
    };
    for (const auto& c : cases) {
        // Each iteration stores afresh over the previous case's damage, since storeInPath removes
        // the old index first.
        ASSERT_TRUE(loadedState()->storeInPath(base())) << c.name;
        c.damage();
        QBLogCapture capture;
        VelloraState restored;
        EXPECT_FALSE(restored.loadFromPath(base())) << c.name;
        EXPECT_TRUE(capture.contains(QBLogLevelError, c.log)) << c.name;
        EXPECT_FALSE(restored.loaded) << c.name;
        // A failed load must leave no picture behind, because reset runs on every path.
        EXPECT_FALSE(restored.originalTexture || restored.workingTexture || restored.commonContentTexture) << c.name;
    }
}

TEST_F(VelloraStateTest, AFailedStoreLeavesNothingBehind)
{
    auto state = loadedState();
    // Without a working picture, the store fails after the original's files are written. The empty
    // directory shows that they were removed, and the missing index makes removeStateNamed return
    // false.
    state->workingTexture.reset();
    QBLogCapture capture;
    EXPECT_FALSE(state->storeInPath(base()));
    EXPECT_TRUE(capture.contains(QBLogLevelError, "failed to store working texture"));
    EXPECT_TRUE(std::filesystem::is_empty(scratch()));
    EXPECT_FALSE(VelloraState::removeStateNamed(base()));
}

TEST_F(VelloraStateTest, SmoothedCopySizesFollowTheWorkingPicture)
{
    struct Case {
        QBSize working;
        unsigned expected;
    };
    // 3000 x 2000 gives 1500, capped to 1024; 1000 x 700 gives 500; 1001 x 700 gives 500.5, which
    // rounds to 501.
    for (const auto& c : {Case {{3000, 2000}, 1024}, Case {{1000, 700}, 500}, Case {{1001, 700}, 501}}) {
        auto texture = QBCachedTexture::create(c.working, QBTexturePrecisionByte);
        EXPECT_EQ(VelloraState::maximalSmoothDimensionForTexture(*texture), c.expected) << c.working.width;
    }
    // Under this scoped device the output limit drops to 512, so the 3000 x 2000 case is capped
    // lower.
    QBScopedDevice oldGPU(4096);  // no half-float rendering
    EXPECT_EQ(VelloraConfiguration::currentConfiguration().maximalDimensionOfOutput(), 512u);
    EXPECT_EQ(VelloraState::maximalSmoothDimensionForTexture(*QBCachedTexture::create({3000, 2000}, QBTexturePrecisionByte)), 512u);
}

TEST_F(VelloraStateTest, CommonContentPrecisionFollowsTheDevice)
{
    auto state = loadedState(32, 24);
    ASSERT_TRUE(state->storeInPath(base()));
    {
        // On a device without half-float writes, the shared copy is made at byte precision.
        QBScopedDevice withoutHalfFloats(4096);
        VelloraState restored;
        ASSERT_TRUE(restored.loadFromPath(base()));
        EXPECT_EQ(restored.commonContentTexture->precision(), QBTexturePrecisionByte);
    }
}

TEST_F(VelloraStateTest, ResetToTheOriginalDropsEditsAndRebuildsFromTheImportedBytes)
{
    auto state = loadedState();
    // A black working picture stands in for an edit. After the reset, the working picture is
    // decoded from the imported JPEG and differs from the source by at most 2 per channel on
    // average.
    state->workingTexture = QBCachedTexture::createWithMat(cv::Mat(64, 96, CV_8UC4, cv::Scalar::all(0)));
    state->resetStateToOriginalImage();
    EXPECT_FALSE(state->changed);
    ASSERT_TRUE(state->workingTexture);
    EXPECT_LE(cv::norm(state->workingTexture->matrix(), portraitLike(96, 64), cv::NORM_L1) / (96 * 64 * 4), 2.0);
    EXPECT_TRUE(state->commonContentTexture);

    // Three bytes do not decode as a picture, so the reset falls back to the original texture and
    // keeps its 96 x 64 size.
    state->originalImage = std::vector<unsigned char> {1, 2, 3};
    QBLogCapture capture;
    state->resetStateToOriginalImage();
    EXPECT_TRUE(capture.contains(QBLogLevelWarning, "using texture instead"));
    EXPECT_EQ(state->workingTexture->size(), (QBSize {96, 64}));
}

TEST_F(VelloraStateTest, EventsAreOneShotAndSurviveARestart)
{
    {
        VelloraState state;
        // An event is reported once: the first report returns true, a repeat returns false, and an
        // empty name is refused.
        EXPECT_TRUE(state.reportEvent("main.compareShown"));
        EXPECT_FALSE(state.reportEvent("main.compareShown"));
        EXPECT_FALSE(state.reportEvent(""));
        EXPECT_TRUE(state.queryEvent("main.compareShown"));
    }
    // Reloading user defaults stands in for a restart; the event is still known afterwards.
    QBUserDefaults::reloadStandardUserDefaults();
    {
        VelloraState state;
        EXPECT_TRUE(state.queryEvent("main.compareShown"));
        state.reportEvent("Patch.rotationSuggested");
        // The predicate keeps only names starting with "Patch.", so the main event is dropped.
        state.filterEventsUsingPredicate([](const std::string& name) { return name.rfind("Patch.", 0) == 0; });
        EXPECT_FALSE(state.queryEvent("main.compareShown"));
    }
    // Setting the reset flag makes the next state start without events, and the flag is cleared
    // once it is used.
    QBUserDefaults::standardUserDefaults().setObject(true, VelloraState::resetEventsUserDefaultsKey());
    {
        VelloraState state;
        EXPECT_FALSE(state.queryEvent("Patch.rotationSuggested"));
    }
    EXPECT_FALSE(QBUserDefaults::standardUserDefaults().boolForKey(VelloraState::resetEventsUserDefaultsKey()));
}

TEST_F(VelloraStateTest, SettingsPersistUntilTheNextSessionUnlessKept)
{
    VelloraState state;
    // With nothing stored, a setting reads as null.
    EXPECT_TRUE(state.settingsForFeature("Smooth", "SlidersSettings").is_null());
    state.setSettings({{"strength", 0.75}}, "Smooth", "SlidersSettings");
    EXPECT_EQ(state.settingsForFeature("Smooth", "SlidersSettings")["strength"], 0.75);
    EXPECT_TRUE(QBUserDefaults::standardUserDefaults().objectForKey(VelloraState::kFeatureSettingsKey));
    // Without the keep flag, reset drops settings from memory and from user defaults.
    state.reset();
    EXPECT_TRUE(state.settingsForFeature("Smooth", "SlidersSettings").is_null());

    QBUserDefaults::standardUserDefaults().setObject(true, VelloraState::kSaveSettingsBetweenSessionsKey);
    state.setSettings({{"strength", 0.5}}, "Smooth", "SlidersSettings");
    // With the keep flag, reset rereads settings from user defaults, so the last value set
    // survives.
    state.reset();
    EXPECT_EQ(state.settingsForFeature("Smooth", "SlidersSettings")["strength"], 0.5);
}

// The whole metadata of a camera photograph, as the importer reads it, is
// what a restored session exports: every group, value form and integer range
// must survive the property list.
TEST_F(VelloraStateTest, TheImportedMetadataSurvivesAStoredSession)
{
    using json = nlohmann::json;
    const auto rational = [](const char* value) { return json {{"type", "Rational"}, {"value", value}}; };
    const json camera = {
        {"{TIFF}", {{"Make", "Canon"}, {"Model", "Canon EOS 5D"}, {"Orientation", 6}, {"TimeZoneOffset", -5},
                       {"DateTime", "2023:05:01 10:20:30"}, {"XResolution", rational("72/1")}, {"ImageNumber", 4000000000u}}},
        {"{Exif}", {{"ExposureTime", rational("1/125")}, {"ISOSpeedRatings", 200}, {"PixelXDimension", 96},
                       {"PixelYDimension", 64}, {"ExifVersion", {{"type", "Undefined"}, {"value", "48 50 51 50"}}},
                       {"UserComment", {{"type", "Undefined"}, {"base64", std::string(120, 'Q')}}}}},
        {"{GPS}", {{"GPSVersionID", {{"type", "Byte"}, {"value", "2 2 0 0"}}}, {"GPSLatitudeRef", "N"},
                      {"GPSLatitude", rational("48/1 51/1 2400/100")}, {"GPSLongitudeRef", "W"},
                      {"GPSLongitude", rational("2/1 21/1 900/100")}, {"GPSAltitudeRef", 0},
                      {"GPSAltitude", rational("35/1")}}},
        {"{MakerCanon}", {{"OwnerName", "Jane"}}},
        {"{IPTC}", json::array({json::array({"Iptc.Application2.Keywords", "portrait"}),
                       json::array({"Iptc.Application2.Keywords", "studio"}),
                       json::array({"Iptc.Application2.Byline", {{"base64", "UmVu6Q=="}}})})},
        {"{XMP}", {{"Packet", "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
                              "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"><rdf:Description "
                              "rdf:about=\"\" xmlns:tiff=\"http://ns.adobe.com/tiff/1.0/\" tiff:Orientation=\"6\"/>"
                              "</rdf:RDF></x:xmpmeta>"}}},
    };
    cv::Mat rgb;
    cv::cvtColor(portraitLike(96, 64), rgb, cv::COLOR_RGBA2RGB);
    std::string error;
    // The camera metadata is embedded into a real JPEG and then read back, so the stored session
    // holds what the importer produces rather than the hand-written dictionary.
    const auto photograph = QBImageMetadata::embed(QBTestPictures::jpeg(rgb), camera, 96, 64, 6, &error);
    ASSERT_TRUE(photograph) << error;
    json metadata = QBImageMetadata::read(photograph->data(), photograph->size());
    ASSERT_TRUE(metadata.is_object());
    // The read-back also includes a {MakerNote} group that the input did not list.
    for (const char* group : {"{TIFF}", "{Exif}", "{GPS}", "{MakerCanon}", "{IPTC}", "{XMP}", "{MakerNote}"})
        EXPECT_TRUE(metadata.contains(group)) << group;
    EXPECT_EQ(metadata["{GPS}"], camera["{GPS}"]);
    // Top-level keys are added alongside the groups, so the stored dictionary mixes plain values
    // and nested groups.
    metadata.update({{"Orientation", 6}, {"PixelWidth", 96}, {"PixelHeight", 64}});

    auto state = loadedState();
    state->metadata = metadata;
    ASSERT_TRUE(state->storeInPath(base()));
    VelloraState restored;
    ASSERT_TRUE(restored.loadFromPath(base()));
    EXPECT_EQ(restored.metadata, metadata);
    // JSON equality treats 1 and 1.0 as equal, so comparing the dumps also catches an integer that
    // came back as a float, or an unsigned value that changed type.
    EXPECT_EQ(restored.metadata.dump(), metadata.dump()) << "same types, not merely equal numbers";
}

}  // namespace
