// A small process for QBSingletonShutdownTest: it uses the process-wide
// singletons the way the editor does (the global state made lazily on first
// use, then replaced by the application's own class; session textures; events
// reported and kept; user defaults set) and then ends as asked:
//   shutdown  QBShutdownSingletons() before main returns
//   exit      main returns without it
//   late      as shutdown, and an object with static lifetime made before
//             any singleton uses them again while it is destroyed at exit
#include "common/QBKit/app/QBGlobalState.h"
#include "common/QBKit/app/QBHeadlessApplication.h"
#include "common/QBKit/app/QBSingletonShutdown.h"
#include "common/QBKit/base/QBLogger.h"
#include "common/QBKit/texture/QBCachedTexture.h"
#include "common/QBKit/texture/QBGLTexture.h"
#include "platform/storage/QBUserDefaults.h"

#include <cstdio>
#include <string>

namespace {

class ProbeState : public QBGlobalState {
public:
    ProbeState() : QBGlobalState("Probe.EventStore", "Probe.resetEvents") {}
};

// Destroyed after everything made later, the singletons included.
struct LateUser {
    ~LateUser()
    {
        QBLogWarning("the late user reports an event while the process exits");
        QBGlobalState::currentState()->reportEvent("probe.late");
        QBUserDefaults::standardUserDefaults().setObject(true, "probe.lateSetting");
        QBUserDefaults::standardUserDefaults().synchronize();
    }
};

LateUser& lateUser()
{
    static LateUser user;
    return user;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::string how = argc > 1 ? argv[1] : "";
    if (how != "shutdown" && how != "exit" && how != "late") {
        std::fprintf(stderr, "usage: %s shutdown|exit|late\n", argv[0]);
        return 64;
    }
    if (how == "late")
        lateUser();

    // The application's GL context, kept for the life of the process as the
    // application and the benchmarks keep theirs.
    std::string error;
    auto* application = new QBHeadlessApplication(&error);
    if (!application->hasGLContext()) {
        std::fprintf(stderr, "no headless GL context: %s\n", error.c_str());
        return 2;
    }

    // As the application's state class installs itself: the kit's state is
    // asked for first, then replaced.
    QBGlobalState::currentState()->reportEvent("probe.first");
    QBGlobalState::setInstance(std::make_shared<ProbeState>());
    auto state = QBGlobalState::currentState();
    const cv::Mat picture(48, 64, CV_8UC4, cv::Scalar(90, 120, 150, 255));
    state->originalTexture = QBGLTexture::createWithMat(picture);
    state->workingTexture = QBCachedTexture::createWithMat(picture);
    state->reportEvent("probe.reported");
    state->eventKeyStore().addKey("probe.kept");  // not yet written
    QBUserDefaults::standardUserDefaults().setObject("value", "probe.setting");  // not yet written
    state.reset();

    if (how != "exit")
        QBShutdownSingletons();
    return 0;
}
