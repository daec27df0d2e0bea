/*
 * Turns byte counts into a short number and a unit, in decimal steps of 1000 or, in memory style,
 * binary steps of 1024. The overloads without a locale use the default one and pass on to those
 * that do the work, and string() joins what parts() returns. parts() picks the unit by size,
 * rounds, and moves up once more if rounding reached the next unit.
 */
#include "VuzavoVuzeraz/Shell/ByteFormat.h"

#include <array>
#include <cmath>
#include <limits>

namespace vuzavo {

namespace {

constexpr std::array<const char*, 7> decimalUnits{"bytes", "KB", "MB", "GB", "TB", "PB", "EB"};
constexpr std::array<const char*, 7> binaryUnits{"bytes", "KiB", "MiB", "GiB", "TiB", "PiB", "EiB"};
// Indexed by unit like the two name tables: whole bytes and KB, one digit for MB, two from GB on.
constexpr std::array<int, 7> fractionDigits{0, 0, 1, 2, 2, 2, 2};

// Drops trailing zeros of the fraction, and the decimal separator when nothing is left.
QString trimFraction(QString text, const QLocale& locale) {
    const QString point = locale.decimalPoint();
    const int at = text.lastIndexOf(point);
    // Without a separator the zeros belong to the whole number, so 100 stays 100.
    if (at < 0) {
        return text;
    }
    const QString zero = locale.zeroDigit();
    // Stops at the separator: 1.50 becomes 1.5, and 2.00 becomes 2. with the separator dropped
    // next.
    while (text.endsWith(zero) && text.size() > at + point.size()) {
        text.chop(zero.size());
    }
    if (text.size() == at + point.size()) {
        text.chop(point.size());
    }
    return text;
}

} // namespace

ByteParts ByteFormat::parts(std::int64_t bytes, ByteStyle style) { return parts(bytes, QLocale(), style); }

ByteParts ByteFormat::parts(std::int64_t bytes, const QLocale& locale, ByteStyle style) {
    const double base = style == ByteStyle::memory ? 1024.0 : 1000.0;
    const auto& unitNames = style == ByteStyle::memory ? binaryUnits : decimalUnits;
    const bool negative = bytes < 0;
    // The magnitude as unsigned, so the most negative count does not overflow.
    const std::uint64_t magnitude = negative ? std::uint64_t(0) - std::uint64_t(bytes) : std::uint64_t(bytes);
    const QString sign = negative ? locale.negativeSign() : QString();

    // Below one unit step the count is exact and needs no rounding.
    if (double(magnitude) < base) {
        return {sign + locale.toString(qulonglong(magnitude)),
                magnitude == 1 ? QStringLiteral("byte") : QStringLiteral("bytes")};
    }

    std::size_t unit = 1;
    double divisor = base;
    // Climbs to the largest unit that fits: 1,500,000 ends at MB with a divisor of 1,000,000 and
    // is shown as 1.5.
    while (unit + 1 < unitNames.size() && double(magnitude) >= divisor * base) {
        ++unit;
        divisor *= base;
    }
    double value = 0;
    // Rounds again after each step up, since the next unit may have other digits. 999,500 bytes
    // round to 1000 KB, then to 1 MB. EB has no successor, so the loop ends there.
    for (;;) {
        const double scale = std::pow(10.0, fractionDigits[unit]);
        value = std::round(double(magnitude) / divisor * scale) / scale;
        // 999.96 MB rounds to 1000 MB: that is 1 GB (in memory style from 1024 MB on).
        if (value >= base && unit + 1 < unitNames.size()) {
            ++unit;
            divisor *= base;
            continue;
        }
        break;
    }
    QString number = trimFraction(locale.toString(value, 'f', fractionDigits[unit]), locale);
    return {sign + number, QString::fromLatin1(unitNames[unit])};
}

QString ByteFormat::string(std::int64_t bytes, ByteStyle style) { return string(bytes, QLocale(), style); }

QString ByteFormat::string(std::int64_t bytes, const QLocale& locale, ByteStyle style) {
    const ByteParts p = parts(bytes, locale, style);
    return p.number + QLatin1Char(' ') + p.unit;
}

std::int64_t ByteFormat::capped(std::uint64_t bytes) {
    // Compared as unsigned before the cast, so a larger count becomes the maximum instead of
    // turning negative.
    return bytes > std::uint64_t(std::numeric_limits<std::int64_t>::max()) ? std::numeric_limits<std::int64_t>::max()
                                                                           : std::int64_t(bytes);
}

} // namespace vuzavo
