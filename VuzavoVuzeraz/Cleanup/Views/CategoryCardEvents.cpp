// A category card's pointer, geometry and visibility events.
#include "VuzavoVuzeraz/Cleanup/CleanupCatalog.h"
#include "VuzavoVuzeraz/Cleanup/Views/CardFramesKey.h"
#include "VuzavoVuzeraz/Cleanup/Views/CategoryCard.h"
#include "VuzavoVuzeraz/Cleanup/Views/CategoryCardStyle.h"
#include "VuzavoVuzeraz/Effects/PointerState.h"
#include "VuzavoVuzeraz/Effects/Views/CardGlass.h"
#include "VuzavoVuzeraz/Shell/ByteFormat.h"
#include "VuzavoVuzeraz/Shell/Texts.h"
#include "VuzavoVuzeraz/Shell/Views/Halo.h"
#include "VuzavoVuzeraz/Shell/Views/Paint.h"
#include "VuzavoVuzeraz/Shell/Views/SelectionMark.h"
#include "VuzavoVuzeraz/Shell/Views/SizeBar.h"
#include "VuzavoVuzeraz/Shell/Views/Spring.h"
#include "VuzavoVuzeraz/Shell/Views/Symbols.h"

#include <QFontMetricsF>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace vuzavo {

using namespace cardstyle;

void CategoryCard::enterEvent(QEnterEvent* event) {
    // Hovering shows only through look().highlighted, and there only while the card is
    // interactive.
    hovering_ = true;
    updateGlow();
    update();
    QWidget::enterEvent(event);
}

void CategoryCard::leaveEvent(QEvent* event) {
    hovering_ = false;
    update();
    QWidget::leaveEvent(event);
}

void CategoryCard::mousePressEvent(QMouseEvent* event) {
    pressed_ = event->button() == Qt::LeftButton;
    // Accepting keeps the press from passing on to the parent widget.
    event->accept();
}

void CategoryCard::mouseReleaseEvent(QMouseEvent* event) {
    // A click needs a left press that began on this card and a release inside it, so dragging off
    // the card before letting go cancels it.
    const bool click = pressed_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    pressed_ = false;
    event->accept();
    if (!click) {
        return;
    }
    const Look l = look();
    const QRectF details = detailsRect();
    if (l.detailsShown && details.contains(event->position())) {
        // The details button takes its own clicks, also while it is disabled.
        if (l.detailsEnabled) {
            emit detailsRequested(facts_.id);
        }
        return;
    }
    if (interactive_) {
        emit toggleRequested(facts_.id);
    }
}

void CategoryCard::keyPressEvent(QKeyEvent* event) {
    // Enter on the number pad arrives with KeypadModifier set, so that one modifier is masked out.
    // Shift, Ctrl and the others make the key not plain.
    const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    if (plain && interactive_ && event->key() == Qt::Key_Space) {
        emit toggleRequested(facts_.id);
        return;
    }
    if (plain && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        const Look l = look();
        if (l.detailsShown && l.detailsEnabled) {
            emit detailsRequested(facts_.id);
            return;
        }
    }
    // Keys not used here, among them Return while the details are disabled, go to QWidget, which
    // leaves them to the parent.
    QWidget::keyPressEvent(event);
}

void CategoryCard::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    reportFrame();
}

void CategoryCard::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The glow's ring is built from rect(), so it has to be rebuilt for the new size.
    updateGlow();
    reportFrame();
}

void CategoryCard::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // updateGlint() declines to start while the card is hidden, so a running category gets its
    // sweep here.
    updateGlint();
    reportFrame();
}

void CategoryCard::hideEvent(QHideEvent* event) {
    // Stopped at once, without the fade, since the endless sweep would otherwise keep asking a
    // hidden card to repaint.
    glint_->stop();
    QWidget::hideEvent(event);
}

bool CategoryCard::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const QString tip = toolTipAt(help->pos());
        if (tip.isEmpty()) {
            // Moving from a part with a tip to one without would otherwise leave the old tip
            // standing.
            QToolTip::hideText();
        } else {
            QToolTip::showText(help->globalPos(), tip, this);
        }
        return true;
    }
    return QWidget::event(event);
}

} // namespace vuzavo
