/*
 * Supplies shared wording for detail pages: a missing or non-finite fraction becomes a dash before
 * the model's formatter sees it, and an integer level is mapped to a localized name, with values
 * beyond either end taking the nearest name.
 */
#include "VuzavoVuzeraz/Monitor/DetailFormat.h"

#include "VuzavoVuzeraz/Monitor/MonitorModel.h"
#include "VuzavoVuzeraz/Shell/Texts.h"

#include <cmath>

namespace vuzavo {

QString DetailFormat::percent(std::optional<double> fraction, const QLocale& locale) {
    if (!fraction || !std::isfinite(*fraction)) return QStringLiteral("\u2013");
    return MonitorModel::percent(*fraction, locale);
}

QString DetailFormat::level(int level) {
    if (level <= 0) return text(QStringLiteral("monitor.thermalNominal"));
    if (level == 1) return text(QStringLiteral("monitor.thermalFair"));
    if (level == 2) return text(QStringLiteral("monitor.thermalSerious"));
    return text(QStringLiteral("monitor.thermalCritical"));
}

} // namespace vuzavo
