// Stored files we did not necessarily write ourselves: property lists nested
// or expanded beyond reason, special files where a regular file belongs,
// and the temporary files a killed write leaves. None may crash, hang or
// grow without bound.
#include "common/QBKit/testing/QBTestEnvironment.h"
#include "platform/image/QBPlatformImage.h"
#include "platform/storage/QBAtomicFile.h"
#include "platform/storage/QBPropertyList.h"
#include "platform/storage/QBUserDefaults.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <limits>
#include <future>
#include <string>

namespace {

using Bytes = std::vector<unsigned char>;

// An empty fixture; each test takes its paths from scratch(), inherited from QBFileTest.
class QBStorageLimitsTest : public QBFileTest {};

void appendBigEndian(Bytes& out, uint64_t value, size_t size)
{
    // Writes the low size bytes of value, most significant first: i counts down from size - 1 to
    // 0, so 0x0102 with size 4 gives 00 00 01 02.
    for (size_t i = size; i-- > 0;)
        out.push_back(static_cast<unsigned char>(value >> (8 * i)));
}

// A binary property list of `count` one-element arrays: object i holds
// references to children(i) (an empty list makes it an empty array).
Bytes binaryList(size_t count, const std::function<std::vector<uint64_t>(size_t)>& children)
{
    Bytes out = {'b', 'p', 'l', 'i', 's', 't', '0', '0'};
    std::vector<uint64_t> offsets;
    for (size_t i = 0; i < count; ++i) {
        offsets.push_back(out.size());
        const auto refs = children(i);
        // Arrays of fewer than 15 elements keep the count in the marker's low nibble. Longer ones
        // use 0xAF followed by an integer object holding the count, where marker 0x13 means an
        // eight-byte integer.
        if (refs.size() < 15) {
            out.push_back(static_cast<unsigned char>(0xA0 | refs.size()));
        } else {
            out.push_back(0xAF);
            out.push_back(0x13);
            appendBigEndian(out, refs.size(), 8);
        }
        // Each reference takes 4 bytes, as the trailer declares.
        for (const auto ref : refs)
            appendBigEndian(out, ref, 4);
    }
    // The offset table starts right after the last object, with one 4-byte offset per object in
    // order.
    const uint64_t table = out.size();
    for (const auto offset : offsets)
        appendBigEndian(out, offset, 4);
    // The 32-byte trailer: six unused bytes, the offset size, the reference size, then the
    // eight-byte object count, top object index 0 and table offset.
    out.insert(out.end(), 6, 0);
    out.push_back(4);  // offset size
    out.push_back(4);  // reference size
    appendBigEndian(out, count, 8);
    appendBigEndian(out, 0, 8);  // top object
    appendBigEndian(out, table, 8);
    return out;
}

// A binary property list of one text object: kind 0x5 (ASCII) or 0x6
// (UTF-16, two bytes a unit).
Bytes binaryText(unsigned kind, const Bytes& units)
{
    Bytes out = {'b', 'p', 'l', 'i', 's', 't', '0', '0'};
    // For UTF-16 the count is in code units, half the bytes. It goes in the marker's low nibble,
    // so it has to stay under 15.
    const size_t count = kind == 0x6 ? units.size() / 2 : units.size();
    out.push_back(static_cast<unsigned char>(kind << 4 | count));
    out.insert(out.end(), units.begin(), units.end());
    const uint64_t table = out.size();
    // The only object starts right after the 8-byte header, so the offset table is a single
    // one-byte entry holding 8.
    appendBigEndian(out, 8, 1);
    out.insert(out.end(), 6, 0);
    out.push_back(1);
    out.push_back(1);
    appendBigEndian(out, 1, 8);
    appendBigEndian(out, 0, 8);
    appendBigEndian(out, table, 8);
    return out;
}

Bytes text(const std::string& value)
{
    return Bytes(value.begin(), value.end());
}

Bytes nestedBinary(size_t depth)
{
    // Object i refers to object i + 1 and the last object is empty, so the arrays nest depth deep
    // with object 0 outermost.
    return binaryList(depth, [depth](size_t i) { return i + 1 < depth ? std::vector<uint64_t> {i + 1} : std::vector<uint64_t> {}; });
}

Bytes nestedXML(size_t depth)
{
    // Opens depth arrays and closes them in reverse, leaving one empty array innermost.
    std::string text = "<?xml version=\"1.0\"?><plist version=\"1.0\">";
    for (size_t i = 0; i < depth; ++i)
        text += "<array>";
    for (size_t i = 0; i < depth; ++i)
        text += "</array>";
    text += "</plist>";
    return Bytes(text.begin(), text.end());
}

TEST_F(QBStorageLimitsTest, PropertyListsTooDeepOrTooLargeAreRefusedBeforeParsing)
{
    // Sixty levels pass in both encodings, while 65 XML levels and 200,000 in either encoding are
    // refused. NUL in text or keys, an array holding itself, shared subtrees that would expand to
    // 2^40 values, references past the last object and element counts beyond the file are all
    // refused with a message.
    const struct {
        const char* name;
        Bytes bytes;
        bool accepted;
    } cases[] = {
        {"binary, 60 levels", nestedBinary(60), true},
        {"XML, 60 levels", nestedXML(60), true},
        {"binary, 200,000 levels", nestedBinary(200000), false},
        {"XML, 200,000 levels", nestedXML(200000), false},
        {"XML, 65 levels", nestedXML(65), false},
        {"XML, 200,000 levels inside a comment count for nothing",
            [] {
                auto inner = nestedXML(200000);
                std::string text = "<?xml version=\"1.0\"?><plist version=\"1.0\"><!--" + std::string(inner.begin(), inner.end())
                    + "--><array/></plist>";
                return Bytes(text.begin(), text.end());
            }(),
            true},
        {"binary ASCII text", binaryText(0x5, {'a', 'b', 'c'}), true},
        {"binary ASCII text holding a NUL", binaryText(0x5, {'a', 0, 'c'}), false},
        {"binary UTF-16 text holding a NUL", binaryText(0x6, {0, 'a', 0, 0}), false},
        {"XML text holding a NUL byte",
            text(std::string("<plist><dict><key>a</key><string>b") + '\0' + "c</string></dict></plist>"), false},
        {"XML key holding a NUL reference", text("<plist><dict><key>a&#x00;b</key><true/></dict></plist>"), false},
        {"XML text holding a NUL reference", text("<plist><string>a&#0;</string></plist>"), false},
        {"XML text holding other references", text("<plist><string>&#10;&#x41;&amp;</string></plist>"), true},
        {"binary, an array that holds itself", binaryList(1, [](size_t) { return std::vector<uint64_t> {0}; }), false},
        {"binary, 40 levels of two references to the same array (2^40 values once expanded)",
            binaryList(40, [](size_t i) { return i + 1 < 40 ? std::vector<uint64_t> {i + 1, i + 1} : std::vector<uint64_t> {}; }),
            false},
        {"binary, a reference past the last object", binaryList(2, [](size_t) { return std::vector<uint64_t> {7}; }), false},
        {"binary, an array claiming more elements than the file holds",
            [] {
                auto bytes = binaryList(1, [](size_t) { return std::vector<uint64_t> {}; });
                bytes[8] = 0xAF;  // the count follows as an integer: read from the offset table
                return bytes;
            }(),
            false},
    };
    for (const auto& example : cases) {
        SCOPED_TRACE(example.name);
        std::string error;
        const auto value = QBPropertyList::decode(example.bytes.data(), example.bytes.size(), &error);
        // Every refused case must also leave an error message.
        EXPECT_EQ(value.has_value(), example.accepted) << error;
        if (!example.accepted)
            EXPECT_FALSE(error.empty());
        // The same through a file, as user defaults: ignored, not a crash.
        const auto file = scratch() / "defaults.plist";
        // The same bytes written to a file must load as user defaults without crashing and give no
        // value, accepted or not, since none of the accepted lists is a dictionary with that key.
        ASSERT_TRUE(QBAtomicFile::write(file, example.bytes));
        QBUserDefaults defaults(file);
        EXPECT_FALSE(defaults.objectForKey("anything"));
    }

    // A file longer than any list of ours is not read at all.
    const auto large = scratch() / "large.plist";
    Bytes padded = nestedXML(2);
    // Padded with spaces after the closing tag to kMaxLength + 1 bytes, the file is refused
    // without being parsed. At exactly kMaxLength the same text reads, so the limit is inclusive
    // and trailing spaces are accepted.
    padded.resize(QBPropertyList::kMaxLength + 1, ' ');
    ASSERT_TRUE(QBAtomicFile::write(large, padded));
    EXPECT_FALSE(QBPropertyList::readFile(large));
    padded.resize(QBPropertyList::kMaxLength);
    ASSERT_TRUE(QBAtomicFile::write(large, padded));
    EXPECT_TRUE(QBPropertyList::readFile(large));
}

// Runs `read` on another thread and answers whether it came back within a
// few seconds. When it hangs in opening the FIFO, the FIFO is opened for
// writing here, which lets it go, so the test fails rather than hangs.
bool returnsPromptly(const std::filesystem::path& fifo, const std::function<void()>& read)
{
    // std::launch::async runs read on its own thread, so a read that hangs blocks only that thread
    // while this one waits.
    auto done = std::async(std::launch::async, read);
    if (done.wait_for(std::chrono::seconds(5)) == std::future_status::ready)
        return true;
    // On Linux, opening a FIFO read-write and non-blocking does not wait and supplies the writer
    // that a blocked open for reading is waiting for. Closing it then gives that reader end of
    // file.
    const int release = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK);
    if (release >= 0)
        ::close(release);
    // This wait is needed because read captures the caller's variables by reference, so it must
    // finish before this function returns.
    done.wait();
    return false;
}

TEST_F(QBStorageLimitsTest, AFIFOWhereAFileBelongsIsRefusedAtOnce)
{
    const auto fifo = scratch() / "fifo";
    // A named pipe with no writer, so a plain open for reading blocks until a writer appears.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const struct {
        const char* name;
        std::function<bool()> read;  // true when something was read
    } cases[] = {
        {"raw bytes", [&] { return QBAtomicFile::read(fifo).has_value(); }},
        {"a property list", [&] { return QBPropertyList::readFile(fifo).has_value(); }},
        {"the user defaults", [&] {
             QBUserDefaults defaults(fifo);
             return defaults.objectForKey("anything").has_value();
         }},
        {"a photograph", [&] { return QBPlatformImage::imageWithContentsOfFile(fifo) != nullptr; }},
    };
    for (const auto& example : cases) {
        SCOPED_TRACE(example.name);
        // Starts true, so a read that never assigned it still fails the check below.
        bool readSomething = true;
        EXPECT_TRUE(returnsPromptly(fifo, [&] { readSomething = example.read(); }));
        EXPECT_FALSE(readSomething);
    }
    // A directory is no file either.
    std::string error;
    // The directory is given a 1 MiB limit and must still be refused, with a reason.
    EXPECT_FALSE(QBAtomicFile::read(scratch(), size_t(1) << 20, &error));
    EXPECT_FALSE(error.empty());
}

TEST_F(QBStorageLimitsTest, StaleTemporaryFilesOfAtomicWritesAreRemovedAndNothingElse)
{
    const auto folder = scratch() / "config";
    std::filesystem::create_directories(folder);
    // Two hours back, well past the ten-minute age passed below.
    const auto old = std::filesystem::file_time_type::clock::now() - std::chrono::hours(2);
    const struct {
        const char* name;
        bool old;
        bool directory;
        bool removed;
    } cases[] = {
        {"defaults.plist.tmp-0123456789abcdef", true, false, true},
        {"state.plist.tmp-fedcba9876543210", true, false, true},
        {"defaults.plist.tmp-0123456789abcdee", false, false, false},   // a write in progress elsewhere
        {"defaults.plist.tmp-0123456789ABCDEF", true, false, false},    // not a name we make
        {"defaults.plist.tmp-0123456789abcde", true, false, false},     // 15 digits
        {"defaults.plist.tmp-0123456789abcdefg", true, false, false},
        {"notes.tmp", true, false, false},
        {"defaults.plist", true, false, false},
        {"folder.tmp-0123456789abcdef", true, true, false},
    };
    // Only regular files named with ".tmp-" and exactly sixteen lowercase hex digits, and older
    // than ten minutes, are meant to go. A young file, upper-case digits, 15 or 17 characters,
    // other names and a directory with a matching name all stay.
    for (const auto& example : cases) {
        const auto path = folder / example.name;
        if (example.directory)
            std::filesystem::create_directory(path);
        else
            ASSERT_TRUE(QBAtomicFile::write(path, Bytes {1}));
        // The time is set after writing, because writing stamps the file with the current time.
        if (example.old)
            std::filesystem::last_write_time(path, old);
    }
    // The return value counts the files removed, here the two stale temporaries.
    EXPECT_EQ(QBAtomicFile::removeStaleTemporaries(folder, std::chrono::minutes(10)), 2u);
    for (const auto& example : cases)
        EXPECT_EQ(std::filesystem::exists(folder / example.name), !example.removed) << example.name;
    // A folder that is not there is nothing to clean.
    EXPECT_EQ(QBAtomicFile::removeStaleTemporaries(scratch() / "absent", std::chrono::minutes(10)), 0u);
}

}  // namespace

namespace {

TEST_F(QBStorageLimitsTest, StoredRealsBeyondTheIntegersReadAsTheNearestInteger)
{
    const auto file = scratch() / "defaults.plist";
    const struct {
        const char* key;
        double stored;
        int64_t read;
    } cases[] = {
        {"huge", 2.17652e+103, std::numeric_limits<int64_t>::max()},
        {"tiny", -1e300, std::numeric_limits<int64_t>::min()},
        {"nan", std::numeric_limits<double>::quiet_NaN(), 0},
        {"plain", -41.9, -41},
    };
    // The reals go into a JSON object of doubles, are written as a property list, and are then
    // read back through a fresh QBUserDefaults on that file.
    nlohmann::json values = nlohmann::json::object();
    for (const auto& example : cases)
        values[example.key] = example.stored;
    ASSERT_TRUE(QBPropertyList::writeFile(file, values));
    QBUserDefaults defaults(file);
    for (const auto& example : cases)
        EXPECT_EQ(defaults.integerForKey(example.key), example.read) << example.key;
}

}  // namespace
