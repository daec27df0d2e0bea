#pragma once

#include "VuzavoVuzeraz/Monitor/Views/MonitorCard.h"

#include <vector>

namespace vuzavo {

class CoreGrid;
class MonitorValue;
class Sparkline;
struct CPUSample;

// The processor card: the overall load, its history and one miniature history per core.
class CPUCard : public MonitorCard {
    Q_OBJECT
public:
    explicit CPUCard(QWidget* parent = nullptr);
    void set(const CPUSample& cpu, const std::vector<double>& history, const std::vector<std::vector<double>>& cores);

    QString valueText() const;

private:
    MonitorValue* value_;
    Sparkline* sparkline_;
    CoreGrid* grid_;
};

} // namespace vuzavo
