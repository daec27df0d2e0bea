/*
 * Fills the page's tiles and its one chart from what DetailPages::gpu works out of the data.
 */
#include "VuzavoVuzeraz/Monitor/Views/GPUDetail.h"

#include "VuzavoVuzeraz/Monitor/Views/DetailCard.h"
#include "VuzavoVuzeraz/Monitor/Views/StatRow.h"
#include "VuzavoVuzeraz/Monitor/Views/TimeChart.h"
#include "VuzavoVuzeraz/Shell/Views/Paint.h"

#include <QVBoxLayout>

namespace vuzavo {

GPUDetail::GPUDetail(std::optional<double> hover, QWidget* parent) : DetailPage(hover, parent) {
    chart_ = addChart();
}

void GPUDetail::setData(const DetailData& data) {
    auto page = DetailPages::gpu(data, live(data));
    stats()->setTiles(page.tiles);
    // The page is a local value and its tiles are already handed over, so the chart can be moved
    // out.
    chart_->setInput(std::move(page.chart));
}

} // namespace vuzavo
