/*
 * Answers icon requests from the desktop theme through two maps, one of finished pixmaps and one
 * of icons. Each key includes the current theme name, so entries of a former theme stay but no
 * longer match. Painting goes through picture, and both lookups share one counter that rises only
 * when the theme is really asked.
 */
#include "VuzavoVuzeraz/Shell/Views/ThemeIcons.h"

#include <QIcon>
#include <QPainter>
#include <QRectF>

#include <cmath>
#include <map>
#include <tuple>
#include <utility>

namespace vuzavo {

namespace {

int lookupCount = 0;

} // namespace

QPixmap ThemeIcons::picture(const QStringList& names, QSize box, double ratio) {
    using Key = std::tuple<QString, QString, int, int, qint64>;
    static std::map<Key, QPixmap> pictures;
    QString joined;
    // The line break after each name keeps lists such as {"ab", "c"} and {"a", "bc"} from sharing
    // a key.
    for (const QString& name : names) joined += name + QLatin1Char('\n');
    // Ratios such as 1.25 and 1.5 kept apart, to the thousandth.
    const Key key{QIcon::themeName(), joined, box.width(), box.height(), std::llround(ratio * 1000)};
    if (auto found = pictures.find(key); found != pictures.end()) return found->second;
    QPixmap drawn;
    for (const QString& name : names) {
        if (name.isEmpty()) continue;
        ++lookupCount;
        const QIcon icon = QIcon::fromTheme(name);
        if (icon.isNull() || box.isEmpty()) continue;
        // Drawn by the icon itself onto a clear picture of the box, so that it picks and scales
        // its sizes as it does when it paints straight onto a widget.
        drawn = QPixmap((QSizeF(box) * ratio).toSize());
        drawn.setDevicePixelRatio(ratio);
        drawn.fill(Qt::transparent);
        QPainter painter(&drawn);
        icon.paint(&painter, QRect(QPoint(), box));
        break;
    }
    // A null pixmap is stored too, which is how a miss is remembered.
    pictures.emplace(key, drawn);
    return drawn;
}

bool ThemeIcons::paint(QPainter& painter, const QStringList& names, const QRectF& rect) {
    // Rounds outwards: a rectangle 16 wide starting at 0.4 reaches 16.4 and becomes 17 wide from
    // 0.
    const QRect box = rect.toAlignedRect();
    const double ratio = painter.device() ? painter.device()->devicePixelRatio() : 1.0;
    const QPixmap drawn = picture(names, box.size(), ratio);
    if (drawn.isNull()) return false;
    painter.drawPixmap(box.topLeft(), drawn);
    return true;
}

QIcon ThemeIcons::icon(const QStringList& names) {
    static std::map<std::pair<QString, QStringList>, QIcon> icons;
    const std::pair<QString, QStringList> key{QIcon::themeName(), names};
    if (auto found = icons.find(key); found != icons.end()) return found->second;
    QIcon first;
    for (const QString& name : names) {
        if (name.isEmpty()) continue;
        ++lookupCount;
        first = QIcon::fromTheme(name);
        if (!first.isNull()) break;
    }
    // Holds a null icon if no name matched, sparing later calls the search.
    icons.emplace(key, first);
    return first;
}

int ThemeIcons::lookups() { return lookupCount; }

} // namespace vuzavo
