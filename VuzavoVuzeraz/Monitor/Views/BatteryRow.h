#pragma once

#include "VuzavoVuzeraz/Monitor/SystemSampler.h"
#include "VuzavoVuzeraz/Shell/Theme.h"

#include <QWidget>

namespace vuzavo {

// The battery strip: a battery symbol in the state's tint, the charge and its state, and the
// cycle count and health where the battery reports them. 52 points high.
class BatteryRow : public QWidget {
    Q_OBJECT
public:
    static constexpr int fixedHeight = 52;

    explicit BatteryRow(QWidget* parent = nullptr);
    void set(const BatterySample& battery);
    const BatterySample& battery() const { return battery_; }

    // Magenta at 19 % or less on battery, cyan otherwise.
    static RGB tint(const BatterySample& battery);
    static QString symbol(const BatterySample& battery);
    static QString stateKey(const BatterySample& battery);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    BatterySample battery_;
};

} // namespace vuzavo
