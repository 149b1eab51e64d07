/*
 * Supplies the Whiten tool's settings to the shared brush-and-erase controller and keeps the tooth
 * likelihood in the working picture's alpha only while the tool is shown. Its title and help page
 * come from the tool table's Whiten entry, and its program text and samplers come from
 * ToothbrushFeatureShaderFsh. Each lifecycle override pairs a mask step with the base call, and
 * the order matters. The mask is written before the base appears, and again after the base returns
 * to the foreground. It is cleared before the base accepts, cancels or goes to the background.
 */
#include "apps/Vellora/tools/whiten/ToothbrushViewController.h"

#include "common/QBKit/device/QBDevice.h"
#include "apps/Vellora/session/VelloraState.h"
#include "apps/Vellora/tools/VelloraToolTable.h"
#include "apps/Vellora/tools/whiten/WhitenShaders.h"

std::string ToothbrushViewController::name() const
{
    return VelloraToolTable::entry(VelloraFeatureWhiten).title;
}

std::string ToothbrushViewController::helpFilename() const
{
    return VelloraToolTable::entry(VelloraFeatureWhiten).helpPage;
}

std::string ToothbrushViewController::fragmentShaderSource()
{
    return ToothbrushFeatureShaderFsh::source();
}

std::vector<std::string> ToothbrushViewController::shaderTextureUniforms()
{
    return ToothbrushFeatureShaderFsh::samplers();
}

// The painter starts at the device's finger size, the same as the eraser.
double ToothbrushViewController::initialPainterSize()
{
    return QBDevice::currentDevice().fingerSizeOnDevice();
}

double ToothbrushViewController::initialEraserSize()
{
    return QBDevice::currentDevice().fingerSizeOnDevice();
}

std::shared_ptr<QBTexture> ToothbrushViewController::initialPainterSourceTexture()
{
    return VelloraState::currentState()->fineSmoothWorkingTexture;
}

// Phone idiom gives true and a tablet gives false.
bool ToothbrushViewController::useHighBytePrecision()
{
    return QBDevice::currentDevice().isPhoneIdiom();
}

void ToothbrushViewController::toolButtonPressed(const std::string& name)
{
    // The brush intensity is set after the base handler, so it wins over anything that handler
    // chose for this button.
    QBBrushAndEraseFeatureViewController::toolButtonPressed(name);
    if (name == kBrushButton)
        setPainterIntensity(kBrushIntensity);
}

void ToothbrushViewController::viewDidAppear(bool animated)
{
    // Before the base class asks the canvas for its first full render, so
    // that render already reads the likelihood.
    addToothMask();
    QBBrushAndEraseFeatureViewController::viewDidAppear(animated);
}

void ToothbrushViewController::forwardTouchUpInside()
{
    // Cleared before the base accepts, so the picture handed back has alpha 255 everywhere.
    removeToothMask();
    QBBrushAndEraseFeatureViewController::forwardTouchUpInside();
}

void ToothbrushViewController::backwardTouchUpInside()
{
    // Cleared before the base cancels, so the restored preview is the untouched opaque picture.
    removeToothMask();
    QBBrushAndEraseFeatureViewController::backwardTouchUpInside();
}

void ToothbrushViewController::didEnterBackground()
{
    // Cleared before the base call, so whatever the base stores while going to the background has
    // no likelihood in it.
    removeToothMask();
    QBBrushAndEraseFeatureViewController::didEnterBackground();
}

void ToothbrushViewController::willEnterForeground(bool error)
{
    QBBrushAndEraseFeatureViewController::willEnterForeground(error);
    // If the restore failed or the tool is not on screen, no likelihood is written back.
    if (error || !isOnScreen())
        return;
    runSafely([this] {
        // The alpha is rewritten and then a redraw is requested only when the view exists, so the
        // canvas reads the restored likelihood.
        addToothMask();
        if (qbViewReady())
            qbView()->setNeedsDisplayContent();
    });
}

void ToothbrushViewController::addToothMask()
{
    // Writes into QBGlobalState's working texture. For a float picture writeInto returns false and
    // leaves it as it was.
    toothMask_.writeInto(QBGlobalState::currentState()->workingTexture);
}

void ToothbrushViewController::removeToothMask()
{
    // Static: resets alpha to 255 and turns useAlphaChannel off, keeping the colour.
    ToothMask::clearFrom(QBGlobalState::currentState()->workingTexture);
}
