/*
 * Decides what a key press does on a focused button. pressOnReturn() turns down keys with
 * modifiers, clicks on Return or Enter and hands the rest to moveOnArrow(), which looks up the
 * enclosing bounded part and moves the focus along its stops. A false result leaves the event
 * untouched for the caller's base class.
 */
#include "VuzavoVuzeraz/Shell/Views/ButtonKeys.h"

#include "VuzavoVuzeraz/Shell/Views/DrawnOrder.h"
#include "VuzavoVuzeraz/Shell/Views/FocusTrap.h"
#include "VuzavoVuzeraz/Shell/Views/ModuleSheet.h"

#include <QAbstractButton>
#include <QKeyEvent>

#include <algorithm>

namespace vuzavo {

namespace {

const char* const arrowBound = "arrowBound";

// The nearest part above `widget` that bounds its arrows, if any.
QWidget* boundOf(QWidget* widget) {
    // The walk ends before the window itself, so a top-level widget does not count as a bound even
    // when it is marked.
    for (QWidget* up = widget->parentWidget(); up && !up->isWindow(); up = up->parentWidget()) {
        if (qobject_cast<ModuleSheet*>(up) || up->property(arrowBound).toBool()) return up;
    }
    return nullptr;
}

bool moveOnArrow(QAbstractButton& button, QKeyEvent* event) {
    const int key = event->key();
    if (key != Qt::Key_Left && key != Qt::Key_Right && key != Qt::Key_Up && key != Qt::Key_Down) return false;
    QWidget* part = boundOf(&button);
    if (!part) return false;
    // As Tab goes: a sheet's stops in its own order, a screen's as drawn.
    const std::vector<QWidget*> stops = qobject_cast<ModuleSheet*>(part) ? stopsIn(part) : drawnStops(part);
    const auto at = std::find(stops.begin(), stops.end(), &button);
    if (at == stops.end()) return false;
    // Only the sideways arrows swap in a right-to-left layout: Left then gives forward = (false !=
    // true), which is true, while Up and Down keep their sense.
    const bool mirrored = button.isRightToLeft() && (key == Qt::Key_Left || key == Qt::Key_Right);
    const bool forward = (key == Qt::Key_Right || key == Qt::Key_Down) != mirrored;
    if (forward ? at + 1 != stops.end() : at != stops.begin())
        (forward ? *(at + 1) : *(at - 1))->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    event->accept();
    return true;
}

} // namespace

bool pressOnReturn(QAbstractButton& button, QKeyEvent* event) {
    const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    if (!plain) return false;
    if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter) return moveOnArrow(button, event);
    // A held key clicks once, not at each repeat. Repeats, and presses on a disabled button, are
    // still consumed below.
    if (!event->isAutoRepeat() && button.isEnabled()) button.click();
    event->accept();
    return true;
}

void boundArrows(QWidget* part) { part->setProperty(arrowBound, true); }

} // namespace vuzavo
