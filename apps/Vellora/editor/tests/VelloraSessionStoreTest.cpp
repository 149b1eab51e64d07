// The session store: the active session stored when the application goes to
// the background, removed when it returns, recovered by the next editor after
// a kill (also from where earlier versions kept it); the store is the
// background-task delegate only while it lives. And what else a killed run
// leaves: evicted textures, which the next editor removes.
#include "apps/Vellora/editor/tests/VelloraEditorTestSupport.h"

#include "common/QBKit/app/QBAppDelegate.h"
#include "apps/Vellora/editor/VelloraSessionStore.h"
#include "apps/Vellora/session/VelloraConfiguration.h"
#include "apps/Vellora/session/VelloraState.h"
#include "common/QBKit/device/QBFileManager.h"
#include "common/QBKit/texture/QBCachedTexture.h"
#include "platform/storage/QBAtomicFile.h"
#include "platform/storage/QBPropertyList.h"

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <random>

namespace {

// What the application's delegate adds to the screens' textures: the session's own.
struct SessionTextures : QBAppScreen {
    // Reads the current state on every call rather than holding one, so after restart() installs a
    // new VelloraState the list follows it; a session with nothing loaded contributes no textures
    // at all.
    std::vector<std::shared_ptr<QBTexture>> cachedTextures() override
    {
        auto state = VelloraState::currentState();
        std::vector<std::shared_ptr<QBTexture>> textures;
        // The three textures are listed in a fixed order (original, working, common content), and
        // any that is null is skipped rather than added as an empty entry.
        for (const auto& texture : {state->originalTexture, state->workingTexture, state->commonContentTexture})
            if (texture)
                textures.push_back(texture);
        return textures;
    }
};

// Removes the destination first so that a copy never merges with files left there by an earlier
// case, and creates the parent so the destination may lie in a state directory that does not exist
// yet.
void copyDirectory(const std::filesystem::path& from, const std::filesystem::path& to)
{
    std::filesystem::remove_all(to);
    std::filesystem::create_directories(to.parent_path());
    // copy_symlinks copies links as links instead of following them, so a dangling link such as
    // the strays case plants is copied instead of making the copy fail.
    std::filesystem::copy(from, to,
        std::filesystem::copy_options::recursive | std::filesystem::copy_options::copy_symlinks);
}

// A fresh directory on another file system than `beside`, where the machine
// has one (a memory file system): a move between the two cannot be a rename.
std::optional<std::filesystem::path> directoryOnAnotherFileSystem(const std::filesystem::path& beside)
{
    // The device numbers of the two paths are compared: equal st_dev values mean one file system,
    // where a move would still be a plain rename.
    const std::filesystem::path memory = "/dev/shm";
    struct stat here {}, there {};
    // Either stat failing, or both paths on one device, yields nullopt, and the caller then skips
    // the case instead of failing.
    if (::stat(beside.c_str(), &here) != 0 || ::stat(memory.c_str(), &there) != 0 || here.st_dev == there.st_dev)
        return std::nullopt;
    // A random number in the name keeps runs apart; nothing here removes the directory, so the
    // caller removes it when the case ends.
    const auto directory = memory / ("vellora-state-" + std::to_string(std::random_device {}()));
    std::error_code error;
    // create_directories also returns false when the directory already existed, so a name that
    // collides gives nullopt rather than a directory shared with another run.
    if (!std::filesystem::create_directories(directory, error))
        return std::nullopt;
    return directory;
}

}  // namespace

// Each test starts with an editor from VelloraEditorTest; the helpers below simulate background
// round trips and process restarts against the real on-disk locations of the session store.
class VelloraSessionStoreTest : public VelloraEditorTest {
protected:
    // The base set-up runs first so the application delegate exists before the session's textures
    // are registered with it.
    void SetUp() override
    {
        VelloraEditorTest::SetUp();
        QBAppDelegate::appDelegate()->registerQBViewController(&sessionTextures);
    }
    // Undoes SetUp in reverse order, unregistering the member before the base tears the
    // application down.
    void TearDown() override
    {
        QBAppDelegate::appDelegate()->unregisterQBViewController(&sessionTextures);
        VelloraEditorTest::TearDown();
    }

    // Leaves the foreground and comes back, keeping a copy of the session
    // that was stored meanwhile; returns where the copy is.
    std::filesystem::path leaveAndKeepStoredSession()
    {
        auto* application = QBAppDelegate::appDelegate();
        // The store writes the session as background work, so the wait below must come before the
        // stored directory is looked at.
        application->applicationDidEnterBackground();
        application->waitForBackgroundWork();
        // The counter gives each kept copy its own name (kept-1, then kept-2), so two calls in one
        // test, as in the green and yellow copies, never overwrite each other.
        const auto kept = scratch() / ("kept-" + std::to_string(++keptSessions));
        const auto stored = VelloraSessionStore::activeSessionPath();
        EXPECT_TRUE(std::filesystem::is_directory(stored));
        // Unsaved work is state, not a cache that may be cleared.
        EXPECT_FALSE(std::filesystem::exists(VelloraSessionStore::previousActiveSessionPath()));
        // Copying only when the directory exists turns a missing session into a failed expectation
        // instead of an exception thrown by the copy.
        if (std::filesystem::is_directory(stored))
            copyDirectory(stored, kept);
        application->applicationWillEnterForeground();
        // Coming back must finish before the removal of the stored session is checked.
        EXPECT_TRUE(application->waitUntilInForeground());
        // The session in memory is the valid one: the stored one goes.
        EXPECT_FALSE(std::filesystem::exists(stored));
        // The path is returned even when nothing was copied; later checks on the restored session
        // then fail instead of this helper.
        return kept;
    }

    // A new process: a fresh session and a new editor, started once `plant`
    // has put on disk what the last run left.
    void restart(const std::function<void()>& plant)
    {
        // Tear down in order: the editor first, then the view it was shown in, then the old
        // session, so nothing of the last run survives into the new one.
        editor.reset();
        host->setView(nullptr);
        session->reset();
        session = std::make_shared<VelloraState>();
        // The new state becomes the global instance before `plant` runs, so the files are planted
        // for an editor that has not started yet and must find them at start-up.
        QBGlobalState::setInstance(session);
        plant();
        // A fresh chrome records only what the new editor shows, so activities and alerts from
        // earlier runs are not counted.
        chrome = RecordingEditorChrome();
        chrome.host = host.get();
        editor = makeEditor();
        // Waits until any import, including a restore, has finished; an ASSERT here ends only this
        // helper, and the failure is still recorded for the test.
        ASSERT_TRUE(waitFor([this] { return !editor->importInProgress(); }));
    }

    // A new process that finds the kept session at `at` (where sessions are
    // stored, unless given), recovers it and leaves none behind.
    void restartWithStoredSession(const std::filesystem::path& kept, std::filesystem::path at = {})
    {
        // An empty `at` stands for the path where sessions are stored now; the legacy tests pass
        // previousActiveSessionPath instead.
        restart([&] { copyDirectory(kept, at.empty() ? VelloraSessionStore::activeSessionPath() : at); });
        EXPECT_FALSE(std::filesystem::exists(VelloraSessionStore::activeSessionPath()));
        EXPECT_FALSE(std::filesystem::exists(VelloraSessionStore::previousActiveSessionPath()));
        // Exactly one activity means the restore ran once and showed its progress only once.
        EXPECT_EQ(chrome.activities, std::vector<std::string> {"Restoring..."});
    }

    // Registered with the application delegate for the whole life of the fixture, in SetUp, and
    // removed in TearDown.
    SessionTextures sessionTextures;
    // Only ever increased, so it numbers the kept copies within one test.
    int keptSessions = 0;
};

TEST_F(VelloraSessionStoreTest, KilledInTheBackgroundTheNextEditorRecoversPicturesAndHistories)
{
    // The stored session lives below XDG_STATE_HOME inside the test's own root directory, so the
    // tests never touch a real user's state.
    EXPECT_EQ(VelloraSessionStore::activeSessionPath(), directories.root() / "XDG_STATE_HOME/vellora/ActiveSession");
    loadPicture(twoColourPicture(320, 240));
    crop(true);  // a mirror: same size, both pictures replaced
    tint(kGreen);
    editor->undoPressed();  // back at the crop, the green edit can be redone
    // Before leaving, the left quarter is blue where it was red, which shows the mirror is in
    // effect; the check after the restart compares against this.
    ASSERT_TRUE(near(pixel(session->workingTexture, 0.25, 0.5), bytes(kBlue)));

    // One round trip: leave with unsaved work, keep what was stored, then start a new process from
    // it.
    restartWithStoredSession(leaveAndKeepStoredSession());

    ASSERT_TRUE(session->loaded);
    EXPECT_TRUE(session->changed);
    EXPECT_TRUE(session->cropped);
    EXPECT_EQ(editor->screenState(), VelloraScreenState::Editing);
    EXPECT_TRUE(near(pixel(session->workingTexture, 0.25, 0.5), bytes(kBlue)));
    EXPECT_TRUE(near(pixel(session->originalTexture, 0.25, 0.5), bytes(kBlue)));
    // Both histories come back at position 2, so the green edit that was undone is still ahead and
    // can be redone.
    EXPECT_EQ(editor->undoQueue()->nextIndex(), 2u);
    EXPECT_EQ(editor->undoQueueOriginal()->nextIndex(), 2u);
    EXPECT_TRUE(editor->historyEntryIsCrop(1));
    EXPECT_FALSE(editor->changeNotInUndo());

    // Redo, then undo twice: once past the green edit and once past the crop, back to the picture
    // as it was loaded.
    editor->redoPressed();
    EXPECT_TRUE(near(pixel(session->workingTexture, 0.5, 0.5), bytes(kGreen)));
    editor->undoPressed();
    editor->undoPressed();  // the mirror: the original comes back unmirrored
    EXPECT_TRUE(near(pixel(session->originalTexture, 0.25, 0.5), bytes(kRed)));
    EXPECT_TRUE(near(pixel(session->workingTexture, 0.25, 0.5), bytes(kRed)));
    // Back at the loaded picture the session counts as unchanged, so the restored histories really
    // led back to the start.
    EXPECT_FALSE(session->changed);
}

TEST_F(VelloraSessionStoreTest, MissingHistoriesRestartFromThePicturesAndOfferReload)
{
    // Captures log output so the warning about reset undo queues can be checked later.
    QBLogCapture log;
    loadPicture(twoColourPicture(320, 240));
    tint(kGreen);
    const auto kept = leaveAndKeepStoredSession();
    // Only the working history is removed, and only in the kept copy, so the pictures and the
    // original's history stay whole.
    std::filesystem::remove(kept / "undoQueue.plist");

    restartWithStoredSession(kept);
    // The histories are rebuilt after the import, so the checks below wait for that first.
    waitForHistory();
    EXPECT_TRUE(log.contains(QBLogLevelWarning, "Could not load undo queues for active session, resetting them."));
    ASSERT_TRUE(session->loaded);
    EXPECT_TRUE(near(pixel(session->workingTexture, 0.5, 0.5), bytes(kGreen)));
    // The shown picture is no longer reached by any history step, which is what makes the editor
    // offer a reload instead of a normal undo.
    EXPECT_TRUE(editor->changeNotInUndo());
    EXPECT_TRUE(editor->canUndo());
    editor->undoPressed();
    // Undo with no history behind the picture opens one sheet, whose first button offers to reload
    // the original.
    ASSERT_EQ(chrome.sheets.size(), 1u);
    EXPECT_EQ(chrome.sheets.back().buttons.front(), "Reload Original");
}

TEST_F(VelloraSessionStoreTest, DamagedSessionLeavesACleanWelcomeScreen)
{
    loadPicture(twoColourPicture(320, 240));
    tint(kGreen);
    const auto kept = leaveAndKeepStoredSession();
    // The index is overwritten with 300 repeated bytes, which the restore cannot read as a
    // session.
    ASSERT_TRUE(QBAtomicFile::write(kept / "state.plist", std::vector<unsigned char>(300, 0x5a)));

    restartWithStoredSession(kept);
    // An unreadable index ends in the welcome screen with no picture loaded and nothing to undo.
    EXPECT_FALSE(session->loaded);
    EXPECT_EQ(session->workingTexture, nullptr);
    EXPECT_EQ(editor->screenState(), VelloraScreenState::Welcome);
    EXPECT_TRUE(chrome.visible(VelloraEditorControl::kWelcomeView));
    EXPECT_FALSE(editor->canUndo());
}

namespace {

// Changes one value of a stored property list.
void rewriteStoredValue(const std::filesystem::path& file, const std::function<void(nlohmann::json&)>& change)
{
    // Reads, changes and writes back the whole list; an ASSERT here ends only this helper, but the
    // failure is still counted against the test.
    auto value = QBPropertyList::readFile(file);
    ASSERT_TRUE(value);
    change(*value);
    ASSERT_TRUE(QBPropertyList::writeFile(file, *value));
}

// XORs bit 0x10 of the byte that lies `fromEnd` bytes before the last one: for a 1000-byte file
// and fromEnd 200, the byte at index 799 changes; the file must be longer than fromEnd.
void flipByte(const std::filesystem::path& file, size_t fromEnd)
{
    auto bytes = QBAtomicFile::read(file);
    ASSERT_TRUE(bytes && bytes->size() > fromEnd);
    (*bytes)[bytes->size() - 1 - fromEnd] ^= 0x10;
    ASSERT_TRUE(QBAtomicFile::write(file, *bytes));
}

// Lists the entries of `folder` whose names begin with the damaged-session prefix (rfind at
// position 0 is a starts-with test). The error_code makes a missing folder give an empty list, and
// sorting by name puts the timestamped names oldest first.
std::vector<std::filesystem::path> sessionsSetAside(const std::filesystem::path& folder)
{
    std::vector<std::filesystem::path> found;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        if (entry.path().filename().string().rfind(VelloraSessionStore::kDamagedSessionPrefix, 0) == 0)
            found.push_back(entry.path());
    std::sort(found.begin(), found.end());
    return found;
}

}  // namespace

TEST_F(VelloraSessionStoreTest, ASessionThatFailsToLoadIsKeptAsideAndTheEditorStartsCleanWithAMessage)
{
    loadPicture(twoColourPicture(320, 240));
    tint(kGreen);
    const auto whole = leaveAndKeepStoredSession();
    // Sessions that were set aside lie next to the active session, in its parent directory.
    const auto stateFolder = VelloraSessionStore::activeSessionPath().parent_path();
    // Each case damages one part of a whole stored session; every one must fail the restore in the
    // same way, with one alert and one copy set aside.
    const struct {
        const char* name;
        std::function<void(const std::filesystem::path&)> damage;
    } cases[] = {
        {"a picture of a type no texture takes (type 0)",
            [](const std::filesystem::path& folder) {
                // Changes only the type in the working picture's index, while its stream stays as
                // it was.
                rewriteStoredValue(folder / "state.workingTexture.plist", [](nlohmann::json& index) { index["type"] = 0; });
            }},
        {"one flipped byte in the working picture's stream",
            [](const std::filesystem::path& folder) { flipByte(folder / "state.workingTexture.data", 200); }},
        {"one flipped byte in the original picture's stream",
            [](const std::filesystem::path& folder) { flipByte(folder / "state.originalTexture.data", 50); }},
        {"the working picture's index says it has no data",
            [](const std::filesystem::path& folder) {
                rewriteStoredValue(folder / "state.workingTexture.plist", [](nlohmann::json& index) { index["data"] = false; });
            }},
        {"the working picture's size changed in its index",
            [](const std::filesystem::path& folder) {
                // A width that no longer matches the stored stream.
                rewriteStoredValue(folder / "state.workingTexture.plist", [](nlohmann::json& index) { index["width"] = 65535.0; });
            }},
        {"the index lost its digests",
            [](const std::filesystem::path& folder) {
                rewriteStoredValue(folder / "state.plist", [](nlohmann::json& index) { index.erase("workingTextureDigest"); });
            }},
        {"imported file's bytes the index has no digest of",
            [](const std::filesystem::path& folder) {
                // Adds an imported original of 500 bytes that the index holds no digest for.
                ASSERT_TRUE(QBAtomicFile::write(folder / "state.originalImage", std::vector<unsigned char>(500, 0xd8)));
            }},
        {"a key of the index with another type",
            [](const std::filesystem::path& folder) {
                rewriteStoredValue(folder / "state.plist", [](nlohmann::json& index) { index["hasOriginalImage"] = "yes"; });
            }},
        {"the index nested 200,000 levels deep",
            [](const std::filesystem::path& folder) {
                // 200,000 nested arrays are written as raw text, because they would not pass
                // through the property-list writer.
                std::string text = "<?xml version=\"1.0\"?><plist version=\"1.0\">";
                for (int i = 0; i < 200000; ++i)
                    text += "<array>";
                for (int i = 0; i < 200000; ++i)
                    text += "</array>";
                text += "</plist>";
                ASSERT_TRUE(QBAtomicFile::write(folder / "state.plist", std::vector<unsigned char>(text.begin(), text.end())));
            }},
        {"a FIFO in place of the working picture's stream",
            [](const std::filesystem::path& folder) {
                std::filesystem::remove(folder / "state.workingTexture.data");
                // A FIFO, not a regular file, stands in the place of the stream; mkfifo returns 0
                // when it has been created.
                ASSERT_EQ(::mkfifo((folder / "state.workingTexture.data").c_str(), 0600), 0);
            }},
        {"a FIFO in place of the index",
            [](const std::filesystem::path& folder) {
                std::filesystem::remove(folder / "state.plist");
                ASSERT_EQ(::mkfifo((folder / "state.plist").c_str(), 0600), 0);
            }},
    };
    // SCOPED_TRACE adds the case's name to every failure reported inside the loop.
    for (const auto& example : cases) {
        SCOPED_TRACE(example.name);
        // Clears what earlier cases set aside, so each case must find exactly one set-aside
        // session.
        for (const auto& old : sessionsSetAside(stateFolder))
            std::filesystem::remove_all(old);
        // Damaged where it is stored (a FIFO cannot be copied there).
        restart([&] {
            copyDirectory(whole, VelloraSessionStore::activeSessionPath());
            example.damage(VelloraSessionStore::activeSessionPath());
        });
        // The damaged session no longer sits where sessions are stored, so the next start cannot
        // fail on it again.
        EXPECT_FALSE(std::filesystem::exists(VelloraSessionStore::activeSessionPath()));
        EXPECT_EQ(chrome.activities, std::vector<std::string> {"Restoring..."});
        EXPECT_FALSE(session->loaded);
        EXPECT_EQ(session->workingTexture, nullptr);
        EXPECT_EQ(editor->screenState(), VelloraScreenState::Welcome);
        EXPECT_FALSE(editor->canUndo());
        // Exactly one alert: the failure is reported once and does not repeat.
        ASSERT_EQ(chrome.alerts.size(), 1u);
        EXPECT_EQ(chrome.alerts.back().title, "Your Last Session Could Not Be Restored");
        // Kept for the user, whole: the same files as were found.
        const auto aside = sessionsSetAside(stateFolder);
        ASSERT_EQ(aside.size(), 1u);
        // symlink_status counts the entry whatever its type, including the FIFO case, and does not
        // follow links.
        EXPECT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(aside[0] / "state.plist")));
        EXPECT_TRUE(std::filesystem::exists(aside[0] / "undoQueue.plist"));
        // The next start finds nothing to restore.
        EXPECT_FALSE(VelloraSessionStore::storedSession());
    }

    // The same session whole still comes back, and says nothing.
    restartWithStoredSession(whole);
    EXPECT_TRUE(session->loaded);
    EXPECT_TRUE(near(pixel(session->workingTexture, 0.5, 0.5), bytes(kGreen)));
    // A good restore shows no alert.
    EXPECT_TRUE(chrome.alerts.empty());
}

// A session left under the restoring name at start-up counts as a restore that failed partway; the
// next start sets it aside without reading it.
TEST_F(VelloraSessionStoreTest, ARestoreThatNeverCameBackIsSetAsideUnreadAtTheNextStart)
{
    loadPicture(twoColourPicture(320, 240));
    tint(kGreen);
    const auto whole = leaveAndKeepStoredSession();
    const auto stateFolder = VelloraSessionStore::activeSessionPath().parent_path();
    // What a process that died inside the restore leaves: the whole session,
    // under the name it has while being restored.
    restart([&] { copyDirectory(whole, stateFolder / VelloraSessionStore::kRestoringDirectory); });
    EXPECT_FALSE(session->loaded);
    EXPECT_EQ(editor->screenState(), VelloraScreenState::Welcome);
    ASSERT_EQ(chrome.alerts.size(), 1u);
    const auto aside = sessionsSetAside(stateFolder);
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_TRUE(std::filesystem::exists(aside[0] / "state.plist"));
    // Nothing is left under the restoring name, so a third start would find nothing to set aside
    // again.
    EXPECT_FALSE(std::filesystem::exists(stateFolder / VelloraSessionStore::kRestoringDirectory));
    EXPECT_FALSE(VelloraSessionStore::storedSession());

    // A restore that does come back leaves nothing under that name.
    restartWithStoredSession(whole);
    // This restore succeeds, and the restoring name must be gone afterwards as well.
    EXPECT_TRUE(session->loaded);
    EXPECT_FALSE(std::filesystem::exists(stateFolder / VelloraSessionStore::kRestoringDirectory));
}

TEST_F(VelloraSessionStoreTest, OnlyTheNewestDamagedSessionsAreKept)
{
    loadPicture(twoColourPicture(320, 240));
    const auto whole = leaveAndKeepStoredSession();
    const auto stateFolder = VelloraSessionStore::activeSessionPath().parent_path();
    for (int i = 0; i < 5; ++i)
        std::filesystem::create_directories(stateFolder / (std::string(VelloraSessionStore::kDamagedSessionPrefix) + "2020010" + std::to_string(i) + "T000000Z"));
    const auto damaged = scratch() / "damaged";
    copyDirectory(whole, damaged);
    // One byte flipped 10 bytes before the end of the working stream is enough to make the restore
    // fail and set the session aside.
    flipByte(damaged / "state.workingTexture.data", 10);
    restartWithStoredSession(damaged);
    const auto aside = sessionsSetAside(stateFolder);
    // Sorted oldest first, six entries that are cut down to the newest keep the tail; with
    // aside.back() being the new one and the front being 20200103, both checks hold only when
    // kDamagedSessionsKept is 3.
    ASSERT_EQ(aside.size(), VelloraSessionStore::kDamagedSessionsKept);
    // The one just set aside is among them: it is the newest.
    EXPECT_TRUE(std::filesystem::exists(aside.back() / "state.plist"));
    EXPECT_EQ(aside.front().filename().string(), std::string(VelloraSessionStore::kDamagedSessionPrefix) + "20200103T000000Z");
}

TEST_F(VelloraSessionStoreTest, ASessionWhereEarlierVersionsKeptItIsMovedOnceAndRecovered)
{
    loadPicture(twoColourPicture(320, 240));
    tint(kGreen);
    const auto kept = leaveAndKeepStoredSession();
    // The fixture sets XDG_STATE_HOME; its value is saved so each case can put it back.
    const char* stateHome = std::getenv("XDG_STATE_HOME");
    ASSERT_TRUE(stateHome);
    const std::string scopedStateHome = stateHome;
    const struct {
        const char* name;
        bool stateOnAnotherFileSystem;  // the move is a copy, then the source goes
    } cases[] = {{"moved by a rename", false}, {"copied to another file system", true}};
    for (const auto& example : cases) {
        SCOPED_TRACE(example.name);
        std::optional<std::filesystem::path> elsewhere;
        // Pointing the state home at another file system means bringing the legacy session into it
        // cannot be done with a rename.
        if (example.stateOnAnotherFileSystem) {
            elsewhere = directoryOnAnotherFileSystem(directories.root());
            if (!elsewhere)
                continue;  // a machine with one file system has no such move
            setenv("XDG_STATE_HOME", elsewhere->c_str(), 1);
        }
        // The kept session is planted where earlier versions stored it, and recovery must bring it
        // over from there.
        restartWithStoredSession(kept, VelloraSessionStore::previousActiveSessionPath());
        EXPECT_TRUE(session->loaded);
        EXPECT_EQ(editor->screenState(), VelloraScreenState::Editing);
        EXPECT_TRUE(near(pixel(session->workingTexture, 0.5, 0.5), bytes(kGreen)));
        EXPECT_EQ(editor->undoQueue()->nextIndex(), 2u);
        EXPECT_FALSE(editor->changeNotInUndo());
        // Recovered once: the next start finds nothing, in either place.
        EXPECT_FALSE(VelloraSessionStore::storedSession());
        // Restores the state home before the next case, and removes the directory on the other
        // file system if one was made.
        setenv("XDG_STATE_HOME", scopedStateHome.c_str(), 1);
        if (elsewhere)
            std::filesystem::remove_all(*elsewhere);
    }
}

TEST_F(VelloraSessionStoreTest, ADamagedSessionWhereEarlierVersionsKeptItGivesUpOnlyWhatIsBroken)
{
    loadPicture(twoColourPicture(320, 240));
    tint(kGreen);
    const auto whole = leaveAndKeepStoredSession();
    const struct {
        const char* name;
        std::function<void(const std::filesystem::path&)> damage;
        // Whether the picture, and separately the histories, are expected to come back after the
        // damage.
        bool pictureBack;
        bool historiesBack;
    } cases[] = {
        {"a history cut short: the picture comes back, the histories start again",
            [](const std::filesystem::path& folder) {
                // Cuts the working history down to 7 bytes and removes the original's history
                // altogether.
                std::filesystem::resize_file(folder / "undoQueue.plist", 7);
                std::filesystem::remove(folder / "undoQueueOriginal.plist");
            },
            true, false},
        {"strays beside a whole session change nothing",
            [](const std::filesystem::path& folder) {
                std::filesystem::create_directories(folder / "empty");
                std::ofstream(folder / "notes.txt") << "left by hand";
                // A link to a path that does not exist, as well as an empty folder and a text
                // file.
                std::filesystem::create_symlink(folder / "nowhere", folder / "dangling");
            },
            true, true},
        {"no state index: nothing to recover, a clean start",
            [](const std::filesystem::path& folder) { std::filesystem::remove(folder / "state.plist"); }, false, false},
        {"an empty folder: a clean start", [](const std::filesystem::path& folder) {
             // Empties the copy while keeping the folder itself.
             for (const auto& entry : std::filesystem::directory_iterator(folder))
                 std::filesystem::remove_all(entry.path());
         },
            false, false},
    };
    for (const auto& example : cases) {
        SCOPED_TRACE(example.name);
        const auto damaged = scratch() / "damaged";
        copyDirectory(whole, damaged);
        example.damage(damaged);
        restartWithStoredSession(damaged, VelloraSessionStore::previousActiveSessionPath());
        // Whether a picture was loaded must match the case's expectation exactly, in both
        // directions.
        EXPECT_EQ(session->loaded, example.pictureBack);
        if (example.pictureBack) {
            EXPECT_EQ(editor->screenState(), VelloraScreenState::Editing);
            EXPECT_TRUE(near(pixel(session->workingTexture, 0.5, 0.5), bytes(kGreen)));
            // When the histories do not come back, the picture shown is not reached by any history
            // step.
            EXPECT_EQ(editor->changeNotInUndo(), !example.historiesBack);
            EXPECT_TRUE(editor->canUndo());
        } else {
            EXPECT_EQ(editor->screenState(), VelloraScreenState::Welcome);
            EXPECT_FALSE(editor->canUndo());
        }
    }

    // Not a folder at all: nothing is taken, nothing is shown.
    restart([] {
        const auto previous = VelloraSessionStore::previousActiveSessionPath();
        std::filesystem::create_directories(previous.parent_path());
        std::ofstream(previous) << "not a session";
    });
    EXPECT_FALSE(session->loaded);
    EXPECT_EQ(editor->screenState(), VelloraScreenState::Welcome);
    // No activity at all: no restore was even tried.
    EXPECT_TRUE(chrome.activities.empty());
}

TEST_F(VelloraSessionStoreTest, StoredInBothPlacesTheSessionStoredLastWins)
{
    loadPicture(twoColourPicture(320, 240));
    tint(kGreen);
    const auto green = leaveAndKeepStoredSession();
    // The second kept copy holds the yellow edit on top of the green one.
    tint(kYellow);
    const auto yellow = leaveAndKeepStoredSession();
    // A single time is taken for both cases, so the two files always differ by exactly one hour.
    const auto now = std::filesystem::file_time_type::clock::now();
    for (const bool previousIsLater : {true, false}) {
        SCOPED_TRACE(previousIsLater ? "the previous place's is later" : "the state directory's is later");
        restart([&] {
            const auto previous = VelloraSessionStore::previousActiveSessionPath();
            const auto current = VelloraSessionStore::activeSessionPath();
            copyDirectory(green, previous);
            copyDirectory(yellow, current);
            // Only the index's modification time decides which place was stored last; the two
            // copies are otherwise as they were kept.
            std::filesystem::last_write_time(previous / "state.plist", previousIsLater ? now : now - std::chrono::hours(1));
            std::filesystem::last_write_time(current / "state.plist", previousIsLater ? now - std::chrono::hours(1) : now);
        });
        ASSERT_TRUE(session->loaded);
        // The later index wins: green from the previous place, or yellow from the state directory.
        EXPECT_TRUE(near(pixel(session->workingTexture, 0.5, 0.5), bytes(previousIsLater ? kGreen : kYellow)));
        // Whichever place wins, both are emptied afterwards.
        EXPECT_FALSE(VelloraSessionStore::storedSession());
    }
}

TEST_F(VelloraSessionStoreTest, ANewEditorRemovesTheTexturesAKilledRunEvictedAndKeepsThisRunsOwn)
{
    // The directory where textures are evicted to disk, inside the temporary base directory.
    const auto cache = *QBFileManager::pathForDirectory(QBTexture::kCacheSubPath, QBBaseDirectoryTemporary);
    // Textures of this run, evicted to disk as in the background (kept
    // exact: no JPEG).
    const cv::Mat texels(8, 8, CV_8UC4, cv::Scalar(10, 20, 30, 255));
    auto evicted = QBCachedTexture::createWithMat(texels);
    auto dropped = QBCachedTexture::createWithMat(texels);
    for (const auto& texture : {evicted, dropped}) {
        texture->useHighPrecisionByte = true;
        // Each texture writes its file into the cache under its own name.
        ASSERT_TRUE(texture->storeInDisk());
        ASSERT_TRUE(std::filesystem::is_regular_file(cache / texture->cacheFilename()));
    }
    // A texture that goes while evicted takes its file along.
    const auto droppedFile = cache / dropped->cacheFilename();
    // Releasing the last reference to a texture on disk removes its file.
    dropped.reset();
    EXPECT_FALSE(std::filesystem::exists(droppedFile));

    // What a killed run left, and what is not a texture file.
    const std::vector<std::string> leftovers {"texture_5A17C0FFEE000001-3.mat", "texture_5A17C0FFEE000001-4.jpg"};
    restart([&] {
        for (const auto& name : leftovers)
            std::ofstream(cache / name) << "texels";
        // A file in the same directory that does not follow the texture naming, which the cleanup
        // must leave in place.
        std::ofstream(cache / "notes.mat") << "not a texture";
    });
    for (const auto& name : leftovers)
        EXPECT_FALSE(std::filesystem::exists(cache / name)) << name;
    EXPECT_TRUE(std::filesystem::exists(cache / "notes.mat"));
    // The file of this run's own texture survives the new editor's cleanup.
    ASSERT_TRUE(std::filesystem::is_regular_file(cache / evicted->cacheFilename()));
    ASSERT_TRUE(evicted->fetchFromMemory());
    // An infinity norm of 0 means every texel read back equals the one stored.
    EXPECT_EQ(cv::norm(evicted->matrix(), texels, cv::NORM_INF), 0);
}

TEST_F(VelloraSessionStoreTest, NothingLoadedStoresNothing)
{
    auto* application = QBAppDelegate::appDelegate();
    // With no picture loaded, the background round trip must create no session directory.
    application->applicationDidEnterBackground();
    application->waitForBackgroundWork();
    EXPECT_FALSE(std::filesystem::exists(VelloraSessionStore::activeSessionPath()));
    application->applicationWillEnterForeground();
    ASSERT_TRUE(application->waitUntilInForeground());
    // Coming back with nothing stored leaves the editor on its welcome screen.
    EXPECT_EQ(editor->screenState(), VelloraScreenState::Welcome);
}

TEST_F(VelloraSessionStoreTest, IsTheBackgroundTaskDelegateOnlyWhileItLives)
{
    auto* application = QBAppDelegate::appDelegate();
    // The stores below share one set of histories, sized from the configured undo queue size.
    VelloraHistories histories(VelloraConfiguration::currentConfiguration().undoQueueSize(), nullptr);
    {
        VelloraSessionStore registered(histories);
        // Registering makes this store the application's background-task delegate.
        registered.registerForBackgroundTasks();
        EXPECT_EQ(application->backgroundTaskDelegate.load(), &registered);
        // A store that is not the delegate leaves the one that is alone.
        std::make_unique<VelloraSessionStore>(histories).reset();
        EXPECT_EQ(application->backgroundTaskDelegate.load(), &registered);
    }
    // Gone: the application no longer calls it when it goes to the background.
    EXPECT_EQ(application->backgroundTaskDelegate.load(), nullptr);
    // A full background round trip with no delegate set must still complete.
    application->applicationDidEnterBackground();
    application->waitForBackgroundWork();
    application->applicationWillEnterForeground();
    ASSERT_TRUE(application->waitUntilInForeground());
}
