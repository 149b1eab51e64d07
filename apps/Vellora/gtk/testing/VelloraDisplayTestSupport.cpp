/*
 * Gives display tests ways to turn the GLib main loop until a condition holds, to name this
 * process's X11 windows, and to drive outside programs. Commands run to completion through
 * g_spawn_sync, and VelloraChildProcess keeps a child running until it is destroyed. xdotool finds
 * windows and reads their geometry, and ImageMagick's import takes screenshots. These tools need
 * an X server and must be on PATH; any failure reaches the caller as an empty optional or an empty
 * Mat.
 */
#include "apps/Vellora/gtk/testing/VelloraDisplayTestSupport.h"

#include <opencv2/imgcodecs.hpp>

#include <gdk/x11/gdkx.h>

#include <csignal>
#include <filesystem>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

bool VelloraRunMainLoopUntil(const std::function<bool()>& done, double limitSeconds)
{
    // The deadline is in microseconds of the monotonic clock, so the default 30 s limit puts it
    // 30,000,000 µs after now.
    const gint64 deadline = g_get_monotonic_time() + static_cast<gint64>(limitSeconds * 1e6);
    // A heartbeat so that a blocking iteration always comes back to look.
    const guint heartbeat = g_timeout_add(10, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
    // done() is checked before any iteration, so a condition that already holds returns at once
    // without turning the loop.
    bool result = done();
    while (!result && g_get_monotonic_time() < deadline) {
        // This may block until a source is ready; the 10 ms heartbeat keeps a quiet loop waking to
        // look at done() and the deadline.
        g_main_context_iteration(nullptr, TRUE);
        result = done();
    }
    // The timeout is removed on both outcomes, so no heartbeat stays attached to the default
    // context after the call.
    g_source_remove(heartbeat);
    return result;
}

std::optional<std::string> VelloraX11WindowOf(GtkWindow* window)
{
    GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window));
    // There is nothing to name when the window has no surface yet, or when its surface is not an
    // X11 one.
    if (!surface || !GDK_IS_X11_SURFACE(surface))
        return std::nullopt;
    // xdotool takes window ids in decimal, which std::to_string gives from the XID.
    return std::to_string(gdk_x11_surface_get_xid(surface));
}

namespace {

// The g_spawn functions need a null-terminated argv. These pointers borrow from `argv`'s strings,
// so the result must not outlive them.
std::vector<char*> argvPointers(const std::vector<std::string>& argv)
{
    std::vector<char*> pointers;
    for (const auto& argument : argv)
        pointers.push_back(const_cast<char*>(argument.c_str()));
    pointers.push_back(nullptr);
    return pointers;
}

}  // namespace

std::optional<std::string> VelloraRunCommand(const std::vector<std::string>& argv)
{
    auto pointers = argvPointers(argv);
    gchar* output = nullptr;
    gint status = 0;
    GError* error = nullptr;
    // Standard error is not captured, so the child's messages go to the test's own stderr.
    const gboolean ran = g_spawn_sync(nullptr, pointers.data(), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr,
        &output, nullptr, &status, &error);
    // The command could not start, for example because it is not on PATH; the error text is
    // dropped and the caller only sees nothing.
    if (!ran) {
        g_clear_error(&error);
        return std::nullopt;
    }
    std::string text = output ? output : "";
    g_free(output);
    // A nonzero exit or a signal counts as failure even though output was read, so a failing
    // command yields nothing rather than its partial text.
    if (!g_spawn_check_wait_status(status, nullptr))
        return std::nullopt;
    return text;
}

VelloraChildProcess::VelloraChildProcess(const std::vector<std::string>& argv)
{
    auto pointers = argvPointers(argv);
    GError* error = nullptr;
    // With G_SPAWN_DO_NOT_REAP_CHILD, the pid is left for running() and the destructor to wait on.
    if (!g_spawn_async(nullptr, pointers.data(), nullptr,
            GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD), nullptr, nullptr, &pid_, &error)) {
        g_clear_error(&error);
        // A pid_ of 0 marks a failed start: started() and running() report false and the
        // destructor does nothing.
        pid_ = 0;
    }
}

bool VelloraChildProcess::running()
{
    if (pid_ <= 0 || exited_)
        return false;
    int status = 0;
    // WNOHANG polls without blocking. Once the child is reaped, exited_ keeps that answer, because
    // a second waitpid on the same pid could not report it.
    if (waitpid(pid_, &status, WNOHANG) == pid_)
        exited_ = true;
    return !exited_;
}

VelloraChildProcess::~VelloraChildProcess()
{
    // Only a child still running is sent SIGTERM; the blocking waitpid then reaps it.
    if (running()) {
        kill(pid_, SIGTERM);
        int status = 0;
        waitpid(pid_, &status, 0);
    }
    if (pid_ > 0)
        g_spawn_close_pid(pid_);
}

std::optional<std::string> VelloraFindWindow(const std::string& name, double limitSeconds)
{
    const gint64 deadline = g_get_monotonic_time() + static_cast<gint64>(limitSeconds * 1e6);
    // With do-while, at least one search runs even when limitSeconds is 0.
    do {
        if (auto found = VelloraRunCommand({"xdotool", "search", "--onlyvisible", "--name", name})) {
            std::istringstream lines(*found);
            std::string first;
            // Only the first line is returned, so when several windows match, xdotool's output
            // order decides which one this is.
            if (std::getline(lines, first) && !first.empty())
                return first;
        }
        // The searches are 100 ms apart, so the default 30 s limit allows about 300 tries.
        g_usleep(100000);
    } while (g_get_monotonic_time() < deadline);
    return std::nullopt;
}

std::optional<VelloraWindowGeometry> VelloraWindowGeometryOf(const std::string& window)
{
    // --shell prints KEY=value lines, e.g. X=100, Y=50, WIDTH=640, HEIGHT=480, next to other keys
    // that are skipped here.
    auto shell = VelloraRunCommand({"xdotool", "getwindowgeometry", "--shell", window});
    if (!shell)
        return std::nullopt;
    VelloraWindowGeometry geometry;
    std::istringstream lines(*shell);
    std::string line;
    int found = 0;
    while (std::getline(lines, line)) {
        const auto equals = line.find('=');
        if (equals == std::string::npos)
            continue;
        const std::string key = line.substr(0, equals);
        // atoi gives 0 for non-numeric text, so a malformed value is read as 0 rather than
        // rejected.
        const int value = std::atoi(line.c_str() + equals + 1);
        if (key == "X") { geometry.x = value; ++found; }
        if (key == "Y") { geometry.y = value; ++found; }
        if (key == "WIDTH") { geometry.width = value; ++found; }
        if (key == "HEIGHT") { geometry.height = value; ++found; }
    }
    // X, Y, WIDTH and HEIGHT must each have been found; a shorter output yields nothing.
    if (found != 4)
        return std::nullopt;
    return geometry;
}

cv::Mat VelloraScreenshot()
{
    // The pid in the file name keeps test processes running at the same time from writing one
    // file.
    const std::string path = (std::filesystem::temp_directory_path()
        / ("vellora-screen-" + std::to_string(getpid()) + ".ppm")).string();
    if (!VelloraRunCommand({"import", "-window", "root", path}))
        return {};
    // imread returns an empty Mat if the file cannot be read; the temporary file is removed either
    // way.
    cv::Mat screen = cv::imread(path, cv::IMREAD_COLOR);
    std::filesystem::remove(path);
    return screen;
}
