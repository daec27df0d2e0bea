#pragma once

#include "VuzavoVuzeraz/Monitor/Views/DetailPage.h"

namespace vuzavo {

// The battery page: charge, power flows and the battery's condition; on a machine without a
// battery its tiles read "–".
class BatteryDetail : public DetailPage {
    Q_OBJECT
public:
    explicit BatteryDetail(std::optional<double> hover = std::nullopt, QWidget* parent = nullptr);
    void setData(const DetailData& data) override;
    TimeChart* chargeChart() const { return charge_; }
    QWidget* powerCard() const { return powerCard_; }

private:
    TimeChart* charge_;
    TimeChart* power_;
    QWidget* powerCard_;
};

} // namespace vuzavo
