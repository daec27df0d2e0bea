#include "VuzavoVuzeraz/Shell/Views/SizeBar.h"

#include "VuzavoVuzeraz/Shell/Views/Paint.h"
#include "VuzavoVuzeraz/Shell/Views/Spring.h"

#include <QPainter>
#include <QVariantAnimation>

#include <algorithm>

namespace vuzavo {

SizeBar::SizeBar(double fraction, bool shimmering, QWidget* parent)
    : QWidget(parent), m_fraction(fraction), m_shimmering(shimmering), m_fill(new Spring(0.5, 0.85, fraction, this)),
      m_glint(new QVariantAnimation(this)), m_glintFade(new QVariantAnimation(this)) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_glint->setStartValue(0.0);
    m_glint->setEndValue(1.0);
    m_glint->setDuration(int(sweepSeconds * 1000));
    m_glint->setLoopCount(-1);
    m_glintFade->setDuration(200);
    m_glintFade->setStartValue(0.0);
    m_glintFade->setEndValue(1.0);
    m_glintFade->setCurrentTime(shimmering ? 200 : 0);
    connect(m_glint, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
    connect(m_glintFade, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
    connect(m_glintFade, &QVariantAnimation::finished, this, [this] {
        // Once faded out, the glint goes back before the leading edge for the next sweep.
        if (!m_shimmering) {
            m_glint->stop();
            update();
        }
    });
    connect(m_fill, &Spring::valueChanged, this, qOverload<>(&QWidget::update));
}

double SizeBar::fillWidth(double fraction, double width) {
    if (!(fraction > 0)) {
        return 0;
    }
    return std::max(barHeight, width * fraction);
}

void SizeBar::setFraction(double fraction) {
    if (fraction == m_fraction) {
        return;
    }
    m_fraction = fraction;
    m_fill->setTarget(fraction);
}

void SizeBar::setShimmering(bool shimmering) {
    if (shimmering == m_shimmering) {
        return;
    }
    m_shimmering = shimmering;
    m_glintFade->setDirection(shimmering ? QAbstractAnimation::Forward : QAbstractAnimation::Backward);
    if (m_glintFade->state() != QAbstractAnimation::Running) {
        m_glintFade->start();
    }
    updateGlint();
}

void SizeBar::updateGlint() {
    const bool run = m_shimmering && isVisible();
    if (run && !m_sweep) {
        m_sweep = true;
        m_glint->start();
    } else if (!m_shimmering && m_sweep) {
        // The sweep flag resets at once; the glint fades out where it is.
        m_sweep = false;
    }
    update();
}

double SizeBar::glintX(double width) const {
    if (m_glint->state() != QAbstractAnimation::Running) {
        return -glintWidth;
    }
    const double t = m_glint->currentValue().toDouble();
    return -glintWidth + t * (width + glintWidth);
}

QSize SizeBar::sizeHint() const { return {120, int(barHeight)}; }

QSize SizeBar::minimumSizeHint() const { return {0, int(barHeight)}; }

void SizeBar::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    updateGlint();
}

void SizeBar::hideEvent(QHideEvent* event) {
    m_glint->stop();
    m_sweep = false;
    QWidget::hideEvent(event);
}

void SizeBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const double fade = m_glint->state() == QAbstractAnimation::Running ? m_glintFade->currentValue().toDouble() : 0;
    paintBar(p, rect(), m_fill->value(), glintX(width()), fade);
}

void SizeBar::paintBar(QPainter& p, const QRectF& area, double fraction, double glintX, double glintOpacity) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const double w = area.width();
    const QRectF bar(area.left(), area.top() + (area.height() - barHeight) / 2, w, barHeight);
    const QPainterPath clip = paint::capsule(bar);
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
        glint.setColorAt(0.5, paint::white(0.85 * glintOpacity));
        glint.setColorAt(1, paint::white(0));
        p.fillRect(QRectF(x, bar.top(), glintWidth, barHeight), glint);
    }
    p.restore();
}

} // namespace vuzavo
