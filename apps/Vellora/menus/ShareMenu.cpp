/*
 * Keeps the share menu's rows: one static list of every export method, filtered through the
 * availability callback into availableCells_. Each row's enabled flag follows whether an image is
 * loaded. refreshAvailableOptions rebuilds the filtered rows and reports whether they changed, and
 * imageLoadedStateChanged updates the flags in both lists in place.
 */
#include "apps/Vellora/menus/ShareMenu.h"

#include "common/QBExport/QBExportMethod.h"
#include "apps/Vellora/strings/VelloraStrings.h"

#include <algorithm>

ShareMenu::ShareMenu(Availability available)
    : available_(std::move(available))
{
}

std::vector<DrawerMenuItem>& ShareMenu::cells()
{
    // This function-local static is built once and shared by every ShareMenu, so a flag written
    // through one menu is what all of them copy.
    static std::vector<DrawerMenuItem> items {
        {QBExportMethodCameraRoll, N_("SAVE TO CAMERA ROLL"), "import-menu-import"},
        {QBExportMethodMail, N_("SEND VIA E-MAIL"), "share-menu-mail"},
        {QBExportMethodFacebook, N_("SHARE TO FACEBOOK"), "share-menu-facebook"},
        {QBExportMethodMessenger, N_("SHARE TO MESSENGER"), "share-menu-messenger"},
        {QBExportMethodTwitter, N_("SHARE TO TWITTER"), "share-menu-twitter"},
        {QBExportMethodTumblr, N_("SHARE TO TUMBLR"), "share-menu-tumblr"},
        {QBExportMethodFlickr, N_("SHARE TO FLICKR"), "share-menu-flickr"},
        {QBExportMethodInstagram, N_("OPEN IN INSTAGRAM"), "share-menu-instagram", true},
        {QBExportMethodOpenIn, N_("OPEN IN ANOTHER APP"), "share-menu-other-apps", true},
    };
    return items;
}

bool ShareMenu::refreshAvailableOptions()
{
    std::vector<DrawerMenuItem> available;
    for (const auto& item : cells()) {
        // An empty callback keeps every row.
        if (!available_ || available_(item.tag))
            available.push_back(item);
    }
    const auto sameRows = [](const DrawerMenuItem& a, const DrawerMenuItem& b) {
        return a.tag == b.tag && a.isEnabled == b.isEnabled;
    };
    // Rows compare by tag and enabled flag only. The four-iterator std::equal also reports a
    // change when the number of rows differs.
    const bool changed = !std::equal(available.begin(), available.end(), availableCells_.begin(),
        availableCells_.end(), sameRows);
    availableCells_ = std::move(available);
    return changed;
}

void ShareMenu::imageLoadedStateChanged(bool loaded)
{
    // The shared list is written too, so a later refresh copies rows that already carry the new
    // flag.
    for (auto& item : cells())
        item.isEnabled = loaded;
    for (auto& item : availableCells_)
        item.isEnabled = loaded;
}
