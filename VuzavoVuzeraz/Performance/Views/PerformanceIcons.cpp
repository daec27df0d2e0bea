/*
 * Finds the icon behind a path and renders it at the size a row asks for. A request passes through
 * two caches: the first keeps one icon for each path, the second one picture for each path, pixel
 * size and dimming. A path without an icon is remembered as well, so it costs one lookup. The
 * caches are plain statics without a lock and are not emptied.
 */
#include "VuzavoVuzeraz/Performance/Views/PerformanceIcons.h"

#include "DaziruPlatform/DesktopEntry.h"
#include "VuzavoVuzeraz/Shell/IconFiles.h"

#include <QFileIconProvider>
#include <QFileInfo>
#include <QIcon>
#include <QImage>

#include <cmath>
#include <map>
#include <tuple>
#include <unordered_map>

namespace vuzavo {

namespace {

int lookupCount = 0;

QIcon lookUp(const std::string& path) {
    ++lookupCount;
    const QString file = QString::fromStdString(path);
    if (file.endsWith(QStringLiteral(".desktop"))) {
        auto entry = daziru::platform::readDesktopEntry(path);
        auto name = entry ? entry->value("Icon") : std::nullopt;
        if (!name || name->empty()) return {};
        const QString icon = QString::fromStdString(*name);
        // A relative Icon value is a theme name; only an absolute one is taken as a file, and then
        // it has to pass iconFileUsable() first.
        if (!QFileInfo(icon).isAbsolute()) return QIcon::fromTheme(icon);
        return iconFileUsable(*name) ? QIcon(icon) : QIcon();
    }
    if (!QFileInfo::exists(file)) return {};
    static QFileIconProvider provider;
    return provider.icon(QFileInfo(file));
}

// The reference stays good when later paths are added, because an unordered_map does not move its
// elements as it grows.
const QIcon& icon(const std::string& path) {
    static std::unordered_map<std::string, QIcon> icons;
    auto found = icons.find(path);
    if (found == icons.end()) found = icons.emplace(path, lookUp(path)).first;
    return found->second;
}

// Saturation 0.3 and opacity 0.6, as a switched-off row shows its icon.
QImage dim(QImage image) {
    // Gives 32-bit pixels that QRgb can address, with colours not multiplied by alpha, so the mix
    // below is the same for faint and solid pixels.
    image = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb c = line[x];
            const double grey = 0.2126 * qRed(c) + 0.7152 * qGreen(c) + 0.0722 * qBlue(c);
            // Pure red has a grey of 54.2 and becomes 114, 38, 38; its alpha falls from 255 to
            // 153.
            auto mix = [&](int channel) { return int(std::lround(grey + 0.3 * (channel - grey))); };
            line[x] = qRgba(mix(qRed(c)), mix(qGreen(c)), mix(qBlue(c)), int(std::lround(qAlpha(c) * 0.6)));
        }
    }
    return image;
}

} // namespace

QPixmap PerformanceIcons::pixmap(const std::string& path, double side, double dpr, bool dimmed) {
    const QIcon& source = icon(path);
    if (source.isNull()) return {};
    using Key = std::tuple<std::string, int, bool>;
    static std::map<Key, QPixmap> pictures;
    // At least one pixel, so a side of zero still asks for a valid size. 22 points at a ratio of
    // 1.5 make 33.
    const int pixels = std::max(1, int(std::lround(side * dpr)));
    const Key key{path, pixels, dimmed};
    auto found = pictures.find(key);
    if (found != pictures.end()) return found->second;
    const int points = std::max(1, int(std::lround(side)));
    QPixmap picture = source.pixmap(QSize(points, points), dpr);
    if (!picture.isNull() && dimmed) {
        const double ratio = picture.devicePixelRatio();
        picture = QPixmap::fromImage(dim(picture.toImage()));
        // The picture made from an image gets its ratio set again, so it keeps its size in points.
        picture.setDevicePixelRatio(ratio);
    }
    pictures.emplace(key, picture);
    return picture;
}

int PerformanceIcons::lookups() { return lookupCount; }

} // namespace vuzavo
