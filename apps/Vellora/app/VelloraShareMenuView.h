#pragma once
// The share menu under the header bar's export button: the items of the
// ShareMenu model that the export manager can perform on this computer, then
// "Save As…" and "Save Before and After As…". Each time the menu is about to
// open it asks again what is available, whether a photograph is loaded and
// whether it has been changed, and rebuilds its rows only when that changed.
//
//   GtkPopover "shareMenu"
//   └── GtkBox
//       ├── GtkLabel   "shareMenuHeader"   "Share"
//       ├── GtkListBox "shareMenuList"     rows "shareMenuItem.<tag>" (insensitive without a photograph)
//       ├── GtkSeparator
//       └── GtkListBox "shareMenuExtras"   row "shareMenuSaveAs" (the window's win.save-as),
//                                          row "shareMenuSaveBeforeAfterAs" (win.save-before-after-as,
//                                          enabled by the menu once the photograph has been changed)
#include "common/QBKit/base/QBGeometry.h"
#include "apps/Vellora/menus/ShareMenu.h"

#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

class VelloraShareMenuView {
public:
    struct Hooks {
        // Whether the export manager can perform a method here.
        ShareMenu::Availability available;
        // Whether the session holds a photograph.
        std::function<bool()> imageLoaded;
        // Whether that photograph has been changed (default: the session's flag).
        std::function<bool()> imageChanged;
        // A row was chosen: its tag and where it was, in the coordinates of
        // the view's coordinate widget (QBRect::null() when unknown). Runs on
        // the main loop's next turn, once the menu has closed.
        std::function<void(unsigned long tag, QBRect rowFrame)> chosen;
    };

    // Becomes the popover of `button`. `coordinates` (the canvas; may be null)
    // is the widget the chosen row's frame is measured in.
    VelloraShareMenuView(GtkMenuButton* button, GtkWidget* coordinates, Hooks hooks);
    ~VelloraShareMenuView();
    VelloraShareMenuView(const VelloraShareMenuView&) = delete;
    VelloraShareMenuView& operator=(const VelloraShareMenuView&) = delete;

    // The themed icon of a model item's icon base name.
    static const char* iconNameFor(const std::string& baseName);
    // "shareMenuItem.<tag>".
    static std::string rowName(unsigned long tag);

    GtkPopover* popover() const { return GTK_POPOVER(popover_); }
    GtkListBox* list() const { return GTK_LIST_BOX(list_); }
    GtkWidget* saveBeforeAfterRow() const { return saveBeforeAfter_; }
    const ShareMenu& model() const { return model_; }
    // Brings the rows up to date (what the menu does before it opens).
    void refresh();
    // The row of an item, null when the item is not shown.
    GtkWidget* row(unsigned long tag) const;
    void close();

private:
    void rebuildRows();
    // The before and after picture needs a change to show: the window's
    // action is enabled only then, and the row says why it is not.
    void refreshBeforeAfter();
    void rowActivated(GtkListBoxRow* row);
    // The row's frame in the coordinate widget (the popover is a surface of
    // its own, so GTK's widget transforms do not reach across).
    std::optional<QBRect> frameOf(GtkWidget* row) const;

    GtkMenuButton* button_;
    GtkWidget* coordinates_;
    Hooks hooks_;
    ShareMenu model_;
    GtkWidget* popover_;  // a reference of our own
    GtkWidget* list_;
    GtkWidget* saveBeforeAfter_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
