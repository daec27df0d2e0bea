#include "VuzavoVuzeraz/Shell/Views/FocusReturn.h"

#include <QApplication>

namespace vuzavo {

namespace {

bool inside(const QWidget* layer, const QWidget* widget) {
    return widget && layer && (widget == layer || layer->isAncestorOf(widget));
}

// A stop the focus can go back to: one Tab reaches (not a screen that held the keyboard for a
// moment), shown and enabled.
bool takes(const QWidget* widget) {
    return widget && (widget->focusPolicy() & Qt::TabFocus) && widget->isVisible() && widget->isEnabled();
}

} // namespace

void FocusReturn::remember(const QWidget* layer, const QWidget* within) {
    QWidget* focus = QApplication::focusWidget();
    if (focus && !inside(layer, focus) && (!within || inside(within, focus))) from_ = focus;
}

void FocusReturn::giveBack(const QWidget* layer) {
    QPointer<QWidget> from = from_;
    from_ = nullptr;
    if (!takes(from)) from = fallback_;
    if (!takes(from)) return;
    QWidget* focus = QApplication::focusWidget();
    if (focus && !inside(layer, focus)) return;
    from->setFocus(Qt::OtherFocusReason);
}

} // namespace vuzavo
