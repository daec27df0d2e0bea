/*
 * Turns a thermal pressure number into a title and a colour and puts both on a Badge. make()
 * builds the badge with its fixed tooltip and name, then passes it to update(), which also serves
 * every later change of state.
 */
#include "VuzavoVuzeraz/Monitor/Views/ThermalStateBadge.h"

#include "VuzavoVuzeraz/Shell/Texts.h"
#include "VuzavoVuzeraz/Shell/Views/Badge.h"
#include "VuzavoVuzeraz/Shell/Views/Paint.h"

namespace vuzavo::ThermalStateBadge {

QString key(int state) {
    if (state < 1) return QStringLiteral("monitor.thermalNominal");
    if (state == 1) return QStringLiteral("monitor.thermalFair");
    if (state == 2) return QStringLiteral("monitor.thermalSerious");
    return QStringLiteral("monitor.thermalCritical");
}

// Uses the same limits as key(), so wording and colour agree: -1 and 0 are nominal, 3 and above
// critical.
RGB tint(int state) {
    if (state < 1) return Theme::mint;
    if (state == 1) return Theme::amber;
    if (state == 2) return Theme::magenta;
    return {1.0, 0.27, 0.33};
}

Badge* make(int state, QWidget* parent) {
    auto* badge = new Badge(text(key(state)), paint::colour(tint(state)), QStringLiteral("gauge.with.dots.needle.50percent"),
                            parent);
    badge->setToolTip(text(QStringLiteral("monitor.thermalPressure")));
    badge->setAccessibleName(text(QStringLiteral("monitor.thermalPressure")));
    // Called at once because the accessible description is set only there.
    update(*badge, state);
    return badge;
}

void update(Badge& badge, std::optional<int> state) {
    // A pressure the machine does not report is not claimed.
    QString title = state ? text(key(*state)) : text(QStringLiteral("monitor.notReportedHere"));
    badge.setTitle(title);
    badge.setTint(paint::colour(state ? tint(*state) : Theme::white));
    badge.setAccessibleDescription(title);
}

} // namespace vuzavo::ThermalStateBadge
