/*
 * Maps between row numbers and viewport positions by plain arithmetic on a fixed row pitch, so
 * painting, clicks, tooltips and key stops need no stored geometry. Rows are read through the
 * tab's interface at the moment they are needed. Each paint records the look of the rows it drew,
 * and a refresh compares these records with the current looks to decide what to repaint. After the
 * rows or the selection change, refresh() must therefore run, or the content height and the drawn
 * marks stay as they were.
 */
#include "VuzavoVuzeraz/Clutter/Views/ClutterRowList.h"

#include "VuzavoVuzeraz/Clutter/ClutterModel.h"
#include "VuzavoVuzeraz/Clutter/Views/ClutterCheck.h"
#include "VuzavoVuzeraz/Clutter/Views/ClutterEmpty.h"
#include "VuzavoVuzeraz/Clutter/Views/ClutterRevealButton.h"
#include "VuzavoVuzeraz/Shell/Texts.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QToolTip>

#include <cmath>

namespace vuzavo {

namespace {
// The step from one row's top to the next, 52 + 5 = 57. Painting, refreshing and hit testing all
// count with it and must keep doing so to agree on where a row lies.
constexpr double pitch = ClutterRowFrame::height + ClutterRowList::rowSpacing;
}

// Model and rows are held by reference, so both must outlive the list.
ClutterRowList::ClutterRowList(ClutterModel& model, const Rows& rows, QWidget* parent)
    : PaintedList(parent), model_(model), rows_(rows) {
    takeKeyStops();
}

PaintedList::KeyStop ClutterRowList::keyStop(std::size_t index) const {
    const double scroll = verticalScrollBar()->value();
    // rowRect() answers in viewport coordinates; adding the scroll offset back gives a stop a
    // place in the content that scrolling does not move.
    const QRectF frame = rowRect(index).translated(0, scroll);
    const QRectF reveal =
        ClutterRowFrame::layout(rowRect(index), rows_.trailingWidth(index)).reveal.translated(0, scroll);
    // The two points match the branches of mousePressEvent(): the button's centre reveals, while 4
    // points in from the left edge lies before the check mark and toggles.
    return {frame, reveal.center(), StopKind::row, QPointF(frame.left() + 4, frame.center().y())};
}

void ClutterRowList::refresh() {
    const std::size_t count = rows_.count();
    // The last row has no gap after it: three rows take 10 + 3 * 57 - 5 + 24 = 200 points.
    const double content = count == 0 ? 0 : topPadding + double(count) * pitch - rowSpacing + bottomPadding;
    // An empty list never counts as unchanged, because its message may have to switch between
    // nothing found and everything filtered out.
    const bool sameCount = count == shownCount_ && count > 0;
    shownCount_ = count;
    setContentHeight(content);
    if (!sameCount) {
        // With another number of rows the recorded looks may belong to other files, so they are
        // dropped and the whole viewport is painted.
        looks_.clear();
        viewport()->update();
        return;
    }
    const double scroll = verticalScrollBar()->value();
    const int first = int(std::max(0.0, std::floor((scroll - topPadding) / pitch)));
    // The top padding is not taken off here, so the range may reach one row past the view but does
    // not miss a visible one.
    const int last = int(std::min(double(count - 1), std::floor((scroll + viewport()->height()) / pitch)));
    for (int row : looks_.changed(first, last, [this](int row) { return lookOf(std::size_t(row)); })) {
        viewport()->update(rowRect(std::size_t(row)).toAlignedRect());
    }
}

// What decides whether a row must be repainted: its path, size and list version as the key, and
// its marks as bits. Bit 0 is selected and bit 1 locked; a selected row is not tested for the
// lock, so the value is 0, 1 or 2.
PaintedRows::Look ClutterRowList::lookOf(std::size_t index) const {
    const std::string& path = rows_.path(index);
    const bool selected = model_.selection().isSelected(path);
    const bool locked = !selected && !model_.selection().canSelect(path);
    return {PaintedRows::key(path, rows_.size(index), std::int64_t(model_.listsVersion())),
            std::uint32_t(selected) | std::uint32_t(locked) << 1};
}

QRectF ClutterRowList::rowRect(std::size_t index) const {
    const double y = topPadding + double(index) * pitch - verticalScrollBar()->value();
    return {sidePadding, y, viewport()->width() - 2 * sidePadding, ClutterRowFrame::height};
}

int ClutterRowList::rowAt(QPointF point) const {
    const double contentY = point.y() + verticalScrollBar()->value() - topPadding;
    if (contentY < 0) return -1;
    const auto index = std::size_t(std::floor(contentY / pitch));
    if (index >= rows_.count()) return -1;
    // The division alone would also accept the gap below a row and the side padding: 54 points
    // down still divides to row 0, which ends at 52, so the rectangle has the last word.
    return rowRect(index).contains(point) ? int(index) : -1;
}

void ClutterRowList::paintEvent(QPaintEvent* event) {
    QPainter painter(viewport());
    painter.setRenderHint(QPainter::Antialiasing);
    painted_ = 0;
    const std::size_t count = rows_.count();
    if (count == 0) {
        if (rows_.nothingFound()) {
            ClutterEmpty::paint(painter, viewport()->rect(), QStringLiteral("clutter.nothing"));
        } else {
            ClutterEmpty::paintFiltered(painter, viewport()->rect());
        }
        return;
    }
    const double scroll = verticalScrollBar()->value();
    // Starts at the first row that can be in view: scrolled by 200, (200 - 10) / 57 gives row 3,
    // which spans 181 to 233.
    const auto first = std::size_t(std::max(0.0, std::floor((scroll - topPadding) / pitch)));
    const QPointF pointer = hover();
    for (std::size_t index = first; index < count; ++index) {
        const QRectF row = rowRect(index);
        if (row.top() > viewport()->height()) break;
        if (!row.intersects(event->rect())) continue; // only the rows a change asked for
        const bool hovering = row.contains(pointer);
        const double trailing = rows_.trailingWidth(index);
        const bool revealHovered = hovering && ClutterRowFrame::layout(row, trailing).reveal.contains(pointer);
        ClutterRowFrame::paint(
            painter, row, model_, rows_.path(index), {rows_.size(index), rows_.sizeNote(index)}, hovering,
            revealHovered,
            [&](QPainter& p, const QRectF& rect) { rows_.paintSecond(index, p, rect); },
            {trailing, [&](QPainter& p, const QRectF& rect) { rows_.paintTrailing(index, p, rect); }}, viewport());
        // Recorded only for rows really drawn, after the skip above, so refresh() compares against
        // what is on screen.
        looks_.painted(int(index), lookOf(index));
        ++painted_;
    }
}

void ClutterRowList::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    const int index = rowAt(event->position());
    if (index < 0) return;
    // A copy, so the path stays valid even if the call below changes the rows it came from.
    const std::string path = rows_.path(std::size_t(index));
    const QRectF row = rowRect(std::size_t(index));
    if (ClutterRowFrame::layout(row, rows_.trailingWidth(std::size_t(index))).reveal.contains(event->position())) {
        ClutterRevealButton::press(QString::fromStdString(path), reveal_);
        return;
    }
    model_.toggleURL(path);
}

void ClutterRowList::mouseMoveEvent(QMouseEvent* event) {
    PaintedList::mouseMoveEvent(event);
    // Repaints the whole view, as both the row the pointer left and the one it reached change
    // their look.
    viewport()->update();
}

bool ClutterRowList::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const int index = rowAt(help->pos());
        QString tip;
        if (index >= 0) {
            const QRectF row = rowRect(std::size_t(index));
            const auto parts = ClutterRowFrame::layout(row, rows_.trailingWidth(std::size_t(index)));
            if (parts.check.contains(help->pos())) {
                const QString key = ClutterCheck::tooltipKey(model_, rows_.path(std::size_t(index)));
                if (!key.isEmpty()) tip = text(key);
            } else if (parts.reveal.contains(help->pos())) {
                tip = text(QStringLiteral("apps.reveal"));
            }
        }
        if (tip.isEmpty()) {
            QToolTip::hideText();
        } else {
            QToolTip::showText(help->globalPos(), tip, viewport());
        }
        // Reported as handled even without a tip, so the base class does not answer the same
        // event.
        return true;
    }
    return PaintedList::viewportEvent(event);
}

} // namespace vuzavo
