#pragma once
// The application: an AdwApplication that opens photographs handed to it
// (`vellora FILE`, or files another program passes on), owns the one GL ES
// context every canvas draws with, and runs the kit's background mechanism.
//
// Leaving the foreground here means every window out of sight (hidden,
// unmapped or minimised) and quitting; quitting stores the session the same
// way before anything is torn down, so closing the window never loses work.
// Coming back shows a cover over the window while the textures return.
#include "common/QBKit/app/QBAppDelegate.h"

#include <adwaita.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QBGtkGLContext;
class VelloraWindow;
class VelloraWindowVisibility;

class VelloraApplication : public QBAppDelegate {
public:
    static constexpr const char* kApplicationId = "org.vellora.Vellora";

    // `extraFlags` are added to G_APPLICATION_HANDLES_OPEN (tests run NON_UNIQUE).
    explicit VelloraApplication(GApplicationFlags extraFlags = G_APPLICATION_DEFAULT_FLAGS);
    ~VelloraApplication() override;
    VelloraApplication(const VelloraApplication&) = delete;
    VelloraApplication& operator=(const VelloraApplication&) = delete;

    int run(int argc, char** argv);
    AdwApplication* application() const { return application_; }

    // The window, opening `photograph` in it when given, reusing the open
    // window if there is one. Valid after start-up.
    VelloraWindow* presentWindow(const std::optional<std::filesystem::path>& photograph);
    VelloraWindow* activeWindow() const;

    const std::shared_ptr<QBGtkGLContext>& glContext() const { return context_; }
    // Why there is no GL context (empty when there is one).
    const std::string& graphicsError() const { return graphicsError_; }

    // Stores the session like leaving the foreground and waits for it; once.
    // Quitting, closing the last window and shutdown all come through here.
    void terminate();
    bool terminated() const { return terminated_; }

    // The session's pictures, read back and stored when leaving the foreground.
    std::vector<std::shared_ptr<QBTexture>> commonCachedTextures() override;

protected:
    void showRestoringCover() override;
    void hideRestoringCover(std::function<void()> done) override;

private:
    static void onStartup(GApplication* application, gpointer self);
    static void onActivate(GApplication* application, gpointer self);
    static void onOpen(GApplication* application, GFile** files, int count, const char* hint, gpointer self);
    static void onShutdown(GApplication* application, gpointer self);
    static gboolean onCloseRequest(GtkWindow* window, gpointer self);
    static void onLowMemory(GMemoryMonitor* monitor, GMemoryMonitorWarningLevel level, gpointer self);
    void startGraphics();
    void startReporting();
    void installActions();
    VelloraWindow* createWindow();
    void windowVisibilityChanged(bool visible);

    AdwApplication* application_;
    std::shared_ptr<QBGtkGLContext> context_;
    std::string graphicsError_;
    std::map<GtkWindow*, std::unique_ptr<VelloraWindowVisibility>> visibility_;
    GMemoryMonitor* memoryMonitor_ = nullptr;
    bool terminated_ = false;
};
