/*
 * Checks the small parts the monitor cards are built from. Sizes, points and colours come from
 * static functions that take plain numbers, so they are compared without showing a widget; drawing
 * is judged by counting lit pixels on a black image. The tap and button tests send clicks, keys
 * and hover to shown widgets and count how often the action ran. The glow test reads a counter
 * that belongs to the whole process, so it compares differences.
 */
#include "QtApp.h"
#include "VuzavoVuzeraz/Monitor/Views/CoreGrid.h"
#include "VuzavoVuzeraz/Monitor/Views/DetailTap.h"
#include "VuzavoVuzeraz/Monitor/Views/DiskRing.h"
#include "VuzavoVuzeraz/Monitor/Views/MeterBar.h"
#include "VuzavoVuzeraz/Monitor/Views/MonitorActionButton.h"
#include "VuzavoVuzeraz/Monitor/Views/MonitorCard.h"
#include "VuzavoVuzeraz/Monitor/Views/MonitorGlow.h"
#include "VuzavoVuzeraz/Monitor/Views/Sparkline.h"

#include <QImage>
#include <QPainter>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace vuzavo;
using vuzavo::testing::click;
using vuzavo::testing::hover;
using vuzavo::testing::pressKey;

namespace {

QImage canvas(int w, int h) {
    // A new QImage holds undefined pixels, so it must be filled before lit pixels are counted.
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    return image;
}

// Pixels brighter than the black ground inside `area`.
int litPixels(const QImage& image, QRect area) {
    // QRect's right() and bottom() are the last pixels inside, hence the <= in both loops. The
    // area must lie within the image, and a grey value of 40 or less counts as dark.
    int lit = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) lit += qGray(image.pixel(x, y)) > 40;
    return lit;
}

} // namespace

TEST(MeterBar, FillIsClampedAndNeverThinnerThanThreePoints) {
    // 0.001 of 64 points would be 0.064, too thin to see, so it is raised to 3. An exact zero
    // stays 0, which keeps an empty meter empty.
    EXPECT_DOUBLE_EQ(MeterBar::fillWidth(0.001, 64), 3);
    EXPECT_DOUBLE_EQ(MeterBar::fillWidth(0, 64), 0);
    EXPECT_DOUBLE_EQ(MeterBar::fillWidth(-1, 64), 0);
    // NaN compares false with every number, so it can slip through a plain range check; it has to
    // end as an empty bar.
    EXPECT_DOUBLE_EQ(MeterBar::fillWidth(std::nan(""), 64), 0);
    EXPECT_DOUBLE_EQ(MeterBar::fillWidth(1.7, 64), 64);
    EXPECT_DOUBLE_EQ(MeterBar::fillWidth(0.5, 64), 32);
    EXPECT_DOUBLE_EQ(MeterBar::fillWidth(0.01, 2), 2); // a track narrower than the least fill

    // An animated meter follows its target with a spring; a plain one jumps.
    MeterBar plain(0.2, Qt::cyan, false), animated(0.2, Qt::cyan, true);
    plain.setFraction(0.9);
    animated.setFraction(0.9);
    // Both are read before any animation frame has run, so the plain meter is already at its
    // target while the animated one still shows its old value.
    EXPECT_DOUBLE_EQ(plain.shownFraction(), 0.9);
    EXPECT_DOUBLE_EQ(animated.shownFraction(), 0.2);
}

TEST(Sparkline, NewestValueOnTheTrailingEdgeAndValuesClamped) {
    EXPECT_TRUE(Sparkline::points({0.5}, 60, 100, 26).isEmpty()); // one value: only the baseline
    // With 60 values the step is 118 / 59 = 2 points, so a full history runs from 0 to 118.
    std::vector<double> full(60, 0.5);
    QPolygonF line = Sparkline::points(full, 60, 118, 26);
    ASSERT_EQ(line.size(), 60);
    EXPECT_DOUBLE_EQ(line.front().x(), 0);
    EXPECT_DOUBLE_EQ(line.back().x(), 118);

    // Four values keep that step of 2 and are set against the trailing edge: x is 112, 114, 116
    // and 118. The -1 and 2 are clamped to 0 and 1 before they become heights.
    line = Sparkline::points({-1, 2, 1, 0}, 60, 118, 26);
    EXPECT_DOUBLE_EQ(line.back().x(), 118);
    EXPECT_DOUBLE_EQ(line[0].y(), 25); // empty values lie a point above the bottom
    EXPECT_DOUBLE_EQ(line[1].y(), 1);  // full ones touch the top
    EXPECT_DOUBLE_EQ(line[1].x(), 118 - 2 * 2.0);
    // A capacity of 2 or less (or none) spreads points one full width apart.
    line = Sparkline::points({0, 1}, 0, 50, 10);
    // The newest value sits at 50 and the step is the whole width of 50, which puts the older one
    // at 0; a capacity of 0 must not lead to a division by zero.
    EXPECT_DOUBLE_EQ(line[0].x(), 0);
}

TEST(CoreGrid, OneRowUpToEightCoresTwoAbove) {
    struct Case {
        std::size_t cores;
        int columns, rows;
    };
    for (const Case c : {Case{8, 8, 1}, Case{10, 5, 2}, Case{9, 5, 2}, Case{1, 1, 1}}) {
        auto cells = CoreGrid::cells(c.cores, 200, 24);
        ASSERT_EQ(cells.size(), c.cores);
        // Gaps are 3 points wide. Eight cores give (200 - 21) / 8 = 22.375 in one row; nine or ten
        // give five columns of (200 - 12) / 5 = 37.6, each (24 - 3) / 2 = 10.5 high, with the
        // second row starting at 13.5.
        double cellW = (200 - (c.columns - 1) * 3.0) / c.columns;
        EXPECT_DOUBLE_EQ(cells[0].width(), cellW) << c.cores;
        EXPECT_DOUBLE_EQ(cells[0].height(), (24 - (c.rows - 1) * 3.0) / c.rows) << c.cores;
        EXPECT_DOUBLE_EQ(cells.back().top(), c.rows == 1 ? 0 : cells[0].height() + 3) << c.cores;
    }
    // Nine cores leave the last cell of the second row empty.
    auto nine = CoreGrid::cells(9, 200, 24);
    // The ninth core is fourth in its row and ends at 4 * 37.6 + 3 * 3 = 159.4, well short of 190.
    EXPECT_LT(nine.back().right(), 200 - 10);
    EXPECT_TRUE(CoreGrid::cells(0, 200, 24).empty());
    EXPECT_EQ(CoreGrid::colour(0), (RGB{0.22, 0.92, 1}));
    // A load far above 1 must stop at the busy colour; blending on past it would push the channels
    // out of range.
    RGB busy = CoreGrid::colour(7);
    EXPECT_NEAR(busy.r, 1, 1e-9);
    EXPECT_NEAR(busy.g, 0.32, 1e-9);
    EXPECT_NEAR(busy.b, 0.8, 1e-9);
}

TEST(DiskRing, ArcOnlyAboveAHairAndSwirlPhase) {
    EXPECT_FALSE(DiskRing::showsArc(0.003));
    EXPECT_TRUE(DiskRing::showsArc(0.005));
    EXPECT_DOUBLE_EQ(DiskRing::phase(10, true), 0.6);
    EXPECT_DOUBLE_EQ(DiskRing::phase(3610, false), 7);

    // The top of the track is lit by a full arc and dark without one (the swirl stays inside).
    auto topOfRing = [](double used) {
        // The sampled patch is 6 by 5 pixels around the top centre, 30 in all. The painter is
        // ended before the count so that all drawing has reached the image.
        QImage image = canvas(54, 54);
        QPainter p(&image);
        DiskRing::paint(p, QRectF(0, 0, 54, 54), used, 0.6);
        p.end();
        return litPixels(image, QRect(24, 2, 6, 5));
    };
    EXPECT_EQ(topOfRing(0.003), 0);
    EXPECT_GT(topOfRing(1), 10);
}

TEST(MonitorGlow, KeepsEveryBlurredPictureUntilItChanges) {
    // Colours of their own on every run: the pictures stay kept for the process.
    static int run = 0;
    ++run;
    // Each repeat within one process shifts a channel by one, so no colour was kept by an earlier
    // repeat. The channels stay valid for up to 250 repeats.
    const QColor first(0, 255 - run, 255), second(255, 0, 255 - run), third(0, 250 - run, 250);
    QImage image = canvas(80, 30);
    QPainter p(&image);
    int before = MonitorGlow::blurs();
    for (int frame = 0; frame < 5; ++frame) {
        MonitorGlow::capsule(p, QRectF(5, 10, 20 + frame, 4), first, 3); // any width, one sprite
        MonitorGlow::dot(p, QPointF(40, 15), 12, second, 4);
    }
    // Ten draws cost two blurs, one for the capsule at all five widths and one for the dot.
    EXPECT_EQ(MonitorGlow::blurs() - before, 2);
    // Only the colour differs from the dot before, and that alone needs a new picture.
    MonitorGlow::dot(p, QPointF(40, 15), 12, third, 4);
    EXPECT_EQ(MonitorGlow::blurs() - before, 3);
}

TEST(DetailTap, ClickOrKeyRunsTheActionAndHoverShowsTheBorder) {
    QWidget host;
    // The layout belongs to the host and the card becomes the host's child, so the stack-held host
    // frees both.
    auto* layout = new QVBoxLayout(&host);
    auto* card = new MonitorCard(QStringLiteral("monitor.cpu"), QStringLiteral("cpu.fill"), Qt::cyan, 122);
    layout->addWidget(card);
    int opened = 0;
    opensDetail(card, [&] { ++opened; });
    host.resize(200, 160);
    host.show();
    EXPECT_EQ(card->height(), 122);
    auto* tap = card->findChild<DetailTap*>();
    ASSERT_TRUE(tap);

    click(card, QPoint(40, 40));
    EXPECT_EQ(opened, 1);
    EXPECT_TRUE(card->focusPolicy() & Qt::TabFocus);
    // One click and three keys make four openings; a letter key must add none.
    for (int key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space}) pressKey(card, key);
    EXPECT_EQ(opened, 4);
    pressKey(card, Qt::Key_A);
    EXPECT_EQ(opened, 4);

    hover(card, true);
    EXPECT_TRUE(tap->isHovering());
    hover(card, false);
    EXPECT_FALSE(tap->isHovering());
}

TEST(MonitorActionButton, ClicksAndTakesReturnFromTheKeyboard) {
    int runs = 0;
    MonitorActionButton button(QStringLiteral("monitor.actionTrash"), QStringLiteral("trash.fill"), false, [&] { ++runs; });
    button.resize(160, MonitorActionButton::fixedHeight);
    button.show();
    // The middle of a button 160 wide and 34 high.
    click(&button, QPoint(80, 17));
    pressKey(&button, Qt::Key_Return);
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(button.height(), 34);
}
