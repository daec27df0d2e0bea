// The tray item's text and the monitor's number formats (members of MonitorModel).

#include "VuzavoVuzeraz/Monitor/MonitorModel.h"
#include "VuzavoVuzeraz/Monitor/ThermalFormat.h"
#include "VuzavoVuzeraz/Shell/ByteFormat.h"

#include <algorithm>

namespace vuzavo {

namespace {

const QChar figureSpace(0x2007);
const QChar thinSpace(0x2009);
const QString down = QStringLiteral("\u2193");
const QString up = QStringLiteral(" \u2191");

} // namespace

std::optional<QString> MonitorModel::menuBarText(const QLocale& locale) const {
    if (!hasSample_) return std::nullopt;
    switch (metric_) {
    case MenuBarMetric::disk:
        return ByteFormat::string(snapshot_.disk.free, locale, ByteStyle::file);
    case MenuBarMetric::cpu:
        return percent(snapshot_.cpu.overall, locale);
    case MenuBarMetric::memory: {
        const auto& memory = snapshot_.memory;
        double used = memory.total == 0 ? 0
                                        : std::min(1.0, static_cast<double>(memory.used) / static_cast<double>(memory.total));
        return percent(used, locale);
    }
    case MenuBarMetric::network:
        if (!snapshot_.network.measured) return std::nullopt;
        return down + steadyRate(snapshot_.network.down, locale) + up + steadyRate(snapshot_.network.up, locale);
    case MenuBarMetric::temperature:
        if (auto headline = thermal_.headline()) return ThermalFormat::degrees(*headline);
        return std::nullopt;
    case MenuBarMetric::off:
        break;
    }
    return std::nullopt;
}

QString MonitorModel::percent(double fraction, const QLocale& locale) {
    return locale.toString(fraction * 100, 'f', 0) + locale.percent();
}

QString MonitorModel::steadyRate(double bytesPerSecond, const QLocale& locale) {
    double value = (bytesPerSecond > 0 ? bytesPerSecond : 0.0) / 1000; // a NaN counts as 0 too
    const char* unit = "KB";
    if (value >= 999.95) {
        value /= 1000;
        unit = "MB";
        if (value >= 999.95) {
            value /= 1000;
            unit = "GB";
        }
    }
    QString number = locale.toString(value, 'f', 1);
    QString padding(std::max<qsizetype>(0, 5 - number.size()), figureSpace);
    return padding + number + thinSpace + QLatin1String(unit) + QStringLiteral("/s");
}

std::optional<QString> MonitorModel::widestText(MenuBarMetric metric, const QLocale& locale) {
    switch (metric) {
    case MenuBarMetric::disk:
        return QStringLiteral("999,99 GB");
    case MenuBarMetric::cpu:
    case MenuBarMetric::memory:
        return QStringLiteral("100 %");
    case MenuBarMetric::network:
        return down + steadyRate(9.99e8, locale) + up + steadyRate(9.99e8, locale);
    case MenuBarMetric::temperature:
        return ThermalFormat::degrees(100);
    case MenuBarMetric::off:
        break;
    }
    return std::nullopt;
}

} // namespace vuzavo
