/*
 * Runs the Adwaita application on behalf of the kit's app delegate. The constructor routes
 * startup, activate, open and shutdown to static handlers that cast their user data back to this
 * object. Startup forces the dark style, starts reporting, creates the shared GL context and
 * device profile, and then hands the delegate a context wrapper and installs the quit action and
 * its shortcuts. Windows are made on demand by presentWindow, each with a visibility watcher whose
 * changes drive the moves between foreground and background. terminate runs its stores once,
 * whether reached from the quit action, closing the last window, shutdown or the destructor.
 */
#include "Vellora/app/VelloraApplication.h"

#include "QBKit/base/QBLogger.h"
#include "QBKit/device/QBDevice.h"
#include "Vellora/app/VelloraGLibMainLoop.h"
#include "Vellora/session/VelloraState.h"
#include "Vellora/app/VelloraWindow.h"
#include "Vellora/app/VelloraWindowVisibility.h"
#include "Vellora/usage/AnalyticsManager.h"
#include "Vellora/usage/KinesisManager.h"
#include "Vellora/usage/VelloraCrashReporter.h"
#include "Vellora/usage/VelloraUsage.h"
#include "platform/gl/QBEGLContext.h"
#include "platform/gtk/QBGtkGLContext.h"
#include "platform/storage/QBResources.h"

// G_APPLICATION_HANDLES_OPEN is always set so files named at launch reach onOpen instead of
// onActivate; `extraFlags` are OR-ed on top.
VelloraApplication::VelloraApplication(GApplicationFlags extraFlags)
    : application_(adw_application_new(kApplicationId, GApplicationFlags(G_APPLICATION_HANDLES_OPEN | extraFlags)))
{
    // Every handler gets `this` as user data, and the destructor disconnects them by that same
    // pointer.
    g_signal_connect(application_, "startup", G_CALLBACK(onStartup), this);
    g_signal_connect(application_, "activate", G_CALLBACK(onActivate), this);
    g_signal_connect(application_, "open", G_CALLBACK(onOpen), this);
    g_signal_connect(application_, "shutdown", G_CALLBACK(onShutdown), this);
}

namespace {

// The delegate makes the application's context current before GL work of the
// background mechanism (GTK leaves its own renderer's context current).
class GtkAppGLContext : public QBAppGLContext {
public:
    // Shares ownership of the context, so it stays alive as long as the delegate keeps this
    // wrapper.
    explicit GtkAppGLContext(std::shared_ptr<QBGtkGLContext> context) : context_(std::move(context)) {}
    bool makeCurrent() override
    {
        context_->makeCurrent();
        // Success is judged by whether the context really is current afterwards, so a switch that
        // did not take returns false.
        return context_->isCurrent();
    }

private:
    std::shared_ptr<QBGtkGLContext> context_;
};

}  // namespace

VelloraApplication::~VelloraApplication()
{
    // Stores the session first, while the windows, the editor and the GL context still exist; it
    // does nothing if termination already happened.
    terminate();
    // Windows still open (tests) go first: their canvases delete GL objects
    // while the context is there.
    while (GList* windows = gtk_application_get_windows(GTK_APPLICATION(application_)))
        gtk_window_destroy(GTK_WINDOW(windows->data));
    // Clears any watchers that the windows' destroy handlers did not already remove.
    visibility_.clear();
    // Disconnects before the unref below, so no signal can reach this object once it is being torn
    // down.
    g_signal_handlers_disconnect_by_data(application_, this);
    if (memoryMonitor_) {
        g_signal_handlers_disconnect_by_data(memoryMonitor_, this);
        g_object_unref(memoryMonitor_);
    }
    g_object_unref(application_);
    // The context is released last, after the application and all its windows have let go of it.
    context_.reset();
}

int VelloraApplication::run(int argc, char** argv)
{
    // Blocks in the GLib main loop until the application quits and returns its exit status.
    return g_application_run(G_APPLICATION(application_), argc, argv);
}

void VelloraApplication::onStartup(GApplication*, gpointer data)
{
    auto* self = static_cast<VelloraApplication*>(data);
    // A photo editor shows pictures on a dark, neutral surround.
    adw_style_manager_set_color_scheme(adw_style_manager_get_default(), ADW_COLOR_SCHEME_FORCE_DARK);
    // Reporting comes before graphics, so an error logged while the context is created already
    // reaches the crash report sink.
    self->startReporting();
    self->startGraphics();
    self->installActions();
    // The reference taken here is released in the destructor; when no monitor is returned,
    // low-memory warnings simply go unwatched.
    self->memoryMonitor_ = g_memory_monitor_dup_default();
    if (self->memoryMonitor_)
        g_signal_connect(self->memoryMonitor_, "low-memory-warning", G_CALLBACK(onLowMemory), self);
}

void VelloraApplication::startReporting()
{
    // Warnings and errors go into the crash report; usage records are posted
    // from this main loop.
    VelloraCrashReporter::installLoggerSink();
    KinesisManager::setSharedMainLoop(std::make_shared<VelloraGLibMainLoop>());
    VelloraUsage::sharedInstance().reportEnteredForeground(true);
}

void VelloraApplication::startGraphics()
{
    // Runs at most once: an existing context or a recorded error ends the call, so a failure is
    // not retried and its reason stays available to windows.
    if (context_ || !graphicsError_.empty())
        return;
    // On failure `graphicsError_` receives the reason, and every window created later is given
    // that text.
    context_ = QBGtkGLContext::create(gdk_display_get_default(), &graphicsError_);
    if (!context_) {
        QBLogError("No OpenGL ES context: %s", graphicsError_.c_str());
        return;
    }
    context_->makeCurrent();
    // The device profile asks the driver for its limits on the current EGL
    // context. GDK draws through GLX on X11 unless told otherwise; then the
    // device makes an EGL context of its own, and GDK's must not be current
    // meanwhile or GDK would not know it has to make it current again.
    if (!QBEGLContext::anyContextCurrent())
        gdk_gl_context_clear_current();
    QBDevice::initializeWithPhoneTarget(false);
    // GDK's context is made current again because the device set-up may have left its own EGL
    // context current.
    context_->makeCurrent();
    auto& device = QBDevice::currentDevice();
    // Read once here: decoding workers only read the cached value.
    const unsigned limit = device.maxTextureSize();
    QBLogInfo("Graphics: %s; device %s, texture limit %u", context_->description().c_str(),
        device.deviceTypeString().c_str(), limit);
    // Only reached with a working context, so the delegate's background mechanism never starts
    // without GL.
    applicationDidFinishLaunching(std::make_unique<GtkAppGLContext>(context_));
    AnalyticsManager::sharedInstance().reportDeviceType();
    AnalyticsManager::sharedInstance().reportDeviceInfo();
}

void VelloraApplication::terminate()
{
    if (terminated_)
        return;
    terminated_ = true;
    // Skipped when already in the background, because the report was sent when the last window
    // went out of sight; each transition is reported once.
    if (backgroundMechanismEnabled() && !inBackground())
        VelloraUsage::sharedInstance().reportEnteredBackground();
    applicationWillTerminate();
}

void VelloraApplication::windowVisibilityChanged(bool visible)
{
    // After terminate, visibility changes from closing windows are ignored so they cannot start
    // another transition.
    if (terminated_ || !backgroundMechanismEnabled())
        return;
    QBLogInfo("Window %s", visible ? "in sight" : "out of sight");
    if (visible) {
        // A window coming into sight while the application is already in the foreground, such as a
        // second window being mapped, changes nothing.
        if (!inBackground())
            return;
        applicationWillEnterForeground();
        VelloraUsage::sharedInstance().reportEnteredForeground(false);
        return;
    }
    // Going out of sight moves to the background only when no watched window is visible; with two
    // windows and one minimised, the loop finds the other one and returns.
    for (const auto& [window, visibility] : visibility_)
        if (visibility->visible())
            return;  // another window is still in sight
    if (inBackground())
        return;
    VelloraUsage::sharedInstance().reportEnteredBackground();
    applicationDidEnterBackground();
}

std::vector<std::shared_ptr<QBTexture>> VelloraApplication::commonCachedTextures()
{
    const auto state = VelloraState::currentState();
    std::vector<std::shared_ptr<QBTexture>> textures;
    // Only non-null textures are returned; with none of the three set the vector is empty.
    for (const auto& texture : {state->originalTexture, state->workingTexture, state->commonContentTexture})
        if (texture)
            textures.push_back(texture);
    return textures;
}

void VelloraApplication::showRestoringCover()
{
    if (VelloraWindow* window = activeWindow())
        window->showCover();
}

void VelloraApplication::hideRestoringCover(std::function<void()> done)
{
    VelloraWindow* window = activeWindow();
    // The continuation still runs at once when there is no window, so the caller never waits for a
    // cover that does not exist.
    if (!window) {
        done();
        return;
    }
    window->hideCover(std::move(done));
}

void VelloraApplication::onShutdown(GApplication*, gpointer self)
{
    static_cast<VelloraApplication*>(self)->terminate();
}

gboolean VelloraApplication::onCloseRequest(GtkWindow* window, gpointer data)
{
    auto* self = static_cast<VelloraApplication*>(data);
    // Closing the last window ends the application: store while the editor
    // and its histories still exist.
    GList* windows = gtk_application_get_windows(GTK_APPLICATION(self->application_));
    // The closing window is the last one when the list holds exactly that window; returning FALSE
    // lets GTK go on closing it.
    if (windows && windows->data == window && !windows->next)
        self->terminate();
    return FALSE;
}

void VelloraApplication::onLowMemory(GMemoryMonitor*, GMemoryMonitorWarningLevel level, gpointer self)
{
    // Every warning level from LOW upward is passed on to the delegate.
    if (level >= G_MEMORY_MONITOR_WARNING_LEVEL_LOW)
        static_cast<VelloraApplication*>(self)->applicationDidReceiveMemoryWarning();
}

void VelloraApplication::installActions()
{
    // The lambda captures nothing, so it converts to the plain callback pointer GActionEntry
    // needs; its user data is the `this` passed below.
    static const GActionEntry entries[] = {
        {"quit",
            [](GSimpleAction*, GVariant*, gpointer data) {
                auto* self = static_cast<VelloraApplication*>(data);
                // Terminating before quitting stores the session while the main loop still runs;
                // the later shutdown call then finds it already done.
                self->terminate();
                g_application_quit(G_APPLICATION(self->application_));
            },
            nullptr, nullptr, nullptr, {}},
    };
    g_action_map_add_action_entries(G_ACTION_MAP(application_), entries, G_N_ELEMENTS(entries), this);
    auto* gtkApplication = GTK_APPLICATION(application_);
    const char* quit[] = {"<Control>q", nullptr};
    const char* close[] = {"<Control>w", nullptr};
    const char* fit[] = {"<Control>0", nullptr};
    // Each list ends with nullptr; the zoom actions take keys from both the main keyboard and the
    // keypad.
    const char* zoomIn[] = {"<Control>plus", "<Control>equal", "<Control>KP_Add", nullptr};
    const char* zoomOut[] = {"<Control>minus", "<Control>KP_Subtract", nullptr};
    gtk_application_set_accels_for_action(gtkApplication, "app.quit", quit);
    // Actions prefixed `win.` or `window.` are looked up on the focused window, not on the
    // application.
    gtk_application_set_accels_for_action(gtkApplication, "window.close", close);
    gtk_application_set_accels_for_action(gtkApplication, "win.zoom-fit", fit);
    gtk_application_set_accels_for_action(gtkApplication, "win.zoom-in", zoomIn);
    gtk_application_set_accels_for_action(gtkApplication, "win.zoom-out", zoomOut);
}

VelloraWindow* VelloraApplication::activeWindow() const
{
    return VelloraWindow::fromWindow(gtk_application_get_active_window(GTK_APPLICATION(application_)));
}

VelloraWindow* VelloraApplication::createWindow()
{
    // Every window receives the same shared context and, when there is none, the error text
    // explaining why.
    VelloraWindow* window = VelloraWindow::create(GTK_APPLICATION(application_), context_, graphicsError_);
    GtkWindow* gtkWindow = window->window();
    // The watcher is keyed by its GtkWindow so that the destroy handler below can erase it.
    visibility_[gtkWindow] = std::make_unique<VelloraWindowVisibility>(gtkWindow,
        [this](bool visible) { windowVisibilityChanged(visible); });
    g_signal_connect(gtkWindow, "close-request", G_CALLBACK(onCloseRequest), this);
    // The unary plus turns the captureless lambda into a function pointer that G_CALLBACK accepts.
    g_signal_connect(gtkWindow, "destroy", G_CALLBACK(+[](GtkWidget* widget, gpointer data) {
        auto* self = static_cast<VelloraApplication*>(data);
        self->visibility_.erase(GTK_WINDOW(widget));
    }), this);
    return window;
}

VelloraWindow* VelloraApplication::presentWindow(const std::optional<std::filesystem::path>& photograph)
{
    VelloraWindow* window = activeWindow();
    // An existing window is reused; a new one is created only when none is active.
    if (!window)
        window = createWindow();
    window->present();
    // The photograph is opened after the window is presented.
    if (photograph)
        window->openExternalImage(*photograph);
    return window;
}

void VelloraApplication::onActivate(GApplication*, gpointer data)
{
    auto* self = static_cast<VelloraApplication*>(data);
    // Started without a photograph: bring back the open window, or open one
    // (which restores the last session or welcomes the user).
    if (VelloraWindow* window = self->activeWindow()) {
        window->present();
        return;
    }
    self->presentWindow(std::nullopt);
}

void VelloraApplication::onOpen(GApplication*, GFile** files, int count, const char*, gpointer data)
{
    auto* self = static_cast<VelloraApplication*>(data);
    // An open request without files does nothing.
    if (count < 1)
        return;
    if (count > 1)
        QBLogWarning("Vellora edits one photograph at a time; opening the first of %d", count);
    // Only the first file is used, and its path is null for a location that is not local.
    char* path = g_file_get_path(files[0]);
    if (path) {
        self->presentWindow(std::filesystem::path(path));
        g_free(path);
        return;
    }
    // A location without a local path (a web address, a remote share).
    char* uri = g_file_get_uri(files[0]);
    // A window is still presented so the dialog has a parent to sit over.
    VelloraWindow* window = self->presentWindow(std::nullopt);
    const std::string message = std::string("\u201C") + (uri ? uri : "?")
        + "\u201D is not on this computer. Save the photograph to a folder first, then open it from there.";
    g_free(uri);
    // The dialog is transient for the presented window and offers a single OK response.
    GtkWidget* dialog = adw_message_dialog_new(window->window(), "Cannot Open Photo", message.c_str());
    adw_message_dialog_add_response(ADW_MESSAGE_DIALOG(dialog), "ok", "OK");
    gtk_window_present(GTK_WINDOW(dialog));
}
