#pragma once

#include "DaziruClutter/DownloadsReviewer.h"
#include "VuzavoVuzeraz/Clutter/Views/ClutterListTab.h"

#include <vector>

namespace vuzavo {

class Chip;

// The downloads tab: kind and age chips and the order chip over the items of the Downloads
// folder, each row with its installer and cloud badges, kind and added date.
class ClutterDownloadsTab : public ClutterItemsTab<daziru::clutter::DownloadItem> {
    Q_OBJECT
public:
    explicit ClutterDownloadsTab(ClutterModel& model, QWidget* parent = nullptr);

    ChipRow* kindChips() const { return kinds_.row; }
    ChipRow* ageChips() const { return ages_; }
    Chip* sortChip() const { return sort_; }

    // "Folder", or the kind's label, then " · added ... ago" when the added date is known.
    static QString detailLine(const daziru::clutter::DownloadItem& item);

protected:
    const std::vector<daziru::clutter::DownloadItem>& visibleItems() const override;
    void updateFilters() override;

    const std::string& path(std::size_t index) const override { return (*visible_)[index].url; }
    void paintSecond(std::size_t index, QPainter& painter, const QRectF& rect) const override;

private:
    KindChips kinds_;
    ChipRow* ages_;
    Chip* sort_ = nullptr;
};

} // namespace vuzavo
