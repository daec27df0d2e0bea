// The monitor's number formats, and the tray item's text (members of MonitorModel).

#include "VuzavoVuzeraz/Monitor/MonitorFormat.h"

#include "VuzavoVuzeraz/Monitor/MonitorModel.h"
#include "VuzavoVuzeraz/Monitor/ThermalFormat.h"
#include "VuzavoVuzeraz/Shell/ByteFormat.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace vuzavo {

namespace {

const QChar figureSpace(0x2007);
const QChar thinSpace(0x2009);
const QString down = QStringLiteral("\u2193");
const QString up = QStringLiteral(" \u2191");

} // namespace

// Gives nullopt when there is nothing to show: before the first sample, with the metric off, while
// network rates are not measured, or when no headline temperature exists.
std::optional<QString> MonitorModel::menuBarText(const QLocale& locale) const {
    if (!hasSample_) return std::nullopt;
    switch (metric_) {
    case MenuBarMetric::disk:
        return ByteFormat::string(snapshot_.disk.free, locale, ByteStyle::file);
    case MenuBarMetric::cpu:
        return percent(snapshot_.cpu.overall, locale);
    case MenuBarMetric::memory: {
        const auto& memory = snapshot_.memory;
        // A total of zero must not be divided by, and a used count above the total is held at 100
        // percent.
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

// Keeps a changing rate at a steady length: one decimal, no unit below KB, and the number padded
// on the left to five characters. 1,500 bytes per second gives two figure spaces, then 1.5 KB/s.
QString MonitorModel::steadyRate(double bytesPerSecond, const QLocale& locale) {
    double value = (bytesPerSecond > 0 ? bytesPerSecond : 0.0) / 1000; // a NaN counts as 0 too
    const char* unit = "KB";
    // The limit is 999.95, not 1000, because one decimal would round it to 1000.0, six characters
    // instead of five. So 999,960 bytes per second reads 1.0 MB/s.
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
        // Runs the real formatter, so this follows its layout: 9.99e8 becomes 999.0 MB/s, which
        // fills all five places.
        return down + steadyRate(9.99e8, locale) + up + steadyRate(9.99e8, locale);
    case MenuBarMetric::temperature:
        return ThermalFormat::degrees(100);
    case MenuBarMetric::off:
        break;
    }
    return std::nullopt;
}

namespace MonitorFormat {

namespace {

// Rounded to three significant digits, written with up to three of them and no trailing zeros.
QString significant(double value, const QLocale& locale) {
    if (value <= 0) return locale.toString(0);
    // Digits before the decimal point: 3 for 123, 1 for 1.536, 0 for 0.977. With 1.536 the scale
    // is 0.01, so it rounds to 1.54 and keeps two decimals.
    int digits = static_cast<int>(std::floor(std::log10(value))) + 1;
    double scale = std::pow(10.0, digits - 3);
    double rounded = std::round(value / scale) * scale;
    if (rounded >= std::pow(10.0, digits)) ++digits; // 0.9996 became 1.00
    int decimals = std::max(0, 3 - digits);
    QString text = locale.toString(rounded, 'f', decimals);
    // Without decimals the trailing zeros belong to the number, and stripping them would turn 100
    // into 1.
    if (decimals > 0) {
        const QString zero = locale.zeroDigit();
        while (text.endsWith(zero)) text.chop(zero.size());
        if (text.endsWith(locale.decimalPoint())) text.chop(locale.decimalPoint().size());
    }
    // compact leaves values this large only in terabytes: 1,234 TB is rounded to 1,230 and then
    // grouped.
    if (rounded >= 1000) text = locale.toString(static_cast<qlonglong>(rounded)); // grouped, as a count
    return text;
}

} // namespace

QString compact(std::int64_t bytes, bool binary, const QLocale& locale) {
    static constexpr std::array<const char*, 5> decimalUnits{"bytes", "KB", "MB", "GB", "TB"};
    static constexpr std::array<const char*, 5> binaryUnits{"bytes", "KiB", "MiB", "GiB", "TiB"};
    const auto& units = binary ? binaryUnits : decimalUnits;
    const std::int64_t count = std::max<std::int64_t>(bytes, 0);
    const double base = binary ? 1024 : 1000;
    double value = static_cast<double>(count);
    std::size_t unit = 0;
    // The limit is 1000 for binary steps too, so no byte count needs four digits: 1000 bytes give
    // 1000 / 1024, written 0.977 KiB.
    if (count >= 1000) {
        value /= base;
        unit = 1;
        // From 999.5 on, three digits would round to 1000, so the next unit takes over: 999,600
        // bytes become 0.9996 MB, written 1 MB.
        while (value >= 999.5 && unit < 4) {
            value /= base;
            ++unit;
        }
    }
    QString unitText = unit == 0 && count == 1 ? QStringLiteral("byte") : QString::fromLatin1(units[unit]);
    return significant(value, locale) + QLatin1Char(' ') + unitText;
}

QString rate(double bytesPerSecond, const QLocale& locale) {
    constexpr double largest = 9.2e18; // below the largest signed 64-bit count
    // Bounds the rate before the cast below, since converting a double outside the 64-bit range is
    // undefined. NaN and minus infinity become 0, plus infinity the largest value.
    double clean = std::isfinite(bytesPerSecond) ? std::clamp(bytesPerSecond, -largest, largest)
                                                 : (bytesPerSecond > 0 ? largest : 0.0);
    return compact(static_cast<std::int64_t>(std::round(clean)), false, locale) + QStringLiteral("/s");
}

} // namespace MonitorFormat

} // namespace vuzavo
