#pragma once

#include "VuzavoVuzeraz/Applications/AppsModel.h"

#include <QWidget>

#include <vector>

class QAbstractButton;
class QHBoxLayout;

namespace vuzavo {

class ChipRow;

class Chip;
class SearchField;
class ValueLabel;

// The toolbar over the collection: the applications and orphans chips with the count line; in
// applications mode also the search field, the grid / list toggle, one chip per filter and the
// sort chip that moves on to the next order.
class AppsToolbar : public QWidget {
    Q_OBJECT
public:
    explicit AppsToolbar(AppsModel& model, QWidget* parent = nullptr);

    // The key of a filter's chip and of a sort order's chip.
    static QString filterKey(AppFilter filter);
    static QString sortKey(AppSort sort);
    // The order after `sort`, wrapping to the first.
    static AppSort nextSort(AppSort sort);

    Chip* appsChip() const { return apps_; }
    Chip* orphansChip() const { return orphans_; }
    Chip* filterChip(AppFilter filter) const;
    Chip* sortChip() const { return sort_; }
    SearchField* searchField() const { return search_; }
    QAbstractButton* gridButton() const { return grid_; }
    QAbstractButton* listButton() const { return list_; }
    QString countText() const;

    void refresh();
    // Whether the orphans chip stands on a line below the applications chip.
    bool isWrapped() const;
    // The height the toolbar needs at `width`, its chips wrapped for that width.
    int heightFor(int width);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void wrapModes();
    void wrapModes(int width);

    AppsModel& model_;
    Chip* apps_;
    Chip* orphans_;
    ValueLabel* count_;
    QHBoxLayout* modeRow_;
    QHBoxLayout* wrapRow_;
    QWidget* searchRow_;
    SearchField* search_;
    QAbstractButton* grid_;
    QAbstractButton* list_;
    ChipRow* chipRow_; // scrolls sideways when the column is narrower than its chips
    std::vector<Chip*> filters_;
    Chip* sort_;
};

} // namespace vuzavo
