/*
 * Lays out items in wrapping rows through one static pass, arrange(), which turns sizes and a
 * width into positions counted from 0. Measuring and placing both use it, so the height reported
 * for a width agrees with the rows setGeometry then makes. setGeometry adds the corner of the
 * given rectangle.
 */
#include "VuzavoVuzeraz/Shell/Views/ProtectionFlow.h"

#include <QWidget>

#include <algorithm>
#include <cmath>

namespace vuzavo {

ProtectionFlow::ProtectionFlow(double spacing, QWidget* parent) : QLayout(parent), spacing_(spacing) {
    setContentsMargins(0, 0, 0, 0);
}

// The layout owns its items; takeAt hands them over until it returns null.
ProtectionFlow::~ProtectionFlow() {
    while (QLayoutItem* item = takeAt(0)) delete item;
}

std::vector<ProtectionFlow::Row> ProtectionFlow::arrange(const std::vector<QSizeF>& sizes, double width,
                                                         double spacing) {
    // One empty row to begin with keeps back() valid, and is also the result for no sizes.
    std::vector<Row> rows(1);
    for (int index = 0; index < int(sizes.size()); ++index) {
        const QSizeF& size = sizes[std::size_t(index)];
        double x = 0;
        if (!rows.back().items.empty()) {
            x = rows.back().width + spacing;
            // With width 100 and spacing 8, widths 40, 40 and 30 put the first two at 0 and 48;
            // the third would end at 126, so it opens a new row.
            if (x + size.width() > width) {
                Row next;
                next.y = rows.back().y + rows.back().height + spacing;
                rows.push_back(next);
                x = 0;
            }
        }
        Row& row = rows.back();
        row.items.push_back({index, x, size});
        row.height = std::max(row.height, size.height());
        row.width = x + size.width();
    }
    return rows;
}

QSizeF ProtectionFlow::fittingSize(const std::vector<QSizeF>& sizes, double width, double spacing) {
    std::vector<Row> rows = arrange(sizes, width, spacing);
    double height = sizes.empty() ? 0 : rows.back().y + rows.back().height;
    double widest = 0;
    for (const Row& row : rows) widest = std::max(widest, row.width);
    // A finite width comes back as given, even when the rows are narrower.
    return {std::isfinite(width) ? width : (sizes.empty() ? 0 : widest), height};
}

void ProtectionFlow::addItem(QLayoutItem* item) { items_.append(item); }

QLayoutItem* ProtectionFlow::itemAt(int index) const {
    return index >= 0 && index < items_.size() ? items_[index] : nullptr;
}

QLayoutItem* ProtectionFlow::takeAt(int index) {
    return index >= 0 && index < items_.size() ? items_.takeAt(index) : nullptr;
}

std::vector<QSizeF> ProtectionFlow::sizes() const {
    std::vector<QSizeF> sizes;
    for (QLayoutItem* item : items_) sizes.emplace_back(item->sizeHint());
    return sizes;
}

QSize ProtectionFlow::sizeHint() const {
    QSizeF size = fittingSize(sizes(), std::numeric_limits<double>::infinity(), spacing_);
    return {int(std::ceil(size.width())), int(std::ceil(size.height()))};
}

QSize ProtectionFlow::minimumSize() const {
    double widest = 0;
    for (const QSizeF& size : sizes()) widest = std::max(widest, size.width());
    // No narrower than the widest item, and as high as the rows become at that width.
    return {int(std::ceil(widest)), heightForWidth(int(std::ceil(widest)))};
}

int ProtectionFlow::heightForWidth(int width) const {
    return int(std::ceil(fittingSize(sizes(), width, spacing_).height()));
}

void ProtectionFlow::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    for (const Row& row : arrange(sizes(), rect.width(), spacing_)) {
        for (const Item& item : row.items) {
            items_[item.index]->setGeometry(
                QRect(QPoint(int(rect.x() + item.x), int(rect.y() + row.y)), item.size.toSize()));
        }
    }
}

} // namespace vuzavo
