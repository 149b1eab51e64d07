// The colour picker in a real display server, pressed and dragged with the
// real pointer: the box sets saturation and brightness, the slider the hue,
// a press beside the card still takes the nearer mark, setColor() moves the
// marks without reporting, and a colour without hue, saturation and
// brightness leaves the picker as it was and logs why.
#include "common/QBKit/base/QBLogger.h"
#include "apps/Vellora/chrome/VelloraColorPicker.h"

#include "apps/Vellora/gtk/testing/VelloraDisplayTestSupport.h"

#include <adwaita.h>

#include <gtest/gtest.h>

#include <cmath>

namespace {

class VelloraColorPickerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        gtk_init();
        adw_init();
    }

    void SetUp() override
    {
        picker = std::make_unique<VelloraColorPicker>("picker", [this](QBColor color) { reports.push_back(color); });
        window = gtk_window_new();
        gtk_window_set_child(GTK_WINDOW(window), picker->widget());
        gtk_window_present(GTK_WINDOW(window));
        ASSERT_TRUE(VelloraRunMainLoopUntil([&] {
            return gtk_widget_get_mapped(picker->box()) && gtk_widget_get_width(picker->box()) > 100;
        }));
    }

    void TearDown() override
    {
        gtk_window_set_child(GTK_WINDOW(window), nullptr);
        gtk_window_destroy(GTK_WINDOW(window));
        VelloraRunMainLoopUntil([] { return !g_main_context_pending(nullptr); }, 5);
        picker.reset();
    }

    // A point of `widget` at fractions (fx, fy) of its size, in X window coordinates.
    std::pair<int, int> at(GtkWidget* widget, double fx, double fy) const
    {
        graphene_rect_t bounds;
        EXPECT_TRUE(gtk_widget_compute_bounds(widget, window, &bounds));
        double dx = 0, dy = 0;
        gtk_native_get_surface_transform(GTK_NATIVE(window), &dx, &dy);
        return {static_cast<int>(std::lround(bounds.origin.x + bounds.size.width * fx + dx)),
            static_cast<int>(std::lround(bounds.origin.y + bounds.size.height * fy + dy))};
    }

    // Presses at the first point, moves through the others and lets go at the last.
    void drag(const std::vector<std::pair<int, int>>& points)
    {
        const auto xid = VelloraX11WindowOf(GTK_WINDOW(window));
        ASSERT_TRUE(xid);
        const size_t before = reports.size();
        auto move = [&](std::pair<int, int> p) {
            ASSERT_TRUE(VelloraRunCommand({"xdotool", "mousemove", "--window", *xid, std::to_string(p.first),
                std::to_string(p.second)}));
        };
        move(points.front());
        ASSERT_TRUE(VelloraRunCommand({"xdotool", "mousedown", "1"}));
        ASSERT_TRUE(VelloraRunMainLoopUntil([&] { return reports.size() > before; }, 10));
        for (size_t i = 1; i < points.size(); ++i) {
            move(points[i]);
            VelloraRunMainLoopUntil([] { return false; }, 0.05);
        }
        ASSERT_TRUE(VelloraRunCommand({"xdotool", "mouseup", "1"}));
        VelloraRunMainLoopUntil([] { return false; }, 0.1);
    }

    std::unique_ptr<VelloraColorPicker> picker;
    GtkWidget* window = nullptr;
    std::vector<QBColor> reports;
};

TEST_F(VelloraColorPickerTest, TheBoxSetsSaturationAndBrightnessAndTheSliderTheHue)
{
    ASSERT_TRUE(picker->setColor({1, 0, 0, 1}, false));
    EXPECT_TRUE(reports.empty()) << "setColor is not the user's move";

    // Into the box's middle: half saturated, half bright, still red.
    drag({at(picker->box(), 0.5, 0.5)});
    ASSERT_FALSE(reports.empty());
    EXPECT_NEAR(picker->marks().saturation, 0.5, 0.02);
    EXPECT_NEAR(picker->marks().brightness, 0.5, 0.02);
    EXPECT_NEAR(picker->marks().hue, 0, 1e-6);
    EXPECT_NEAR(reports.back().red, 0.5, 0.02);
    EXPECT_NEAR(reports.back().green, 0.25, 0.02);
    EXPECT_EQ(reports.back().alpha, 1);

    // Along the slider and beyond its end: every move reported, ending at
    // the last hue, the box's marks unchanged.
    const size_t before = reports.size();
    drag({at(picker->hueSlider(), 0.2, 0.5), at(picker->hueSlider(), 0.5, 0.5), at(picker->hueSlider(), 1.3, 0.5)});
    EXPECT_GE(reports.size(), before + 2);
    EXPECT_NEAR(picker->marks().hue, 1, 1e-6);
    EXPECT_NEAR(picker->marks().saturation, 0.5, 0.02);
    EXPECT_EQ(reports.back(), picker->color());

    // Beside the card, above the box's right end: the nearer mark, at its edge.
    drag({{at(picker->box(), 0.9, 0).first, at(picker->box(), 0.9, 0).second - 20}});
    EXPECT_NEAR(picker->marks().brightness, 1, 1e-6);
    EXPECT_NEAR(picker->marks().saturation, 0.9, 0.02);
}

TEST_F(VelloraColorPickerTest, AColourWithoutHSBLeavesTheMarksAndSaysSo)
{
    ASSERT_TRUE(picker->setColor({0.2f, 0.4f, 0.6f, 1}, true));
    EXPECT_NEAR(picker->color().blue, 0.6, 1e-5) << "the colour is there at once, the marks follow";
    std::vector<std::string> errors;
    const auto token = QBLogger::sharedLogger().addObserver([&](const QBLogRecord& record) {
        if (record.level == QBLogLevelError)
            errors.push_back(record.message);
    });
    EXPECT_FALSE(picker->setColor({NAN, 0, 0, 1}, false));
    QBLogger::sharedLogger().removeObserver(token);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].rfind("Could not set color, error converting to HSB: ", 0), 0u) << errors[0];
    EXPECT_NEAR(picker->color().green, 0.4, 1e-5);
    EXPECT_TRUE(reports.empty());
}

}  // namespace
