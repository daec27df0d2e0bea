#include "VuzavoVuzeraz/Shell/Views/FocusReturn.h"

#include <QApplication>

namespace vuzavo {

namespace {

bool inside(const QWidget* layer, const QWidget* widget) {
    return widget && layer && (widget == layer || layer->isAncestorOf(widget));
}

} // namespace

void FocusReturn::remember(const QWidget* layer, const QWidget* within) {
    QWidget* focus = QApplication::focusWidget();
    if (focus && !inside(layer, focus) && (!within || inside(within, focus))) from_ = focus;
}

void FocusReturn::giveBack(const QWidget* layer) {
    QPointer<QWidget> from = from_;
    from_ = nullptr;
    if (!from || !from->isVisible() || !from->isEnabled()) from = fallback_;
    if (!from || !from->isVisible() || !from->isEnabled()) return;
    QWidget* focus = QApplication::focusWidget();
    if (focus && !inside(layer, focus)) return;
    from->setFocus(Qt::OtherFocusReason);
}

} // namespace vuzavo
