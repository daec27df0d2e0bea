#pragma once

#include <QWidget>

#include <vector>

class QLabel;

namespace vuzavo {

class Chip;
class ChipRow;
class PerformanceModel;
class SearchField;
class SelectAllControl;

// The section tabs and, below them, the current section's controls: select-all and the task count
// (maintenance), the search field, count and filter chips (launch), the live or paused state with
// the last quit notice (consumers); nothing for health.
class PerformanceToolbar : public QWidget {
    Q_OBJECT
public:
    explicit PerformanceToolbar(PerformanceModel& model, QWidget* parent = nullptr);
    void refresh();

    const std::vector<Chip*>& tabs() const { return tabs_; }
    const std::vector<Chip*>& filters() const { return filters_; }
    SelectAllControl* selectAll() const { return selectAll_; }
    SearchField* search() const { return search_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void layoutRows();
    PerformanceModel& model_;
    std::vector<Chip*> tabs_;
    std::vector<Chip*> filters_;
    SelectAllControl* selectAll_;
    SearchField* search_;
    // Both rows scroll sideways when the column is narrower than their chips.
    ChipRow* tabRow_;
    ChipRow* filterRow_;
};

} // namespace vuzavo
