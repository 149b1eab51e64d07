/*
 * Shows one help page at a time over the overlay. show() finds the page's .md text and optional
 * .webm video, in directory_ or, when none was given, in the bundled help resources, parses the
 * text into a title and markup, builds the page and fades it in. hide() fades it out with taps
 * turned off, then remove() takes it off and the observer hears last. page_ set means a page is
 * up; closing_ marks the fade-out so a second hide does nothing.
 */
#include "apps/Vellora/chrome/VelloraHelpPage.h"

#include "common/QBKit/base/QBLogger.h"
#include "apps/Vellora/chrome/VelloraChromeStyle.h"
#include "apps/Vellora/chrome/VelloraHelpText.h"
#include "platform/storage/QBResources.h"
#include "apps/Vellora/strings/VelloraStrings.h"

#include <adwaita.h>

#include <fstream>
#include <sstream>
#include <system_error>

namespace {

// A path only if a regular file is there; an error such as no such path counts as missing, with no
// exception thrown.
std::optional<std::filesystem::path> existingFile(const std::filesystem::path& path)
{
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error))
        return std::nullopt;
    return path;
}

}  // namespace

VelloraHelpPage::VelloraHelpPage(GtkOverlay* overlay, std::filesystem::path directory, Observer observer)
    : overlay_(overlay), directory_(std::move(directory)), observer_(std::move(observer))
{
}

VelloraHelpPage::~VelloraHelpPage()
{
    // Stops the fade first, since its steps and done callback use page_ and this object.
    fade_.stop();
    if (page_)
        gtk_overlay_remove_overlay(overlay_, page_);
}

std::optional<std::filesystem::path> VelloraHelpPage::pageFile(const std::string& name, const std::string& type) const
{
    // Without a directory the page comes from the bundled resources under help/; with one, only
    // from there, as name.type.
    if (directory_.empty())
        return QBResources::pathForResource("help/" + name, type);
    return existingFile(directory_ / (name + "." + type));
}

std::optional<std::filesystem::path> VelloraHelpPage::textPath(const std::string& name) const
{
    return pageFile(name, "md");
}

std::optional<std::filesystem::path> VelloraHelpPage::videoPath(const std::string& name) const
{
    return pageFile(name, "webm");
}

bool VelloraHelpPage::show(const std::string& name, double duration, const cv::Mat& backdrop)
{
    // Refuses while a page is up, including one still fading out, and for an empty name.
    if (page_ || name.empty())
        return false;
    const auto path = textPath(name);
    std::ifstream file;
    if (path)
        file.open(*path, std::ios::binary);
    std::ostringstream text;
    // An unopened stream fails this test too, so a missing path, a file that will not open and a
    // failed read each log and show nothing.
    if (!file || !(text << file.rdbuf())) {
        QBLogWarning("No help page named %s", name.c_str());
        return false;
    }
    const VelloraHelpDocument document = VelloraParseHelpText(text.str());
    // Without a .webm of the same name the body holds only the text.
    page_ = buildPage(document.title, document.markup, videoPath(name), backdrop);
    gtk_overlay_add_overlay(overlay_, page_);
    closing_ = false;
    // Added transparent; willAppear gets the same duration as the fade-in that follows.
    gtk_widget_set_opacity(page_, 0);
    if (observer_.willAppear)
        observer_.willAppear(duration);
    fade_.start(page_, 0, 1, duration, [this](double value) { gtk_widget_set_opacity(page_, value); });
    return true;
}

void VelloraHelpPage::hide(double duration)
{
    // Does nothing without a page or while one is already fading out.
    if (!page_ || closing_)
        return;
    closing_ = true;
    // The page takes no more taps while it fades.
    gtk_widget_set_can_target(page_, FALSE);
    // Fades down from the opacity now, so a hide during the fade-in starts from where that had got
    // to.
    const double from = gtk_widget_get_opacity(page_);
    fade_.start(page_, from, 0, duration, [this](double value) { gtk_widget_set_opacity(page_, value); },
        [this, duration] {
            remove();
            // The function is copied before the call, so it stays alive even if the call destroys
            // this object.
            auto didDisappear = observer_.didDisappear;
            // Last: the observer may end the chrome that owns this page.
            if (didDisappear)
                didDisappear(duration);
        });
}

void VelloraHelpPage::remove()
{
    if (!page_)
        return;
    gtk_overlay_remove_overlay(overlay_, page_);
    // Clearing page_ and closing_ lets show() put up the next page.
    page_ = nullptr;
    closing_ = false;
}

GtkWidget* VelloraHelpPage::buildPage(const std::string& title, const std::string& markup,
    const std::optional<std::filesystem::path>& video, const cv::Mat& backdrop)
{
    GtkWidget* page = gtk_overlay_new();
    gtk_widget_set_name(page, kPage);
    // Only a non-empty 4-channel 8-bit image becomes a picture; its row step is passed as the
    // stride, so padded rows are read right.
    if (backdrop.type() == CV_8UC4 && !backdrop.empty()) {
        // g_bytes_new copies the pixels, so the texture does not depend on backdrop's buffer.
        GBytes* bytes = g_bytes_new(backdrop.data, backdrop.step[0] * backdrop.rows);
        GdkTexture* texture = gdk_memory_texture_new(
            backdrop.cols, backdrop.rows, GDK_MEMORY_R8G8B8A8, bytes, backdrop.step[0]);
        // The texture and then the picture hold their own references, so ours are dropped at once.
        g_bytes_unref(bytes);
        GtkWidget* picture = gtk_picture_new_for_paintable(GDK_PAINTABLE(texture));
        g_object_unref(texture);
        gtk_widget_set_name(picture, kBackdrop);
        // FILL stretches the backdrop over the whole page, whatever its aspect.
        gtk_picture_set_content_fit(GTK_PICTURE(picture), GTK_CONTENT_FIT_FILL);
        gtk_picture_set_can_shrink(GTK_PICTURE(picture), TRUE);
        gtk_widget_set_can_target(picture, FALSE);
        gtk_overlay_set_child(GTK_OVERLAY(page), picture);
    }

    GtkWidget* scrim = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_widget_set_name(scrim, "helpScrim");
    gtk_widget_add_css_class(scrim, VelloraChromeStyle::kHelpScrim);
    // Only with no backdrop at all does the scrim get the opaque style class.
    if (backdrop.empty())
        gtk_widget_add_css_class(scrim, "opaque");
    gtk_widget_set_hexpand(scrim, TRUE);
    gtk_widget_set_vexpand(scrim, TRUE);
    // The scrim's click gesture can close the page; onScrimPressed leaves out presses on the card.
    GtkGesture* tap = gtk_gesture_click_new();
    g_signal_connect(tap, "pressed", G_CALLBACK(&VelloraHelpPage::onScrimPressed), this);
    gtk_widget_add_controller(scrim, GTK_EVENT_CONTROLLER(tap));

    GtkWidget* clamp = adw_clamp_new();
    // The card is at most 600 points wide, with 16 points kept clear at the sides and 24 at top
    // and bottom.
    adw_clamp_set_maximum_size(ADW_CLAMP(clamp), 600);
    gtk_widget_set_valign(clamp, GTK_ALIGN_CENTER);
    gtk_widget_set_vexpand(clamp, TRUE);
    gtk_widget_set_margin_start(clamp, 16);
    gtk_widget_set_margin_end(clamp, 16);
    gtk_widget_set_margin_top(clamp, 24);
    gtk_widget_set_margin_bottom(clamp, 24);
    gtk_box_append(GTK_BOX(scrim), clamp);

    GtkWidget* card = gtk_box_new(GTK_ORIENTATION_VERTICAL, 14);
    gtk_widget_add_css_class(card, VelloraChromeStyle::kHelpCard);
    adw_clamp_set_child(ADW_CLAMP(clamp), card);

    GtkWidget* header = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 12);
    GtkWidget* titleLabel = gtk_label_new(title.c_str());
    gtk_widget_set_name(titleLabel, kTitle);
    gtk_widget_add_css_class(titleLabel, VelloraChromeStyle::kHelpTitle);
    gtk_label_set_xalign(GTK_LABEL(titleLabel), 0);
    gtk_label_set_wrap(GTK_LABEL(titleLabel), TRUE);
    gtk_widget_set_hexpand(titleLabel, TRUE);
    gtk_box_append(GTK_BOX(header), titleLabel);
    GtkWidget* close = gtk_button_new_from_icon_name("window-close-symbolic");
    gtk_widget_set_name(close, kClose);
    gtk_widget_add_css_class(close, VelloraChromeStyle::kRoundButton);
    gtk_widget_set_valign(close, GTK_ALIGN_START);
    gtk_widget_set_tooltip_text(close, _("Close"));
    // The close icon and the Got it button both call hide() with kCloseDuration.
    g_signal_connect(close, "clicked", G_CALLBACK(&VelloraHelpPage::onCloseClicked), this);
    gtk_box_append(GTK_BOX(header), close);
    gtk_box_append(GTK_BOX(card), header);

    GtkWidget* body = gtk_box_new(GTK_ORIENTATION_VERTICAL, 16);
    if (video) {
        GtkWidget* player = gtk_video_new_for_filename(video->c_str());
        gtk_widget_set_name(player, kVideo);
        // The video plays at once and loops, at least 240 points tall.
        gtk_video_set_autoplay(GTK_VIDEO(player), TRUE);
        gtk_video_set_loop(GTK_VIDEO(player), TRUE);
        gtk_widget_set_size_request(player, -1, 240);
        gtk_box_append(GTK_BOX(body), player);
    }
    GtkWidget* text = gtk_label_new(nullptr);
    // The parsed text is set as Pango markup, not as plain text.
    gtk_label_set_markup(GTK_LABEL(text), markup.c_str());
    gtk_widget_set_name(text, kText);
    gtk_widget_add_css_class(text, VelloraChromeStyle::kHelpText);
    gtk_label_set_wrap(GTK_LABEL(text), TRUE);
    gtk_label_set_xalign(GTK_LABEL(text), 0);
    gtk_label_set_yalign(GTK_LABEL(text), 0);
    gtk_box_append(GTK_BOX(body), text);

    GtkWidget* scroller = gtk_scrolled_window_new();
    gtk_widget_set_name(scroller, kScroller);
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroller), GTK_POLICY_NEVER, GTK_POLICY_AUTOMATIC);
    // A page longer than the card says so: a scroll bar that stays, and the
    // text fading out at the edge where more follows.
    gtk_scrolled_window_set_overlay_scrolling(GTK_SCROLLED_WINDOW(scroller), FALSE);
    // The scroller takes the body's natural height up to 460 points and scrolls past that;
    // horizontally it never scrolls, so the text wraps.
    gtk_scrolled_window_set_propagate_natural_height(GTK_SCROLLED_WINDOW(scroller), TRUE);
    gtk_scrolled_window_set_max_content_height(GTK_SCROLLED_WINDOW(scroller), 460);
    gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(scroller), body);
    gtk_widget_set_vexpand(scroller, TRUE);
    gtk_box_append(GTK_BOX(card), scroller);

    GtkWidget* done = gtk_button_new_with_label(_("Got it"));
    gtk_widget_set_name(done, kDone);
    gtk_widget_add_css_class(done, VelloraChromeStyle::kRoundButton);
    gtk_widget_add_css_class(done, VelloraChromeStyle::kAcceptButton);
    gtk_widget_set_halign(done, GTK_ALIGN_END);
    gtk_widget_set_size_request(done, 120, 48);
    g_signal_connect(done, "clicked", G_CALLBACK(&VelloraHelpPage::onCloseClicked), this);
    gtk_box_append(GTK_BOX(card), done);

    gtk_overlay_add_overlay(GTK_OVERLAY(page), scrim);
    // The scrim sizes the page when there is no picture under it.
    gtk_overlay_set_measure_overlay(GTK_OVERLAY(page), scrim, TRUE);
    return page;
}

void VelloraHelpPage::onCloseClicked(GtkButton*, gpointer self)
{
    static_cast<VelloraHelpPage*>(self)->hide(kCloseDuration);
}

void VelloraHelpPage::onScrimPressed(GtkGestureClick* gesture, int, double x, double y, gpointer self)
{
    // Only a tap on the dimmed area closes; taps on the card are its own.
    GtkWidget* scrim = gtk_event_controller_get_widget(GTK_EVENT_CONTROLLER(gesture));
    // gtk_widget_pick finds the deepest widget under the tap; the scrim itself or the clamp (its
    // only child, seen in the margins around the card) means the tap missed the card.
    GtkWidget* picked = gtk_widget_pick(scrim, x, y, GTK_PICK_DEFAULT);
    GtkWidget* clamp = gtk_widget_get_first_child(scrim);
    if (picked == scrim || picked == clamp)
        static_cast<VelloraHelpPage*>(self)->hide(kCloseDuration);
}
