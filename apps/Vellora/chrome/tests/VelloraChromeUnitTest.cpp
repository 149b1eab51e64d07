// The parts of the chrome that need no display: help pages read into Pango
// markup, and the brush preview's drawing.
#include "apps/Vellora/chrome/VelloraBrushControl.h"
#include "apps/Vellora/chrome/VelloraHelpText.h"

#include <gtest/gtest.h>

#include <pango/pango.h>

TEST(VelloraHelpText, TheSmallMarkdownBecomesPangoMarkup)
{
    struct Case {
        const char* text;
        const char* title;
        const char* markup;
    };
    const Case cases[] = {
        {"# Smooth\nSoftens skin.", "Smooth", "Softens skin."},
        // Lines of a paragraph join; blank lines separate paragraphs.
        {"# T\nOne\ntwo.\n\nThree.", "T", "One two.\n\nThree."},
        {"## How to use\n- Brush\n- Erase\n  where needed", "",
            "<span size=\"large\" weight=\"bold\">How to use</span>\n\n\u2022  Brush\n\u2022  Erase where needed"},
        {"Use **two fingers** to move", "", "Use <b>two fingers</b> to move"},
        // An unpaired marker and markup characters are text.
        {"a ** b & <i>c</i>", "", "a ** b &amp; &lt;i&gt;c&lt;/i&gt;"},
        {"# First\n# Second", "First", "<span size=\"large\" weight=\"bold\">Second</span>"},
        {"\r\n  # Spaced  \r\n\r\n", "Spaced", ""},
    };
    for (const Case& c : cases) {
        const VelloraHelpDocument document = VelloraParseHelpText(c.text);
        EXPECT_EQ(document.title, c.title) << c.text;
        EXPECT_EQ(document.markup, c.markup) << c.text;
        EXPECT_TRUE(pango_parse_markup(document.markup.c_str(), -1, 0, nullptr, nullptr, nullptr, nullptr)) << c.text;
    }
}

TEST(VelloraBrushPreview, TheCircleHasTheBrushsSizeAndStrength)
{
    // SIZE 0 paints half a finger, 1 three fingers.
    EXPECT_DOUBLE_EQ(VelloraBrushControl::diameterForSize(0, 40), 20);
    EXPECT_DOUBLE_EQ(VelloraBrushControl::diameterForSize(1, 40), 120);
    EXPECT_DOUBLE_EQ(VelloraBrushControl::diameterForSize(0.4, 40), 60);

    struct Case {
        double diameter;
        double opacity;
    };
    for (const Case c : {Case {60, 1.0}, Case {100, 0.3}}) {
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 140, 140);
        cairo_t* cr = cairo_create(surface);
        VelloraBrushControl::drawPreview(cr, 140, 140, c.diameter, c.opacity);
        cairo_destroy(cr);
        cairo_surface_flush(surface);
        const unsigned char* data = cairo_image_surface_get_data(surface);
        const int stride = cairo_image_surface_get_stride(surface);
        auto alphaAt = [&](int x, int y) { return data[y * stride + x * 4 + 3] / 255.0; };
        EXPECT_NEAR(alphaAt(70, 70), c.opacity, 0.02) << c.diameter;
        // The outline sits on the brush's edge; outside it nothing is drawn.
        const int edge = 70 + static_cast<int>(c.diameter / 2);
        EXPECT_GT(alphaAt(edge, 70), 0.8) << c.diameter;
        EXPECT_EQ(alphaAt(edge + 4, 70), 0) << c.diameter;
        EXPECT_EQ(alphaAt(2, 2), 0);
        cairo_surface_destroy(surface);
    }
}
