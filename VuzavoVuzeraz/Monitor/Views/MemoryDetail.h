#pragma once

#include "VuzavoVuzeraz/Monitor/Views/DetailPage.h"

namespace vuzavo {

class DetailCard;
class PaintedWidget;
class StateStrip;

// The memory page: the kinds of memory stacked over the total, swap where the machine has it,
// and the pressure level of the made-up machine.
class MemoryDetail : public DetailPage {
    Q_OBJECT
public:
    explicit MemoryDetail(std::optional<double> hover = std::nullopt, QWidget* parent = nullptr);
    void setData(const DetailData& data) override;

    TimeChart* chart() const { return chart_; }
    TimeChart* swapChart() const { return swap_; }
    const DetailPages::Memory& shown() const { return shown_; }

private:
    TimeChart* chart_;
    TimeChart* swap_;
    DetailCard* swapCard_;
    DetailCard* pressureCard_;
    QWidget* bottomRow_;
    PaintedWidget* pressure_;
    StateStrip* strip_;
    PaintedWidget* labels_;
    DetailPages::Memory shown_;
};

} // namespace vuzavo
