/*
 * Exercises QBFileManager and QBKeyStore inside QBFileTest, whose XDG directories sit under
 * directories.root(). That lets paths be compared exactly and keeps every file in a scratch tree.
 * Covers path mapping, matrix round trips and size checks, objects, data and images, removal,
 * unique names and key-store persistence.
 */
#include "common/QBKit/base/QBInternalInconsistency.h"
#include "common/QBKit/device/QBFileManager.h"
#include "common/QBKit/device/QBKeyStore.h"
#include "common/QBKit/testing/QBTestEnvironment.h"
#include "platform/image/QBPlatformImage.h"
#include "platform/storage/QBUserDefaults.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

class QBFileManagerTest : public QBFileTest {};

TEST_F(QBFileManagerTest, BaseDirectoriesAndDottedSubPaths)
{
    const auto root = directories.root();
    // The temporary base is the private tmp directory inside the cache home, and each dot of the
    // sub-path becomes a level.
    EXPECT_EQ(*QBFileManager::pathForDirectory("com.quenby.qbkit.texturecache", QBBaseDirectoryTemporary),
        root / "XDG_CACHE_HOME/vellora/tmp/com/quenby/qbkit/texturecache");
    EXPECT_EQ(*QBFileManager::pathForFileNamed("state.plist", QBBaseDirectoryDocuments, "ActiveSession"),
        root / "XDG_DATA_HOME/vellora/ActiveSession/state.plist");
    EXPECT_EQ(*QBFileManager::pathForDirectory("", QBBaseDirectoryCaches), root / "XDG_CACHE_HOME/vellora");

    QBLogCapture capture;
    // 4 is none of the QBBaseDirectory values, so no path is made and the number is logged.
    EXPECT_FALSE(QBFileManager::pathForDirectory("x", 4));
    EXPECT_TRUE(capture.contains(QBLogLevelError, "Could not get directory path for directory: 4"));
    // A name holding a slash is refused before any directory is looked up.
    EXPECT_FALSE(QBFileManager::pathForFileNamed("../escape", QBBaseDirectoryCaches, ""));
}

TEST_F(QBFileManagerTest, TemporaryDirectoryIsPrivate)
{
    const auto path = QBFileManager::pathForBaseDirectory(QBBaseDirectoryTemporary);
    ASSERT_TRUE(path);
    struct stat info {};
    ASSERT_EQ(::stat(path->c_str(), &info), 0);
    // Only the permission bits are compared, and 0700 means access for the owner alone.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST_F(QBFileManagerTest, MatricesRoundTripAndSizesMustMatch)
{
    cv::Mat stored(3, 5, CV_8UC4);
    cv::randu(stored, 0, 255);
    ASSERT_TRUE(QBFileManager::storeMatrix(stored, "texture_1.mat", QBBaseDirectoryTemporary,
        "com.quenby.qbkit.texturecache", true));
    const auto path = *QBFileManager::pathForFileNamed("texture_1.mat", QBBaseDirectoryTemporary,
        "com.quenby.qbkit.texturecache");
    // 3 rows * 5 columns * 4 bytes = 60.
    EXPECT_EQ(std::filesystem::file_size(path), 3u * 5u * 4u) << "raw bytes, no header";

    cv::Mat loaded(3, 5, CV_8UC4);
    ASSERT_TRUE(QBFileManager::loadMatrixNamed("texture_1.mat", QBBaseDirectoryTemporary,
        "com.quenby.qbkit.texturecache", &loaded));
    EXPECT_EQ(cv::norm(stored, loaded, cv::NORM_INF), 0);

    QBLogCapture capture;
    cv::Mat tooSmall(2, 5, CV_8UC4);
    // A 2x5 target expects 40 bytes, not the file's 60.
    EXPECT_FALSE(QBFileManager::loadMatrixNamed("texture_1.mat", QBBaseDirectoryTemporary,
        "com.quenby.qbkit.texturecache", &tooSmall));
    EXPECT_TRUE(capture.contains(QBLogLevelError, "Error loading matrix, target size does not match"));
    EXPECT_FALSE(QBFileManager::loadMatrixNamed("missing.mat", QBBaseDirectoryTemporary,
        "com.quenby.qbkit.texturecache", &loaded));
    EXPECT_TRUE(capture.contains(QBLogLevelError, "Error loading matrix, file not found: "));
    // The null target is rejected before the name or the empty sub-path is used.
    EXPECT_FALSE(QBFileManager::loadMatrixNamed("texture_1.mat", QBBaseDirectoryTemporary, "", nullptr));
    EXPECT_TRUE(capture.contains(QBLogLevelError, "Error loading matrix, target is nil"));
}

TEST_F(QBFileManagerTest, ObjectsDataAndImagesAreStoredAndRemoved)
{
    const nlohmann::json object = {{"name", "Vellora"}, {"count", 3}, {"absent", nullptr}};
    ASSERT_TRUE(QBFileManager::storeObject(object, "object.plist", QBBaseDirectoryDocuments, "a.b"));
    // The null member must survive the property-list round trip for the two objects to compare
    // equal.
    EXPECT_EQ(*QBFileManager::loadObject("object.plist", QBBaseDirectoryDocuments, "a.b"), object);

    ASSERT_TRUE(QBFileManager::storeData({1, 2, 3}, "bytes", QBBaseDirectoryCaches, "c"));
    const auto files = QBFileManager::listFilesInBaseDirectory(QBBaseDirectoryCaches, "c");
    ASSERT_TRUE(files);
    // Only the data file exists in c at this point, so the list is exactly that one name.
    EXPECT_EQ(*files, std::vector<std::string> {"bytes"});

    QBPlatformImage image(cv::Mat(8, 6, CV_8UC3, cv::Scalar(10, 200, 30)), QBImageAlphaNone);
    // Format 1 is PNG, so the quality argument has no effect.
    ASSERT_TRUE(QBFileManager::storeImage(image, "picture.png", QBBaseDirectoryCaches, "c", 1, 1.0));
    auto loaded = QBFileManager::loadImage("picture.png", QBBaseDirectoryCaches, "c");
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->pixelWidth(), 6u);
    // 7 is neither JPEG nor PNG, so the call must raise QBInternalInconsistency.
    EXPECT_THROW(QBFileManager::storeImage(image, "picture.gif", QBBaseDirectoryCaches, "c", 7, 1.0),
        QBInternalInconsistency);

    EXPECT_TRUE(QBFileManager::removeFileNamed("bytes", QBBaseDirectoryCaches, "c"));
    QBLogCapture capture;
    // The second removal finds nothing there and logs an error.
    EXPECT_FALSE(QBFileManager::removeFileNamed("bytes", QBBaseDirectoryCaches, "c"));
    EXPECT_TRUE(capture.contains(QBLogLevelError, "Error deleting file at "));
}

TEST_F(QBFileManagerTest, UniqueFilenamesNeverRepeat)
{
    const auto first = QBFileManager::uniqueFilenameWithPrefix("texture", "mat");
    const auto second = QBFileManager::uniqueFilenameWithPrefix("texture", "mat");
    EXPECT_NE(first, second);
    // rfind from position 0 checks that the name starts with the prefix.
    EXPECT_EQ(first.rfind("texture_", 0), 0u);
    EXPECT_EQ(first.substr(first.size() - 4), ".mat");
    const auto bare = QBFileManager::uniqueFilenameWithPrefix("", "");
    // An empty prefix still gets the underscore, and an empty extension adds no dot.
    EXPECT_EQ(bare[0], '_');
    EXPECT_EQ(bare.find('.'), std::string::npos);
}

TEST_F(QBFileManagerTest, KeyStorePersistsThroughTheUserDefaults)
{
    // A second defaults object on the same file later shows that the store reached the file, not
    // just memory.
    QBUserDefaults defaults(scratch() / "defaults.plist");
    {
        QBKeyStore store("main.events", defaults);
        EXPECT_TRUE(store.addKey("main.compareShown"));
        EXPECT_FALSE(store.addKey("main.compareShown"));
        EXPECT_EQ(store.addKeys({"main.compareShown", "Patch.rotationSuggested"}),
            std::vector<std::string> {"Patch.rotationSuggested"});
    }  // destroying the store synchronizes it

    QBUserDefaults reread(scratch() / "defaults.plist");
    // Reading the same key through a fresh defaults object shows what the destroyed store wrote.
    QBKeyStore store("main.events", reread);
    EXPECT_TRUE(store.keyExists("main.compareShown"));
    EXPECT_EQ(store.filterKeysUsingPredicate([](const std::string& key) { return key.rfind("Patch.", 0) == 0; }),
        std::vector<std::string> {"Patch.rotationSuggested"});
    store.removeAllKeys();
    EXPECT_TRUE(store.keySet().empty());
}

}  // namespace
