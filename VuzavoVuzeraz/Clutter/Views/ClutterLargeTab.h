#pragma once

#include "DaziruClutter/LargeOldFileFinder.h"
#include "VuzavoVuzeraz/Clutter/Views/ClutterListTab.h"

#include <optional>
#include <vector>

namespace vuzavo {

class SearchField;

// The large-files tab: search field, kind, size and age chips over the large and old files, each
// row with its reasons, folder and last use.
class ClutterLargeTab : public ClutterItemsTab<daziru::clutter::ClutterFile> {
    Q_OBJECT
public:
    explicit ClutterLargeTab(ClutterModel& model, QWidget* parent = nullptr);

    SearchField* search() const { return search_; }
    ChipRow* kindChips() const { return kinds_.row; }
    ChipRow* sizeChips() const { return sizes_; }
    ChipRow* ageChips() const { return ages_; }

    // What a row says of its last use: "opened ... ago", or "never opened" over the change date.
    static QStringList usageLines(const daziru::clutter::ClutterFile& file);

protected:
    const std::vector<daziru::clutter::ClutterFile>& visibleItems() const override;
    void updateFilters() override;

    const std::string& path(std::size_t index) const override { return (*visible_)[index].path; }
    // By length, as the size chips and the large test measure it; a file that takes much less
    // (a sparse one) says so under the figure.
    std::int64_t size(std::size_t index) const override { return (*visible_)[index].logicalSize; }
    QString sizeNote(std::size_t index) const override;
    void paintSecond(std::size_t index, QPainter& painter, const QRectF& rect) const override;
    double trailingWidth(std::size_t index) const override;
    void paintTrailing(std::size_t index, QPainter& painter, const QRectF& rect) const override;

private:
    SearchField* search_;
    KindChips kinds_;
    ChipRow* sizes_;
    ChipRow* ages_;
};

} // namespace vuzavo
