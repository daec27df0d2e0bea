/*
 * Paints a battery summary as one fixed-height row. Setting a changed sample stores it, renews the
 * accessibility texts and requests a repaint; painting then derives symbol, colour and state text
 * from the stored sample. The optional facts are laid out from the right edge, and the headline is
 * given the space that remains.
 */
#include "VuzavoVuzeraz/Monitor/Views/BatteryRow.h"

#include "VuzavoVuzeraz/Monitor/MonitorModel.h"
#include "VuzavoVuzeraz/Monitor/Views/MonitorCard.h"
#include "VuzavoVuzeraz/Monitor/Views/MonitorRow.h"
#include "VuzavoVuzeraz/Shell/Texts.h"
#include "VuzavoVuzeraz/Shell/Views/Paint.h"

#include <QLocale>
#include <QPainter>

namespace vuzavo {

BatteryRow::BatteryRow(QWidget* parent) : QWidget(parent) {
    setFixedHeight(fixedHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

RGB BatteryRow::tint(const BatterySample& battery) {
    // The warning colour needs both a charge of 19 percent or less and no external power.
    return battery.percent > 19 || battery.isPluggedIn ? Theme::cyan : Theme::magenta;
}

QString BatteryRow::symbol(const BatterySample& battery) {
    // Charging is tested first, so the bolt symbol appears at any level.
    if (battery.isCharging) return QStringLiteral("battery.100percent.bolt");
    // The limits pick the nearest quarter: 12 percent shows as empty, 13 as 25 percent, 87 as 75
    // and 88 as full.
    if (battery.percent < 13) return QStringLiteral("battery.0percent");
    if (battery.percent < 38) return QStringLiteral("battery.25percent");
    if (battery.percent < 63) return QStringLiteral("battery.50percent");
    if (battery.percent < 88) return QStringLiteral("battery.75percent");
    return QStringLiteral("battery.100percent");
}

QString BatteryRow::stateKey(const BatterySample& battery) {
    // Charging goes before plugged in because a battery can be both, and the more specific state
    // should be named.
    if (battery.isCharging) return QStringLiteral("monitor.charging");
    if (battery.isPluggedIn) return QStringLiteral("monitor.pluggedIn");
    return QStringLiteral("monitor.onBattery");
}

void BatteryRow::set(const BatterySample& battery) {
    // An unchanged sample costs neither new accessibility texts nor a repaint.
    if (battery == battery_) return;
    battery_ = battery;
    setAccessibleName(text(QStringLiteral("monitor.groupBattery")));
    // The percentage is divided because MonitorModel::percent is given fractions, as with the
    // health value below: 45 becomes 0.45.
    setAccessibleDescription(MonitorModel::percent(battery.percent / 100.0) + QStringLiteral(", ") +
                             text(stateKey(battery)));
    update();
}

void BatteryRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    MonitorCard::paintSurface(p, QRectF(rect()));
    const double h = height();
    const QString name = symbol(battery_);
    MonitorRow::paintSymbol(p, h, name, paint::colour(tint(battery_)), QStringLiteral("battery|") + name);

    // The caption's tracking.
    constexpr double tracking = 2.4;
    // This edge moves left as facts are painted, each followed by a gap of 10. Health comes first
    // and so stands rightmost; an absent fact takes no space.
    double right = width() - 11.0;
    if (battery_.health)
        right = MonitorRow::paintFact(p, right, h, QStringLiteral("monitor.health"), MonitorModel::percent(*battery_.health),
                                      tracking) - 10;
    if (battery_.cycleCount)
        right = MonitorRow::paintFact(p, right, h, QStringLiteral("monitor.cycles"),
                                      QLocale().toString(*battery_.cycleCount), tracking) - 10;
    MonitorRow::paintHeadline(p, right, h, MonitorModel::percent(battery_.percent / 100.0), text(stateKey(battery_)));
}

} // namespace vuzavo
