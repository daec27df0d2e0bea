#include "VuzavoVuzeraz/Shell/Views/Spinner.h"

#include <QPainter>

#include <cmath>

namespace vuzavo {

namespace {
constexpr int frameMs = 16;
constexpr double degreesPerFrame = 360.0 * frameMs / 900; // a turn in 0.9 s
} // namespace

Spinner::Spinner(const QColor& tint, int size, QWidget* parent) : QWidget(parent), m_tint(tint), m_size(size) {
    setFixedSize(size, size);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_timer.setInterval(frameMs);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        m_angle = std::fmod(m_angle + degreesPerFrame, 360.0);
        update();
    });
}

void Spinner::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double line = std::max(2.0, m_size / 10.0);
    const QRectF ring = QRectF(rect()).adjusted(line / 2, line / 2, -line / 2, -line / 2);
    QColor faint = m_tint;
    faint.setAlphaF(0.18f);
    p.setPen(QPen(faint, line));
    p.drawEllipse(ring);
    p.setPen(QPen(m_tint, line, Qt::SolidLine, Qt::RoundCap));
    p.drawArc(ring, int(-m_angle * 16), 100 * 16);
}

void Spinner::showEvent(QShowEvent*) { m_timer.start(); }

void Spinner::hideEvent(QHideEvent*) { m_timer.stop(); }

} // namespace vuzavo
