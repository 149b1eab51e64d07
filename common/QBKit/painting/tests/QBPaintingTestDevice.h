#pragma once
// The device the painting tests run on: one that renders into half-float
// masks (as the machines do), of the chosen idiom, for the life of the object.
#include "common/QBKit/device/QBDevice.h"

#include <memory>

class ScopedPaintingDevice {
public:
    explicit ScopedPaintingDevice(bool pad = false)
    {
        QBDeviceFacts facts;
        facts.platformName = "Test Machine";
        facts.glRenderer = "test renderer";
        facts.glExtensions = "GL_EXT_color_buffer_half_float GL_OES_texture_half_float_linear";
        facts.glMaxTextureSize = 4096;
        facts.glMaxCombinedTextureUnits = 16;
        facts.padIdiom = pad;
        previous_ = QBDevice::replaceCurrentDevice(std::make_shared<QBDevice>(facts, false));
    }
    ~ScopedPaintingDevice() { QBDevice::replaceCurrentDevice(previous_); }
    ScopedPaintingDevice(const ScopedPaintingDevice&) = delete;
    ScopedPaintingDevice& operator=(const ScopedPaintingDevice&) = delete;

private:
    std::shared_ptr<QBDevice> previous_;
};
