// What the application sets up for the whole process: failures of `new` and
// of OpenCV are logged with their stack before they take their usual course,
// and the log reaches the crash report even when the process dies.
#include "common/QBKit/testing/QBTestEnvironment.h"
#include "apps/Vellora/usage/VelloraCrashReporter.h"
#include "apps/Vellora/usage/VelloraProcessSetup.h"
#include "platform/storage/QBXDGDirectories.h"

#include <gtest/gtest.h>
#include <opencv2/core.hpp>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <cstddef>
#include <fstream>
#include <limits>
#include <new>

namespace {

// More than any machine has: `new` fails at once.
void* allocateTooMuch()
{
    // `volatile` hides the size from the optimizer, so the call cannot be folded away. Half of the
    // `ptrdiff_t` maximum is far beyond any machine's memory.
    volatile std::size_t size = std::numeric_limits<std::ptrdiff_t>::max() / 2;
    return ::operator new(size);
}

class VelloraProcessSetupTest : public QBFileTest {
protected:
    // Both handlers are process-wide, so each test's installation is undone here and cannot leak
    // into later tests.
    void TearDown() override
    {
        std::set_new_handler(previousNewHandler);
        cv::redirectError(nullptr);
    }

    // This is read when the fixture is constructed, before the test body installs its own handler.
    std::new_handler previousNewHandler = std::get_new_handler();
};

TEST_F(VelloraProcessSetupTest, AFailedAllocationIsLoggedWithItsStackAndStillThrows)
{
    VelloraProcessSetup::installAllocationFailureHandler();
    QBLogCapture log;
    // The handler logs and then lets `std::bad_alloc` propagate, just as it would without the
    // handler.
    EXPECT_THROW(allocateTooMuch(), std::bad_alloc);
    const auto records = log.records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].level, QBLogLevelError);
    const std::string prefix = "Failed to allocate memory using new with stack trace: ";
    // `rfind` at position 0 checks that the message starts with the prefix.
    ASSERT_EQ(records[0].message.rfind(prefix, 0), 0u) << records[0].message;
    // At least the handler's caller and the test's frames.
    const std::string stack = records[0].message.substr(prefix.size());
    EXPECT_GE(std::count(stack.begin(), stack.end(), '\n'), 2) << stack;
}

TEST_F(VelloraProcessSetupTest, TheFirstOpenCVErrorIsLoggedThenOpenCVHandlesItsOwn)
{
    VelloraProcessSetup::installOpenCVErrorHandler();
    const cv::Mat small(2, 2, CV_8UC1, cv::Scalar(1));
    const cv::Mat large(3, 3, CV_8UC1, cv::Scalar(2));
    cv::Mat sum;
    QBLogCapture log;
    cv::Exception thrown;
    try {
        // Adding a 2x2 matrix to a 3x3 one is a size mismatch, which raises an OpenCV error.
        cv::add(small, large, sum);
        FAIL() << "no OpenCV error";
    } catch (const cv::Exception& error) {
        thrown = error;
    }
    const auto records = log.records();
    // The handler is expected to log two records for the one error: first the stack, then the
    // fields of the `cv::Exception` that is thrown.
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].level, QBLogLevelError);
    EXPECT_EQ(records[0].message.rfind("OpenCV error with stack trace: ", 0), 0u) << records[0].message;
    EXPECT_EQ(records[1].level, QBLogLevelError);
    EXPECT_EQ(records[1].message,
        "OpenCV error with status: " + std::to_string(thrown.code) + ", func_name: " + thrown.func + ", err_msg: "
            + thrown.err + ", file_name: " + thrown.file + ", line: " + std::to_string(thrown.line));

    // The handler has removed itself: the next error is OpenCV's alone.
    EXPECT_THROW(cv::add(small, large, sum), cv::Exception);
    // No new record may appear for the second error.
    EXPECT_EQ(log.records().size(), 2u);
}

TEST_F(VelloraProcessSetupTest, AProcessThatDiesLeavesItsLogInTheCrashReport)
{
    // The death test's child writes this report; the parent reads it after the child has died.
    const auto report = scratch() / "crash-report.json";
    // The child process sets up as the application does, logs, and dies of
    // an allocation that nothing catches.
    EXPECT_DEATH(
        {
            VelloraCrashReporter reporter(report);
            VelloraCrashReporter::installLoggerSink(reporter);
            VelloraProcessSetup::installAllocationFailureHandler();
            QBLogWarning("Loading a photograph larger than memory");
            [&]() noexcept { allocateTooMuch(); }();
        },
        "bad_alloc");

    // The child's crash report must be complete on disk by the time it dies. Inside the `noexcept`
    // lambda, the escaping `bad_alloc` ends the process through `std::terminate`, and "bad_alloc"
    // is matched against the child's stderr.
    std::ifstream file(report);
    const auto written = nlohmann::json::parse(file, nullptr, false);
    ASSERT_TRUE(written.is_object()) << "no crash report at " << report;
    std::vector<std::string> lines;
    for (const auto& line : written["log"])
        lines.push_back(line.get<std::string>());
    // The expected order is the warning, then the allocation handler's error. So the log written
    // just before the process died is in the file.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find("[WARNING] [VelloraProcessSetupTest.cpp:"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("Loading a photograph larger than memory"), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find("[ERROR]"), std::string::npos) << lines[1];
    EXPECT_NE(lines[1].find("Failed to allocate memory using new with stack trace: "), std::string::npos) << lines[1];
}

}  // namespace

namespace {

TEST_F(VelloraProcessSetupTest, AStartRemovesTheTemporaryFilesAKilledWriteLeftInTheApplicationsFolders)
{
    // Backdating a file by an hour makes it stale; a file left at the current time counts as one
    // still being written.
    const auto old = std::filesystem::file_time_type::clock::now() - std::chrono::hours(1);
    const auto plant = [&](const std::filesystem::path& folder, const std::string& name, bool stale) {
        std::filesystem::create_directories(folder);
        std::ofstream(folder / name) << "half written";
        if (stale)
            std::filesystem::last_write_time(folder / name, old);
        return folder / name;
    };
    // Stale `.tmp-` files in the config, state and data folders are expected to be removed.
    const std::vector<std::filesystem::path> removed {
        plant(QBXDGDirectories::configDirectory(), "defaults.plist.tmp-00112233445566aa", true),
        plant(QBXDGDirectories::stateDirectory(), "notes.plist.tmp-00112233445566bb", true),
        plant(QBXDGDirectories::dataDirectory(), "album.plist.tmp-00112233445566cc", true),
    };
    // Kept are a file without the temporary suffix, a fresh temporary file, and a stale one in the
    // cache folder.
    const std::vector<std::filesystem::path> kept {
        plant(QBXDGDirectories::configDirectory(), "defaults.plist", true),
        plant(QBXDGDirectories::configDirectory(), "defaults.plist.tmp-00112233445566dd", false),  // being written
        plant(QBXDGDirectories::cacheDirectory(), "other.plist.tmp-00112233445566ee", true),       // caches are not cleaned here
    };
    // The return value is the number of files removed.
    EXPECT_EQ(VelloraProcessSetup::removeStaleTemporaryFiles(), removed.size());
    for (const auto& path : removed)
        EXPECT_FALSE(std::filesystem::exists(path)) << path;
    for (const auto& path : kept)
        EXPECT_TRUE(std::filesystem::exists(path)) << path;
}

}  // namespace
