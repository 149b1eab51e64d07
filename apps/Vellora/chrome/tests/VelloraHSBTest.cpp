// Hue, saturation and brightness of the colour picker: the conversions both
// ways, the marks a grey or black keeps, and the colours that have none.
#include "apps/Vellora/chrome/VelloraHSB.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(VelloraHSB, ColoursAndTheirMarksRoundTrip)
{
    struct Case {
        QBColor color;
        VelloraHSB hsb;
    };
    // Hue is a fraction of a turn, so cyan is 3/6. In the last case brightness is the largest
    // channel, 0.6, and chroma is 0.6 - 0.2 = 0.4, giving saturation 0.4 / 0.6 = 2/3. With blue
    // largest, hue is (4 + (0.2 - 0.4) / 0.4) / 6 = 3.5 / 6 = 7/12.
    const Case cases[] = {
        {{1, 0, 0, 1}, {0, 1, 1}},
        {{1, 1, 0, 1}, {1 / 6.0, 1, 1}},
        {{0, 1, 0, 1}, {2 / 6.0, 1, 1}},
        {{0, 0.5f, 0.5f, 1}, {3 / 6.0, 1, 0.5}},
        {{0, 0, 1, 1}, {4 / 6.0, 1, 1}},
        {{1, 0, 1, 1}, {5 / 6.0, 1, 1}},
        {{1, 0.84f, 0.78f, 1}, {(0.84 - 0.78) / 0.22 / 6, 0.22, 1}},  // a light skin tone
        {{0.5f, 0, 0, 1}, {0, 1, 0.5}},
        {{0.2f, 0.4f, 0.6f, 1}, {7 / 12.0, 2 / 3.0, 0.6}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.color.red << " " << c.color.green << " " << c.color.blue);
        const auto hsb = VelloraHSBFromColor(c.color);
        // The result is tested as a boolean and then dereferenced, so an empty result must end the
        // case here.
        ASSERT_TRUE(hsb);
        EXPECT_NEAR(hsb->hue, c.hsb.hue, 1e-5);
        EXPECT_NEAR(hsb->saturation, c.hsb.saturation, 1e-5);
        EXPECT_NEAR(hsb->brightness, c.hsb.brightness, 1e-5);
        const QBColor back = VelloraColorFromHSB(*hsb);
        EXPECT_NEAR(back.red, c.color.red, 1e-5);
        EXPECT_NEAR(back.green, c.color.green, 1e-5);
        EXPECT_NEAR(back.blue, c.color.blue, 1e-5);
        // The HSB value carries no alpha, so the colour built back from it is expected to be
        // opaque.
        EXPECT_EQ(back.alpha, 1);
    }
    // Every colour of a coarse grid comes back as itself.
    for (int r = 0; r <= 4; ++r)
        for (int g = 0; g <= 4; ++g)
            for (int b = 0; b <= 4; ++b) {
                // The steps of 0.25 give 125 colours. They include the greys and black, whose hue
                // or saturation the colour cannot fix, and each must still come back as itself.
                const QBColor color {r / 4.0f, g / 4.0f, b / 4.0f, 1};
                // Every grid component is finite and within 0 to 1, so the conversion is expected
                // to give a result here.
                const QBColor back = VelloraColorFromHSB(*VelloraHSBFromColor(color));
                EXPECT_NEAR(back.red, color.red, 1e-5);
                EXPECT_NEAR(back.green, color.green, 1e-5);
                EXPECT_NEAR(back.blue, color.blue, 1e-5);
            }
}

TEST(VelloraHSB, AGreyKeepsTheHueAndBlackKeepsTheSaturationTheyHad)
{
    // These marks supply the hue and saturation that a colour cannot fix by itself.
    const VelloraHSB marks {0.3, 0.7, 0.9};
    // A grey has zero chroma, so its hue comes from the marks while its saturation is computed as
    // 0.
    const auto grey = VelloraHSBFromColor({0.5f, 0.5f, 0.5f, 1}, marks);
    ASSERT_TRUE(grey);
    EXPECT_DOUBLE_EQ(grey->hue, 0.3);
    EXPECT_DOUBLE_EQ(grey->saturation, 0);
    EXPECT_DOUBLE_EQ(grey->brightness, 0.5);
    // Black has brightness 0, which leaves saturation undefined as well as hue, so both come from
    // the marks.
    const auto black = VelloraHSBFromColor({0, 0, 0, 1}, marks);
    ASSERT_TRUE(black);
    EXPECT_DOUBLE_EQ(black->hue, 0.3);
    EXPECT_DOUBLE_EQ(black->saturation, 0.7);
    EXPECT_DOUBLE_EQ(black->brightness, 0);
}

TEST(VelloraHSB, AColourWithoutHueSaturationAndBrightnessHasNone)
{
    // NaN, infinity, a component above 1 and one below 0 each give an empty result.
    const QBColor cases[] = {
        {NAN, 0, 0, 1}, {0, INFINITY, 0, 1}, {1.5f, 0, 0, 1}, {0, 0, -0.2f, 1},
    };
    for (const QBColor& color : cases)
        EXPECT_FALSE(VelloraHSBFromColor(color)) << color.red << " " << color.green << " " << color.blue;
    // Out-of-range marks are brought into range, not passed on.
    EXPECT_EQ(VelloraColorFromHSB({1.4, 2, 0.5}), (QBColor {0.5f, 0, 0, 1}));
    // Saturation -1 is raised to 0 and brightness 2 is lowered to 1, which gives white whatever
    // the hue.
    EXPECT_EQ(VelloraColorFromHSB({-0.3, -1, 2}), (QBColor {1, 1, 1, 1}));
}
