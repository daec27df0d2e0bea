#include "DaziruPlatform/Environment.h"
#include "DaziruPlatform/Log.h"
#include "VuzavoVuzeraz/Effects/DaziruClock.h"
#include "VuzavoVuzeraz/Effects/EffectState.h"
#include "VuzavoVuzeraz/Effects/Motion.h"
#include "VuzavoVuzeraz/Effects/PointerState.h"
#include "VuzavoVuzeraz/Effects/Views/AboutView.h"
#include "VuzavoVuzeraz/Effects/Views/BackdropView.h"
#include "VuzavoVuzeraz/Effects/Views/BootSequence.h"
#include "VuzavoVuzeraz/Effects/Views/CardGlass.h"
#include "VuzavoVuzeraz/Effects/Views/DaziruRenderer.h"
#include "VuzavoVuzeraz/Effects/Views/DaziruView.h"
#include "VuzavoVuzeraz/Effects/Views/DebrisOverlay.h"
#include "VuzavoVuzeraz/Effects/Views/EyeReadout.h"
#include "VuzavoVuzeraz/Effects/Views/LensEffect.h"
#include "VuzavoVuzeraz/Effects/Views/ShockRipple.h"
#include "VuzavoVuzeraz/Effects/Views/SidePanelBackdrop.h"
#include "VuzavoVuzeraz/Frame/Views/IconExport.h"
#include "VuzavoVuzeraz/Shell/Texts.h"
#include "VuzavoVuzeraz/Shell/Views/FrameTicker.h"
#include "VuzavoVuzeraz/Shell/Views/Paint.h"
#include "VuzavoVuzeraz/Testing/TestAccess.h"
#include "VuzavoVuzeraz/Testing/TestScheduler.h"
#include "tests/Support/TempDir.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QImage>
#include <QKeyEvent>
#include <QLayout>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QWidget>
#include <QtTest/qtestspontaneevent.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <gtest/gtest.h>
#include <limits>
#include <vector>

using namespace vuzavo;
using daziru::platform::EnvironmentOverride;

// A small swirl's figure, as the Clutter and Protection panels lay it out, stands wholly inside
// the eye's clear middle (inside the bright ring and the marks within it) at every size the panels
// give the swirl, the narrow ones included: the number's box, as wide as its text at the size it
// is drawn, reaches no corner past it. It still reads (a third of its size at least).
TEST(EyeReadout, TheFigureStaysInsideTheRing) {
    struct Layout {
        const char* panel;
        double numberHeight, gap, unitHeight, fontSize;
        std::vector<double> sides; // from the largest swirl the panel gives to its least
    };
    const Layout layouts[] = {{"clutter", 40, 2, 18, 32, {300, 228, 170, 140, 120, 110}},
                              {"protection", 56, 0, 16, 40, {300, 270, 220, 170, 150}}};
    const char* const figures[] = {"182", "2.86", "592", "1,024", "12.4"};
    for (const Layout& layout : layouts) {
        for (double side : layout.sides) {
            for (const char* figure : figures) {
                SCOPED_TRACE(std::string(layout.panel) + " swirl " + std::to_string(int(side)) + ": " + figure);
                const QSizeF swirl(side, side);
                const QRectF box(side / 2 - 56, side / 2 - 31, 112, 62);
                const QString number = QString::fromUtf8(figure);
                const EyeReadout eye =
                    EyeReadout::in(swirl, box, layout.numberHeight, layout.gap, layout.unitHeight,
                                   paint::textWidth(number, paint::font(layout.fontSize, QFont::Light, paint::Design::rounded)));
                EXPECT_GE(eye.scale, 0.3);
                const paint::FittedText drawn = paint::fit(
                    number, paint::font(layout.fontSize * eye.scale, QFont::Light, paint::Design::rounded),
                    std::min(box.width(), eye.room), 0);
                const double far = std::max(std::abs(eye.number.top() - side / 2), std::abs(eye.number.bottom() - side / 2));
                EXPECT_LE(std::hypot(drawn.width / 2, far), DaziruRenderer::clearRadius(DaziruRenderer::eyeRadius(swirl)) + 0.5)
                    << "number " << drawn.width << " x " << eye.number.height() << " in an eye of radius "
                    << DaziruRenderer::eyeRadius(swirl);
            }
        }
    }
}

// Clutter's side swirl at its least (800 x 560) over "133.5" and "MB": the eye is too small for
// the pair, so the number alone stands inside it, and the unit keeps the least size it reads at
// (under the number, reaching over the ring, where the panel draws it with a halo).
TEST(EyeReadout, InAnEyeTooSmallForThePairTheUnitKeepsItsLeast) {
    const QSizeF swirl(110, 110);
    const QRectF box(55 - 56, 55 - 31, 112, 62);
    QFont unitFont = paint::font(11, QFont::DemiBold, paint::Design::monospaced);
    unitFont.setLetterSpacing(QFont::AbsoluteSpacing, 3);
    const EyeReadout eye = EyeReadout::in(swirl, box, 40, 2, 18,
                                          paint::textWidth(QStringLiteral("133.5"), paint::font(32, QFont::Light, paint::Design::rounded)),
                                          paint::textWidth(QStringLiteral("MB"), unitFont));
    EXPECT_GE(eye.unitScale, 0.8) << "the unit drawn at " << 11 * eye.unitScale << " points";
    EXPECT_TRUE(eye.unitOverRing);
    EXPECT_GE(eye.scale, 0.3);
    const double width = paint::textWidth(QStringLiteral("133.5"), paint::font(32 * eye.scale, QFont::Light, paint::Design::rounded));
    EXPECT_TRUE(EyeReadout::withinRing(swirl, box.center(), eye.number, width)) << "the number reaches the ring";
    EXPECT_GE(eye.unit.top(), eye.number.bottom()) << "the unit over the number";
}

// Lines stacked in an eye with margins that do not shrink (a glow's): every line, margins
// included in the stack, stands inside the clear middle; a small unit keeps its least size while
// the eye has room for it, and gives it up where it has not.
TEST(EyeReadout, StackedLinesKeepTheirMarginsAndTheUnitItsLeast) {
    auto inside = [](QSizeF swirl, const std::vector<EyeReadout::Line>& lines, const std::vector<double>& scales) {
        double total = 0;
        for (std::size_t i = 0; i < lines.size(); ++i) total += lines[i].text.height() * scales[i] + 2 * lines[i].margin;
        double top = -total / 2;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const QRectF band(0, top + lines[i].margin, 0, lines[i].text.height() * scales[i]);
            if (!EyeReadout::withinRing(swirl, QPointF(), band, lines[i].text.width() * scales[i])) return false;
            top += band.height() + 2 * lines[i].margin;
        }
        return true;
    };
    // "999.9" over "MB": the number glows (6 points of margin), the unit reads down to 0.8.
    const std::vector<EyeReadout::Line> lines{{QSizeF(110, 47), 6, 0}, {QSizeF(24, 15), 0, 0.8}};
    const QSizeF wide(280, 280);
    const std::vector<double> scales = EyeReadout::stackScales(wide, lines);
    ASSERT_EQ(scales.size(), 2u);
    EXPECT_LT(scales[0], 0.8);
    EXPECT_DOUBLE_EQ(scales[1], 0.8);
    EXPECT_TRUE(inside(wide, lines, scales));
    // Under a glowing line a wide one stands lower by the glow's margin, so both give up more.
    const std::vector<EyeReadout::Line> glowing{{QSizeF(60, 47), 6, 0}, {QSizeF(60, 15), 0, 0}};
    const std::vector<double> lower = EyeReadout::stackScales(wide, glowing);
    EXPECT_TRUE(inside(wide, glowing, lower));
    EXPECT_LT(lower[0], EyeReadout::stackScales(wide, {{QSizeF(60, 47), 0, 0}, {QSizeF(60, 15), 0, 0}})[0]);
    // An eye too small for the unit at its least: both shrink alike.
    const std::vector<double> small = EyeReadout::stackScales(QSizeF(120, 120), lines);
    EXPECT_DOUBLE_EQ(small[1], small[0]);
}

TEST(BackdropView, DotsEvery28PointsFrom14AndNoneOnTinyBackdrops) {
    EXPECT_EQ(DotGrid::centres({28, 28}), std::vector<QPointF>{QPointF(14, 14)});
    EXPECT_TRUE(DotGrid::centres({14, 300}).empty());
    EXPECT_TRUE(DotGrid::centres({300, 14}).empty());
    EXPECT_EQ(DotGrid::centres({57, 43}).size(), 4u); // x 14, 42; y 14, 42

    // The clouds glide there and back in 16 s each way.
    BackdropView view;
    EXPECT_DOUBLE_EQ(view.driftAt(0), 0);
    EXPECT_DOUBLE_EQ(view.driftAt(8), 0.5);
    EXPECT_DOUBLE_EQ(view.driftAt(16), 1);
    EXPECT_DOUBLE_EQ(view.driftAt(24), 0.5);
    EXPECT_DOUBLE_EQ(view.driftAt(32), 0);
    // The standard ease in and out, not a smoothstep (0.156 at a quarter).
    EXPECT_NEAR(view.driftAt(4), 0.129, 0.001);
    EXPECT_NEAR(view.driftAt(28), 0.129, 0.001);
}

TEST(BackdropView, DotsShowInThePictureAndTheVignetteDimsThemTowardTheEdges) {
    BackdropView view;
    view.resize(1180, 740);
    QImage picture = view.render(0);
    // A dot's four pixels around its centre against the backdrop 7 points to its side.
    auto lift = [&](int x, int y) {
        auto level = [&](int px, int py) { return qGray(picture.pixel(px, py)); };
        return level(x - 1, y - 1) + level(x, y - 1) + level(x - 1, y) + level(x, y) - 4 * level(x + 7, y);
    };
    int middle = lift(574, 378); // the dot nearest the centre, clear of the vignette
    int corner = lift(14, 14);   // under the vignette at about half its strength there
    EXPECT_GE(middle, 12);
    EXPECT_LE(middle, 40);
    EXPECT_GE(corner, middle * 35 / 100);
    EXPECT_LE(corner, middle * 75 / 100);
}

namespace {

// The largest difference of any colour channel between two pictures of one size.
int mostLevels(const QImage& before, const QImage& after) {
    int most = 0;
    for (int y = 0; y < before.height(); ++y) {
        auto* a = reinterpret_cast<const QRgb*>(before.constScanLine(y));
        auto* b = reinterpret_cast<const QRgb*>(after.constScanLine(y));
        for (int x = 0; x < before.width(); ++x) {
            most = std::max({most, std::abs(qRed(a[x]) - qRed(b[x])), std::abs(qGreen(a[x]) - qGreen(b[x])),
                             std::abs(qBlue(a[x]) - qBlue(b[x]))});
        }
    }
    return most;
}

} // namespace

TEST(BackdropView, APictureKeptUntilTheCloudsMovedFarEnoughDiffersByAFewLevelsAtMost) {
    BackdropView view;
    view.resize(1180, 740);
    // The drift is quickest half way (8 s); the longest path is hypot(0.14 w, 0.12 h).
    double path = std::hypot(0.14 * 1180, 0.12 * 740);
    double quickest = (view.driftAt(8.001) - view.driftAt(7.999)) / 0.002 * path; // points a second
    // Seen through the Cleanup side panel's veil, which shows the backdrop after twice the travel.
    SidePanelBackdrop veil;
    veil.resize(SidePanelBackdrop::panelWidth, 740);
    auto throughVeil = [&](const QImage& picture) {
        QImage seen = picture.copy(QRect(1180 - SidePanelBackdrop::panelWidth, 0, SidePanelBackdrop::panelWidth, 740))
                          .convertToFormat(QImage::Format_ARGB32_Premultiplied);
        veil.render(&seen, QPoint(), QRegion(), QWidget::DrawChildren);
        return seen;
    };
    for (double at : {2.0, 8.0, 13.5}) {
        QImage before = view.render(at);
        EXPECT_LE(mostLevels(before, view.render(at + BackdropView::composeTravel / quickest)), 3) << at;
        QImage later = view.render(at + 2 * BackdropView::composeTravel / quickest);
        EXPECT_LE(mostLevels(throughVeil(before), throughVeil(later)), 3) << at;
    }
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

TEST(BootSequence, HeaderAndCreditComeInUnlessCalmAndTheFadeRunsEitherWay) {
    // Not calm: the header flickers during its first 0.7 s, the credit fades in from 2.7 to 3.3 s.
    EXPECT_DOUBLE_EQ(BootSequence::headerOpacity(0.03, false), 0.06); // sin(1.65) > -0.2: 2 e
    EXPECT_DOUBLE_EQ(BootSequence::headerOpacity(0.1, false), 0.15);  // sin(5.5) <= -0.2
    EXPECT_DOUBLE_EQ(BootSequence::headerOpacity(0.71, false), 1);
    EXPECT_DOUBLE_EQ(BootSequence::creditOpacity(2.7, false), 0);
    EXPECT_NEAR(BootSequence::creditOpacity(3.0, false), 0.5, 1e-12);
    EXPECT_DOUBLE_EQ(BootSequence::creditOpacity(3.4, false), 1);
    // Calm: everything shows from the first frame and nothing zooms, but the fade still starts at
    // 3.9 s (never reached, the intro ends at 2.2 s).
    EXPECT_DOUBLE_EQ(BootSequence::headerOpacity(0, true), 1);
    EXPECT_DOUBLE_EQ(BootSequence::headerOpacity(0.1, true), 1);
    EXPECT_DOUBLE_EQ(BootSequence::creditOpacity(0, true), 1);
    EXPECT_DOUBLE_EQ(BootSequence::zoom(4.25, true), 1);
    EXPECT_NEAR(BootSequence::fadeOpacity(4.25), 0.5, 1e-12);
    EXPECT_GT(BootSequence::zoom(4.25, false), 1);
}

TEST(BootSequence, FinishesOnEveryClickAndOnceOnTimeOrWhenRemovedFirst) {
    for (bool reduced : {false, true}) {
        EnvironmentOverride env(reduced ? std::map<std::string, std::string>{{"DAZIRU_REDUCE_MOTION", "1"}}
                                        : std::map<std::string, std::string>{});
        MotionTestAccess::reset();
        TestScheduler scheduler;
        MainSchedulerOverride main(scheduler);
        int finishes = 0;
        BootSequence boot(scheduler.now(), [&] { ++finishes; });
        boot.resize(300, 200);
        scheduler.advance(1);
        QMouseEvent click(QEvent::MouseButtonPress, QPointF(10, 10), QPointF(10, 10), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(&boot, &click);
        EXPECT_EQ(finishes, 1);
        // The timed call follows the click at 4.6 s (2.2 s calm).
        scheduler.advance((reduced ? 2.19 : 4.59) - 1);
        EXPECT_EQ(finishes, 1);
        scheduler.advance(0.02);
        EXPECT_EQ(finishes, 2);
        boot.show();
        boot.hide();
        EXPECT_EQ(finishes, 2);

        // Removed before its time: the timed call comes at once, and not again later.
        int early = 0;
        BootSequence removed(scheduler.now(), [&] { ++early; });
        removed.show();
        scheduler.advance(0.5);
        removed.hide();
        EXPECT_EQ(early, 1);
        scheduler.advance(5);
        EXPECT_EQ(early, 1);
    }
    MotionTestAccess::reset();
}

TEST(AboutView, AMissingVersionOrBuildNumberShowsAnEnDash) {
    QString savedVersion = QCoreApplication::applicationVersion();
    QVariant savedBuild = qApp->property("buildNumber");
    QCoreApplication::setApplicationVersion(QStringLiteral("1.4.2"));
    qApp->setProperty("buildNumber", QStringLiteral("88"));
    EXPECT_EQ(AboutView::version(), QStringLiteral("Version 1.4.2 (88)"));
    qApp->setProperty("buildNumber", QVariant());
    EXPECT_EQ(AboutView::version(), QStringLiteral("Version 1.4.2 (\u2013)"));
    QCoreApplication::setApplicationVersion(QString());
    EXPECT_EQ(AboutView::version(), QStringLiteral("Version \u2013 (\u2013)"));
    QCoreApplication::setApplicationVersion(savedVersion);
    qApp->setProperty("buildNumber", savedBuild);
}

TEST(AboutView, TheEmblemIsNoAccessibleElementWhileTheTitleIsRead) {
    AboutView about;
    about.layout()->activate();
    QRect emblem = about.emblemRect();
    EXPECT_EQ(emblem.size(), QSize(236, 236));
    EXPECT_EQ(emblem.center().x(), about.width() / 2 - 1);
    QAccessibleInterface* view = QAccessible::queryAccessibleInterface(&about);
    ASSERT_NE(view, nullptr);
    QRect onScreen(about.mapToGlobal(emblem.topLeft()), emblem.size());
    QStringList names;
    for (int i = 0; i < view->childCount(); ++i) {
        QAccessibleInterface* child = view->child(i);
        ASSERT_NE(child, nullptr);
        EXPECT_FALSE(child->rect().intersects(onScreen)) << child->text(QAccessible::Name).toStdString();
        names << child->text(QAccessible::Name);
    }
    EXPECT_EQ(view->childAt(onScreen.center().x(), onScreen.center().y()), nullptr);
    EXPECT_TRUE(names.contains(text(QStringLiteral("brand.primary")) + QLatin1Char(' ') +
                               text(QStringLiteral("brand.secondary"))));
}

TEST(AboutView, TheEmblemGlitchesWithTheScreenAndNothingElseDoes) {
    TestScheduler scheduler;
    MainSchedulerOverride main(scheduler);
    AboutView about;
    about.layout()->activate();
    auto shot = [&](double glitch) {
        EffectState::shared().glitchUntil = scheduler.now() + glitch;
        QImage image(about.size(), QImage::Format_ARGB32_Premultiplied);
        about.render(&image);
        return image;
    };
    QImage still = shot(0);
    QImage glitching = shot(0.5);
    EffectState::shared().glitchUntil = -std::numeric_limits<double>::infinity();
    QRect emblem = about.emblemRect();
    EXPECT_NE(still.copy(emblem), glitching.copy(emblem));
    QRect below(0, emblem.bottom() + 1, about.width(), about.height() - emblem.bottom() - 1);
    EXPECT_EQ(still.copy(below), glitching.copy(below));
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
    // The hash is fixed arithmetic, so every run (and every machine) flies the same streaks.
    struct Draw {
        std::uint64_t source, piece, salt;
        double value;
    };
    for (Draw d : {Draw{0, 0, 1, 0.26291}, Draw{0, 0, 7, 0.9097}, Draw{1, 3, 2, 0.47034}, Draw{2, 24, 5, 0.94696}})
        EXPECT_DOUBLE_EQ(DebrisRenderer::random(d.source, d.piece, d.salt), d.value) << d.source << d.piece << d.salt;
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

TEST(DaziruStageCore, AResizedStageDrawsWhatANewStageOfThatSizeDraws) {
    // The number's glow once kept the layout of the size it was made at (a ghost beside the number).
    TestScheduler scheduler;
    MainSchedulerOverride main(scheduler);
    PointerState pointer;
    auto picture = [](DaziruStageCore& stage, QSize size) {
        stage.resize(size);
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::black);
        stage.render(&image);
        return image;
    };
    DaziruStageCore resized(pointer);
    DaziruStageCore fresh(pointer);
    for (DaziruStageCore* stage : {&resized, &fresh}) {
        stage->setPhase(ScanPhase::done);
        stage->setBytes(5'500'000);
    }
    scheduler.advance(2);
    picture(resized, QSize(320, 300));
    EXPECT_EQ(picture(resized, QSize(640, 480)), picture(fresh, QSize(640, 480)));
}

namespace {

// The largest difference of one channel between two pictures of the same size.
int largestDifference(const QImage& a, const QImage& b) {
    QImage x = a.convertToFormat(QImage::Format_ARGB32);
    QImage y = b.convertToFormat(QImage::Format_ARGB32);
    int largest = 0;
    for (int row = 0; row < x.height(); ++row) {
        const auto* p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
        const auto* q = reinterpret_cast<const QRgb*>(y.constScanLine(row));
        for (int column = 0; column < x.width(); ++column) {
            largest = std::max(
                {largest, std::abs(qRed(p[column]) - qRed(q[column])), std::abs(qGreen(p[column]) - qGreen(q[column])),
                 std::abs(qBlue(p[column]) - qBlue(q[column])), std::abs(qAlpha(p[column]) - qAlpha(q[column]))});
        }
    }
    return largest;
}

} // namespace

TEST(DaziruRenderer, OnAPictureOfTwiceThePixelsTheSwirlLiesWhereItDoesAtOne) {
    // The swirl's rings are drawn in a layer of device pixels and laid on; at a pixel ratio of 2
    // they must land where the painter's own shapes do, not twice as large and far.
    auto inked = [](double ratio) {
        QImage picture(QSize(250, 250) * ratio, QImage::Format_ARGB32_Premultiplied);
        picture.fill(Qt::transparent);
        picture.setDevicePixelRatio(ratio);
        DaziruClock clock;
        clock.setPhaseTargets(ScanPhase::scanning);
        clock.tick(0);
        clock.tick(2);
        {
            QPainter painter(&picture);
            DaziruRenderer::draw(painter, QSizeF(250, 250), clock);
        }
        int top = picture.height(), bottom = -1, left = picture.width(), right = -1;
        for (int y = 0; y < picture.height(); ++y) {
            for (int x = 0; x < picture.width(); ++x) {
                if (qAlpha(picture.pixel(x, y)) < 40) continue;
                top = std::min(top, y), bottom = std::max(bottom, y);
                left = std::min(left, x), right = std::max(right, x);
            }
        }
        return QRectF(left / ratio, top / ratio, (right - left + 1) / ratio, (bottom - top + 1) / ratio);
    };
    const QRectF once = inked(1);
    const QRectF twice = inked(2);
    ASSERT_FALSE(once.isEmpty());
    EXPECT_NEAR(twice.left(), once.left(), 3);
    EXPECT_NEAR(twice.top(), once.top(), 3);
    EXPECT_NEAR(twice.right(), once.right(), 3);
    EXPECT_NEAR(twice.bottom(), once.bottom(), 3);
}

TEST(DaziruRenderer, LayingOverBlendsAsThePainterDoes) {
    // Rows of odd lengths (eight pixels at a time, then four, then one), with clear, opaque and
    // partly covered pixels over clear and opaque ones.
    SeededGenerator generator(7);
    for (int width : {1, 3, 4, 9, 13, 37, 64}) {
        QImage source(width, 8, QImage::Format_ARGB32_Premultiplied);
        QImage target(width, 8, QImage::Format_ARGB32_Premultiplied);
        for (int y = 0; y < 8; ++y) {
            for (int x = 0; x < width; ++x) {
                int alpha = std::array{0, 255, int(generator.next() % 256)}[generator.next() % 3];
                auto channel = [&] { return int(generator.next() % std::uint64_t(alpha + 1)); };
                source.setPixel(x, y, qRgba(channel(), channel(), channel(), alpha));
                int under = y % 2 ? 255 : int(generator.next() % 256);
                auto below = [&] { return int(generator.next() % std::uint64_t(under + 1)); };
                target.setPixel(x, y, qRgba(below(), below(), below(), under));
            }
        }
        QImage byPainter = target.copy();
        {
            QPainter painter(&byPainter);
            painter.drawImage(0, 0, source);
        }
        // Laid over a row into another one, and in place.
        QImage apart(width, 8, QImage::Format_ARGB32_Premultiplied);
        for (int y = 0; y < 8; ++y) {
            DaziruRenderer::layOver(reinterpret_cast<std::uint32_t*>(apart.scanLine(y)),
                                    reinterpret_cast<const std::uint32_t*>(target.constScanLine(y)),
                                    reinterpret_cast<const std::uint32_t*>(source.constScanLine(y)), width);
            DaziruRenderer::layOver(reinterpret_cast<std::uint32_t*>(target.scanLine(y)),
                                    reinterpret_cast<const std::uint32_t*>(source.constScanLine(y)), width);
        }
        EXPECT_LE(largestDifference(target, byPainter), 1) << width;
        EXPECT_EQ(apart, target) << width;
    }
}

TEST(DaziruStageCore, OverItsBackdropItPaintsWhatItsBackdropAndATransparentStagePaint) {
    // An opaque stage copies its piece of the backdrop under the swirl, still and tilted.
    TestScheduler scheduler;
    MainSchedulerOverride main(scheduler);
    PointerState pointer;
    struct Screen {
        QWidget host;
        BackdropView* backdrop = new BackdropView(&host);
        DaziruStageCore* stage;
        explicit Screen(PointerState& pointer) : stage(new DaziruStageCore(pointer, &host)) {
            host.resize(700, 520);
            backdrop->setGeometry(0, 0, 700, 520);
            stage->setGeometry(30, 0, 560, 520);
            stage->setPhase(ScanPhase::done);
            stage->setBytes(5'500'000);
        }
        QImage picture(const QRegion& part = {}) {
            QImage image(host.size(), QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::black);
            host.render(&image, {}, part);
            return image;
        }
    };
    Screen transparent(pointer);
    Screen opaque(pointer);
    opaque.stage->setBackdrop(opaque.backdrop);
    EXPECT_TRUE(opaque.stage->testAttribute(Qt::WA_OpaquePaintEvent));
    scheduler.advance(2);
    EXPECT_LE(largestDifference(opaque.picture(), transparent.picture()), 2);
    // A repaint of part of the swirl, and one that crosses its edge.
    for (QRegion part : {QRegion(200, 150, 90, 70), QRegion(20, 300, 200, 150)}) {
        EXPECT_LE(largestDifference(opaque.picture(part), transparent.picture(part)), 2);
    }
    auto frames = [&](int count) {
        for (int frame = 0; frame < count; ++frame) {
            scheduler.advance(0.05);
            transparent.picture();
            opaque.picture();
        }
    };
    pointer.setLocation(QPointF(120, 90));
    frames(10);
    ASSERT_GT(std::abs(opaque.stage->clock().tiltY), 0.5);
    EXPECT_LE(largestDifference(opaque.picture(), transparent.picture()), 2);
    // Upright again and at rest the bloom breathes: laid anew over the kept halo step by step,
    // it stays what a stage drawn whole shows.
    pointer.setLocation(std::nullopt);
    frames(40);
    ASSERT_LT(std::abs(opaque.stage->clock().tiltY), 0.01);
    EXPECT_LE(largestDifference(opaque.picture(), transparent.picture()), 2);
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

TEST(ShockRipple, RunsOutOverOneAndAHalfSecondsAndPushesOnlyWithinItsRing) {
    daziru::platform::LogCapture log;
    ShockRipple ripple{10.0, QPointF(100, 100), 200};
    EXPECT_DOUBLE_EQ(ripple.arguments(10).radius, 40);
    EXPECT_DOUBLE_EQ(ripple.arguments(10).strength, 26);
    // Half way, at 0.75 s.
    EXPECT_DOUBLE_EQ(ripple.arguments(10.75).radius, 40 + 200 * (1 - std::pow(0.5, 2.4)));
    EXPECT_DOUBLE_EQ(ripple.arguments(10.75).ringWidth, 100);
    EXPECT_DOUBLE_EQ(ripple.arguments(10.75).strength, 26 * std::pow(0.5, 1.4));
    EXPECT_DOUBLE_EQ(ripple.arguments(11.5).radius, 240);
    EXPECT_DOUBLE_EQ(ripple.arguments(11.5).ringWidth, 130);
    EXPECT_DOUBLE_EQ(ripple.arguments(20).strength, 0);
    EXPECT_FALSE(ShockRipple{}.isRunning(10));
    EXPECT_TRUE(ripple.isRunning(11.49));
    EXPECT_FALSE(ripple.isRunning(11.5));

    // The push is strongest mid-ring, none at its edges, never past the strength.
    double middle = ripple.arguments(10.75).radius;
    EXPECT_NEAR(ripple.displacement(middle, 10.75), 26 * std::pow(0.5, 1.4), 1e-9);
    EXPECT_DOUBLE_EQ(ripple.displacement(middle + 50, 10.75), 0);
    EXPECT_DOUBLE_EQ(ripple.displacement(middle - 50, 10.75), 0);
    EXPECT_DOUBLE_EQ(ripple.displacement(middle, 11.5), 0);

    // On a picture: a vertical stripe in the ring moves outward; far from the ring nothing moves.
    QImage image(400, 200, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    for (int y = 0; y < 200; ++y) image.setPixel(int(100 + middle) - 2, y, qRgb(255, 255, 255));
    ASSERT_LT(int(100 + middle), 400);
    image.setPixel(5, 5, qRgb(255, 0, 0));
    QImage before = image;
    ripple.apply(image, QPointF(0, 0), 10.75);
    EXPECT_NE(image, before);
    EXPECT_EQ(image.pixel(5, 5), qRgb(255, 0, 0));
    EXPECT_EQ(image.pixel(int(100 + middle) - 2, 100), qRgb(0, 0, 0)); // pushed away from here
    // No shader library is looked for any more.
    EXPECT_TRUE(log.linesStartingWith("shaders: ").empty());
}

TEST(EffectState, GlitchFadesOutAndStaysOffUnderReducedMotion) {
    MotionTestAccess::setDesktopReduced(false);
    EffectState state;
    state.glitchUntil = 10;
    EXPECT_DOUBLE_EQ(state.glitchAmount(10), 0);
    EXPECT_DOUBLE_EQ(state.glitchAmount(12), 0);
    for (double t = 9.9; t < 10; t += 0.013) EXPECT_LE(state.glitchAmount(t), 0.4 + 1e-9);
    double strongest = 0;
    double weakest = 1;
    for (double t = 8; t < 9.5; t += 0.001) {
        strongest = std::max(strongest, state.glitchAmount(t));
        weakest = std::min(weakest, state.glitchAmount(t));
    }
    EXPECT_NEAR(strongest, 1, 1e-3);
    EXPECT_NEAR(weakest, 0.1, 1e-3);
    MotionTestAccess::setDesktopReduced(true);
    EXPECT_DOUBLE_EQ(state.glitchAmount(9), 0);
    MotionTestAccess::setDesktopReduced(std::nullopt);
}

TEST(HoloSheen, FollowsThePointerAndCutsOff) {
    QRectF card(100, 100, 200, 60); // middle y 130
    EXPECT_DOUBLE_EQ(HoloSheen::opacity(card, std::nullopt), 0);
    EXPECT_DOUBLE_EQ(HoloSheen::opacity(card, QPointF(200, 130)), 1);
    EXPECT_DOUBLE_EQ(HoloSheen::opacity(card, QPointF(200, 205)), 0.5);
    EXPECT_DOUBLE_EQ(HoloSheen::opacity(card, QPointF(200, 280)), 0);
    EXPECT_DOUBLE_EQ(HoloSheen::opacity(card, QPointF(200, -20)), 0);
    EXPECT_DOUBLE_EQ(HoloSheen::opacity(card, QPointF(100 - 0.4 * 200, 130)), 0);
    EXPECT_DOUBLE_EQ(HoloSheen::opacity(card, QPointF(300 + 0.4 * 200, 130)), 0);
    EXPECT_GT(HoloSheen::opacity(card, QPointF(100 - 0.39 * 200, 130)), 0);
    // A card half a point wide counts as one point wide.
    EXPECT_DOUBLE_EQ(HoloSheen::position(QRectF(10, 0, 0.5, 20), QPointF(11, 5)), 1);
    EXPECT_DOUBLE_EQ(HoloSheen::position(card, QPointF(150, 0)), 0.25);

    // The card's sheen reads its pointer state as it paints: nothing without a location, nothing
    // once the state is gone, and the band of the static form while the pointer is there.
    auto* pointer = new PointerState;
    HoloSheen sheen{pointer, 14};
    auto painted = [&](auto paint) {
        QImage image(400, 200, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::black);
        {
            QPainter painter(&image);
            paint(painter);
        }
        return image;
    };
    QImage black = painted([](QPainter&) {});
    EXPECT_FALSE(sheen.isShowing());
    EXPECT_EQ(painted([&](QPainter& p) { sheen.paint(p, card, card); }), black);
    pointer->setLocation(QPointF(200, 130));
    EXPECT_TRUE(sheen.isShowing());
    QImage band = painted([&](QPainter& p) { sheen.paint(p, card, card); });
    EXPECT_NE(band, black);
    EXPECT_EQ(band, painted([&](QPainter& p) { HoloSheen::paint(p, card, card, QPointF(200, 130), 14); }));
    delete pointer;
    EXPECT_FALSE(sheen.isShowing());
    EXPECT_EQ(painted([&](QPainter& p) { sheen.paint(p, card, card); }), black);
}

TEST(DaziruClock, OnlyTheMainClockLogsFramesPerSecond) {
    daziru::platform::LogCapture log;
    EnvironmentOverride env(std::map<std::string, std::string>{{"DAZIRU_FPS", ""}});
    DaziruClock main;
    main.isMain = true;
    DaziruClock secondary;
    // 64 frames a second, a step that adds up exactly.
    double now = 0;
    for (int frame = 0; frame <= 128; ++frame) {
        main.tick(now);
        secondary.tick(now);
        main.countDrawnFrame();
        secondary.countDrawnFrame();
        now += 1.0 / 64;
    }
    auto lines = log.linesStartingWith("fps: ");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines.front(), "fps: 65"); // the first window also counts the frame that only set the date
    EXPECT_EQ(lines.back(), "fps: 64");
}

TEST(DaziruStageCore, TiltFollowsThePointerAtMostSevenDegrees) {
    MotionTestAccess::setDesktopReduced(false);
    using Tilt = std::pair<double, double>;
    EXPECT_EQ(DaziruStageCore::tiltTargets(std::nullopt, {600, 400}), Tilt(0, 0));
    EXPECT_EQ(DaziruStageCore::tiltTargets(QPointF(10, 10), {0, 400}), Tilt(0, 0));
    auto far = DaziruStageCore::tiltTargets(QPointF(1e6, -1e6), {600, 400});
    EXPECT_DOUBLE_EQ(far.first, 7);
    EXPECT_DOUBLE_EQ(far.second, 7);
    auto near = DaziruStageCore::tiltTargets(QPointF(450, 200), {600, 400});
    EXPECT_DOUBLE_EQ(near.first, 0);
    EXPECT_DOUBLE_EQ(near.second, 7 * 0.25);
    MotionTestAccess::setDesktopReduced(true);
    EXPECT_EQ(DaziruStageCore::tiltTargets(QPointF(450, 200), {600, 400}), Tilt(0, 0));
    MotionTestAccess::setDesktopReduced(std::nullopt);

    // Leaning toward a pointer up and to the right, the top and the right side go away, each
    // foreshortened as seen from 600 / 0.45 points.
    QTransform lean = DaziruStageCore::tiltTransform({600, 600}, 7, 7);
    auto reach = [&](QPointF edge) { return QLineF(QPointF(300, 300), lean.map(edge)).length(); };
    double closer = 1 + 300 * std::sin(7 * 3.141592653589793 / 180) * 0.45 / 600;
    double away = 2 - closer;
    EXPECT_NEAR(reach({0, 300}) / reach({600, 300}), closer / away, 1e-6);
    EXPECT_NEAR(reach({300, 600}) / reach({300, 0}), closer / away, 1e-6);
    EXPECT_TRUE(DaziruStageCore::tiltTransform({600, 600}, 0, 0).isIdentity());

    // The readout counts toward a new byte count and settles on it.
    EXPECT_DOUBLE_EQ(DaziruStageCore::countedBytes(0, 1000, 0), 0);
    EXPECT_GT(DaziruStageCore::countedBytes(0, 1000, 0.1), 500);
    EXPECT_DOUBLE_EQ(DaziruStageCore::countedBytes(0, 1000, 2), 1000);
}

// Lets the window system's events and what they queue run.
static void settleEffects() {
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}

// Shows the window and runs two seconds of frames (a readout's first count settles); the idle swirl
// then takes calm frames, and its clock steps through the gap between them at full speed.
static void expectCalmFramesAtFullSpeed(TestScheduler& scheduler, QWidget& window, const DaziruClock& clock) {
    window.show();
    settleEffects();
    FrameDriver& driver = FrameDriver::of(&window);
    auto frame = [&](double seconds) {
        scheduler.advance(seconds);
        driver.runFrame();
        settleEffects();
    };
    for (int i = 0; i < 40; ++i) frame(0.05);
    EXPECT_EQ(driver.interval(), FrameDriver::calmInterval);
    const double time = clock.time;
    for (int i = 0; i < 30; ++i) frame(FrameDriver::calmInterval / 1000.0);
    EXPECT_NEAR(clock.time - time, 30 * FrameDriver::calmInterval / 1000.0, 1e-6);
}

TEST(DaziruStageCore, AtRestOverItsBackdropItTakesCalmFramesAndKeepsItsSpeed) {
    TestScheduler scheduler;
    MainSchedulerOverride main(scheduler);
    PointerState pointer;
    QWidget window;
    window.resize(700, 520);
    BackdropView backdrop(&window);
    backdrop.setGeometry(0, 0, 700, 520);
    DaziruStageCore stage(pointer, &window);
    stage.setGeometry(0, 0, 560, 520);
    stage.setBackdrop(&backdrop);
    expectCalmFramesAtFullSpeed(scheduler, window, stage.clock());
    // Work wants the display rate again.
    stage.setPhase(ScanPhase::scanning);
    EXPECT_EQ(FrameDriver::of(&window).interval(), FrameDriver::displayInterval);
}

TEST(DaziruView, IdleItTakesCalmFramesAndKeepsItsSpeed) {
    TestScheduler scheduler;
    MainSchedulerOverride main(scheduler);
    QWidget window;
    window.resize(300, 300);
    DaziruView swirl(ScanPhase::done, &window);
    swirl.setGeometry(0, 0, 240, 240);
    expectCalmFramesAtFullSpeed(scheduler, window, swirl.clock());
    swirl.setPhase(ScanPhase::scanning);
    scheduler.advance(0.05);
    FrameDriver::of(&window).runFrame();
    settleEffects();
    EXPECT_EQ(FrameDriver::of(&window).interval(), FrameDriver::displayInterval);
}

TEST(DaziruStageCore, OverItsBackdropItRepaintsWholeWhenTheBackdropIsComposedAnew) {
    // The backdrop's own repaint leaves out what the opaque stage covers, so the stage repaints
    // its whole piece on the frames the clouds move; on the others only the swirl.
    TestScheduler scheduler;
    MainSchedulerOverride main(scheduler);
    PointerState pointer;
    QWidget window;
    window.resize(700, 520);
    BackdropView backdrop(&window);
    backdrop.setGeometry(0, 0, 700, 520);
    DaziruStageCore stage(pointer, &window);
    stage.setGeometry(0, 0, 560, 520);
    stage.setBackdrop(&backdrop);
    struct Regions : QObject {
        std::vector<QRegion> painted;
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::Paint) painted.push_back(static_cast<QPaintEvent*>(event)->region());
            return false;
        }
    } regions;
    stage.installEventFilter(&regions);
    window.show();
    settleEffects();
    FrameDriver& driver = FrameDriver::of(&window);
    auto frame = [&](double seconds) {
        regions.painted.clear();
        int before = backdrop.compositions();
        scheduler.advance(seconds);
        driver.runFrame();
        settleEffects();
        return backdrop.compositions() > before;
    };
    bool composed = false;
    for (int i = 0; i < 100 && !composed; ++i) {
        composed = frame(0.05);
        if (!composed) {
            for (const QRegion& r : regions.painted) EXPECT_LT(r.boundingRect().height(), stage.height());
        }
    }
    ASSERT_TRUE(composed);
    // The window's own timer may add a frame of the swirl alone.
    EXPECT_TRUE(std::ranges::any_of(regions.painted, [&](const QRegion& r) { return r == QRegion(stage.rect()); }));
}

TEST(FrameDriver, OneTimerPerWindowThatStopsWhenNothingMovesOrTheWindowIsMinimised) {
    TestScheduler scheduler;
    MainSchedulerOverride main(scheduler);
    QWidget window;
    window.resize(400, 300);
    DaziruView swirl(ScanPhase::ready, &window);
    BackdropView backdrop(&window);
    DebrisOverlay debris(&window);
    window.show();
    settleEffects();
    FrameDriver& driver = FrameDriver::of(&window);
    EXPECT_EQ(&FrameDriver::of(&swirl), &driver);
    ASSERT_TRUE(driver.windowShowing());
    // Only the idle swirl: the calm rate.
    EXPECT_TRUE(driver.isRunning());
    EXPECT_EQ(driver.interval(), FrameDriver::calmInterval);
    EXPECT_TRUE(debris.ticker().isPaused()); // nothing to fly yet

    // Debris in flight asks for the display rate, and lets go after its last landing.
    std::vector<DebrisSource> sources{{QRectF(300, 100, 80, 40), 0.25, {0.5, 0.5}}};
    debris.configure(scheduler.now(), sources, QPointF(100, 150), 40);
    EXPECT_FALSE(debris.ticker().isPaused());
    EXPECT_EQ(driver.interval(), FrameDriver::displayInterval);
    scheduler.advance(DebrisRenderer::lastLanding(sources) + 0.01);
    driver.runFrame();
    EXPECT_TRUE(debris.ticker().isPaused());
    EXPECT_EQ(driver.interval(), FrameDriver::calmInterval);

    // A minimised window draws nothing.
    window.setWindowState(Qt::WindowMinimized);
    settleEffects();
    EXPECT_FALSE(driver.windowShowing());
    EXPECT_FALSE(driver.isRunning());
    window.setWindowState(Qt::WindowNoState);
    window.show();
    settleEffects();
    EXPECT_TRUE(driver.isRunning());

    // Hidden views take no frames; with none left the timer stops.
    swirl.hide();
    backdrop.hide();
    EXPECT_FALSE(driver.isRunning());
    window.hide();
    settleEffects();
    EXPECT_FALSE(driver.isRunning());
}

TEST(FrameDriver, IdleMotionsRestInAnInactiveWindowOrAfterAMinuteWithoutInputOrWork) {
    TestScheduler scheduler;
    MainSchedulerOverride main(scheduler);
    QWidget window;
    window.resize(400, 300);
    DaziruView swirl(ScanPhase::ready, &window);
    window.show();
    window.activateWindow();
    settleEffects();
    FrameDriver& driver = FrameDriver::of(&window);
    ASSERT_TRUE(driver.windowShowing());
    ASSERT_TRUE(window.isActiveWindow());
    EXPECT_TRUE(driver.isRunning());

    // A minute with nothing but the idle swirl: no frames, the swirl stays where it was.
    scheduler.advance(FrameDriver::restAfter - 1);
    EXPECT_TRUE(driver.isRunning());
    scheduler.advance(1.5);
    EXPECT_TRUE(driver.isResting());
    EXPECT_FALSE(driver.isRunning());
    EXPECT_FALSE(swirl.ticker().isRunning());

    // A key pressed anywhere wakes it at once, and the minute starts again.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Shift, Qt::NoModifier);
    QSpontaneKeyEvent::setSpontaneous(&press);
    QCoreApplication::instance()->notify(&window, &press); // as the window system delivers it
    EXPECT_TRUE(driver.isRunning());
    scheduler.advance(FrameDriver::restAfter / 2);
    EXPECT_TRUE(driver.isRunning());
    // Our own synthesised events are no input.
    QKeyEvent synthetic(QEvent::KeyPress, Qt::Key_Shift, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &synthetic);
    scheduler.advance(FrameDriver::restAfter / 2 + 0.5);
    EXPECT_FALSE(driver.isRunning());

    // Work (frames at the display rate) is activity too, and keeps its frames in any case.
    swirl.setPhase(ScanPhase::scanning);
    settleEffects();
    EXPECT_TRUE(driver.isRunning());
    EXPECT_EQ(driver.interval(), FrameDriver::displayInterval);
    scheduler.advance(FrameDriver::restAfter + 5);
    driver.runFrame();
    EXPECT_TRUE(driver.isRunning());
    swirl.setPhase(ScanPhase::ready);
    scheduler.advance(5); // the swirl slows down
    driver.runFrame();
    settleEffects();
    EXPECT_EQ(driver.interval(), FrameDriver::calmInterval);
    EXPECT_TRUE(driver.isRunning()); // the minute counts from the end of the work

    // Another window made active: this one holds its idle motion, and takes it up when active again.
    QWidget other;
    other.resize(100, 100);
    other.show();
    other.activateWindow();
    settleEffects();
    if (!other.isActiveWindow()) GTEST_SKIP() << "the platform does not activate windows";
    EXPECT_FALSE(window.isActiveWindow());
    EXPECT_FALSE(driver.isRunning());
    window.activateWindow();
    settleEffects();
    EXPECT_TRUE(driver.isRunning());
}

TEST(LensEffect, MagnifiesTheEyeAndSlicesOnlyWhileGlitching) {
    QImage image(300, 300, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    // A ring of dots 40 points out from the centre.
    for (int a = 0; a < 360; a += 10) {
        double r = a * 3.141592653589793 / 180;
        image.setPixel(int(150 + 40 * std::cos(r)), int(150 + 40 * std::sin(r)), qRgb(255, 255, 255));
    }
    QImage plain = image;
    LensEffect none{QPointF(150, 150), 80, 0, 0, 0, 0};
    EXPECT_FALSE(none.isVisible());
    none.apply(image);
    EXPECT_EQ(image, plain);

    LensEffect lens{QPointF(150, 150), 80, 1, 0, 0, 0};
    lens.apply(image);
    EXPECT_NE(image, plain);
    // Outside the magnifier nothing moves.
    for (int x = 0; x < 300; ++x) EXPECT_EQ(image.pixel(x, 2), plain.pixel(x, 2));

    // Glitch slices shift rows within 220 points of the centre only.
    LensEffect calm{QPointF(), 80, 0, 0, 0, 3.3};
    EXPECT_DOUBLE_EQ(calm.sliceShift(20), 0);
    LensEffect glitch{QPointF(150, 150), 80, 0, 0, 1, 3.3};
    double largest = 0;
    for (double y = -220; y < 220; y += 14) largest = std::max(largest, std::abs(glitch.sliceShift(y)));
    EXPECT_GT(largest, 0);
    EXPECT_LE(largest, 28);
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
