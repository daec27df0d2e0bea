/*
 * Checks the Full Care screen from its drawing up to its wording: streams, tiles, confirm sheet,
 * headline, and the view that joins them. Most screen tests fill fake contributors, drive the
 * model through startScan, requestRun and confirmRun, then read what the widgets show. Scans and
 * runs go by a test scheduler that tests advance by hand, so a finding must be set before the
 * moment its contributor finishes. A changed fake field reaches the widgets when the model changes
 * or the test calls refresh(). Eased movement is fed frame times by hand or awaited with a
 * three-second limit.
 */
#include "QtApp.h"
#include "VuzavoVuzeraz/Contacts/ContactsModel.h"
#include "VuzavoVuzeraz/Effects/PointerState.h"
#include "VuzavoVuzeraz/Effects/Views/BackdropView.h"
#include "VuzavoVuzeraz/Effects/Views/DaziruRenderer.h"
#include "VuzavoVuzeraz/Effects/Views/DaziruView.h"
#include "VuzavoVuzeraz/FullCare/Views/FullCareConfirm.h"
#include "VuzavoVuzeraz/FullCare/Views/FullCareHeadline.h"
#include "VuzavoVuzeraz/FullCare/Views/FullCarePanel.h"
#include "VuzavoVuzeraz/FullCare/Views/FullCareStreams.h"
#include "VuzavoVuzeraz/FullCare/Views/FullCareTile.h"
#include "VuzavoVuzeraz/FullCare/Views/FullCareView.h"
#include "VuzavoVuzeraz/Shell/CleaningReadout.h"
#include "VuzavoVuzeraz/Shell/Texts.h"
#include "VuzavoVuzeraz/Shell/Views/FrameTicker.h"
#include "VuzavoVuzeraz/Shell/Views/GlowButton.h"
#include "VuzavoVuzeraz/Shell/Views/QuietButton.h"
#include "VuzavoVuzeraz/Shell/Views/SheetLayer.h"
#include "VuzavoVuzeraz/Testing/TestAccess.h"
#include "tests/VuzavoVuzerazCore/ContactsRig.h"
#include "tests/VuzavoVuzerazCore/FullCareRig.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>

using namespace vuzavo;
using namespace vuzavo::test;
using namespace vuzavo::testing;

namespace {

// Builds an item whose id and byte count are the only parts a test chooses. Its paths stay empty,
// so the item overlaps nothing another module found unless a test fills them in, as the tile test
// does for the shared cache folder.
FullCareRunItem runItem(const std::string& id, std::int64_t bytes) { return {id, "tornado", "Title " + id, 3, bytes}; }

// The Cleanup clean as the screen reads it.
struct FakeCleaning : CleaningReadout {
    // Plain fields that a test writes directly and the overrides hand back unchanged. Nothing
    // announces a change, so a new value shows only at the next model step or refresh(). The
    // bursts are returned by reference and must live as long as whoever reads them.
    double shownProgress = 0;
    std::int64_t remaining = 0;
    std::optional<double> start;
    std::map<std::string, std::vector<double>> bursts;
    double progress() const override { return shownProgress; }
    std::int64_t cleaningRemaining() const override { return remaining; }
    std::optional<double> cleaningStart() const override { return start; }
    const std::map<std::string, std::vector<double>>& cleaningBursts() const override { return bursts; }
};

// The screen over fake contributors, shown at 1180 × 740 and laid out.
struct FullCareScreenRig {
    // The order of these members matters twice. The view is built from references to the first
    // three, so they must come before it and be destroyed after it. The tests also unpack the
    // struct by position as rig, cleaning, pointer, view, so a new or moved member breaks each of
    // those bindings.
    FullCareRig rig;
    FakeCleaning cleaning;
    PointerState pointer;
    FullCareView view{*rig.model, cleaning, nullptr, pointer};
    FullCareScreenRig() {
        // The size is set before show() so that the first layout already uses it. Handling the
        // pending events here lets a test read tile frames and stream origins right after building
        // the rig.
        view.resize(1180, 740);
        view.show();
        QApplication::processEvents();
    }
};

// Three streams of the result's levels over a 1180 × 740 layer, settled after six seconds of frames.
void settleThreeStreams(FullCareStreams& streams) {
    // Answered with a fixed false because the flow stands still under reduced motion, and the
    // tests that use this setup need motes that have travelled.
    streams.clock().reducedMotion = [] { return false; };
    streams.resize(1180, 740);
    streams.setSources({{QPointF(800, 200), Theme::cyan, 0.24}, {QPointF(800, 320), Theme::amber, 0.07},
                        {QPointF(800, 440), Theme::magenta, 1}},
                       QPointF(380, 370), 344);
    // The frames run from 0 to 5.95 s. The first one only records its time, so 119 steps of 0.05 s
    // ease the levels. With the rate of 2.6 per second, exp(-2.6 * 5.95) leaves about two
    // ten-millionths of the way to go, which is why later draws can treat the levels as fixed.
    for (int frame = 0; frame < 120; ++frame) streams.frame(frame * 0.05);
}

} // namespace

TEST(FullCareStreams, TheGeneratorAndTheMoteTableComeFromTheirSeeds) {
    SeededGenerator zero(0);
    // Exact values instead of ranges, so that a change in the generator's arithmetic or in how the
    // table is filled fails here at once. A different table would move the motes in every picture
    // without breaking the looser drawing tests.
    EXPECT_EQ(zero.next(), 0xE220A8397B1DCDAFull);
    const StreamRenderer::Mote& first = StreamRenderer::motes()[0][0];
    EXPECT_DOUBLE_EQ(first.offset, 0.06859628073913904);
    EXPECT_DOUBLE_EQ(first.rate, 0.9416434010217429);
    EXPECT_DOUBLE_EQ(first.lane, -0.6432327266909303);
    EXPECT_DOUBLE_EQ(first.width, 1.4854046074326037);
    EXPECT_DOUBLE_EQ(first.brightness, 0.6482297921269863);
    EXPECT_DOUBLE_EQ(first.rank, 0.5399603828192943);
    // Compares the addresses of two calls: a table built again per call, or returned as a copy,
    // could not pass.
    EXPECT_EQ(&StreamRenderer::motes(), &StreamRenderer::motes()) << "built once";
}

TEST(FullCareStreams, TheClockEasesInCappedStepsAndIgnoresFramesThatAreNotLater) {
    StreamClock clock;
    bool reduced = false;
    clock.reducedMotion = [&] { return reduced; };
    // There is no earlier time to measure from, so no step is taken. The call still sizes the
    // intensities to the two targets given, both starting at 0.
    clock.tick(10, {1, 0});
    EXPECT_EQ(clock.intensities, (std::vector<double>{0, 0})) << "the first frame only records its time";
    clock.tick(11, {1, 0}); // a second later: one step of 0.05 s
    // Each step closes the share 1 - exp(-2.6 * step) of the distance to the target. From 0
    // towards 1 with the capped step of 0.05 s that is 0.1219, and the flow grows by the same 0.05
    // instead of the full second that passed.
    const double k = 1 - std::exp(-2.6 * 0.05);
    EXPECT_NEAR(k, 0.121905, 1e-6);
    EXPECT_DOUBLE_EQ(clock.intensities[0], k);
    EXPECT_DOUBLE_EQ(clock.flow, 0.05);
    // One tick repeats time 11 and the next goes back to 10.5. Neither may touch lastDate: if it
    // fell back to 10.5, a following frame at 11 would count the same half second again and push
    // the motes on.
    auto before = clock;
    clock.tick(11, {1, 0});
    clock.tick(10.5, {1, 0});
    EXPECT_EQ(clock.intensities, before.intensities);
    EXPECT_EQ(clock.flow, before.flow);
    EXPECT_EQ(clock.lastDate, before.lastDate);

    reduced = true;
    // The step is now the real 0.02 s, under the cap. The level goes from 0.1219 to about 0.1664,
    // because 5.07 % of the remaining 0.8781 is added, while the flow gets nothing.
    clock.tick(11.02, {1, 0});
    EXPECT_GT(clock.intensities[0], k) << "still swells under reduced motion";
    EXPECT_DOUBLE_EQ(clock.flow, 0.05) << "but the motes stand still";

    // Levels are matched to sources by position, so old ones mean nothing once the count changes.
    // All three restart at 0 and take this frame's 0.02 s step, which puts the first and third at
    // about 0.0507, below the 0.1219 reached earlier.
    clock.tick(11.04, {1, 0, 1});
    EXPECT_EQ(clock.intensities.size(), 3u);
    EXPECT_GT(clock.intensities[2], 0) << "a new source count starts everything at 0 again";
    EXPECT_LT(clock.intensities[0], k);

    // Calm frames, 66 ms apart, are stepped through: the motes keep their speed; a pause does not.
    StreamClock calm;
    calm.reducedMotion = [] { return false; };
    // The last argument is the longest gap that is still split into capped steps. A plain tick
    // would credit only 0.05 of each 0.066 s, giving 0.75 after fifteen frames instead of 0.99.
    // The 3 s gap further down exceeds 0.2, so it counts as a single step of 0.05.
    calm.tickThrough(0, {0.24}, 0.2);
    for (int frame = 1; frame <= 15; ++frame) calm.tickThrough(frame * 0.066, {0.24}, 0.2);
    EXPECT_NEAR(calm.flow, 15 * 0.066, 1e-9);
    calm.tickThrough(15 * 0.066 + 3, {0.24}, 0.2);
    EXPECT_NEAR(calm.flow, 15 * 0.066 + 0.05, 1e-9);
}

TEST(FullCareStreams, PathsStartAtTheTileAndEndAtTheEye) {
    std::vector<QPointF> points;
    const QPointF centre(380, 370);
    StreamRenderer::path(points, 0, QPointF(800, 100), centre, 300, 108);
    // The 161 points fall into two parts. Index 48 is where the path meets the swirl, at 0.99 *
    // 300 = 297 from the centre, and the last point stops just outside the eye, at 1.04 * 108 =
    // 112.32. Code that picks a part of the path by index relies on this split.
    ASSERT_EQ(points.size(), 161u);
    EXPECT_EQ(points.front(), QPointF(800, 100));
    const QPointF entry = points[48];
    EXPECT_NEAR(std::hypot(entry.x() - centre.x(), entry.y() - centre.y()), 0.99 * 300, 1e-9);
    // Qt's y grows downwards, so a larger y is lower on the screen. The tile here sits at y = 100,
    // above the centre at 370, and its stream still has to enter from below.
    EXPECT_GT(entry.y(), centre.y()) << "every entry lies on the lower half";
    EXPECT_NEAR(std::hypot(points.back().x() - centre.x(), points.back().y() - centre.y()), 1.04 * 108, 1e-9);
    // A tail before the start is clamped to it; sideways offsets are perpendicular.
    EXPECT_EQ(StreamRenderer::point(points, -0.01, 0), points.front());
    const QPointF left = StreamRenderer::point(points, 0, 5);
    EXPECT_NEAR(std::hypot(left.x() - 800, left.y() - 100), 5, 1e-9);
}

TEST(FullCareStreams, TheCanvasDrawsWhatTheReferenceDrawsAndOnlyWhereTheStreamsAre) {
    // Three streams at different intensities, motes on their way, on black.
    const std::vector<StreamSource> sources = {{QPointF(800, 200), Theme::cyan, 1.0},
                                               {QPointF(800, 300), Theme::magenta, 0.5},
                                               {QPointF(800, 400), Theme::amber, 0.01}};
    // Adds up the three colour channels over an area as a measure of total light. QRect's bottom()
    // and right() name the last row and column inside the rectangle, hence the <= in both loops.
    auto light = [](const QImage& image, QRect area) {
        double sum = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x) {
                const QRgb p = image.pixel(x, y);
                sum += qRed(p) + qGreen(p) + qBlue(p);
            }
        return sum;
    };
    QImage reference(1180, 740, QImage::Format_ARGB32_Premultiplied);
    // An opaque black ground makes each unit of light in the sum come from the streams. The copy
    // made next shares the pixels until one of the two images is painted on, so both start alike.
    reference.fill(Qt::black);
    QImage drawn = reference;
    {
        // The painter lives in its own block so that it has finished with the image before the
        // image is read or compared. The same holds for the other blocks below.
        QPainter painter(&reference);
        StreamRenderer::draw(painter, sources, QPointF(380, 370), 344, 124, 7.3);
    }
    // One canvas serves all the draws below, because what it keeps from one draw to the next is
    // part of the test: the draw with held motes and the one after release() must both match its
    // first picture pixel for pixel.
    StreamCanvas canvas;
    {
        QPainter painter(&drawn);
        canvas.draw(painter, drawn.size(), sources, QPointF(380, 370), 344, 124, 7.3);
    }
    const QRect all = drawn.rect();
    const double expected = light(reference, all);
    ASSERT_GT(expected, 0);
    // Only the total light is compared, within 8 %, since the canvas need not match the direct
    // drawing at each pixel. The sum alone would miss light in the wrong place, so the band from x
    // = 1000, right of the origins at 800, is checked separately for exact black.
    EXPECT_NEAR(light(drawn, all) / expected, 1.0, 0.08);
    // A band the streams never reach stays black.
    EXPECT_EQ(light(drawn, QRect(1000, 0, 180, 740)), 0);
    // Motes held still go into the still layer, and look the same there.
    QImage held(drawn.size(), QImage::Format_ARGB32_Premultiplied);
    held.fill(Qt::black);
    {
        QPainter painter(&held);
        canvas.draw(painter, held.size(), sources, QPointF(380, 370), 344, 124, 7.3, true);
    }
    EXPECT_EQ(held, drawn);
    // Given back while hidden, its pictures are made again alike on the next draw.
    canvas.release();
    QImage again(drawn.size(), QImage::Format_ARGB32_Premultiplied);
    again.fill(Qt::black);
    {
        QPainter painter(&again);
        canvas.draw(painter, again.size(), sources, QPointF(380, 370), 344, 124, 7.3);
    }
    EXPECT_EQ(again, drawn);
}

TEST(FullCareStreams, TheLayerTakesFramesOnlyWhileAStreamShowsOrIsMeantTo) {
    FullCareStreams streams;
    streams.clock().reducedMotion = [] { return false; };
    // A target of 0 with a level of 0 leaves nothing to draw, so the ticker starts paused. Giving
    // the same source a target of 1 must wake it before any light shows, or the first frame would
    // not come.
    streams.setSources({{QPointF(800, 100), {1, 0, 0}, 0}}, QPointF(380, 370), 300);
    EXPECT_TRUE(streams.ticker().isPaused());
    streams.setSources({{QPointF(800, 100), {1, 0, 0}, 1}}, QPointF(380, 370), 300);
    EXPECT_FALSE(streams.ticker().isPaused());
    // 39 steps of 0.05 s bring the level to 1 - exp(-5.07), about 0.994. The later loop runs 8 s
    // more towards 0 and leaves about a billionth of it, far into the fade. Pausing as soon as the
    // target dropped would freeze the stream on the screen at its old brightness.
    for (int i = 0; i < 40; ++i) streams.frame(i * 0.05);
    EXPECT_GT(streams.drawnSources()[0].intensity, 0.9);
    streams.setSources({{QPointF(800, 100), {1, 0, 0}, 0}}, QPointF(380, 370), 300);
    EXPECT_FALSE(streams.ticker().isPaused()) << "still fading out";
    for (int i = 40; i < 200; ++i) streams.frame(i * 0.05);
    EXPECT_LE(streams.drawnSources()[0].intensity, FullCareStreams::visibleIntensity);
    EXPECT_TRUE(streams.ticker().isPaused());
}

// A frame that only moves the motes repaints their cells, now and before: every pixel that changes
// between two frames lies in them.
TEST(FullCareStreams, AFrameRepaintsOnlyTheMotesCells) {
    FullCareStreams streams;
    settleThreeStreams(streams);
    // Between two frames only pixels in the motes' cells of either change; a still layer of other
    // levels, or pictures not made yet, repaint everything.
    StreamCanvas canvas;
    // The levels are taken once and reused for both draws, so the flow is the only thing that
    // differs between the pictures. A level still easing would change pixels along the whole
    // stream and not just in the motes' cells.
    const std::vector<StreamSource> sources = streams.drawnSources();
    const QPointF centre(380, 370);
    auto area = [&](const std::vector<StreamSource>& drawn, double flow) {
        return canvas.motesArea(streams.size(), drawn, centre, 344, 0.36 * 344, flow);
    };
    auto drawAt = [&](double flow) {
        QImage image(streams.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::black);
        QPainter painter(&image);
        canvas.draw(painter, image.size(), sources, centre, 344, 0.36 * 344, flow);
        return image;
    };
    // This canvas is new and has drawn nothing, so it has no area to offer, and the empty answer
    // tells the caller to repaint everything. The draws below have to come before the next
    // question for the same reason.
    EXPECT_FALSE(area(sources, 7));
    const QImage before = drawAt(7);
    const QImage after = drawAt(7.3);
    ASSERT_TRUE(area(sources, 7) && area(sources, 7.3));
    // Both areas are needed: the cells at flow 7 must be painted again to remove the motes from
    // there, and those at 7.3 to show them in their new place. Either one alone would leave trails
    // or missing motes.
    const QRegion cells = *area(sources, 7) | *area(sources, 7.3);
    int changed = 0, outside = 0;
    for (int y = 0; y < before.height(); ++y) {
        for (int x = 0; x < before.width(); ++x) {
            if (before.pixel(x, y) == after.pixel(x, y)) continue;
            ++changed;
            outside += cells.contains(QPoint(x, y)) ? 0 : 1;
        }
    }
    // Guards against an empty success: with two identical pictures there would be no changed pixel
    // to find outside the cells.
    EXPECT_GT(changed, 0);
    EXPECT_EQ(outside, 0);
    auto brighter = sources;
    // The first source had settled near 0.24, the level at which the canvas last drew it. At 0.5
    // its steady light differs along the whole path, so the cells no longer cover the change.
    brighter[0].intensity = 0.5;
    EXPECT_FALSE(area(brighter, 7.3));
}

// A window that repaints only some places (the motes' cells, a button's light) gets the streams'
// light there alone, as it would in a whole repaint; the pixels around them keep what they have.
TEST(FullCareStreams, APartialRepaintLightsOnlyItsPlaces) {
    FullCareStreams streams;
    settleThreeStreams(streams);
    auto render = [&](const QRegion& places) {
        QImage image(streams.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::black);
        // QWidget::render puts the top left of the region's bounds at the given offset. Passing
        // that same corner, (32, 180) for the three places below, keeps each widget pixel at its
        // own coordinates, so the part can be compared with the whole. The empty flags leave out
        // the window background, which would cover the black.
        streams.render(&image, places.boundingRect().topLeft(), places, {});
        return image;
    };
    const QImage whole = render(QRegion(streams.rect()));
    const QRegion places = QRegion(560, 180, 64, 48) | QRegion(300, 420, 96, 32) | QRegion(32, 352, 16, 16);
    const QImage part = render(places);
    int lit = 0, differing = 0, outside = 0;
    for (int y = 0; y < part.height(); ++y) {
        for (int x = 0; x < part.width(); ++x) {
            const QRgb p = part.pixel(x, y);
            if (!places.contains(QPoint(x, y))) {
                outside += p == qRgb(0, 0, 0) ? 0 : 1;
                continue;
            }
            lit += p == qRgb(0, 0, 0) ? 0 : 1;
            differing += p == whole.pixel(x, y) ? 0 : 1;
        }
    }
    // The three places hold 3072 + 3072 + 256 = 6400 pixels. Asking for more than 500 lit ones
    // proves that they lie on the streams; otherwise black would be compared with black.
    EXPECT_GT(lit, 500);
    EXPECT_EQ(differing, 0);
    EXPECT_EQ(outside, 0);
}

TEST(FullCareScreen, GeometryAndDebrisWeights) {
    // The stage takes 760 of the 1180 points and leaves 420 for the panel. The radius follows the
    // shorter half of the stage, here 0.93 * 370 = 344.1. At a width of 300 no room is left for
    // the swirl, and the radius must come out as 0, not negative.
    const auto g = FullCareView::geometry(QSizeF(1180, 740));
    EXPECT_EQ(g.stageWidth, 760);
    EXPECT_EQ(g.centre, QPointF(380, 370));
    EXPECT_DOUBLE_EQ(g.radius, 0.93 * std::min(380.0, 370.0));
    EXPECT_EQ(FullCareView::geometry(QSizeF(300, 740)).radius, 0) << "a narrow screen keeps the panel";

    std::map<std::string, std::vector<double>> bursts;
    // Odd steps go to one item and even ones to the other, so the largest weights alternate
    // between the two lists. Merging is therefore needed to get the right answer: the 60 largest
    // of 200 run from 199/200 down to 140/200.
    for (int i = 0; i < 200; ++i) bursts[i % 2 ? "caches" : "logs"].push_back(i / 200.0);
    auto weights = FullCareView::debrisWeights(bursts);
    ASSERT_EQ(weights.size(), 60u);
    EXPECT_DOUBLE_EQ(weights.front(), 199 / 200.0);
    EXPECT_DOUBLE_EQ(weights.back(), 140 / 200.0);
    EXPECT_TRUE(std::is_sorted(weights.rbegin(), weights.rend()));
}

TEST(FullCareTile, CaptionValueBadgeAndReviewFollowStateAndPhase) {
    using F = FullCareFinding;
    FullCareRig rig;
    FakeContributor& cleanup = rig.fake(AppModule::cleanup);
    FakeContributor& protection = rig.fake(AppModule::protection);
    FakeContributor& contacts = rig.fake(AppModule::contacts);
    // Makes the content anew from the model's current state on each call. Content kept from an
    // earlier call does not follow the model, so every phase below asks again.
    auto content = [&](FakeContributor& c) { return FullCareTileContent::make(*rig.model, c); };

    // Idle, before any scan.
    auto idle = content(cleanup);
    EXPECT_EQ(idle.caption, "caption.cleanup");
    EXPECT_FALSE(idle.value);
    EXPECT_FALSE(idle.badge);
    EXPECT_FALSE(idle.canReview);

    // Scanning: live bytes when there are some, else no value (the ellipsis).
    cleanup.finding = F::bytes(2'000'000);
    cleanup.safe = {runItem("caches", 1'500'000)};
    // The Applications search finds a folder holding a cache that the run removes.
    const daziru::test::TempDir home;
    const std::string orphan = home.str() + "/.config/orphan";
    // The cache lies inside the folder that Applications finds, so the run takes 1,000,000 of that
    // folder's 1,100,000 bytes. That is why the Applications tile reads 100 KB at the end although
    // no Applications item was cleaned.
    cleanup.safe[0].paths = {{orphan + "/cache", 1'000'000}};
    FakeContributor& apps = rig.fake(AppModule::applications);
    apps.finding = F::bytes(1'100'000);
    apps.found = {{orphan, 1'100'000}};
    protection.finding = F::count(3);
    protection.result = FullCareRunResult{0, 0};
    protection.safe = {runItem("privacy-thumbnails", 10)};
    contacts.finding = F::unavailable();
    // No time has passed yet, so the scans are still open and their findings do not show. The live
    // bytes stand in the value's place, 1200 reading as 1 KB in decimal units, and the tile
    // without live bytes has no value.
    rig.model->startScan();
    cleanup.liveBytes = 1200;
    EXPECT_EQ(content(cleanup).value, QStringLiteral("1 KB"));
    EXPECT_FALSE(content(protection).value);
    EXPECT_FALSE(content(cleanup).canReview);

    rig.advance(3);
    struct Row {
        FakeContributor* contributor;
        QString caption;
        std::optional<QString> value;
        std::optional<QString> badge;
        bool canReview;
    };
    // The value comes from the finding and the badge from the sum of the safe items, so the two
    // can use different units, as in a count of 3 with 10 bytes safe. Review is offered where
    // something was found or the finding is unavailable; the tile with 0 bytes has neither.
    const Row result[] = {
        {&cleanup, "caption.cleanup", "2 MB", "1.5 MB safe", true},
        {&protection, "caption.protection", "3", "10 bytes safe", true},
        {&contacts, "fullcare.noAccess", std::nullopt, std::nullopt, true},
        {&rig.fake(AppModule::clutter), "caption.clutter", "0 bytes", std::nullopt, false},
        {&apps, "caption.applications", "1.1 MB", std::nullopt, true},
    };
    for (const Row& row : result) {
        auto c = content(*row.contributor);
        EXPECT_EQ(c.caption, row.caption);
        EXPECT_EQ(c.value, row.value) << row.caption.toStdString();
        EXPECT_EQ(c.badge, row.badge) << row.caption.toStdString();
        EXPECT_EQ(c.canReview, row.canReview) << row.caption.toStdString();
    }
    rig.fake(AppModule::clutter).valueText = "All good";
    EXPECT_EQ(content(rig.fake(AppModule::clutter)).value, QStringLiteral("All good"));

    // Running: findings stay, badges go, no review.
    cleanup.result = FullCareRunResult{1'400'000, 0};
    // The delay of one second lets advance(0.5) stop in the middle of the run. The results are set
    // before confirmRun() because the second contributor has no delay and may finish as soon as
    // time moves.
    cleanup.runDelay = 1;
    protection.result = FullCareRunResult{2000, 0};
    rig.model->requestRun();
    rig.model->confirmRun();
    rig.advance(0.5);
    EXPECT_FALSE(content(cleanup).badge);
    EXPECT_FALSE(content(cleanup).canReview);
    EXPECT_EQ(content(cleanup).value, QStringLiteral("2 MB"));

    // Done: the bytes tile shows what was freed; the count tile keeps its count and gains a badge.
    rig.advance(2);
    ASSERT_EQ(rig.model->phase(), FullCarePhase::done);
    // The cleaned tile now shows the 1.4 MB its run result reports, not the 2 MB it had found.
    // Only a tile with a bytes finding swaps its value this way. A count of threats cannot be
    // replaced by bytes, so there the freed amount goes into the badge.
    auto cleaned = content(cleanup);
    EXPECT_EQ(cleaned.caption, "summary.title");
    EXPECT_EQ(cleaned.value, QStringLiteral("1.4 MB"));
    EXPECT_TRUE(cleaned.check);
    EXPECT_FALSE(cleaned.badge);
    auto threats = content(protection);
    EXPECT_EQ(threats.value, QStringLiteral("3"));
    EXPECT_EQ(threats.badge, QStringLiteral("2 KB freed"));
    EXPECT_TRUE(content(contacts).canReview) << "an unavailable finding still offers the review";
    EXPECT_EQ(content(apps).value, QStringLiteral("100 KB")) << "what the run took is no longer there";

    // The review prepares the module, then shows it.
    FullCareTile tile(*rig.model, contacts, true);
    ASSERT_TRUE(tile.reviewButton()->isEnabled());
    tile.reviewButton()->click();
    EXPECT_EQ(contacts.reviews, 1);
    EXPECT_EQ(rig.navigation.shows, std::vector<AppModule>{AppModule::contacts});
}

TEST(FullCareConfirm, ListsEveryItemWithTheTotalAndCleansOrCancelsByKeyAndBackdrop) {
    // Three rows take 105, so 35 each. Eight would need 280 but get 245, the height of seven,
    // because the list stops growing there and keeps the sheet within the window.
    EXPECT_EQ(FullCareConfirm::listHeight(0), 0);
    EXPECT_EQ(FullCareConfirm::listHeight(3), 105);
    EXPECT_EQ(FullCareConfirm::listHeight(8), 245);

    FullCareRig rig;
    for (int i = 0; i < 8; ++i) rig.fake(AppModule::cleanup).safe.push_back(runItem("c" + std::to_string(i), 100));
    rig.model->startScan();
    rig.advance(3);
    QWidget host;
    host.resize(1180, 740);
    host.show();

    rig.model->requestRun();
    {
        // The sheet is a child of host but lives on the stack. It is created after host and
        // destroyed before it, which takes it off the parent's list; in the other order the parent
        // would delete it a second time.
        FullCareConfirm sheet(*rig.model, &host);
        sheet.show();
        EXPECT_EQ(sheet.shownListHeight(), 245);
        EXPECT_EQ(sheet.cleanButton()->titleKey(), "button.clean");
        EXPECT_TRUE(sheet.warningRows().empty());
        rig.fake(AppModule::protection).warnings = {"Quit Xcode first"};
        sheet.refresh();
        EXPECT_EQ(sheet.cleanButton()->titleKey(), "button.cleanAnyway");
        ASSERT_EQ(sheet.warningRows().size(), 1u);

        // Cancelling only ends the model's confirming state. This sheet was made by the test and
        // stays open, so requestRun() can bring the state back and the same sheet can try the next
        // way out. In the real screen the view opens and closes it.
        pressKey(&sheet, Qt::Key_Escape);
        EXPECT_FALSE(rig.model->isConfirming());
        rig.model->requestRun();
        click(&sheet, QPoint(5, 5)); // the backdrop
        EXPECT_FALSE(rig.model->isConfirming());
        rig.model->requestRun();
        pressKey(&sheet, Qt::Key_Return); // finds Clean, which then takes Return itself
        EXPECT_TRUE(rig.model->isConfirming());
        pressKey(sheet.cleanButton(), Qt::Key_Return);
        EXPECT_EQ(rig.model->phase(), FullCarePhase::running);
    }
}

TEST(FullCareScreen, PanelStageAndStreamsFollowThePhases) {
    FullCareScreenRig screen;
    auto& [rig, cleaning, pointer, view] = screen;
    ASSERT_EQ(view.frames().size(), 6u);
    const QRectF cleanupFrame = view.frames().at(AppModule::cleanup);
    EXPECT_GE(cleanupFrame.left(), 760);

    // Before any scan.
    FullCarePanel* panel = view.panel();
    EXPECT_EQ(panel->shownHeadline(), "Take care of everything");
    EXPECT_EQ(panel->shownSubline(), "");
    EXPECT_EQ(FullCarePanel::action(*rig.model), (FullCarePanel::Action{"button.scan", "scope"}));
    EXPECT_EQ(FullCareView::readoutBytes(*rig.model, cleaning), 0);
    for (const auto& source : view.streamsLayer()->sources()) EXPECT_EQ(source.intensity, 0);
    // Each stream begins at the middle of its tile's left edge, the side that faces the stage.
    // Sources and tiles share one order, with Cleanup at index 0, and the checks below by index
    // depend on it.
    EXPECT_EQ(view.streamsLayer()->sources()[0].origin, QPointF(cleanupFrame.left(), cleanupFrame.center().y()));

    // Scanning, two finished (not the Cleanup one).
    rig.fake(AppModule::cleanup).scanDelay = 2;
    // Four contributors now take two seconds, so at 0.5 s just Protection and Contacts have
    // finished.
    rig.fake(AppModule::clutter).scanDelay = 2;
    rig.fake(AppModule::applications).scanDelay = 2;
    rig.fake(AppModule::performance).scanDelay = 2;
    rig.fake(AppModule::cleanup).liveBytes = 500;
    cleaning.shownProgress = 0.5;
    rig.model->startScan();
    rig.advance(0.5);
    EXPECT_EQ(panel->shownSubline(), "2 of 6 checks done");
    // Finished modules count 1, Cleanup counts its own progress of 0.5, and the other three still
    // scanning count a flat 0.3 each because they report none. That gives 3.4 / 6, about 0.567.
    EXPECT_DOUBLE_EQ(FullCareView::progress(*rig.model, cleaning), (2 + 0.5 + 3 * 0.3) / 6);
    EXPECT_EQ(FullCareView::readoutBytes(*rig.model, cleaning), 500);
    EXPECT_EQ(view.stage()->phase(), ScanPhase::scanning);
    EXPECT_EQ(view.streamsLayer()->sources()[0].intensity, 1);
    EXPECT_EQ(view.streamsLayer()->sources()[1].intensity, 0.38);

    // Result: a finding but nothing safe, then something safe.
    rig.fake(AppModule::protection).finding = FullCareFinding::count(1);
    rig.advance(3);
    EXPECT_EQ(panel->shownHeadline(), "All clean");
    rig.model->startScan();
    rig.advance(3);
    EXPECT_EQ(panel->shownHeadline(), "Worth a look");
    EXPECT_EQ(FullCarePanel::action(*rig.model), (FullCarePanel::Action{"button.rescan", "arrow.counterclockwise"}));
    rig.fake(AppModule::cleanup).safe = {runItem("caches", 1'000'000)};
    // The safe items changed without the model taking a step, so the view has to be told to read
    // them again.
    view.refresh();
    EXPECT_EQ(panel->shownHeadline(), "1 MB to clean safely");
    EXPECT_TRUE(FullCarePanel::action(*rig.model).rescanBeside);
    // At rest a module with a finding keeps a faint stream of 0.24 and one without a finding 0.07,
    // so the eye is led to the tiles that matter without any of them looking busy.
    EXPECT_EQ(view.streamsLayer()->sources()[1].intensity, 0.24);
    EXPECT_EQ(view.streamsLayer()->sources()[2].intensity, 0.07);

    // The run, with debris from the Cleanup tile; then done with failures.
    cleaning.start = 1000.0;
    cleaning.bursts = {{"caches", {0.2, 0.9}}};
    rig.fake(AppModule::cleanup).result = FullCareRunResult{900'000, 2};
    rig.fake(AppModule::cleanup).runDelay = 1;
    rig.model->requestRun();
    QApplication::processEvents();
    EXPECT_TRUE(view.confirm());
    rig.model->confirmRun();
    rig.advance(0.1);
    EXPECT_FALSE(view.confirm());
    EXPECT_EQ(panel->shownSubline(), text(QStringLiteral("subline.cleaning")));
    ASSERT_TRUE(view.debris());
    // The burst times 0.2 and 0.9 come out largest first, as debrisWeights orders them. The debris
    // exists only while the run lasts and is gone once the phase is done.
    EXPECT_EQ(view.debris()->sources().front().weights, (std::vector<double>{0.9, 0.2}));
    EXPECT_EQ(view.streamsLayer()->sources()[0].intensity, 0.6);
    EXPECT_EQ(view.streamsLayer()->sources()[2].intensity, 0.1);
    rig.advance(2);
    EXPECT_FALSE(view.debris());
    EXPECT_EQ(panel->shownSubline(), "2 items could not be removed \u00B7 Findings left in 1 module")
        << "Protection's finding is still there";
}

// At rest the screen repaints its panel only when the backdrop beneath is shown anew: a still
// tile then lays the picture it keeps, and the backdrop is shown after every other composition
// (it is seen only through the panel's veil; the stage copies every one).
TEST(FullCareScreen, AtRestTilesKeepTheirPicturesAndTheBackdropIsShownEveryOtherComposition) {
    // The clock and the override are declared before the screen, so that what the screen schedules
    // while it is being built already lands on the test clock, and both outlive it.
    TestScheduler clock;
    MainSchedulerOverride main(clock);
    FullCareScreenRig screen;
    auto& [rig, cleaning, pointer, view] = screen;
    const std::vector<FullCareTile*>& tiles = view.panel()->tiles();
    auto lookPaints = [&] {
        std::vector<int> paints;
        for (const FullCareTile* tile : tiles) paints.push_back(tile->lookPaints());
        return paints;
    };
    auto settle = [] {
        for (int i = 0; i < 3; ++i) QApplication::processEvents();
    };
    // Forces one full paint so that each tile has drawn and kept its picture. The counts taken
    // next are the baseline that idle frames must not raise.
    view.repaint();
    const std::vector<int> first = lookPaints();
    for (int paints : first) EXPECT_GE(paints, 1);

    auto* backdrop = view.findChild<BackdropView*>();
    ASSERT_TRUE(backdrop);
    // Each showing of the backdrop repaints the panel above it, tiles included.
    struct Paints : QObject {
        // Counts the paint events that reach one tile, which is not the same as lookPaints(): a
        // tile may get a paint event and just lay down the picture it kept. Returning false lets
        // the event go on to the tile.
        int count = 0;
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::Paint) ++count;
            return false;
        }
    } shown;
    tiles.front()->installEventFilter(&shown);
    FrameDriver& driver = FrameDriver::of(&view);
    const int composedBefore = backdrop->compositions();
    for (int frame = 0; frame < 64; ++frame) { // 16 s of idle frames, a few points of drift each
        clock.advance(0.25);
        driver.runFrame();
        settle();
    }
    const int composed = backdrop->compositions() - composedBefore;
    // With fewer compositions the bounds below would say little. With twelve, for example, the
    // tile may be painted five to seven times, one to either side of half.
    ASSERT_GE(composed, 10);
    EXPECT_LE(shown.count, composed / 2 + 1);
    EXPECT_GE(shown.count, composed / 2 - 1);
    EXPECT_EQ(lookPaints(), first);

    // A tile whose content changes is drawn anew once and kept again.
    rig.fake(AppModule::clutter).finding = FullCareFinding::bytes(5'600'000'000);
    rig.model->startScan();
    rig.advance(3);
    QElapsedTimer wait;
    wait.start();
    // The loop handles events without moving the test clock, so the easing is awaited in real
    // time. The limit of 3 s ends the wait if a tile does not settle. Painting before the scan
    // level is back at 0 would count pictures that are still changing.
    auto easing = [&] { return std::ranges::any_of(tiles, [](const FullCareTile* t) { return t->scanLevel() > 0; }); };
    while (easing() && wait.elapsed() < 3000) QApplication::processEvents(QEventLoop::AllEvents, 10);
    view.repaint();
    const std::vector<int> second = lookPaints();
    for (std::size_t i = 0; i < tiles.size(); ++i) EXPECT_GT(second[i], first[i]);
    for (int i = 0; i < 3; ++i) view.repaint();
    EXPECT_EQ(lookPaints(), second);
}

// Once the result shows, nothing of the screen counts as work: the streams settle, their motes ease
// to a stop and the layer takes no more frames while its light stays drawn; after a minute without
// input every frame stops, as on the other screens at rest. A new scan sets the motes going again.
TEST(FullCareScreen, AfterAScanTheScreenRestsLikeTheOthers) {
    TestScheduler clock;
    MainSchedulerOverride main(clock);
    FullCareScreenRig screen;
    auto& [rig, cleaning, pointer, view] = screen;
    rig.fake(AppModule::clutter).finding = FullCareFinding::bytes(5'600'000'000);
    rig.fake(AppModule::cleanup).safe = {runItem("caches", 1'000'000)};
    rig.model->startScan();
    rig.advance(3);
    ASSERT_EQ(rig.model->phase(), FullCarePhase::result);
    FrameDriver& driver = FrameDriver::of(&view);
    const FrameTicker& streams = view.streamsLayer()->ticker();
    QApplication::setActiveWindow(&view);
    // Five seconds of frames: the streams swell to their levels, the swirl settles.
    for (int frame = 0; frame < 100; ++frame) {
        // The clock moves before the frame runs, because a frame that is not later than the last
        // one is ignored.
        clock.advance(0.05);
        driver.noteActivity(); // as if the pointer moved: only work and input keep frames coming
        driver.runFrame();
        QApplication::processEvents();
    }
    FullCareStreams& layer = *view.streamsLayer();
    EXPECT_TRUE(layer.clock().stopped());
    EXPECT_TRUE(streams.isPaused()) << "settled streams with still motes take no frames";
    // Needed before the loop: with no drawn sources it would check nothing and pass, although the
    // light had gone.
    ASSERT_FALSE(layer.drawnSources().empty());
    for (const StreamSource& source : layer.drawnSources())
        EXPECT_GT(source.intensity, FullCareStreams::visibleIntensity) << "their light stays";
    // No activity is noted this time, so the last input lies further back than restAfter.
    // refresh() makes the driver decide again whether anything still needs frames.
    clock.advance(FrameDriver::restAfter + 1);
    driver.refresh();
    EXPECT_FALSE(driver.isRunning()) << "a minute after the last input, nothing takes frames";

    rig.model->startScan();
    QApplication::processEvents();
    ASSERT_EQ(rig.model->phase(), FullCarePhase::scanning);
    EXPECT_FALSE(streams.isPaused());
    const double flow = layer.clock().flow;
    // No activity is noted here either, since the scan itself counts as work and keeps the frames
    // coming. Twenty frames cover one second, and the flow needs to gain only 0.3 of it because
    // the motes pick up speed gradually after a stop.
    for (int frame = 0; frame < 20; ++frame) {
        clock.advance(0.05);
        driver.runFrame();
        QApplication::processEvents();
    }
    EXPECT_GT(layer.clock().flow, flow + 0.3) << "the motes travel again";
}

// Draws the screen in each phase at 1180 × 740 into review/fullcare/ for looking at by eye.
TEST(FullCareReview, ScreenInEachPhase) {
    FullCareScreenRig screen;
    auto& [rig, cleaning, pointer, view] = screen;
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/../review/fullcare");
    ASSERT_TRUE(QDir().mkpath(folder));
    // rig and view are structured bindings, which some compilers do not let a lambda capture by
    // default, so they are named again in the capture list. A failed ASSERT inside ends this shot
    // only; the test goes on to the next one.
    auto shot = [&, &rig = rig, &view = view](const char* name) {
        for (int i = 0; i < 60; ++i) view.streamsLayer()->frame(rig.scheduler.now() + i * 0.05);
        QApplication::processEvents();
        // The headline in place, its slide or roll over.
        QElapsedTimer wait;
        wait.start();
        while (view.panel()->headlineView()->isMoving() && wait.elapsed() < 3000)
            QApplication::processEvents(QEventLoop::AllEvents, 10);
        QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);
        view.render(&image);
        ASSERT_TRUE(image.save(folder + QStringLiteral("/%1.png").arg(QString::fromUtf8(name)), "PNG", 90));
    };
    rig.fake(AppModule::cleanup).finding = FullCareFinding::bytes(2'400'000'000);
    rig.fake(AppModule::cleanup).safe = {runItem("caches", 1'800'000'000), runItem("logs", 90'000'000)};
    rig.fake(AppModule::cleanup).liveBytes = 1'300'000'000;
    // Two seconds of scanning keep Cleanup busy in the second shot, at 0.5 s, with its live bytes
    // showing, while the others are finished. One picture then holds both kinds of tile.
    rig.fake(AppModule::cleanup).scanDelay = 2;
    rig.fake(AppModule::protection).finding = FullCareFinding::count(2);
    rig.fake(AppModule::protection).safe = {runItem("privacy-cache", 120'000'000)};
    rig.fake(AppModule::clutter).finding = FullCareFinding::bytes(5'600'000'000);
    rig.fake(AppModule::applications).finding = FullCareFinding::bytes(0);
    rig.fake(AppModule::performance).finding = FullCareFinding::count(0);
    rig.fake(AppModule::performance).valueText = "All good";
    rig.fake(AppModule::contacts).finding = FullCareFinding::unavailable();
    shot("1-ready");
    rig.model->startScan();
    rig.advance(0.5);
    shot("2-scanning");
    rig.advance(3);
    shot("3-result");
    rig.model->requestRun();
    QApplication::processEvents();
    // Brings the sheet's opening to its end, so the picture shows it fully in place and not
    // halfway through its transition.
    finishLayerTransitions(&view);
    shot("4-confirm");
    rig.fake(AppModule::cleanup).result = FullCareRunResult{1'890'000'000, 0};
    rig.fake(AppModule::cleanup).runDelay = 3;
    rig.fake(AppModule::protection).result = FullCareRunResult{120'000'000, 1};
    // The cleaning readout is separate from the model and does not follow the run, so its start,
    // progress and remaining bytes are set by hand before confirmRun(). The delay of 3 s keeps the
    // run open for the shot at 0.3 s, and the 5 s after that take it past the end.
    cleaning.start = rig.scheduler.now();
    cleaning.shownProgress = 0.4;
    cleaning.remaining = 1'100'000'000;
    rig.model->confirmRun();
    rig.advance(0.3);
    finishLayerTransitions(&view);
    shot("5-running");
    rig.advance(5);
    shot("6-done");
    std::printf("review shots: %s\n", qPrintable(QDir::cleanPath(folder)));
}

// A new phase slides its headline in, a new figure in the same phase rolls its digits, and both
// come to rest with no timer left running; under reduced motion the texts change at once.
TEST(FullCareHeadline, SlidesOnANewPhaseRollsDigitsAndComesToRest) {
    // This setting belongs to the whole process, not to the widget. The test fixes it so the
    // desktop's own choice cannot decide the outcome, and hands the choice back at the end with
    // nullopt; otherwise later tests would run with motion reduced.
    MotionTestAccess::setDesktopReduced(false);
    QWidget window;
    window.resize(420, 100);
    auto* headline = new FullCareHeadline(&window);
    headline->setGeometry(0, 0, 376, headline->height());
    window.show();
    // Waits in real time until the headline stands still and tells whether it did within 3 s, so a
    // timer that keeps running fails the test and does not hang it.
    auto rest = [&] {
        QElapsedTimer wait;
        wait.start();
        while (headline->isMoving() && wait.elapsed() < 3000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return !headline->isMoving();
    };
    headline->setTexts(0, QStringLiteral("Take care of everything"), {});
    EXPECT_FALSE(headline->isMoving()); // the first texts simply show
    headline->setTexts(2, QStringLiteral("1 MB to clean safely"), {});
    EXPECT_TRUE(headline->isMoving());
    // The new text is reported as soon as it is set, while the slide still runs. Callers can
    // therefore read the headline without waiting for the motion.
    EXPECT_EQ(headline->headline(), QStringLiteral("1 MB to clean safely"));
    EXPECT_TRUE(rest());
    // The phase number is still 2, so this takes the rolling path: the texts differ only in their
    // figure, 1 against 2. The subline appears in the same call, and both have to come to rest.
    headline->setTexts(2, QStringLiteral("2 MB to clean safely"), QStringLiteral("1 of 6 checks done"));
    EXPECT_TRUE(headline->isMoving());
    EXPECT_TRUE(rest());

    MotionTestAccess::setDesktopReduced(true);
    headline->setTexts(3, QStringLiteral("Cleaning"), QStringLiteral("2 of 6 checks done"));
    EXPECT_FALSE(headline->isMoving());
    EXPECT_EQ(headline->subline(), QStringLiteral("2 of 6 checks done"));
    MotionTestAccess::setDesktopReduced(std::nullopt);
}

// After a run the screen says "all clean" only when nothing the scan found is left; with findings
// left in other modules it names what the run removed, and that findings are left.
TEST(FullCareScreen, AfterARunTheHeadlineAndSwirlSayWhatWasCleanedAndWhatIsLeft) {
    struct Case {
        const char* name;
        std::optional<FullCareFinding> protection, clutter;
        // The result holds the bytes removed, the number of failures and how many of those bytes
        // went to the Trash. With 1,400,000 of 1,400,000 there the headline says "moved to the
        // Trash", with 0 it says "freed".
        FullCareRunResult cleaned;
        QString headline, subline, caption;
        std::int64_t swirlBytes;
    } cases[] = {
        {"findings left, all in the Trash", FullCareFinding::count(2), FullCareFinding::bytes(224'500'000),
         {1'400'000, 0, 1'400'000}, "1.4 MB moved to the Trash", "Findings left in 2 modules", "readout.trashed",
         1'400'000},
        {"findings left, freed for good", FullCareFinding::count(0), FullCareFinding::bytes(5'000'000),
         {2'000'000, 1, 0}, "2 MB freed", "1 item could not be removed \u00B7 Findings left in 1 module",
         "readout.freed", 2'000'000},
        {"nothing left", FullCareFinding::count(0), FullCareFinding::bytes(0), {1'400'000, 0, 1'400'000}, "Done",
         text(QStringLiteral("subline.clean")), "readout.clean", 0},
    };
    for (const Case& c : cases) {
        // A new screen for each case, so no finding or phase carries over from the one before.
        FullCareScreenRig screen;
        auto& [rig, cleaning, pointer, view] = screen;
        // Cleanup finds 1,500,000 bytes but offers and cleans less than that in the first and last
        // case. The 100,000 left over do not count as a finding left: the first case names two
        // modules, Protection and Clutter, and the last one still reads "Done" with the swirl at
        // 0.
        rig.fake(AppModule::cleanup).finding = FullCareFinding::bytes(1'500'000);
        rig.fake(AppModule::cleanup).safe = {runItem("caches", 1'400'000)};
        rig.fake(AppModule::cleanup).result = c.cleaned;
        rig.fake(AppModule::protection).finding = c.protection;
        rig.fake(AppModule::clutter).finding = c.clutter;
        rig.model->startScan();
        rig.advance(3);
        rig.model->requestRun();
        rig.model->confirmRun();
        rig.advance(2);
        ASSERT_EQ(rig.model->phase(), FullCarePhase::done) << c.name;
        // Rereads the finished state before the texts are compared, so the result does not depend
        // on whether a pending update has been handled.
        view.refresh();
        EXPECT_EQ(view.panel()->shownHeadline(), c.headline) << c.name;
        EXPECT_EQ(view.panel()->shownSubline(), c.subline) << c.name;
        EXPECT_EQ(view.stage()->captionKey(view.stage()->phase()), c.caption) << c.name;
        EXPECT_EQ(view.stage()->bytes(), c.swirlBytes) << c.name;
    }
}

// Where the Contacts module finds no address book its tile says so in the Contacts screen's words,
// without the lock that means access was withheld; a folder that cannot be read keeps the lock.
TEST(FullCareTile, AHomeWithoutAnAddressBookIsNotALockedOne) {
    struct Case {
        ContactsAuthorizationStatus status;
        std::string caption;
        bool locked;
    } cases[] = {
        {ContactsAuthorizationStatus::notDetermined, "contacts.noBookShort", false},
        {ContactsAuthorizationStatus::denied, "fullcare.noAccess", true},
    };
    for (const Case& c : cases) {
        const daziru::test::TempDir home;
        ContactsRig contactsRig;
        contactsRig.status = c.status;
        ContactsEnvironment environment = contactsRig.environment();
        environment.fixture = false;
        environment.folder = home.str() + "/.contacts";
        ContactsModel contacts(std::move(environment), contactsRig.services(), {});
        FakeNavigator navigation;
        FullCareServices services;
        // The contacts module and the model share one scheduler, so a single advance moves both
        // the reading of contacts and the scan that waits for it.
        services.scheduler = &contactsRig.scheduler;
        services.speak = [](const std::string&, const std::string&, bool) { return std::optional<double>(1.0); };
        services.tick = [] {};
        // The model keeps working with the contacts module and the navigator after this line, so
        // both are declared before it and are destroyed after it.
        FullCareModel model({&contacts}, navigation, std::move(services));
        model.startScan();
        contactsRig.scheduler.settle();
        contactsRig.scheduler.advance(3);
        // Both statuses end in the same unavailable finding. The tile therefore cannot tell them
        // apart by the finding, and the caption and the lock have to come from the contacts
        // module's own state.
        ASSERT_EQ(model.state(AppModule::contacts), FullCareState::finished(FullCareFinding::unavailable()));
        const auto content = FullCareTileContent::make(model, contacts);
        EXPECT_EQ(content.caption.toStdString(), c.caption);
        EXPECT_EQ(content.locked, c.locked);
        EXPECT_TRUE(content.canReview) << "Contacts says what to do";
        if (!c.locked) { // the first sentence of what the Contacts screen says
            // section('.', 0, 0) gives the text before the first full stop, without the stop
            // itself. The short caption must match it word for word, so changing one of the two
            // texts means changing the other.
            EXPECT_EQ(text(content.caption), text(QStringLiteral("contacts.noBook")).section('.', 0, 0));
        }
    }
}
