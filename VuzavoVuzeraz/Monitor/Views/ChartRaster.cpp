#include "VuzavoVuzeraz/Monitor/Views/ChartRaster.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <utility>

namespace vuzavo {

namespace {

QRgb premultiplied(const QColor& colour) { return qPremultiply(colour.rgba()); }

// The premultiplied colour `t` of the way from `a` to `b`.
QRgb mix(QRgb a, QRgb b, double t) {
    auto channel = [t](int from, int to) { return int(std::lround(from + (to - from) * t)); };
    return qRgba(channel(qRed(a), qRed(b)), channel(qGreen(a), qGreen(b)), channel(qBlue(a), qBlue(b)),
                 channel(qAlpha(a), qAlpha(b)));
}

// A pixel index for a whole number of any size (the loops keep to the clip anyway).
int whole(double value) { return int(std::clamp(value, -1e6, 1e6)); }

bool finite(QPointF point) { return std::isfinite(point.x()) && std::isfinite(point.y()); }

// How much of the pixel [pixel, pixel + 1) the span [from, to] covers.
double overlap(int pixel, double from, double to) {
    return std::clamp(std::min(to, pixel + 1.0) - std::max(from, double(pixel)), 0.0, 1.0);
}

// The pixels from `lowest` to `highest` whose centres lie between `p` and `q`, as first and last.
std::pair<int, int> centresBetween(double p, double q, int lowest, int highest) {
    return {std::max(lowest, whole(std::ceil(std::min(p, q) - 0.5))),
            std::min(highest, whole(std::floor(std::max(p, q) - 0.5)))};
}

// The pixels from `lowest` to `highest` that the span [from, to] touches, as first and last.
std::pair<int, int> pixelsTouched(double from, double to, int lowest, int highest) {
    return {std::max(lowest, whole(std::floor(from))), std::min(highest, whole(std::floor(to)))};
}

} // namespace

void ChartRaster::begin(QSize pixels, QRect clip, double ratio) {
    if (image_.size() != pixels) {
        image_ = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        coverage_.assign(std::size_t(std::max(0, pixels.width() * pixels.height())), 0);
    }
    image_.setDevicePixelRatio(ratio);
    width_ = pixels.width();
    if (int(rowFirst_.size()) != pixels.height()) {
        rowFirst_.assign(std::size_t(std::max(0, pixels.height())), INT_MAX);
        rowLast_.assign(std::size_t(std::max(0, pixels.height())), -1);
    }
    image_.fill(Qt::transparent);
    bits_ = reinterpret_cast<QRgb*>(image_.bits()); // detached once here, not on every pixel
    stride_ = image_.bytesPerLine() / int(sizeof(QRgb));
    clip_ = clip & image_.rect();
}

void ChartRaster::area(const std::vector<QPointF>& upper, const std::vector<QPointF>& lower, const QColor& from,
                       double fromY, const QColor& to, double toY) {
    if (upper.size() < 2 || lower.size() != upper.size() || clip_.isEmpty()) return;
    // The rows each column fills, between the two edges at the column's centre.
    const int width = clip_.width();
    std::vector<int> tops(std::size_t(width), 1), bottoms(std::size_t(width), 0);
    int highest = clip_.bottom() + 1, lowest = clip_.top() - 1;
    std::size_t index = 0;
    for (int column = 0; column < width; ++column) {
        const double centre = clip_.left() + column + 0.5;
        if (centre < upper.front().x() || centre > upper.back().x()) continue;
        while (index + 2 < upper.size() && upper[index + 1].x() < centre) ++index;
        const QPointF a = upper[index], b = upper[index + 1], c = lower[index], d = lower[index + 1];
        if (!finite(a) || !finite(b) || !finite(c) || !finite(d)) continue;
        const double t = b.x() > a.x() ? (centre - a.x()) / (b.x() - a.x()) : 1.0;
        const double high = a.y() + (b.y() - a.y()) * t, low = c.y() + (d.y() - c.y()) * t;
        // Rows whose centres lie between the two edges.
        const int top = std::max(clip_.top(), whole(std::ceil(std::min(high, low) - 0.5)));
        const int bottom = std::min(clip_.bottom(), whole(std::ceil(std::max(high, low) - 0.5)) - 1);
        tops[std::size_t(column)] = top;
        bottoms[std::size_t(column)] = bottom;
        if (top <= bottom) highest = std::min(highest, top), lowest = std::max(lowest, bottom);
    }
    // Row by row, one colour each, taken at the row's centre.
    const QRgb first = premultiplied(from), last = premultiplied(to);
    for (int y = highest; y <= lowest; ++y) {
        const double t = toY != fromY ? std::clamp((y + 0.5 - fromY) / (toY - fromY), 0.0, 1.0) : 0.0;
        const QRgb colour = mix(first, last, t);
        QRgb* row = pixels(y) + clip_.left();
        for (int column = 0; column < width; ++column) {
            if (tops[std::size_t(column)] > y || y > bottoms[std::size_t(column)]) continue;
            // Stacked areas meet without overlapping: most pixels are still clear.
            row[column] = row[column] ? over(row[column], colour) : colour;
        }
    }
}

void ChartRaster::cover(int x, int y, double amount) {
    // Callers keep to the clip.
    const auto value = std::uint8_t(std::min(amount, 1.0) * 255 + 0.5);
    std::uint8_t& held = coverage_[std::size_t(y) * std::size_t(width_) + std::size_t(x)];
    if (value <= held) return;
    held = value;
    int& first = rowFirst_[std::size_t(y)];
    int& last = rowLast_[std::size_t(y)];
    first = std::min(first, x);
    last = std::max(last, x);
}

void ChartRaster::segment(QPointF a, QPointF b, double thickness, double on, double off, double& travelled) {
    const double dx = b.x() - a.x(), dy = b.y() - a.y();
    const double length = std::hypot(dx, dy);
    const double start = travelled;
    travelled += length;
    // Whether the point `u` of the way along is drawn.
    auto drawn = [&](double u) { return !(on > 0) || std::fmod(start + u * length, on + off) < on; };
    const double extra = std::max(0.0, thickness - 1);
    if (std::abs(dx) >= std::abs(dy)) {
        if (!(std::abs(dx) > 0)) return;
        // Along x: at each column a band `thickness` tall below a hairline's top.
        const auto [first, last] = centresBetween(a.x(), b.x(), clip_.left(), clip_.right());
        for (int x = first; x <= last; ++x) {
            const double u = (x + 0.5 - a.x()) / dx;
            if (!drawn(u)) continue;
            const double y = a.y() + dy * u;
            const double top = y - 0.5, bottom = y + 0.5 + extra;
            const auto [firstRow, lastRow] = pixelsTouched(top, bottom, clip_.top(), clip_.bottom());
            for (int row = firstRow; row <= lastRow; ++row) cover(x, row, overlap(row, top, bottom));
        }
    } else {
        // Along y: at each row a band `thickness` wide around the line.
        const auto [first, last] = centresBetween(a.y(), b.y(), clip_.top(), clip_.bottom());
        for (int y = first; y <= last; ++y) {
            const double u = (y + 0.5 - a.y()) / dy;
            if (!drawn(u)) continue;
            const double x = a.x() + dx * u;
            const double left = x - 0.5 - extra / 2, right = x + 0.5 + extra / 2;
            const auto [firstColumn, lastColumn] = pixelsTouched(left, right, clip_.left(), clip_.right());
            for (int column = firstColumn; column <= lastColumn; ++column)
                cover(column, y, overlap(column, left, right));
        }
    }
}

void ChartRaster::line(const std::vector<QPointF>& points, const QColor& colour, double thickness, double on,
                       double off) {
    if (clip_.isEmpty()) return;
    double travelled = 0;
    for (std::size_t index = 1; index < points.size(); ++index) {
        if (!finite(points[index - 1]) || !finite(points[index])) continue;
        segment(points[index - 1], points[index], thickness, on, off, travelled);
    }
    const QRgb source = premultiplied(colour);
    for (int y = clip_.top(); y <= clip_.bottom(); ++y) {
        int& first = rowFirst_[std::size_t(y)];
        int& last = rowLast_[std::size_t(y)];
        if (first > last) continue;
        std::uint8_t* held = coverage_.data() + std::size_t(y) * std::size_t(width_);
        QRgb* row = pixels(y);
        for (int x = first; x <= last; ++x) {
            if (held[x] == 0) continue;
            row[x] = over(row[x], scaled(source, held[x]));
            held[x] = 0;
        }
        first = INT_MAX;
        last = -1;
    }
}

} // namespace vuzavo
