/*
 * Finds a shared coordinate space by walking up from a widget, itself included, to the first one
 * that carries the mark or is a window, and maps positions to and from it.
 */
#include "VuzavoVuzeraz/Effects/Views/RootSpace.h"

#include <QVariant>
#include <QWidget>

namespace vuzavo {

namespace {
constexpr const char* property = "vuzavoRootSpace";
}

void markRootSpace(QWidget* widget) { widget->setProperty(property, true); }

QWidget* rootSpaceOf(const QWidget* widget) {
    for (auto* w = const_cast<QWidget*>(widget); w; w = w->parentWidget()) {
        if (w->property(property).toBool()) return w;
        if (w->isWindow()) return w;
    }
    return nullptr;
}

QRectF frameInRoot(const QWidget* widget) {
    QWidget* root = rootSpaceOf(widget);
    if (!root || root == widget) return QRectF(QPointF(0, 0), widget->size());
    return QRectF(widget->mapTo(root, QPoint(0, 0)), widget->size());
}

// With the widget at (30, 20) in its root, the root point (50, 50) becomes (20, 30).
QPointF fromRoot(const QWidget* widget, QPointF point) { return point - frameInRoot(widget).topLeft(); }

} // namespace vuzavo
