#pragma once
// The application's window: a header bar over the canvas that shows one
// photograph, or a message saying why the photograph cannot be shown.
//
//   AdwApplicationWindow "vellora-window"
//   └── AdwBin "adaptive-root"       measures the width: tablet or phone layout
//       └── GtkBox "main-box"
//           ├── AdwHeaderBar "header-bar"
//           │   ├── GtkSpinner "loading-spinner"    while a photograph is decoded
//           │   ├── AdwWindowTitle "window-title"   file name; pixel size (tablet)
//           │   └── GtkButton "zoom-fit-button"     back to the fitted photograph
//           └── GtkStack "content-stack"
//               ├── page "canvas": QBGtkCanvas "canvas"
//               └── page "message": AdwStatusPage "photo-error"
//
// The C++ object belongs to its GtkWindow and is destroyed with it.
#include "Vellora/app/VelloraLayout.h"
#include "Vellora/app/VelloraPhotoLoader.h"

#include <adwaita.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

class QBGtkCanvas;
class QBGtkGLContext;
class QBTexture;

enum class VelloraWindowState { Empty, Loading, Showing, Failed };

class VelloraWindow {
public:
    static constexpr const char* kCannotOpenTitle = "Cannot open this photograph";
    static constexpr const char* kNoGraphicsTitle = "Cannot show photographs";

    // `context` null: the display gave no GL context, and `graphicsError` says why.
    static VelloraWindow* create(GtkApplication* application, std::shared_ptr<QBGtkGLContext> context,
        const std::string& graphicsError);
    static VelloraWindow* fromWindow(GtkWindow* window);

    GtkWindow* window() const { return GTK_WINDOW(window_); }
    void present() { gtk_window_present(window()); }

    // Decodes on a worker and shows the photograph, or the reason it cannot be shown.
    void openPhotograph(const std::filesystem::path& path);
    // Shows why a photograph the user asked for cannot be opened.
    void showOpenError(const std::string& description);

    VelloraWindowState state() const { return state_; }
    VelloraLayout layout() const { return layout_; }
    // The message shown instead of a photograph (empty while one is shown).
    const std::string& messageTitle() const { return messageTitle_; }
    const std::string& messageDescription() const { return messageDescription_; }
    // Null when the display gave no GL context.
    QBGtkCanvas* canvas() const { return canvas_.get(); }
    const std::shared_ptr<QBTexture>& photographTexture() const { return texture_; }

    // The cover over the window while textures come back after it was out of
    // sight; hideCover fades it out and then calls `done` (exactly once).
    void showCover();
    void hideCover(std::function<void()> done);
    bool coverShown() const;

    void zoomToFit();
    void zoomBy(double factor);

    ~VelloraWindow();
    VelloraWindow(const VelloraWindow&) = delete;
    VelloraWindow& operator=(const VelloraWindow&) = delete;

private:
    VelloraWindow(GtkApplication* application, std::shared_ptr<QBGtkGLContext> context);

    void buildWidgets(GtkApplication* application);
    void installActions();
    void showMessage(const std::string& title, const std::string& description);
    void showPhotograph(VelloraPhotograph photograph);
    void widthAllocated(int width);
    void applyLayout(VelloraLayout layout);
    void updateTitles();

    static void onDecode(GTask* task, gpointer source, gpointer data, GCancellable* cancellable);
    static void onDecoded(GObject* source, GAsyncResult* result, gpointer data);
    static void measureRoot(GtkWidget* widget, GtkOrientation orientation, int forSize, int* minimum, int* natural,
        int* minimumBaseline, int* naturalBaseline);
    static void allocateRoot(GtkWidget* widget, int width, int height, int baseline);
    static gboolean onApplyLayout(gpointer self);
    static void onDestroy(GtkWidget* widget, gpointer self);

    std::shared_ptr<QBGtkGLContext> context_;
    GtkWidget* window_ = nullptr;
    GtkWidget* title_ = nullptr;
    GtkWidget* fitButton_ = nullptr;
    GtkWidget* spinner_ = nullptr;
    GtkWidget* stack_ = nullptr;
    GtkWidget* statusPage_ = nullptr;
    GtkWidget* cover_ = nullptr;
    GtkWidget* coverSpinner_ = nullptr;
    AdwAnimation* coverAnimation_ = nullptr;
    std::function<void()> coverDone_;
    std::unique_ptr<QBGtkCanvas> canvas_;
    std::shared_ptr<QBTexture> texture_;

    VelloraWindowState state_ = VelloraWindowState::Empty;
    VelloraLayout layout_ = VelloraLayout::Tablet;
    VelloraLayout pendingLayout_ = VelloraLayout::Tablet;
    guint layoutSource_ = 0;
    unsigned loadGeneration_ = 0;
    bool destroyed_ = false;
    std::string photographName_;
    std::string photographSize_;
    std::string messageTitle_;
    std::string messageDescription_;
};
