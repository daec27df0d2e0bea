#pragma once

#include "VuzavoVuzeraz/Clutter/Views/ClutterRowList.h"

#include <QWidget>

#include <functional>
#include <vector>

class QVBoxLayout;

namespace vuzavo {

struct Animation;
class Chip;
class ClutterChipRow;
class ClutterModel;

// What the large-files and downloads tabs share: a filter block over a list of row frames that
// paints only the rows in view, or, with no results, the empty seal (or the failure text when
// the tab's finder failed). Subclasses fill the chips and say what the rows show.
class ClutterListTab : public QWidget, protected ClutterRowList::Rows {
    Q_OBJECT
public:
    ClutterListTab(ClutterModel& model, QWidget* parent = nullptr);

    enum class Shows { empty, failed, list };
    Shows shows() const;
    ClutterRowList* list() const { return list_; }
    QWidget* filters() const { return filters_; }

    // Reads the model again.
    void refresh();

protected:
    // The tab's results, and whether the finder behind them failed.
    virtual bool hasResults() const = 0;
    virtual bool failed() const = 0;
    // Takes the visible rows from the model.
    virtual void readRows() = 0;
    // Brings the chips in line with the model.
    virtual void updateFilters() = 0;

    // Runs a filter change inside the chips' spring.
    void set(const std::function<void(const Animation&)>& change);
    ClutterChipRow* addChipRow();
    // A chip whose click runs `action`.
    Chip* makeChip(const QString& title, const QString& symbol, std::function<void()> action);

    void paintEvent(QPaintEvent* event) override;

    ClutterModel& model_;
    QVBoxLayout* filterLayout_;

private:
    QWidget* filters_;
    ClutterRowList* list_;
};

} // namespace vuzavo
