/*
 * Checks the colour constants and colour arithmetic of the theme. The first tests pin the spectrum
 * and the contrast formula. The later ones build on them: translucent layers are flattened with
 * over, and the result is measured with contrast against smallTextContrast. A changed colour or
 * opacity can therefore fail here even though no function changed.
 */
#include "VuzavoVuzeraz/Shell/Theme.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using vuzavo::RGB;
using vuzavo::Theme;

TEST(Theme, SpectrumRGBRunsFromMagentaThroughVioletToCyan) {
    struct Case {
        double t;
        RGB expected;
    };
    // Positions outside 0 to 1 are clamped to the nearer end, and a NaN gives magenta instead of
    // spreading into the channels. The values 0.25 and 0.75 lie halfway between two stops, so they
    // test the blending and not just the stops themselves.
    const Case cases[] = {
        {-1, Theme::magenta},      {0, Theme::magenta},
        {0.25, {0.78, 0.34, 0.9}}, {0.5, Theme::violet},
        {0.75, {0.39, 0.64, 1.0}}, {1, Theme::cyan},
        {2, Theme::cyan},          {std::numeric_limits<double>::quiet_NaN(), Theme::magenta},
    };
    for (const Case& c : cases) {
        const RGB got = Theme::spectrumRGB(c.t);
        EXPECT_NEAR(got.r, c.expected.r, 1e-9) << "t=" << c.t;
        EXPECT_NEAR(got.g, c.expected.g, 1e-9) << "t=" << c.t;
        EXPECT_NEAR(got.b, c.expected.b, 1e-9) << "t=" << c.t;
    }
}

TEST(Theme, GradientsRunCyanVioletMagentaInTheirDirections) {
    // The stops run from cyan to magenta, the reverse of spectrumRGB, where 0 is magenta. Code
    // that uses both must flip the position.
    const auto& stops = Theme::spectrum();
    ASSERT_EQ(stops.size(), 3u);
    EXPECT_EQ(stops[0], (vuzavo::GradientStop{0.0, Theme::cyan}));
    EXPECT_EQ(stops[1], (vuzavo::GradientStop{0.5, Theme::violet}));
    EXPECT_EQ(stops[2], (vuzavo::GradientStop{1.0, Theme::magenta}));

    const auto& line = Theme::spectrumLine();
    EXPECT_EQ(line.stops, stops);
    EXPECT_EQ(line.startY, line.endY); // horizontal
    EXPECT_LT(line.startX, line.endX);

    const auto& diagonal = Theme::spectrumDiagonal();
    EXPECT_EQ(diagonal.stops, stops);
    EXPECT_EQ(diagonal.startX, 0);
    EXPECT_EQ(diagonal.startY, 0);
    EXPECT_EQ(diagonal.endX, 1);
    EXPECT_EQ(diagonal.endY, 1);
}

TEST(Theme, ContrastFollowsTheWcagDefinition) {
    // The ratio is (lighter + 0.05) / (darker + 0.05) on relative luminance, so white on black
    // gives 1.05 / 0.05 = 21. Swapping the arguments must not change it, and a colour on itself
    // gives 1.
    EXPECT_NEAR(Theme::contrast(Theme::white, RGB{0, 0, 0}), 21, 1e-9);
    EXPECT_NEAR(Theme::contrast(RGB{0, 0, 0}, Theme::white), 21, 1e-9);
    EXPECT_NEAR(Theme::contrast(Theme::cyan, Theme::cyan), 1, 1e-9);
    // #777777 on white: the well-known 4.48 : 1.
    EXPECT_NEAR(Theme::contrast(RGB{0x77 / 255.0, 0x77 / 255.0, 0x77 / 255.0}, Theme::white), 4.48, 0.01);
    // Blending works directly on the stored channel values: 0.5 * 1 + 0.5 * 0 = 0.5, with no
    // conversion to linear light.
    const RGB half = Theme::over(Theme::white, 0.5, RGB{0, 0, 0});
    EXPECT_NEAR(half.r, 0.5, 1e-9);
}

// Every colour the screens draw small text in, on every ground it may sit on, reads at 4.5 : 1.
TEST(Theme, SmallTextReadsOnEveryGround) {
    struct Ground {
        const char* name;
        RGB colour;
    };
    // Contrast needs an opaque ground, so each wash or card is flattened onto what lies beneath it
    // first. A new surface that carries small text needs a row here.
    const Ground grounds[] = {
        {"night", Theme::night},
        {"a card on night", Theme::over(Theme::white, 0.09, Theme::night)},
        {"a sheet under its violet sheen", Theme::over(Theme::violet, 0.22, Theme::sheetFill)},
        {"the side panel under its wash", Theme::over(Theme::violet, 0.16, Theme::panelFill)},
        {"a hovered card on the side panel", Theme::brightestGround()},
        {"the rail under its wash", Theme::over(Theme::violet, 0.16, Theme::night)},
        {"a caption's backing over the swirl", Theme::over(Theme::panelFill, Theme::captionBacking, Theme::swirlGround())},
    };
    struct Ink {
        const char* name;
        RGB colour;
        double opacity;
    };
    // The legibleOn inks are adjusted against the brightest ground only, yet are tested on all of
    // them, which checks that one adjusted colour serves everywhere. The unchecked row multiplies
    // two opacities because its text is dimmed inside a row that is itself dimmed.
    const Ink inks[] = {
        {"secondary text", Theme::white, Theme::secondaryText},
        {"white captions", Theme::white, 0.6},
        {"cyan captions", Theme::cyan, 0.75},
        {"amber notes", Theme::amber, 0.9},
        {"mint figures", Theme::mint, 0.7},
        {"cyan as text", Theme::legibleOn(Theme::cyan, Theme::brightestGround()), 1},
        {"violet as text", Theme::legibleOn(Theme::violet, Theme::brightestGround()), 1},
        {"magenta as text", Theme::legibleOn(Theme::magenta, Theme::brightestGround()), 1},
        {"blue as text", Theme::legibleOn(Theme::blue, Theme::brightestGround()), 1},
        {"cyan totals and sheet captions", Theme::cyan, 0.9},
        {"amber sheet captions", Theme::amber, 0.95},
        {"the hottest reading as text", Theme::legibleOn(RGB{1.0, 0.27, 0.33}, Theme::brightestGround()), 1},
        {"detail text", Theme::white, Theme::detailText},
        {"an unchecked row's counts", Theme::white, Theme::dimmedRow * Theme::dimmedRowText},
        {"a caption with nothing to count", Theme::white, Theme::idleCaption},
    };
    for (const Ground& ground : grounds) {
        for (const Ink& ink : inks) {
            // A translucent ink takes on some of its ground, so the colour that reaches the eye
            // differs from ground to ground and must be blended before it is measured.
            const RGB shown = Theme::over(ink.colour, ink.opacity, ground.colour);
            // All 7 * 15 = 105 pairs are checked. A failure does not stop the loop, so one run
            // names every pair that is too faint.
            EXPECT_GE(Theme::contrast(shown, ground.colour), Theme::smallTextContrast)
                << ink.name << " on " << ground.name;
        }
    }
    // A glowing card on a sheet's panel is lighter than any ground above; its details and the
    // cyan of a shared value read on it too.
    const RGB glowing =
        Theme::over(Theme::white, 0.09, Theme::over(Theme::white, 0.045, Theme::over(Theme::violet, 0.22, Theme::sheetFill)));
    EXPECT_GE(Theme::contrast(Theme::over(Theme::white, Theme::detailText, glowing), glowing), Theme::smallTextContrast);
    EXPECT_GE(Theme::contrast(Theme::cyan, glowing), Theme::smallTextContrast);
    // Without its backing a caption near the swirl would not read.
    EXPECT_LT(Theme::contrast(Theme::over(Theme::white, Theme::idleCaption, Theme::swirlGround()), Theme::swirlGround()),
              Theme::smallTextContrast);
    // The old secondary whites did not.
    EXPECT_LT(Theme::contrast(Theme::over(Theme::white, 0.45, Theme::brightestGround()), Theme::brightestGround()),
              Theme::smallTextContrast);
}

TEST(Theme, LegibleOnLightensOnlyAsFarAsNeeded) {
    // Cyan already reads on night and is kept; violet does not and moves toward white, keeping
    // more blue than red.
    EXPECT_EQ(Theme::legibleOn(Theme::cyan, Theme::night), Theme::cyan);
    const RGB violet = Theme::legibleOn(Theme::violet, Theme::brightestGround());
    EXPECT_GE(Theme::contrast(violet, Theme::brightestGround()), Theme::smallTextContrast);
    // The upper bound stops legibleOn from simply returning white: with a threshold of 4.5 the
    // result has to stay below 4.8.
    EXPECT_LT(Theme::contrast(violet, Theme::brightestGround()), Theme::smallTextContrast + 0.3);
    // More blue than red shows that the lightened colour still has a violet tint, since in white
    // the two would be equal.
    EXPECT_GT(violet.b, violet.r);
}
