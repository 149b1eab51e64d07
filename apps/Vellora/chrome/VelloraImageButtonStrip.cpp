/*
 * Builds a horizontally scrolling row of image buttons inside a card and keeps at most one of them
 * marked selected. The constructor makes the card, the scroller and the row, then setButtons
 * builds one button per QBImageButtonInfo and tags it with its index. A click goes to onClicked,
 * which reads the tag back from the button, selects it and only then calls the owner's callback.
 * select restyles every button and schedules an idle scroll that centres the selected one after
 * layout has placed it. The strip keeps its own reference to the card and, when destroyed,
 * disconnects its handlers and removes its idle source.
 */
#include "apps/Vellora/chrome/VelloraImageButtonStrip.h"

#include "common/QBKit/base/QBLogger.h"
#include "apps/Vellora/chrome/VelloraChromeStyle.h"
#include "apps/Vellora/strings/VelloraStrings.h"
#include "platform/storage/QBResources.h"

#include <algorithm>
#include <filesystem>

namespace {

// Data key under which each button stores its tag as a pointer-sized integer, read back by
// onClicked.
const char* kTagKey = "vellora-strip-tag";

// An image resource by its file name ("red-eye-grey.png"): its path, or none.
std::optional<std::filesystem::path> imagePath(const std::string& fileName)
{
    // Example: "red-eye-grey.png" is looked up as stem "red-eye-grey" with type "png"; a name
    // without an extension gives an empty type.
    const std::filesystem::path file(fileName);
    std::string type = file.extension().string();
    // extension() includes the leading dot, which the resource lookup does not take.
    if (!type.empty())
        type.erase(0, 1);
    return QBResources::pathForResource(file.stem().string(), type);
}

GtkWidget* imageWidget(const std::string& fileName)
{
    if (const auto path = imagePath(fileName)) {
        // An image scaled to the button's size: a picture would ask for the
        // file's pixel size (the images are drawn for two-times screens) and
        // make the strip twice as tall as its buttons.
        GtkWidget* image = gtk_image_new_from_file(path->c_str());
        gtk_image_set_pixel_size(GTK_IMAGE(image), VelloraImageButtonStrip::kImageSize);
        return image;
    }
    // A missing file still gives a working button: a theme icon at half the image size.
    QBLogWarning("No image %s for a strip button", fileName.c_str());
    GtkWidget* missing = gtk_image_new_from_icon_name("image-missing-symbolic");
    gtk_image_set_pixel_size(GTK_IMAGE(missing), VelloraImageButtonStrip::kImageSize / 2);
    return missing;
}

}  // namespace

VelloraImageButtonStrip::VelloraImageButtonStrip(const std::string& name, const std::vector<QBImageButtonInfo>& buttons,
    Pressed pressed)
    : name_(name), pressed_(std::move(pressed))
{
    card_ = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    // Sinking the floating reference makes the strip an owner of the card, so the card survives
    // being added to and removed from a parent until the destructor's unref.
    g_object_ref_sink(card_);
    gtk_widget_set_name(card_, name.c_str());
    gtk_widget_add_css_class(card_, VelloraChromeStyle::kCard);
    gtk_widget_add_css_class(card_, VelloraChromeStyle::kStrip);

    scroller_ = gtk_scrolled_window_new();
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroller_), GTK_POLICY_AUTOMATIC, GTK_POLICY_NEVER);
    // With natural size propagated, the strip asks to be as wide as its buttons and scrolls only
    // when it is given less room; it never scrolls vertically.
    gtk_scrolled_window_set_propagate_natural_width(GTK_SCROLLED_WINDOW(scroller_), TRUE);
    gtk_scrolled_window_set_propagate_natural_height(GTK_SCROLLED_WINDOW(scroller_), TRUE);
    gtk_widget_set_hexpand(scroller_, TRUE);
    gtk_box_append(GTK_BOX(card_), scroller_);

    // The group role lets assistive technology present the buttons as one set.
    row_ = GTK_WIDGET(g_object_new(GTK_TYPE_BOX, "orientation", GTK_ORIENTATION_HORIZONTAL, "accessible-role",
        GTK_ACCESSIBLE_ROLE_GROUP, nullptr));
    gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(scroller_), row_);
    setButtons(buttons);
}

VelloraImageButtonStrip::~VelloraImageButtonStrip()
{
    // A pending idle scroll would run on a freed strip, so it is removed first.
    if (scrollSource_)
        g_source_remove(scrollSource_);
    // The card may still be held by its parent after this unref, so the click handlers that point
    // at this strip are disconnected first.
    for (GtkWidget* button : buttons_)
        g_signal_handlers_disconnect_by_data(button, this);
    g_object_unref(card_);
}

GtkWidget* VelloraImageButtonStrip::makeButton(int tag, const QBImageButtonInfo& info)
{
    GtkWidget* button = gtk_button_new();
    gtk_widget_add_css_class(button, VelloraChromeStyle::kStripButton);
    // For example, button 3 of strip "palette" is named "palette.3".
    gtk_widget_set_name(button, (name_ + "." + std::to_string(tag)).c_str());
    g_object_set_data(G_OBJECT(button), kTagKey, GINT_TO_POINTER(tag));

    GtkWidget* content = gtk_box_new(GTK_ORIENTATION_VERTICAL, 2);
    GtkWidget* image = imageWidget(info.icon);
    gtk_widget_set_size_request(image, kImageSize, kImageSize);
    gtk_widget_add_css_class(image, VelloraChromeStyle::kStripImage);
    gtk_box_append(GTK_BOX(content), image);
    // The caption is translated only when it is non-empty; an empty caption adds no label at all.
    const std::string caption = info.caption.empty() ? std::string() : _(info.caption.c_str());
    if (!caption.empty()) {
        GtkWidget* label = gtk_label_new(caption.c_str());
        gtk_label_set_ellipsize(GTK_LABEL(label), PANGO_ELLIPSIZE_END);
        // The caption is ellipsized past about nine characters, so one long caption cannot widen
        // its button.
        gtk_label_set_max_width_chars(GTK_LABEL(label), 9);
        gtk_box_append(GTK_BOX(content), label);
    }
    gtk_button_set_child(GTK_BUTTON(button), content);

    // The accessible name wins over the caption; with neither, the button gets no label and no
    // tooltip.
    const std::string spoken = !info.accessibleName.empty() ? _(info.accessibleName.c_str()) : caption;
    if (!spoken.empty()) {
        gtk_accessible_update_property(GTK_ACCESSIBLE(button), GTK_ACCESSIBLE_PROPERTY_LABEL, spoken.c_str(), -1);
        gtk_widget_set_tooltip_text(button, spoken.c_str());
    }
    // The first button has a spacing of its own; a negative spacing becomes 0, and a fractional
    // one is truncated, so 7.8 becomes 7.
    const double spacing = tag == 0 ? info.firstButtonHorizontalSpacing : info.horizontalSpacing;
    gtk_widget_set_margin_start(button, static_cast<int>(std::max(spacing, 0.0)));
    g_signal_connect(button, "clicked", G_CALLBACK(&VelloraImageButtonStrip::onClicked), this);
    return button;
}

void VelloraImageButtonStrip::setButtons(const std::vector<QBImageButtonInfo>& buttons)
{
    // The old buttons lose their handlers before they leave the row, so none can call back during
    // the rebuild.
    for (GtkWidget* button : buttons_) {
        g_signal_handlers_disconnect_by_data(button, this);
        gtk_box_remove(GTK_BOX(row_), button);
    }
    buttons_.clear();
    // infos_ and buttons_ are kept aligned by index, because updateSelection reads both with the
    // same tag.
    infos_ = buttons;
    for (size_t tag = 0; tag < buttons.size(); ++tag) {
        GtkWidget* button = makeButton(static_cast<int>(tag), buttons[tag]);
        gtk_box_append(GTK_BOX(row_), button);
        buttons_.push_back(button);
    }
    // A new set of buttons always starts with none selected; the owner must call select again.
    selected_ = -1;
    updateSelection();
}

GtkWidget* VelloraImageButtonStrip::button(int tag) const
{
    // Any tag out of range, -1 included, gives null rather than indexing past the vector.
    return tag >= 0 && tag < count() ? buttons_[static_cast<size_t>(tag)] : nullptr;
}

void VelloraImageButtonStrip::select(int tag)
{
    // With 5 buttons, select(7) or select(-1) sets selected_ to -1, which clears every button.
    selected_ = tag >= 0 && tag < count() ? tag : -1;
    updateSelection();
    // The scroll waits for idle because the button's bounds are not known until the row is laid
    // out. Only one source is pending at a time, and it scrolls to whatever is selected when it
    // runs.
    if (selected_ >= 0 && !scrollSource_)
        scrollSource_ = g_idle_add(&VelloraImageButtonStrip::onScrollIdle, this);
}

void VelloraImageButtonStrip::updateSelection()
{
    // Each button is rewritten, so a previously selected button loses its class and pressed state
    // here.
    for (int tag = 0; tag < count(); ++tag) {
        GtkWidget* button = buttons_[static_cast<size_t>(tag)];
        const bool selected = tag == selected_;
        if (selected)
            gtk_widget_add_css_class(button, VelloraChromeStyle::kSelected);
        else
            gtk_widget_remove_css_class(button, VelloraChromeStyle::kSelected);
        gtk_accessible_update_state(GTK_ACCESSIBLE(button), GTK_ACCESSIBLE_STATE_PRESSED,
            selected ? GTK_ACCESSIBLE_TRISTATE_TRUE : GTK_ACCESSIBLE_TRISTATE_FALSE, -1);
        // A selected image of its own replaces the image while selected.
        const QBImageButtonInfo& info = infos_[static_cast<size_t>(tag)];
        if (info.selectedIcon.empty())
            continue;
        GtkWidget* content = gtk_button_get_child(GTK_BUTTON(button));
        GtkWidget* image = gtk_widget_get_first_child(content);
        if (GTK_IS_PICTURE(image)) {
            if (const auto path = imagePath(selected ? info.selectedIcon : info.icon))
                gtk_picture_set_filename(GTK_PICTURE(image), path->c_str());
        }
    }
}

void VelloraImageButtonStrip::scrollSelectedToMiddle()
{
    GtkWidget* target = button(selected_);
    if (!target)
        return;
    graphene_rect_t bounds;
    // Bounds are taken relative to the row, the scrolled child, which is the coordinate space of
    // the horizontal adjustment.
    if (!gtk_widget_compute_bounds(target, row_, &bounds))
        return;
    GtkAdjustment* adjustment = gtk_scrolled_window_get_hadjustment(GTK_SCROLLED_WINDOW(scroller_));
    const double page = gtk_adjustment_get_page_size(adjustment);
    // Example: a button at x 300 and 60 wide in a page 200 wide gives 300 + 30 - 100 = 230. With
    // upper 500 the highest value is 300, so the value stays 230. Near the start a negative value
    // clamps to lower, and content narrower than the page clamps to 0.
    const double wanted = bounds.origin.x + bounds.size.width / 2 - page / 2;
    const double highest = gtk_adjustment_get_upper(adjustment) - page;
    gtk_adjustment_set_value(adjustment, std::clamp(wanted, gtk_adjustment_get_lower(adjustment), std::max(highest, 0.0)));
}

gboolean VelloraImageButtonStrip::onScrollIdle(gpointer self)
{
    auto* strip = static_cast<VelloraImageButtonStrip*>(self);
    // The source id is cleared first, so a select made from here on can schedule a new scroll.
    strip->scrollSource_ = 0;
    strip->scrollSelectedToMiddle();
    return G_SOURCE_REMOVE;
}

void VelloraImageButtonStrip::onClicked(GtkButton* button, gpointer self)
{
    auto* strip = static_cast<VelloraImageButtonStrip*>(self);
    // The tag stored by makeButton identifies the button, so one handler serves the whole strip.
    const int tag = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(button), kTagKey));
    strip->select(tag);
    // Last: the owner may replace the strip's buttons in its answer.
    if (strip->pressed_)
        strip->pressed_(tag);
}
