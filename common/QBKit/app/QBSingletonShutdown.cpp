/*
 * Ends the global state, then writes the standard user defaults to disk, then detaches the
 * logger's crash reporter sink.
 */
#include "common/QBKit/app/QBSingletonShutdown.h"

#include "common/QBKit/app/QBGlobalState.h"
#include "common/QBKit/base/QBLogger.h"
#include "platform/storage/QBUserDefaults.h"

void QBShutdownSingletons()
{
    QBGlobalState::endCurrentState();
    QBUserDefaults::standardUserDefaults().synchronize();
    QBLogger::sharedLogger().setCrashReporterSink(nullptr);
}
