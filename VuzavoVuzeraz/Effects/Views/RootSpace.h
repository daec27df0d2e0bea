#pragma once

#include <QPointF>
#include <QRectF>

class QWidget;

namespace vuzavo {

// The coordinate space named "root" that a screen spans: card frames, the pointer position, the
// sheen over the cards and the debris all use it. A screen marks its top widget; views find the
// nearest marked ancestor (or their window when none is marked).
void markRootSpace(QWidget* widget);
QWidget* rootSpaceOf(const QWidget* widget);
// The widget's rectangle in its root space.
QRectF frameInRoot(const QWidget* widget);
// A root-space point in the widget's own coordinates.
QPointF fromRoot(const QWidget* widget, QPointF point);

} // namespace vuzavo
