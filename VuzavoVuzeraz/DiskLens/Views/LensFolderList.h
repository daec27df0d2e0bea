#pragma once

#include "VuzavoVuzeraz/DiskLens/DiskLensModel.h"
#include "VuzavoVuzeraz/Shell/Views/PaintedList.h"

#include <vector>

namespace vuzavo {

// The focused folder's children, one painted row each; only the rows in view are drawn. Rows,
// their states and the focus size are taken once per model change, never per painted row.
class LensFolderList : public PaintedList {
    Q_OBJECT
public:
    static constexpr double rowHeight = 50;
    static constexpr double spacing = 5;

    explicit LensFolderList(DiskLensModel& model, QWidget* parent = nullptr);

    const std::vector<const daziru::clutter::DiskNode*>& rows() const { return rows_; }
    QRectF rowRect(std::size_t index) const; // in content coordinates
    // The selection state of a row: all when it or an ancestor is marked, some when it holds marks.
    SelectionState state(const daziru::clutter::DiskNode& node) const;
    // A click on a row: enter a folder, else mark it; the mark itself always toggles.
    void activate(std::size_t index, bool onMark);
    // Paints the rows in view into a painter (the viewport's, or a picture's).
    void paintRows(QPainter& painter, double top, double height);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();
    std::optional<std::size_t> rowAt(QPointF viewportPoint) const;

    DiskLensModel& model_;
    std::vector<const daziru::clutter::DiskNode*> rows_;
    std::int64_t focusSize_ = 0;
    const daziru::clutter::DiskNode* scrolledTo_ = nullptr;
};

} // namespace vuzavo
