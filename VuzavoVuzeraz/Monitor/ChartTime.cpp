/*
 * Turns chart times, given as seconds relative to the newest sample, into short texts. The sign of
 * the input is dropped and a minus sign is always put in front, except where the label reads as
 * now.
 */
#include "VuzavoVuzeraz/Monitor/ChartTime.h"

#include "VuzavoVuzeraz/Shell/Texts.h"

#include <cmath>

namespace vuzavo {

namespace {

const QString minus = QStringLiteral("\u2212");

// |value| in whole seconds, halves away from zero; what is no number, or absurdly large, is held.
long long wholeSeconds(double value) {
    double a = std::abs(value);
    if (!std::isfinite(a)) return 0;
    return std::llround(std::min(a, 1e12));
}

} // namespace

QString ChartTime::label(double value, double range, const QLocale& locale) {
    double a = std::abs(value);
    // Written as a negation so that NaN also reads as now.
    if (!(a >= 0.5)) return text(QStringLiteral("monitor.now"));
    if (range <= 60) return minus + QString::number(wholeSeconds(a)) + QStringLiteral(" s");
    double minutes = a / 60;
    // 120 s is a whole 2 minutes and takes no decimal; 450 s is 7.5 and takes one.
    bool whole = minutes == std::floor(minutes);
    return minus + locale.toString(minutes, 'f', whole ? 0 : 1) + QStringLiteral(" min");
}

QString ChartTime::exact(double value) {
    long long s = wholeSeconds(value);
    // The seconds are padded to two digits, so 65 gives 1 and 05.
    if (s > 59) return minus + QString::number(s / 60) + QLatin1Char(':') + QStringLiteral("%1").arg(s % 60, 2, 10, QLatin1Char('0'));
    return minus + QString::number(s) + QStringLiteral(" s");
}

QString ChartTime::placeholder() {
    return minus + QStringLiteral("0:00");
}

} // namespace vuzavo
