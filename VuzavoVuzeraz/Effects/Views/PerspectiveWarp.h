#pragma once

#include <QRect>
#include <QTransform>

#include <array>
#include <cstdint>
#include <vector>

class QImage;

namespace vuzavo {

// Lays a picture in perspective over another one, on this thread, without a painter: what
// QPainter::drawImage does under a perspective transform with SmoothPixmapTransform, at a fraction
// of its cost (Qt spreads that fill over its thread pool with a hand-off per band of rows).
//
// Everything is in pixels of the two pictures; their device pixel ratios are ignored. A caller
// whose pictures have r pixels per point and whose transform is in points passes the clip and the
// area in pixels and `pixelTransform(transform, r)`.
namespace perspective_warp {

// Lays `sourceArea` of `source` (premultiplied ARGB32), mapped by `transform` (source pixels to
// target pixels, perspective allowed), source over onto `target` (premultiplied ARGB32 or RGB32,
// not the source itself), changing nothing outside `clip` (target pixels). Bilinear between
// source pixels, rounded as the painter rounds; transparent outside `sourceArea`, so its edges
// fade out over one pixel where the painter cuts them off. A translation is a plain copy to the
// nearest whole pixel, as the painter does it. Nothing happens for a transform that cannot be
// inverted.
//
// With a map, where each target pixel samples is kept: a later call with the same transform,
// clip, area and source layout (a swirl that moves under a steady tilt) only blends. A map keeps
// two such layouts (a box redrawn each frame and, now and then, a larger one about it).
class WarpMap;
void warpOver(QImage& target, QRect clip, const QImage& source, QRect sourceArea, const QTransform& transform,
              WarpMap* map = nullptr);

class WarpMap {
public:
    // Frees what it keeps; the next warp works it out again.
    void clear() { *this = {}; }

private:
    friend void warpOver(QImage&, QRect, const QImage&, QRect, const QTransform&, WarpMap*);
    struct Key {
        QTransform transform;
        QRect clip, sourceArea;
        qsizetype stride = 0;
        bool operator==(const Key&) const = default;
    };
    // A target row: pixels from...to reached, `groups` groups of four from insideFrom sampled
    // wholly within the area, their samples from `at` on.
    struct Line {
        int y, from, to, insideFrom, groups;
        std::size_t at;
    };
    struct Layout {
        Key key;
        std::vector<Line> lines;
        std::vector<std::int32_t> offset, fraction;
    };
    std::array<Layout, 2> layouts_;
    std::size_t older_ = 0; // the layout a new one replaces
};

// The pixel form of `points` (points to points) for pictures of `ratio` pixels per point.
QTransform pixelTransform(const QTransform& points, double ratio);

} // namespace perspective_warp

} // namespace vuzavo
