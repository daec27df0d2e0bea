// Application icons as the list draws them: 1-bit and indexed PNG icons (old programs and themes
// ship them) drawn as smoothly as full-colour ones, without noise.
#include "DaziruPlatform/Log.h"
#include "QtApp.h"
#include "VuzavoVuzeraz/Applications/Views/AppIcon.h"
#include "tests/Support/TempDir.h"

#include <QImage>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>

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

// The grid and the detail date a program's last use by its files' access times, so drawing its
// icon must not move the icon's. The access time is set before the change time, so a relatime
// mount would move it on any plain read.
TEST(AppIcon, DrawingAnIconLeavesItsAccessTime) {
    daziru::test::TempDir folder;
    const std::string path = (folder / "editor.png").string();
    QImage picture(64, 64, QImage::Format_ARGB32);
    picture.fill(qRgba(40, 90, 200, 255));
    ASSERT_TRUE(picture.save(QString::fromStdString(path), "PNG"));
    const struct timespec times[2] = {{1'600'000'000, 0}, {0, UTIME_OMIT}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);

    EXPECT_EQ(AppIcon::image(path, 48).size(), QSize(48, 48));
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_atim.tv_sec, 1'600'000'000);
}

// A damaged PNG (a program's icon cut short or overwritten), or a file named ".png" that is no
// PNG at all, is left out with one line in the log naming it, however often it is drawn; libpng
// writes nothing of its own to standard error.
TEST(AppIcon, ABrokenPngIconIsLoggedOnceByName) {
    struct Case {
        std::string bytes;
        const char* why;
    };
    const Case cases[] = {
        // The PNG signature, then an image header whose check sum is wrong.
        {std::string("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\0\x10\0\0\0\x10\x08\x06\0\0\0\0\0\0\0", 33),
         "damaged PNG data"},
        {"stuck icon\n", "not PNG data"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        daziru::test::TempDir folder;
        const std::string path = (folder / "broken.png").string();
        std::ofstream(path, std::ios::binary) << c.bytes;

        daziru::platform::LogCapture log;
        QImage small, large;
        const std::string text = daziru::test::capturedErrorStream([&] {
            small = AppIcon::image(path, 32);
            large = AppIcon::image(path, 64);
        });

        EXPECT_EQ(small.size(), QSize(32, 32)) << "the generic icon stands in";
        EXPECT_EQ(large.size(), QSize(64, 64));
        EXPECT_EQ(log.linesStartingWith("icons:"),
                  std::vector<std::string>{"icons: cannot read " + path + ": " + c.why});
        EXPECT_EQ(text.find("libpng"), std::string::npos) << text;
    }
}
