#pragma once

#include "DaziruClutter/FileKind.h"
#include "VuzavoVuzeraz/Clutter/Views/ClutterRowList.h"

#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QVBoxLayout;
class QColor;

namespace vuzavo {

struct Animation;
enum class ClutterAgeFilter : int;
enum class ClutterTab;
class Chip;
class ChipRow;
class ClutterModel;

// What the large-files and downloads tabs share: a filter block over a list of row frames that
// paints only the rows in view, or, with no results, the empty seal in the list, which stays a
// stop with its ring as every list is (the tab paints the failure text when its finder failed).
// Subclasses fill the chips and say what the rows show.
class ClutterListTab : public QWidget, protected ClutterRowList::Rows {
    Q_OBJECT
public:
    ClutterListTab(ClutterModel& model, ClutterTab tab, QWidget* parent = nullptr);

    enum class Shows { empty, failed, list };
    Shows shows() const;
    ClutterRowList* list() const { return list_; }
    QWidget* filters() const { return filters_; }

    // Reads the model again.
    void refresh();

protected:
    // The tab's results, and whether the finder behind them failed.
    bool hasResults() const;
    bool failed() const;
    bool nothingFound() const override { return !hasResults(); }
    // Takes the visible rows from the model.
    virtual void readRows() = 0;
    // Brings the chips in line with the model.
    virtual void updateFilters() = 0;

    // Runs a filter change inside the chips' spring.
    void set(const std::function<void(const Animation&)>& change);
    ChipRow* addChipRow();
    // A chip whose click runs `action`.
    Chip* makeChip(const QString& title, const QString& symbol, std::function<void()> action);
    // The six age chips at the end of the row; each sets its filter through `setAge`.
    void addAgeChips(ChipRow* row, std::function<void(ClutterAgeFilter, const Animation&)> setAge);
    // Marks the age chip of `age` (the row's first six items) as selected.
    static void selectAge(ChipRow* row, ClutterAgeFilter age);
    // The all-kinds chip and one chip per kind present; rebuilt only when the kinds change.
    struct KindChips {
        ChipRow* row = nullptr;
        std::vector<daziru::clutter::FileKind> shown;
        bool built = false;
    };
    void updateKindChips(KindChips& chips, const std::vector<daziru::clutter::FileKind>& kinds,
                         std::optional<daziru::clutter::FileKind> current,
                         std::function<void(std::optional<daziru::clutter::FileKind>, const Animation&)> setKind);
    // Paints a badge at x, centred on the line; returns where the next one starts.
    static double paintBadge(QPainter& painter, double x, double centerY, const QString& key, const QColor& tint,
                             const QString& symbol);

    void paintEvent(QPaintEvent* event) override;

    ClutterModel& model_;
    ClutterTab tab_;
    QVBoxLayout* filterLayout_;

private:
    QWidget* filters_;
    ClutterRowList* list_;
    std::optional<Shows> shown_; // at the last refresh
};

// A list tab over one kind of item: the rows are the model's visible list of the tab (kept by the
// model, not copied), read again on every change; the subclass names the list and paints what its
// rows say.
template <typename Item>
class ClutterItemsTab : public ClutterListTab {
public:
    using ClutterListTab::ClutterListTab;

    const std::vector<Item>& rows() const { return *visible_; }

protected:
    virtual const std::vector<Item>& visibleItems() const = 0;

    void readRows() override { visible_ = hasResults() ? &visibleItems() : &none_; }
    std::size_t count() const override { return visible_->size(); }
    std::int64_t size(std::size_t index) const override { return (*visible_)[index].allocatedSize; }

    const std::vector<Item>* visible_ = &none_;

private:
    const std::vector<Item> none_{};
};

} // namespace vuzavo
