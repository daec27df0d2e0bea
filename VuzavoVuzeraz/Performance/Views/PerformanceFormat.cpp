/*
 * Turns plain values of the performance screens into what they show: percentages, the age of a
 * last run, symbol names and text keys. It keeps no state. Symbols and kind badges are chosen by a
 * switch over the enum, with a fallback after it for values without a case.
 */
#include "VuzavoVuzeraz/Performance/Views/PerformanceFormat.h"

#include "VuzavoVuzeraz/Performance/PerformanceTypes.h"
#include "VuzavoVuzeraz/Shell/RelativeDate.h"
#include "VuzavoVuzeraz/Shell/Texts.h"

#include <QLocale>

#include <chrono>
#include <cmath>

namespace vuzavo {

namespace {

// Goes through a duration of double seconds because the clock counts in whole ticks; what is finer
// than one tick is cut off.
RelativeDate::Date date(double secondsSince1970) {
    return RelativeDate::Date(
        std::chrono::duration_cast<RelativeDate::Date::duration>(std::chrono::duration<double>(secondsSince1970)));
}

} // namespace

QString PerformanceFormat::percent(double value) {
    // NaN and infinity are shown as zero, so a failed measurement reads "0.0 %" in an English
    // locale.
    if (!std::isfinite(value)) value = 0;
    return QLocale().toString(value, 'f', 1) + QStringLiteral(" %");
}

QString PerformanceFormat::lastRun(double secondsSince1970, double now) {
    // The comparison is negated so that NaN lands on "just now" too, which `< 60` would let
    // through. 59 seconds give "just now", 60 the relative date.
    if (!(now - secondsSince1970 >= 60)) return text("performance.justNow");
    return RelativeDate::ago(date(secondsSince1970), date(now));
}

QString PerformanceFormat::taskSymbol(daziru::maintenance::MaintenanceTaskID id) {
    using daziru::maintenance::MaintenanceTaskID;
    switch (id) {
    case MaintenanceTaskID::flushDNSCache:
        return QStringLiteral("network");
    case MaintenanceTaskID::freePurgeableMemory:
        return QStringLiteral("memorychip.fill");
    case MaintenanceTaskID::reindexSpotlight:
        return QStringLiteral("magnifyingglass");
    case MaintenanceTaskID::thinTimeMachineSnapshots:
        return QStringLiteral("clock.arrow.circlepath");
    case MaintenanceTaskID::rebuildLaunchServices:
        return QStringLiteral("arrow.up.forward.app.fill");
    case MaintenanceTaskID::clearFontCaches:
        return QStringLiteral("textformat");
    case MaintenanceTaskID::verifyStartupDisk:
        return QStringLiteral("internaldrive.fill");
    }
    return QStringLiteral("gearshape.fill");
}

// The Linux flag changes the wording for agents and login items only; daemons and background items
// read alike on both systems.
QString PerformanceFormat::kindKey(PerformanceLaunchKind kind, bool linuxSources) {
    switch (kind) {
    // On Linux the agents are systemd user units: the user's own, or installed for every user.
    case PerformanceLaunchKind::userAgent:
        return linuxSources ? QStringLiteral("performance.kindUserUnit") : QStringLiteral("performance.kindUser");
    case PerformanceLaunchKind::globalAgent:
        return linuxSources ? QStringLiteral("performance.kindGlobalUnit") : QStringLiteral("performance.kindGlobal");
    case PerformanceLaunchKind::daemon:
        return QStringLiteral("performance.kindDaemon");
    case PerformanceLaunchKind::loginItem:
        return linuxSources ? QStringLiteral("performance.kindAutostart") : QStringLiteral("performance.kindLogin");
    case PerformanceLaunchKind::backgroundItem:
        return QStringLiteral("performance.kindBackground");
    }
    return {};
}

} // namespace vuzavo
