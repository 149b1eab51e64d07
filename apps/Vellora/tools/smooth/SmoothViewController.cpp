/*
 * Smooth's tool controller. Its title and help page come from the tool table entry for
 * VelloraFeatureSmooth, and the device idiom picks which effect program it uses. Brush buttons set
 * the painter intensity again after the base class has handled the press.
 */
#include "apps/Vellora/tools/smooth/SmoothViewController.h"

#include "common/QBKit/device/QBDevice.h"
#include "apps/Vellora/tools/VelloraToolTable.h"
#include "apps/Vellora/tools/smooth/SmoothShaders.h"

std::string SmoothViewController::name() const
{
    return VelloraToolTable::entry(VelloraFeatureSmooth).title;
}

std::string SmoothViewController::helpFilename() const
{
    return VelloraToolTable::entry(VelloraFeatureSmooth).helpPage;
}

std::string SmoothViewController::fragmentShaderSource()
{
    return QBDevice::currentDevice().isPadIdiom() ? SmoothFeatureShaderIPadFsh::source()
                                                  : SmoothFeatureShaderFsh::source();
}

void SmoothViewController::toolButtonPressed(const std::string& name)
{
    // The base class runs first, so the intensities set below override whatever it chose.
    SessionCopiesBrushViewController::toolButtonPressed(name);
    // On a phone the brush button goes back to kBrushIntensity. On a tablet it keeps what the
    // STRENGTH slider set. The secondary button sets its intensity on either device.
    if (name == kBrushButton && QBDevice::currentDevice().isPhoneIdiom())
        setPainterIntensity(kBrushIntensity);
    else if (name == kSecondaryBrushButton)
        setPainterIntensity(kSecondaryBrushIntensity);
}
