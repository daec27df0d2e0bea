#include "VuzavoVuzeraz/Effects/Views/PerspectiveWarp.h"

#include <QImage>
#include <QPainter>
#include <QTransform>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <gtest/gtest.h>

using namespace vuzavo;

namespace {

std::uint32_t hashed(int x, int y) {
    auto h = std::uint32_t(x) * 0x9e3779b1u ^ std::uint32_t(y) * 0x85ebca77u;
    h ^= h >> 15;
    h *= 0x2c1b3c6du;
    return h ^ (h >> 13);
}

// Gradients, noise, a clear band and an opaque band: every kind of pixel a blend meets.
QImage sourcePicture(QSize size) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < size.height(); ++y) {
        auto* line = reinterpret_cast<std::uint32_t*>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            int a = (x / 16) % 4 == 0 ? 0 : (x / 16) % 4 == 1 ? 255 : int(hashed(x, y) >> 24);
            if (y % 50 < 6) a = 0;
            int r = (x * 255 / size.width()) * a / 255;
            int g = (y * 255 / size.height()) * a / 255;
            int b = int(hashed(y, x) & 0xff) * a / 255;
            line[x] = std::uint32_t(a) << 24 | std::uint32_t(r) << 16 | std::uint32_t(g) << 8 | std::uint32_t(b);
        }
    }
    return image;
}

QImage targetPicture(QSize size, QImage::Format format) {
    QImage image(size, format);
    for (int y = 0; y < size.height(); ++y) {
        auto* line = reinterpret_cast<std::uint32_t*>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            int a = format == QImage::Format_RGB32 ? 255 : 128 + int(hashed(x + 7, y) >> 25);
            int c = (x + y) % 200 * a / 255;
            line[x] =
                std::uint32_t(a) << 24 | std::uint32_t(c) << 16 | std::uint32_t(a - c) << 8 | std::uint32_t(c / 2);
        }
    }
    return image;
}

QTransform tilt(QPointF centre, double aboutX, double aboutY) {
    QTransform t;
    t.translate(centre.x(), centre.y());
    t.rotate(aboutX, Qt::XAxis);
    t.rotate(aboutY, Qt::YAxis);
    t.translate(-centre.x(), -centre.y());
    return t;
}

int channelDifference(std::uint32_t a, std::uint32_t b) {
    int most = 0;
    for (int shift = 0; shift < 32; shift += 8)
        most = std::max(most, std::abs(int((a >> shift) & 0xff) - int((b >> shift) & 0xff)));
    return most;
}

} // namespace

// Qt fills the mapped rectangle with its edge pixels stretched to the rim; the warp fades the
// picture to clear over its outermost source pixel. Pixels whose source point lies a pixel or more
// inside the area must match to 2 levels (single against double precision moves a weight by 1/256,
// and the blend rounds once more); around the rim a pixel may differ by up to about half of what
// the picture's edge pixel adds there, so there only the mean is held tight. Beyond two source
// pixels outside the area, and outside the clip, nothing may change.
TEST(PerspectiveWarp, MatchesThePaintersSmoothDrawImage) {
    const QSize targetSize(340, 300);
    const QRect whole(QPoint(), targetSize);
    const QPointF centre(170, 150);
    struct Case {
        const char* name;
        QTransform transform; // in points
        QRect clip;           // in pixels
        QRect sourceArea;     // in pixels
        QImage::Format format;
        double ratio = 1;
    };
    const QRect area(20, 10, 280, 260);
    const Case cases[] = {
        {"identity", QTransform(), whole, area, QImage::Format_RGB32},
        {"translation", QTransform::fromTranslate(17, -9), whole, area, QImage::Format_ARGB32_Premultiplied},
        {"sub-pixel translation", QTransform::fromTranslate(10.5, -3.25), QRect(30, 20, 200, 100), area,
         QImage::Format_RGB32},
        {"tilt about x", tilt(centre, 7, 0), whole, area, QImage::Format_RGB32},
        {"tilt about y", tilt(centre, 0, 7), whole, area, QImage::Format_ARGB32_Premultiplied},
        {"tilt about both", tilt(centre, -7, 7), whole, area, QImage::Format_RGB32},
        {"tilt, clip cuts the picture", tilt(centre, 7, -7), QRect(60, 40, 150, 120), area,
         QImage::Format_ARGB32_Premultiplied},
        {"tilt and shrink, whole source", QTransform::fromScale(0.6, 0.7) * tilt(centre, 5, 6), whole,
         QRect(QPoint(), QSize(320, 280)), QImage::Format_RGB32},
        {"tilt at two pixels a point", tilt(centre / 2, 7, 7), QRect(10, 0, 300, 280), area, QImage::Format_RGB32, 2},
    };
    const QImage source = sourcePicture({320, 280});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QImage before = targetPicture(targetSize, c.format);
        QImage expected = before;
        expected.setDevicePixelRatio(c.ratio);
        {
            QImage points = source;
            points.setDevicePixelRatio(c.ratio);
            QRectF areaInPoints(QPointF(c.sourceArea.topLeft()) / c.ratio, QSizeF(c.sourceArea.size()) / c.ratio);
            QPainter painter(&expected);
            painter.setClipRect(QRectF(QPointF(c.clip.topLeft()) / c.ratio, QSizeF(c.clip.size()) / c.ratio));
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.setTransform(c.transform);
            painter.drawImage(areaInPoints, points, QRectF(c.sourceArea));
        }
        QImage warped = before;
        QTransform transform = perspective_warp::pixelTransform(c.transform, c.ratio);
        perspective_warp::warpOver(warped, c.clip, source, c.sourceArea, transform);

        QTransform inverse = transform.inverted();
        int inside = 0, edge = 0, worstInside = 0, worstEdge = 0;
        long edgeSum = 0;
        for (int y = 0; y < targetSize.height(); ++y) {
            for (int x = 0; x < targetSize.width(); ++x) {
                std::uint32_t got = warped.pixel(x, y);
                if (!c.clip.contains(x, y)) {
                    ASSERT_EQ(got, before.pixel(x, y)) << "outside the clip at " << x << ", " << y;
                    continue;
                }
                // The source point of this pixel's centre, on the grid of source pixel centres.
                QPointF s = inverse.map(QPointF(x + 0.5, y + 0.5)) - QPointF(0.5, 0.5);
                const QRect& a = c.sourceArea;
                int difference = channelDifference(got, expected.pixel(x, y));
                if (s.x() >= a.left() + 1 && s.x() <= a.right() - 1 && s.y() >= a.top() + 1 &&
                    s.y() <= a.bottom() - 1) {
                    ++inside;
                    worstInside = std::max(worstInside, difference);
                } else if (s.x() < a.left() - 2 || s.x() > a.right() + 2 || s.y() < a.top() - 2 ||
                           s.y() > a.bottom() + 2) {
                    ASSERT_EQ(got, before.pixel(x, y)) << "beside the picture at " << x << ", " << y;
                } else {
                    ++edge;
                    edgeSum += difference;
                    worstEdge = std::max(worstEdge, difference);
                }
            }
        }
        EXPECT_GT(inside, 10000);
        EXPECT_LE(worstInside, 2);
        EXPECT_LE(worstEdge, 160);
        EXPECT_LE(edge ? double(edgeSum) / edge : 0.0, 12.0);
    }
}

// Steep and degenerate transforms, areas too small for the four-pixel path and areas at the
// source's last row and column: no read outside the source (the sanitizer build), nothing written
// outside the clip, something drawn within it, and nothing at all for a transform that cannot be
// inverted.
TEST(PerspectiveWarp, StaysWithinItsPicturesForExtremeTransforms) {
    const QImage source = sourcePicture({120, 90});
    const QPointF centre(100, 80);
    struct Case {
        const char* name;
        QTransform transform;
        QRect sourceArea;
        bool draws;
    };
    const Case cases[] = {
        {"80 degrees about x", tilt(centre, 80, 0), source.rect(), true},
        {"edge on about y, cannot be inverted", tilt(centre, 0, 90), source.rect(), false},
        {"past the eye", QTransform::fromScale(8, 8) * tilt(centre, 60, 60), source.rect(), true},
        {"shrunk to a speck",
         QTransform::fromScale(0.01, 0.02) * QTransform::fromTranslate(60, 50) * tilt(centre, 5, 5), source.rect(),
         true},
        {"enlarged fifty times",
         QTransform::fromTranslate(-110, -80) * QTransform::fromScale(50, 50) * tilt(centre, 3, 4),
         QRect(110, 80, 10, 10), true},
        {"one pixel", tilt(centre, 7, 7), QRect(119, 89, 1, 1), true},
        {"two by two at the last row and column",
         QTransform::fromTranslate(-116, -86) * QTransform::fromScale(20, 20) * tilt(centre, 7, 7),
         QRect(118, 88, 2, 2), true},
        {"cannot be inverted", QTransform::fromScale(0, 1) * tilt(centre, 7, 7), source.rect(), false},
    };
    const QRect clip(-20, 10, 150, 140); // reaches past the target's left edge
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QImage before = targetPicture({200, 160}, QImage::Format_ARGB32_Premultiplied);
        QImage warped = before;
        perspective_warp::warpOver(warped, clip, source, c.sourceArea, c.transform);
        bool changed = false;
        for (int y = 0; y < warped.height(); ++y) {
            for (int x = 0; x < warped.width(); ++x) {
                if (clip.contains(x, y)) {
                    changed = changed || warped.pixel(x, y) != before.pixel(x, y);
                } else {
                    ASSERT_EQ(warped.pixel(x, y), before.pixel(x, y)) << "outside the clip at " << x << ", " << y;
                }
            }
        }
        EXPECT_EQ(changed, c.draws);
    }
}

// A kept map gives the very pixels a fresh warp gives, on the call that makes it, on the calls
// that reuse it (over a changed source and target) and after anything it was made for changes.
TEST(PerspectiveWarp, KeptMapLaysTheSamePixelsAsAFreshWarp) {
    const QImage first = sourcePicture({160, 140});
    const QImage second = sourcePicture({160, 140}).mirrored(true, false);
    const QImage under = targetPicture({200, 180}, QImage::Format_RGB32);
    const QPointF centre(90, 80);
    // A thousandth of a degree more: even so small a change of tilt must not reuse the kept map.
    const double nudged = 6 + 1e-3;
    struct Call {
        const char* name;
        const QImage* source;
        QTransform transform;
        QRect clip, sourceArea;
    };
    const Call calls[] = {
        {"made", &first, tilt(centre, 6, -5), QRect(0, 0, 200, 180), first.rect()},
        {"reused", &first, tilt(centre, 6, -5), QRect(0, 0, 200, 180), first.rect()},
        {"reused over another source", &second, tilt(centre, 6, -5), QRect(0, 0, 200, 180), first.rect()},
        {"another tilt", &second, tilt(centre, nudged, -5), QRect(0, 0, 200, 180), first.rect()},
        {"another clip", &second, tilt(centre, nudged, -5), QRect(30, 20, 120, 100), first.rect()},
        {"the first clip again, kept beside the other", &second, tilt(centre, nudged, -5), QRect(0, 0, 200, 180),
         first.rect()},
        {"the other clip again", &first, tilt(centre, nudged, -5), QRect(30, 20, 120, 100), first.rect()},
        {"another area", &second, tilt(centre, nudged, -5), QRect(30, 20, 120, 100), QRect(10, 10, 120, 100)},
    };
    perspective_warp::WarpMap map;
    for (const Call& c : calls) {
        SCOPED_TRACE(c.name);
        QImage fresh = under;
        perspective_warp::warpOver(fresh, c.clip, *c.source, c.sourceArea, c.transform);
        QImage kept = under;
        perspective_warp::warpOver(kept, c.clip, *c.source, c.sourceArea, c.transform, &map);
        ASSERT_EQ(kept, fresh);
        ASSERT_NE(kept, under);
    }
}
