/*
 * Keeps a scroll range, the pointer's place and one current key stop for a list that paints its
 * own viewport. An arrow or page key finds its target from the stops' rectangles, then moveStop
 * sets the stop, records its label and scrolls it into view. Space and Return become mouse clicks
 * sent to the viewport, so the subclass's click code serves both. Stops are in content
 * coordinates, and taking away scrollOffset() gives viewport ones.
 */
#include "VuzavoVuzeraz/Shell/Views/PaintedList.h"

#include "VuzavoVuzeraz/Shell/Views/FocusVisible.h"
#include "VuzavoVuzeraz/Shell/Views/Paint.h"
#include "VuzavoVuzeraz/Shell/Views/ScrollFocus.h"
#include "VuzavoVuzeraz/Shell/Views/StripCue.h"

#include <QApplication>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolTip>

#include <algorithm>
#include <cmath>
#include <vector>

namespace vuzavo {

PaintedList::PaintedList(QWidget* parent) : QAbstractScrollArea(parent) {
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);
    // Without tracking, moves arrive only while a button is held, and hover_ would go stale.
    viewport()->setMouseTracking(true);
    verticalScrollBar()->setSingleStep(24);
}

double PaintedList::scrollOffset() const { return verticalScrollBar()->value(); }

void PaintedList::setContentHeight(double height) {
    QScrollBar* bar = verticalScrollBar();
    bar->setPageStep(viewport()->height());
    // Content 500.2 high in a viewport of 300 gives a range of 0 to 201; content that fits gives 0
    // to 0. The viewport's height is read at the call, so a resize needs another one.
    bar->setRange(0, std::max(0, int(std::ceil(height)) - viewport()->height()));
}

void PaintedList::scrollContentsBy(int, int) { viewport()->update(); }

void PaintedList::mouseMoveEvent(QMouseEvent* event) {
    hover_ = event->position();
    viewport()->update();
}

void PaintedList::leaveEvent(QEvent* event) {
    QAbstractScrollArea::leaveEvent(event);
    hover_ = QPointF(-1e6, -1e6);
    viewport()->update();
}

// Clamps without changing stop_: a stored 7 among 5 stops reads as 4.
std::optional<std::size_t> PaintedList::currentStopIndex() const {
    const std::size_t count = keyStopCount();
    if (!stop_ || count == 0) return std::nullopt;
    return std::min(*stop_, count - 1);
}

std::optional<PaintedList::KeyStop> PaintedList::currentStop() const {
    const auto index = currentStopIndex();
    if (!index) return std::nullopt;
    return keyStop(*index);
}

// For use after the stops were made again. The first stop with the remembered label wins, so of
// two equal labels the earlier is taken; otherwise the old place is kept, clamped to the last
// stop. With no stops left the current stop is dropped. It neither scrolls nor repaints.
void PaintedList::findStopAgain() {
    if (!stop_) return;
    const std::size_t count = keyStopCount();
    std::optional<std::size_t> found;
    // An empty label is not searched for: a list that names no stops gives empty ones throughout,
    // and the match would jump to stop 0.
    for (std::size_t i = 0; i < count && !stopLabel_.isEmpty() && !found; ++i) {
        if (keyStopLabel(i) == stopLabel_) found = i;
    }
    if (!found && count > 0) found = std::min(*stop_, count - 1);
    stop_ = found;
    stopLabel_ = found ? keyStopLabel(*found) : QString();
}

void PaintedList::pressStop(std::size_t index, StopKey key) {
    const KeyStop stop = keyStop(index);
    if (key == StopKey::space && stop.kind == StopKind::row && !stop.mark) return;
    const QPointF point = key == StopKey::space && stop.mark ? *stop.mark : stop.press;
    // The list's own click, at the point in the viewport; the ring stays, as a key made it.
    const paint::KeyedClicks keyed;
    // A press point at 500 in the content with the list scrolled by 420 is sent at 80 in the
    // viewport.
    const QPointF at = point - QPointF(0, scrollOffset());
    const QPointF global = viewport()->mapToGlobal(at);
    QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    // sendEvent runs the handler before it returns, and that may change the stops or the scroll
    // offset. The release therefore reuses the point worked out before the press.
    QApplication::sendEvent(viewport(), &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(viewport(), &release);
    viewport()->update();
}

void PaintedList::setCurrentStop(std::size_t index) {
    if (index >= keyStopCount()) return;
    stop_ = index;
    // A step of 0 keeps the index, but records the label, scrolls the stop into view and repaints.
    moveStop(0);
}

void PaintedList::takeKeyStops() { setFocusPolicy(Qt::StrongFocus); }

// With no current stop, a negative step starts at the last stop and any other step at the first,
// whatever its size.
void PaintedList::moveStop(int step) {
    const std::size_t count = keyStopCount();
    if (count == 0) {
        stop_.reset();
        viewport()->update();
        return;
    }
    const long last = long(count) - 1;
    if (!stop_) {
        stop_ = step < 0 ? std::size_t(last) : 0;
    } else {
        // Signed arithmetic, as a step back from 0 would wrap around in size_t. Among 5 stops, 2
        // with a step of 10 gives 4. The clamp also pulls in an index left over from a longer
        // list.
        stop_ = std::size_t(std::clamp(long(*stop_) + step, 0L, last));
    }
    stopLabel_ = keyStopLabel(*stop_);
    // Keep it in view, with a little room.
    const QRectF rect = keyStop(*stop_).rect;
    const double top = scrollOffset();
    // A stop from 500 to 540 in a viewport of 300 scrolled to 100 passes the lower edge (548 >
    // 400), so the offset becomes 248. The top is tested first. Near the ends the bar's range
    // limits the value, so a stop at 0 asks for -8 and gets 0.
    if (rect.top() - 8 < top) {
        verticalScrollBar()->setValue(int(std::floor(rect.top() - 8)));
    } else if (rect.bottom() + 8 > top + viewport()->height()) {
        verticalScrollBar()->setValue(int(std::ceil(rect.bottom() + 8 - viewport()->height())));
    }
    // The offset is read again here, since setValue may have changed it after `top` was taken.
    revealInScrollingAncestors(rect.translated(0, -scrollOffset()).toAlignedRect());
    viewport()->update();
}

void PaintedList::revealInScrollingAncestors(QRect shown) {
    // A window too small for the module scrolls it whole; the stop, not only the list's top, is
    // brought into what the window shows.
    if (!hasFocus()) return;
    // Goes on past the first match, so nested areas are scrolled from the inside out. mapTo needs
    // an ancestor as its target, hence the isAncestorOf test, and the position is mapped anew for
    // each area because scrolling an inner one moves this list.
    for (QWidget* at = parentWidget(); at; at = at->parentWidget()) {
        auto* area = qobject_cast<QScrollArea*>(at);
        if (!area || !area->widget() || !area->widget()->isAncestorOf(this)) continue;
        const QRect rect(viewport()->mapTo(area->widget(), shown.topLeft()), shown.size());
        // ensureVisible takes a point and margins around it: a stop of 200 by 40 asks for 108 and
        // 28 from its centre, which is the whole stop with 8 to spare.
        area->ensureVisible(rect.center().x(), rect.center().y(), rect.width() / 2 + 8, rect.height() / 2 + 8);
    }
}

void PaintedList::movePage(bool down) {
    const auto here = currentStopIndex();
    if (!here) {
        moveStop(down ? 1 : -1);
        return;
    }
    // As far as a screenful goes, line by line in the same column, so the arrows go on from where
    // the page ended rather than from a stop scrolled out of sight; a line taller than the page is
    // still one step.
    const int key = down ? Qt::Key_Down : Qt::Key_Up;
    const double page = std::max(double(viewport()->height()) - 16, 1.0);
    const std::vector<QRectF> rects = stopRects();
    const double start = rects[*here].center().y();
    std::size_t at = *here;
    while (const auto next = stopToward(rects, at, key)) {
        if (at != *here && std::abs(rects[*next].center().y() - start) > page) break;
        at = *next;
    }
    moveStop(int(long(at) - long(*here)));
}

std::vector<QRectF> PaintedList::stopRects() const {
    std::vector<QRectF> rects(keyStopCount());
    for (std::size_t i = 0; i < rects.size(); ++i) rects[i] = keyStop(i).rect;
    return rects;
}

// Picks the stop nearest across among those that qualify. For Up and Down a first pass finds the
// nearest line, so a closer line wins over a better column: from centre (50, 20), a stop at (200,
// 70) is taken before one at (50, 120).
std::optional<std::size_t> PaintedList::stopToward(const std::vector<QRectF>& rects, std::size_t here, int key) {
    const std::size_t count = rects.size();
    const QRectF from = rects[here];
    const bool vertical = key == Qt::Key_Up || key == Qt::Key_Down;
    const bool forward = key == Qt::Key_Down || key == Qt::Key_Right;
    auto beyond = [&](const QRectF& to) {
        // Half a point of slack lets rows that touch or overlap by rounding count as separate
        // lines: after a bottom of 40, a top of 39.8 is still below.
        if (vertical) return forward ? to.top() >= from.bottom() - 0.5 : to.bottom() <= from.top() + 0.5;
        // Beside it: in the same line (either one spans the other's middle) and on that side.
        const bool sameLine = (to.top() <= from.center().y() && from.center().y() <= to.bottom()) ||
                              (from.top() <= to.center().y() && to.center().y() <= from.bottom());
        return sameLine && (forward ? to.center().x() > from.center().x() + 0.5
                                    : to.center().x() < from.center().x() - 0.5);
    };
    // Up and Down: the nearest line that way (the stops that span the middle of the nearest one).
    std::optional<double> lineMiddle;
    if (vertical) {
        double nearest = 0;
        for (std::size_t i = 0; i < count; ++i) {
            if (i == here || !beyond(rects[i])) continue;
            const double gap = std::abs(rects[i].center().y() - from.center().y());
            if (!lineMiddle || gap < nearest) {
                nearest = gap;
                lineMiddle = rects[i].center().y();
            }
        }
        if (!lineMiddle) return std::nullopt;
    }
    std::optional<std::size_t> best;
    double bestDistance = 0;
    for (std::size_t i = 0; i < count; ++i) {
        if (i == here || !beyond(rects[i])) continue;
        if (lineMiddle && (rects[i].top() > *lineMiddle || rects[i].bottom() < *lineMiddle)) continue;
        const double distance = std::abs(rects[i].center().x() - from.center().x());
        // A later stop must be nearer by more than half a point, so near ties go to the earlier in
        // drawn order.
        if (!best || distance < bestDistance - 0.5) {
            best = i;
            bestDistance = distance;
        }
    }
    return best;
}

void PaintedList::keyPressEvent(QKeyEvent* event) {
    // Arrow keys on macOS and keys of the number pad carry KeypadModifier, which must not count as
    // a real modifier.
    const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    if (!plain || keyStopCount() == 0) {
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    switch (event->key()) {
    case Qt::Key_Down:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Left:
        if (const auto here = currentStopIndex()) {
            if (const auto to = stopToward(stopRects(), *here, event->key())) moveStop(int(long(*to) - long(*here)));
        } else {
            moveStop(event->key() == Qt::Key_Up || event->key() == Qt::Key_Left ? -1 : 1);
        }
        break;
    case Qt::Key_PageDown:
    case Qt::Key_PageUp:
        movePage(event->key() == Qt::Key_PageDown);
        break;
    case Qt::Key_Home:
        // Clearing the stop first makes moveStop start from an end: the first for 1, the last for
        // -1.
        stop_.reset();
        moveStop(1);
        break;
    case Qt::Key_End:
        stop_.reset();
        moveStop(-1);
        break;
    case Qt::Key_Space:
        if (auto index = currentStopIndex()) pressStop(*index, StopKey::space);
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (auto index = currentStopIndex()) pressStop(*index, StopKey::enter);
        break;
    default:
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    // Reached also when an arrow found no stop, so a key at the edge does not go on to a parent
    // that might scroll.
    event->accept();
}

void PaintedList::focusInEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusInEvent(event);
    // Not on a click, which acts on what it hits; a window that comes back brings its list's focus
    // back as it was given.
    const bool keyed = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason ||
                       event->reason() == Qt::OtherFocusReason || event->reason() == Qt::ActiveWindowFocusReason;
    // A click gives focus without setting a stop. When a window comes back, a stop already set is
    // not scrolled to; Tab and Backtab do that.
    if (keyed && !stop_) {
        moveStop(1);
    } else if (stop_ && (event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason)) {
        moveStop(0); // back in view, also when the wheel scrolled it away
    }
    viewport()->update();
}

void PaintedList::focusOutEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusOutEvent(event);
    viewport()->update();
}

bool PaintedList::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::Paint && hasFocus()) {
        // The list paints itself first; the ring goes on top.
        const bool handled = QAbstractScrollArea::viewportEvent(event);
        if (auto stop = currentStop()) {
            QPainter painter(viewport());
            paint::focusRing(painter, stop->rect.translated(0, -scrollOffset()).adjusted(-2, -2, 2, 2), 8);
        } else if (offersNoStop()) {
            QPainter painter(viewport());
            paint::focusRing(painter, QRectF(viewport()->rect()), 14, 3);
        }
        return handled;
    }
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const QString tip = toolTipAt(help->pos());
        if (tip.isEmpty()) {
            QToolTip::hideText();
        } else {
            QToolTip::showText(help->globalPos(), tip, viewport());
        }
        // Handled even without a tip, so the event does not go on to a parent's tooltip.
        return true;
    }
    return QAbstractScrollArea::viewportEvent(event);
}

// The area takes ownership of `content`, but has no parent itself, so the caller must place it in
// a widget or layout.
QScrollArea* plainScrollArea(QWidget* content, double height) {
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    scroll->setWidget(content);
    // Rounded up, so a height of 120.2 gives 121 and the last row is not cut.
    scroll->setFixedHeight(int(std::ceil(height)));
    new ScrollFocus(scroll);
    // Rows beyond either end, whether the module capped the list or the sheet made it shorter.
    new StripCue(scroll, Qt::Vertical);
    return scroll;
}

} // namespace vuzavo
