#pragma once

#include "VuzavoVuzeraz/Monitor/DetailPages.h"

#include <QWidget>

#include <vector>

class QHBoxLayout;

namespace vuzavo {

class DetailStat;

// The row of statistic tiles at the top of a detail page: equal shares of the width, a tile with
// a minimum width never narrower. Tiles come and go as the page's values ask.
class StatRow : public QWidget {
    Q_OBJECT
public:
    explicit StatRow(QWidget* parent = nullptr);
    void setTiles(const std::vector<DetailPages::Tile>& tiles);
    const std::vector<DetailStat*>& stats() const { return stats_; }

private:
    QHBoxLayout* layout_;
    std::vector<DetailStat*> stats_;
};

} // namespace vuzavo
