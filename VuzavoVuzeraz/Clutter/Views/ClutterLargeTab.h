#pragma once

#include "DaziruClutter/LargeOldFileFinder.h"
#include "VuzavoVuzeraz/Clutter/Views/ClutterListTab.h"

#include <optional>
#include <vector>

namespace vuzavo {

class SearchField;

// The large-files tab: search field, kind, size and age chips over the large and old files, each
// row with its reasons, folder and last use.
class ClutterLargeTab : public ClutterListTab {
    Q_OBJECT
public:
    explicit ClutterLargeTab(ClutterModel& model, QWidget* parent = nullptr);

    SearchField* search() const { return search_; }
    ClutterChipRow* kindChips() const { return kinds_.row; }
    ClutterChipRow* sizeChips() const { return sizes_; }
    ClutterChipRow* ageChips() const { return ages_; }
    const std::vector<daziru::clutter::ClutterFile>& rows() const { return visible_; }

    // What a row says of its last use: "opened ... ago", or "never opened" over the change date.
    static QStringList usageLines(const daziru::clutter::ClutterFile& file);

protected:
    bool hasResults() const override;
    bool failed() const override;
    void readRows() override;
    void updateFilters() override;

    std::size_t count() const override { return visible_.size(); }
    const std::string& path(std::size_t index) const override { return visible_[index].path; }
    std::int64_t size(std::size_t index) const override { return visible_[index].allocatedSize; }
    void paintSecond(std::size_t index, QPainter& painter, const QRectF& rect) const override;
    double trailingWidth(std::size_t index) const override;
    void paintTrailing(std::size_t index, QPainter& painter, const QRectF& rect) const override;

private:
    SearchField* search_;
    KindChips kinds_;
    ClutterChipRow* sizes_;
    ClutterChipRow* ages_;
    std::vector<daziru::clutter::ClutterFile> visible_;
};

} // namespace vuzavo
