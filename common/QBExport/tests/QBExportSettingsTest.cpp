/*
 * Tests the scrambling helper and the export settings loader together. QBDataScrambling turns
 * bytes and a key into scrambled bytes. QBExportSettings reads a QBExportSettings.plist resource,
 * unscrambles it when given a key, and serves typed values with defaults. The fixture points both
 * resource directories into scratch space through environment variables, so each test decides
 * which resource exists by writing it before calling loadSettings or
 * loadSettingsWithEncryptionKey. The last test instead reads the resource the build produced,
 * unscrambled with the QBEXPORT_TEST_SETTINGS_KEY macro.
 */
#include "common/QBExport/QBDataScrambling.h"
#include "common/QBExport/QBExportSettings.h"
#include "common/QBKit/testing/QBTestEnvironment.h"
#include "platform/storage/QBAtomicFile.h"
#include "platform/storage/QBPropertyList.h"
#include "platform/storage/QBResources.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace {

using Bytes = std::vector<unsigned char>;

// Copies the characters of text byte for byte, so expected scrambled output can be written as a
// string literal.
Bytes bytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

// --- Scrambling ---------------------------------------------------------------

TEST(QBDataScramblingTest, ZerosBecomeTheKeyRepeatedFromItsFirstByte)
{
    // A zero byte at position i comes out as key byte i modulo the key length: ten zeros with the
    // 3-byte key give "abc" three times and then "a".
    EXPECT_EQ(QBDataScrambling::encryptWithKey(Bytes(10, 0), "abc"), bytesOf("abcabcabca"));
    // Five zeros with an eight-byte key use only the key's first five bytes.
    EXPECT_EQ(QBDataScrambling::encryptWithKey(Bytes(5, 0), "k3Y9x2Qp"), bytesOf("k3Y9x"));
}

TEST(QBDataScramblingTest, ScramblingTwiceWithTheSameKeyRestoresTheData)
{
    Bytes data;
    for (int i = 0; i < 1000; ++i)
        data.push_back(static_cast<unsigned char>((i * 37 + 11) & 0xFF));
    const Bytes scrambled = QBDataScrambling::encryptWithKey(data, "Vq7rT2mZ");
    // Guards against a scrambler that returns its input unchanged, which would let the round trip
    // below pass trivially.
    EXPECT_NE(scrambled, data);
    EXPECT_EQ(QBDataScrambling::decryptWithKey(scrambled, "Vq7rT2mZ"), data);
    // A key that differs only in its last character must not restore the data.
    EXPECT_NE(QBDataScrambling::decryptWithKey(scrambled, "Vq7rT2mY"), data);
}

TEST(QBDataScramblingTest, UnusableKeyLeavesTheDataAsItIsAndSaysSo)
{
    const Bytes data = bytesOf("<plist/>");
    // Both the empty key and the second, non-empty key must be refused: each time the input comes
    // back unchanged and at least one error is logged, and a failure message reports the key's
    // size rather than its bytes.
    for (const std::string& key : {std::string(), std::string("cl\xC3\xA9")}) {
        QBLogCapture capture;
        EXPECT_EQ(QBDataScrambling::processDataWithKey(data, key), data);
        EXPECT_TRUE(capture.containsAtLeast(QBLogLevelError)) << "key of " << key.size() << " bytes";
    }
}

// --- Settings -------------------------------------------------------------------

// Both resource roots point into the test's own directories, so the only
// settings resource is the one the test writes.
class QBExportSettingsTest : public QBFileTest {
protected:
    void SetUp() override
    {
        // The base fixture runs first so that scratch() names a directory before subdirectories
        // are made under it.
        QBFileTest::SetUp();
        std::filesystem::create_directories(resources());
        std::filesystem::create_directories(generatedResources());
        // The overrides are held in optionals so they can begin in SetUp, after the directories
        // exist, and end in TearDown.
        resourceDirectory.emplace("VELLORA_RESOURCE_DIR", resources().string());
        generatedDirectory.emplace("VELLORA_GENERATED_RESOURCE_DIR", generatedResources().string());
    }
    void TearDown() override
    {
        // The overrides are dropped in the reverse of the order in which they were made.
        generatedDirectory.reset();
        resourceDirectory.reset();
    }
    std::filesystem::path resources() const { return scratch() / "resources"; }
    std::filesystem::path generatedResources() const { return scratch() / "generated-resources"; }

    void writeResource(const nlohmann::json& settings, const std::optional<std::string>& key = std::nullopt)
    {
        // Encodes the JSON as property-list bytes and, with a key, scrambles them before storing
        // them under the file name the loader looks up.
        Bytes bytes = QBPropertyList::encode(settings);
        if (key)
            bytes = QBDataScrambling::encryptWithKey(bytes, *key);
        ASSERT_TRUE(QBAtomicFile::write(resources() / "QBExportSettings.plist", bytes));
    }
    // Settings loaded from a plain resource holding `dictionary`.
    std::shared_ptr<QBExportSettings> loadedPlain(const nlohmann::json& dictionary)
    {
        writeResource(dictionary);
        auto settings = std::make_shared<QBExportSettings>();
        // EXPECT rather than ASSERT lets a table-driven test continue past one failed load and
        // report every case.
        EXPECT_TRUE(settings->loadSettings());
        return settings;
    }

    std::optional<QBScopedEnvironmentVariable> resourceDirectory;
    std::optional<QBScopedEnvironmentVariable> generatedDirectory;
};

TEST_F(QBExportSettingsTest, CompressionQualityIsClampedAndDefaultsToFull)
{
    // Each case pairs a dictionary with the quality expected: 1.7 clamps to 1.0 and -0.2 to 0.0,
    // and 0.92 passes through. A string value, an empty Images section and no section at all each
    // fall back to 1.0.
    const std::vector<std::pair<nlohmann::json, double>> cases = {
        {{{"Images", {{"CompressionQuality", 1.7}}}}, 1.0},
        {{{"Images", {{"CompressionQuality", -0.2}}}}, 0.0},
        {{{"Images", {{"CompressionQuality", 0.92}}}}, 0.92},
        {{{"Images", {{"CompressionQuality", "0.5"}}}}, 1.0},
        {{{"Images", nlohmann::json::object()}}, 1.0},
        {nlohmann::json::object(), 1.0},
    };
    for (const auto& [dictionary, expected] : cases)
        EXPECT_DOUBLE_EQ(loadedPlain(dictionary)->imageCompressionQuality(), expected) << dictionary.dump();
}

TEST_F(QBExportSettingsTest, BeforeAfterSizeDefaultsTo2048)
{
    // With no BeforeAfter section the maximum dimension is 2048, and the second load shows that a
    // given value of 1024 replaces the default.
    EXPECT_DOUBLE_EQ(loadedPlain(nlohmann::json::object())->beforeAfterImageMaximalDimensionSize(), 2048);
    EXPECT_DOUBLE_EQ(loadedPlain({{"BeforeAfter", {{"ImageMaximalDimensionSize", 1024}}}})
                         ->beforeAfterImageMaximalDimensionSize(),
        1024);
}

TEST_F(QBExportSettingsTest, TwitterAndInstagramFallBackToTheCommonShareText)
{
    // An empty Twitter text counts as unset, and so does an absent Instagram section, so both
    // return the Common text.
    const auto fallingBack = loadedPlain(
        {{"Common", {{"ShareText", "Retouched with Vellora"}}}, {"Twitter", {{"ShareText", ""}}}});
    EXPECT_EQ(fallingBack->twitterShareText(), "Retouched with Vellora");
    EXPECT_EQ(fallingBack->instagramShareText(), "Retouched with Vellora");

    const auto ownTexts = loadedPlain({{"Common", {{"ShareText", "Retouched with Vellora"}}},
        {"Twitter", {{"ShareText", "#Vellora"}}}, {"Instagram", {{"ShareText", "Made in Vellora"}}}});
    EXPECT_EQ(ownTexts->twitterShareText(), "#Vellora");
    EXPECT_EQ(ownTexts->instagramShareText(), "Made in Vellora");
}

// Has no Facebook section, so facebookAppID below checks the empty default.
const nlohmann::json kScrambledSettings = {
    {"Common", {{"AppName", "Vellora"}, {"DefaultTags", "portrait"}}},
    {"Mail", {{"Subject", "My photo"}}},
    {"Flickr", {{"ApplicationKey", "flickr-key"}, {"URLScheme", "vellora-flickr"}}},
    {"Tumblr", {{"ConsumerSecret", "tumblr-secret"}}},
};

TEST_F(QBExportSettingsTest, ScrambledResourceLoadsWithItsKey)
{
    writeResource(kScrambledSettings, "Xy7kQ2pL");
    QBExportSettings settings;
    QBLogCapture capture;
    // A matching key must unscramble and parse without logging any error, and the parsed
    // dictionary must equal the one written.
    ASSERT_TRUE(settings.loadSettingsWithEncryptionKey("Xy7kQ2pL"));
    EXPECT_FALSE(capture.containsAtLeast(QBLogLevelError));
    EXPECT_EQ(settings.settings(), kScrambledSettings);
    EXPECT_EQ(settings.appName(), "Vellora");
    EXPECT_EQ(settings.defaultTags(), "portrait");
    EXPECT_EQ(settings.mailSubject(), "My photo");
    EXPECT_EQ(settings.flickrApplicationKey(), "flickr-key");
    EXPECT_EQ(settings.flickrURLScheme(), "vellora-flickr");
    EXPECT_EQ(settings.tumblrConsumerSecret(), "tumblr-secret");
    EXPECT_EQ(settings.facebookAppID(), "");
}

TEST_F(QBExportSettingsTest, WrongKeyIsAParseError)
{
    writeResource(kScrambledSettings, "Xy7kQ2pL");
    QBExportSettings settings;
    ASSERT_TRUE(settings.loadSettingsWithEncryptionKey("Xy7kQ2pL"));
    QBLogCapture capture;
    // The first load succeeded, so this checks that a failed reload resets state instead of
    // keeping the earlier dictionary; the wrong key gives bytes that fail to parse, logged with
    // the prefix shown.
    EXPECT_FALSE(settings.loadSettingsWithEncryptionKey("wrongKey"));
    EXPECT_TRUE(capture.contains(QBLogLevelError, "Error loading QBShare settings file: "));
    // Nothing of the earlier load is left behind.
    EXPECT_EQ(settings.settings(), nlohmann::json::object());
    EXPECT_EQ(settings.appName(), "");
}

TEST_F(QBExportSettingsTest, MissingResourceCannotBeLoaded)
{
    QBExportSettings settings;
    QBLogCapture capture;
    // Neither scratch directory holds a resource, so the lookup fails with its own message,
    // distinct from the parse error.
    EXPECT_FALSE(settings.loadSettingsWithEncryptionKey("Xy7kQ2pL"));
    EXPECT_TRUE(capture.contains(QBLogLevelError, "QBShare settings file cannot be loaded"));
}

TEST_F(QBExportSettingsTest, GeneratedResourceIsFoundAfterTheResourceDirectory)
{
    // At first only the generated directory holds a resource, so the lookup falls through to it.
    // Once the resource directory gets one too, the second load returns that value, which shows
    // the resource directory is searched first.
    ASSERT_TRUE(QBAtomicFile::write(generatedResources() / "QBExportSettings.plist",
        QBPropertyList::encode({{"Common", {{"AppName", "from the build"}}}})));
    QBExportSettings settings;
    ASSERT_TRUE(settings.loadSettings());
    EXPECT_EQ(settings.appName(), "from the build");

    writeResource({{"Common", {{"AppName", "from the resources"}}}});
    ASSERT_TRUE(settings.loadSettings());
    EXPECT_EQ(settings.appName(), "from the resources");
}

class TestTheme : public QBExportTheme {};

class TestComposer : public QBExportBeforeAfterComposer {
public:
    // Returns the before image untouched, since only the dynamic type matters to the test below.
    cv::Mat beforeAfterImage(const cv::Mat& before, const cv::Mat&, double) override { return before; }
};

TEST_F(QBExportSettingsTest, NamedClassesAreCreatedWhenRegistered)
{
    // Each registration maps a class-name string to a factory, and the loader later calls the
    // factory named by a section's ClassName.
    QBExportSettings::registerThemeClass("TestTheme", [] { return std::make_shared<TestTheme>(); });
    QBExportSettings::registerBeforeAfterComposerClass("TestComposer", [] { return std::make_shared<TestComposer>(); });

    const auto named = loadedPlain(
        {{"Theme", {{"ClassName", "TestTheme"}}}, {"BeforeAfterComposer", {{"ClassName", "TestComposer"}}}});
    EXPECT_TRUE(std::dynamic_pointer_cast<TestTheme>(named->theme()));
    EXPECT_TRUE(std::dynamic_pointer_cast<TestComposer>(named->beforeAfterComposer()));

    QBLogCapture capture;
    // An unregistered name gives a null theme and a warning naming it rather than a failed load,
    // and a missing BeforeAfterComposer section gives no composer.
    const auto unknown = loadedPlain({{"Theme", {{"ClassName", "NoSuchTheme"}}}});
    EXPECT_FALSE(unknown->theme());
    EXPECT_TRUE(capture.contains(QBLogLevelWarning, "NoSuchTheme"));
    EXPECT_FALSE(loadedPlain(nlohmann::json::object())->beforeAfterComposer());
}

// The resource the build made from the repository's source, read the way the
// application reads it: from the build tree's generated resources.
TEST(QBExportBuiltSettingsTest, BuiltResourceUnscramblesWithTheBuildKey)
{
    QBScopedTestDirectories directories;
    const auto emptyResources = directories.root() / "resources";
    std::filesystem::create_directories(emptyResources);
    // The resource directory is empty, so the lookup must fall through to the generated directory,
    // and unsetting its variable leaves QBResources to choose that directory itself.
    QBScopedEnvironmentVariable resourceDirectory("VELLORA_RESOURCE_DIR", emptyResources.string());
    QBScopedEnvironmentVariable generatedDirectory("VELLORA_GENERATED_RESOURCE_DIR", std::nullopt);

    const auto path = QBResources::pathForResource("QBExportSettings", "plist");
    ASSERT_TRUE(path) << "built resource missing from " << QBResources::generatedResourceDirectory();
    const auto raw = QBAtomicFile::read(*path);
    ASSERT_TRUE(raw);
    // The plain application name must not appear in the raw bytes, which shows the built file is
    // scrambled.
    EXPECT_EQ(std::string(raw->begin(), raw->end()).find("Vellora"), std::string::npos) << "not scrambled";

    QBExportSettings settings;
    // The key must match the one the build used, and the expected values are those of the
    // repository's source settings.
    ASSERT_TRUE(settings.loadSettingsWithEncryptionKey(QBEXPORT_TEST_SETTINGS_KEY));
    EXPECT_EQ(settings.appName(), "Vellora");
    EXPECT_DOUBLE_EQ(settings.imageCompressionQuality(), 0.92);
    EXPECT_DOUBLE_EQ(settings.beforeAfterImageMaximalDimensionSize(), 2048);
}

}  // namespace
