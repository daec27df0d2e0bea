#pragma once

#include <QRectF>
#include <QString>

class QPainter;
class QWidget;

namespace vuzavo {

// A file's thumbnail or icon, painted into a rectangle by the lists that draw their rows
// themselves: a faint plate (none behind an icon), the picture fitted or filling, clipped to a
// rounded rectangle. A picture not yet loaded is asked for once; `requester` repaints when it
// arrives.
struct ClutterPicture {
    static void paint(QPainter& painter, const QRectF& rect, double radius, const QString& path, double side, bool fit,
                      bool content, QWidget* requester);
};

} // namespace vuzavo
