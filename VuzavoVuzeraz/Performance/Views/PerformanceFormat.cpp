#include "VuzavoVuzeraz/Performance/Views/PerformanceFormat.h"

#include "VuzavoVuzeraz/Shell/RelativeDate.h"
#include "VuzavoVuzeraz/Shell/Texts.h"

#include <QLocale>

#include <chrono>
#include <cmath>

namespace vuzavo {

namespace {

RelativeDate::Date date(double secondsSince1970) {
    return RelativeDate::Date(
        std::chrono::duration_cast<RelativeDate::Date::duration>(std::chrono::duration<double>(secondsSince1970)));
}

} // namespace

QString PerformanceFormat::percent(double value) {
    if (!std::isfinite(value)) value = 0;
    return QLocale().toString(value, 'f', 1) + QStringLiteral(" %");
}

QString PerformanceFormat::lastRun(double secondsSince1970, double now) {
    if (!(now - secondsSince1970 >= 60)) return text("performance.justNow");
    return RelativeDate::ago(date(secondsSince1970), date(now));
}

} // namespace vuzavo
