#include "VuzavoVuzeraz/Shell/Views/FocusReturn.h"
#include "VuzavoVuzeraz/Shell/Views/FocusTrap.h"

#include <QApplication>

namespace vuzavo {

void FocusReturn::remember(const QWidget* layer, const QWidget* within) {
    QWidget* focus = QApplication::focusWidget();
    if (focus && !isInLayer(layer, focus) && (!within || isInLayer(within, focus))) from_ = focus;
}

void FocusReturn::giveBack(const QWidget* layer) {
    QPointer<QWidget> from = from_;
    from_ = nullptr;
    if (!takesTab(from)) from = fallback_;
    if (!takesTab(from)) return;
    QWidget* focus = QApplication::focusWidget();
    if (focus && !isInLayer(layer, focus)) return;
    from->setFocus(Qt::OtherFocusReason);
}

} // namespace vuzavo
