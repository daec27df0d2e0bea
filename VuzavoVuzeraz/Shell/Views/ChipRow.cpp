#include "VuzavoVuzeraz/Shell/Views/ChipRow.h"

#include "VuzavoVuzeraz/Shell/Views/ArrowStrip.h"
#include "VuzavoVuzeraz/Shell/Views/Chip.h"

#include <QFocusEvent>
#include <QHBoxLayout>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>

namespace vuzavo {

ChipRow::ChipRow(QWidget* parent)
    : QScrollArea(parent), strip_(new QWidget), cue_(new StripCue(this)), layout_(new QHBoxLayout(strip_)),
      arrows_(new ArrowStrip(ArrowStrip::Axis::horizontal, this)) {
    setFrameShape(QFrame::NoFrame);
    // Nothing to do for a key here: the strip scrolls to the chip that takes the focus.
    setFocusPolicy(Qt::NoFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidgetResizable(true);
    layout_->setContentsMargins(0, 2, 0, 2);
    layout_->setSpacing(6);
    layout_->addStretch(1);
    setWidget(strip_);
    // The strip lies on the screen's backdrop: nothing behind the chips is filled.
    viewport()->setAutoFillBackground(false);
    strip_->setAutoFillBackground(false);
    setFixedHeight(Chip::fixedHeight + 4);
    auto* bar = horizontalScrollBar();
    // A strip laid out again (chips added, renamed or shown) keeps the chosen chip in view, once
    // the chips have their new places.
    connect(bar, &QScrollBar::rangeChanged, this, &ChipRow::revealSelected, Qt::QueuedConnection);
}

ChipRow::Cues ChipRow::cues() const { return cue_->edges(); }

void ChipRow::add(QWidget* item) {
    layout_->insertWidget(layout_->count() - 1, item, 0, Qt::AlignVCenter);
    // Tab reaches the chip where the strip is drawn (after the chip before it, or after the stop
    // before the strip), also when the strip is filled again after the rows below it.
    if (item->focusPolicy() & Qt::TabFocus) {
        QWidget* before = nullptr;
        for (int i = itemCount() - 2; i >= 0 && !before; --i)
            if (this->item(i)->focusPolicy() & Qt::TabFocus) before = this->item(i);
        for (QWidget* widget = previousInFocusChain(); !before && widget != this; widget = widget->previousInFocusChain())
            if ((widget->focusPolicy() & Qt::TabFocus) && !isAncestorOf(widget)) before = widget;
        if (before) setTabOrder(before, item);
    }
    // A chip that takes the focus beyond the edge scrolls into view: every chip is reachable.
    item->installEventFilter(this);
    arrows_->add(item);
    // The strip lays the chosen chip (which may widen) out first; it is brought into view after.
    if (auto* chip = qobject_cast<Chip*>(item)) {
        connect(chip, &Chip::selectedChanged, this, [this](bool selected) {
            if (selected) QMetaObject::invokeMethod(this, &ChipRow::revealSelected, Qt::QueuedConnection);
        });
    }
}

void ChipRow::revealSelected() {
    // A chip the keyboard stands on stays in view when the strip is laid out again; the chosen
    // one is brought back only when the focus is elsewhere.
    for (int i = 0; i < itemCount(); ++i) {
        if (item(i)->hasFocus()) {
            ensureWidgetVisible(item(i), 8, 0);
            return;
        }
    }
    for (int i = 0; i < itemCount(); ++i) {
        auto* chip = qobject_cast<Chip*>(item(i));
        if (chip && chip->isSelected() && !chip->isHidden()) {
            // Clear of the cue at either edge where the strip has room for that.
            const int margin = std::clamp((viewport()->width() - chip->width()) / 2, 0, int(stripcue::fade));
            ensureWidgetVisible(chip, margin, 0);
            return;
        }
    }
}

void ChipRow::resizeEvent(QResizeEvent* event) {
    QScrollArea::resizeEvent(event);
    revealSelected();
    QMetaObject::invokeMethod(this, &ChipRow::revealSelected, Qt::QueuedConnection);
}

bool ChipRow::eventFilter(QObject* watched, QEvent* event) {
    // A chip given the focus only because its window became active does not pull the strip away
    // from the chosen chip; one reached by the keyboard comes into view.
    if (event->type() == QEvent::FocusIn &&
        static_cast<QFocusEvent*>(event)->reason() != Qt::ActiveWindowFocusReason) {
        if (auto* item = qobject_cast<QWidget*>(watched)) ensureWidgetVisible(item, 8, 0);
    }
    return QScrollArea::eventFilter(watched, event);
}

void ChipRow::setSpacing(int spacing) { layout_->setSpacing(spacing); }

void ChipRow::clear() {
    while (layout_->count() > 1) {
        QLayoutItem* entry = layout_->takeAt(0);
        delete entry->widget();
        delete entry;
    }
}

int ChipRow::itemCount() const { return layout_->count() - 1; }

QWidget* ChipRow::item(int index) const { return layout_->itemAt(index)->widget(); }

void ChipRow::wheelEvent(QWheelEvent* event) {
    const QPoint delta = event->angleDelta();
    const int step = delta.x() != 0 ? delta.x() : delta.y();
    horizontalScrollBar()->setValue(horizontalScrollBar()->value() - step / 2);
    event->accept();
}

} // namespace vuzavo
