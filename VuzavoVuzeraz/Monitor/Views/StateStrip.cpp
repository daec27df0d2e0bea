/*
 * Paints samples of a level as coloured bands side by side on a faint rounded ground. setSamples
 * stores samples and range and asks for a repaint; draw does the painting for any size.
 */
#include "VuzavoVuzeraz/Monitor/Views/StateStrip.h"

#include "VuzavoVuzeraz/Monitor/MonitorDetailCharts.h"
#include "VuzavoVuzeraz/Shell/Views/Paint.h"

#include <QPainter>

namespace vuzavo {

StateStrip::StateStrip(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void StateStrip::setSamples(std::vector<Sample> samples, double range) {
    samples_ = std::move(samples);
    range_ = range;
    update();
}

void StateStrip::draw(QPainter& p, QSizeF size) const {
    QPainterPath shape = paint::roundedRect(QRectF(QPointF(), size), 3);
    p.fillPath(shape, paint::white(0.05));
    // Written as a negation so that NaN stops here as well as zero; the ground alone is then
    // shown.
    if (!(range_ > 0)) return;
    p.save();
    p.setClipPath(shape);
    for (std::size_t j = 0; j < samples_.size(); ++j) {
        const Sample& sample = samples_[j];
        // A band lasts until the next sample's x; the last sample has no successor and gets one
        // unit.
        double next = j + 1 < samples_.size() ? samples_[j + 1].x : sample.x + 1;
        auto band = StateStripLayout::band(sample.x, next, range_, size.width());
        auto colour = StateStripLayout::color(sample.level);
        p.fillRect(QRectF(band.x, 0, band.width, size.height()),
                   paint::colour(colour.rgb, colour.opacity * (sample.level == 0 ? 0.45 : 0.9)));
    }
    p.restore();
}

void StateStrip::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    draw(p, size());
}

} // namespace vuzavo
