// Application icons as the list draws them: 1-bit and indexed PNG icons (old programs and themes
// ship them) drawn as smoothly as full-colour ones, without noise.
#include "QtApp.h"
#include "VuzavoVuzeraz/Applications/Views/AppIcon.h"
#include "tests/Support/TempDir.h"

#include <QImage>

#include <algorithm>
#include <cstdlib>
#include <gtest/gtest.h>

using namespace vuzavo;

namespace {

// The largest difference of any channel between two images of one size.
int largestChannelGap(const QImage& a, const QImage& b) {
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
    // A disc on a transparent ground in a palette of two colours, stored with 1 and 8 bits a pixel.
    for (const auto format : {QImage::Format_Mono, QImage::Format_Indexed8}) {
        SCOPED_TRACE(int(format));
        QImage palette(256, 256, format);
        palette.setColorTable({qRgba(0, 0, 0, 0), qRgba(40, 90, 200, 255)});
        for (int y = 0; y < 256; ++y) {
            for (int x = 0; x < 256; ++x) palette.setPixel(x, y, (x - 128) * (x - 128) + (y - 128) * (y - 128) < 100 * 100);
        }
        const std::string path = (folder / (std::to_string(int(format)) + ".png")).string();
        ASSERT_TRUE(palette.save(QString::fromStdString(path), "PNG"));
        // What the file holds, scaled smoothly in full colour.
        const QImage expected = QImage(QString::fromStdString(path))
                                    .convertToFormat(QImage::Format_ARGB32_Premultiplied)
                                    .scaled(40, 40, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        const QImage drawn = AppIcon::image(path, 40);
        ASSERT_EQ(drawn.size(), QSize(40, 40));
        EXPECT_LE(largestChannelGap(drawn, expected), 2);
    }
}
