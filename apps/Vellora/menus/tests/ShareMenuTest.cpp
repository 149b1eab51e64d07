#include "apps/Vellora/menus/ShareMenu.h"

#include "common/QBExport/QBExportMethod.h"

#include <gtest/gtest.h>

#include <set>

namespace {

std::vector<unsigned long> tags(const std::vector<DrawerMenuItem>& items)
{
    std::vector<unsigned long> result;
    for (const auto& item : items)
        result.push_back(item.tag);
    return result;
}

}  // namespace

TEST(ShareMenu, ItemsKeepTheirOrderAndShowOnlyWhatCanBeDone)
{
    std::set<unsigned long> available {QBExportMethodCameraRoll, QBExportMethodOpenIn};
    ShareMenu menu([&](unsigned long method) { return available.count(method) > 0; });

    EXPECT_EQ(tags(ShareMenu::cells()), (std::vector<unsigned long> {6, 5, 0, 1, 2, 3, 4, 7, 8}));
    EXPECT_TRUE(menu.refreshAvailableOptions());
    EXPECT_EQ(tags(menu.availableCells()), (std::vector<unsigned long> {6, 8}));
    // Nothing changed: the view keeps its rows.
    EXPECT_FALSE(menu.refreshAvailableOptions());

    // A mail program installed while the application runs appears at the next opening, in its place.
    available.insert(QBExportMethodMail);
    EXPECT_TRUE(menu.refreshAvailableOptions());
    EXPECT_EQ(tags(menu.availableCells()), (std::vector<unsigned long> {6, 5, 8}));
}

TEST(ShareMenu, NothingCanBeChosenWithoutAPhotograph)
{
    ShareMenu menu([](unsigned long) { return true; });
    menu.refreshAvailableOptions();
    menu.imageLoadedStateChanged(false);
    for (const auto& item : menu.availableCells())
        EXPECT_FALSE(item.isEnabled) << item.name;
    // The item lists are shared: a menu made later sees the same state.
    ShareMenu other([](unsigned long) { return true; });
    other.refreshAvailableOptions();
    EXPECT_FALSE(other.availableCells().front().isEnabled);

    menu.imageLoadedStateChanged(true);
    for (const auto& item : menu.availableCells())
        EXPECT_TRUE(item.isEnabled) << item.name;
    EXPECT_EQ(ShareMenu::cells()[7].disabledIcon, "share-menu-instagram-disabled");
    EXPECT_TRUE(ShareMenu::cells()[0].disabledIcon.empty());
}
