#pragma once
// How the chrome words and sizes each tip a painting tool gives.
#include "common/QBKit/base/QBGeometry.h"
#include "common/QBKit/tools/QBToolChrome.h"

#include <string>

struct VelloraTipBalloonLook {
    std::string text;  // in the user's language
    QBSize size;       // of the balloon, in points
};

VelloraTipBalloonLook VelloraTipBalloonLookFor(QBToolTip tip);
