#pragma once

#include "VuzavoVuzeraz/Monitor/Views/DetailPage.h"

namespace vuzavo {

class DetailCard;
class DetailRows;

// The network page: downloads above and uploads below the zero line, their means and peaks, the
// session's totals and the interfaces with their rates now.
class NetworkDetail : public DetailPage {
    Q_OBJECT
public:
    explicit NetworkDetail(std::optional<double> hover = std::nullopt, QWidget* parent = nullptr);
    void setData(const DetailData& data) override;

    TimeChart* chart() const { return chart_; }
    DetailCard* interfacesCard() const { return card_; }
    const DetailPages::Network& shown() const { return shown_; }

private:
    TimeChart* chart_;
    DetailCard* card_;
    DetailRows* list_;
    DetailPages::Network shown_;
};

} // namespace vuzavo
