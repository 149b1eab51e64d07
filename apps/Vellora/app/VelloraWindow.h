#pragma once
// The application's window: the main editor on one canvas, its tool strip and
// its controls, in a tablet or a phone layout chosen by the width.
//
//   AdwApplicationWindow "vellora-window"
//   └── AdwBin "adaptive-root"             measures the width: tablet or phone layout
//       └── GtkOverlay "cover-overlay"
//           ├── GtkBox "main-box"
//           │   ├── AdwHeaderBar "header-bar"
//           │   │   ├── GtkMenuButton "importButton"     open a photograph, demo photos, close
//           │   │   ├── GtkBox "undoRedoContainer"       "undoButton" "redoButton"
//           │   │   ├── AdwWindowTitle "window-title"
//           │   │   └── GtkMenuButton "exportButton"     (at the end) the share menu: VelloraShareMenuView
//           │   ├── AdwToastOverlay "toast-overlay"      notices ("Saved as …")
//           │   │   └── GtkOverlay "content-overlay"
//           │   │       ├── QBGtkCanvas "qbView"          the photograph (and a tool's chrome over it)
//           │   │       ├── AdwStatusPage "welcomeView"   invitation to open a photograph
//           │   │       ├── GtkBox "demoPhotosView"       the four demo photos, "demoPhotoPickButton"
//           │   │       ├── AdwStatusPage "outOfMemoryView"
//           │   │       ├── AdwStatusPage "photo-error"   no graphics on this computer
//           │   │       ├── GtkButton "compareButton"     hold to see the original
//           │   │       └── GtkBox "activityView"         "Loading..." and the like
//           │   └── GtkRevealer "featureStripRevealer"
//           │       └── GtkBox "featureStrip"             "featureButton.<n>" for every tool there is
//           └── GtkBox "restoring-cover"                 while pictures return from the background
//
// Window actions: win.save (Ctrl+S) saves to the photo library, win.save-as
// (Shift+Ctrl+S) asks where; both only while a photograph is loaded.
//
// The C++ object belongs to its GtkWindow and is destroyed with it.
#include "apps/Vellora/app/VelloraLayout.h"
#include "apps/Vellora/strings/VelloraStrings.h"

#include <adwaita.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

class QBGtkCanvas;
class QBGtkGLContext;
class VelloraCameraSource;
class VelloraEditorChromeView;
class VelloraPhotoBrowser;
class VelloraShareMenuView;
class VelloraViewController;

class VelloraWindow {
public:
    static constexpr const char* kNoGraphicsTitle = N_("Cannot show photographs");

    // `context` null: the display gave no GL context, and `graphicsError` says why.
    static VelloraWindow* create(GtkApplication* application, std::shared_ptr<QBGtkGLContext> context,
        const std::string& graphicsError);
    static VelloraWindow* fromWindow(GtkWindow* window);

    GtkWindow* window() const { return GTK_WINDOW(window_); }
    // Shows the window; the editor appears with it (recovering a stored
    // session, or welcoming the user).
    void present();

    // A photograph handed over by another program (or the command line).
    void openExternalImage(const std::filesystem::path& path);
    // The import actions of the menu.
    void showPhotoBrowser();
    void showDemoPhotos();

    // The cover over the window while textures come back after it was out of
    // sight; hideCover fades it out and then calls `done` (exactly once).
    void showCover();
    void hideCover(std::function<void()> done);
    bool coverShown() const;

    VelloraLayout layout() const { return layout_; }
    // Null when the display gave no GL context.
    QBGtkCanvas* canvas() const { return canvas_.get(); }
    VelloraViewController* editor() const { return editor_.get(); }
    VelloraEditorChromeView* chrome() const { return chrome_.get(); }
    // Null without graphics.
    VelloraShareMenuView* shareMenu() const { return shareMenu_.get(); }
    // The widget of a control name (the editor's names and the window's own); null when none.
    GtkWidget* controlWidget(const std::string& name) const;

    void zoomToFit();
    void zoomBy(double factor);

    ~VelloraWindow();
    VelloraWindow(const VelloraWindow&) = delete;
    VelloraWindow& operator=(const VelloraWindow&) = delete;

private:
    VelloraWindow(GtkApplication* application, std::shared_ptr<QBGtkGLContext> context);

    void buildWidgets(GtkApplication* application);
    GtkWidget* buildHeaderBar();
    GtkWidget* buildExportButton();
    GtkWidget* buildContent();
    GtkWidget* buildFeatureStrip();
    GtkWidget* buildCover();
    void releaseCoverAnimation();
    void installActions();
    void startEditor();
    // win.save and win.save-as: close the share menu, then export.
    void save(bool askWhere);
    // Ctrl+Z and Ctrl+Shift+Z inside a tool work the tool's own history,
    // where it has one. False when no tool is on screen.
    bool stepPresentedToolHistory(bool backward);
    void updateActions();
    void widthAllocated(int width);
    void applyLayout(VelloraLayout layout);

    static void measureRoot(GtkWidget* widget, GtkOrientation orientation, int forSize, int* minimum, int* natural,
        int* minimumBaseline, int* naturalBaseline);
    static void allocateRoot(GtkWidget* widget, int width, int height, int baseline);
    static gboolean onApplyLayout(gpointer self);
    static void onMap(GtkWidget* widget, gpointer self);
    static void onRealize(GtkWidget* widget, gpointer self);

    std::shared_ptr<QBGtkGLContext> context_;
    GtkWidget* window_ = nullptr;
    GtkWidget* title_ = nullptr;
    GtkWidget* contentOverlay_ = nullptr;
    GtkWidget* errorPage_ = nullptr;
    GtkWidget* cover_ = nullptr;
    GtkWidget* coverSpinner_ = nullptr;
    AdwAnimation* coverAnimation_ = nullptr;
    std::function<void()> coverDone_;

    std::unique_ptr<QBGtkCanvas> canvas_;
    std::unique_ptr<VelloraEditorChromeView> chrome_;
    std::unique_ptr<VelloraCameraSource> camera_;
    std::unique_ptr<VelloraViewController> editor_;
    std::unique_ptr<VelloraPhotoBrowser> browser_;
    std::unique_ptr<VelloraShareMenuView> shareMenu_;
    bool editorStarted_ = false;

    VelloraLayout layout_ = VelloraLayout::Tablet;
    VelloraLayout pendingLayout_ = VelloraLayout::Tablet;
    guint layoutSource_ = 0;
};
