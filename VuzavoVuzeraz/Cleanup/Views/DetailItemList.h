#pragma once

#include "VuzavoVuzeraz/Shell/Views/PaintedRows.h"

#include <QAbstractScrollArea>

#include <cstdint>
#include <string>
#include <vector>

namespace vuzavo {

class DetailPanel;
class Ease;
struct ScanCategory;
struct ScanItem;

// The detail panel's virtual list of item rows: only the rows that meet the viewport are drawn,
// and a row is nothing but a rectangle computed from its index. A change repaints only the rows
// in view whose item or selection moved.
class DetailItemList : public QAbstractScrollArea {
public:
    DetailItemList(DetailPanel* panel, QWidget* parent = nullptr);

    void setSource(const ScanCategory* category, const std::vector<std::uint32_t>* visible);
    int rowCount() const { return visible_ ? int(visible_->size()) : 0; }
    QRect rowRect(int index) const;
    int rowAt(QPoint at) const;
    // Rows drawn by the last paint (tests check that a toggle repaints one row).
    int paintedRows() const { return paintedRows_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void setHover(int row);
    void updateRange();
    PaintedRows::Look lookOf(int row) const;
    // One row: mark, title over subtitle, size; a bar along the bottom against the largest item.
    void paintRow(QPainter& p, const QRect& row, const ScanItem& item, std::int64_t largest, bool hovering);

    DetailPanel* panel_;
    const ScanCategory* category_ = nullptr;
    const std::vector<std::uint32_t>* visible_ = nullptr;
    int hover_ = -1;
    int pressed_ = -1;
    Ease* fade_;
    std::string fadingID_;
    int fadingRow_ = -1;
    PaintedRows painted_;
    int paintedRows_ = 0;
    int paintedCount_ = -1; // rows of the source last set
};

} // namespace vuzavo
