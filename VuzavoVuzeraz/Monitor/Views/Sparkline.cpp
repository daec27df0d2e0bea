/*
 * Draws a short history as a line with a fading area over a baseline. setValues keeps the values
 * and asks for a repaint only when they differ; paintEvent hands them to the static paint, which
 * takes its vertices from points and works on any painter and rectangle.
 */
#include "VuzavoVuzeraz/Monitor/Views/Sparkline.h"

#include "VuzavoVuzeraz/Shell/Theme.h"
#include "VuzavoVuzeraz/Shell/Views/Paint.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace vuzavo {

Sparkline::Sparkline(int capacity, QWidget* parent) : QWidget(parent), capacity_(capacity) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void Sparkline::setValues(std::vector<double> values) {
    if (values == values_) return;
    values_ = std::move(values);
    update();
}

QPolygonF Sparkline::points(const std::vector<double>& values, int capacity, double w, double h) {
    QPolygonF out;
    if (values.size() < 2) return out;
    // With capacity 5 and w 100 the step is 25, so three values sit at x 50, 75 and 100: a short
    // history grows in from the right. A capacity of 1 would divide by zero, so small ones use the
    // full width.
    const double step = capacity <= 2 ? w : w / (capacity - 1);
    const double first = w - step * static_cast<double>(values.size() - 1);
    for (std::size_t i = 0; i < values.size(); ++i) {
        // NaN fails the comparison too and is drawn as 0.
        double v = values[i] > 0 ? std::min(values[i], 1.0) : 0.0;
        // One point stays free above and below for the stroke: with h 20, a value of 1 lies at y 1
        // and 0 at y 19.
        out << QPointF(first + step * static_cast<double>(i), 1 + (h - 2) * (1 - v));
    }
    return out;
}

void Sparkline::paint(QPainter& p, const QRectF& rect, const std::vector<double>& values, int capacity) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(rect.topLeft());
    const double w = rect.width(), h = rect.height();
    p.setPen(QPen(paint::white(0.1), 1));
    p.drawLine(QPointF(0, h - 0.5), QPointF(w, h - 0.5));
    const QPolygonF line = points(values, capacity, w, h);
    if (!line.isEmpty()) {
        QPainterPath area;
        area.addPolygon(line);
        area.lineTo(w, h);
        area.lineTo(line.front().x(), h);
        area.closeSubpath();
        QLinearGradient fill(0, 0, 0, h);
        fill.setColorAt(0, paint::colour(Theme::cyan, 0.35));
        fill.setColorAt(1, paint::colour(Theme::violet, 0.02));
        p.setPen(Qt::NoPen);
        p.fillPath(area, fill);
        QLinearGradient stroke(0, 0, w, 0);
        for (const auto& stop : Theme::spectrum()) stroke.setColorAt(stop.position, paint::colour(stop.colour, stop.opacity));
        QPainterPath path;
        path.addPolygon(line);
        p.strokePath(path, QPen(QBrush(stroke), 1.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    }
    p.restore();
}

void Sparkline::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paint(p, QRectF(rect()), values_, capacity_);
}

} // namespace vuzavo
