#include "DaziruPlatform/Environment.h"
#include "DaziruPlatform/Log.h"
#include "VuzavoVuzeraz/Effects/DaziruClock.h"
#include "VuzavoVuzeraz/Effects/Motion.h"
#include "VuzavoVuzeraz/Effects/PointerState.h"
#include "VuzavoVuzeraz/Effects/Views/BackdropView.h"
#include "VuzavoVuzeraz/Effects/Views/BootSequence.h"
#include "VuzavoVuzeraz/Effects/Views/DaziruRenderer.h"
#include "VuzavoVuzeraz/Effects/Views/DaziruView.h"
#include "VuzavoVuzeraz/Effects/Views/DebrisOverlay.h"
#include "VuzavoVuzeraz/Effects/Views/ShockRipple.h"
#include "VuzavoVuzeraz/Testing/TestScheduler.h"
#include "VuzavoVuzeraz/Frame/Views/IconExport.h"
#include "tests/Support/TempDir.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

using namespace vuzavo;
using daziru::platform::EnvironmentOverride;

TEST(BackdropView, DotsEvery28PointsFrom14AndNoneOnTinyBackdrops) {
    EXPECT_EQ(BackdropView::dotCentres({28, 28}), std::vector<QPointF>{QPointF(14, 14)});
    EXPECT_TRUE(BackdropView::dotCentres({14, 300}).empty());
    EXPECT_TRUE(BackdropView::dotCentres({300, 14}).empty());
    EXPECT_EQ(BackdropView::dotCentres({57, 43}).size(), 4u); // x 14, 42; y 14, 42

    // The clouds glide there and back in 16 s each way.
    BackdropView view;
    EXPECT_DOUBLE_EQ(view.driftAt(0), 0);
    EXPECT_DOUBLE_EQ(view.driftAt(8), 0.5);
    EXPECT_DOUBLE_EQ(view.driftAt(16), 1);
    EXPECT_DOUBLE_EQ(view.driftAt(24), 0.5);
    EXPECT_DOUBLE_EQ(view.driftAt(32), 0);
}

TEST(BootSequence, LinesTypeThemselvesWithABlinkingCursorUnlessCalm) {
    QString text = QStringLiteral("Calibrating");
    // Line 1 starts at 1.30 s and types 34 characters a second.
    auto before = BootSequence::lineLook(text, 1, 1.2, false);
    EXPECT_EQ(before.text, QString());
    EXPECT_FALSE(before.promptShown);
    EXPECT_FALSE(before.cursor);
    auto typing = BootSequence::lineLook(text, 1, 1.30 + 5.0 / 34 + 0.001, false);
    EXPECT_EQ(typing.text, QStringLiteral("Calib"));
    EXPECT_TRUE(typing.promptShown);
    EXPECT_FALSE(typing.checkShown);
    EXPECT_EQ(typing.cursor, int(std::floor(8 * (1.30 + 5.0 / 34 + 0.001))) % 2 == 0);
    auto done = BootSequence::lineLook(text, 1, 3.0, false);
    EXPECT_EQ(done.text, text);
    EXPECT_TRUE(done.checkShown);
    EXPECT_FALSE(done.cursor);
    auto calm = BootSequence::lineLook(text, 2, 0, true);
    EXPECT_EQ(calm.text, text);
    EXPECT_TRUE(calm.promptShown);
    auto empty = BootSequence::lineLook(QString(), 0, 0, false);
    EXPECT_TRUE(empty.checkShown);
    EXPECT_FALSE(empty.promptShown);

    EXPECT_DOUBLE_EQ(BootSequence::fadeOpacity(3.9), 1);
    EXPECT_NEAR(BootSequence::fadeOpacity(4.6), 0, 1e-12);
    EXPECT_NEAR(BootSequence::zoom(4.6, false), 1.35, 1e-12);
    EXPECT_DOUBLE_EQ(BootSequence::zoom(4.6, true), 1);
}

TEST(BootSequence, FinishesAfterItsTimeOnAClickAndWhenHiddenOnce) {
    for (bool reduced : {false, true}) {
        EnvironmentOverride env(reduced ? std::map<std::string, std::string>{{"DAZIRU_REDUCE_MOTION", "1"}}
                                        : std::map<std::string, std::string>{});
        Motion::resetForTesting();
        TestScheduler scheduler;
        MainSchedulerOverride main(scheduler);
        int finishes = 0;
        BootSequence boot(scheduler.now(), [&] { ++finishes; });
        scheduler.advance(reduced ? 2.19 : 4.59);
        EXPECT_EQ(finishes, 0);
        scheduler.advance(0.02);
        EXPECT_EQ(finishes, 1);
        boot.show();
        boot.hide();
        EXPECT_EQ(finishes, 1);
    }
    Motion::resetForTesting();
}

TEST(DebrisRenderer, PiecesFollowTheirSourcesAndRepeatExactly) {
    std::vector<DebrisSource> sources{{QRectF(600, 100, 300, 50), 0.25, {}},
                                      {QRectF(600, 200, 300, 50), 1.0, std::vector<double>(25, 0.5)}};
    QPointF target(300, 370);
    // Before every launch and after every landing nothing flies.
    EXPECT_TRUE(DebrisRenderer::pieces(0.0, sources, target, 100).empty());
    EXPECT_TRUE(DebrisRenderer::pieces(4.0, sources, target, 100).empty());

    // Over the whole flight the first source sends ten filler streaks, the second one per item.
    std::map<std::size_t, std::set<std::size_t>> flown;
    for (double t = 0; t < 4; t += 0.01) {
        for (const auto& piece : DebrisRenderer::pieces(t, sources, target, 100)) {
            EXPECT_GT(piece.fade, 0);
            EXPECT_LE(piece.fade, 1);
            EXPECT_EQ(piece.real, piece.source == 1);
            EXPECT_DOUBLE_EQ(piece.weight, piece.real ? 0.5 : 0.12);
            flown[piece.source].insert(piece.index);
        }
    }
    EXPECT_EQ(flown[0].size(), 10u);
    EXPECT_EQ(flown[1].size(), 25u);
    auto a = DebrisRenderer::pieces(1.3, sources, target, 100);
    auto b = DebrisRenderer::pieces(1.3, sources, target, 100);
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) EXPECT_EQ(a[i].head, b[i].head);

    // Near its landing a streak's head is close to the eye's rim, in its upper right.
    int landing = 0;
    for (double t = 0; t < 4; t += 0.01) {
        for (const auto& piece : DebrisRenderer::pieces(t, sources, target, 100)) {
            if (piece.headProgress < 0.99) continue;
            ++landing;
            QPointF offset = piece.head - target;
            EXPECT_NEAR(std::hypot(offset.x(), offset.y()), 90, 8);
            EXPECT_LT(offset.y(), 0);
            EXPECT_GT(offset.x(), -5);
        }
    }
    EXPECT_GT(landing, 0);
}

TEST(DaziruStageCore, ReadoutCaptionFollowsThePhaseAndCleanEndsWithOneShock) {
    TestScheduler scheduler;
    MainSchedulerOverride main(scheduler);
    PointerState pointer;
    DaziruStageCore stage(pointer);
    EXPECT_TRUE(stage.clock().isMain);
    EXPECT_EQ(DaziruStageCore::readoutKey(ScanPhase::cleaning), QStringLiteral("readout.cleaning"));
    stage.setPhase(ScanPhase::done);
    stage.setPhase(ScanPhase::clean);
    EXPECT_FALSE(stage.clock().shockStart);
    stage.setPhase(ScanPhase::cleaning);
    EXPECT_DOUBLE_EQ(stage.clock().targetSpeed, 3.2);
    stage.setPhase(ScanPhase::clean);
    EXPECT_TRUE(stage.clock().shockStart);

    // It draws without failing, also at size zero.
    QImage image(400, 300, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    stage.resize(400, 300);
    stage.render(&image);
    EXPECT_NE(image.pixel(200, 150), QColor(Qt::black).rgb());
    QPainter painter(&image);
    DaziruClock clock;
    DaziruRenderer::draw(painter, QSizeF(0, 0), clock);
}

TEST(DaziruRenderer, TheParticleTableIsTheSameEveryRunAndInItsRanges) {
    const auto& particles = DaziruRenderer::particles();
    ASSERT_EQ(particles.size(), 750u);
    SeededGenerator generator(0x5EEDCAFE);
    EXPECT_DOUBLE_EQ(particles.front().angle, generator.halfOpen(0, 2 * 3.141592653589793));
    for (const auto& p : particles) {
        EXPECT_GE(p.rate, 0.7);
        EXPECT_LE(p.rate, 1.35);
        EXPECT_GE(p.lane, -0.035);
        EXPECT_LE(p.lane, 0.035);
        EXPECT_LT(p.rank, 1);
    }
    EXPECT_NEAR(DaziruRenderer::palette().front().g, Theme::magenta.g, 1e-9);
    EXPECT_NEAR(DaziruRenderer::palette().back().r, Theme::cyan.r, 1e-9);
}

TEST(ShockRipple, RunsOutOverOneAndAHalfSecondsButNeedsTheShaderLibrary) {
    daziru::platform::LogCapture log;
    ShockRipple ripple{10.0, QPointF(100, 100), 500};
    EXPECT_DOUBLE_EQ(ripple.arguments(10).radius, 40);
    EXPECT_DOUBLE_EQ(ripple.arguments(10).strength, 26);
    EXPECT_DOUBLE_EQ(ripple.arguments(11.5).radius, 540);
    EXPECT_DOUBLE_EQ(ripple.arguments(11.5).ringWidth, 130);
    EXPECT_DOUBLE_EQ(ripple.arguments(20).strength, 0);
    EXPECT_FALSE(ShockRipple{}.isRunning(10));
    // No shader library ships here: the ripple draws nothing, and says so at most once.
    EXPECT_FALSE(ripple.isRunning(10.5));
    EXPECT_FALSE(ripple.isRunning(10.6));
    EXPECT_LE(log.linesStartingWith("shaders: ").size(), 1u);
}

TEST(IconExport, WritesTenIconsOfTheRightSizes) {
    daziru::test::TempDir dir;
    exportApplicationIcons(QString::fromStdString((dir / "icons/nested").string()));
    int files = 0;
    for (int size : {16, 32, 128, 256, 512}) {
        for (int scale : {1, 2}) {
            QString name = QStringLiteral("icon_%1x%1%2").arg(size).arg(scale == 1 ? ".png" : "@2x.png");
            QImage image(QString::fromStdString((dir / "icons/nested").string()) + "/" + name);
            EXPECT_EQ(image.size(), QSize(size * scale, size * scale)) << name.toStdString();
            ++files;
        }
    }
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir / "icons/nested"), {}), files);
}
