#pragma once

#include <QRectF>
#include <QString>

class QPainter;

namespace vuzavo {

// The state of a tab with nothing to show, centred in its area: the gradient seal over a title;
// or, when the tab's finder failed, a warning over the failure text and the hint to scan again
// (a failed read must not look like a clean home).
struct ClutterEmpty {
    static void paint(QPainter& painter, const QRectF& area, const QString& titleKey);
    static void paintFailed(QPainter& painter, const QRectF& area);
    // "detail.empty": filters hide every item.
    static void paintFiltered(QPainter& painter, const QRectF& area);
};

} // namespace vuzavo
