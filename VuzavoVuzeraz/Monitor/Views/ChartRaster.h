#pragma once

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QRect>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vuzavo {

// The moving marks of a time chart drawn straight into an image of its own, pixel by pixel: an
// area under a vertical gradient (pixel centres inside, no antialiasing, as a painter fills a
// path without it) and antialiased lines. A painter hands the spans of every tall fill or long
// line to Qt's thread pool, whose wake-ups cost more than the filling itself; these loops stay
// on the painting thread. Coordinates are device pixels.
class ChartRaster {
public:
    // A clear image of `pixels` (`ratio` of them to a point), marks kept inside `clip`.
    void begin(QSize pixels, QRect clip, double ratio = 1);
    // Valid until the next begin().
    const QImage& image() const { return image_; }

    // The band between `upper` and `lower` (the same ascending xs, one y each), each row
    // coloured from `from` at `fromY` to `to` at `toY`.
    void area(const std::vector<QPointF>& upper, const std::vector<QPointF>& lower, const QColor& from, double fromY,
              const QColor& to, double toY);
    // A line through `points`, `thickness` pixels tall where it runs flat and as wide where it
    // runs steep (1: a hairline), dashed
    // `on`/`off` pixels along its length when `on` is above 0. Each pixel is covered once, also
    // where segments meet.
    void line(const std::vector<QPointF>& points, const QColor& colour, double thickness = 1, double on = 0,
              double off = 0);

    // Each 8-bit channel of a premultiplied pixel times alpha / 255, rounded (two at a time).
    static QRgb scaled(QRgb pixel, uint alpha) {
        uint redBlue = (pixel & 0xff00ff) * alpha;
        redBlue = ((redBlue + ((redBlue >> 8) & 0xff00ff) + 0x800080) >> 8) & 0xff00ff;
        uint alphaGreen = ((pixel >> 8) & 0xff00ff) * alpha;
        alphaGreen = (alphaGreen + ((alphaGreen >> 8) & 0xff00ff) + 0x800080) & 0xff00ff00;
        return alphaGreen | redBlue;
    }
    // A premultiplied `source` over `under`, as a painter's source-over.
    static QRgb over(QRgb under, QRgb source) { return source + scaled(under, 255 - uint(qAlpha(source))); }

private:
    // Raises the coverage of a pixel inside the clip to `amount` (0...1).
    void cover(int x, int y, double amount);
    void segment(QPointF a, QPointF b, double thickness, double on, double off, double& travelled);
    QRgb* pixels(int y) const { return bits_ + std::ptrdiff_t(y) * stride_; }

    QImage image_;
    QRgb* bits_ = nullptr;
    int stride_ = 0;
    QRect clip_;
    int width_ = 0;
    // The line being drawn: coverage 0...255 per pixel, and the first and last pixel it
    // touched in each row.
    std::vector<std::uint8_t> coverage_;
    std::vector<int> rowFirst_;
    std::vector<int> rowLast_;
};

} // namespace vuzavo
