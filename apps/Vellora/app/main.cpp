// vellora [FILE]
// Opens a photograph in the editor window (the demonstration portrait when
// none is given).
#include "QBKit/base/QBLogger.h"
#include "Vellora/app/VelloraApplication.h"

int main(int argc, char** argv)
{
    QBLogger::sharedLogger().setMinimalLogLevel(QBLogLevelWarning);
    VelloraApplication application;
    return application.run(argc, argv);
}
