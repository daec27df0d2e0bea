#pragma once

#include "VuzavoVuzeraz/Monitor/Views/MonitorCard.h"
#include "VuzavoVuzeraz/Shell/Theme.h"

namespace vuzavo {

class Badge;
class MeterBar;
class MonitorNote;
class MonitorValue;
struct MemorySample;
enum class MemoryPressure;

// The memory card: used memory in binary steps, the total and swap, a meter and the pressure.
class MemoryCard : public MonitorCard {
    Q_OBJECT
public:
    explicit MemoryCard(QWidget* parent = nullptr);
    void set(const MemorySample& memory);

    static RGB pressureTint(MemoryPressure pressure);
    static QString pressureKey(MemoryPressure pressure);
    // used / total, at most 1; 0 without a total.
    static double usedFraction(const MemorySample& memory);
    static QString note(const MemorySample& memory);

    QString valueText() const;
    double meterFraction() const;

private:
    MonitorValue* value_;
    MonitorNote* note_;
    MeterBar* meter_;
    Badge* badge_;
};

} // namespace vuzavo
