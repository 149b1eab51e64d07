/*
 * Implements the shared test helpers. QBLogCapture records every log record under a mutex for as
 * long as it is alive. QBScopedTestDirectories points the four XDG variables at a randomly named
 * temporary directory and puts them back afterwards. QBGLTest uses one headless application, kept
 * for the whole process, that all GL suites share. QBScopedDevice installs a device with the given
 * limits. Each scoped helper undoes its change in its destructor, restoring what it saved at
 * construction.
 */
#include "common/QBKit/testing/QBTestEnvironment.h"

#include "common/QBKit/app/QBHeadlessApplication.h"
#include "platform/gl/QBEGLContext.h"
#include "platform/storage/QBUserDefaults.h"

#include <cstdlib>
#include <random>

QBLogCapture::QBLogCapture()
{
    // The observer may be called from any thread that logs, so each append takes the mutex. It
    // captures this, so the destructor removes it before the members are destroyed.
    token_ = QBLogger::sharedLogger().addObserver([this](const QBLogRecord& record) {
        std::lock_guard lock(mutex_);
        records_.push_back(record);
    });
}

QBLogCapture::~QBLogCapture()
{
    QBLogger::sharedLogger().removeObserver(token_);
}

// Returns a copy, so callers can walk the records without holding the lock.
std::vector<QBLogRecord> QBLogCapture::records() const
{
    std::lock_guard lock(mutex_);
    return records_;
}

bool QBLogCapture::contains(QBLogLevel level, const std::string& text) const
{
    std::lock_guard lock(mutex_);
    for (const auto& record : records_)
        if (record.level == level && record.message.find(text) != std::string::npos)
            return true;
    return false;
}

// True when any record's level compares equal to or above the given level under QBLogLevel's
// ordering.
bool QBLogCapture::containsAtLeast(QBLogLevel level) const
{
    std::lock_guard lock(mutex_);
    for (const auto& record : records_)
        if (record.level >= level)
            return true;
    return false;
}

QBScopedTestDirectories::QBScopedTestDirectories()
{
    // Two random numbers in the name keep test processes that run at the same time from sharing a
    // directory.
    std::random_device random;
    root_ = std::filesystem::temp_directory_path()
        / ("qbkit-test-" + std::to_string(random()) + "-" + std::to_string(random()));
    std::filesystem::create_directories(root_);
    for (const char* variable : {"XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME", "XDG_STATE_HOME"}) {
        const char* old = std::getenv(variable);
        // An unset variable is saved as an empty string, so the destructor unsets it. A variable
        // that was set to an empty value is unset on restore as well.
        saved_.emplace_back(variable, old ? old : "");
        const auto directory = root_ / variable;
        std::filesystem::create_directories(directory);
        setenv(variable, directory.c_str(), 1);
    }
    // User defaults are reloaded here and again in the destructor, so they follow the
    // XDG_CONFIG_HOME in force at each point.
    QBUserDefaults::reloadStandardUserDefaults();
}

QBScopedTestDirectories::~QBScopedTestDirectories()
{
    for (const auto& [variable, value] : saved_) {
        if (value.empty())
            unsetenv(variable.c_str());
        else
            setenv(variable.c_str(), value.c_str(), 1);
    }
    QBUserDefaults::reloadStandardUserDefaults();
    std::error_code ignored;
    // The error_code overload keeps remove_all from throwing inside a destructor.
    std::filesystem::remove_all(root_, ignored);
}

namespace {

struct SharedGL {
    std::unique_ptr<QBHeadlessApplication> application;
};

SharedGL& sharedGL()
{
    static SharedGL gl;
    return gl;
}

}  // namespace

void QBGLTest::SetUpTestSuite()
{
    auto& gl = sharedGL();
    // The application is created only once, and only when no application delegate exists yet. If
    // another delegate already exists, application stays null and the assertion below fails.
    if (!gl.application && !QBAppDelegate::appDelegate()) {
        std::string error;
        gl.application = std::make_unique<QBHeadlessApplication>(&error);
        ASSERT_TRUE(gl.application->hasGLContext()) << "no headless GL context: " << error;
    }
    ASSERT_TRUE(gl.application);
    // The context is made current again at the start of each suite, on the thread that runs it.
    ASSERT_TRUE(gl.application->eglContext()->makeCurrent());
}

QBEGLContext& QBGLTest::context()
{
    return *sharedGL().application->eglContext();
}

QBHeadlessApplication& QBGLTest::headlessApplication()
{
    return *sharedGL().application;
}

bool QBTestIsStrictES2()
{
    const char* override = std::getenv("MESA_GLES_VERSION_OVERRIDE");
    return override && std::string(override) == "2.0";
}

std::filesystem::path QBTestResourceDirectory()
{
    const char* fromEnvironment = std::getenv("VELLORA_TEST_RESOURCES");
    // The environment variable, when set, takes priority over the directory fixed at build time.
    return fromEnvironment ? fromEnvironment : VELLORA_TEST_RESOURCE_DIR;
}

#include "common/QBKit/device/QBDevice.h"

QBScopedDevice::QBScopedDevice(int maxTextureSize, const std::string& glRenderer)
{
    QBDeviceFacts facts;
    facts.platformName = "Test Machine";
    facts.glRenderer = glRenderer;
    facts.glMaxTextureSize = maxTextureSize;
    facts.glMaxCombinedTextureUnits = 16;
    // replaceCurrentDevice returns the device it replaced, and the destructor puts that device
    // back. The texture unit count is always 16.
    previous_ = QBDevice::replaceCurrentDevice(std::make_shared<QBDevice>(facts, false));
}

QBScopedDevice::~QBScopedDevice()
{
    QBDevice::replaceCurrentDevice(previous_);
}
