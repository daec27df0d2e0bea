// Writes the effects from fixed clock states as PNG files under build/<preset>/review/effects/, to
// be looked at by eye and compared between versions. It asserts only that each picture was drawn.
#include "VuzavoVuzeraz/Effects/DaziruClock.h"
#include "VuzavoVuzeraz/Effects/EffectState.h"
#include "VuzavoVuzeraz/Effects/PointerState.h"
#include "VuzavoVuzeraz/Effects/Views/AboutView.h"
#include "VuzavoVuzeraz/Effects/Views/BackdropView.h"
#include "VuzavoVuzeraz/Effects/Views/BootSequence.h"
#include "VuzavoVuzeraz/Effects/Views/CardGlass.h"
#include "VuzavoVuzeraz/Effects/Views/DaziruRenderer.h"
#include "VuzavoVuzeraz/Effects/Views/DaziruView.h"
#include "VuzavoVuzeraz/Effects/Views/DebrisOverlay.h"
#include "VuzavoVuzeraz/Effects/Views/PerspectiveWarp.h"
#include "VuzavoVuzeraz/Effects/Views/ShockRipple.h"
#include "VuzavoVuzeraz/Shell/Views/Paint.h"
#include "VuzavoVuzeraz/Testing/TestScheduler.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QTransform>

#include <cmath>
#include <gtest/gtest.h>

using namespace vuzavo;

namespace {

// Each test brings an effect to one chosen moment, paints it into an image and passes that to
// save. Swirls get their moment from settle, which pins a clock by hand, while the views take
// theirs from a TestScheduler installed as the main scheduler, so a picture does not depend on the
// real time. The glitch deadline lives in the shared EffectState: it has to be set before a view
// is rendered and cleared afterwards, or later tests would inherit it.
QString reviewFolder() {
    QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/../review/effects");
    // Makes missing parent folders too and accepts an existing one; a failure here surfaces when
    // save cannot write its file.
    QDir().mkpath(folder);
    return folder;
}

// A failed ASSERT returns from this helper only, so the calling test goes on to its remaining
// pictures and its clean-up.
void save(const QImage& image, const QString& name) {
    ASSERT_FALSE(image.isNull());
    ASSERT_TRUE(image.save(reviewFolder() + QLatin1Char('/') + name + QStringLiteral(".png"), "PNG", 90));
}

QImage canvas(QSize size) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised pixels, so without the fill anything translucent would
    // blend with garbage.
    image.fill(paint::colour(Theme::night));
    return image;
}

// A clock settled on a phase's targets, at a fixed moment of its animation.
void settle(DaziruClock& clock, ScanPhase phase, double phaseValue, double time) {
    // Has to come first, as the next four lines copy the targets it sets. Progress, voice and
    // shock are left alone, so callers set those themselves.
    clock.setPhaseTargets(phase);
    clock.speed = clock.targetSpeed;
    clock.density = clock.targetDensity;
    clock.sweep = clock.targetSweep;
    clock.energy = clock.targetEnergy;
    clock.phase = phaseValue;
    clock.time = time;
}

} // namespace

TEST(EffectReview, SwirlInEachPhase) {
    struct Shot {
        const char* name;
        ScanPhase phase;
        double progress, voice;
        // Seconds since the shock began; empty for no shock.
        std::optional<double> shockAge;
    };
    const Shot shots[] = {
        {"swirl-ready", ScanPhase::ready, 0, 0, {}},        {"swirl-scanning", ScanPhase::scanning, 0.4, 0, {}},
        {"swirl-done-voice", ScanPhase::done, 1, 0.6, {}},  {"swirl-cleaning", ScanPhase::cleaning, 0.7, 0, {}},
        {"swirl-clean-shock", ScanPhase::clean, 1, 0, 0.3},
    };
    for (const Shot& shot : shots) {
        // A new clock for each shot, so that no voice or shock carries over from the one before.
        DaziruClock clock;
        settle(clock, shot.phase, 47.3, 12.6);
        clock.progress = shot.progress;
        clock.voice = shot.voice;
        // Counted on the clock's own time, which settle has just set: 12.6 - 0.3 starts the shock
        // at 12.3.
        if (shot.shockAge) clock.shockStart = clock.time - *shot.shockAge;
        QImage image = canvas({600, 600});
        QPainter painter(&image);
        DaziruRenderer::draw(painter, QSizeF(600, 600), clock);
        painter.end();
        save(image, QString::fromLatin1(shot.name));
    }
}

TEST(EffectReview, StageWithReadoutLensAndGlitch) {
    TestScheduler scheduler;
    // Declared before the stages, so it is in place when they are built and outlives them.
    MainSchedulerOverride main(scheduler);
    PointerState pointer;
    struct Shot {
        const char* name;
        ScanPhase phase;
        std::int64_t bytes;
        double glitch;       // seconds of glitch left
        bool tilted = false; // leaning 7 degrees on each axis toward a pointer far up and right
    };
    const Shot shots[] = {
        {"stage-scanning", ScanPhase::scanning, 1'234'567'890, 0},
        {"stage-cleaning", ScanPhase::cleaning, 734'003'200, 0},
        {"stage-glitch", ScanPhase::done, 2'147'483'648, 0.6},
        {"stage-tilted", ScanPhase::done, 2'147'483'648, 0, true},
    };
    for (const Shot& shot : shots) {
        DaziruStageCore stage(pointer);
        stage.resize(700, 600);
        stage.setPhase(shot.phase);
        stage.setBytes(shot.bytes);
        stage.setProgress(0.55);
        scheduler.advance(2); // the readout's transitions are over
        DaziruClock& clock = stage.clock();
        // Comes after the advance, to overwrite whatever the clock's values became in those two
        // seconds.
        settle(clock, shot.phase, 51.9, 20.2);
        clock.progress = 0.55;
        // With the last date at now, a tick during the render finds no time passed and the pinned
        // moment holds.
        clock.lastDate = scheduler.now();
        pointer.setLocation(shot.tilted ? std::optional(QPointF(1e4, -1e4)) : std::nullopt);
        // Current and target tilt are set together, so the stage already leans fully instead of
        // easing toward it.
        clock.tiltX = clock.targetTiltX = shot.tilted ? 7 : 0;
        clock.tiltY = clock.targetTiltY = shot.tilted ? 7 : 0;
        // A glitch of 0 puts the deadline at now, which means no glitch; this also ends the one
        // left by the shot before.
        EffectState::shared().glitchUntil = scheduler.now() + shot.glitch;
        QImage image = canvas(stage.size());
        // DrawChildren alone leaves out the window background, which would otherwise cover the
        // canvas colour.
        stage.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        save(image, QString::fromLatin1(shot.name));
    }
    EffectState::shared().glitchUntil = 0;
}

TEST(EffectReview, SwirlTiltedThroughTheWarp) {
    // The stage's steady tilt toward a pointer at its top right corner: 7 degrees about each axis.
    DaziruClock clock;
    settle(clock, ScanPhase::scanning, 47.3, 12.6);
    clock.progress = 0.4;
    QImage swirl(580, 580, QImage::Format_ARGB32_Premultiplied);
    // Kept transparent so that the warp lays only the swirl over the canvas, not a tilted square.
    swirl.fill(Qt::transparent);
    QPainter painter(&swirl);
    DaziruRenderer::draw(painter, QSizeF(580, 580), clock);
    painter.end();
    // Centres the 580-point swirl on the 700 x 600 stage: (700 - 580) / 2 = 60 and (600 - 580) / 2
    // = 10.
    QTransform transform = QTransform::fromTranslate(60, 10);
    // Factors multiplied on later act later: the stage's centre (350, 300) moves to the origin,
    // the tilt turns about it, and the last step moves it back. The swirl's own centre (290, 290)
    // therefore ends at (350, 300), tilted or not.
    transform *= QTransform::fromTranslate(-350, -300);
    transform *= QTransform().rotate(-7, Qt::XAxis).rotate(7, Qt::YAxis);
    transform *= QTransform::fromTranslate(350, 300);
    QImage image = canvas({700, 600});
    perspective_warp::warpOver(image, image.rect(), swirl, swirl.rect(), transform);
    save(image, QStringLiteral("swirl-tilt-warp"));
}

TEST(EffectReview, PlainSwirlWithGlitch) {
    TestScheduler scheduler;
    MainSchedulerOverride main(scheduler);
    DaziruView view(ScanPhase::ready);
    view.resize(400, 400);
    settle(view.clock(), ScanPhase::ready, 44.0, 8.0);
    view.clock().lastDate = scheduler.now();
    EffectState::shared().glitchUntil = scheduler.now() + 0.5;
    QImage image = canvas(view.size());
    view.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    EffectState::shared().glitchUntil = 0;
    save(image, QStringLiteral("view-glitch"));
}

TEST(EffectReview, IntroAtItsMoments) {
    TestScheduler scheduler;
    MainSchedulerOverride main(scheduler);
    for (double at : {0.3, 1.5, 3.0, 4.2}) {
        // The start is put back in time instead of advancing the scheduler, so the timed finish
        // never comes due here.
        BootSequence boot(scheduler.now() - at, [] {});
        boot.resize(900, 560);
        QImage image = canvas(boot.size());
        boot.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        save(image, QStringLiteral("intro-%1").arg(at, 0, 'f', 1));
    }
}

TEST(EffectReview, AboutBackdropDebrisAndSheen) {
    TestScheduler scheduler;
    MainSchedulerOverride main(scheduler);
    {
        AboutView about;
        QImage image = canvas(about.size());
        about.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        save(image, QStringLiteral("about"));
    }
    {
        BackdropView backdrop;
        backdrop.resize(1180, 740);
        QImage picture = backdrop.render(5); // never shown: 5 s into its drift
        // Saved before the swirl is painted into the same picture below.
        save(picture, QStringLiteral("backdrop"));
        // The ripple over the backdrop and a swirl drawn onto it.
        QPainter painter(&picture);
        DaziruClock clock;
        settle(clock, ScanPhase::clean, 47.3, 12.6);
        // Centres the 600-point-high swirl in the 740-point picture, (740 - 600) / 2 = 70, which
        // puts its middle at (380, 370), where the ripple starts and the debris flies to.
        painter.translate(0, 70);
        DaziruRenderer::draw(painter, QSizeF(760, 600), clock);
        painter.end();
        // Early, while it crosses the swirl, and half way, out at the corner.
        for (double at : {0.2, 0.75}) {
            // Each moment bends its own copy; otherwise the second ripple would distort the first
            // one's result.
            QImage rippled = picture;
            // The ripple starts at 0.0, so the moment passed in is also its age.
            ShockRipple{0.0, QPointF(380, 370), std::hypot(1180.0, 740.0)}.apply(rippled, QPointF(), at);
            save(rippled, QStringLiteral("ripple-%1").arg(at, 0, 'f', 2));
        }
    }
    // Covers a source with a few items, one with none, which sends filler streaks instead, and one
    // with twenty-five. The rows begin at x 760, just where the swirl's area ends.
    std::vector<DebrisSource> sources{{QRectF(760, 120, 380, 70), 0.25, {0.2, 0.9, 0.5, 0.7, 0.3}},
                                      {QRectF(760, 210, 380, 70), 0.45, {}},
                                      {QRectF(760, 300, 380, 70), 0.65, std::vector<double>(25, 0.4)}};
    for (double at : {0.5, 1.0}) {
        QImage image = canvas({1180, 740});
        QPainter painter(&image);
        DebrisRenderer::draw(painter, at, sources, QPointF(380, 370), 100);
        painter.end();
        save(image, QStringLiteral("debris-%1").arg(at, 0, 'f', 1));
    }
    {
        QImage image = canvas({460, 140});
        QPainter painter(&image);
        QRectF card(20, 20, 420, 100);
        cardGlass(painter, card, 14, true);
        // Painted after the glass so that it lies on top. The pointer stands (200 - 20) / 420,
        // about 0.43, of the way across the card.
        HoloSheen::paint(painter, card, card, QPointF(200, 90), 14);
        painter.end();
        save(image, QStringLiteral("card-sheen"));
    }
}
