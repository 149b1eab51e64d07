#pragma once
// Which cameras there are. The application's environment setting
// <PREFIX>_CAMERA chooses:
//   unset, "auto"  the real cameras: the desktop's camera portal where one
//                  runs (QBCameraPortal), the video4linux devices otherwise;
//   "test"         two test cameras drawing GStreamer test patterns (a back
//                  one with colour bars at 1600 x 1200, a front one with a
//                  moving ball at 1280 x 720), for tests and demonstrations;
//   "failing"      one test camera that fails a second after it starts, as
//                  a camera unplugged mid-capture does;
//   "none"         no camera.
// GStreamer is initialised on first use.
#include "platform/camera/QBCameraDevice.h"

#include <string>
#include <vector>

namespace QBCameraCatalogue {

enum class Choice { Automatic, Test, Failing, None };

// The environment variable's name ("VELLORA_CAMERA") and what it asks for;
// an unknown value counts as automatic.
std::string environmentVariable();
Choice choiceFromEnvironment();

// Initialises GStreamer once; false (with the reason) when it cannot start.
bool initialiseGStreamer(std::string* error = nullptr);

std::vector<QBCameraDevice> testDevices();
std::vector<QBCameraDevice> failingDevices();
// The video4linux capture devices, each with its largest format.
std::vector<QBCameraDevice> videoDevices();
// The cameras of the current choice that need no portal (automatic: the
// video4linux devices).
std::vector<QBCameraDevice> devices();
// The camera a portal's PipeWire connection gives (its default camera).
QBCameraDevice portalDevice(int pipewireFD);

// Back cameras first, then unspecified, then front (the order a switch
// button steps through).
void sortByPosition(std::vector<QBCameraDevice>& devices);

}  // namespace QBCameraCatalogue
