#pragma once
// What differs between devices: the interface idiom, the GPU's limits, the
// picture sizes the device can afford, the screen's density and the finger
// size. One per process (currentDevice).
//
// Linux machines have device types of their own: QBDeviceLinux for a real
// GPU and QBDeviceLinuxSoftwareRenderer when GL runs on the CPU (llvmpipe,
// softpipe), whose bundled values keep pictures small enough to edit
// interactively.
#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

class QBEGLContext;

enum QBDeviceType : unsigned {
    QBDeviceIPhone1 = 0, QBDeviceIPhone3G, QBDeviceIPhone3GS, QBDeviceIPhone4, QBDeviceIPhone4S, QBDeviceIPhone5,
    QBDeviceIPhone5C, QBDeviceIPhone5S, QBDeviceIPhone6, QBDeviceIPhone6Plus, QBDeviceIPhone6S, QBDeviceIPhone6SPlus,
    QBDeviceIPhoneSE, QBDeviceIPhone7, QBDeviceIPhone7Plus,
    QBDeviceIPod1G, QBDeviceIPod2G, QBDeviceIPod3G, QBDeviceIPod4G, QBDeviceIPod5G, QBDeviceIPod6G,
    QBDeviceIPad1G, QBDeviceIPad2G, QBDeviceIPad3G, QBDeviceIPad4G, QBDeviceIPadAir, QBDeviceIPadAir2,
    QBDeviceIPadPro9_7, QBDeviceIPadPro12_9,
    QBDeviceIPadMini1G, QBDeviceIPadMini2G, QBDeviceIPadMini3G, QBDeviceIPadMini4G,
    QBDeviceAppleTV2, QBDeviceAppleTV3,
    QBDeviceSimulatorIPhone, QBDeviceSimulatorIPad,
    QBDeviceUnknownIPhone, QBDeviceUnknownIPod, QBDeviceUnknownIPad, QBDeviceUnknownAppleTV, QBDeviceUnknownDevice,
    QBDeviceLinux, QBDeviceLinuxSoftwareRenderer,
};

// The facts a device profile is made from. The platform fills them in; tests
// give their own.
struct QBDeviceFacts {
    std::string platformName;           // hardware model identifier
    std::string modelName;              // e.g. "iPad" for the simulator rule
    std::string glRenderer;             // GL_RENDERER
    std::string glExtensions;           // GL_EXTENSIONS
    int glMaxTextureSize = 0;
    int glMaxCombinedTextureUnits = 0;
    bool padIdiom = true;
    double screenScale = 1.0;           // pixels per point of the GL view
    double screenPortraitHeightInPoints = 0;
    // Points per inch of the screen the view is on, as measured by the
    // platform (a desktop's point is about 1/96 inch, a phone's far smaller); 0: unknown.
    double screenPointsPerInch = 0;
    std::optional<nlohmann::json> deviceDependentValues;  // the bundled dictionary, keyed by type string
};

class QBDevice {
public:
    // Once per process; later calls do nothing. Queries GL with a context of
    // the device's own when none is current.
    static void initializeWithPhoneTarget(bool phoneTarget);
    // Initialises with phone target NO on first use.
    static QBDevice& currentDevice();
    // Replaces the process's device (tests, headless tools); returns the old one.
    static std::shared_ptr<QBDevice> replaceCurrentDevice(std::shared_ptr<QBDevice> device);

    QBDevice(QBDeviceFacts facts, bool phoneTarget);
    ~QBDevice();

    // The facts of this machine: GL queried on the current context, or on a
    // context of the device's own made for the purpose.
    static QBDeviceFacts platformFacts();

    const std::string& platformName() const { return facts_.platformName; }
    QBDeviceType deviceType() const { return deviceType_; }
    const std::string& deviceTypeString() const { return deviceTypeString_; }
    const nlohmann::json& deviceDependentValues() const { return deviceDependentValues_; }
    static std::string typeStringForType(QBDeviceType type);

    bool isPadIdiom() const { return facts_.padIdiom; }
    bool isPhoneIdiom() const { return !facts_.padIdiom; }
    bool isPhoneTarget() const { return phoneTarget_; }
    void iPhone(const std::function<void()>& phone, const std::function<void()>& pad) const;
    void iPad(const std::function<void()>& pad) const { iPhone(nullptr, pad); }
    void iPhone(const std::function<void()>& phone) const { iPhone(phone, nullptr); }

    bool isIPhone() const;
    bool isIPad() const;
    bool isIPod() const;
    bool isSimulator() const;
    bool isUnknownDevice() const;
    bool isLinux() const;
    bool isSoftwareRenderer() const { return deviceType_ == QBDeviceLinuxSoftwareRenderer; }

    unsigned maxTextureSize();
    unsigned maxTextureUnits();
    double maxSafeImageSizeInPixels();
    double maxPossibleImageSizeInPixels();
    double downsampledImageSizeInPixels();
    bool canWriteHalfFloatTextures();
    bool hasPreSGX543GPU();
    bool glExtensionSupported(const std::string& name) const;

    double pointsPerInch() const;
    double fingerSizeOnDevice() const { return pointsPerInch() * 0.63; }
    void setScreenPointsPerInch(double points) { facts_.screenPointsPerInch = points; }
    double glkContentScaleFactor() const { return facts_.screenScale; }
    void setGlkContentScaleFactor(double scale) { facts_.screenScale = scale; }
    static constexpr double heightOf4InchScreen() { return 568; }
    bool has4InchScreen() const { return facts_.screenPortraitHeightInPoints == 568; }
    bool has3_5InchScreen() const { return facts_.screenPortraitHeightInPoints == 480; }
    void setScreenPortraitHeightInPoints(double points) { facts_.screenPortraitHeightInPoints = points; }

    static uint64_t freeSystemMemoryBytes();
    static uint64_t totalSystemMemoryBytes();

    static bool systemVersionEqualTo(const std::string& version);
    static bool systemVersionGreaterThan(const std::string& version);
    static bool systemVersionGreaterThanOrEqualTo(const std::string& version);
    static bool systemVersionLessThan(const std::string& version);
    static bool systemVersionLessThanOrEqualTo(const std::string& version);

    std::optional<nlohmann::json> deviceDependentValueForKey(const std::string& key) const;

private:
    void initDeviceType();
    std::optional<double> numberValue(const char* key) const;
    double textureArea();

    QBDeviceFacts facts_;
    bool phoneTarget_;
    QBDeviceType deviceType_ = QBDeviceUnknownDevice;
    std::string deviceTypeString_;
    nlohmann::json deviceDependentValues_ = nlohmann::json::object();
    unsigned maxTextureSize_ = 0;
    unsigned maxTextureUnits_ = 0;
};
