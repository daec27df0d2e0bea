/*
 * Draws a temperature range as a shaded segment on a faint track, with a white dot at the average.
 * The static paint does the drawing, so the widget and other painters, such as a sensor summary,
 * share it.
 */
#include "VuzavoVuzeraz/Monitor/Views/SpanBar.h"

#include "VuzavoVuzeraz/Monitor/ThermalFormat.h"
#include "VuzavoVuzeraz/Shell/Views/Paint.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace vuzavo {

SpanBar::SpanBar(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }

void SpanBar::set(double low, double average, double high) {
    if (low == low_ && average == average_ && high == high_) return;
    low_ = low;
    average_ = average;
    high_ = high;
    update();
}

// Maps 20 to 100 degrees onto the width and clamps the rest: 60 degrees in a width of 70 gives 35.
// NaN is tested first because clamp would pass it through.
double SpanBar::position(double celsius, double width) {
    const double t = (celsius - 20) / 80;
    return width * (std::isnan(t) ? 0.0 : std::clamp(t, 0.0, 1.0));
}

void SpanBar::paint(QPainter& p, const QRectF& rect, double low, double average, double high) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(rect.topLeft());
    const double w = rect.width(), h = rect.height();
    p.setPen(Qt::NoPen);
    p.setBrush(paint::white(0.08));
    p.drawPath(paint::roundedRect(QRectF(0, h / 2 - 2, w, 4), 2));
    const double from = position(low, w);
    // At least 4 wide, so a tiny range stays visible: 40 to 42 degrees in a width of 70 would span
    // only 1.75.
    const QRectF segment(from, h / 2 - 2, std::max(position(high, w) - from, 4.0), 4);
    QLinearGradient shade(segment.topLeft(), segment.topRight());
    shade.setColorAt(0, paint::colour(ThermalFormat::heat(low)));
    shade.setColorAt(1, paint::colour(ThermalFormat::heat(high)));
    p.fillPath(paint::roundedRect(segment, 2), shade);
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(position(average, w), h / 2), 3, 3);
    p.restore();
}

void SpanBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paint(p, QRectF(rect()), low_, average_, high_);
}

} // namespace vuzavo
