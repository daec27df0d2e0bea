/*
 * Maps a temperature to a share of the gauge's height and fills the gauge that far from the
 * bottom. The static paint needs no widget, so other painting code can draw the same gauge.
 */
#include "VuzavoVuzeraz/Monitor/Views/HeatGauge.h"

#include "VuzavoVuzeraz/Shell/Theme.h"
#include "VuzavoVuzeraz/Shell/Views/Paint.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace vuzavo {

HeatGauge::HeatGauge(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }

void HeatGauge::setCelsius(std::optional<double> celsius) {
    if (celsius == celsius_) return;
    celsius_ = celsius;
    update();
}

std::optional<double> HeatGauge::level(std::optional<double> celsius) {
    if (!celsius || std::isnan(*celsius)) return std::nullopt;
    // 65 °C gives 35 / 70 = 0.5, 30 °C is raised from 0 to 0.04, and 100 °C or more fills the
    // gauge.
    return std::clamp((*celsius - 30) / 70, 0.04, 1.0);
}

void HeatGauge::paint(QPainter& p, const QRectF& rect, std::optional<double> celsius) {
    // Opacity and clip are changed below, and the caller's painter must get its own state back.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient shade(rect.topLeft(), rect.bottomLeft());
    shade.setColorAt(0, QColor::fromRgbF(1.0f, 0.27f, 0.33f));
    shade.setColorAt(1.0 / 3, paint::colour(Theme::magenta));
    shade.setColorAt(2.0 / 3, paint::colour(Theme::violet));
    shade.setColorAt(1, paint::colour(Theme::cyan));
    const QPainterPath track = paint::roundedRect(rect, rect.width() * 0.5);
    p.setPen(Qt::NoPen);
    p.setOpacity(0.16);
    p.fillPath(track, shade);
    p.setOpacity(1);
    if (auto m = level(celsius)) {
        // Only the clip follows the level, while the gradient spans the whole track. A low reading
        // therefore shows just the cool colours, not a squeezed spectrum.
        p.setClipRect(QRectF(rect.left(), rect.top() + rect.height() * (1 - *m), rect.width(), rect.height() * *m));
        p.fillPath(track, shade);
    }
    p.restore();
}

void HeatGauge::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paint(p, QRectF(rect()), celsius_);
}

} // namespace vuzavo
