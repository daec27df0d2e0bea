/*
 * Shows a fraction as a thin bar whose fill follows a spring, with an optional glint running
 * across. The setters only change targets and directions; the spring and the two animations then
 * request repaints, and paintEvent reads their current values and hands them to the static
 * paintBar. One animation moves the glint and the other fades it. Changes of shimmering and of
 * visibility meet in updateGlint, which decides whether a sweep begins.
 */
#include "VuzavoVuzeraz/Shell/Views/SizeBar.h"

#include "VuzavoVuzeraz/Shell/Views/Paint.h"
#include "VuzavoVuzeraz/Shell/Views/Spring.h"

#include <QPainter>
#include <QVariantAnimation>

#include <algorithm>

namespace vuzavo {

SizeBar::SizeBar(double fraction, bool shimmering, QWidget* parent)
    : QWidget(parent), fraction_(fraction), shimmering_(shimmering), fill_(new Spring(0.5, 0.85, fraction, this)),
      glint_(new QVariantAnimation(this)), glintFade_(new QVariantAnimation(this)) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    glint_->setStartValue(0.0);
    glint_->setEndValue(1.0);
    glint_->setDuration(int(sweepSeconds * 1000));
    glint_->setLoopCount(-1);
    glintFade_->setDuration(200);
    glintFade_->setStartValue(0.0);
    glintFade_->setEndValue(1.0);
    // A bar built shimmering starts with the fade at its end, so its glint is at full strength
    // from the first sweep.
    glintFade_->setCurrentTime(shimmering ? 200 : 0);
    connect(glint_, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
    connect(glintFade_, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
    // The end of a fade in arrives here too, so the flag decides whether the sweep stops.
    connect(glintFade_, &QVariantAnimation::finished, this, [this] {
        // Once faded out, the glint goes back before the leading edge for the next sweep.
        if (!shimmering_) {
            glint_->stop();
            update();
        }
    });
    connect(fill_, &Spring::valueChanged, this, qOverload<>(&QWidget::update));
}

double SizeBar::fillWidth(double fraction, double width) {
    // Written as a negated test so that NaN also gives no fill. There is no upper limit: on a
    // width of 120, 0.01 gives 3, 0.5 gives 60 and 1.2 gives 144, which paintBar's clip cuts off.
    if (!(fraction > 0)) {
        return 0;
    }
    return std::max(barHeight, width * fraction);
}

void SizeBar::setFraction(double fraction) {
    if (fraction == fraction_) {
        return;
    }
    // fraction() answers the new value at once, while the painted fill is still on its way there.
    fraction_ = fraction;
    fill_->setTarget(fraction);
}

void SizeBar::setShimmering(bool shimmering) {
    if (shimmering == shimmering_) {
        return;
    }
    shimmering_ = shimmering;
    // A running fade turns round where it is: switched off at 0.5, it falls from 0.5 without a
    // jump. A finished one has to be started again.
    glintFade_->setDirection(shimmering ? QAbstractAnimation::Forward : QAbstractAnimation::Backward);
    if (glintFade_->state() != QAbstractAnimation::Running) {
        glintFade_->start();
    }
    updateGlint();
}

void SizeBar::updateGlint() {
    // While hidden, a request to shimmer is only remembered; showEvent calls this again and starts
    // the sweep. Shimmering switched back on during a fade out finds the glint still running, and
    // it carries on from its place.
    const bool run = shimmering_ && isVisible();
    if (run && !sweep_) {
        sweep_ = true;
        glint_->start();
    } else if (!shimmering_ && sweep_) {
        // The sweep flag resets at once; the glint fades out where it is.
        sweep_ = false;
    }
    update();
}

double SizeBar::glintX(double width) const {
    if (glint_->state() != QAbstractAnimation::Running) {
        return -glintWidth;
    }
    const double t = glint_->currentValue().toDouble();
    // On a width of 120, t = 0.5 puts the left edge at -70 + 0.5 × 190 = 25.
    return -glintWidth + t * (width + glintWidth);
}

QSize SizeBar::sizeHint() const { return {120, int(barHeight)}; }

QSize SizeBar::minimumSizeHint() const { return {0, int(barHeight)}; }

void SizeBar::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    updateGlint();
}

void SizeBar::hideEvent(QHideEvent* event) {
    glint_->stop();
    // Without this reset, updateGlint would take the sweep for running at the next show and never
    // restart it.
    sweep_ = false;
    QWidget::hideEvent(event);
}

void SizeBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // Hiding stops the sweep but leaves the fade at its value, so the fade counts only while the
    // sweep runs.
    const double fade = glint_->state() == QAbstractAnimation::Running ? glintFade_->currentValue().toDouble() : 0;
    paintBar(p, rect(), fill_->value(), glintX(width()), fade);
}

void SizeBar::paintBar(QPainter& p, const QRectF& area, double fraction, double glintX, double glintOpacity) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const double w = area.width();
    const QRectF bar(area.left(), area.top() + (area.height() - barHeight) / 2, w, barHeight);
    const QPainterPath clip = paint::capsule(bar);
    // Intersecting keeps a clip the caller has already set. The capsule also cuts the glint where
    // it reaches past either end.
    p.setClipPath(clip, Qt::IntersectClip);
    p.fillPath(clip, paint::white(0.07));

    const double fill = fillWidth(fraction, w);
    if (fill > 0) {
        const QRectF fillRect(bar.left(), bar.top(), fill, barHeight);
        paint::withShadow(p, fillRect.adjusted(-4, -4, 4, 4), paint::colour(Theme::cyan, 0.6), 3, {}, [&](QPainter& q) {
            q.fillPath(paint::capsule(fillRect), paint::gradient(Theme::spectrumLine(), fillRect));
        });
    }

    if (glintOpacity > 0) {
        const double x = bar.left() + glintX;
        QLinearGradient glint(x, 0, x + glintWidth, 0);
        glint.setColorAt(0, paint::white(0));
        // The glint is clear at both edges and brightest in the middle; a fade of 0.5 gives a peak
        // of 0.425.
        glint.setColorAt(0.5, paint::white(0.85 * glintOpacity));
        glint.setColorAt(1, paint::white(0));
        p.fillRect(QRectF(x, bar.top(), glintWidth, barHeight), glint);
    }
    p.restore();
}

} // namespace vuzavo
