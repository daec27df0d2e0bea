#include "VuzavoVuzeraz/Applications/Views/AppIcon.h"

#include "DaziruPlatform/OutsideFile.h"
#include "VuzavoVuzeraz/Shell/IconFiles.h"
#include "VuzavoVuzeraz/Shell/Views/Paint.h"
#include "VuzavoVuzeraz/Shell/Views/Symbols.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QIcon>
#include <QImageReader>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace vuzavo {

namespace {

// Icon files of any format stay well below this.
constexpr std::int64_t maximumIconFile = 32LL * 1024 * 1024;

// The image of the file closest to the size from above (icon files hold several), scaled to it.
// The file is read once, leaving its access time as it was where the process owns it: an
// AppImage's or a program's last use is dated by the access times of its files.
QImage decode(const QString& file, int pixels) {
    if (!iconFileUsable(QFile::encodeName(file).toStdString())) return {};
    const auto bytes = daziru::platform::readOutsideFile(QFile::encodeName(file).toStdString(), maximumIconFile, true);
    if (!bytes) return {};
    const QByteArray data = QByteArray::fromRawData(bytes->data(), qsizetype(bytes->size()));
    // The name's extension as a hint; the readers still look at the content when it is wrong.
    const QByteArray format = QFileInfo(file).suffix().toLower().toLatin1();
    int chosen = 0;
    int chosenWidth = -1;
    {
        QBuffer sizesBuffer;
        sizesBuffer.setData(data);
        QImageReader sizes(&sizesBuffer, format);
        const int count = sizes.imageCount();
        for (int i = 0; i < count && sizes.jumpToImage(i); ++i) {
            const int width = sizes.size().width();
            // The smallest that is at least as large as drawn, else the largest.
            const bool better = chosenWidth < 0 ||
                                (chosenWidth < pixels ? width > chosenWidth : width >= pixels && width < chosenWidth);
            if (better) {
                chosen = i;
                chosenWidth = width;
            }
        }
    }
    QBuffer buffer;
    buffer.setData(data);
    QImageReader reader(&buffer, format);
    if (chosen > 0) reader.jumpToImage(chosen);
    const QSize size = reader.size();
    // The PNG reader's own scaling speckles 1-bit, greyscale and palette images with noise: those
    // are read whole and scaled in full colour.
    const QImage::Format stored = reader.imageFormat();
    const bool fewColours = stored == QImage::Format_Mono || stored == QImage::Format_MonoLSB ||
                            stored == QImage::Format_Indexed8 || stored == QImage::Format_Grayscale8 ||
                            stored == QImage::Format_Grayscale16 || stored == QImage::Format_Alpha8;
    if (!fewColours && reader.supportsOption(QImageIOHandler::ScaledSize) && size.isValid() && size.width() > pixels) {
        reader.setScaledSize(size.scaled(pixels, pixels, Qt::KeepAspectRatio));
    }
    QImage image = reader.read();
    if (image.isNull()) return image;
    image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (image.width() != pixels || image.height() != pixels) {
        image = image.scaled(pixels, pixels, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    return image;
}

// A rounded tile with the application symbol, when the desktop has no generic icon either.
QImage drawnGeneric(int pixels) {
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r(pixels * 0.08, pixels * 0.08, pixels * 0.84, pixels * 0.84);
    QLinearGradient fill(r.topLeft(), r.bottomRight());
    fill.setColorAt(0, paint::colour(Theme::violet, 0.85));
    fill.setColorAt(1, paint::colour(Theme::night, 1));
    p.fillPath(paint::roundedRect(r, r.width() * 0.23), fill);
    paint::strokeInside(p, r, r.width() * 0.23, paint::white(0.18), std::max(1.0, pixels / 64.0));
    const QRectF symbol = r.adjusted(r.width() * 0.27, r.width() * 0.27, -r.width() * 0.27, -r.width() * 0.27);
    drawSymbol(p, symbol, QStringLiteral("app.fill"), paint::white(0.85), SymbolWeight::semibold);
    return image;
}

QImage generic(int pixels) {
    const QIcon themed = QIcon::fromTheme(QStringLiteral("application-x-executable"));
    if (!themed.isNull()) {
        const QImage image = themed.pixmap(pixels, pixels).toImage();
        if (!image.isNull()) return image.scaled(pixels, pixels, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    return drawnGeneric(pixels);
}

} // namespace

namespace {

QHash<QString, QImage>& iconCache() {
    static QHash<QString, QImage> cache;
    return cache;
}

} // namespace

void AppIcon::releaseCache() { QHash<QString, QImage>().swap(iconCache()); }

QImage AppIcon::image(const std::optional<std::string>& file, int pixels) {
    pixels = std::max(1, pixels);
    QHash<QString, QImage>& cache = iconCache();
    const QString path = file ? QString::fromStdString(*file) : QString();
    const QString key = path + QLatin1Char('@') + QString::number(pixels);
    const auto found = cache.constFind(key);
    if (found != cache.constEnd()) return *found;
    QImage image = path.isEmpty() ? QImage() : decode(path, pixels);
    if (image.isNull()) image = generic(pixels);
    cache.insert(key, image);
    return image;
}

void AppIcon::paint(QPainter& painter, const QRectF& rect, const std::optional<std::string>& file, double saturation) {
    const double dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    QImage picture = image(file, int(std::ceil(rect.width() * dpr)));
    if (saturation < 1) picture = desaturated(picture, saturation);
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(rect, picture);
    painter.restore();
}

QImage AppIcon::desaturated(const QImage& source, double saturation) {
    QImage image = source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const double s = std::clamp(saturation, 0.0, 1.0);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb c = line[x];
            const double grey = 0.2126 * qRed(c) + 0.7152 * qGreen(c) + 0.0722 * qBlue(c);
            auto mix = [&](int v) { return int(std::lround(grey + (v - grey) * s)); };
            line[x] = qRgba(mix(qRed(c)), mix(qGreen(c)), mix(qBlue(c)), qAlpha(c));
        }
    }
    return image;
}

} // namespace vuzavo
