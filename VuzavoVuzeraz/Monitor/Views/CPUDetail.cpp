/*
 * Fills the processor page: a chart, and a card holding the per-core heat map. Each setData() call
 * has DetailPages::cpu work out the whole page as one value, then hands its parts to widgets that
 * live as long as the page does.
 */
#include "VuzavoVuzeraz/Monitor/Views/CPUDetail.h"

#include "VuzavoVuzeraz/Monitor/SystemSampler.h"
#include "VuzavoVuzeraz/Monitor/Views/CoreHeatmap.h"
#include "VuzavoVuzeraz/Monitor/Views/DetailCard.h"
#include "VuzavoVuzeraz/Monitor/Views/StatRow.h"
#include "VuzavoVuzeraz/Monitor/Views/TimeChart.h"
#include "VuzavoVuzeraz/Shell/Views/Paint.h"

#include <QVBoxLayout>

namespace vuzavo {

CPUDetail::CPUDetail(std::optional<double> hover, bool thisMachine, QWidget* parent) : DetailPage(hover, parent) {
    chart_ = addChart();
    heatmap_ = thisMachine ? new CoreHeatmap(CPULayout::efficiencyCores(), CPULayout::performanceCores())
                           : new CoreHeatmap();
    coresCard_ = new DetailCard(QStringLiteral("monitor.cores"), QStringLiteral("square.grid.3x3.fill"),
                                paint::colour(Theme::cyan), heatmap_);
    // This height holds only until the first setData(), which sets the one worked out for the
    // page.
    coresCard_->setFixedHeight(110);
    column()->addWidget(coresCard_);
}

void CPUDetail::setData(const DetailData& data) {
    auto page = DetailPages::cpu(data, live(data));
    stats()->setTiles(page.tiles);
    chart_->setInput(std::move(page.chart));
    heatmap_->setSamples(std::move(page.heat), data.range);
    coresCard_->setFixedHeight(int(page.coresHeight));
}

} // namespace vuzavo
