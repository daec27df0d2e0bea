#pragma once

#include "VuzavoVuzeraz/Monitor/Views/MonitorCard.h"

#include <optional>
#include <string>
#include <vector>

namespace vuzavo {

class Sparkline;

// The graphics processor: its load as a ring, its name and temperature, and the load's history.
class GPUCard : public MonitorCard {
    Q_OBJECT
public:
    explicit GPUCard(QWidget* parent = nullptr);
    void set(double load, std::optional<std::string> name, std::optional<double> celsius, std::vector<double> history);

    // The ring's share of the circle: the load within 0.012...1.
    static double arcFraction(double load);

private:
    class Ring;
    class Title;
    Ring* ring_;
    Title* title_;
    Sparkline* sparkline_;
};

} // namespace vuzavo
