/*
 * Builds the device profile. platformFacts gathers the hardware model, the GL limits and the
 * bundled per-device plist, and the constructor derives a device type and its type string from
 * them. Queries answer from the plist entry keyed by that string, with GL values as fallback. One
 * instance lives in a function-local shared pointer guarded by a function-local mutex.
 * currentDevice creates it from platform facts on first use, replaceCurrentDevice swaps in
 * another, and texture limits are cached once they are nonzero.
 */
#include "common/QBKit/device/QBDevice.h"

#include "common/QBKit/base/QBLogger.h"
#include "platform/gl/QBEGLContext.h"
#include "platform/gl/QBGL.h"
#include "platform/storage/QBPropertyList.h"
#include "platform/storage/QBResources.h"
#include "platform/system/QBSystemInfo.h"

#include <algorithm>
#include <array>
#include <cstdlib>

namespace {

// Indexed by QBDeviceType value, so the 44 strings must stay in enum order. They are also the keys
// of the plist's top-level entries.
const std::array<const char*, 44> kTypeStrings = {
    "QBDeviceIPhone1", "QBDeviceIPhone3G", "QBDeviceIPhone3GS", "QBDeviceIPhone4", "QBDeviceIPhone4S",
    "QBDeviceIPhone5", "QBDeviceIPhone5C", "QBDeviceIPhone5S", "QBDeviceIPhone6", "QBDeviceIPhone6Plus",
    "QBDeviceIPhone6S", "QBDeviceIPhone6SPlus", "QBDeviceIPhoneSE", "QBDeviceIPhone7", "QBDeviceIPhone7Plus",
    "QBDeviceIPod1G", "QBDeviceIPod2G", "QBDeviceIPod3G", "QBDeviceIPod4G", "QBDeviceIPod5G", "QBDeviceIPod6G",
    "QBDeviceIPad1G", "QBDeviceIPad2G", "QBDeviceIPad3G", "QBDeviceIPad4G", "QBDeviceIPadAir", "QBDeviceIPadAir2",
    "QBDeviceIPadPro9_7", "QBDeviceIPadPro12_9",
    "QBDeviceIPadMini1G", "QBDeviceIPadMini2G", "QBDeviceIPadMini3G", "QBDeviceIPadMini4G",
    "QBDeviceAppleTV2", "QBDeviceAppleTV3",
    "QBDeviceSimulatorIPhone", "QBDeviceSimulatorIPad",
    "QBDeviceUnknownIPhone", "QBDeviceUnknownIPod", "QBDeviceUnknownIPad", "QBDeviceUnknownAppleTV",
    "QBDeviceUnknownDevice",
    "QBDeviceLinux", "QBDeviceLinuxSoftwareRenderer",
};

bool startsWith(const std::string& text, const char* prefix)
{
    // rfind starting at position 0 can only match at the start, so "iPadX" starts with "iPad" but
    // "XiPad" does not.
    return text.rfind(prefix, 0) == 0;
}

bool isSoftwareRendererName(const std::string& renderer)
{
    // A substring match on GL_RENDERER, so a renderer string that contains llvmpipe anywhere
    // counts as CPU rendering.
    for (const char* name : {"llvmpipe", "softpipe", "swrast", "Software Rasterizer", "SwiftShader"})
        if (renderer.find(name) != std::string::npos)
            return true;
    return false;
}

std::mutex& deviceMutex()
{
    // Function-local statics are constructed on first use, so the mutex and slot exist for any
    // caller whatever the static initialisation order.
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<QBDevice>& deviceSlot()
{
    static std::shared_ptr<QBDevice> device;
    return device;
}

std::string glString(GLenum name)
{
    const auto* text = reinterpret_cast<const char*>(glGetString(name));
    // glGetString returns null on error, which becomes an empty string here.
    return text ? text : "";
}

}  // namespace

void QBDevice::initializeWithPhoneTarget(bool phoneTarget)
{
    std::lock_guard lock(deviceMutex());
    // Only the first call creates the device, so its phoneTarget wins and later values are
    // ignored.
    if (!deviceSlot())
        deviceSlot() = std::make_shared<QBDevice>(platformFacts(), phoneTarget);
}

QBDevice& QBDevice::currentDevice()
{
    {
        std::lock_guard lock(deviceMutex());
        if (deviceSlot())
            return *deviceSlot();
    }
    // The first lock must be released before this call because initializeWithPhoneTarget takes the
    // same non-recursive mutex. If another thread created the device meanwhile, initialisation
    // does nothing.
    initializeWithPhoneTarget(false);
    std::lock_guard lock(deviceMutex());
    return *deviceSlot();
}

std::shared_ptr<QBDevice> QBDevice::replaceCurrentDevice(std::shared_ptr<QBDevice> device)
{
    std::lock_guard lock(deviceMutex());
    // After the swap the parameter holds the previous device, which is returned. Passing null
    // empties the slot, so the next currentDevice builds a new device from platform facts.
    std::swap(deviceSlot(), device);
    return device;
}

QBDeviceFacts QBDevice::platformFacts()
{
    QBDeviceFacts facts;
    facts.platformName = QBSystemInfo::hardwareModel();
    facts.modelName = facts.platformName;
    // A desktop or tablet reports the tablet idiom; the phone layout is chosen
    // by the window's width.
    facts.padIdiom = true;

    // Queries need a current context: borrow the caller's or make our own.
    std::unique_ptr<QBEGLContext> own;
    // Without a current context, a headless one is created just for these queries. If creating it
    // or making it current fails, the GL facts stay empty or zero.
    if (!QBEGLContext::anyContextCurrent()) {
        std::string error;
        own = QBEGLContext::createHeadless(&error);
        if (!own || !own->makeCurrent()) {
            QBLogError("Failed to create OpenGL ES context");
            own.reset();
        }
    }
    if (own || QBEGLContext::anyContextCurrent()) {
        facts.glRenderer = glString(GL_RENDERER);
        facts.glExtensions = glString(GL_EXTENSIONS);
        glGetIntegerv(GL_MAX_TEXTURE_SIZE, &facts.glMaxTextureSize);
        glGetIntegerv(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS, &facts.glMaxCombinedTextureUnits);
    }
    // Only the context made here is released, before own is destroyed at return; a borrowed
    // context stays current for the caller.
    if (own)
        QBEGLContext::clearCurrent();

    if (auto path = QBResources::pathForResource("DeviceDependent", "plist")) {
        std::string error;
        facts.deviceDependentValues = QBPropertyList::readFile(*path, &error);
        // A damaged file leaves the optional empty. The constructor then keeps an empty object, so
        // every lookup misses and GL values or callers' defaults apply.
        if (!facts.deviceDependentValues)
            QBLogError("Device dependent plist file is damaged (%s). Will use built-in defaults for all devices.",
                error.c_str());
    } else {
        QBLogWarning("Device dependent plist file is not found. Will use built-in defaults for all devices.");
    }
    return facts;
}

QBDevice::QBDevice(QBDeviceFacts facts, bool phoneTarget) : facts_(std::move(facts)), phoneTarget_(phoneTarget)
{
    // initDeviceType must run first because the type string is derived from deviceType_.
    initDeviceType();
    deviceTypeString_ = typeStringForType(deviceType_);
    // A plist whose top level is not a dictionary is ignored in the same way.
    if (facts_.deviceDependentValues && facts_.deviceDependentValues->is_object())
        deviceDependentValues_ = *facts_.deviceDependentValues;
}

QBDevice::~QBDevice() = default;

std::string QBDevice::typeStringForType(QBDeviceType type)
{
    // Out-of-range values map to the unknown-device string instead of indexing the table.
    return type < kTypeStrings.size() ? kTypeStrings[type] : "QBDeviceUnknownDevice";
}

void QBDevice::initDeviceType()
{
    const std::string& name = facts_.platformName;
    // Only simulator, unknown-model and Linux types are produced. A platform name of x86_64 or
    // i386 gives a simulator type, the iPad one when modelName starts with iPad. Any other
    // unmatched name is classed by whether GL runs in software.
    if (name == "x86_64" || name == "i386")
        deviceType_ = startsWith(facts_.modelName, "iPad") ? QBDeviceSimulatorIPad : QBDeviceSimulatorIPhone;
    else if (startsWith(name, "iPhone"))
        deviceType_ = QBDeviceUnknownIPhone;
    else if (startsWith(name, "iPod"))
        deviceType_ = QBDeviceUnknownIPod;
    else if (startsWith(name, "iPad"))
        deviceType_ = QBDeviceUnknownIPad;
    else if (startsWith(name, "AppleTV"))
        deviceType_ = QBDeviceUnknownAppleTV;
    else
        deviceType_ = isSoftwareRendererName(facts_.glRenderer) ? QBDeviceLinuxSoftwareRenderer : QBDeviceLinux;
}

void QBDevice::iPhone(const std::function<void()>& phone, const std::function<void()>& pad) const
{
    // Chooses by the idiom fact, not by device type; a null callback for the chosen side is
    // skipped.
    if (isPadIdiom()) {
        if (pad)
            pad();
    } else if (phone) {
        phone();
    }
}

bool QBDevice::isIPhone() const
{
    // The prefix matches only the specific iPhone models, not QBDeviceUnknownIPhone or the
    // simulator, so the simulator is added explicitly.
    return startsWith(deviceTypeString_, "QBDeviceIPhone") || deviceType_ == QBDeviceSimulatorIPhone;
}

bool QBDevice::isIPad() const
{
    // The prefix also covers the iPad Air, Pro and Mini types.
    return startsWith(deviceTypeString_, "QBDeviceIPad") || deviceType_ == QBDeviceSimulatorIPad;
}

bool QBDevice::isIPod() const { return startsWith(deviceTypeString_, "QBDeviceIPod"); }
bool QBDevice::isSimulator() const { return startsWith(deviceTypeString_, "QBDeviceSimulator"); }
bool QBDevice::isUnknownDevice() const { return startsWith(deviceTypeString_, "QBDeviceUnknown"); }
bool QBDevice::isLinux() const { return startsWith(deviceTypeString_, "QBDeviceLinux"); }

std::optional<nlohmann::json> QBDevice::deviceDependentValueForKey(const std::string& key) const
{
    // A two-level lookup: first the entry for this device's type string, then the key within it.
    // E.g. {"QBDeviceLinux": {"Maximal Texture Size": 4096}} gives 4096 for "Maximal Texture Size"
    // on QBDeviceLinux.
    auto entry = deviceDependentValues_.find(deviceTypeString_);
    if (entry == deviceDependentValues_.end() || !entry->is_object())
        return std::nullopt;
    auto value = entry->find(key);
    if (value == entry->end())
        return std::nullopt;
    return *value;
}

std::optional<double> QBDevice::numberValue(const char* key) const
{
    auto value = deviceDependentValueForKey(key);
    // A present but non-numeric value, such as a string, counts as absent.
    if (!value || !value->is_number())
        return std::nullopt;
    return value->get<double>();
}

unsigned QBDevice::maxTextureSize()
{
    // A result of 0 is not cached, so the lookup repeats on each call until a nonzero limit is
    // found.
    if (maxTextureSize_ != 0)
        return maxTextureSize_;
    const auto listed = numberValue("Maximal Texture Size");
    unsigned result = listed && *listed > 0 ? static_cast<unsigned>(*listed) : 0;
    // Linux machines are classes of hardware, not models: the driver's limit
    // always bounds what the bundled values allow.
    if (isUnknownDevice() || isLinux() || !listed) {
        const unsigned fromGL = facts_.glMaxTextureSize > 0 ? static_cast<unsigned>(facts_.glMaxTextureSize) : 0;
        if (fromGL != 0 && (result == 0 || result > fromGL))
            result = fromGL;
    }
    maxTextureSize_ = result;
    return result;
}

unsigned QBDevice::maxTextureUnits()
{
    if (maxTextureUnits_ == 0) {
        const auto listed = numberValue("Maximal Number of Texture Units");
        // GL is consulted here only when the plist has no positive value, and a negative GL count
        // is clamped to 0.
        maxTextureUnits_ = listed && *listed > 0 ? static_cast<unsigned>(*listed)
                                                 : static_cast<unsigned>(std::max(facts_.glMaxCombinedTextureUnits, 0));
    }
    return maxTextureUnits_;
}

double QBDevice::textureArea()
{
    const double side = maxTextureSize();
    // The square of the side, e.g. a side of 4096 gives 16,777,216 pixels.
    return side * side;
}

double QBDevice::maxSafeImageSizeInPixels()
{
    const auto listed = numberValue("Maximal Safe Image Size In Pixels");
    // The plist can only lower the limit below the texture area, never raise it.
    return listed ? std::min(textureArea(), *listed) : textureArea();
}

double QBDevice::maxPossibleImageSizeInPixels()
{
    const auto listed = numberValue("Maximal Possible Image Size In Pixels");
    return listed ? std::min(textureArea(), *listed) : textureArea();
}

double QBDevice::downsampledImageSizeInPixels()
{
    const auto listed = numberValue("Downsampled Image Size In Pixels");
    // Bounded by the safe size, so the downsampled size is at most the safe size, which is at most
    // the texture area.
    return listed ? std::min(maxSafeImageSizeInPixels(), *listed) : maxSafeImageSizeInPixels();
}

bool QBDevice::canWriteHalfFloatTextures()
{
    auto listed = deviceDependentValueForKey("Allow Half Float Textures");
    // A boolean in the plist overrides the extension check; a value of any other type is ignored.
    if (listed && listed->is_boolean())
        return listed->get<bool>();
    return glExtensionSupported("GL_EXT_color_buffer_half_float");
}

bool QBDevice::hasPreSGX543GPU()
{
    // The simulator always counts as pre-SGX543; any other device follows half-float writability.
    return isSimulator() || !canWriteHalfFloatTextures();
}

bool QBDevice::glExtensionSupported(const std::string& name) const
{
    // A plain substring search of the GL_EXTENSIONS string.
    return facts_.glExtensions.find(name) != std::string::npos;
}

double QBDevice::pointsPerInch() const
{
    switch (deviceType_) {
    case QBDeviceIPad1G: case QBDeviceIPad2G: case QBDeviceIPad3G: case QBDeviceIPad4G: case QBDeviceIPadAir:
    case QBDeviceIPadAir2: case QBDeviceIPadPro9_7: case QBDeviceIPadPro12_9: case QBDeviceSimulatorIPad:
    case QBDeviceUnknownIPad:
        // Gives 132 for the full-size iPads and their unknown and simulator types; the iPad Mini
        // types fall to the default 163.
        return 132;
    case QBDeviceLinux: case QBDeviceLinuxSoftwareRenderer:
        // A point here is the toolkit's logical pixel, whose size differs from
        // screen to screen: a finger-sized brush follows the measured screen.
        return facts_.screenPointsPerInch > 0 ? facts_.screenPointsPerInch : 163;
    default:
        return 163;
    }
}

uint64_t QBDevice::freeSystemMemoryBytes()
{
    auto statistics = QBSystemInfo::memoryStatistics();
    if (!statistics) {
        QBLogError("Failed fetching VM statistics");
        // A failure is logged and reported as 0 bytes.
        return 0;
    }
    return statistics->availableBytes;
}

uint64_t QBDevice::totalSystemMemoryBytes()
{
    auto statistics = QBSystemInfo::memoryStatistics();
    if (!statistics) {
        QBLogError("Failed fetching VM statistics");
        return 0;
    }
    return statistics->totalBytes;
}

// Each wrapper tests the sign of compareVersions applied to the running system version and the
// given one.
bool QBDevice::systemVersionEqualTo(const std::string& v) { return QBSystemInfo::compareVersions(QBSystemInfo::systemVersion(), v) == 0; }
bool QBDevice::systemVersionGreaterThan(const std::string& v) { return QBSystemInfo::compareVersions(QBSystemInfo::systemVersion(), v) > 0; }
bool QBDevice::systemVersionGreaterThanOrEqualTo(const std::string& v) { return QBSystemInfo::compareVersions(QBSystemInfo::systemVersion(), v) >= 0; }
bool QBDevice::systemVersionLessThan(const std::string& v) { return QBSystemInfo::compareVersions(QBSystemInfo::systemVersion(), v) < 0; }
bool QBDevice::systemVersionLessThanOrEqualTo(const std::string& v) { return QBSystemInfo::compareVersions(QBSystemInfo::systemVersion(), v) <= 0; }
