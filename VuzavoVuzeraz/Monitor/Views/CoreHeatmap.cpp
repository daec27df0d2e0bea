#include "VuzavoVuzeraz/Monitor/Views/CoreHeatmap.h"

#include "VuzavoVuzeraz/Monitor/MonitorDetailCharts.h"
#include "VuzavoVuzeraz/Shell/Views/Paint.h"

#include <QPainter>

namespace vuzavo {

CoreHeatmap::CoreHeatmap(int efficiencyCores, int performanceCores, QWidget* parent)
    : QWidget(parent), efficiency_(efficiencyCores), performance_(performanceCores) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void CoreHeatmap::setSamples(std::vector<Sample> samples, double range) {
    samples_ = std::move(samples);
    range_ = range;
    stale_ = true;
    update();
}

void CoreHeatmap::resizeEvent(QResizeEvent*) {
    stale_ = true;
}

void CoreHeatmap::draw(QPainter& p, QSizeF size) {
    cells_ = 0;
    if (samples_.empty() || samples_.back().cores.empty() || !(range_ > 0)) return;
    const int n = int(samples_.back().cores.size());
    const double W = size.width();
    const auto rows = CoreHeatmapLayout::rows(size.height(), n);

    // Labels and tracks.
    QFont font = paint::font(CoreHeatmapLayout::labelSize(rows.height), QFont::DemiBold, paint::Design::monospaced);
    p.setFont(font);
    double lineHeight = paint::lineHeight(font);
    const QColor mint = paint::colour(Theme::mint, 0.75);
    const QColor cyan = paint::colour(Theme::cyan, 0.75);
    for (int k = 0; k < n; ++k) {
        double top = rows.pitch * k;
        double centre = top + rows.height / 2;
        p.setPen(CoreHeatmapLayout::efficiency(k, n, efficiency_, performance_) ? mint : cyan);
        p.drawText(QRectF(0, centre - lineHeight / 2, CoreHeatmapLayout::labelRight, lineHeight),
                   Qt::AlignRight | Qt::AlignVCenter, CoreHeatmapLayout::label(k, n, efficiency_, performance_));
        p.setPen(Qt::NoPen);
        p.setBrush(paint::white(0.04));
        p.drawRoundedRect(QRectF(CoreHeatmapLayout::gutter, top, W - CoreHeatmapLayout::gutter, rows.height), 2, 2);
    }
    if (samples_.size() < 2) return;

    // Cells: one fill each, idle ones skipped.
    p.setRenderHint(QPainter::Antialiasing, false);
    for (std::size_t j = 0; j < samples_.size(); ++j) {
        const Sample& sample = samples_[j];
        double next = j + 1 < samples_.size() ? samples_[j + 1].x : sample.x + 1;
        auto span = CoreHeatmapLayout::cell(sample.x, next, range_, W);
        if (!span) continue;
        int count = std::min(n, int(sample.cores.size()));
        for (int k = 0; k < count; ++k) {
            double load = sample.cores[std::size_t(k)];
            if (!(load > CoreHeatmapLayout::idleLoad)) continue;
            auto heat = CoreHeatmapLayout::heat(load);
            p.fillRect(QRectF(span->x, rows.pitch * k, span->width, rows.height), paint::colour(heat.rgb, heat.opacity));
            ++cells_;
        }
    }
    p.setRenderHint(QPainter::Antialiasing, true);
}

void CoreHeatmap::paintEvent(QPaintEvent*) {
    const double ratio = devicePixelRatioF();
    const QSize pixels = (QSizeF(size()) * ratio).toSize();
    if (stale_ || picture_.size() != pixels) {
        picture_ = QPixmap(pixels);
        picture_.setDevicePixelRatio(ratio);
        picture_.fill(Qt::transparent);
        QPainter q(&picture_);
        q.setRenderHint(QPainter::Antialiasing);
        draw(q, size());
        stale_ = false;
    }
    QPainter p(this);
    p.drawPixmap(0, 0, picture_);
}

} // namespace vuzavo
