/*
 * Shows the drives model as an animated warp over a backdrop, with a readout, a status area and a
 * passing notice. refresh() compares the model with the values last seen, and when they moved
 * aim() turns the stage into targets on the WarpClock. The canvas holds a reference to that same
 * clock, and its ticker advances it and repaints, so the picture eases towards the targets. A new
 * flash value starts a ripple that the backdrop and the canvas both carry until a timer clears it
 * after 1.6 s.
 */
#include "VuzavoVuzeraz/Drives/Views/DrivesHero.h"

#include "VuzavoVuzeraz/Drives/DrivesModel.h"
#include "VuzavoVuzeraz/Drives/Views/DrivesPaint.h"
#include "VuzavoVuzeraz/Drives/Views/DrivesReadout.h"
#include "VuzavoVuzeraz/Drives/Views/DrivesStatus.h"
#include "VuzavoVuzeraz/Drives/Views/WarpLayers.h"
#include "VuzavoVuzeraz/Drives/Views/WarpRenderer.h"
#include "VuzavoVuzeraz/Effects/Motion.h"
#include "VuzavoVuzeraz/Effects/Views/BackdropView.h"
#include "VuzavoVuzeraz/Effects/Views/LensEffect.h"
#include "VuzavoVuzeraz/Effects/Views/ShockRipple.h"
#include "VuzavoVuzeraz/Shell/Scheduler.h"
#include "VuzavoVuzeraz/Shell/Theme.h"
#include "VuzavoVuzeraz/Shell/Views/FrameTicker.h"
#include "VuzavoVuzeraz/Shell/Views/HiddenRelease.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>
#include <cstdint>

namespace vuzavo {

namespace {

// The warp itself: ticks the clock on each frame it gets and paints one frame, through the lens
// and the ripple (worked on the picture) when they show.
class WarpCanvas : public QWidget, public HiddenRelease {
public:
    WarpCanvas(WarpClock& clock, BackdropView* backdrop, QWidget* parent)
        : QWidget(parent), clock_(clock), backdrop_(backdrop), ticker_(new FrameTicker(this, [this] { step(); })) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // The canvas lays the warp over its own copy of the backdrop and hands Qt an opaque
        // picture, so the backdrop beneath it is not painted as well.
        setAttribute(Qt::WA_OpaquePaintEvent);
        // The canvas paints the backdrop as part of its own picture, so a newly composed backdrop
        // must repaint the canvas as well.
        connect(backdrop_, &BackdropView::composed, this, qOverload<>(&QWidget::update));
        ticker_->setRate(FrameRate::calm);
    }

    FrameTicker& ticker() const { return *ticker_; }
    void setRipple(const ShockRipple& ripple) { ripple_ = ripple; }
    void releaseHidden() override {
        // Emptying layer_ makes the size test in paintEvent() fail, so the next paint allocates it
        // again.
        layers_.release();
        layer_ = {};
    }

    // Whether the warp moves fast enough to need every display frame.
    bool racing() const {
        const double now = clock_.time;
        const bool shocking = clock_.shockStart && now - *clock_.shockStart < 1.6;
        // Each value counts as arrived within its small tolerance. An exact comparison could hold
        // the display rate for as long as an ease is still closing the last tiny distance.
        const bool easing = std::abs(clock_.speed - clock_.targetSpeed) > 0.01 ||
                            std::abs(clock_.needle - clock_.targetNeedle) > 0.005 ||
                            std::abs(clock_.platter - clock_.targetPlatter) > 0.005 ||
                            std::abs(clock_.tint - clock_.targetTint) > 0.01 ||
                            std::abs(clock_.progress - clock_.targetProgress) > 0.002;
        // Idle aims at speed 0.05, under the limit, so it drops to the calm rate once all has
        // settled. An erase sets targetPlatter to 1 and so keeps the display rate for as long as
        // it runs.
        return clock_.targetSpeed > 0.1 || clock_.targetPlatter > 0 || shocking || easing ||
               ripple_.isRunning(Scheduler::main().now());
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const double scale = devicePixelRatioF();
        const QSize pixels = size() * scale;
        // The picture is kept between frames and made anew when its pixel size changes: on a
        // resize, on a screen with another scale, or after releaseHidden().
        if (layer_.size() != pixels) {
            layer_ = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
            layer_.setDevicePixelRatio(scale);
        }
        const bool reduced = Motion::reduced();
        const double now = Scheduler::main().now();
        // The warp is laid over the canvas's copy of the backdrop as it is drawn and handed to Qt
        // whole and opaque, which copies it row by row (a translucent picture goes through its
        // threaded span filling). While a ripple runs, the backdrop carries its own, so the warp
        // is rippled alone and laid over it afterwards.
        const QImage& under = backdrop_->picture();
        const bool rippling = ripple_.isRunning(now);
        // Drawing straight over the backdrop's picture works only if the two match pixel for
        // pixel, in size and in place. If they do not, or while a ripple runs, the backdrop and
        // the warp are painted one after the other at the end.
        const bool fused = !rippling && under.size() == pixels && backdrop_->geometry() == QWidget::geometry();
        layers_.draw(layer_, QSizeF(size()), clock_, reduced, fused ? &under : nullptr);
        const auto geometry = WarpRenderer::geometry(QSizeF(size()));
        const double k = DrivesHero::lensStrength(clock_.speed);
        // The lens works on the finished picture, so in the fused case it bends the backdrop along
        // with the warp. It comes before the ripple and is left out under reduced motion.
        if (!reduced && k > 0.01) {
            LensEffect lens{geometry.center, geometry.gauge * 1.3, 0, k * 2.4, 0, clock_.time};
            lens.apply(layer_, scale);
        }
        if (rippling) ripple_.apply(layer_, QPointF(0, 0), now, scale);
        QPainter out(this);
        if (fused) {
            // This image borrows layer_'s pixels without copying them, so it must not outlive
            // layer_ or be used after layer_ changes. Reading them as RGB32 ignores the alpha
            // channel, which is what makes the picture opaque to Qt.
            QImage opaque(layer_.constBits(), layer_.width(), layer_.height(), layer_.bytesPerLine(),
                          QImage::Format_RGB32);
            opaque.setDevicePixelRatio(scale);
            out.drawImage(QPointF(0, 0), opaque);
            return;
        }
        out.drawImage(QRectF(rect()), under);
        out.drawImage(QPointF(0, 0), layer_);
    }

private:
    void step() {
        // At rest the frames come at the calm rate, as the backdrop's do; the clock steps
        // through the gap between them.
        clock_.tickThrough(Scheduler::main().now(), Motion::reduced(), 0.2);
        // Chosen after the clock has moved, so the step that brings the last value to rest also
        // slows the ticker.
        ticker_->setRate(racing() ? FrameRate::display : FrameRate::calm);
        update();
    }

    WarpClock& clock_;
    BackdropView* backdrop_;
    FrameTicker* ticker_;
    ShockRipple ripple_;
    WarpLayers layers_;
    QImage layer_;
};

// The transient notice: a capsule at the top centre.
class NoticeCapsule : public QWidget {
public:
    explicit NoticeCapsule(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }
    void setText(const QString& text) {
        text_ = text;
        const QFontMetricsF metrics(font());
        // The capsule may be as wide as the parent less 60. The floor of 80 leaves a text box of
        // 80 − 2 × 14 = 52, so a parent that is still tiny cannot give a negative width to wrap
        // in.
        const double maxWidth = std::max(parentWidget()->width() - 60.0, 80.0);
        const QRectF bounds = metrics.boundingRect(QRectF(0, 0, maxWidth - 2 * padX, 1e4),
                                                   Qt::TextWordWrap | Qt::AlignHCenter, text_);
        // The text box is the measured box rounded up, so no word wraps away when drawn.
        resize(int(std::ceil(bounds.width())) + 2 * padX, int(std::ceil(bounds.height())) + 2 * padY);
        setAccessibleName(text_);
        update();
    }
    QString text() const { return text_; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.fillPath(paint::capsule(r), paint::colour(Theme::night, 0.85));
        paint::strokeInside(p, r, -1, paint::colour(Theme::cyan, 0.5), 1);
        drivespaint::paragraph(p, QRectF(rect()).adjusted(padX, padY, -padX, -padY), text_, font(), paint::white(0.92),
                  Qt::AlignHCenter);
    }

private:
    static constexpr int padX = 14;
    static constexpr int padY = 8;
    static QFont font() { return paint::font(12, QFont::Medium); }
    QString text_;
};

} // namespace

// What the hero last aimed at, so a model change re-aims only when one of these moved.
struct DrivesHero::Seen {
    DrivesStage stage = DrivesStage::idle;
    std::optional<DriveSpeedRun> run;
    std::optional<double> formatFraction;
    std::optional<std::string> selectedID;
    std::optional<double> flash;
    TimerHandle clear;
};

// Members are built in the order the class declares them, so backdrop_ has to be declared before
// canvas_, whose constructor connects to it.
DrivesHero::DrivesHero(DrivesModel& model, QWidget* parent)
    : QWidget(parent), model_(model), backdrop_(new BackdropView(this)),
      canvas_(new WarpCanvas(clock_, backdrop_, this)), readout_(new DrivesReadout(model, this)),
      status_(new DrivesStatus(model, this)), notice_(new NoticeCapsule(this)), seen_(std::make_unique<Seen>()) {
    notice_->hide();
    seen_->stage = model_.stage();
    seen_->run = model_.run();
    seen_->formatFraction = model_.formatFraction();
    seen_->selectedID = model_.selectedID();
    // Taking over the present flash value means that a flash from before this widget existed is
    // not played by the first refresh().
    seen_->flash = model_.flash();
    aim();
}

// The timer's callback captures this, so it must not fire once the hero is gone.
DrivesHero::~DrivesHero() { seen_->clear.cancel(); }

const FrameTicker& DrivesHero::ticker() const { return static_cast<WarpCanvas*>(canvas_)->ticker(); }

// The lens is off up to speed 0.62 and full from 0.92; at 0.77 it is at half strength.
double DrivesHero::lensStrength(double speed) { return std::clamp((speed - 0.62) / 0.3, 0.0, 1.0); }

// Sets targets and leaves the easing to the clock. Each stage gives its own speed, tint, needle
// and platter targets, so none of these carry over from the stage before; the marks are cleared
// first, and only idle and result set them again.
void DrivesHero::aim() {
    clock_.writeMark.reset();
    clock_.readMark.reset();
    auto mark = [this](const DriveSpeedOutcome& outcome) {
        clock_.writeMark = WarpClock::gaugePosition(outcome.write);
        clock_.readMark = WarpClock::gaugePosition(outcome.read);
    };
    switch (model_.stage()) {
    case DrivesStage::idle:
        clock_.targetSpeed = 0.05;
        clock_.targetTint = 0.5;
        clock_.targetNeedle = 0;
        clock_.targetPlatter = 0;
        // At rest the gauge keeps the marks of the selected drive's remembered result; with no
        // selection or no result it has none.
        if (const DriveItem* drive = model_.selectedDrive()) {
            if (auto result = model_.remembered(*drive)) mark(*result);
        }
        break;
    case DrivesStage::speed: {
        const auto& run = model_.run();
        // Only these two steps have a rate to show; in any other step, or without a run, the
        // needle aims at 0 and the speed at 0.12.
        const bool active = run && (run->step == DriveSpeedStep::writing || run->step == DriveSpeedStep::reading);
        const double p = run ? WarpClock::gaugePosition(run->bytesPerSecond) : 0;
        // The warp never stands still while data moves: a gauge position of 0 gives 0.22, 0.5
        // gives 0.61 and 1 gives 1.
        clock_.targetSpeed = active ? 0.22 + 0.78 * p : 0.12;
        clock_.targetTint = !run                                   ? 0.5
                            : run->step == DriveSpeedStep::writing ? 1.0
                            : run->step == DriveSpeedStep::reading ? 0.0
                                                                   : 0.5;
        clock_.targetNeedle = active ? p : 0;
        clock_.targetPlatter = 0;
        break;
    }
    case DrivesStage::result:
        clock_.targetSpeed = 0.1;
        clock_.targetTint = 0.5;
        clock_.targetNeedle = 0;
        clock_.targetPlatter = 0;
        if (const auto& outcome = model_.outcome()) mark(*outcome);
        break;
    case DrivesStage::formatting:
        clock_.targetSpeed = 0.16;
        clock_.targetTint = 0.5;
        clock_.targetNeedle = 0;
        clock_.targetPlatter = 1;
        // Without a fraction the progress aims at 0, and the flag on the next line tells that
        // apart from an erase that really is at 0.
        clock_.targetProgress = model_.formatFraction().value_or(0);
        clock_.isIndeterminate = !model_.formatFraction();
        break;
    }
    // A new aim may need every frame at once (the ticker slows down again by itself).
    static_cast<WarpCanvas*>(canvas_)->ticker().setRate(FrameRate::display);
}

void DrivesHero::refresh() {
    Seen& seen = *seen_;
    // This has to be worked out before the copies below are overwritten, or no change would ever
    // be seen.
    const bool moved = seen.stage != model_.stage() || seen.run != model_.run() ||
                       seen.formatFraction != model_.formatFraction() || seen.selectedID != model_.selectedID();
    seen.stage = model_.stage();
    seen.run = model_.run();
    seen.formatFraction = model_.formatFraction();
    seen.selectedID = model_.selectedID();
    if (moved) aim();
    // A flash is known by its value, so a new one must differ from the last to be played. When the
    // model clears it, that is only noted.
    if (seen.flash != model_.flash()) {
        seen.flash = model_.flash();
        if (seen.flash) flash();
    }
    readout_->refresh();
    status_->refresh();
    auto* notice = static_cast<NoticeCapsule*>(notice_);
    if (const auto& text = model_.notice()) {
        notice->setText(QString::fromStdString(*text));
        notice->show();
        notice->raise();
    } else {
        notice->hide();
    }
    // Comes last because the new texts may have changed the status height and the notice's size.
    layoutParts();
}

QString DrivesHero::noticeText() const {
    // isVisible() is also false while a parent is hidden, so the text is empty then too.
    return notice_->isVisible() ? static_cast<NoticeCapsule*>(notice_)->text() : QString();
}

void DrivesHero::flash() {
    const bool reduced = Motion::reduced();
    // The shock is timed on the clock's own time, while the ripple below uses the scheduler's;
    // racing() compares each with its own.
    if (!reduced) clock_.shockStart = clock_.time;
    const double now = Scheduler::main().now();
    shock_ = now;
    const auto geometry = WarpRenderer::geometry(QSizeF(size()));
    // Under reduced motion the ripple gets no start time, though shock_ and the timer are still
    // set.
    ShockRipple ripple{reduced ? std::nullopt : std::optional<double>(now), geometry.center,
                       std::hypot(double(width()), double(height()))};
    backdrop_->setRipple(ripple);
    static_cast<WarpCanvas*>(canvas_)->setRipple(ripple);
    static_cast<WarpCanvas*>(canvas_)->ticker().setRate(FrameRate::display);
    seen_->clear = Scheduler::main().after(1.6, [this, now] {
        // A later flash puts its own time in shock_, so a callback left from an earlier one finds
        // a different value and leaves the newer ripple alone.
        if (shock_ == now) {
            shock_.reset();
            backdrop_->setRipple({});
            static_cast<WarpCanvas*>(canvas_)->setRipple({});
        }
    });
}

void DrivesHero::resizeEvent(QResizeEvent*) { layoutParts(); }

void DrivesHero::layoutParts() {
    backdrop_->setGeometry(rect());
    // The canvas has exactly the backdrop's rectangle, which paintEvent() needs to draw the two as
    // one picture.
    canvas_->setGeometry(rect());
    const auto geometry = WarpRenderer::geometry(QSizeF(size()));
    const QSizeF readout(geometry.gauge * 1.5, geometry.gauge * 1.3);
    readout_->setGeometry(QRectF(geometry.center.x() - readout.width() / 2, geometry.center.y() - readout.height() / 2,
                                 readout.width(), readout.height())
                              .toRect());
    // Leaves 28 on each side up to the maximum width, and 0 rather than a negative width on a hero
    // narrower than 56.
    const int statusWidth = int(std::min(DrivesStatus::maxWidth, std::max(0.0, width() - 56.0)));
    // The height depends on the width, so the width is settled first; the status then sits with
    // its lower edge 26 above the bottom.
    const int statusHeight = status_->heightForWidth(statusWidth);
    status_->setGeometry((width() - statusWidth) / 2, height() - 26 - statusHeight, statusWidth, statusHeight);
    if (notice_->isVisible()) notice_->move((width() - notice_->width()) / 2, 30);
}

} // namespace vuzavo
