#include "Vellora/menus/ShareMenu.h"

#include "QBExport/QBExportMethod.h"

#include <algorithm>

ShareMenu::ShareMenu(Availability available)
    : available_(std::move(available))
{
}

std::vector<DrawerMenuItem>& ShareMenu::cells()
{
    static std::vector<DrawerMenuItem> items {
        {QBExportMethodCameraRoll, "SAVE TO CAMERA ROLL", "import-menu-import"},
        {QBExportMethodMail, "SEND VIA E-MAIL", "share-menu-mail"},
        {QBExportMethodFacebook, "SHARE TO FACEBOOK", "share-menu-facebook"},
        {QBExportMethodMessenger, "SHARE TO MESSENGER", "share-menu-messenger"},
        {QBExportMethodTwitter, "SHARE TO TWITTER", "share-menu-twitter"},
        {QBExportMethodTumblr, "SHARE TO TUMBLR", "share-menu-tumblr"},
        {QBExportMethodFlickr, "SHARE TO FLICKR", "share-menu-flickr"},
        {QBExportMethodInstagram, "OPEN IN INSTAGRAM", "share-menu-instagram", true},
        {QBExportMethodOpenIn, "OPEN IN ANOTHER APP", "share-menu-other-apps", true},
    };
    return items;
}

bool ShareMenu::refreshAvailableOptions()
{
    std::vector<DrawerMenuItem> available;
    for (const auto& item : cells()) {
        if (!available_ || available_(item.tag))
            available.push_back(item);
    }
    const auto sameRows = [](const DrawerMenuItem& a, const DrawerMenuItem& b) {
        return a.tag == b.tag && a.isEnabled == b.isEnabled;
    };
    const bool changed = !std::equal(available.begin(), available.end(), availableCells_.begin(),
        availableCells_.end(), sameRows);
    availableCells_ = std::move(available);
    return changed;
}

void ShareMenu::imageLoadedStateChanged(bool loaded)
{
    for (auto& item : cells())
        item.isEnabled = loaded;
    for (auto& item : availableCells_)
        item.isEnabled = loaded;
}
