#include "DaziruPlatform/Environment.h"
#include "DaziruPlatform/Log.h"
#include "DaziruPlatform/UserDefaults.h"
#include "VuzavoVuzeraz/Effects/SoundEngine.h"
#include "VuzavoVuzeraz/Effects/VoicePlayer.h"
#include "VuzavoVuzeraz/Frame/AppLifecycle.h"
#include "VuzavoVuzeraz/Frame/Views/SystemPresence.h"
#include "VuzavoVuzeraz/Monitor/MonitorModel.h"
#include "VuzavoVuzeraz/Monitor/Views/IconArtist.h"
#include "VuzavoVuzeraz/Testing/TestScheduler.h"

#include <QApplication>
#include <QSystemTrayIcon>

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <numbers>

using namespace vuzavo;

namespace {

bool isCyan(QRgb pixel) { return qBlue(pixel) > 200 && qGreen(pixel) > 180 && qRed(pixel) < 120; }

} // namespace

TEST(IconArtist, DrawsTheIconWithAnOptionalProgressRing) {
    QImage plain = IconArtist::dockIcon(std::nullopt);
    EXPECT_EQ(plain.size(), QSize(512, 512));
    EXPECT_EQ(qAlpha(plain.pixel(10, 10)), 0);    // outside the rounded body
    EXPECT_EQ(qAlpha(plain.pixel(256, 60)), 255); // inside it
    EXPECT_FALSE(isCyan(plain.pixel(310, 256)));  // the core disc, no ring

    // Half done: the arc runs clockwise from the top to the bottom, over the right side.
    QImage half = IconArtist::dockIcon(0.5);
    EXPECT_TRUE(isCyan(half.pixel(256, 202)));
    EXPECT_TRUE(isCyan(half.pixel(310, 256)));
    EXPECT_FALSE(isCyan(half.pixel(202, 256)));
    QImage full = IconArtist::dockIcon(3);
    EXPECT_TRUE(isCyan(full.pixel(202, 256)));
    QImage none = IconArtist::dockIcon(std::numeric_limits<double>::quiet_NaN()); // drawn as 0: a short arc
    EXPECT_FALSE(isCyan(none.pixel(310, 256)));
    EXPECT_EQ(IconArtist::dockIcon(std::nullopt, 2).size(), QSize(1024, 1024));

    // The glyph has three-fold symmetry.
    QImage glyph = IconArtist::menuBarGlyph(0, Qt::black, 4);
    QImage turned = IconArtist::menuBarGlyph(2 * std::numbers::pi / 3, Qt::black, 4);
    int differing = 0;
    for (int y = 0; y < glyph.height(); ++y) {
        for (int x = 0; x < glyph.width(); ++x)
            differing += std::abs(qAlpha(glyph.pixel(x, y)) - qAlpha(turned.pixel(x, y))) > 40;
    }
    EXPECT_LT(differing, 4);
}

TEST(SystemPresence, WithoutATrayItLogsOnceAndStillShowsTheScanProgress) {
    daziru::platform::EnvironmentOverride env(std::map<std::string, std::string>{});
    daziru::platform::LogCapture log;
    TestScheduler scheduler;
    daziru::platform::MemoryDefaults defaults;
    SoundEngine sound(scheduler, {});
    VoicePlayer voice(defaults, scheduler, sound, nullptr, {});
    MonitorModel monitor(defaults);
    AppLifecycle lifecycle(scheduler, sound, voice, monitor);
    SystemPresence presence(scheduler, lifecycle);
    ASSERT_FALSE(QSystemTrayIcon::isSystemTrayAvailable()); // offscreen: no tray
    log.clear();

    presence.start();
    presence.start();
    EXPECT_EQ(log.linesStartingWith("menubar: ").size(), 1u);
    EXPECT_FALSE(presence.hasTrayItem());
    EXPECT_FALSE(QApplication::windowIcon().isNull());
    scheduler.advance(1);
    EXPECT_EQ(scheduler.pendingTimers(), 0u); // quiet: no glyph timer

    struct Step {
        ScanPhase phase;
        double progress;
        int step;
        int draws;
    };
    const std::vector<Step> steps = {
        {ScanPhase::scanning, 0.010, 0, 1}, {ScanPhase::scanning, 0.020, 0, 1},
        {ScanPhase::scanning, 0.025, 1, 2}, {ScanPhase::scanning, 1.0, 40, 3},
        {ScanPhase::scanning, 7.0, 40, 3},  {ScanPhase::done, 1.0, -1, 4},
        {ScanPhase::clean, 0, -1, 4},       {ScanPhase::scanning, std::nan(""), 0, 5},
    };
    for (const Step& step : steps) {
        presence.update(step.phase, step.progress);
        EXPECT_EQ(presence.phase(), step.phase);
        EXPECT_EQ(presence.lastProgressStep(), step.step) << step.progress;
        EXPECT_EQ(presence.iconDraws(), step.draws) << step.progress;
    }
}
