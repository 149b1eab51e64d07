#pragma once
// Shared test helpers: capture of log lines, private XDG directories per
// test, and the headless GL context with a foreground application delegate.
#include "common/QBKit/app/QBAppDelegate.h"
#include "common/QBKit/base/QBLogger.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QBEGLContext;
class QBHeadlessApplication;

// Collects every log record while alive.
class QBLogCapture {
public:
    QBLogCapture();
    ~QBLogCapture();
    QBLogCapture(const QBLogCapture&) = delete;
    QBLogCapture& operator=(const QBLogCapture&) = delete;

    std::vector<QBLogRecord> records() const;
    // Whether a record of that level contains the text.
    bool contains(QBLogLevel level, const std::string& text) const;
    bool containsAtLeast(QBLogLevel level) const;

private:
    uint64_t token_;
    mutable std::mutex mutex_;
    std::vector<QBLogRecord> records_;
};

// Points XDG_DATA_HOME, XDG_CACHE_HOME, XDG_CONFIG_HOME and XDG_STATE_HOME
// at a fresh directory for the life of the object, then removes it.
class QBScopedTestDirectories {
public:
    QBScopedTestDirectories();
    ~QBScopedTestDirectories();
    QBScopedTestDirectories(const QBScopedTestDirectories&) = delete;
    QBScopedTestDirectories& operator=(const QBScopedTestDirectories&) = delete;

    const std::filesystem::path& root() const { return root_; }

private:
    std::filesystem::path root_;
    std::vector<std::pair<std::string, std::string>> saved_;
};

// Sets (or, with no value, clears) an environment variable for the life of
// the object, then puts back what was there. Header-only: the display tests
// use it without the rest of the test support.
class QBScopedEnvironmentVariable {
public:
    QBScopedEnvironmentVariable(const char* name, const std::optional<std::string>& value) : name_(name)
    {
        if (const char* old = std::getenv(name))
            saved_ = old;
        if (value)
            setenv(name, value->c_str(), 1);
        else
            unsetenv(name);
    }
    ~QBScopedEnvironmentVariable()
    {
        if (saved_)
            setenv(name_, saved_->c_str(), 1);
        else
            unsetenv(name_);
    }
    QBScopedEnvironmentVariable(const QBScopedEnvironmentVariable&) = delete;
    QBScopedEnvironmentVariable& operator=(const QBScopedEnvironmentVariable&) = delete;

private:
    const char* name_;
    std::optional<std::string> saved_;
};

// A test with its own directories.
class QBFileTest : public ::testing::Test {
protected:
    QBScopedTestDirectories directories;
    std::filesystem::path scratch() const { return directories.root() / "scratch"; }
    void SetUp() override { std::filesystem::create_directories(scratch()); }
};

// The process's headless GL context (created once, current on the main
// thread) and a foreground application delegate. GL tests derive from it.
class QBGLTest : public QBFileTest {
protected:
    static void SetUpTestSuite();
    static QBEGLContext& context();
    // The process's one headless application (the delegate of every GL test).
    static QBHeadlessApplication& headlessApplication();
};

// Whether GL is a strict ES 2.0 context (MESA_GLES_VERSION_OVERRIDE=2.0).
bool QBTestIsStrictES2();

// The application's resource directory as the build knows it.
std::filesystem::path QBTestResourceDirectory();

// Installs a device whose texture limit is the given size (no bundled values)
// for the life of the object.
class QBDevice;
class QBScopedDevice {
public:
    explicit QBScopedDevice(int maxTextureSize, const std::string& glRenderer = "test renderer");
    ~QBScopedDevice();
    QBScopedDevice(const QBScopedDevice&) = delete;
    QBScopedDevice& operator=(const QBScopedDevice&) = delete;

private:
    std::shared_ptr<QBDevice> previous_;
};
