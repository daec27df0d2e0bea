#pragma once

#include "VuzavoVuzeraz/Monitor/Views/DetailPage.h"

namespace vuzavo {

class CoreHeatmap;
class DetailCard;

// The processor page: load statistics, the user and system shares stacked, the per-core heat map.
class CPUDetail : public DetailPage {
    Q_OBJECT
public:
    // `thisMachine`: the heat map splits the cores as this machine's processor does; the
    // synthetic machine's processor has no split.
    explicit CPUDetail(std::optional<double> hover = std::nullopt, bool thisMachine = true, QWidget* parent = nullptr);
    void setData(const DetailData& data) override;

    TimeChart* chart() const { return chart_; }
    CoreHeatmap* heatmap() const { return heatmap_; }
    DetailCard* coresCard() const { return coresCard_; }

private:
    TimeChart* chart_;
    CoreHeatmap* heatmap_;
    DetailCard* coresCard_;
};

} // namespace vuzavo
