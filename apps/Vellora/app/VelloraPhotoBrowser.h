#pragma once
// The photo library on Linux: a window of thumbnails of the pictures in the
// user's Pictures directory (and the folders directly inside it), newest
// first, plus the desktop's file chooser for anything elsewhere. Thumbnails
// are decoded on workers, a few at a time, so the window opens at once.
//
//   AdwWindow "photoBrowser"
//   ├── AdwHeaderBar   "browseFilesButton" (the file chooser)
//   └── GtkStack
//       ├── "photos": GtkFlowBox "photoGrid" of buttons "photo.<n>"
//       └── "empty":  AdwStatusPage "noPhotosView"
#include <gtk/gtk.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

class VelloraPhotoBrowser {
public:
    using Picked = std::function<void(const std::filesystem::path& path)>;

    // The picture files of `directory` and its direct sub-folders, newest first.
    static std::vector<std::filesystem::path> picturesIn(const std::filesystem::path& directory);
    // The user's Pictures directory (XDG), or the home directory's "Pictures".
    static std::filesystem::path picturesDirectory();

    // `picked` runs on the main thread with the chosen file, after the browser closed.
    VelloraPhotoBrowser(GtkWindow* parent, Picked picked);
    ~VelloraPhotoBrowser();
    VelloraPhotoBrowser(const VelloraPhotoBrowser&) = delete;
    VelloraPhotoBrowser& operator=(const VelloraPhotoBrowser&) = delete;

    // Shows the browser on `directory` (default: the Pictures directory).
    void present(const std::filesystem::path& directory = {});
    void close();
    void showFileChooser();
    bool shown() const { return window_ != nullptr; }
    GtkWidget* window() const { return window_; }
    const std::vector<std::filesystem::path>& shownPictures() const { return pictures_; }

private:
    void build();
    void loadThumbnails();
    void pick(const std::filesystem::path& path);

    GtkWindow* parent_;
    Picked picked_;
    GtkWidget* window_ = nullptr;
    GtkWidget* grid_ = nullptr;
    GtkWidget* stack_ = nullptr;
    GtkNativeDialog* chooser_ = nullptr;
    GCancellable* cancellable_ = nullptr;
    std::vector<std::filesystem::path> pictures_;
    std::vector<GtkWidget*> pictureWidgets_;
};
