/*
 * Runs the photo picker window: present() builds the window once, rescans the folder with
 * picturesIn() and calls loadThumbnails(), which makes one button per file and starts a GTask per
 * thumbnail. Every decode runs on a GIO worker thread through decodeThumbnail(), and its result
 * comes back on the main thread in thumbnailDecoded(), which fills the GtkPicture it holds a
 * reference to. All jobs share the cancellable_ that close() and the next loadThumbnails() cancel.
 * A click on a thumbnail or a file accepted in the native chooser goes through pick(), which
 * closes the browser before it hands the path to the caller.
 */
#include "apps/Vellora/app/VelloraPhotoBrowser.h"

#include "common/QBKit/base/QBLogger.h"
#include "apps/Vellora/strings/VelloraStrings.h"

#include <adwaita.h>

#include <algorithm>
#include <cctype>
#include <set>
#include <string>
#include <system_error>

namespace {

// Edge of a grid cell in points; thumbnails are decoded at twice this.
constexpr int kThumbnailSize = 160;

// Decides by extension alone, lower-cased first, so "IMG.JPG" counts and the file's contents are
// never opened here.
bool isPictureFile(const std::filesystem::path& path)
{
    static const std::set<std::string> extensions {".jpg", ".jpeg", ".png", ".tif", ".tiff", ".webp", ".bmp"};
    std::string extension = path.extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
        [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extensions.count(extension) > 0;
}

// One decode's data, shared by the worker and the completion callback; the callback deletes it.
struct ThumbnailJob {
    std::filesystem::path path;
    // The extra reference keeps the GtkPicture alive while its decode runs, even if the grid was
    // cleared meanwhile.
    GtkWidget* picture;  // owned reference
};

// Runs on a GIO worker thread; it must not touch widgets, only decode and hand the pixbuf back
// through the task.
void decodeThumbnail(GTask* task, gpointer, gpointer data, GCancellable* cancellable)
{
    // A cancelled batch skips the decode; the completion callback still runs and frees the job.
    if (g_cancellable_is_cancelled(cancellable))
        return g_task_return_pointer(task, nullptr, nullptr);
    const auto* job = static_cast<const ThumbnailJob*>(data);
    GError* error = nullptr;
    // Fits the picture inside 320 × 320 while keeping its aspect ratio.
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_file_at_scale(job->path.c_str(), kThumbnailSize * 2, kThumbnailSize * 2,
        TRUE, &error);
    if (!pixbuf) {
        QBLogInfo("No thumbnail for %s: %s", job->path.filename().c_str(), error ? error->message : "?");
        g_clear_error(&error);
        return g_task_return_pointer(task, nullptr, nullptr);
    }
    // Returns a new pixbuf turned upright by the EXIF orientation, so the decoded one is released
    // and only the upright one is returned, with g_object_unref to free it if nobody takes it.
    GdkPixbuf* upright = gdk_pixbuf_apply_embedded_orientation(pixbuf);
    g_object_unref(pixbuf);
    g_task_return_pointer(task, upright, g_object_unref);
}

// Runs on the main thread for every task, cancelled or failed ones included, so it is the one
// place the job and its picture reference are released.
void thumbnailDecoded(GObject*, GAsyncResult* result, gpointer data)
{
    auto* job = static_cast<ThumbnailJob*>(data);
    // Null for a failed or cancelled decode (the GError is discarded), leaving the cell blank.
    auto* pixbuf = static_cast<GdkPixbuf*>(g_task_propagate_pointer(G_TASK(result), nullptr));
    if (pixbuf) {
        GdkTexture* texture = gdk_texture_new_for_pixbuf(pixbuf);
        gtk_picture_set_paintable(GTK_PICTURE(job->picture), GDK_PAINTABLE(texture));
        g_object_unref(texture);
        g_object_unref(pixbuf);
    }
    g_object_unref(job->picture);
    delete job;
}

}  // namespace

// Falls back to ~/Pictures when XDG has no Pictures entry.
std::filesystem::path VelloraPhotoBrowser::picturesDirectory()
{
    if (const char* pictures = g_get_user_special_dir(G_USER_DIRECTORY_PICTURES))
        return pictures;
    return std::filesystem::path(g_get_home_dir()) / "Pictures";
}

// Scans two levels only: the folder's own files, then the files of its direct sub-folders, whose
// own sub-folders are ignored.
std::vector<std::filesystem::path> VelloraPhotoBrowser::picturesIn(const std::filesystem::path& directory)
{
    struct Found {
        std::filesystem::path path;
        std::filesystem::file_time_type time;
    };
    std::vector<Found> found;
    std::vector<std::filesystem::path> folders;
    // Unreadable folders and entries are skipped: the browser shows what it can.
    const auto collect = [&](const std::filesystem::path& folder, bool keepFolders) {
        // An error in opening or stepping the iterator ends that folder's scan quietly.
        std::error_code error;
        for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
            std::error_code entryError;
            // Names starting with "." (files and folders alike) are left out.
            const bool hidden = it->path().filename().string().starts_with(".");
            // Follows symbolic links, so a linked folder is scanned like a real one.
            if (it->is_directory(entryError)) {
                if (keepFolders && !hidden)
                    folders.push_back(it->path());
            } else if (!hidden && it->is_regular_file(entryError) && isPictureFile(it->path())) {
                // With a failed timestamp the error-code overload yields file_time_type::min(),
                // which sorts the file last.
                found.push_back({it->path(), it->last_write_time(entryError)});
            }
        }
    };
    collect(directory, true);
    for (const auto& folder : folders)
        collect(folder, false);
    std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
        // Newest first; equal times fall back to path order so the grid's order is stable from
        // scan to scan.
        return a.time != b.time ? a.time > b.time : a.path < b.path;
    });
    std::vector<std::filesystem::path> paths;
    paths.reserve(found.size());
    for (auto& entry : found)
        paths.push_back(std::move(entry.path));
    return paths;
}

VelloraPhotoBrowser::VelloraPhotoBrowser(GtkWindow* parent, Picked picked)
    : parent_(parent), picked_(std::move(picked))
{
}

// close() cancels the decodes and destroys the window; the chooser is kept across presents, so
// only the destructor destroys it, after disconnecting its response handler from this object.
VelloraPhotoBrowser::~VelloraPhotoBrowser()
{
    close();
    if (chooser_) {
        g_signal_handlers_disconnect_by_data(chooser_, this);
        gtk_native_dialog_destroy(chooser_);
        g_object_unref(chooser_);
    }
}

void VelloraPhotoBrowser::present(const std::filesystem::path& directory)
{
    if (!window_)
        build();
    // The list is read again on every present, so files added since the last time appear.
    pictures_ = picturesIn(directory.empty() ? picturesDirectory() : directory);
    loadThumbnails();
    gtk_window_present(GTK_WINDOW(window_));
}

// Also the close-request handler, so it may run when nothing is shown; each step checks first.
void VelloraPhotoBrowser::close()
{
    if (cancellable_) {
        g_cancellable_cancel(cancellable_);
        g_clear_object(&cancellable_);
    }
    if (window_) {
        GtkWidget* window = window_;
        // window_ is cleared and handlers disconnected before destruction, so shown() is false at
        // once and the window's signals cannot call back into this object.
        window_ = nullptr;
        g_signal_handlers_disconnect_by_data(window, this);
        gtk_window_destroy(GTK_WINDOW(window));
    }
    pictureWidgets_.clear();
}

void VelloraPhotoBrowser::build()
{
    window_ = adw_window_new();
    gtk_widget_set_name(window_, "photoBrowser");
    gtk_window_set_title(GTK_WINDOW(window_), _("Photos"));
    gtk_window_set_transient_for(GTK_WINDOW(window_), parent_);
    gtk_window_set_modal(GTK_WINDOW(window_), TRUE);
    gtk_window_set_default_size(GTK_WINDOW(window_), 760, 560);
    // Returning TRUE stops GTK's own close; close() destroys the window itself.
    g_signal_connect(window_, "close-request", G_CALLBACK(+[](GtkWindow*, gpointer self) {
        static_cast<VelloraPhotoBrowser*>(self)->close();
        return TRUE;
    }), this);

    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    GtkWidget* header = adw_header_bar_new();
    GtkWidget* title = adw_window_title_new(_("Photos"), picturesDirectory().filename().c_str());
    adw_header_bar_set_title_widget(ADW_HEADER_BAR(header), title);
    GtkWidget* browse = gtk_button_new_with_mnemonic(_("_Browse Files\u2026"));
    gtk_widget_set_name(browse, "browseFilesButton");
    gtk_widget_set_tooltip_text(browse, _("Open a photograph from another folder"));
    g_signal_connect(browse, "clicked", G_CALLBACK(+[](GtkButton*, gpointer self) {
        static_cast<VelloraPhotoBrowser*>(self)->showFileChooser();
    }), this);
    adw_header_bar_pack_end(ADW_HEADER_BAR(header), browse);
    gtk_box_append(GTK_BOX(box), header);

    stack_ = gtk_stack_new();
    gtk_widget_set_vexpand(stack_, TRUE);
    GtkWidget* scrolled = gtk_scrolled_window_new();
    grid_ = gtk_flow_box_new();
    gtk_widget_set_name(grid_, "photoGrid");
    gtk_flow_box_set_selection_mode(GTK_FLOW_BOX(grid_), GTK_SELECTION_NONE);
    gtk_flow_box_set_homogeneous(GTK_FLOW_BOX(grid_), TRUE);
    gtk_flow_box_set_max_children_per_line(GTK_FLOW_BOX(grid_), 12);
    gtk_flow_box_set_row_spacing(GTK_FLOW_BOX(grid_), 6);
    gtk_flow_box_set_column_spacing(GTK_FLOW_BOX(grid_), 6);
    gtk_widget_set_margin_start(grid_, 12);
    gtk_widget_set_margin_end(grid_, 12);
    gtk_widget_set_margin_top(grid_, 12);
    gtk_widget_set_margin_bottom(grid_, 12);
    gtk_widget_set_valign(grid_, GTK_ALIGN_START);
    gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(scrolled), grid_);
    gtk_stack_add_named(GTK_STACK(stack_), scrolled, "photos");

    GtkWidget* empty = adw_status_page_new();
    gtk_widget_set_name(empty, "noPhotosView");
    adw_status_page_set_icon_name(ADW_STATUS_PAGE(empty), "image-x-generic-symbolic");
    adw_status_page_set_title(ADW_STATUS_PAGE(empty), _("No Photos in Pictures"));
    adw_status_page_set_description(ADW_STATUS_PAGE(empty),
        _("Photographs you keep in your Pictures folder appear here. "
          "Use \u201CBrowse Files\u201D to open one from anywhere else."));
    gtk_stack_add_named(GTK_STACK(stack_), empty, "empty");
    gtk_box_append(GTK_BOX(box), stack_);
    adw_window_set_content(ADW_WINDOW(window_), box);
}

// A new batch first cancels the previous one, whose pending callbacks then only release their
// jobs.
void VelloraPhotoBrowser::loadThumbnails()
{
    if (cancellable_)
        g_cancellable_cancel(cancellable_);
    g_clear_object(&cancellable_);
    cancellable_ = g_cancellable_new();
    while (GtkWidget* child = gtk_widget_get_first_child(grid_))
        gtk_flow_box_remove(GTK_FLOW_BOX(grid_), child);
    pictureWidgets_.clear();
    gtk_stack_set_visible_child_name(GTK_STACK(stack_), pictures_.empty() ? "empty" : "photos");

    for (size_t index = 0; index < pictures_.size(); ++index) {
        const auto& path = pictures_[index];
        GtkWidget* button = gtk_button_new();
        const std::string name = "photo." + std::to_string(index);
        gtk_widget_set_name(button, name.c_str());
        gtk_widget_add_css_class(button, "flat");
        gtk_widget_set_tooltip_text(button, path.filename().c_str());
        GtkWidget* picture = gtk_picture_new();
        gtk_picture_set_content_fit(GTK_PICTURE(picture), GTK_CONTENT_FIT_COVER);
        gtk_widget_set_size_request(picture, kThumbnailSize, kThumbnailSize);
        gtk_button_set_child(GTK_BUTTON(button), picture);
        // The index, not the path, is stored on the button; the click handler checks it against
        // pictures_ before use.
        g_object_set_data(G_OBJECT(button), "index", GSIZE_TO_POINTER(index));
        g_signal_connect(button, "clicked", G_CALLBACK(+[](GtkButton* clicked, gpointer self) {
            auto* browser = static_cast<VelloraPhotoBrowser*>(self);
            const size_t chosen = GPOINTER_TO_SIZE(g_object_get_data(G_OBJECT(clicked), "index"));
            if (chosen < browser->pictures_.size())
                browser->pick(browser->pictures_[chosen]);
        }), this);
        gtk_flow_box_append(GTK_FLOW_BOX(grid_), button);
        pictureWidgets_.push_back(button);

        // The job is owned by the callback's user data; the task data is the same pointer with no
        // destroy function, so it is freed once, in thumbnailDecoded().
        auto* job = new ThumbnailJob {path, GTK_WIDGET(g_object_ref(picture))};
        GTask* task = g_task_new(nullptr, cancellable_, thumbnailDecoded, job);
        g_task_set_task_data(task, job, nullptr);
        g_task_run_in_thread(task, decodeThumbnail);
        g_object_unref(task);
    }
}

// Created once and reused; its parent is the browser when shown, else the main window.
void VelloraPhotoBrowser::showFileChooser()
{
    if (!chooser_) {
        GtkFileChooserNative* chooser = gtk_file_chooser_native_new(_("Open a Photograph"),
            window_ ? GTK_WINDOW(window_) : parent_, GTK_FILE_CHOOSER_ACTION_OPEN, "_Open", "_Cancel");
        GtkFileFilter* filter = gtk_file_filter_new();
        gtk_file_filter_set_name(filter, "Photographs");
        // Offers every format gdk-pixbuf can load, which may differ from isPictureFile()'s
        // extension list.
        gtk_file_filter_add_pixbuf_formats(filter);
        gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(chooser), filter);
        g_object_unref(filter);
        gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
        g_signal_connect(chooser, "response", G_CALLBACK(+[](GtkNativeDialog* dialog, int response, gpointer self) {
            if (response != GTK_RESPONSE_ACCEPT)
                return;
            GFile* file = gtk_file_chooser_get_file(GTK_FILE_CHOOSER(dialog));
            if (!file)
                return;
            // Null for a file with no local path, which is then ignored.
            char* path = g_file_get_path(file);
            g_object_unref(file);
            if (path) {
                static_cast<VelloraPhotoBrowser*>(self)->pick(path);
                g_free(path);
            }
        }), this);
        chooser_ = GTK_NATIVE_DIALOG(chooser);
    }
    gtk_native_dialog_show(chooser_);
}

// Closes first, so picked_ runs with the browser already gone and may present it again.
void VelloraPhotoBrowser::pick(const std::filesystem::path& path)
{
    close();
    if (picked_)
        picked_(path);
}
