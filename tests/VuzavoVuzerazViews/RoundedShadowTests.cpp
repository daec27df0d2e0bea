#include "VuzavoVuzeraz/Shell/Views/Paint.h"

#include <QColor>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cstdlib>

using namespace vuzavo;

namespace {

// The largest difference of any channel between two pictures of one size.
int largestDifference(const QImage& a, const QImage& b) {
    int largest = 0;
    for (int y = 0; y < a.height(); ++y) {
        const auto* one = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* other = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            for (int shift : {0, 8, 16, 24}) {
                largest = std::max(largest, std::abs(int((one[x] >> shift) & 0xff) - int((other[x] >> shift) & 0xff)));
            }
        }
    }
    return largest;
}

} // namespace

// A rounded rectangle's shadow drawn from the kept small blur looks as the blur of its whole mask
// does, at any size and density, and a rectangle too small to stretch one is blurred whole.
TEST(RoundedShadow, LooksAsTheBlurOfTheWholeShape) {
    const QColor colour = QColor::fromRgbF(0.55f, 0.36f, 0.96f, 0.55f);
    for (double dpr : {1.0, 2.0}) {
        for (QSize size : {QSize(480, 300), QSize(703, 517), QSize(180, 600), QSize(60, 40)}) {
            SCOPED_TRACE(::testing::Message() << size.width() << "x" << size.height() << "@" << dpr);
            const double corner = 26, radius = 40;
            const int m = paint::margin(radius);
            const QRect rect(QPoint(m + 3, m + 5), size);
            auto canvas = [&] {
                QImage image((QSizeF(rect.size() + QSize(2 * m + 10, 2 * m + 10)) * dpr).toSize(),
                             QImage::Format_ARGB32_Premultiplied);
                image.setDevicePixelRatio(dpr);
                image.fill(Qt::transparent);
                return image;
            };
            QImage stretched = canvas();
            {
                QPainter p(&stretched);
                paint::roundedShadow(p, rect, corner, colour, radius);
            }
            QImage mask((QSizeF(size) * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
            mask.setDevicePixelRatio(dpr);
            mask.fill(Qt::transparent);
            {
                QPainter p(&mask);
                p.setRenderHint(QPainter::Antialiasing);
                p.fillPath(paint::roundedRect(QRectF(QPointF(), size), corner), Qt::black);
            }
            QImage whole = canvas();
            {
                QPainter p(&whole);
                p.drawImage(rect.topLeft() - QPoint(m, m), paint::blurredShadow(mask, colour, radius));
            }
            EXPECT_LE(largestDifference(stretched, whole), 2);
        }
    }
}
