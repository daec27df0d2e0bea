#pragma once

#include "DaziruUninstall/Models.h"
#include "VuzavoVuzeraz/Shell/SelectionState.h"
#include "VuzavoVuzeraz/Shell/Views/PaintedList.h"

#include <functional>
#include <set>
#include <string>
#include <vector>

namespace vuzavo {

class AppsModel;
class Spinner;

// The collection area in orphans mode: progress while the orphan search runs (or before the first
// one has finished), a note when it found nothing, otherwise one card per group of leftovers
// whose application is gone: the group's mark, identifier and size over its items, largest
// first. Only the cards in view are drawn, so hundreds of groups scroll freely.
class OrphansList : public PaintedList {
    Q_OBJECT
public:
    static constexpr double headerHeight = 44;
    static constexpr double cardSpacing = 10;
    static constexpr double sidePadding = 24;
    static constexpr double cardPadding = 13;

    explicit OrphansList(AppsModel& model, QWidget* parent = nullptr);

    // The group's state: none (also for a group without items), all, or some of its items selected.
    static SelectionState state(const daziru::uninstall::OrphanGroup& group, const std::set<std::string>& selection);
    // Indices of the group's items, largest first, equal sizes in the group's order.
    static std::vector<std::size_t> orderedItems(const daziru::uninstall::OrphanGroup& group);
    static double cardHeight(const daziru::uninstall::OrphanGroup& group);

    enum class Shows { progress, empty, cards };
    Shows shows() const;

    // Where the card of group `index` and its parts lie, in the viewport's coordinates.
    QRectF cardRect(std::size_t index) const;
    QRectF markRect(std::size_t index) const;
    // The row of the item at `position` of the group's ordered items.
    QRectF rowRect(std::size_t index, std::size_t position) const;

    // How a row's reveal button shows an item; the file manager by default.
    void setRevealer(std::function<void(const std::string& path)> reveal) { reveal_ = std::move(reveal); }

    // Reads the model again.
    void refresh();

    QString toolTipAt(QPointF point) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void layoutCards();
    void placeStatus();
    // The group whose card holds the content y, or -1.
    int cardAt(double contentY) const;

    AppsModel& model_;
    std::vector<double> tops_; // content y of each card
    double contentHeight_ = 0;
    std::function<void(const std::string&)> reveal_;
    Spinner* spinner_;
};

} // namespace vuzavo
