// A tip balloon in a real display server without a compositor (Xvfb), pressed
// with the real pointer: nothing black around it, and the press that closes
// it still reaches the control under the pointer.
#include "apps/Vellora/chrome/VelloraChromeStyle.h"
#include "apps/Vellora/chrome/VelloraTipBalloon.h"

#include "apps/Vellora/gtk/testing/VelloraDisplayTestSupport.h"

#include <adwaita.h>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

// The window holds two buttons side by side. Each button's clicks are counted, so a test can tell
// where a real press landed.
class VelloraTipBalloonTest : public ::testing::Test {
protected:
    // GTK and libadwaita are initialised once for the whole suite, before any widget is made.
    static void SetUpTestSuite()
    {
        gtk_init();
        adw_init();
    }

    void SetUp() override
    {
        window = gtk_window_new();
        VelloraChromeStyle::installOn(gtk_widget_get_display(window));
        GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 80);
        // The row sits at the bottom centre with a 40-pixel margin, which keeps both buttons away
        // from the window's edges.
        gtk_widget_set_valign(row, GTK_ALIGN_END);
        gtk_widget_set_halign(row, GTK_ALIGN_CENTER);
        gtk_widget_set_margin_bottom(row, 40);
        anchor = gtk_button_new_with_label("Undo");
        other = gtk_button_new_with_label("Redo");
        for (GtkWidget* button : {anchor, other}) {
            gtk_box_append(GTK_BOX(row), button);
            // The unary plus turns the captureless lambda into a plain function pointer for
            // G_CALLBACK. The fixture is passed as the user data.
            g_signal_connect(button, "clicked", G_CALLBACK(+[](GtkButton* pressed, gpointer self) {
                auto* test = static_cast<VelloraTipBalloonTest*>(self);
                // Any button other than the anchor is counted as the other one.
                ++(GTK_WIDGET(pressed) == test->anchor ? test->anchorClicks : test->otherClicks);
            }), this);
        }
        gtk_window_set_child(GTK_WINDOW(window), row);
        gtk_window_set_default_size(GTK_WINDOW(window), 640, 400);
        gtk_window_present(GTK_WINDOW(window));
        // Once the second button is mapped, the window is on screen and laid out.
        ASSERT_TRUE(VelloraRunMainLoopUntil([&] { return gtk_widget_get_mapped(other); }));
    }

    void TearDown() override
    {
        // The balloon is destroyed first, while the anchor it was built on still exists.
        balloon.reset();
        gtk_window_destroy(GTK_WINDOW(window));
        // Pending events are drained, with a limit of 5, so nothing from this test reaches the
        // next one.
        VelloraRunMainLoopUntil([] { return !g_main_context_pending(nullptr); }, 5);
    }

    void showBalloon()
    {
        balloon = std::make_unique<VelloraTipBalloon>(anchor, "Tip: undo or redo\nyour recent changes", QBSize{182, 55});
        // A popover is laid out only after it is mapped, so a label width above 0 means the layout
        // is done.
        ASSERT_TRUE(VelloraRunMainLoopUntil([&] {
            return gtk_widget_get_mapped(GTK_WIDGET(balloon->popover())) && gtk_widget_get_width(label()) > 0;
        }, 10));
        // The condition is never true, so this only runs the loop for 0.3 to let the balloon be
        // drawn.
        VelloraRunMainLoopUntil([] { return false; }, 0.3);  // drawn
    }

    GtkWidget* label() const { return gtk_popover_get_child(balloon->popover()); }

    // Where a native's surface lies in the window's X window (the balloon's
    // popup is placed relative to it).
    std::pair<double, double> surfaceOrigin(GtkWidget* native) const
    {
        // A popover's surface is a popup whose position is relative to its parent's surface. The
        // window's own surface is not a popup and counts as 0, 0.
        GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(native));
        if (GDK_IS_POPUP(surface))
            return {gdk_popup_get_position_x(GDK_POPUP(surface)), gdk_popup_get_position_y(GDK_POPUP(surface))};
        return {0, 0};
    }
    // A widget's middle in the window's X window coordinates.
    std::pair<int, int> middle(GtkWidget* widget) const
    {
        // The widget's bounds in its native are shifted by that native's surface transform, the
        // margin around its content, and then by the popup offset.
        GtkWidget* native = GTK_WIDGET(gtk_widget_get_native(widget));
        graphene_rect_t bounds;
        EXPECT_TRUE(gtk_widget_compute_bounds(widget, native, &bounds));
        double dx = 0, dy = 0;
        gtk_native_get_surface_transform(GTK_NATIVE(native), &dx, &dy);
        const auto [ox, oy] = surfaceOrigin(native);
        // The centre is rounded to a whole pixel, because xdotool takes integer coordinates.
        return {static_cast<int>(std::lround(ox + bounds.origin.x + bounds.size.width / 2 + dx)),
            static_cast<int>(std::lround(oy + bounds.origin.y + bounds.size.height / 2 + dy))};
    }

    GtkWidget* window = nullptr;
    GtkWidget* anchor = nullptr;
    GtkWidget* other = nullptr;
    int anchorClicks = 0;
    int otherClicks = 0;
    std::unique_ptr<VelloraTipBalloon> balloon;
};

TEST_F(VelloraTipBalloonTest, WithoutACompositorTheBalloonHasNoBlackAroundIt)
{
    // With a compositor, the popup is blended and the opaque case this test checks does not apply.
    if (!VelloraChromeStyle::popupsNeedOpaque(gtk_widget_get_display(window)))
        GTEST_SKIP() << "a compositor blends popups here";
    showBalloon();
    EXPECT_FALSE(gtk_popover_get_has_arrow(balloon->popover()));

    // The popup's whole surface as it is on the screen, less the text itself.
    GtkWidget* popover = GTK_WIDGET(balloon->popover());
    const auto xid = VelloraX11WindowOf(GTK_WINDOW(window));
    ASSERT_TRUE(xid);
    const auto geometry = VelloraWindowGeometryOf(*xid);
    ASSERT_TRUE(geometry);
    const cv::Mat screen = VelloraScreenshot();
    ASSERT_FALSE(screen.empty());
    GdkSurface* popup = gtk_native_get_surface(GTK_NATIVE(popover));
    const auto [ox, oy] = surfaceOrigin(popover);
    // The popup's area on the screen is the X window's position plus the popup's offset, with the
    // surface's own size.
    const cv::Rect surface(geometry->x + static_cast<int>(ox), geometry->y + static_cast<int>(oy),
        gdk_surface_get_width(popup), gdk_surface_get_height(popup));
    // The intersection equals the rectangle only if the whole surface lies on the screen.
    // Otherwise the reads below would fall outside the image.
    ASSERT_EQ(surface & cv::Rect(0, 0, screen.cols, screen.rows), surface);
    graphene_rect_t text;
    ASSERT_TRUE(gtk_widget_compute_bounds(label(), popover, &text));
    double px = 0, py = 0;
    gtk_native_get_surface_transform(GTK_NATIVE(popover), &px, &py);
    // The label's bounds are moved into surface coordinates by the popover's surface transform.
    // Rounding the size up keeps partly covered pixels in the text area.
    const cv::Rect textRect(static_cast<int>(text.origin.x + px), static_cast<int>(text.origin.y + py),
        static_cast<int>(std::ceil(text.size.width)), static_cast<int>(std::ceil(text.size.height)));

    int black = 0, amber = 0, around = 0;
    for (int y = 0; y < surface.height; ++y)
        for (int x = 0; x < surface.width; ++x) {
            // The glyphs themselves are dark, so the text area is left out of both counts.
            if (textRect.contains({x, y}))
                continue;
            // The screenshot is indexed by row then column, and its channels are in blue, green,
            // red order.
            const cv::Vec3b bgr = screen.at<cv::Vec3b>(surface.y + y, surface.x + x);
            ++around;
            black += bgr[0] < 48 && bgr[1] < 48 && bgr[2] < 48;
            // Each channel must lie within 12 of the balloon's colour, with bgr[2] as red.
            amber += std::abs(bgr[2] - 0xf5) < 12 && std::abs(bgr[1] - 0xb3) < 12 && std::abs(bgr[0] - 0x42) < 12;
        }
    // Without this check, an empty sample would let both equalities below pass with zero.
    ASSERT_GT(around, 0);
    EXPECT_EQ(black, 0) << "of " << around << " pixels around the text";
    EXPECT_EQ(amber, around) << "the balloon's colour reaches its edges";
}

TEST_F(VelloraTipBalloonTest, APressClosesTheBalloonAndStillReachesTheControlUnderIt)
{
    struct Case {
        const char* what;
        int anchorClicks;
        int otherClicks;
    };
    const Case cases[] = {
        {"another control", 0, 1},
        {"the anchor", 1, 0},
        {"the balloon", 0, 0},  // a press on the tip is only for the tip
    };
    for (const Case& c : cases) {
        anchorClicks = otherClicks = 0;
        showBalloon();
        // The target is chosen by the case's name. The label stands for the balloon itself.
        GtkWidget* target = std::string(c.what) == "the balloon" ? label()
            : std::string(c.what) == "the anchor"                 ? anchor
                                                                  : other;
        const auto [x, y] = middle(target);
        const auto xid = VelloraX11WindowOf(GTK_WINDOW(window));
        ASSERT_TRUE(xid);
        // With --window, the coordinates are relative to the X window, which is why middle returns
        // window coordinates. Button 1 is clicked there.
        ASSERT_TRUE(VelloraRunCommand({"xdotool", "mousemove", "--window", *xid, std::to_string(x), std::to_string(y),
            "click", "1"}));
        // In all three cases the press must close the balloon.
        EXPECT_TRUE(VelloraRunMainLoopUntil([&] { return !balloon->isOpen(); }, 10)) << c.what;
        // The extra 0.2 lets a click signal from the same press arrive before the counts are
        // checked.
        VelloraRunMainLoopUntil([] { return false; }, 0.2);
        EXPECT_EQ(anchorClicks, c.anchorClicks) << c.what;
        EXPECT_EQ(otherClicks, c.otherClicks) << c.what;
        // Each case builds a new balloon from scratch.
        balloon.reset();
    }
}

}  // namespace
