#pragma once
// A horizontal strip of image buttons, one of which is selected (or none): a
// palette of colours, a catalogue of looks. Each button shows its image, and
// its caption under it when it has one; the selected one wears a border (or
// its selected image), is scrolled to the middle and is announced as pressed.
// Buttons take keyboard focus (Tab into the strip, arrows along it, Enter or
// Space to press) and carry their accessible names.
//
// Widget names: the card is named after the strip, its buttons
// "<strip>.<tag>" (a button's tag is its index), so UI tests find them.
#include "common/QBKit/tools/QBImageButtonInfo.h"

#include <gtk/gtk.h>

#include <functional>
#include <string>
#include <vector>

class VelloraImageButtonStrip {
public:
    static constexpr int kImageSize = 44;  // points

    using Pressed = std::function<void(int tag)>;

    // `pressed` is called for a button the user presses (after it is selected).
    VelloraImageButtonStrip(const std::string& name, const std::vector<QBImageButtonInfo>& buttons, Pressed pressed);
    ~VelloraImageButtonStrip();
    VelloraImageButtonStrip(const VelloraImageButtonStrip&) = delete;
    VelloraImageButtonStrip& operator=(const VelloraImageButtonStrip&) = delete;

    // The card that holds the strip (the strip's own widget name).
    GtkWidget* widget() const { return card_; }
    void setButtons(const std::vector<QBImageButtonInfo>& buttons);
    int count() const { return static_cast<int>(buttons_.size()); }
    GtkWidget* button(int tag) const;
    // Selects `tag` alone and scrolls it to the middle; any other tag
    // deselects every button.
    void select(int tag);
    int selected() const { return selected_; }

private:
    GtkWidget* makeButton(int tag, const QBImageButtonInfo& info);
    void updateSelection();
    void scrollSelectedToMiddle();
    static void onClicked(GtkButton* button, gpointer self);
    static gboolean onScrollIdle(gpointer self);

    std::string name_;
    Pressed pressed_;
    GtkWidget* card_ = nullptr;
    GtkWidget* scroller_ = nullptr;
    GtkWidget* row_ = nullptr;
    std::vector<GtkWidget*> buttons_;
    std::vector<QBImageButtonInfo> infos_;
    int selected_ = -1;
    guint scrollSource_ = 0;
};
