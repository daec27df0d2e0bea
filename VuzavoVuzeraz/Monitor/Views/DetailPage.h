#pragma once

#include "VuzavoVuzeraz/Monitor/DetailData.h"
#include "VuzavoVuzeraz/Monitor/DetailPages.h"

#include <QWidget>

#include <optional>

class QVBoxLayout;

namespace vuzavo {

class StatRow;
class TimeChart;

// A page of the detail window: a statistics row over its cards, laid out top to bottom 10 points
// apart. Each new sample (or range) hands it the cut histories once.
class DetailPage : public QWidget {
    Q_OBJECT
public:
    // `hover`: where every chart of the page starts its crosshair (the launch hook's preset).
    explicit DetailPage(std::optional<double> hover, QWidget* parent = nullptr);
    virtual void setData(const DetailData& data) = 0;

    StatRow* stats() const { return stats_; }
    // The live readings of the data's model (none without a model).
    static DetailPages::Live live(const DetailData& data);

protected:
    QVBoxLayout* column() const { return column_; }
    // A chart with the window's hover preset, inside a card of its own added to `layout`.
    TimeChart* addChart(const QString& titleKey = {}, const QString& symbol = {}, int stretch = 1);

private:
    std::optional<double> hover_;
    QVBoxLayout* column_;
    StatRow* stats_;
};

} // namespace vuzavo
