// vellora-batch [PHOTOGRAPH] [OUTPUT DIRECTORY]
// Runs the image pipeline without a display and says where its results are.
#include "apps/Vellora/batch/QBBatchPipeline.h"

#include "common/QBKit/app/QBAppDelegate.h"
#include "common/QBKit/app/QBSingletonShutdown.h"
#include "common/QBKit/base/QBLogger.h"
#include "common/QBKit/device/QBDevice.h"
#include "platform/gl/QBEGLContext.h"
#include "platform/storage/QBResources.h"

#include <cstdio>

namespace {

// Constructing it marks the application as being in the foreground without a display.
class BatchApplication : public QBAppDelegate {
public:
    BatchApplication() { markInForegroundHeadless(); }
};

int run(int argc, char** argv)
{
    QBLogger::sharedLogger().setMinimalLogLevel(QBLogLevelWarning);
    // Without a first argument, the bundled demo picture is read.
    const std::filesystem::path photograph = argc > 1 ? std::filesystem::path(argv[1])
                                                      : QBResources::resourceDirectory() / "demo" / "astronaut.png";
    // This default is relative and resolves against the working directory, as the absolute path
    // printed at the end shows.
    const std::filesystem::path output = argc > 2 ? std::filesystem::path(argv[2]) : std::filesystem::path("vellora-output");

    std::string error;
    // The context is created and made current first, and the delegate and device are set up before
    // the pipeline reads the device's texture limit.
    auto context = QBEGLContext::createHeadless(&error);
    if (!context || !context->makeCurrent()) {
        std::fprintf(stderr, "vellora: no OpenGL ES context: %s\n", error.c_str());
        return 1;
    }
    BatchApplication application;
    QBDevice::initializeWithPhoneTarget(false);
    auto& device = QBDevice::currentDevice();

    const QBBatchResult result = QBRunBatchPipeline(photograph, output);
    if (!result.ok) {
        std::fprintf(stderr, "vellora: %s\n", result.error.c_str());
        return 1;
    }
    // Device details are printed only after the pipeline has succeeded.
    std::printf("Device: %s, texture limit %u, safe picture size %.0f pixels\n", device.deviceTypeString().c_str(),
        device.maxTextureSize(), device.maxSafeImageSizeInPixels());
    std::printf("Loaded %s upright as %d x %d pixels.\n", photograph.c_str(), result.width, result.height);
    std::printf("Results written to %s:\n", std::filesystem::absolute(output).c_str());
    // Only file names are listed, under the absolute directory printed above.
    for (const auto& path : result.written)
        std::printf("  %s\n", path.filename().c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    // Returning the status instead of exiting lets the singletons shut down on failure too, after
    // run's context and application have gone out of scope.
    const int status = run(argc, argv);
    QBShutdownSingletons();
    return status;
}
