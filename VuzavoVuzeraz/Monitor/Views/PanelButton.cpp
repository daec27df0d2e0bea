/*
 * Clicks leave the keyboard focus where it is, since the policy is Tab only; each key press goes
 * to pressOnReturn first, and QAbstractButton handles just those it declines.
 */
#include "VuzavoVuzeraz/Monitor/Views/PanelButton.h"

#include "VuzavoVuzeraz/Shell/Views/ButtonKeys.h"

#include <QKeyEvent>

namespace vuzavo {

PanelButton::PanelButton(QWidget* parent) : QAbstractButton(parent) {
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
}

void PanelButton::keyPressEvent(QKeyEvent* event) {
    if (!pressOnReturn(*this, event)) QAbstractButton::keyPressEvent(event);
}

} // namespace vuzavo
