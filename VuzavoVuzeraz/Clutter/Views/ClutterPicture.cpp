/*
 * Draws a picture from the thumbnail cache if it is there and otherwise leaves the plate and
 * requests a load, whose answer updates the widget so that it paints again.
 */
#include "VuzavoVuzeraz/Clutter/Views/ClutterPicture.h"

#include "VuzavoVuzeraz/Clutter/Views/ClutterThumbnails.h"
#include "VuzavoVuzeraz/Shell/Views/Paint.h"

#include <QPainter>
#include <QPointer>
#include <QSet>
#include <QWidget>

namespace vuzavo {

namespace {

// Keys asked for and not yet answered: one request per key however often it is painted.
QSet<QString>& pending() {
    static QSet<QString> keys;
    return keys;
}

} // namespace

void ClutterPicture::paint(QPainter& painter, const QRectF& rect, double radius, const QString& path, double side,
                           bool fit, bool content, QWidget* requester) {
    const ClutterThumbnails::EntryPointer entry = ClutterThumbnails::cached(path, side, content);
    painter.save();
    const QPainterPath shape = paint::roundedRect(rect, radius);
    painter.setClipPath(shape, Qt::IntersectClip);
    if (!entry || !entry->isIcon) painter.fillPath(shape, paint::white(0.05));
    if (entry && !entry->image.isNull()) {
        const QSizeF size = entry->image.size();
        const bool inside = fit || entry->isIcon;
        // A 200 by 100 image in a 34 by 34 box becomes 34 by 17 when fitted and 68 by 34 when
        // filling, where the clip cuts 17 points from each side.
        const QSizeF shown = size.scaled(rect.size(), inside ? Qt::KeepAspectRatio : Qt::KeepAspectRatioByExpanding);
        const QRectF target(rect.center().x() - shown.width() / 2, rect.center().y() - shown.height() / 2,
                            shown.width(), shown.height());
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(target, entry->image);
    }
    painter.restore();
    // An entry without an image stops here too, so it shows the plate and is not requested again.
    if (entry) return;
    const QString key = ClutterThumbnails::key(path, side, content);
    if (pending().contains(key)) return;
    // Noted before the load starts: an answer given at once still finds its key to remove.
    pending().insert(key);
    ClutterThumbnails::load(path, side, content, [key, requester = QPointer<QWidget>(requester)](auto) {
        pending().remove(key);
        if (requester) requester->update();
    });
}

} // namespace vuzavo
