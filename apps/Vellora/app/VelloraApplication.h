#pragma once
// The application: an AdwApplication that opens photographs handed to it
// (`vellora FILE`, or files another program passes on), owns the one GL ES
// context every canvas draws with, and keeps the kit's life-cycle flags.
//
// The background mechanism is not here yet: the application marks itself in
// the foreground once its GL context exists, so that GPU work runs.
#include "QBKit/app/QBAppDelegate.h"

#include <adwaita.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

class QBGtkGLContext;
class VelloraWindow;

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

    // The window showing `photograph` (the demonstration portrait when none),
    // reusing the open window if there is one. Valid after start-up.
    VelloraWindow* presentWindow(const std::optional<std::filesystem::path>& photograph);
    VelloraWindow* activeWindow() const;

    const std::shared_ptr<QBGtkGLContext>& glContext() const { return context_; }
    // Why there is no GL context (empty when there is one).
    const std::string& graphicsError() const { return graphicsError_; }

    static std::filesystem::path demonstrationPhotograph();

private:
    static void onStartup(GApplication* application, gpointer self);
    static void onActivate(GApplication* application, gpointer self);
    static void onOpen(GApplication* application, GFile** files, int count, const char* hint, gpointer self);
    void startGraphics();
    void installActions();

    AdwApplication* application_;
    std::shared_ptr<QBGtkGLContext> context_;
    std::string graphicsError_;
};
