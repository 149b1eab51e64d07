// Entries on disk, the stored form of a history, what loading refuses and
// how a damaged entry of a loaded history shows.
#include "common/QBKit/undo/tests/QBUndoQueueTestSupport.h"

#include "common/QBKit/device/QBFileManager.h"
#include "common/QBKit/testing/QBTestEnvironment.h"
#include "platform/storage/QBPropertyList.h"

#include <gtest/gtest.h>

#include <fstream>
#include <future>

using namespace QBUndoTest;
namespace fs = std::filesystem;

namespace {

// Each test stores histories under the base path stored(), so the stored files sit next to it in
// scratch() and are named from its last component, "history", which is the prefix storedFiles
// looks for.
class QBUndoQueueStorageTest : public QBFileTest {
protected:
    fs::path stored() const { return scratch() / "history"; }
};

// Files directly in a directory whose names end with the suffix.
size_t countFiles(const fs::path& directory, const std::string& suffix)
{
    // The error_code form means a missing directory gives an end iterator and a count of 0 instead
    // of an exception; an empty suffix matches every name, which is how the tests count all files.
    size_t count = 0;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(directory, error)) {
        const std::string name = entry.path().filename().string();
        // The suffix is compared against the tail of the name, so for "a.plist" (7 characters) and
        // ".plist" (6) the comparison starts at position 1; names shorter than the suffix are
        // skipped first.
        if (name.size() >= suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
            ++count;
    }
    return count;
}

// The files of a stored history: P.plist and every P.<i>.<stream>.
std::vector<std::string> storedFiles(const fs::path& base)
{
    std::vector<std::string> names;
    // The trailing dot makes "history.plist" and "history.0.data" match while a sibling such as
    // "history2.plist" or the bare "history" does not.
    const std::string prefix = base.filename().string() + ".";
    // Unlike countFiles, this iterator throws if the parent directory is missing, so callers list
    // only bases whose directory exists.
    for (const auto& entry : fs::directory_iterator(base.parent_path())) {
        const std::string name = entry.path().filename().string();
        // An rfind starting at position 0 can only match at the start, so this is a prefix test;
        // directories with a matching name are listed too, which the failed-store test relies on.
        if (name.rfind(prefix, 0) == 0)
            names.push_back(name);
    }
    // Sorted so the result can be compared with a sorted list of expected names, whatever order
    // the directory yields.
    std::sort(names.begin(), names.end());
    return names;
}

// Reads a stored history's index as JSON, lets the caller edit it and writes it back in place, so
// a test can damage or age one field without touching the entry files.
void rewriteIndex(const fs::path& base, const std::function<void(nlohmann::json&)>& change)
{
    auto index = QBPropertyList::readFile(QBUndoQueue::plistNameForPath(base));
    // A fatal assertion here only returns from this helper, so the calling test goes on and fails
    // at its own later checks.
    ASSERT_TRUE(index);
    change(*index);
    ASSERT_TRUE(QBPropertyList::writeFile(QBUndoQueue::plistNameForPath(base), *index));
}

void truncateFile(const fs::path& path)
{
    // Halves the length, e.g. 1000 bytes become 500, so the file still exists but its content ends
    // early.
    fs::resize_file(path, fs::file_size(path) / 2);
}

// Changes one byte in the middle of the file without changing its length, so only a content check
// can notice it.
void damageFile(const fs::path& path)
{
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    file.seekg(static_cast<std::streamoff>(fs::file_size(path) / 2));
    // The middle offset is recomputed for the write because the stream's read and write position
    // is shared and must be set again when switching from reading to writing.
    const int byte = file.get();
    file.seekp(static_cast<std::streamoff>(fs::file_size(path) / 2));
    // XOR with a nonzero mask always gives a different byte, e.g. 0x00 becomes 0x5a.
    file.put(static_cast<char>(byte ^ 0x5a));
}

TEST_F(QBUndoQueueStorageTest, DiskEntriesLiveInFilesThatGoWithThem)
{
    auto queue = TestUndoQueue::make("test.disk", 3);
    queue->setUseDisk(true);
    ASSERT_TRUE(queue->pathForDiskStorage());
    const fs::path directory = *queue->pathForDiskStorage();
    // A queue's disk storage is a directory named after the queue inside QBUndoQueue under the
    // documents directory.
    EXPECT_EQ(directory, *QBFileManager::pathForDirectory("QBUndoQueue", QBBaseDirectoryDocuments) / "test.disk");

    for (int id : {1, 2, 3, 4})
        ASSERT_TRUE(pushAndWait(*queue, id));
    queue->pushCompressedImage(compressedWithID(5));
    // With room for three entries, pushing 1 to 5 drops 1 and 2 from the bottom; the compressed
    // push goes to disk like the others.
    EXPECT_EQ(queue->entryIDs(), (std::vector<int> {3, 4, 5}));
    for (const auto& element : queue->elements()) {
        ASSERT_TRUE(element->filename());
        EXPECT_EQ(element->filename()->parent_path(), directory);
    }
    // One index file per entry left, so the two dropped entries' files were removed when they fell
    // off the bottom.
    EXPECT_EQ(countFiles(directory, ".plist"), 3u) << "dropped entries took their files along";

    EXPECT_EQ(idOf(queue->undoToImage()), 4);
    EXPECT_EQ(idOf(queue->undoToImage()), 3);
    // After two undos the current entry is 3, so this push cuts the redo entries 4 and 5 and
    // leaves {3, 6}.
    ASSERT_TRUE(pushAndWait(*queue, 6));
    EXPECT_EQ(queue->entryIDs(), (std::vector<int> {3, 6}));
    EXPECT_EQ(countFiles(directory, ".plist"), 2u) << "cut redo entries took their files along";

    // Nothing is kept in memory: the entry is read from its files each time.
    const auto element = queue->elements().back();
    // Removes entry 6's files behind the queue's back, which only shows if the entry is read from
    // disk on each use.
    ASSERT_TRUE(QBCompressedImage::removeCompressedImageNamed(*element->filename()));
    QBLogCapture capture;
    EXPECT_FALSE(element->image());
    EXPECT_TRUE(capture.contains(QBLogLevelError, "Could not load compressed image from"));
    // The current entry is 6, whose files are gone, so nothing is given rather than a stale
    // picture.
    EXPECT_FALSE(queue->peekCurrent());

    queue->clear();
    // Clearing removes every file in the storage directory.
    EXPECT_EQ(countFiles(directory, ""), 0u);
}

TEST_F(QBUndoQueueStorageTest, MakingAQueueEmptiesTheDiskStorageOfItsName)
{
    auto first = QBUndoQueue::create("test.shared", 3, QBUndoQueueType::GLTexture);
    first->setUseDisk(true);
    ASSERT_TRUE(pushAndWait(*first, 1));
    const fs::path directory = *first->pathForDiskStorage();
    // A file the queue never wrote, to show that emptying is by directory and not by the queue's
    // own entries.
    std::ofstream(directory / "stray") << "left over";
    ASSERT_EQ(countFiles(directory, ""), 3u);  // the entry's index and data, and the stray file

    // The new queue gets the storage directory without asking for disk use, and emptying it leaves
    // the directory in place.
    auto second = QBUndoQueue::create("test.shared", 3, QBUndoQueueType::GLTexture);
    EXPECT_TRUE(fs::is_directory(directory));
    EXPECT_EQ(countFiles(directory, ""), 0u);
}

TEST_F(QBUndoQueueStorageTest, NamesThatAreNoPlainFileNameGetNoDiskStorage)
{
    const fs::path documents = *QBFileManager::pathForBaseDirectory(QBBaseDirectoryDocuments);
    const fs::path storage = documents / "QBUndoQueue";
    fs::create_directories(storage);
    // Canaries one and two levels up from where a queue's directory would go; emptying a directory
    // named by "..", "." or "../.." would reach them.
    std::ofstream(documents / "canary") << "mine";
    std::ofstream(storage / "canary") << "mine";
    // Each literal is copied into a std::string, so SCOPED_TRACE and make receive a string.
    for (const std::string name : {"", ".", "..", "a/b", "../.."}) {
        SCOPED_TRACE(name);
        QBLogCapture capture;
        auto queue = TestUndoQueue::make(name, 3);
        EXPECT_FALSE(queue->pathForDiskStorage());
        EXPECT_TRUE(capture.contains(QBLogLevelWarning, "Could not create directory for QBUndoQueue disk storage."));
        EXPECT_TRUE(fs::exists(documents / "canary"));
        EXPECT_TRUE(fs::exists(storage / "canary"));
        // Entries stay in memory and the history works.
        queue->setUseDisk(true);
        ASSERT_TRUE(pushAndWait(*queue, 1));
        ASSERT_TRUE(pushAndWait(*queue, 2));
        // With no storage directory, an entry of a disk-using queue keeps no file name and stays
        // in memory.
        EXPECT_FALSE(queue->elements().back()->filename());
        EXPECT_EQ(idOf(queue->undoToImage()), 1);
    }
}

TEST_F(QBUndoQueueStorageTest, AnEntryThatCannotBeWrittenStaysInMemory)
{
    QBLogCapture capture;
    auto image = compressedWithID(9);
    // The target's parent directory does not exist, so the write fails inside the constructor.
    QBUndoQueueElement element(image, scratch() / "missing" / "directory");
    EXPECT_TRUE(capture.contains(QBLogLevelError, "Could not store QBUndoQueueElement on disk: "));
    EXPECT_FALSE(element.filename());
    // The failed store keeps the very image it was given, compared by pointer.
    EXPECT_EQ(element.image(), image);
}

TEST_F(QBUndoQueueStorageTest, AStoredHistoryLoadsAsItWas)
{
    struct Case {
        bool useDisk;
        bool keepAlpha;
    };
    // Every combination of entries on disk and pictures with an alpha stream, each stored and
    // loaded.
    for (const Case c : {Case {false, false}, Case {true, false}, Case {false, true}, Case {true, true}}) {
        SCOPED_TRACE(testing::Message() << "useDisk " << c.useDisk << ", alpha " << c.keepAlpha);
        const cv::Size size(96, 64);
        std::map<int, cv::Mat> sources;
        {
            auto queue = QBUndoQueue::create("test.stored", 3, QBUndoQueueType::CachedTexture);
            queue->setUseDisk(c.useDisk);
            queue->setCompressionQuality(0.9);
            for (int id : {1, 2, 3, 4}) {
                sources[id] = pictureWithID(id, size, c.keepAlpha);
                std::promise<bool> done;
                // The flag handed to pushImage is the negation of keepAlpha; the callback reports
                // whether the push succeeded, and the test waits for it before the next push.
                queue->pushImage(QBImage::createWithMat(sources[id]), !c.keepAlpha,
                    [&](bool success) { done.set_value(success); });
                ASSERT_TRUE(done.get_future().get());
            }
            // Pushing 1 to 4 with room for three leaves {2, 3, 4}; one undo makes 3 current, which
            // the stored position must keep.
            queue->undoToImage();
            ASSERT_TRUE(queue->storeInPath(stored()));
        }
        std::vector<std::string> expectedFiles = {"history.0.data", "history.0.plist", "history.1.data",
            "history.1.plist", "history.2.data", "history.2.plist", "history.plist"};
        if (c.keepAlpha)
            expectedFiles.insert(expectedFiles.end(), {"history.0.alpha", "history.1.alpha", "history.2.alpha"});
        std::sort(expectedFiles.begin(), expectedFiles.end());
        EXPECT_EQ(storedFiles(stored()), expectedFiles);
        const auto index = QBPropertyList::readFile(QBUndoQueue::plistNameForPath(stored()));
        ASSERT_TRUE(index);
        EXPECT_EQ((*index)["count"], 3);
        // The position counts the entries up to and including the current one: 3 is at index 1 of
        // {2, 3, 4}, so nextIndex is 2.
        EXPECT_EQ((*index)["nextIndex"], 2);

        auto loaded = QBUndoQueue::undoQueueNamed(stored());
        ASSERT_TRUE(loaded);
        EXPECT_EQ(loaded->name(), "test.stored");
        EXPECT_EQ(loaded->size(), 3u);
        EXPECT_EQ(loaded->type(), QBUndoQueueType::CachedTexture);
        EXPECT_EQ(loaded->useDisk(), c.useDisk);
        EXPECT_EQ(loaded->compressionQuality(), 0.9);
        // Entry 1 fell off the bottom before the store, and the loaded queue still reports that.
        EXPECT_TRUE(loaded->bottomItemPurgedSinceClear());
        EXPECT_EQ(loaded->nextIndex(), 2u);
        EXPECT_EQ(historyIDs(*loaded), (std::vector<int> {2, 3, 4}));
        // Checked again to show that walking the history with historyIDs puts the position back
        // where it was.
        EXPECT_EQ(loaded->nextIndex(), 2u);
        if (c.useDisk) {
            // A loaded queue that uses the disk writes the entries into its own storage directory,
            // one index per entry.
            EXPECT_EQ(countFiles(*loaded->pathForDiskStorage(), ".plist"), 3u);
        }

        const auto current = loaded->peekCurrent()->decompressMat();
        const auto bottom = loaded->first()->decompressMat();
        // A largest difference of 0 against the source picture means the round trip through the
        // store kept every pixel.
        EXPECT_EQ(largestDifference(current, sources[3]), 0) << "lossless entries";
        EXPECT_EQ(largestDifference(bottom, sources[2]), 0);

        // Loading leaves the stored history in place.
        EXPECT_EQ(storedFiles(stored()), expectedFiles);
        // Removal takes every file of the stored history, including the alpha streams.
        ASSERT_TRUE(QBUndoQueue::removeUndoQueueNamed(stored()));
        EXPECT_TRUE(storedFiles(stored()).empty());
    }
}

TEST_F(QBUndoQueueStorageTest, StoringAgainReplacesTheHistoryAndRemovingClearsIt)
{
    auto queue = QBUndoQueue::create("test.restore", 5, QBUndoQueueType::GLTexture);
    for (int id : {1, 2, 3})
        ASSERT_TRUE(pushAndWait(*queue, id));
    ASSERT_TRUE(queue->storeInPath(stored()));
    queue->clear();
    for (int id : {7, 8})
        ASSERT_TRUE(pushAndWait(*queue, id));
    // The second store has two entries, so the group left over as entry 2 from the first store
    // must go as well.
    ASSERT_TRUE(queue->storeInPath(stored()));
    EXPECT_EQ(storedFiles(stored()),
        (std::vector<std::string> {"history.0.data", "history.0.plist", "history.1.data", "history.1.plist",
            "history.plist"}));
    auto loaded = QBUndoQueue::undoQueueNamed(stored());
    ASSERT_TRUE(loaded);
    EXPECT_EQ(historyIDs(*loaded), (std::vector<int> {7, 8}));

    EXPECT_TRUE(QBUndoQueue::removeUndoQueueNamed(stored()));
    EXPECT_TRUE(storedFiles(stored()).empty());
    QBLogCapture capture;
    // Once the index is gone the history counts as missing, so removal fails with a warning
    // instead of deleting by file name.
    EXPECT_FALSE(QBUndoQueue::removeUndoQueueNamed(stored()));
    EXPECT_TRUE(capture.contains(QBLogLevelWarning, "Could not remove QBUndoQueue from"));
    EXPECT_TRUE(capture.contains(QBLogLevelWarning, "plist not found"));
}

TEST_F(QBUndoQueueStorageTest, ADamagedIndexIsNotRemovedThrough)
{
    auto queue = QBUndoQueue::create("test.removeDamaged", 5, QBUndoQueueType::GLTexture);
    ASSERT_TRUE(pushAndWait(*queue, 1));
    ASSERT_TRUE(queue->storeInPath(stored()));
    // A changed format field makes the index look foreign, so removal must not delete by its
    // entries.
    rewriteIndex(stored(), [](nlohmann::json& index) { index["format"] = "SomethingElse"; });
    QBLogCapture capture;
    EXPECT_FALSE(QBUndoQueue::removeUndoQueueNamed(stored()));
    EXPECT_TRUE(capture.contains(QBLogLevelWarning, "the index is damaged or not ours"));
    // The index and entry 0's data and index are all still there.
    EXPECT_EQ(storedFiles(stored()).size(), 3u);
}

TEST_F(QBUndoQueueStorageTest, AFailedStoreLeavesNothingBehind)
{
    struct Case {
        const char* name;
        // Each case sets up an obstacle in the fresh scratch directory and returns the base to
        // store under.
        std::function<fs::path(const fs::path& base)> prepare;  // gives the base path to store under
        const char* log;
    };
    const Case cases[] = {
        {"directory missing", [](const fs::path& base) { return base.parent_path() / "missing" / "history"; },
            "failed to store compressed image"},
        {"index cannot be replaced",
            [](const fs::path& base) {
                // A directory sitting where the index file goes makes the final index write fail
                // after the entries were written.
                fs::create_directories(QBUndoQueue::plistNameForPath(base) / "occupied");
                return base;
            },
            "failed to store plist"},
        {"an entry cannot be written over an earlier store",
            [](const fs::path& base) {
                auto earlier = QBUndoQueue::create("test.earlier", 5, QBUndoQueueType::GLTexture);
                for (int id : {4, 5, 6, 7})
                    pushAndWait(*earlier, id);
                earlier->storeInPath(base);
                // After an earlier four-entry store, entry 1's group index is replaced by a
                // directory, so the three-entry store fails on its second entry with an earlier
                // history's files all around it.
                fs::remove(QBCompressedImage::plistNameForPath(QBUndoQueue::imageNameForIndex(1, base)));
                fs::create_directories(
                    QBCompressedImage::plistNameForPath(QBUndoQueue::imageNameForIndex(1, base)) / "occupied");
                return base;
            },
            "failed to store compressed image"},
    };
    auto queue = QBUndoQueue::create("test.failedStore", 5, QBUndoQueueType::GLTexture);
    for (int id : {1, 2, 3})
        ASSERT_TRUE(pushAndWait(*queue, id));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from an empty scratch directory so leftovers of the previous case
        // cannot count.
        fs::remove_all(scratch());
        fs::create_directories(scratch());
        const fs::path base = c.prepare(stored());
        QBLogCapture capture;
        EXPECT_FALSE(queue->storeInPath(base));
        EXPECT_TRUE(capture.contains(QBLogLevelError, std::string("Could not store QBUndoQueue at ") + base.string()));
        EXPECT_TRUE(capture.contains(QBLogLevelError, c.log));
        // Only the obstacles a case put in the way are left.
        for (const auto& name : storedFiles(stored()))
            EXPECT_TRUE(fs::is_directory(stored().parent_path() / name)) << name;
    }
}

// Fault: storing did not wait for a running push, so the stored history
// counted the picture being pushed without holding it.
TEST_F(QBUndoQueueStorageTest, StoringWaitsForTheRunningPush)
{
    auto queue = TestUndoQueue::make("test.storeDuringPush", 5);
    ASSERT_TRUE(pushAndWait(*queue, 1));
    ASSERT_TRUE(pushAndWait(*queue, 2));
    // The closed gate holds the next push partway through; waitForArrival returns once the push
    // has reached it.
    queue->gate.close();
    std::promise<bool> pushed;
    queue->pushImage(imageWithID(3), true, [&](bool success) { pushed.set_value(success); });
    queue->gate.waitForArrival();

    // Runs the store on another thread, since a store that waits for the push blocks until the
    // gate opens.
    auto storing = std::async(std::launch::async, [&] { return queue->storeInPath(stored()); });
    // A store that does not wait finishes while 3 is held.
    waitUntil([&] { return fs::exists(QBUndoQueue::plistNameForPath(stored())); }, std::chrono::milliseconds(500));
    queue->gate.open();
    EXPECT_TRUE(storing.get());
    EXPECT_TRUE(pushed.get_future().get());

    const auto index = QBPropertyList::readFile(QBUndoQueue::plistNameForPath(stored()));
    ASSERT_TRUE(index);
    EXPECT_EQ((*index)["count"], 3);
    // Count 3 and position 3 mean the stored history holds the finished push of 3 as its current
    // entry.
    EXPECT_EQ((*index)["nextIndex"], 3);
    auto loaded = QBUndoQueue::undoQueueNamed(stored());
    ASSERT_TRUE(loaded);
    EXPECT_EQ(historyIDs(*loaded), (std::vector<int> {1, 2, 3}));
    EXPECT_EQ(idOf(loaded->peekCurrent()), 3);
}

// A history stored before lossless entries existed: index version 1, JPEG
// groups without a codec in their index. It must still load, and go on with
// lossless entries.
TEST_F(QBUndoQueueStorageTest, AHistoryStoredWithJPEGEntriesStillLoads)
{
    {
        auto queue = QBUndoQueue::create("test.version1", 5, QBUndoQueueType::GLTexture);
        // Lossless turned off makes the entries JPEG, the only kind an index of version 1 held.
        queue->setLossless(false);
        for (int id : {1, 2, 3})
            ASSERT_TRUE(pushAndWait(*queue, id));
        // One undo makes 2 current, so the stored position is 2 and entry 3 stays as a redo.
        queue->undoToImage();
        ASSERT_TRUE(queue->storeInPath(stored()));
    }
    // Exactly what the earlier program wrote: no "lossless", no entry
    // codecs, and JPEG groups whose index has its five keys only.
    rewriteIndex(stored(), [](nlohmann::json& index) {
        // Ages the index: version 1, no lossless flag and no codec on any entry.
        index["version"] = 1;
        index.erase("lossless");
        for (auto& entry : index["entries"])
            entry.erase("codec");
    });
    for (unsigned long i = 0; i < 3; ++i) {
        const auto group = QBCompressedImage::plistNameForPath(QBUndoQueue::imageNameForIndex(i, stored()));
        const auto groupIndex = QBPropertyList::readFile(group);
        ASSERT_TRUE(groupIndex);
        EXPECT_FALSE(groupIndex->contains("codec")) << "a JPEG group's index is as it always was";
    }

    auto loaded = QBUndoQueue::undoQueueNamed(stored());
    ASSERT_TRUE(loaded);
    // An index without the lossless flag loads as lossless, so the entries pushed after loading
    // use PNG.
    EXPECT_TRUE(loaded->lossless()) << "new entries are lossless";
    EXPECT_EQ(loaded->nextIndex(), 2u);
    EXPECT_EQ(historyIDs(*loaded), (std::vector<int> {1, 2, 3}));
    EXPECT_EQ(loaded->peekCurrent()->codec, QBCompressedImageCodec::JPEG);

    // Old and new entries side by side, stored as the current version.
    ASSERT_TRUE(pushAndWait(*loaded, 4));
    EXPECT_EQ(loaded->peekCurrent()->codec, QBCompressedImageCodec::PNG);
    // The scratch directory is emptied so the new store's files are the only ones there.
    fs::remove_all(scratch());
    fs::create_directories(scratch());
    ASSERT_TRUE(loaded->storeInPath(stored()));
    const auto index = QBPropertyList::readFile(QBUndoQueue::plistNameForPath(stored()));
    ASSERT_TRUE(index);
    EXPECT_EQ((*index)["version"], 2);
    // Each entry's codec is written into the current index: entry 0 (1) as jpeg and entry 2 (4) as
    // png.
    EXPECT_EQ((*index)["entries"][0]["codec"], "jpeg");
    EXPECT_EQ((*index)["entries"][2]["codec"], "png");
    auto again = QBUndoQueue::undoQueueNamed(stored());
    ASSERT_TRUE(again);
    EXPECT_EQ(historyIDs(*again), (std::vector<int> {1, 2, 4}));
}

TEST_F(QBUndoQueueStorageTest, ADamagedStoredHistoryDoesNotLoad)
{
    // Gives the base path of entry group i of the stored history.
    const auto group = [&](unsigned long i) { return QBUndoQueue::imageNameForIndex(i, stored()); };
    const auto index = QBUndoQueue::plistNameForPath(stored());
    struct Case {
        const char* name;
        std::function<void()> damage;
        const char* log;
    };
    // Each case damages a freshly stored history in one way and names the error line loading must
    // log; the length and codec checks come from comparing each group with the index.
    const Case cases[] = {
        {"index missing", [&] { fs::remove(index); }, "plist not found"},
        {"index truncated", [&] { truncateFile(index); }, "plist not found"},
        {"index not a property list", [&] { std::ofstream(index) << "{\"name\": \"test.damaged\"}"; },
            "plist not found"},
        {"index of something else",
            [&] { fs::copy_file(QBCompressedImage::plistNameForPath(group(0)), index, fs::copy_options::overwrite_existing); },
            "the index is damaged or not ours"},
        {"a later version", [&] { rewriteIndex(stored(), [](auto& i) { i["version"] = 3; }); },
            "unsupported version: 3"},
        {"version 0", [&] { rewriteIndex(stored(), [](auto& i) { i["version"] = 0; }); }, "unsupported version: 0"},
        {"an entry without its codec", [&] { rewriteIndex(stored(), [](auto& i) { i["entries"][1].erase("codec"); }); },
            "the index is damaged or not ours"},
        {"an entry of an unknown codec",
            [&] { rewriteIndex(stored(), [](auto& i) { i["entries"][1]["codec"] = "gif"; }); },
            "the index is damaged or not ours"},
        {"an entry of another codec than its group",
            [&] { rewriteIndex(stored(), [](auto& i) { i["entries"][1]["codec"] = "jpeg"; }); },
            "compressed image 1 does not match the index"},
        {"no lossless flag", [&] { rewriteIndex(stored(), [](auto& i) { i.erase("lossless"); }); },
            "the index is damaged or not ours"},
        {"type 2", [&] { rewriteIndex(stored(), [](auto& i) { i["type"] = 2; }); }, "invalid type: 2"},
        {"no name", [&] { rewriteIndex(stored(), [](auto& i) { i.erase("name"); }); }, "invalid name (nil)"},
        {"a name that climbs out", [&] { rewriteIndex(stored(), [](auto& i) { i["name"] = "../.."; }); },
            "invalid name (not a plain file name)"},
        {"a field of another type", [&] { rewriteIndex(stored(), [](auto& i) { i["nextIndex"] = "2"; }); },
            "the index is damaged or not ours"},
        {"a position past the entries", [&] { rewriteIndex(stored(), [](auto& i) { i["nextIndex"] = 4; }); },
            "the index is damaged or not ours"},
        {"a count without its entries", [&] { rewriteIndex(stored(), [](auto& i) { i["count"] = 4; }); },
            "the index is damaged or not ours"},
        {"an entry group missing", [&] { fs::remove(QBCompressedImage::plistNameForPath(group(1))); },
            "failed to load compressed image"},
        {"an entry's data missing", [&] { fs::remove(QBCompressedImage::dataNameForPath(group(1))); },
            "failed to load compressed image"},
        {"an entry's data truncated", [&] { truncateFile(QBCompressedImage::dataNameForPath(group(1))); },
            "compressed image 1 does not match the index"},
        // Larger than the history's pictures, so its stream is longer.
        {"an entry from another history", [&] { compressedWithID(9, cv::Size(64, 48))->storeInPath(group(1)); },
            "compressed image 1 does not match the index"},
        {"an entry with a stream the index does not list",
            [&] {
                // A picture with an alpha stream stored over group 2 brings a stream the index
                // does not list for that entry.
                QBCompressedImage::compressedImageFromMat(pictureWithID(9, kSmall, true), 0.95, false)
                    ->storeInPath(group(2));
            },
            "compressed image 2 does not match the index"},
    };
    // The history is stored from a live queue with entries on disk, whose
    // name the stored history carries: a failed load must not touch them.
    auto live = QBUndoQueue::create("test.damaged", 5, QBUndoQueueType::GLTexture);
    // The live queue uses the disk and has the same name the stored history carries, so a load
    // that prepared a queue of that name would empty the live queue's storage.
    live->setUseDisk(true);
    for (int id : {1, 2, 3})
        ASSERT_TRUE(pushAndWait(*live, id));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(scratch());
        fs::create_directories(scratch());
        // Stored again for each case, as the previous case's damage and files were removed with
        // the scratch directory.
        ASSERT_TRUE(live->storeInPath(stored()));
        c.damage();
        // Taken after the damage, so the check shows loading neither removed nor added files.
        const auto filesBefore = storedFiles(stored());
        QBLogCapture capture;
        EXPECT_FALSE(QBUndoQueue::undoQueueNamed(stored()));
        EXPECT_TRUE(capture.contains(QBLogLevelError, "Could not load QBUndoQueue from " + stored().string()));
        EXPECT_TRUE(capture.contains(QBLogLevelError, c.log));
        EXPECT_EQ(storedFiles(stored()), filesBefore) << "a failed load leaves the files alone";
        // The live queue still gives all three pictures from its own files.
        EXPECT_EQ(historyIDs(*live), (std::vector<int> {1, 2, 3})) << "the live queue's files are untouched";
    }
}

// Streams damaged in place keep their lengths: loading takes the history,
// and the damage shows when the entry is first used. It must read as lost
// (logged, nothing given, the rest of the history intact) and stay
// detectable through a store of the loaded history.
TEST_F(QBUndoQueueStorageTest, ADamagedEntryOfALoadedHistoryGivesNothingAtFirstUse)
{
    struct Damage {
        const char* name;
        std::function<void(const fs::path& data)> apply;
    };
    const Damage damages[] = {
        {"a byte changed", [](const fs::path& data) { damageFile(data); }},
        {"the second half zeroed",
            [](const fs::path& data) {
                // Zeros from the middle to the end: for 7 bytes, writing starts at 3 and puts 4
                // zeros, so the length stays 7.
                const auto length = fs::file_size(data);
                std::fstream file(data, std::ios::in | std::ios::out | std::ios::binary);
                file.seekp(static_cast<std::streamoff>(length / 2));
                file << std::string(length - length / 2, '\0');
            }},
    };
    // What the loaded history gives, in this order: first, peekCurrent, then
    // undo, undo, redo, redo from the top.
    const auto uses = [](QBUndoQueue& queue) {
        std::vector<int> ids = {idOf(queue.first()), idOf(queue.peekCurrent())};
        ids.push_back(idOf(queue.undoToImage()));
        ids.push_back(idOf(queue.undoToImage()));
        ids.push_back(idOf(queue.redoToImage()));
        ids.push_back(idOf(queue.redoToImage()));
        return ids;
    };
    for (const bool useDisk : {false, true}) {
        for (const auto& damage : damages) {
            // Damages the bottom, middle and top entry in turn.
            for (const unsigned long damaged : {0ul, 1ul, 2ul}) {
                SCOPED_TRACE(testing::Message() << damage.name << " in entry " << damaged << ", useDisk " << useDisk);
                fs::remove_all(scratch());
                fs::create_directories(scratch());
                {
                    auto live = QBUndoQueue::create("test.damagedEntry", 5, QBUndoQueueType::GLTexture);
                    live->setUseDisk(useDisk);
                    for (int id : {1, 2, 3})
                        ASSERT_TRUE(pushAndWait(*live, id));
                    ASSERT_TRUE(live->storeInPath(stored()));
                }
                damage.apply(QBCompressedImage::dataNameForPath(QBUndoQueue::imageNameForIndex(damaged, stored())));
                // A lost entry reads as kNone at every use and the others keep their ids.
                std::vector<int> entries = {1, 2, 3};
                entries[damaged] = kNone;
                // From {1, 2, 3} with 3 current: first gives 1, peekCurrent 3, undos 2 and 1,
                // redos 2 and 3; with entry 1 damaged this is {1, 3, kNone, 1, kNone, 3}.
                const std::vector<int> expected = {entries[0], entries[2], entries[1], entries[0], entries[1], entries[2]};

                auto loaded = QBUndoQueue::undoQueueNamed(stored());
                ASSERT_TRUE(loaded) << "only the lengths are checked on load";
                QBLogCapture capture;
                EXPECT_EQ(uses(*loaded), expected);
                EXPECT_TRUE(capture.contains(QBLogLevelError, "the picture does not match its fingerprint"));
                // Two undos and two redos bring the position back to 3 even when one step passed a
                // lost entry.
                EXPECT_EQ(loaded->nextIndex(), 3u) << "the position moves over a lost entry";

                const fs::path again = scratch() / "again";
                ASSERT_TRUE(loaded->storeInPath(again));
                // The loaded queue is dropped before reloading, so the reloaded history gets its
                // entries only from the second store.
                loaded.reset();
                auto reloaded = QBUndoQueue::undoQueueNamed(again);
                ASSERT_TRUE(reloaded);
                // The damaged stream is stored again as it was, so the reloaded history loses the
                // same entry at the same steps.
                EXPECT_EQ(uses(*reloaded), expected) << "storing the history again kept the damage detectable";
            }
        }
    }
}

}  // namespace
