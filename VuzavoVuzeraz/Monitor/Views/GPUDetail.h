#pragma once

#include "VuzavoVuzeraz/Monitor/Views/DetailPage.h"

namespace vuzavo {

// The graphics processor page: its load now, on average and at its peak, its temperature on a
// right axis of 0 to 120 °C where the driver reports one, and its name.
class GPUDetail : public DetailPage {
    Q_OBJECT
public:
    explicit GPUDetail(std::optional<double> hover = std::nullopt, QWidget* parent = nullptr);
    void setData(const DetailData& data) override;
    TimeChart* chart() const { return chart_; }

private:
    TimeChart* chart_;
};

} // namespace vuzavo
