// Application icons as the list draws them: 1-bit and indexed PNG icons (old programs and themes
// ship them) drawn as smoothly as full-colour ones, without noise.
#include "QtApp.h"
#include "VuzavoVuzeraz/Applications/Views/AppIcon.h"
#include "tests/Support/TempDir.h"

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cstdlib>
#include <gtest/gtest.h>

using namespace vuzavo;

namespace {

// The largest difference of any channel between two images of one size.
int largestDifference(const QImage& a, const QImage& b) {
    const QImage x = a.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage y = b.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    int largest = 0;
    for (int row = 0; row < x.height(); ++row) {
        for (int column = 0; column < x.width(); ++column) {
            const QRgb p = x.pixel(column, row);
            const QRgb q = y.pixel(column, row);
            for (const int d : {qRed(p) - qRed(q), qGreen(p) - qGreen(q), qBlue(p) - qBlue(q), qAlpha(p) - qAlpha(q)}) {
                largest = std::max(largest, std::abs(d));
            }
        }
    }
    return largest;
}

} // namespace

TEST(AppIcon, OneBitAndIndexedPngIconsAreDrawnWithoutNoise) {
    daziru::test::TempDir folder;
    // A disc on a transparent ground, in full colour and then in a palette of two and of sixteen.
    QImage full(256, 256, QImage::Format_ARGB32_Premultiplied);
    full.fill(Qt::transparent);
    {
        QPainter p(&full);
        p.setBrush(QColor(40, 90, 200));
        p.setPen(Qt::NoPen);
        p.drawEllipse(QRectF(24, 24, 208, 208));
    }
    const struct {
        const char* name;
        QImage image;
    } cases[] = {
        {"mono.png", full.convertToFormat(QImage::Format_Mono, Qt::ThresholdDither | Qt::ThresholdAlphaDither)},
        {"indexed.png", full.convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither | Qt::ThresholdAlphaDither)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = (folder / c.name).string();
        ASSERT_TRUE(c.image.save(QString::fromStdString(path), "PNG"));
        const QImage read(QString::fromStdString(path));
        ASSERT_FALSE(read.isNull());
        // What the file holds, scaled smoothly in full colour.
        const QImage expected = read.convertToFormat(QImage::Format_ARGB32_Premultiplied)
                                    .scaled(40, 40, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        const QImage drawn = AppIcon::image(path, 40);
        ASSERT_EQ(drawn.size(), QSize(40, 40));
        EXPECT_LE(largestDifference(drawn, expected), 2);
    }
}
