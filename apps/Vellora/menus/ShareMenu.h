#pragma once
// The share menu as a model, without a toolkit: its items in their fixed
// order (each tagged with its export method), which of them the export
// manager can perform on this machine, and whether they can be chosen (only
// while a photograph is loaded). The GTK view shows `availableCells()` and
// sends the tag of a chosen row to the editor's handleShareMenuOption().
#include "apps/Vellora/menus/DrawerMenuItem.h"
#include "apps/Vellora/strings/VelloraStrings.h"

#include <functional>
#include <vector>

class ShareMenu {
public:
    // Whether an export method can be performed here (the export manager's
    // isExportMethodAvailable).
    using Availability = std::function<bool(unsigned long method)>;

    explicit ShareMenu(Availability available);

    // Every item, built once per process and shared by all menus, in order:
    // photo library, mail, the five services, the photo-sharing app, open in.
    static std::vector<DrawerMenuItem>& cells();

    // Rebuilds the shown items from `cells()` (each time the menu is about
    // to appear); true when the list changed and the view must reload.
    bool refreshAvailableOptions();
    const std::vector<DrawerMenuItem>& availableCells() const { return availableCells_; }

    // The session's photograph came or went: every item follows.
    void imageLoadedStateChanged(bool loaded);

    // The header label of the menu.
    static const char* headerTitle() { return N_("Share"); }

private:
    Availability available_;
    std::vector<DrawerMenuItem> availableCells_;
};
