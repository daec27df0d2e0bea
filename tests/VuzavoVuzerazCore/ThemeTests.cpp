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
