#include "VuzavoVuzeraz/Performance/Views/PerformanceFormat.h"

#include "VuzavoVuzeraz/Shell/RelativeDate.h"
#include "VuzavoVuzeraz/Shell/Texts.h"

#include <QLocale>

#include <chrono>
#include <cmath>

namespace vuzavo {

QString PerformanceFormat::percent(double value) {
    if (!std::isfinite(value)) value = 0;
    int digits = std::fabs(value) < 10 ? 1 : 0;
    return QLocale().toString(value, 'f', digits) + QStringLiteral("%");
}

QString PerformanceFormat::lastRun(double secondsSince1970) {
    auto date = std::chrono::system_clock::time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(
        std::chrono::duration<double>(secondsSince1970)));
    return text("performance.lastRun", {RelativeDate::ago(date)});
}

} // namespace vuzavo
