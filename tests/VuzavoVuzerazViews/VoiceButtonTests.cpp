/*
 * Checks the voice button against a real voice player that plays through fake audio, so no sound
 * device is involved. Each stage writes one clip to a temporary folder, and scheduler time moves
 * only when a test advances it. Playing a clip and advancing the scheduler sets the shared meter
 * level, from which the bar heights follow while the button speaks. The meter is shared across
 * tests, so a level left by one test is still there for the next.
 */
#include "DaziruPlatform/UserDefaults.h"
#include "VuzavoVuzeraz/Effects/SoundEngine.h"
#include "VuzavoVuzeraz/Effects/Views/VoiceButton.h"
#include "VuzavoVuzeraz/Effects/VoicePlayer.h"
#include "VuzavoVuzeraz/Shell/Views/Paint.h"
#include "VuzavoVuzeraz/Testing/TestScheduler.h"
#include "tests/Support/TempDir.h"
#include "tests/VuzavoVuzerazCore/FakeVoice.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

using namespace vuzavo;

namespace {

// The player is declared last, so it is destroyed before the scheduler, defaults and sound engine
// it was given. It is a pointer so that it can be built after the clip file exists.
struct Stage {
    Stage() {
        folder.writeFile("Voice/scan_1.wav");
        voice = std::make_unique<VoicePlayer>(defaults, scheduler, sound, std::make_unique<test::FakeAudio>(scheduler),
                                              (folder / "Voice").string());
    }
    daziru::test::TempDir folder;
    TestScheduler scheduler;
    daziru::platform::MemoryDefaults defaults;
    SoundEngine sound{scheduler, {}};
    std::unique_ptr<VoicePlayer> voice;
};

} // namespace

TEST(VoiceButton, FollowsTheMuteAndTheSpokenLevel) {
    Stage stage;
    VoiceButton button(stage.voice.get());
    EXPECT_EQ(button.size(), QSize(58, 26));
    EXPECT_EQ(button.symbol(), "speaker.wave.2.fill");
    EXPECT_EQ(button.helpKey(), "voice.mute");

    // At rest the bars are 3-point stubs whatever the meter still holds.
    VoiceMeter::shared().level = 0.9;
    for (int i = 0; i < 4; ++i) EXPECT_DOUBLE_EQ(button.currentBarHeight(i), 3);

    stage.voice->play("scan", "t");
    stage.scheduler.advance(0.05); // metered: level 0.34
    ASSERT_TRUE(button.isSpeaking());
    double tallest = 0;
    for (int i = 0; i < 4; ++i) tallest = std::max(tallest, button.currentBarHeight(i));
    // The bounds are 3.374 and 6.74: a bar adds between a tenth and the whole of 11 points times
    // the level to its 3-point stub.
    EXPECT_GT(tallest, 3 + 0.34 * 1.1 - 1e-9);
    EXPECT_LE(tallest, 3 + 0.34 * 11 + 1e-9);

    // A click while speaking mutes, stops the clip and brings the bars to rest.
    button.click();
    EXPECT_TRUE(stage.voice->isMuted());
    EXPECT_FALSE(button.isSpeaking());
    EXPECT_EQ(button.symbol(), "speaker.slash.fill");
    EXPECT_EQ(button.helpKey(), "voice.unmute");
    for (int i = 0; i < 4; ++i) EXPECT_DOUBLE_EQ(button.currentBarHeight(i), 3);
    button.click();
    EXPECT_FALSE(stage.voice->isMuted());
}

TEST(VoiceButton, BarsSwingBetweenTheirBoundsOutOfPhase) {
    double lowest = 100, highest = 0;
    // Steps of a millisecond are fine enough for the sampled extremes to come within 0.001 of 4.1
    // and 14.
    for (double s = 0; s < 2; s += 0.001) {
        for (int i = 0; i < 4; ++i) {
            double h = VoiceButton::barHeight(i, 1, s);
            lowest = std::min(lowest, h);
            highest = std::max(highest, h);
        }
    }
    EXPECT_NEAR(lowest, 3 + 1.1, 1e-3);
    EXPECT_NEAR(highest, 14, 1e-3); // the frame's full height
    EXPECT_NE(VoiceButton::barHeight(0, 1, 0.3), VoiceButton::barHeight(1, 1, 0.3));
    EXPECT_DOUBLE_EQ(VoiceButton::barHeight(2, 0, 0.3), 3);
}

// The capsule at rest, speaking and muted, four times enlarged, for review by eye.
TEST(VoiceButton, ReviewPicture) {
    Stage stage;
    VoiceButton button(stage.voice.get());
    // Each 70 by 34 slot holds the 58 by 26 button with margins of 6 and 4, giving 840 by 136
    // pixels.
    QImage sheet(QSize(3 * 70, 34) * 4, QImage::Format_ARGB32_Premultiplied);
    sheet.fill(paint::colour(Theme::night));
    QPainter p(&sheet);
    p.scale(4, 4);
    auto settle = [] { // the eases run on real timers
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 350) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    };
    auto shoot = [&](int slot) {
        // Without the window background flag, the sheet's night fill stays visible around the
        // capsule.
        button.render(&p, QPoint(6 + slot * 70, 4), QRegion(), QWidget::DrawChildren);
    };
    shoot(0);
    stage.voice->play("scan", "t");
    stage.scheduler.advance(0.05);
    // Set after the advance, which meters the clip and would overwrite it; settling runs only Qt
    // events, not the scheduler.
    VoiceMeter::shared().level = 0.8;
    settle();
    shoot(1);
    button.click();
    settle();
    shoot(2);
    p.end();
    QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/../review/effects");
    QDir().mkpath(folder);
    ASSERT_TRUE(sheet.save(folder + QStringLiteral("/voice-button.png")));
}
