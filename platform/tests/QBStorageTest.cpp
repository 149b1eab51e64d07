/*
 * Tests the storage layer: whole-file atomic writes and bounded reads, property-list encoding in
 * both binary and XML form, user defaults that persist only on synchronize, XDG base-directory
 * lookup from the environment, and owner-only directories. Each test works inside the fixture's
 * scratch() folder. It also uses the fixture's directories root, where the XDG bases are expected
 * to point, so tests can change files and environment variables without touching the real home.
 */
#include "common/QBKit/testing/QBTestEnvironment.h"
#include "platform/storage/QBAtomicFile.h"
#include "platform/storage/QBPropertyList.h"
#include "platform/storage/QBUserDefaults.h"
#include "platform/storage/QBXDGDirectories.h"

#include <sys/stat.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace {

// Adds nothing of its own; scratch() and directories come from the base fixture.
class QBStorageTest : public QBFileTest {};

TEST_F(QBStorageTest, AtomicWritesReplaceWholeFilesOrNothing)
{
    const auto path = scratch() / "file";
    ASSERT_TRUE(QBAtomicFile::write(path, std::vector<unsigned char> {1, 2, 3}));
    // The shorter second write must replace the file outright, so reading gives {4, 5} rather than
    // {4, 5, 3}.
    ASSERT_TRUE(QBAtomicFile::write(path, std::vector<unsigned char> {4, 5}));
    EXPECT_EQ(*QBAtomicFile::read(path), (std::vector<unsigned char> {4, 5}));

    // A write that cannot finish (a directory stands at the name) leaves the
    // directory and no temporary file behind.
    const auto blocked = scratch() / "blocked";
    std::filesystem::create_directory(blocked);
    std::string error;
    EXPECT_FALSE(QBAtomicFile::write(blocked, std::vector<unsigned char> {9}, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(std::filesystem::is_directory(blocked));
    size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(scratch()))
        ++entries;
    // Exactly "file" and "blocked" must remain; any temporary left by the failed write would make
    // the count three.
    EXPECT_EQ(entries, 2u);
    EXPECT_FALSE(QBAtomicFile::read(scratch() / "absent"));
    // The second argument caps the size read, and the two-byte file exceeds a limit of 1, so the
    // read is refused.
    EXPECT_FALSE(QBAtomicFile::read(path, 1)) << "longer than allowed";
}

// The session's files are the user's alone; a picture saved for the user is
// made as the user's other files are (the umask decides).
TEST_F(QBStorageTest, AtomicWritesArePrivateUnlessShared)
{
    // Fixing umask at 022 makes the shared mode predictable: 0666 masked by 022 gives 0644.
    const mode_t umaskBefore = ::umask(022);
    const auto modeOf = [](const std::filesystem::path& path) {
        struct stat status {};
        ::stat(path.c_str(), &status);
        // Keeps only the permission bits, dropping the file-type bits of st_mode.
        return status.st_mode & 0777;
    };
    ASSERT_TRUE(QBAtomicFile::write(scratch() / "session", std::vector<unsigned char> {1}));
    ASSERT_TRUE(QBAtomicFile::write(
        scratch() / "picture", std::vector<unsigned char> {1}, nullptr, QBAtomicFile::Access::Shared));
    ::umask(umaskBefore);
    // Default access yields 0600 even though umask 022 alone would allow 0644.
    EXPECT_EQ(modeOf(scratch() / "session"), 0600u);
    EXPECT_EQ(modeOf(scratch() / "picture"), 0644u);
}

TEST_F(QBStorageTest, PropertyListsKeepTypes)
{
    // Each entry is a type the encoding must keep distinct, including a value beyond 32 bits,
    // non-ASCII text and raw bytes.
    const nlohmann::json value = {
        {"null", nullptr},
        {"yes", true},
        {"negative", -42},
        {"large", int64_t(1) << 40},
        {"double", 0.25},
        {"whole double", 2.0},
        {"text", "Grüße"},
        {"bytes", nlohmann::json::binary({0, 1, 254, 255})},
        {"list", {1, "two", nullptr, {{"nested", false}}}},
        {"empty", nlohmann::json::object()},
    };
    const auto encoded = QBPropertyList::encode(value);
    auto decoded = QBPropertyList::decode(encoded.data(), encoded.size());
    ASSERT_TRUE(decoded);
    EXPECT_EQ(*decoded, value);
    // JSON equality treats 2.0 and 2 as equal, so only these type checks catch a real turned into
    // an integer or bytes turned into text.
    EXPECT_TRUE((*decoded)["whole double"].is_number_float());
    EXPECT_TRUE((*decoded)["negative"].is_number_integer());
    EXPECT_TRUE((*decoded)["bytes"].is_binary());

    // The same decode call also accepts XML, so the format is judged from the bytes themselves.
    const std::string xml = R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict><key>a</key><integer>3</integer><key>b</key><real>1.5</real></dict></plist>)";
    auto fromXML = QBPropertyList::decode(reinterpret_cast<const unsigned char*>(xml.data()), xml.size());
    ASSERT_TRUE(fromXML);
    EXPECT_EQ(*fromXML, (nlohmann::json {{"a", 3}, {"b", 1.5}}));
}

TEST_F(QBStorageTest, DamagedPropertyListsAreRefused)
{
    const auto encoded = QBPropertyList::encode({{"key", "value"}, {"n", 1}});
    // Three inputs: a binary list cut in half, plain text, and nothing at all; each must fail with
    // a message.
    for (const auto& damaged : {std::vector<unsigned char>(encoded.begin(), encoded.begin() + encoded.size() / 2),
             std::vector<unsigned char> {'h', 'e', 'l', 'l', 'o'}, std::vector<unsigned char> {}}) {
        std::string error;
        EXPECT_FALSE(QBPropertyList::decode(damaged.data(), damaged.size(), &error));
        EXPECT_FALSE(error.empty());
    }
}

TEST_F(QBStorageTest, UserDefaultsPersistAndSurviveDamage)
{
    const auto file = scratch() / "config" / "defaults.plist";
    {
        QBUserDefaults defaults(file);
        defaults.setObject(true, "main.compareShown");
        defaults.setObject(0.75, "Lumiq.featureSettings.smooth");
        defaults.setObject("2.1", "Lumiq.version");
        // setObject changes memory only, and the config folder does not exist yet, so synchronize
        // must also create it.
        EXPECT_FALSE(std::filesystem::exists(file)) << "nothing written before synchronize";
        ASSERT_TRUE(defaults.synchronize());
    }
    QBUserDefaults reread(file);
    EXPECT_TRUE(reread.boolForKey("main.compareShown"));
    EXPECT_DOUBLE_EQ(reread.doubleForKey("Lumiq.featureSettings.smooth"), 0.75);
    EXPECT_EQ(reread.stringForKey("Lumiq.version"), "2.1");
    // A missing key reads as 0 rather than failing.
    EXPECT_EQ(reread.integerForKey("absent"), 0);
    reread.removeObjectForKey("Lumiq.version");
    ASSERT_TRUE(reread.synchronize());
    // Rereading from disk shows that the removal itself was written out by synchronize.
    reread.reload();
    EXPECT_FALSE(reread.objectForKey("Lumiq.version"));

    std::ofstream(file, std::ios::trunc) << "garbage";
    QBLogCapture capture;
    QBUserDefaults damaged(file);
    EXPECT_FALSE(damaged.objectForKey("main.compareShown"));
    // A damaged file is logged as an error and treated as empty; the object can still save new
    // values over it.
    EXPECT_TRUE(capture.contains(QBLogLevelError, "damaged"));
    damaged.setObject(1, "fresh");
    EXPECT_TRUE(damaged.synchronize());
}

TEST_F(QBStorageTest, XDGDirectoriesFollowTheEnvironment)
{
    // Each base resolves to the fixture's variable under its root, followed by the application's
    // "vellora" folder.
    EXPECT_EQ(QBXDGDirectories::dataDirectory(), directories.root() / "XDG_DATA_HOME" / "vellora");
    EXPECT_EQ(QBXDGDirectories::configDirectory(), directories.root() / "XDG_CONFIG_HOME" / "vellora");
    EXPECT_EQ(QBXDGDirectories::stateDirectory(), directories.root() / "XDG_STATE_HOME" / "vellora");
    const auto userDirs = directories.root() / "XDG_CONFIG_HOME" / "user-dirs.dirs";
    // The entry uses user-dirs.dirs syntax; $HOME is expanded at lookup time with whatever HOME is
    // then set.
    std::ofstream(userDirs) << "# written by xdg-user-dirs-update\nXDG_PICTURES_DIR=\"$HOME/Bilder\"\n";
    const char* realHome = std::getenv("HOME");
    // Copied because the pointer from getenv may not survive the following setenv.
    const std::string savedHome = realHome ? realHome : "";
    setenv("HOME", "/home/somebody", 1);
    EXPECT_EQ(QBXDGDirectories::picturesDirectory(), std::filesystem::path("/home/somebody/Bilder"));
    // Unset or not absolute, a base falls back to its place under the home.
    unsetenv("XDG_STATE_HOME");
    EXPECT_EQ(QBXDGDirectories::stateDirectory(), std::filesystem::path("/home/somebody/.local/state/vellora"));
    setenv("XDG_STATE_HOME", "relative/state", 1);
    // A relative value is ignored exactly like an unset one.
    EXPECT_EQ(QBXDGDirectories::stateDirectory(), std::filesystem::path("/home/somebody/.local/state/vellora"));
    if (realHome)
        setenv("HOME", savedHome.c_str(), 1);
    else
        unsetenv("HOME");
}

TEST_F(QBStorageTest, PrivateDirectoriesAreTheOwnersAlone)
{
    // Made where missing, tightened where it exists more open.
    const auto state = QBXDGDirectories::stateDirectory();
    // First pass: the directory is missing; second pass: it already exists with mode 0755.
    for (bool existedOpen : {false, true}) {
        std::filesystem::remove_all(state);
        if (existedOpen) {
            std::filesystem::create_directories(state);
            std::filesystem::permissions(state, std::filesystem::perms(0755));
        }
        ASSERT_EQ(QBXDGDirectories::privateDirectory(state), state);
        // Masking to the permission bits, the result must be exactly 0700 in both passes.
        EXPECT_EQ(std::filesystem::status(state).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_all);
    }
    // A file in the way is no directory to keep things in.
    const auto blocked = scratch() / "blocked";
    std::ofstream(blocked) << "x";
    // A regular file at the path makes the lookup fail instead of returning the path.
    EXPECT_FALSE(QBXDGDirectories::privateDirectory(blocked));
}

}  // namespace
