#pragma once
// Helpers for the tests that need a display server (they run under xvfb-run):
// turning the main loop until something happened, and for the screen tests,
// running the real program, moving the real pointer and reading the screen.
#include <opencv2/core.hpp>

#include <gtk/gtk.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

// Runs the main loop until `done()` holds; false if `limitSeconds` passed
// first (a guard against hanging, not a measurement).
bool VelloraRunMainLoopUntil(const std::function<bool()>& done, double limitSeconds = 30);

// The X window of a window of this process, as xdotool names it (nothing off X11).
std::optional<std::string> VelloraX11WindowOf(GtkWindow* window);

// Runs a command to its end; its standard output, or nothing if it failed.
std::optional<std::string> VelloraRunCommand(const std::vector<std::string>& argv);

// A program started by the test and ended with it.
class VelloraChildProcess {
public:
    explicit VelloraChildProcess(const std::vector<std::string>& argv);
    ~VelloraChildProcess();
    VelloraChildProcess(const VelloraChildProcess&) = delete;
    VelloraChildProcess& operator=(const VelloraChildProcess&) = delete;

    bool started() const { return pid_ > 0; }
    // Whether it is still running (false once it exited or crashed).
    bool running();

private:
    GPid pid_ = 0;
    bool exited_ = false;
};

// The X window whose name contains `name` once it is mapped, or nothing.
std::optional<std::string> VelloraFindWindow(const std::string& name, double limitSeconds = 30);

struct VelloraWindowGeometry {
    int x = 0, y = 0, width = 0, height = 0;
};
std::optional<VelloraWindowGeometry> VelloraWindowGeometryOf(const std::string& window);

// The whole screen (BGR), read with ImageMagick's import (as PPM: no time spent compressing).
cv::Mat VelloraScreenshot();
