// The session store: the active session stored when the application goes to
// the background, removed when it returns, recovered by the next editor after
// a kill; the store is the background-task delegate only while it lives.
#include "VelloraEditorTestSupport.h"

#include "QBKit/app/QBAppDelegate.h"
#include "Vellora/editor/VelloraSessionStore.h"
#include "Vellora/session/VelloraConfiguration.h"
#include "Vellora/session/VelloraState.h"
#include "platform/storage/QBAtomicFile.h"

namespace {

// What the application's delegate adds to the screens' textures: the session's own.
struct SessionTextures : QBAppScreen {
    std::vector<std::shared_ptr<QBTexture>> cachedTextures() override
    {
        auto state = VelloraState::currentState();
        std::vector<std::shared_ptr<QBTexture>> textures;
        for (const auto& texture : {state->originalTexture, state->workingTexture, state->commonContentTexture})
            if (texture)
                textures.push_back(texture);
        return textures;
    }
};

void copyDirectory(const std::filesystem::path& from, const std::filesystem::path& to)
{
    std::filesystem::remove_all(to);
    std::filesystem::copy(from, to, std::filesystem::copy_options::recursive);
}

}  // namespace

class VelloraSessionStoreTest : public VelloraEditorTest {
protected:
    void SetUp() override
    {
        VelloraEditorTest::SetUp();
        QBAppDelegate::appDelegate()->registerQBViewController(&sessionTextures);
    }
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
        application->applicationDidEnterBackground();
        application->waitForBackgroundWork();
        const auto kept = scratch() / "kept";
        const auto stored = VelloraSessionStore::activeSessionPath();
        EXPECT_TRUE(std::filesystem::is_directory(stored));
        if (std::filesystem::is_directory(stored))
            copyDirectory(stored, kept);
        application->applicationWillEnterForeground();
        EXPECT_TRUE(application->waitUntilInForeground());
        // The session in memory is the valid one: the stored one goes.
        EXPECT_FALSE(std::filesystem::exists(stored));
        return kept;
    }

    // A new process: a fresh session and a new editor that finds the stored session.
    void restartWithStoredSession(const std::filesystem::path& kept)
    {
        editor.reset();
        host->setView(nullptr);
        session->reset();
        session = std::make_shared<VelloraState>();
        QBGlobalState::setInstance(session);
        copyDirectory(kept, VelloraSessionStore::activeSessionPath());
        chrome = RecordingEditorChrome();
        chrome.host = host.get();
        editor = makeEditor();
        ASSERT_TRUE(waitFor([this] { return !editor->importInProgress(); }));
        EXPECT_FALSE(std::filesystem::exists(VelloraSessionStore::activeSessionPath()));
        EXPECT_EQ(chrome.activities, std::vector<std::string> {"Restoring..."});
    }

    SessionTextures sessionTextures;
};

TEST_F(VelloraSessionStoreTest, KilledInTheBackgroundTheNextEditorRecoversPicturesAndHistories)
{
    loadPicture(twoColourPicture(320, 240));
    crop(true);  // a mirror: same size, both pictures replaced
    tint(kGreen);
    editor->undoPressed();  // back at the crop, the green edit can be redone
    ASSERT_TRUE(near(pixel(session->workingTexture, 0.25, 0.5), bytes(kBlue)));

    restartWithStoredSession(leaveAndKeepStoredSession());

    ASSERT_TRUE(session->loaded);
    EXPECT_TRUE(session->changed);
    EXPECT_TRUE(session->cropped);
    EXPECT_EQ(editor->screenState(), VelloraScreenState::Editing);
    EXPECT_TRUE(near(pixel(session->workingTexture, 0.25, 0.5), bytes(kBlue)));
    EXPECT_TRUE(near(pixel(session->originalTexture, 0.25, 0.5), bytes(kBlue)));
    EXPECT_EQ(editor->undoQueue()->nextIndex(), 2u);
    EXPECT_EQ(editor->undoQueueOriginal()->nextIndex(), 2u);
    EXPECT_TRUE(editor->historyEntryIsCrop(1));
    EXPECT_FALSE(editor->changeNotInUndo());

    editor->redoPressed();
    EXPECT_TRUE(near(pixel(session->workingTexture, 0.5, 0.5), bytes(kGreen)));
    editor->undoPressed();
    editor->undoPressed();  // the mirror: the original comes back unmirrored
    EXPECT_TRUE(near(pixel(session->originalTexture, 0.25, 0.5), bytes(kRed)));
    EXPECT_TRUE(near(pixel(session->workingTexture, 0.25, 0.5), bytes(kRed)));
    EXPECT_FALSE(session->changed);
}

TEST_F(VelloraSessionStoreTest, MissingHistoriesRestartFromThePicturesAndOfferReload)
{
    QBLogCapture log;
    loadPicture(twoColourPicture(320, 240));
    tint(kGreen);
    const auto kept = leaveAndKeepStoredSession();
    std::filesystem::remove(kept / "undoQueue.plist");

    restartWithStoredSession(kept);
    waitForHistory();
    EXPECT_TRUE(log.contains(QBLogLevelWarning, "Could not load undo queues for active session, resetting them."));
    ASSERT_TRUE(session->loaded);
    EXPECT_TRUE(near(pixel(session->workingTexture, 0.5, 0.5), bytes(kGreen)));
    EXPECT_TRUE(editor->changeNotInUndo());
    EXPECT_TRUE(editor->canUndo());
    editor->undoPressed();
    ASSERT_EQ(chrome.sheets.size(), 1u);
    EXPECT_EQ(chrome.sheets.back().buttons.front(), "Reload Original");
}

TEST_F(VelloraSessionStoreTest, DamagedSessionLeavesACleanWelcomeScreen)
{
    loadPicture(twoColourPicture(320, 240));
    tint(kGreen);
    const auto kept = leaveAndKeepStoredSession();
    ASSERT_TRUE(QBAtomicFile::write(kept / "state.plist", std::vector<unsigned char>(300, 0x5a)));

    restartWithStoredSession(kept);
    EXPECT_FALSE(session->loaded);
    EXPECT_EQ(session->workingTexture, nullptr);
    EXPECT_EQ(editor->screenState(), VelloraScreenState::Welcome);
    EXPECT_TRUE(chrome.visible(VelloraEditorControl::kWelcomeView));
    EXPECT_FALSE(editor->canUndo());
}

TEST_F(VelloraSessionStoreTest, NothingLoadedStoresNothing)
{
    auto* application = QBAppDelegate::appDelegate();
    application->applicationDidEnterBackground();
    application->waitForBackgroundWork();
    EXPECT_FALSE(std::filesystem::exists(VelloraSessionStore::activeSessionPath()));
    application->applicationWillEnterForeground();
    ASSERT_TRUE(application->waitUntilInForeground());
    EXPECT_EQ(editor->screenState(), VelloraScreenState::Welcome);
}

TEST_F(VelloraSessionStoreTest, IsTheBackgroundTaskDelegateOnlyWhileItLives)
{
    auto* application = QBAppDelegate::appDelegate();
    VelloraHistories histories(VelloraConfiguration::currentConfiguration().undoQueueSize(), nullptr);
    {
        VelloraSessionStore registered(histories);
        registered.registerForBackgroundTasks();
        EXPECT_EQ(application->backgroundTaskDelegate.load(), &registered);
        // A store that is not the delegate leaves the one that is alone.
        std::make_unique<VelloraSessionStore>(histories).reset();
        EXPECT_EQ(application->backgroundTaskDelegate.load(), &registered);
    }
    // Gone: the application no longer calls it when it goes to the background.
    EXPECT_EQ(application->backgroundTaskDelegate.load(), nullptr);
    application->applicationDidEnterBackground();
    application->waitForBackgroundWork();
    application->applicationWillEnterForeground();
    ASSERT_TRUE(application->waitUntilInForeground());
}
