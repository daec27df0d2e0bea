/*
 * Keeps a row of tiles in step with a list: setTiles trims or appends widgets at the end until the
 * counts match, then refills them in place, so tiles that are still needed are reused.
 */
#include "VuzavoVuzeraz/Monitor/Views/StatRow.h"

#include "VuzavoVuzeraz/Monitor/Views/DetailStat.h"
#include "VuzavoVuzeraz/Shell/Views/Paint.h"

#include <QHBoxLayout>

namespace vuzavo {

StatRow::StatRow(QWidget* parent) : QWidget(parent), layout_(new QHBoxLayout(this)) {
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(8);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(DetailStat::tileHeight);
}

void StatRow::setTiles(const std::vector<DetailPages::Tile>& tiles) {
    while (stats_.size() > tiles.size()) {
        // Deleting the widget also takes it out of the layout, so just the stored pointer is left
        // to drop.
        delete stats_.back();
        stats_.pop_back();
    }
    while (stats_.size() < tiles.size()) {
        auto* stat = new DetailStat(this);
        layout_->addWidget(stat, 1);
        stats_.push_back(stat);
    }
    for (std::size_t index = 0; index < tiles.size(); ++index) {
        const auto& tile = tiles[index];
        stats_[index]->setMinimumWidth(int(tile.minimumWidth));
        stats_[index]->set(tile.title, tile.value, tile.note, paint::colour(tile.tint.rgb, tile.tint.opacity));
    }
}

} // namespace vuzavo
