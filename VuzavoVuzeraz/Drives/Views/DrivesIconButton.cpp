/*
 * Draws a round, hover-lit button and folds two separate switches, busy and action-enabled, into
 * the widget's single enabled state. Both setters store their flag and then go through apply(),
 * which derives the enabled state and the spinner's visibility from the pair. Painting reads the
 * flags themselves, so busy and disabled look different.
 */
#include "VuzavoVuzeraz/Drives/Views/DrivesIconButton.h"

#include "VuzavoVuzeraz/Drives/Views/DrivesPaint.h"
#include "VuzavoVuzeraz/Shell/Texts.h"
#include "VuzavoVuzeraz/Shell/Views/ButtonKeys.h"
#include "VuzavoVuzeraz/Shell/Views/Spinner.h"

#include <QPainter>

namespace vuzavo {

DrivesIconButton::DrivesIconButton(const QString& symbol, const QString& helpKey, QWidget* parent)
    : QAbstractButton(parent), symbol_(symbol), spinner_(new Spinner(Qt::white, 16, this)) {
    setFixedSize(side, side);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setToolTip(vuzavo::text(helpKey));
    setAccessibleName(vuzavo::text(helpKey));
    // Centres the 16-wide spinner in the 28-wide button: (28 - 16) / 2 leaves 6 on each side.
    spinner_->move((side - 16) / 2, (side - 16) / 2);
    spinner_->hide();
    apply();
}

void DrivesIconButton::setBusy(bool busy) {
    if (busy_ == busy) return;
    busy_ = busy;
    apply();
}

void DrivesIconButton::setActionEnabled(bool enabled) {
    if (actionEnabled_ == enabled) return;
    actionEnabled_ = enabled;
    apply();
}

void DrivesIconButton::apply() {
    setEnabled(actionEnabled_ && !busy_);
    spinner_->setVisible(busy_);
    update();
}

void DrivesIconButton::enterEvent(QEnterEvent*) {
    hovering_ = true;
    update();
}

void DrivesIconButton::leaveEvent(QEvent*) {
    hovering_ = false;
    update();
}

void DrivesIconButton::keyPressEvent(QKeyEvent* event) {
    if (!pressOnReturn(*this, event)) QAbstractButton::keyPressEvent(event);
}

void DrivesIconButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Tests the flag, not isEnabled(), which is false while busy too and would dim the spinner's
    // button.
    if (!actionEnabled_) p.setOpacity(0.4);
    const bool hot = hovering_ && isEnabled();
    // The half-unit inset keeps the circle's smoothed edge inside the widget.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(Qt::NoPen);
    p.setBrush(paint::white(hot ? 0.14 : 0.07));
    p.drawEllipse(r);
    paint::strokeInside(p, r, -1, paint::white(hot ? 0.3 : 0.14), 1);
    if (!busy_) drivespaint::symbol(p, r.center(), 11, symbol_, paint::white(hot ? 0.95 : 0.7));
    if (hasFocus()) paint::focusRing(p, r, -1, 1);
}

} // namespace vuzavo
