#include "VuzavoVuzeraz/Cleanup/Views/CleanupScreen.h"

#include <gtest/gtest.h>

using namespace vuzavo;

TEST(CleanupScreen, GeometryLeavesTheSidePanelItsWidth) {
    auto wide = CleanupScreen::geometry({1000, 700});
    EXPECT_DOUBLE_EQ(wide.stageWidth, 580);
    EXPECT_EQ(wide.centre, QPointF(290, 350));
    EXPECT_DOUBLE_EQ(wide.reach, std::sqrt(1000.0 * 1000 + 700 * 700));
    EXPECT_DOUBLE_EQ(wide.eyeRadius, 580 * 0.5 * 0.93 * 0.36);
    auto narrow = CleanupScreen::geometry({400, 700});
    EXPECT_DOUBLE_EQ(narrow.stageWidth, 0);
    EXPECT_DOUBLE_EQ(narrow.eyeRadius, 0);
}

TEST(CleanupScreen, DebrisSourcesFollowTheTargetsTheirFramesAndTheList) {
    std::map<std::string, QRectF> frames{
        {"__list", QRectF(600, 100, 380, 400)}, {"caches", QRectF(600, 150, 380, 60)}, // inside the list
        {"logs", QRectF(600, -200, 380, 60)},                                          // scrolled above it
        {"npm", QRectF(600, 900, 380, 60)},                                            // below it
        {"tall", QRectF(600, -50, 380, 600)},                                          // taller than the list
    };
    std::map<std::string, std::vector<double>> bursts{{"caches", {1, 0.5}}};
    auto sources = CleanupScreen::debrisSources({"caches", "gone", "logs", "npm", "tall"}, frames, 3.9, bursts);
    ASSERT_EQ(sources.size(), 4u);
    EXPECT_EQ(sources[0].frame, QRectF(600, 150, 380, 60));
    EXPECT_DOUBLE_EQ(sources[0].delay, 0.25);
    EXPECT_EQ(sources[0].weights, (std::vector<double>{1, 0.5}));
    // "gone" never reported a frame: no source, but the later targets keep their own index.
    EXPECT_EQ(sources[1].frame, QRectF(600, 100, 380, 60));
    EXPECT_DOUBLE_EQ(sources[1].delay, 3.9 * 0.62 * 2 / 5 + 0.25);
    EXPECT_TRUE(sources[1].weights.empty());
    EXPECT_EQ(sources[2].frame, QRectF(600, 440, 380, 60));
    EXPECT_EQ(sources[3].frame, QRectF(600, -50, 380, 600));

    // Two targets over 3.9 s burst at 0.25 s and 1.459 s; without a list nothing is moved.
    auto two = CleanupScreen::debrisSources(
        {"logs", "npm"}, {{"logs", QRectF(0, -200, 10, 10)}, {"npm", QRectF(0, 900, 10, 10)}}, 3.9, {});
    ASSERT_EQ(two.size(), 2u);
    EXPECT_DOUBLE_EQ(two[1].delay, 1.459);
    EXPECT_EQ(two[0].frame.top(), -200);
    EXPECT_TRUE(CleanupScreen::debrisSources({}, frames, 3.9, bursts).empty());
}
