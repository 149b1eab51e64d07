// vellora [FILE]
// Opens a photograph in the editor window; without one the editor brings
// back the last session or welcomes the user.
#include "common/QBKit/app/QBSingletonShutdown.h"
#include "common/QBKit/base/QBLogger.h"
#include "apps/Vellora/app/VelloraApplication.h"
#include "apps/Vellora/strings/VelloraStrings.h"

#include <cstdlib>
#include <string>

int main(int argc, char** argv)
{
    // Warnings and errors by default; VELLORA_LOG_LEVEL=0 (debug) .. 3 (errors only) to look closer.
    int level = QBLogLevelWarning;
    if (const char* wanted = std::getenv("VELLORA_LOG_LEVEL"); wanted && *wanted >= '0' && *wanted <= '3' && !wanted[1])
        level = *wanted - '0';
    QBLogger::sharedLogger().setMinimalLogLevel(static_cast<QBLogLevel>(level));
    VelloraStrings::bind();
    VelloraApplication application;
    const int status = application.run(argc, argv);
    QBShutdownSingletons();
    return status;
}
