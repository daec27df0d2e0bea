#pragma once

#include "VuzavoVuzeraz/Monitor/Views/MonitorCard.h"

namespace vuzavo {

class DiskRing;
class MonitorNote;
class MonitorValue;
struct DiskSample;

// The disk card: the used share as a ring, the free space and the volume's size (steps of 1000).
class DiskCard : public MonitorCard {
    Q_OBJECT
public:
    explicit DiskCard(QWidget* parent = nullptr);
    void set(const DiskSample& disk);

    // 1 - free / total within 0...1; 0 without a total.
    static double usedFraction(const DiskSample& disk);
    QString valueText() const;
    DiskRing* ring() const { return ring_; }

private:
    DiskRing* ring_;
    MonitorValue* value_;
    MonitorNote* note_;
};

} // namespace vuzavo
