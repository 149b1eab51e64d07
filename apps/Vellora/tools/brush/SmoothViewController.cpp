/*
 * Picks the Smooth fragment program by device idiom. After the base brush controller has handled a
 * tool button, it sets the painter intensity for the brush (on phones only) or for the secondary
 * brush.
 */
#include "Vellora/tools/brush/SmoothViewController.h"

#include "QBKit/device/QBDevice.h"
#include "Vellora/shaders/VelloraBrushShaders.h"

std::string SmoothViewController::fragmentShaderSource()
{
    return QBDevice::currentDevice().isPadIdiom() ? SmoothFeatureShaderIPadFsh::source()
                                                  : SmoothFeatureShaderFsh::source();
}

void SmoothViewController::toolButtonPressed(const std::string& name)
{
    SessionCopiesBrushViewController::toolButtonPressed(name);
    if (name == kBrushButton && QBDevice::currentDevice().isPhoneIdiom())
        setPainterIntensity(kBrushIntensity);
    else if (name == kSecondaryBrushButton)
        setPainterIntensity(kSecondaryBrushIntensity);
}
