// AppsModel: the launch test hooks of the screen.
#include "VuzavoVuzeraz/Applications/AppsModel.h"
#include "VuzavoVuzeraz/Shell/LaunchHooks.h"
#include "VuzavoVuzeraz/Shell/Sandbox.h"

namespace vuzavo {

using daziru::uninstall::InstalledApp;

// Replays launch values onto the model as if the user had set them: layout, filter, sort, checks
// and focus first, then the collection shown. An action, if given, comes last and later, so its
// request is built from the state those steps left behind.
void AppsModel::applyTestHooks() {
    // The launch test hooks of this screen act here, once the first catalogue is in. Names match
    // exactly; a name without a match does nothing.
    const auto firstNamed = [this](const std::string& name) -> std::optional<InstalledApp> {
        // Names need not be unique: the first match in catalogue order wins, returned as a copy.
        for (const auto& app : apps_) {
            if (app.name == name) return app;
        }
        return std::nullopt;
    };
    const auto view = services_.hooks->value("DAZIRU_APPS_VIEW");
    if (view == "list") setList(true);
    if (const auto name = services_.hooks->value("DAZIRU_APPS_FILTER")) {
        if (const auto filter = appFilterFromName(*name)) setFilter(*filter);
    }
    if (const auto name = services_.hooks->value("DAZIRU_APPS_SORT")) {
        if (const auto sort = appSortFromName(*name)) setSort(*sort);
    }
    bool checkedChanged = false;
    for (const auto& name : services_.hooks->list("DAZIRU_APPS_CHECK")) {
        const auto app = firstNamed(name);
        // The insert stands left of `||` so that it runs for every name; after a first success the
        // other order would skip the rest.
        if (app && !isProtectedApp(*app)) checkedChanged = checked_.insert(app->url).second || checkedChanged;
    }
    // The set was edited directly, not through write(), so the change is reported here, once for
    // all names.
    if (checkedChanged) changes_.touch();
    if (const auto name = services_.hooks->value("DAZIRU_APPS_FOCUS")) {
        if (const auto app = firstNamed(*name)) focus(*app);
    }
    if (view == "orphans") show(AppsMode::orphans);
    const auto action = services_.hooks->value("DAZIRU_APPS_ACTION");
    // Values above apply in any run; a removal request is made only on fixture data.
    if (!Sandbox::isFixture() || !action) return;
    tasks_.after(1.5, [this, action = *action] {
        std::vector<InstalledApp> chosen;
        if (const InstalledApp* app = focused()) chosen.push_back(*app);
        if (action == "uninstall") {
            // Checked applications take precedence over the focused one.
            request(AppsOperation::uninstall, checked_.empty() ? chosen : checkedApps());
        } else if (action == "reset") {
            request(AppsOperation::reset, chosen);
        } else if (action == "orphans") {
            request(AppsOperation::orphans, {});
        }
    });
}

} // namespace vuzavo
