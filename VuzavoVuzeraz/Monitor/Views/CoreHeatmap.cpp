/*
 * Draws load over time as one row of coloured cells per core, using two stored layers.
 * setSamples() and a resize only mark the picture stale; paintEvent() does the work. It redraws
 * the labels and tracks when the pixel size or core count changes, copies them into the picture,
 * and lays the cells on top. A repaint with nothing new just shows the stored picture. draw() runs
 * the same two steps directly on the caller's painter, past both layers.
 */
#include "VuzavoVuzeraz/Monitor/Views/CoreHeatmap.h"

#include "VuzavoVuzeraz/Monitor/MonitorDetailCharts.h"
#include "VuzavoVuzeraz/Monitor/Views/ChartRaster.h"
#include "VuzavoVuzeraz/Shell/Views/Paint.h"

#include <QPainter>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace vuzavo {

namespace {

// The newest sample decides the number of rows; older samples are fitted to it in drawCells().
int coreCount(const std::vector<HeatSample>& samples) {
    return samples.empty() ? 0 : int(samples.back().cores.size());
}

// `colour` (premultiplied) laid over the pixels [from, to) of one row, as a painter's source-over.
void blendSpan(QRgb* row, int from, int to, QRgb colour) {
    // An opaque colour hides whatever is below it, so a plain fill gives the same pixels without
    // reading them.
    if (qAlpha(colour) == 255) {
        std::fill(row + from, row + to, colour);
        return;
    }
    for (int x = from; x < to; ++x) row[x] = ChartRaster::over(row[x], colour);
}

// The premultiplied colour of a load, from a table of 1024 steps (a step is under a colour
// level): twelve thousand cells a sample spend no time in colour conversions.
QRgb heatColour(double load) {
    // Built on the first call and kept. Dividing by 1023 makes the last entry exactly full load; a
    // load of 0.5 gives 511.5, which rounds to entry 512.
    static const std::array<QRgb, 1024> table = [] {
        std::array<QRgb, 1024> made{};
        for (std::size_t step = 0; step < made.size(); ++step) {
            auto heat = CoreHeatmapLayout::heat(double(step) / double(made.size() - 1));
            made[step] = qPremultiply(paint::colour(heat.rgb, heat.opacity).rgba());
        }
        return made;
    }();
    // The comparison also turns NaN into 0, which keeps the index inside the table.
    const double u = load > 0 ? std::min(load, 1.0) : 0.0;
    return table[std::size_t(std::lround(u * double(table.size() - 1)))];
}

} // namespace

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

void CoreHeatmap::drawTracks(QPainter& p, QSizeF size) {
    const int n = coreCount(samples_);
    // Written as a negation so that a NaN range is turned away as well.
    if (n == 0 || !(range_ > 0)) return;
    const double W = size.width();
    const auto rows = CoreHeatmapLayout::rows(size.height(), n);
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
}

void CoreHeatmap::drawCells(QPainter& p, QSizeF size, double ratio) {
    // Reset before the early return, so a map without cells reports 0 and not the previous
    // picture's count.
    cells_ = 0;
    const int n = coreCount(samples_);
    if (n == 0 || samples_.size() < 2 || !(range_ > 0)) return;
    const double W = size.width();
    // Rounded up so a fractional width keeps its last, partly covered pixel; at least 1, so the
    // image is never empty.
    const int pixels = std::max(1, int(std::ceil(W * ratio)));
    if (rows_.width() != pixels || rows_.height() != n) rows_ = QImage(pixels, n, QImage::Format_ARGB32_Premultiplied);
    rows_.fill(Qt::transparent);
    // Taken only after the image may have been replaced, since a new image has a new buffer and
    // perhaps another stride.
    auto* bits = reinterpret_cast<QRgb*>(rows_.bits());
    const auto stride = std::ptrdiff_t(rows_.bytesPerLine() / int(sizeof(QRgb)));

    // Each cell, the idle ones skipped, spans whole pixels of its core's row, as a rectangle
    // filled without antialiasing would; a neighbour's overlap blends over it.
    for (std::size_t j = 0; j < samples_.size(); ++j) {
        const Sample& sample = samples_[j];
        // The newest sample has no successor to end its cell, so it is given a length of 1 on the
        // x axis.
        double next = j + 1 < samples_.size() ? samples_[j + 1].x : sample.x + 1;
        auto span = CoreHeatmapLayout::cell(sample.x, next, range_, W);
        if (!span) continue;
        const int from = std::clamp(int(std::lround(span->x * ratio)), 0, pixels);
        // Every cell is at least one pixel wide: one from 10.2 to 10.4 rounds to 10 at both ends
        // and is drawn as 10 to 11. The clamp then keeps it inside the row.
        const int to = std::clamp(std::max(from + 1, int(std::lround((span->x + span->width) * ratio))), 0, pixels);
        // A cell that starts at the right edge has both ends clamped to the same pixel and nothing
        // to draw.
        if (from >= to) continue;
        // An older sample may hold fewer cores than the newest, which leaves the other rows clear,
        // or more, which are dropped.
        int count = std::min(n, int(sample.cores.size()));
        for (int k = 0; k < count; ++k) {
            double load = sample.cores[std::size_t(k)];
            if (!(load > CoreHeatmapLayout::idleLoad)) continue;
            blendSpan(bits + k * stride, from, to, heatColour(load));
            ++cells_;
        }
    }
    // Each pixel row stretched over its track's height.
    const auto rows = CoreHeatmapLayout::rows(size.height(), n);
    // Smoothing is off during the stretch so that the rows of neighbouring cores, which touch in
    // the image, can't blend into each other. The painter may be the caller's, so its setting is
    // put back afterwards.
    const bool smooth = p.testRenderHint(QPainter::SmoothPixmapTransform);
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    for (int k = 0; k < n; ++k)
        p.drawImage(QRectF(0, rows.pitch * k, pixels / ratio, rows.height), rows_, QRectF(0, k, pixels, 1));
    p.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
}

void CoreHeatmap::draw(QPainter& p, QSizeF size, double ratio) {
    drawTracks(p, size);
    drawCells(p, size, ratio);
}

void CoreHeatmap::paintEvent(QPaintEvent*) {
    const double ratio = devicePixelRatioF();
    const QSize pixels = (QSizeF(size()) * ratio).toSize();
    const int n = range_ > 0 ? coreCount(samples_) : 0; // no tracks without a time axis
    // The core count matters as well as the size, because it sets the row heights and the labels.
    if (tracks_.size() != pixels || tracksCores_ != n) {
        tracks_ = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        tracks_.setDevicePixelRatio(ratio);
        tracks_.fill(Qt::transparent);
        QPainter q(&tracks_);
        q.setRenderHint(QPainter::Antialiasing);
        drawTracks(q, size());
        tracksCores_ = n;
        // The picture contains a copy of the tracks, so new tracks force it to be rebuilt even
        // without a new sample.
        stale_ = true;
    }
    if (stale_ || picture_.size() != pixels) {
        // The byte copy below relies on both images having the same size and format, and therefore
        // the same stride.
        if (picture_.size() != pixels) {
            picture_ = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
            picture_.setDevicePixelRatio(ratio);
        }
        // A plain copy of the tracks: the new sample's cells go over them.
        std::memcpy(picture_.bits(), tracks_.constBits(), std::size_t(tracks_.sizeInBytes()));
        QPainter q(&picture_);
        drawCells(q, size(), ratio);
        stale_ = false;
    }
    QPainter p(this);
    p.drawImage(QPointF(0, 0), picture_);
}

} // namespace vuzavo
