/*
 * Plays the launch hooks' scripts on the clutter and applications models by calling the same kind
 * of methods a user's clicks would lead to. drive() stores a model with its hooks and connects to
 * the model's signals; the first finished scan or loaded catalogue then starts the script, and
 * timed steps carry it from filters to selection to action. The stored run is the state those
 * steps share, so it has to stay at one address. Confirming a removal has conditions of its own,
 * apart from those for requesting it.
 */
#include "VuzavoVuzeraz/Frame/ScriptedRun.h"

#include "DaziruPlatform/Log.h"
#include "VuzavoVuzeraz/Applications/AppsModel.h"
#include "VuzavoVuzeraz/Clutter/ClutterModel.h"
#include "VuzavoVuzeraz/Shell/FixtureClutterFileOperations.h"
#include "VuzavoVuzeraz/Shell/Sandbox.h"

#include <QObject>

#include <algorithm>

namespace vuzavo {

// What one clutter script carries from step to step. The model is only referenced, so it must
// outlive the run.
struct ScriptedRun::Clutter {
    ClutterModel& model;
    ClutterHooks hooks;
    bool done = false; // the script after the first scan has started
};

ScriptedRun::ScriptedRun(Scheduler& scheduler) : tasks_(scheduler) {}

ScriptedRun::~ScriptedRun() {
    // The connected lambdas hold `this` and a run, so a signal arriving after destruction would
    // reach freed memory.
    for (const auto& connection : connections_) QObject::disconnect(connection);
}

// MARK: Clutter

namespace {

// Joins the suggested removals of the groups into one list; groups not searched for yet give an
// empty list, the same as groups without suggestions.
template <typename Group>
std::vector<std::string> suggestions(const std::optional<std::vector<Group>>& groups) {
    std::vector<std::string> urls;
    if (!groups) return urls;
    for (const auto& group : *groups)
        urls.insert(urls.end(), group.suggestedRemovals.begin(), group.suggestedRemovals.end());
    return urls;
}

// Words are applied one after another and their order can matter: the setAll() words switch items
// on, while "lock" and plain paths toggle, so a path already selected by an earlier word is
// flipped back.
void selectWord(ClutterModel& model, const std::string& word) {
    if (word == "suggested") {
        auto urls = suggestions(model.duplicateGroups());
        auto photos = suggestions(model.photoGroups());
        urls.insert(urls.end(), photos.begin(), photos.end());
        model.setAll(urls, true);
    } else if (word == "duplicates") {
        model.setAll(suggestions(model.duplicateGroups()), true);
    } else if (word == "photos") {
        model.setAll(suggestions(model.photoGroups()), true);
    } else if (word == "lock") {
        if (!model.duplicateGroups() || model.duplicateGroups()->empty()) return;
        // A copy, so the loop does not depend on the model's own list while toggle() changes the
        // model.
        const auto files = model.duplicateGroups()->front().files;
        // Goes from the last file to the first: for files a, b, c it toggles c, b, then a.
        for (auto file = files.rbegin(); file != files.rend(); ++file) model.toggle(clutterPathKey(file->path));
    } else if (word == "large") {
        std::vector<std::string> urls;
        for (const auto& file : model.visibleLarge()) urls.push_back(file.path);
        model.setAll(urls, true);
    } else if (word == "downloads") {
        std::vector<std::string> urls;
        for (const auto& item : model.visibleDownloads()) urls.push_back(item.url);
        model.setAll(urls, true);
    } else {
        // Another word is taken as a path relative to the home folder: "Downloads/a.zip" becomes
        // the home key, a slash and that path.
        model.toggle(clutterPathKey(model.environment().home) + "/" + word);
    }
}

} // namespace

void ScriptedRun::drive(ClutterModel& model, ClutterHooks hooks) {
    // Each run has its own heap allocation, so `run` stays valid in the lambdas when the vector
    // grows.
    auto& run = *clutter_.emplace_back(std::make_unique<Clutter>(Clutter{model, std::move(hooks)}));
    // Every time the screen appears until the script has run.
    connections_.push_back(QObject::connect(&model, &ClutterModel::appeared, [this, &run] {
        if (run.done || !run.hooks.origin) return;
        // The numbers are copied into the task, and placer_ is looked at only when it fires, so it
        // may be set after drive().
        tasks_.after(0.3, [this, numbers = *run.hooks.origin] {
            if (placer_) placer_(numbers);
        });
    }));
    connections_.push_back(QObject::connect(&model, &ClutterModel::scanFinished, [this, &run] {
        if (run.done) return;
        // Set before the task is posted, so a second scanFinished cannot start the script twice.
        run.done = true;
        tasks_.post([this, &run] { clutterScanned(run); });
    }));
}

// Applies the filters first, because the later selection reads visibleLarge() and
// visibleDownloads(). Then it starts a photo search if the script needs one and waits for it
// before choosing.
void ScriptedRun::clutterScanned(Clutter& run) {
    ClutterModel& model = run.model;
    const ClutterHooks& hooks = run.hooks;
    if (hooks.search) model.setLargeSearch(*hooks.search);
    if (hooks.kind) {
        model.setLargeKind(hooks.kind);
        model.setDownloadsKind(hooks.kind);
    }
    if (hooks.size) model.setLargeSize(*hooks.size);
    if (hooks.age) {
        model.setLargeAge(*hooks.age);
        model.setDownloadsAge(*hooks.age);
    }
    if (hooks.sort) model.setDownloadsSort(*hooks.sort);
    if (hooks.photosLibrary) model.setPhotosLibrary(true);
    if (hooks.tab) model.show(*hooks.tab);

    const bool wantsPhotos =
        hooks.compare || std::any_of(hooks.select.begin(), hooks.select.end(),
                                     [](const auto& word) { return word == "suggested" || word == "photos"; });
    // Photo groups that are already there, or a search already running, are used as they are.
    if (wantsPhotos && !model.photoGroups() && !model.isSearchingPhotos()) model.searchPhotos();
    // Nothing left to do after the waits: no timers (a plain run keeps none pending).
    if (hooks.select.empty() && !hooks.compare && !hooks.action) return;

    auto afterPhotos = [this, &run] { tasks_.after(0.9, [this, &run] { clutterChoose(run); }); };
    if (!model.isSearchingPhotos()) {
        afterPhotos();
    } else {
        // Looks every 0.1 seconds; returning true keeps the poll going and false ends it once the
        // next step is scheduled.
        tasks_.every(0.1, [&run, afterPhotos] {
            if (run.model.isSearchingPhotos()) return true;
            afterPhotos();
            return false;
        });
    }
}

void ScriptedRun::clutterChoose(Clutter& run) {
    ClutterModel& model = run.model;
    const ClutterHooks& hooks = run.hooks;
    if (!hooks.select.empty()) {
        for (const auto& word : hooks.select) selectWord(model, word);
        daziru::platform::logLine("clutter", std::to_string(model.selection().paths().size()) + " items selected, " +
                                                 std::to_string(model.selection().bytes()) + " bytes");
    }
    const auto& groups = model.photoGroups();
    // The index is checked while still signed, so -1 is refused instead of turning into a huge
    // size. With three groups, 0 to 2 are accepted.
    if (hooks.compare && groups && *hooks.compare >= 0 && *hooks.compare < static_cast<std::int64_t>(groups->size())) {
        model.compare(&(*groups)[static_cast<std::size_t>(*hooks.compare)]);
    }
    // The request comes 0.9 + 1.5 = 2.4 seconds after the photos are settled, and a confirmation
    // 2.2 seconds later, at 4.6.
    if (hooks.action) tasks_.after(1.5, [this, &run] { clutterAct(run); });
}

void ScriptedRun::clutterAct(Clutter& run) {
    std::vector<std::string> forced;
    // Forced paths are built only under a fixture home; elsewhere the hook is ignored and the list
    // stays empty.
    if (Sandbox::isFixture()) {
        const std::string home = clutterPathKey(run.model.environment().home);
        for (const auto& entry : run.hooks.force) forced.push_back(home + "/" + entry);
    }
    run.model.requestRemoval(std::move(forced));
    // Other action values stop here, with the removal requested but not confirmed.
    if (run.hooks.action != "run") return;
    if (!Sandbox::allowsTestHook("DAZIRU_CLUTTER_ACTION=run")) return;
    tasks_.after(2.2, [&run] { run.model.confirm(); });
}

// MARK: Applications

struct ScriptedRun::Apps {
    AppsModel& model;
    AppsHooks hooks;
    // Keeps the script to the first catalogue; later loads are ignored.
    bool loaded = false;
    bool searching = false; // an orphan search was running at the last change
    bool pending = false;   // a confirmation was open at the last change
};

void ScriptedRun::drive(AppsModel& model, AppsHooks hooks) {
    auto& run = *apps_.emplace_back(std::make_unique<Apps>(Apps{model, std::move(hooks)}));
    connections_.push_back(QObject::connect(&model, &AppsModel::catalogueLoaded, [this, &run] {
        if (run.loaded) return;
        run.loaded = true;
        appsLoaded(run);
    }));
    connections_.push_back(QObject::connect(&model, &AppsModel::changed, [this, &run] {
        AppsModel& model = run.model;
        const bool searching = model.isSearchingOrphans();
        // True only on the change where a running search has ended with a result. run.searching
        // must still hold the previous state here, so it is updated afterwards.
        const bool found = run.searching && !searching && model.orphans();
        run.searching = searching;
        if (found && run.hooks.allOrphans && Sandbox::isFixture()) {
            // After the change is out, as a user's clicks would be.
            tasks_.post([&run] {
                AppsModel& model = run.model;
                // Checked again because the task runs later, when the result may be gone.
                if (!model.orphans()) return;
                for (const auto& group : *model.orphans()) {
                    // A partly selected group is toggled, a fully selected one is left alone so
                    // that it is not cleared. An empty group counts as fully selected.
                    const bool all = std::all_of(group.items.begin(), group.items.end(), [&](const auto& item) {
                        return model.orphanSelection().contains(item.url);
                    });
                    if (!all) model.toggleOrphanGroup(group);
                }
            });
        }
        const bool pending = model.pending().has_value();
        // Catches the moment a confirmation opens, so further changes while it stays open do not
        // schedule a second confirm().
        const bool opened = pending && !run.pending;
        run.pending = pending;
        if (opened && run.hooks.confirm && Sandbox::isFixture()) tasks_.after(2.2, [&run] { run.model.confirm(); });
    }));
}

// Sets up the view, then the checks and the focus, and leaves the action for last, since it works
// on what is checked or focused by then.
void ScriptedRun::appsLoaded(Apps& run) {
    AppsModel& model = run.model;
    const AppsHooks& hooks = run.hooks;
    // Names match exactly; a name without a match does nothing.
    const auto named = [&model](const std::string& name) -> const daziru::uninstall::InstalledApp* {
        // By its name, or by its path where two copies share one name.
        for (const auto& app : model.apps()) {
            if (app.name == name || app.url == name) return &app;
        }
        return nullptr;
    };
    if (hooks.view == "list") model.setList(true);
    if (hooks.filter) model.setFilter(*hooks.filter);
    if (hooks.sort) model.setSort(*hooks.sort);
    for (const auto& name : hooks.check) {
        const auto* app = named(name);
        // toggleChecked() would clear an app that is already checked, so a name given twice still
        // ends up checked.
        if (app && !model.checked().contains(app->url)) model.toggleChecked(*app);
    }
    if (hooks.focus) {
        // Passes a copy, as `app` points into the model's own list.
        if (const auto* app = named(*hooks.focus)) model.focus(daziru::uninstall::InstalledApp(*app));
    }
    if (hooks.view == "orphans") model.show(AppsMode::orphans);
    // Outside a fixture home the script ends with the view set up, and no operation is requested.
    if (!Sandbox::isFixture() || !hooks.action) return;
    tasks_.after(1.5, [&run] {
        AppsModel& model = run.model;
        std::vector<daziru::uninstall::InstalledApp> chosen;
        // Read when the timer fires, so it is the app focused at that moment; without one the list
        // stays empty.
        if (const auto* app = model.focused()) chosen.push_back(*app);
        switch (*run.hooks.action) {
        case AppsOperation::uninstall:
            // Checked apps take precedence over the focused one; resetting below uses only the
            // focused app.
            model.request(AppsOperation::uninstall, model.checked().empty() ? chosen : model.checkedApps());
            break;
        case AppsOperation::reset:
            model.request(AppsOperation::reset, chosen);
            break;
        case AppsOperation::orphans:
            model.request(AppsOperation::orphans, {});
            break;
        }
    });
}

} // namespace vuzavo
