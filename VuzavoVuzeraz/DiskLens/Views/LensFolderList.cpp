#include "VuzavoVuzeraz/DiskLens/Views/LensFolderList.h"

#include "VuzavoVuzeraz/Effects/Views/CardGlass.h"
#include "VuzavoVuzeraz/Shell/ByteFormat.h"
#include "VuzavoVuzeraz/Shell/Texts.h"
#include "VuzavoVuzeraz/Shell/Views/Paint.h"
#include "VuzavoVuzeraz/Shell/Views/SelectionMark.h"
#include "VuzavoVuzeraz/Shell/Views/Symbols.h"

#include <QFontMetricsF>
#include <QIcon>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace vuzavo {

using daziru::clutter::DiskNode;

LensFolderList::LensFolderList(DiskLensModel& model, QWidget* parent) : PaintedList(parent), model_(model) {
    connect(&model_, &DiskLensModel::changed, this, &LensFolderList::refresh);
    refresh();
}

void LensFolderList::refresh() {
    rows_ = model_.rows();
    focusSize_ = model_.focus() ? model_.overlay().size(*model_.focus()) : 0;
    setContentHeight(2 + static_cast<double>(rows_.size()) * (rowHeight + spacing) + 10);
    // Follow the chart: bring a row hovered on the sunburst to the middle.
    const DiskNode* hovered = model_.hoveredRow();
    if (hovered && model_.rowHoverFromChart() && hovered != scrolledTo_) {
        auto found = std::find(rows_.begin(), rows_.end(), hovered);
        if (found != rows_.end()) {
            const QRectF row = rowRect(static_cast<std::size_t>(found - rows_.begin()));
            const double middle = row.center().y() - viewport()->height() / 2.0;
            verticalScrollBar()->setValue(static_cast<int>(std::lround(std::max(0.0, middle))));
        }
    }
    scrolledTo_ = hovered;
    viewport()->update();
}

void LensFolderList::resizeEvent(QResizeEvent* event) {
    PaintedList::resizeEvent(event);
    setContentHeight(2 + static_cast<double>(rows_.size()) * (rowHeight + spacing) + 10);
}

QRectF LensFolderList::rowRect(std::size_t index) const {
    return {2, 2 + static_cast<double>(index) * (rowHeight + spacing), viewport()->width() - 4.0, rowHeight};
}

SelectionState LensFolderList::state(const DiskNode& node) const {
    const auto& selection = model_.selection();
    for (const DiskNode* up = &node; up; up = up->parent()) {
        if (selection.contains(up)) return SelectionState::all;
    }
    return model_.partial().contains(&node) ? SelectionState::some : SelectionState::none;
}

std::optional<std::size_t> LensFolderList::rowAt(QPointF point) const {
    const double y = point.y() + scrollOffset() - 2;
    if (y < 0) return std::nullopt;
    const auto index = static_cast<std::size_t>(y / (rowHeight + spacing));
    if (index >= rows_.size() || y - static_cast<double>(index) * (rowHeight + spacing) > rowHeight)
        return std::nullopt;
    return index;
}

void LensFolderList::activate(std::size_t index, bool onMark) {
    if (index >= rows_.size()) return;
    const DiskNode& node = *rows_[index];
    if (!onMark && model_.canEnter(node)) {
        model_.zoom(node);
    } else {
        model_.toggle(node);
    }
}

void LensFolderList::paintEvent(QPaintEvent*) {
    QPainter painter(viewport());
    painter.translate(0, -scrollOffset());
    paintRows(painter, scrollOffset(), viewport()->height());
}

void LensFolderList::paintRows(QPainter& p, double top, double height) {
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QFont nameFont = paint::font(12.5, QFont::DemiBold);
    const QFont sizeFont = paint::font(11.5, QFont::Medium, paint::Design::monospaced);
    const QFont filesFont = paint::font(9.5, QFont::Normal, paint::Design::monospaced);
    const QPointF pointer = hover() + QPointF(0, top);
    const std::size_t first = static_cast<std::size_t>(std::max(0.0, (top - 2) / (rowHeight + spacing)));
    for (std::size_t i = first; i < rows_.size(); ++i) {
        const QRectF row = rowRect(i);
        if (row.top() > top + height) break;
        const DiskNode& node = *rows_[i];
        const SelectionState selected = state(node);
        const bool hovered = model_.hoveredRow() == &node || row.contains(pointer);
        const RGB accent = model_.color(node).value_or(RGB{1, 1, 1});
        const double accentOpacity = model_.color(node) ? 1 : 0.25;
        cardGlass(p, row, 13, hovered || selected == SelectionState::all);
        paint::strokeInside(p, row, 13, hovered ? paint::colour(accent, 0.8 * accentOpacity) : paint::white(0.08),
                            hovered ? 1.2 : 1);
        // Accent stripe, mark, icon.
        p.fillPath(paint::roundedRect(QRectF(row.left() + 8, row.top() + 12, 3, row.height() - 24), 1.5),
                   paint::colour(accent, accentOpacity));
        const bool selectable = model_.isSelectable(node);
        const bool covered = selected == SelectionState::all && !model_.selection().contains(&node);
        SelectionMark::paintMark(p, QRectF(row.left() + 18, row.center().y() - 9, 18, 18), selected,
                                 selectable && !covered);
        const LensIcon& icon = model_.icon(node);
        QIcon::fromTheme(QString::fromStdString(icon.name), QIcon::fromTheme(QString::fromStdString(icon.generic)))
            .paint(&p, QRect(static_cast<int>(row.left() + 44), static_cast<int>(row.center().y() - 13), 26, 26));
        const bool enterable = model_.canEnter(node);
        double right = row.right() - 12;
        if (enterable) {
            drawSymbol(p, QRectF(right - 9, row.center().y() - 5, 9, 10), QStringLiteral("chevron.right"),
                       paint::white(0.4), SymbolWeight::bold);
            right -= 17;
        }
        const std::int64_t size = model_.overlay().size(node);
        const QString sizeText = ByteFormat::string(size);
        const double sizeWidth = std::max(70.0, paint::textWidth(sizeText, sizeFont));
        p.setFont(sizeFont);
        p.setPen(paint::white(0.9));
        p.drawText(QRectF(right - sizeWidth, row.top() + 8, sizeWidth, 18), Qt::AlignRight | Qt::AlignVCenter,
                   sizeText);
        p.setFont(filesFont);
        p.setPen(paint::white(0.4));
        p.drawText(QRectF(right - 120, row.top() + 26, 120, 14), Qt::AlignRight | Qt::AlignVCenter,
                   countText(QStringLiteral("lens.files"), model_.overlay().fileCount(node)));
        const double left = row.left() + 80;
        const double room = std::max(0.0, right - sizeWidth - 10 - left);
        p.setFont(nameFont);
        p.setPen(paint::white(0.95));
        auto name = node.name();
        p.drawText(QRectF(left, row.top() + 8, room, 18), Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetricsF(nameFont).elidedText(
                       QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())), Qt::ElideMiddle, room));
        const QRectF bar(left, row.top() + 31, room, 4);
        p.fillPath(paint::capsule(bar), paint::white(0.08));
        const double fraction =
            focusSize_ > 0 ? std::clamp(static_cast<double>(size) / static_cast<double>(focusSize_), 0.0, 1.0) : 0;
        if (fraction > 0)
            p.fillPath(paint::capsule(QRectF(left, bar.top(), std::max(4.0, room * fraction), 4)),
                       paint::colour(accent, accentOpacity));
    }
}

void LensFolderList::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    auto index = rowAt(event->position());
    if (!index) return;
    const QRectF row = rowRect(*index);
    activate(*index, event->position().x() >= row.left() + 14 && event->position().x() <= row.left() + 40);
}

void LensFolderList::mouseMoveEvent(QMouseEvent* event) {
    PaintedList::mouseMoveEvent(event);
    auto index = rowAt(event->position());
    const DiskNode* node = index ? rows_[*index] : nullptr;
    if (node != model_.hoveredRow() || model_.rowHoverFromChart()) model_.setRowHover(node);
}

void LensFolderList::leaveEvent(QEvent* event) {
    PaintedList::leaveEvent(event);
    if (!model_.rowHoverFromChart() && model_.hoveredRow()) model_.setRowHover(nullptr);
}

} // namespace vuzavo
