/*
 * Sets up the column every detail page shares, with the statistics row first, so that a page's
 * constructor only appends its cards in top to bottom order.
 */
#include "VuzavoVuzeraz/Monitor/Views/DetailPage.h"

#include "VuzavoVuzeraz/Monitor/MonitorModel.h"
#include "VuzavoVuzeraz/Monitor/Views/DetailCard.h"
#include "VuzavoVuzeraz/Monitor/Views/StatRow.h"
#include "VuzavoVuzeraz/Monitor/Views/TimeChart.h"
#include "VuzavoVuzeraz/Shell/Views/Paint.h"

#include <QVBoxLayout>

namespace vuzavo {

DetailPage::DetailPage(std::optional<double> hover, QWidget* parent)
    : QWidget(parent), hover_(hover), column_(new QVBoxLayout(this)), stats_(new StatRow) {
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(10);
    column_->addWidget(stats_);
}

DetailPages::Live DetailPage::live(const DetailData& data) {
    if (!data.model) return {};
    // These are pointers into the model, valid only while the model lives.
    return {&data.model->snapshot(), &data.model->thermal(), &data.model->session(), data.model->synthetic()};
}

TimeChart* DetailPage::addChart(const QString& titleKey, const QString& symbol, int stretch) {
    auto* chart = new TimeChart(hover_);
    // The card takes the chart over, so the returned pointer is only for feeding it.
    column_->addWidget(new DetailCard(titleKey, symbol, paint::colour(Theme::cyan), chart), stretch);
    return chart;
}

} // namespace vuzavo
