#include "VuzavoVuzeraz/Cleanup/Views/DetailItemList.h"

#include "VuzavoVuzeraz/Cleanup/ScanModel.h"
#include "VuzavoVuzeraz/Cleanup/Views/DetailPanel.h"
#include "VuzavoVuzeraz/Shell/ByteFormat.h"
#include "VuzavoVuzeraz/Shell/Texts.h"
#include "VuzavoVuzeraz/Shell/Views/Paint.h"
#include "VuzavoVuzeraz/Shell/Views/SelectionMark.h"
#include "VuzavoVuzeraz/Shell/Views/SizeBar.h"
#include "VuzavoVuzeraz/Shell/Views/Spring.h"

#include <QCursor>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>

namespace vuzavo {

namespace {

constexpr int rowHeight = 40;
constexpr int rowSpacing = 5;
constexpr int rowPitch = rowHeight + rowSpacing;
constexpr int listPadding = 2;

QFont rowTitleFont() { return paint::font(12, QFont::Medium); }
QFont rowSubtitleFont() { return paint::font(9.5, QFont::Normal, paint::Design::monospaced); }
QFont rowSizeFont() { return paint::font(11.5, QFont::Medium, paint::Design::monospaced); }
QFont emptyFont() { return paint::font(12.5, QFont::Normal); }

} // namespace

DetailItemList::DetailItemList(DetailPanel* panel, QWidget* parent)
    : QAbstractScrollArea(parent), panel_(panel), fade_(new Ease(0.15, 1, this)) {
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFocusPolicy(Qt::NoFocus);
    viewport()->setMouseTracking(true);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    setStyleSheet(QStringLiteral("QAbstractScrollArea { background: transparent; }"));
    verticalScrollBar()->setSingleStep(rowPitch);
    connect(fade_, &Ease::valueChanged, this, [this] {
        if (fadingRow_ >= 0 && fadingRow_ < rowCount()) {
            viewport()->update(rowRect(fadingRow_));
        }
    });
}

void DetailItemList::setSource(const ScanCategory* category, const std::vector<std::uint32_t>* visible) {
    const bool sameRows = category && category == category_ && visible == visible_ &&
                          int(visible->size()) == paintedCount_ && !visible->empty();
    category_ = category;
    visible_ = visible;
    paintedCount_ = rowCount();
    updateRange();
    if (hover_ >= rowCount()) {
        hover_ = -1;
    }
    if (!sameRows) {
        painted_.clear();
        viewport()->update();
        return;
    }
    // The same number of rows: only those in view whose item or selection moved.
    const int offset = verticalScrollBar()->value();
    const int first = std::max(0, (offset - listPadding) / rowPitch);
    const int last = std::min(rowCount() - 1, (offset + viewport()->height() - listPadding) / rowPitch);
    for (int row : painted_.changed(first, last, [this](int row) { return lookOf(row); })) {
        viewport()->update(rowRect(row));
    }
}

PaintedRows::Look DetailItemList::lookOf(int row) const {
    const std::vector<ScanItem>& items = category_->items;
    const ScanItem& item = items[(*visible_)[std::size_t(row)]];
    return {PaintedRows::key(item.id, item.bytes, items.front().bytes), item.selected ? 1u : 0u};
}

QRect DetailItemList::rowRect(int index) const {
    return QRect(0, listPadding + index * rowPitch - verticalScrollBar()->value(), viewport()->width(), rowHeight);
}

int DetailItemList::rowAt(QPoint at) const {
    const int y = at.y() + verticalScrollBar()->value() - listPadding;
    if (y < 0 || at.x() < 0 || at.x() >= viewport()->width()) {
        return -1;
    }
    const int index = y / rowPitch;
    if (index >= rowCount() || y - index * rowPitch >= rowHeight) {
        return -1;
    }
    return index;
}

void DetailItemList::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    updateRange();
}

void DetailItemList::paintEvent(QPaintEvent* event) {
    QPainter p(viewport());
    p.setRenderHint(QPainter::Antialiasing);
    paintedRows_ = 0;
    if (!category_ || rowCount() == 0) {
        p.setFont(emptyFont());
        p.setPen(paint::secondaryText());
        p.drawText(viewport()->rect(), Qt::AlignCenter, vuzavo::text(QStringLiteral("detail.empty")));
        return;
    }
    const std::vector<ScanItem>& items = category_->items;
    const std::int64_t largest = items.empty() ? 0 : items.front().bytes;
    const QRect dirty = event->rect();
    const int offset = verticalScrollBar()->value();
    const int first = std::max(0, (dirty.top() + offset - listPadding) / rowPitch);
    const int last = std::min(rowCount() - 1, (dirty.bottom() + offset - listPadding) / rowPitch);
    for (int i = first; i <= last; ++i) {
        const ScanItem& item = items[(*visible_)[std::size_t(i)]];
        paintRow(p, rowRect(i), item, largest, i == hover_);
        painted_.painted(i, lookOf(i));
        ++paintedRows_;
    }
}

void DetailItemList::mouseMoveEvent(QMouseEvent* event) {
    setHover(rowAt(event->position().toPoint()));
    QAbstractScrollArea::mouseMoveEvent(event);
}

void DetailItemList::leaveEvent(QEvent* event) {
    setHover(-1);
    QAbstractScrollArea::leaveEvent(event);
}

void DetailItemList::mousePressEvent(QMouseEvent* event) {
    pressed_ = event->button() == Qt::LeftButton ? rowAt(event->position().toPoint()) : -1;
    event->accept();
}

void DetailItemList::mouseReleaseEvent(QMouseEvent* event) {
    const int row = rowAt(event->position().toPoint());
    const bool click = event->button() == Qt::LeftButton && row >= 0 && row == pressed_;
    pressed_ = -1;
    event->accept();
    if (click && category_) {
        const ScanItem& item = category_->items[(*visible_)[std::size_t(row)]];
        // The row fades between its selected and unselected look.
        fadingID_ = item.id;
        fadingRow_ = row;
        fade_->setTarget(item.selected ? 1 : 0);
        fade_->finish();
        fade_->setTarget(item.selected ? 0 : 1);
        const std::string id = item.id;
        emit panel_->itemToggleRequested(id, panel_->categoryID());
    }
}

void DetailItemList::scrollContentsBy(int, int dy) {
    viewport()->scroll(0, dy);
    if (viewport()->underMouse()) {
        setHover(rowAt(viewport()->mapFromGlobal(QCursor::pos())));
    }
}

void DetailItemList::setHover(int row) {
    if (row == hover_) {
        return;
    }
    if (hover_ >= 0) {
        viewport()->update(rowRect(hover_));
    }
    hover_ = row;
    if (hover_ >= 0) {
        viewport()->update(rowRect(hover_));
    }
}

void DetailItemList::updateRange() {
    const int n = rowCount();
    const int content = n == 0 ? 0 : 2 * listPadding + n * rowHeight + (n - 1) * rowSpacing;
    verticalScrollBar()->setPageStep(viewport()->height());
    verticalScrollBar()->setRange(0, std::max(0, content - viewport()->height()));
}

// One row: mark, title over subtitle, size; a bar along the bottom against the largest item.
void DetailItemList::paintRow(QPainter& p, const QRect& row, const ScanItem& item, std::int64_t largest,
                              bool hovering) {
    const QRectF r(row);
    p.save();
    p.fillPath(paint::roundedRect(r, 11), paint::white(hovering ? 0.075 : 0.04));

    // Content at full strength when selected, faded otherwise; the row just clicked eases.
    double selected = item.selected ? 1 : 0;
    if (fade_->isMoving() && item.id == fadingID_) {
        selected = std::clamp(fade_->value(), 0.0, 1.0);
    }
    const double content = 0.55 + 0.45 * selected;
    const double innerHeight = r.height() - 3;
    const double centre = r.top() + innerHeight / 2;
    p.setOpacity(content);
    SelectionMark::paintMark(p, QRectF(r.left() + 10, centre - 9, 18, 18),
                             item.selected ? SelectionState::all : SelectionState::none, true);

    const QFont sizeFont = rowSizeFont();
    // A folder nobody could read has no size to show: it says why.
    const QString size =
        item.unreadable ? vuzavo::text(QStringLiteral("result.permission")) : ByteFormat::string(item.bytes);
    const double sizeWidth = paint::textWidth(size, sizeFont);
    const double right = r.right() - 10;
    p.setFont(sizeFont);
    p.setPen(paint::white(0.88));
    p.drawText(QRectF(right - sizeWidth - 1, r.top(), sizeWidth + 1, innerHeight), Qt::AlignRight | Qt::AlignVCenter,
               size);

    const double textLeft = r.left() + 10 + 18 + 10;
    const double textRoom = std::max(0.0, right - sizeWidth - 8 - 10 - textLeft);
    const QFont tf = rowTitleFont();
    const QFont sf = rowSubtitleFont();
    const double titleHeight = paint::lineHeight(tf);
    const double subtitleHeight = item.subtitle ? 1.5 + paint::lineHeight(sf) : 0;
    const double top = centre - (titleHeight + subtitleHeight) / 2;
    p.setFont(tf);
    p.setPen(paint::white(0.92));
    p.drawText(QRectF(textLeft, top, textRoom, titleHeight), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetricsF(tf).elidedText(QString::fromStdString(item.title), Qt::ElideMiddle, textRoom));
    if (item.subtitle) {
        p.setFont(sf);
        p.setPen(paint::secondaryText());
        p.drawText(QRectF(textLeft, top + titleHeight + 1.5, textRoom, subtitleHeight - 1.5),
                   Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetricsF(sf).elidedText(QString::fromStdString(*item.subtitle), Qt::ElideMiddle, textRoom));
    }

    p.setOpacity(0.3 + 0.6 * selected);
    SizeBar::paintBar(p, QRectF(r.left() + 11, r.bottom() + 1 - 4 - 2, r.width() - 22, 2),
                      DetailPanel::barFraction(item.bytes, largest));
    p.setOpacity(1);
    paint::strokeInside(p, r, 11, paint::white(0.07), 1);
    p.restore();
}

} // namespace vuzavo
