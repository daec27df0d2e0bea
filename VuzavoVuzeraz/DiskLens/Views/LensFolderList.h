#pragma once

#include "VuzavoVuzeraz/DiskLens/DiskLensModel.h"
#include "VuzavoVuzeraz/Shell/Views/PaintedList.h"

#include <QColor>
#include <QString>

#include <unordered_map>
#include <vector>

namespace vuzavo {

class Ease;
class StripCue;

// One badge of a folder row: its text key, symbol and tint.
struct LensRowBadge {
    QString key;
    QString symbol;
    QColor tint;
    bool operator==(const LensRowBadge&) const = default;
};

// The focused folder's children, one painted row each; only the rows in view are drawn. Rows,
// their states and the focus size are taken once per model change, never per painted row.
class LensFolderList : public PaintedList {
    Q_OBJECT
public:
    static constexpr double rowHeight = 50;
    static constexpr double spacing = 5;

    explicit LensFolderList(DiskLensModel& model, QWidget* parent = nullptr);
    ~LensFolderList() override;

    // The model's rows, kept by the model until what they depend on changes.
    const std::vector<const daziru::clutter::DiskNode*>& rows() const { return model_.rows(); }
    QRectF rowRect(std::size_t index) const; // in content coordinates
    // The selection state of a row: all when it or an ancestor is marked, some when it holds marks.
    SelectionState state(const daziru::clutter::DiskNode& node) const;
    // Trash, cloud, no access, other volume, then package or link: those that apply, in that order.
    std::vector<LensRowBadge> badges(const daziru::clutter::DiskNode& node) const;
    // What a screen reader says for a row: name, size, files and badges.
    QString accessibleText(const daziru::clutter::DiskNode& node) const;
    // A click on a row: enter a folder, else mark it; the mark itself always toggles.
    void activate(std::size_t index, bool onMark);
    // Paints the rows in view into a painter (the viewport's, or a picture's).
    void paintRows(QPainter& painter, double top, double height);
    // The rows in view, first and one past the last (accessibility lists only these).
    std::pair<std::size_t, std::size_t> rowsInView() const;
    // The accessible element of a row's node, made on first use and dropped when the rows change.
    unsigned accessibleRow(const daziru::clutter::DiskNode* node);
    // The fades and chevrons at the ends rows lie beyond.
    StripCue* cue() const { return cue_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    // Escape goes back up one folder, onto the row of the folder it left.
    void keyPressEvent(QKeyEvent* event) override;
    // One per row: Space toggles its mark, Return opens the folder (a file: marks it).
    std::size_t keyStopCount() const override { return rows().size(); }
    KeyStop keyStop(std::size_t index) const override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();
    void dropAccessibleRows();
    std::optional<std::size_t> rowAt(QPointF viewportPoint) const;

    DiskLensModel& model_;
    const std::vector<const daziru::clutter::DiskNode*>* shownRows_ = nullptr; // what accessibleRows_ belong to
    std::uint64_t shownRowsKey_ = 0;
    std::int64_t focusSize_ = 0;
    const daziru::clutter::DiskNode* scrolledTo_ = nullptr;
    Ease* scroll_; // eases the list to a row hovered on the chart
    StripCue* cue_;
    std::unordered_map<const daziru::clutter::DiskNode*, unsigned> accessibleRows_;
};

} // namespace vuzavo
