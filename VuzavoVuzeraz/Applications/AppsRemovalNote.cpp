/*
 * Chooses the text key of the removal footnote: of() and ofChecked() each reduce their input to
 * two flags, something trashed and something removed by an installer, and key() turns these into a
 * key, empty when neither is set.
 */
#include "VuzavoVuzeraz/Applications/AppsRemovalNote.h"

#include "DaziruUninstall/UninstallExecutor.h"
#include "VuzavoVuzeraz/Applications/AppsModel.h"

namespace vuzavo {

using daziru::uninstall::UninstallExecutor;

QString AppsRemovalNote::key(bool anyTrashed, bool anyByInstaller) {
    if (anyTrashed && anyByInstaller) return QStringLiteral("confirm.note.mixed");
    if (anyByInstaller) return QStringLiteral("confirm.note.permanent");
    if (anyTrashed) return QStringLiteral("confirm.note");
    return {};
}

QString AppsRemovalNote::of(const std::vector<AppsPlanEntry>& entries) {
    bool trashed = false;
    bool byInstaller = false;
    for (const AppsPlanEntry& entry : entries) {
        const auto& plan = entry.plan;
        trashed = trashed || !plan.leftovers.empty();
        // The conditional selects one of the two flags as a reference, and the assignment sets
        // that one.
        if (plan.removesAppBundle()) (UninstallExecutor::removedByTool(*plan.app) ? byInstaller : trashed) = true;
    }
    return key(trashed, byInstaller);
}

QString AppsRemovalNote::ofChecked(const AppsModel& model) {
    bool trashed = false;
    bool byInstaller = false;
    for (const auto& app : model.checkedApps()) {
        if (!UninstallExecutor::removedByTool(app)) {
            trashed = true;
            continue;
        }
        byInstaller = true;
        // Once the leftovers are known, only a non-empty selection sets the flag.
        trashed = trashed || !model.leftovers().count(app.url) || !model.selectedLeftovers(app).empty();
    }
    return key(trashed, byInstaller);
}

} // namespace vuzavo
