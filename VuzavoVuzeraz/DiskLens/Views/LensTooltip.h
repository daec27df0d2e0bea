#pragma once

#include "VuzavoVuzeraz/Shell/Theme.h"

#include <QPointF>
#include <QSizeF>
#include <QString>

#include <cstdint>

class QPainter;

namespace vuzavo {

// What the tooltip shows of the hovered arc. Equal tips share title, size and point.
struct LensTip {
    QString title;
    RGB color;
    std::int64_t size = 0;
    std::int64_t files = 0;
    double share = 0;
    QPointF point;
    bool cloud = false;
    bool operator==(const LensTip& other) const {
        return title == other.title && size == other.size && point == other.point;
    }
};

// The floating card beside the pointer, painted by the chart over its arcs.
class LensTooltip {
public:
    static constexpr QSizeF cardSize{250, 62};
    // The card's top left: on the pointer's side of the chart's middle when it fits there.
    static QPointF origin(QPointF point, QSizeF bounds);
    // "5.0%" below a tenth, "25%" above.
    static QString shareText(double share);
    static void paint(QPainter& painter, const LensTip& tip, QSizeF bounds);
};

} // namespace vuzavo
