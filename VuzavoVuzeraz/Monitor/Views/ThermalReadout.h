#pragma once

#include "VuzavoVuzeraz/Shell/Theme.h"

#include <QWidget>

#include <optional>

namespace vuzavo {

// One temperature tile: the group's title, its value glowing in its heat, the trend in degrees a
// minute, the peak, and a heat gauge at the side. 98 points high.
class ThermalReadout : public QWidget {
    Q_OBJECT
public:
    static constexpr int fixedHeight = 98;

    explicit ThermalReadout(const QString& titleKey, QWidget* parent = nullptr);
    void set(std::optional<double> value, std::optional<double> peak, std::optional<double> trend);

    // How a trend reads: its symbol, colour and text ("+0.4 °C/min"); a single space without one.
    struct TrendLook {
        QString symbol;
        RGB colour;
        double opacity = 1;
        QString text;
        bool glows = false;
    };
    static TrendLook trendLook(std::optional<double> trend);
    static QString peakText(std::optional<double> peak);
    QString valueText() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString titleKey_;
    std::optional<double> value_, peak_, trend_;
};

} // namespace vuzavo
