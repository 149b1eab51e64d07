/*
 * Fills and runs the share popover. The constructor builds the fixed parts and registers refresh()
 * to run each time the menu button opens it; refresh() feeds the ShareMenu model the loaded state,
 * rebuilds the model's rows when the model reports a change or the list is still empty, then
 * updates the before-and-after action. A chosen row has its frame measured, the menu closes, and
 * hooks_.chosen runs on the next main-loop turn unless the view was destroyed first.
 */
#include "apps/Vellora/app/VelloraShareMenuView.h"

#include "apps/Vellora/chrome/VelloraChromeStyle.h"
#include "apps/Vellora/session/VelloraState.h"

#include "common/QBExport/QBExportMethod.h"
#include "common/QBKit/app/QBMainThread.h"
#include "apps/Vellora/strings/VelloraStrings.h"


#include <map>

namespace {

constexpr const char* kTagKey = "share-menu-tag";
constexpr const char* kSaveBeforeAfterAction = "save-before-after-as";

// A row: the icon, the title and, where the window has a shortcut for it, the keys.
GtkWidget* rowContent(const char* icon, const char* title, const char* accelerator)
{
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 12);
    gtk_widget_set_margin_start(box, 6);
    gtk_widget_set_margin_end(box, 6);
    gtk_widget_set_margin_top(box, 6);
    gtk_widget_set_margin_bottom(box, 6);
    gtk_box_append(GTK_BOX(box), gtk_image_new_from_icon_name(icon));
    GtkWidget* label = gtk_label_new(title);
    gtk_label_set_xalign(GTK_LABEL(label), 0);
    gtk_widget_set_hexpand(label, TRUE);
    gtk_box_append(GTK_BOX(box), label);
    if (accelerator) {
        guint key = 0;
        GdkModifierType modifiers = GdkModifierType(0);
        // An accelerator string GTK cannot parse leaves the row without a key hint.
        if (gtk_accelerator_parse(accelerator, &key, &modifiers)) {
            char* keys = gtk_accelerator_get_label(key, modifiers);
            GtkWidget* hint = gtk_label_new(keys);
            g_free(keys);
            // Worded by the toolkit in the user's language, not by the string table.
            gtk_widget_set_name(hint, "accelerator");
            gtk_widget_add_css_class(hint, "dim-label");
            gtk_widget_set_margin_start(hint, 12);
            gtk_box_append(GTK_BOX(box), hint);
        }
    }
    return box;
}

}  // namespace

// Item names not in the table, the services among them, get "send-to-symbolic".
const char* VelloraShareMenuView::iconNameFor(const std::string& baseName)
{
    static const std::map<std::string, const char*> icons {
        {"import-menu-import", "folder-pictures-symbolic"},
        {"share-menu-mail", "mail-send-symbolic"},
        {"share-menu-other-apps", "document-open-symbolic"},
        {"share-menu-instagram", "camera-photo-symbolic"},
    };
    const auto found = icons.find(baseName);
    // The services share one icon: the desktop's themes have none of theirs.
    return found == icons.end() ? "send-to-symbolic" : found->second;
}

std::string VelloraShareMenuView::rowName(unsigned long tag)
{
    return "shareMenuItem." + std::to_string(tag);
}

// hooks_ is declared before model_, so it is moved in before model_ is built from
// hooks_.available.
VelloraShareMenuView::VelloraShareMenuView(GtkMenuButton* button, GtkWidget* coordinates, Hooks hooks)
    : button_(button), coordinates_(coordinates), hooks_(std::move(hooks)), model_(hooks_.available)
{
    if (!hooks_.imageChanged)
        hooks_.imageChanged = [] { return VelloraState::currentState()->changed; };
    popover_ = gtk_popover_new();
    // Takes ownership of the floating reference, so the popover outlives the menu button's hold on
    // it until the destructor's unref.
    g_object_ref_sink(popover_);
    gtk_widget_set_name(popover_, "shareMenu");
    gtk_popover_set_position(popover(), GTK_POS_BOTTOM);
    VelloraChromeStyle::fitPopoverToDisplay(popover(), gtk_widget_get_display(GTK_WIDGET(button)));

    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 6);
    GtkWidget* header = gtk_label_new(_(ShareMenu::headerTitle()));
    gtk_widget_set_name(header, "shareMenuHeader");
    gtk_widget_add_css_class(header, "heading");
    gtk_label_set_xalign(GTK_LABEL(header), 0);
    gtk_widget_set_margin_start(header, 12);
    gtk_widget_set_margin_top(header, 6);
    gtk_box_append(GTK_BOX(box), header);

    list_ = gtk_list_box_new();
    gtk_widget_set_name(list_, "shareMenuList");
    gtk_list_box_set_selection_mode(list(), GTK_SELECTION_NONE);
    gtk_widget_add_css_class(list_, "navigation-sidebar");
    g_signal_connect(list_, "row-activated", G_CALLBACK(+[](GtkListBox*, GtkListBoxRow* row, gpointer self) {
        static_cast<VelloraShareMenuView*>(self)->rowActivated(row);
    }), this);
    gtk_box_append(GTK_BOX(box), list_);
    gtk_box_append(GTK_BOX(box), gtk_separator_new(GTK_ORIENTATION_HORIZONTAL));

    // Not part of the model: "Save As…" is the window's action (enabled with a
    // photograph); the window closes the menu when it runs.
    GtkWidget* extras = gtk_list_box_new();
    gtk_widget_set_name(extras, "shareMenuExtras");
    gtk_list_box_set_selection_mode(GTK_LIST_BOX(extras), GTK_SELECTION_NONE);
    gtk_widget_add_css_class(extras, "navigation-sidebar");
    GtkWidget* saveAs = gtk_list_box_row_new();
    gtk_widget_set_name(saveAs, "shareMenuSaveAs");
    gtk_list_box_row_set_child(GTK_LIST_BOX_ROW(saveAs),
        rowContent("document-save-as-symbolic", _("Save As\u2026"), "<Control><Shift>s"));
    gtk_actionable_set_action_name(GTK_ACTIONABLE(saveAs), "win.save-as");
    gtk_list_box_append(GTK_LIST_BOX(extras), saveAs);
    saveBeforeAfter_ = gtk_list_box_row_new();
    gtk_widget_set_name(saveBeforeAfter_, "shareMenuSaveBeforeAfterAs");
    gtk_list_box_row_set_child(GTK_LIST_BOX_ROW(saveBeforeAfter_),
        rowContent("view-dual-symbolic", _("Save Before and After As\u2026"), nullptr));
    gtk_actionable_set_action_name(GTK_ACTIONABLE(saveBeforeAfter_), (std::string("win.") + kSaveBeforeAfterAction).c_str());
    gtk_list_box_append(GTK_LIST_BOX(extras), saveBeforeAfter_);
    gtk_box_append(GTK_BOX(box), extras);

    gtk_popover_set_child(popover(), box);
    gtk_menu_button_set_popover(button_, popover_);
    // Called each time the menu is about to open.
    gtk_menu_button_set_create_popup_func(button_,
        [](GtkMenuButton*, gpointer self) { static_cast<VelloraShareMenuView*>(self)->refresh(); }, this, nullptr);
}

// Clearing the flag and destroying alive_ expires the weak pointers held by posted callbacks,
// which then do nothing.
VelloraShareMenuView::~VelloraShareMenuView()
{
    *alive_ = false;
    g_signal_handlers_disconnect_by_data(list_, this);
    g_object_unref(popover_);
}

void VelloraShareMenuView::refresh()
{
    // The loaded state first: the refresh compares whether rows can be chosen, too.
    model_.imageLoadedStateChanged(hooks_.imageLoaded && hooks_.imageLoaded());
    // The empty-list test makes the first open build the rows even if the model reports no change.
    if (model_.refreshAvailableOptions() || !gtk_widget_get_first_child(list_))
        rebuildRows();
    refreshBeforeAfter();
}

void VelloraShareMenuView::refreshBeforeAfter()
{
    // False whenever imageLoaded is unset or reports no photograph; imageChanged is called only
    // after that.
    const bool changed = hooks_.imageLoaded && hooks_.imageLoaded() && hooks_.imageChanged();
    // The row follows the action's enabled state (GtkActionable).
    GtkRoot* root = gtk_widget_get_root(GTK_WIDGET(button_));
    GAction* action = root && G_IS_ACTION_MAP(root)
        ? g_action_map_lookup_action(G_ACTION_MAP(root), kSaveBeforeAfterAction) : nullptr;
    // Only a GSimpleAction on the window can be toggled; with no such action the row's state is
    // left as is.
    if (action && G_IS_SIMPLE_ACTION(action))
        g_simple_action_set_enabled(G_SIMPLE_ACTION(action), changed);
    gtk_widget_set_tooltip_text(saveBeforeAfter_,
        changed ? nullptr : _("Available once the photograph has been changed"));
}

void VelloraShareMenuView::rebuildRows()
{
    while (GtkWidget* child = gtk_widget_get_first_child(list_))
        gtk_list_box_remove(list(), child);
    for (const DrawerMenuItem& item : model_.availableCells()) {
        GtkWidget* row = gtk_list_box_row_new();
        gtk_widget_set_name(row, rowName(item.tag).c_str());
        g_object_set_data(G_OBJECT(row), kTagKey, GUINT_TO_POINTER(static_cast<guint>(item.tag)));
        // Only the camera-roll item shows the Control+S hint.
        const char* accelerator = item.tag == QBExportMethodCameraRoll ? "<Control>s" : nullptr;
        gtk_list_box_row_set_child(GTK_LIST_BOX_ROW(row),
            rowContent(iconNameFor(item.icon), _(item.name.c_str()), accelerator));
        gtk_widget_set_sensitive(row, item.isEnabled);
        gtk_list_box_append(list(), row);
    }
}

// Finds the row by its widget name in a linear walk over the list.
GtkWidget* VelloraShareMenuView::row(unsigned long tag) const
{
    const std::string name = rowName(tag);
    for (GtkWidget* child = gtk_widget_get_first_child(list_); child; child = gtk_widget_get_next_sibling(child)) {
        if (name == gtk_widget_get_name(child))
            return child;
    }
    return nullptr;
}

void VelloraShareMenuView::close()
{
    gtk_menu_button_popdown(button_);
}

void VelloraShareMenuView::rowActivated(GtkListBoxRow* row)
{
    const unsigned long tag = GPOINTER_TO_UINT(g_object_get_data(G_OBJECT(row), kTagKey));
    // Measured while the menu is still open; the export points there.
    const QBRect frame = frameOf(GTK_WIDGET(row)).value_or(QBRect::null());
    close();
    // The weak pointer, not this, decides whether the callback may run: a view destroyed before
    // the next turn is never touched.
    QBMainThread::post([alive = std::weak_ptr<bool>(alive_), this, tag, frame] {
        if (!alive.expired() && hooks_.chosen)
            hooks_.chosen(tag, frame);
    });
}

std::optional<QBRect> VelloraShareMenuView::frameOf(GtkWidget* row) const
{
    // Only a row that has been laid out has a place.
    if (!coordinates_ || !gtk_widget_get_mapped(row) || !gtk_widget_get_mapped(coordinates_)
        || gtk_widget_get_width(row) <= 0)
        return std::nullopt;
    graphene_rect_t bounds;
    if (!gtk_widget_compute_bounds(row, popover_, &bounds))
        return std::nullopt;
    // The popover's surface sits at a position of its own relative to the
    // window's surface; each native's widget origin is inset in its surface
    // (shadows, the arrow).
    GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(popover_));
    GtkNative* window = gtk_widget_get_native(coordinates_);
    if (!surface || !GDK_IS_POPUP(surface) || !window)
        return std::nullopt;
    double popoverInsetX = 0, popoverInsetY = 0, windowInsetX = 0, windowInsetY = 0;
    gtk_native_get_surface_transform(GTK_NATIVE(popover_), &popoverInsetX, &popoverInsetY);
    gtk_native_get_surface_transform(window, &windowInsetX, &windowInsetY);
    // Row origin in the popover, plus the popover's inset, plus the popup's position relative to
    // the parent surface, minus the window's inset; e.g. 10 + 8 + 300 − 0 = 318 in the window's
    // widget space.
    const graphene_point_t inWindow = GRAPHENE_POINT_INIT(
        static_cast<float>(bounds.origin.x + popoverInsetX + gdk_popup_get_position_x(GDK_POPUP(surface)) - windowInsetX),
        static_cast<float>(bounds.origin.y + popoverInsetY + gdk_popup_get_position_y(GDK_POPUP(surface)) - windowInsetY));
    graphene_point_t inTarget;
    // The last step maps from the window widget to the coordinate widget with GTK's own transform.
    if (!gtk_widget_compute_point(GTK_WIDGET(window), coordinates_, &inWindow, &inTarget))
        return std::nullopt;
    // The size is the row's size in the popover, untransformed.
    return QBRect {inTarget.x, inTarget.y, bounds.size.width, bounds.size.height};
}
