/*
 * Derives what the thermal views show from one reading and the recorded history. The functions
 * keep no state and can be called in any order, but some feed each other: a fan card's limit is
 * the scale for a fan's fraction and drawing speed, and the fraction in turn picks the fan's
 * colour. Missing or non-finite values mostly end as an empty result or zero, so callers need few
 * checks of their own.
 */
#include "VuzavoVuzeraz/Monitor/ThermalReadings.h"

#include <QCollator>

#include <algorithm>
#include <array>
#include <cmath>

namespace vuzavo::ThermalReadings {

QString titleKey(ThermalGroup group) {
    switch (group) {
    case ThermalGroup::cpu:
        return QStringLiteral("monitor.cpu");
    case ThermalGroup::gpu:
        return QStringLiteral("monitor.gpu");
    case ThermalGroup::soc:
        return QStringLiteral("monitor.soc");
    case ThermalGroup::memory:
        return QStringLiteral("monitor.memory");
    case ThermalGroup::ssd:
        return QStringLiteral("monitor.groupSSD");
    case ThermalGroup::battery:
        return QStringLiteral("monitor.groupBattery");
    case ThermalGroup::ambient:
        return QStringLiteral("monitor.groupAmbient");
    case ThermalGroup::other:
        break;
    }
    return QStringLiteral("monitor.groupOther");
}

std::vector<ThermalGroup> readoutGroups(const ThermalData& thermal) {
    // The processor groups stay in the list even without sensors; at most one further group joins
    // them.
    std::vector<ThermalGroup> groups{ThermalGroup::cpu, ThermalGroup::gpu};
    static constexpr std::array third{ThermalGroup::soc,     ThermalGroup::ssd,     ThermalGroup::memory,
                                      ThermalGroup::battery, ThermalGroup::ambient, ThermalGroup::other};
    for (ThermalGroup group : third) {
        if (thermal.sensorsIn(group).empty()) continue;
        groups.push_back(group);
        break;
    }
    return groups;
}

namespace {

// Null depends on the group alone, not on the point, so one check covers a whole history. A
// non-null result can still point at an empty optional, meaning that this point has no value.
const std::optional<double>* field(const ThermalPoint& point, ThermalGroup group) {
    switch (group) {
    case ThermalGroup::cpu:
        return &point.cpu;
    case ThermalGroup::gpu:
        return &point.gpu;
    case ThermalGroup::soc:
        return &point.soc;
    default:
        return nullptr;
    }
}

} // namespace

std::optional<double> trend(const std::vector<ThermalPoint>& history, ThermalGroup group) {
    if (history.empty() || !field(history.back(), group)) return std::nullopt;
    const auto& newest = *field(history.back(), group);
    if (!newest) return std::nullopt;
    const double now = history.back().time;
    const ThermalPoint* reference = nullptr;
    // Walking back from the newest point finds the closest one that is old enough, which keeps the
    // trend recent however long the history is.
    for (auto it = history.rbegin(); it != history.rend(); ++it) {
        if (now - it->time >= 30 && *field(*it, group)) {
            reference = &*it;
            break;
        }
    }
    // This search cannot fail, since the newest point itself has a value. If it is the only one,
    // the span is 0 and the check below returns nothing.
    if (!reference) {
        for (const auto& point : history) {
            if (*field(point, group)) {
                reference = &point;
                break;
            }
        }
    }
    const double span = now - reference->time;
    if (span < 8) return std::nullopt;
    // A rise from 55 to 60 degrees over 30 s gives 5 / 30 * 60 = 10 degrees per minute.
    return (*newest - **field(*reference, group)) / span * 60;
}

double fanLimit(const std::vector<ThermalFan>& fans, const std::vector<ThermalPoint>& history) {
    double a = 0, b = 0;
    for (const auto& fan : fans)
        if (fan.maxRPM) a = std::max(a, *fan.maxRPM);
    for (const auto& point : history)
        for (double rpm : point.fans) b = std::max(b, rpm);
    // A top speed of 5800 gives 11.6 steps, rounded up to 12, so the axis ends at 6000. Without
    // fans or history it ends at 1000.
    return std::max(1000.0, std::ceil(std::max(a, b) / 500) * 500);
}

double cardLimit(const std::vector<ThermalFan>& fans) {
    double limit = 1;
    for (const auto& fan : fans) {
        if (fan.maxRPM) limit = std::max(limit, *fan.maxRPM);
        limit = std::max(limit, fan.rpm);
    }
    return limit;
}

double fanFraction(const ThermalFan& fan, double limit) {
    const double lo = fan.minRPM.value_or(0);
    const double hi = fan.maxRPM.value_or(limit);
    // The span is at least 1, so a maximum at or below the minimum cannot divide by zero or turn
    // the scale round. With 1200 to 5800 rpm, a fan at 3500 stands at 0.5.
    const double span = std::max(hi, lo + 1) - lo;
    const double f = (fan.rpm - lo) / span;
    return std::isfinite(f) ? std::clamp(f, 0.0, 1.0) : 0.0;
}

// The fraction is not clamped here; callers must pass 0...1, as fanFraction returns.
RGB fanColour(double f) { return {0.35 + 0.65 * f, 1 - 0.28 * f, 0.66 - 0.36 * f}; }

double glyphSpeed(double rpm, double limit) {
    // Written as a negated comparison so that NaN also counts as standing still.
    if (!(rpm >= 1)) return 0;
    return 0.25 + 2 * std::min(1.0, rpm / std::max(limit, 1.0));
}

RGB gpuColour(double load) {
    const double x = std::isfinite(load) ? std::clamp(load, 0.0, 1.0) : 0.0;
    return {0.22 + 0.78 * x, 0.92 - 0.60 * x, 1.0 - 0.20 * x};
}

std::vector<ThermalSensor> sortedByName(std::vector<ThermalSensor> sensors) {
    // The "C" locale's collation compares code points only; numbers still count by value there.
    const QLocale locale = QLocale().language() == QLocale::C ? QLocale(QLocale::English) : QLocale();
    QCollator collator(locale);
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // The collator can call differently spelled names equal, such as those differing only in case;
    // the stable sort keeps these from swapping places.
    std::stable_sort(sensors.begin(), sensors.end(), [&](const ThermalSensor& a, const ThermalSensor& b) {
        return collator.compare(QString::fromStdString(a.name), QString::fromStdString(b.name)) < 0;
    });
    return sensors;
}

} // namespace vuzavo::ThermalReadings
