// The process-wide singletons end cleanly: a process that used them as the
// editor does exits at once with status 0, whether or not it ended them
// itself, and ending them stores what was still in memory.
#include "common/QBKit/testing/QBTestEnvironment.h"
#include "platform/storage/QBUserDefaults.h"
#include "platform/storage/QBXDGDirectories.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <set>
#include <string>
#include <thread>

extern char** environ;

namespace {

struct ProbeRun {
    bool exited = false;   // false: still running at the deadline, killed
    int status = -1;       // exit status when it exited normally
    int signal = 0;        // the signal that ended it otherwise
};

// Runs the probe with this process's environment (the test's private XDG
// directories). A probe that hangs is killed at the deadline: the deadline
// only bounds the wait, it does not measure anything.
ProbeRun runProbe(const std::string& how)
{
    const std::string program = QB_SHUTDOWN_PROBE;
    std::string argument = how;
    char* arguments[] = {const_cast<char*>(program.c_str()), argument.data(), nullptr};
    pid_t pid = 0;
    ProbeRun run;
    if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, arguments, environ) != 0) {
        ADD_FAILURE() << "could not start " << program;
        return run;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return run;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    run.exited = true;
    if (WIFEXITED(status))
        run.status = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        run.signal = WTERMSIG(status);
    return run;
}

std::set<std::string> storedEvents(const QBUserDefaults& defaults)
{
    std::set<std::string> events;
    if (auto stored = defaults.objectForKey("Probe.EventStore"); stored && stored->is_array())
        for (const auto& event : *stored)
            events.insert(event.get<std::string>());
    return events;
}

class QBSingletonShutdownTest : public QBFileTest {};

TEST_F(QBSingletonShutdownTest, AProcessThatUsedTheSingletonsExitsCleanly)
{
    struct Case {
        const char* how;
        bool storesWhatWasInMemory;
        bool lateUseStored;
    };
    const Case cases[] = {
        {"shutdown", true, false},
        // Without the call nothing is stored at exit, but nothing hangs or crashes either.
        {"exit", false, false},
        // Used again while the process exits, after they were ended.
        {"late", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        QBScopedTestDirectories directories;
        const ProbeRun run = runProbe(c.how);
        ASSERT_TRUE(run.exited) << "the probe hung and was killed";
        EXPECT_EQ(run.signal, 0) << "the probe died of a signal";
        EXPECT_EQ(run.status, 0);

        const QBUserDefaults stored(QBXDGDirectories::configDirectory() / "defaults.plist");
        const auto events = storedEvents(stored);
        EXPECT_TRUE(events.count("probe.reported")) << "a reported event is written at once";
        EXPECT_EQ(events.count("probe.kept") == 1, c.storesWhatWasInMemory);
        EXPECT_EQ(stored.stringForKey("probe.setting") == "value", c.storesWhatWasInMemory);
        EXPECT_EQ(stored.boolForKey("probe.lateSetting"), c.lateUseStored);
    }
}

}  // namespace
