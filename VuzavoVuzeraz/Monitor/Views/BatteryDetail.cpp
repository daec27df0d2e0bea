/*
 * Builds a page with a charge chart and a power card, then refills both and the tiles from each
 * new set of data. The widgets are created once and reused.
 */
#include "VuzavoVuzeraz/Monitor/Views/BatteryDetail.h"

#include "VuzavoVuzeraz/Monitor/Views/DetailCard.h"
#include "VuzavoVuzeraz/Monitor/Views/StatRow.h"
#include "VuzavoVuzeraz/Monitor/Views/TimeChart.h"
#include "VuzavoVuzeraz/Shell/Views/Paint.h"

#include <QVBoxLayout>

namespace vuzavo {

BatteryDetail::BatteryDetail(std::optional<double> hover, QWidget* parent) : DetailPage(hover, parent) {
    charge_ = addChart();
    power_ = new TimeChart(hover);
    powerCard_ = new DetailCard(QStringLiteral("monitor.power"), QStringLiteral("bolt.fill"), paint::colour(Theme::amber), power_);
    powerCard_->setFixedHeight(190);
    // Stays hidden until setData receives data with a power section.
    powerCard_->hide();
    column()->addWidget(powerCard_);
}

void BatteryDetail::setData(const DetailData& data) {
    auto page = DetailPages::battery(data, live(data));
    stats()->setTiles(page.tiles);
    charge_->setInput(std::move(page.charge));
    powerCard_->setVisible(page.power.has_value());
    // Without a power section the hidden chart keeps its previous input.
    if (page.power) power_->setInput(std::move(*page.power));
}

} // namespace vuzavo
