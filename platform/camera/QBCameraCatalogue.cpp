/*
 * Lists the cameras to offer, chosen by an environment variable. The choices are fixed GStreamer
 * test-pattern devices for test or failing runs, no camera at all, or the video4linux devices
 * found through GStreamer's v4l2 device provider. Each device found gets a display name, a facing
 * guessed from that name, a shell-quoted v4l2src source and its largest still format. The list is
 * then ordered back, unspecified, front. GStreamer is initialised at most once per process, and
 * the video4linux lookup returns nothing if initialisation failed.
 */
#include "platform/camera/QBCameraCatalogue.h"

#include "common/QBKit/base/QBApplicationIdentity.h"

#include <gst/gst.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <mutex>

namespace {

std::string lowercase(std::string text)
{
    // Each char is converted to unsigned char before std::tolower, because passing a negative
    // value other than EOF to tolower is undefined.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// Video4linux says nothing about which way a camera faces; the drivers of
// phone and tablet sensors name it.
QBCameraPosition positionFromName(const std::string& name)
{
    const std::string lower = lowercase(name);
    // Front words are checked first, so a name holding both "front" and "back" counts as front.
    // Matching is on substrings: "Rear Camera" gives Back, and "user-facing" gives Front.
    if (lower.find("front") != std::string::npos || lower.find("user") != std::string::npos)
        return QBCameraPosition::Front;
    if (lower.find("back") != std::string::npos || lower.find("rear") != std::string::npos
        || lower.find("world") != std::string::npos)
        return QBCameraPosition::Back;
    return QBCameraPosition::Unspecified;
}

// The rank is what sortByPosition orders by: back 0, unspecified 1, front 2. The final return
// covers values outside the three enumerators.
int positionRank(QBCameraPosition position)
{
    switch (position) {
    case QBCameraPosition::Back:
        return 0;
    case QBCameraPosition::Unspecified:
        return 1;
    case QBCameraPosition::Front:
        return 2;
    }
    return 1;
}

// Builds a test source: a live test pattern at 30 frames per second, optionally followed by more
// pipeline elements in after. The still format is raw video at the given size, and stillIsJPEG
// keeps its default of false.
QBCameraDevice testDevice(const char* name, QBCameraPosition position, const char* pattern, int width, int height,
    const char* after = "")
{
    QBCameraDevice device;
    device.name = name;
    device.position = position;
    device.source = std::string("videotestsrc is-live=true pattern=") + pattern
        + " ! video/x-raw,framerate=30/1" + after;
    device.stillSize = {width, height};
    device.stillCaps = "video/x-raw,width=" + std::to_string(width) + ",height=" + std::to_string(height);
    return device;
}

}  // namespace

namespace QBCameraCatalogue {

std::string environmentVariable()
{
    return std::string(QBApplicationIdentity::kEnvironmentPrefix) + "_CAMERA";
}

Choice choiceFromEnvironment()
{
    // The match ignores case. An unset variable becomes the empty string, and like "auto" or any
    // unknown word it falls through to Automatic.
    const char* value = std::getenv(environmentVariable().c_str());
    const std::string choice = value ? lowercase(value) : std::string();
    if (choice == "test")
        return Choice::Test;
    if (choice == "failing")
        return Choice::Failing;
    if (choice == "none")
        return Choice::None;
    return Choice::Automatic;
}

bool initialiseGStreamer(std::string* error)
{
    // The result and the error text are statics, so every later call returns the first attempt's
    // outcome and reason without retrying gst_init_check.
    static std::once_flag once;
    static bool initialised = false;
    static std::string reason;
    std::call_once(once, [] {
        GError* failure = nullptr;
        initialised = gst_init_check(nullptr, nullptr, &failure);
        if (failure) {
            reason = failure->message;
            g_error_free(failure);
        }
    });
    if (!initialised && error)
        *error = reason;
    return initialised;
}

std::vector<QBCameraDevice> testDevices()
{
    return {testDevice("Test Camera (back)", QBCameraPosition::Back, "smpte", 1600, 1200),
        testDevice("Test Camera (front)", QBCameraPosition::Front, "ball", 1280, 720)};
}

std::vector<QBCameraDevice> failingDevices()
{
    // The identity element fails the stream after 30 frames, a second of video.
    return {testDevice("Failing Test Camera", QBCameraPosition::Back, "smpte", 1600, 1200,
        " ! identity error-after=30")};
}

std::vector<QBCameraDevice> videoDevices()
{
    std::vector<QBCameraDevice> devices;
    if (!initialiseGStreamer())
        return devices;
    // If the v4l2 provider is not available, for example because the plugin is missing, the list
    // is simply empty.
    GstDeviceProvider* provider = gst_device_provider_factory_get_by_name("v4l2deviceprovider");
    if (!provider)
        return devices;
    GList* found = gst_device_provider_get_devices(provider);
    for (GList* item = found; item; item = item->next) {
        auto* gstDevice = GST_DEVICE(item->data);
        if (!gst_device_has_classes(gstDevice, "Video/Source"))
            continue;
        GstStructure* properties = gst_device_get_properties(gstDevice);
        // Devices describe their node under "device.path", or under "api.v4l2.path" when the first
        // key is absent. A device with neither key is skipped.
        const char* path = properties ? gst_structure_get_string(properties, "device.path") : nullptr;
        if (properties && !path)
            path = gst_structure_get_string(properties, "api.v4l2.path");
        if (path) {
            QBCameraDevice device;
            gchar* name = gst_device_get_display_name(gstDevice);
            // Falls back to the device path when the device reports no display name.
            device.name = name ? name : path;
            g_free(name);
            device.position = positionFromName(device.name);
            // The path is shell-quoted because the source string is later parsed by
            // gst_parse_launch as a pipeline description.
            gchar* quoted = g_shell_quote(path);
            device.source = std::string("v4l2src device=") + quoted;
            g_free(quoted);
            GstCaps* caps = gst_device_get_caps(gstDevice);
            // When the caps offer no raw or JPEG format, the still fields keep their defaults and
            // the source negotiates whatever it likes.
            device.chooseStillFormat(caps);
            if (caps)
                gst_caps_unref(caps);
            devices.push_back(std::move(device));
        }
        if (properties)
            gst_structure_free(properties);
    }
    // Frees the list and drops the reference each device in it held.
    g_list_free_full(found, gst_object_unref);
    gst_object_unref(provider);
    sortByPosition(devices);
    return devices;
}

std::vector<QBCameraDevice> devices()
{
    switch (choiceFromEnvironment()) {
    case Choice::Test:
        return testDevices();
    case Choice::Failing:
        return failingDevices();
    case Choice::None:
        return {};
    case Choice::Automatic:
        break;
    }
    return videoDevices();
}

QBCameraDevice portalDevice(int pipewireFD)
{
    QBCameraDevice device;
    device.name = "Camera";
    device.source = "pipewiresrc fd=" + std::to_string(pipewireFD);
    return device;
}

// stable_sort keeps the enumeration order among cameras with the same facing.
void sortByPosition(std::vector<QBCameraDevice>& devices)
{
    std::stable_sort(devices.begin(), devices.end(), [](const QBCameraDevice& a, const QBCameraDevice& b) {
        return positionRank(a.position) < positionRank(b.position);
    });
}

}  // namespace QBCameraCatalogue
