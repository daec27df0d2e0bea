/*
 * Holds the Applications screen's state: the catalogue, the leftovers per application, the
 * orphans, and what is focused, checked or selected. Slow work runs detached on copies of what it
 * needs and returns through `tasks_.poster()`; the posted step is what writes results to the
 * model. Leftover and orphan searches carry a number, so a result forgotten meanwhile is dropped
 * while its waiting callbacks still run. `listVersion_` tells visibleList when its cached list is
 * out of date. Code that needs the catalogue calls loadIfNeeded before afterLoad, because
 * afterLoad starts nothing itself.
 */
#include "VuzavoVuzeraz/Applications/AppsModel.h"

#include "DaziruPlatform/Log.h"
#include "DaziruUninstall/AppCatalog.h"
#include "VuzavoVuzeraz/Applications/AppFormat.h"
#include "VuzavoVuzeraz/Shell/CompletedServices.h"

#include <algorithm>
#include <set>
#include <utility>

namespace vuzavo {

using daziru::platform::logLine;
using daziru::uninstall::AppCatalog;
using daziru::uninstall::InstalledApp;
using daziru::uninstall::Leftover;
using daziru::uninstall::OrphanGroup;

namespace {

constexpr Animation catalogueAnimation = Animation::easeOut(0.35);
constexpr Animation searchAnimation = Animation::easeOut(0.3);
constexpr Animation focusAnimation = Animation::spring(0.25, 0.85);
constexpr Animation selectionAnimation = Animation::spring(0.2, 0.85);

// `erase` returns how many elements it removed, so 0 means the value was absent and has to be
// inserted.
template <typename Set, typename Value>
void flip(Set& set, const Value& value) {
    if (!set.erase(value)) set.insert(value);
}

// Works on its own list, so a callback may add waiters to the model while the loop runs. Empty
// callbacks are skipped.
void runAll(std::vector<std::function<void()>> callbacks) {
    for (auto& callback : callbacks) {
        if (callback) callback();
    }
}

} // namespace

// `scheduler_` is taken out of the completed services and `tasks_` is built on `scheduler_`, so
// the class has to declare the three members in that order.
AppsModel::AppsModel(AppsEnvironment environment, AppsServices services, QObject* parent)
    : QObject(parent), environment_(std::move(environment)),
      services_(completedServices(std::move(services), &AppsServices::scheduler, &AppsServices::speak,
                                  &AppsServices::measure, &AppsServices::iconFile, &AppsServices::alignmentFeedback,
                                  &AppsServices::findLeftovers, &AppsServices::findOrphans)),
      scheduler_(*services_.scheduler), tasks_(scheduler_) {}

// The request is just a flag that the size measuring loop looks at before each bundle; a
// measurement already under way still runs to its end.
AppsModel::~AppsModel() { stop_.request_stop(); }

// MARK: Visible list

void AppsModel::setSearch(std::string search) {
    // The version rises only when `write` returns true, so setting the same text again keeps the
    // cached list.
    if (write(listFilter_.search, std::move(search))) ++listVersion_;
}

void AppsModel::setFilter(AppFilter filter) {
    if (write(listFilter_.filter, filter)) ++listVersion_;
}

void AppsModel::setSort(AppSort sort) {
    if (write(listFilter_.sort, sort)) ++listVersion_;
}

void AppsModel::setList(bool isList) { write(isList_, isList); }

// Rebuilds the list when the version has moved on, and also after a minute, because the cutoff of
// the `unused` filter moves with the clock. A clock set back (`now < visibleAt_`) rebuilds too, or
// the old list could stay for as long as the clock was moved. A caller that holds the earlier
// pointer keeps its list unchanged.
std::shared_ptr<const std::vector<InstalledApp>> AppsModel::visibleList() const {
    const auto now = std::chrono::system_clock::now();
    if (!visible_ || visibleVersion_ != listVersion_ || now - visibleAt_ > std::chrono::minutes(1) || now < visibleAt_) {
        visible_ = std::make_shared<const std::vector<InstalledApp>>(listFilter_.apply(apps_, now));
        visibleVersion_ = listVersion_;
        visibleAt_ = now;
    }
    return visible_;
}

void AppsModel::show(AppsMode mode) {
    if (mode == mode_) return;
    write(mode_, mode);
    // `orphans_` is set even when a search found nothing, so an empty result is not searched again
    // on the next visit.
    if (mode != AppsMode::orphans || orphans_) return;
    // Searched against an unfinished catalogue, data of installed applications would count as
    // orphaned; the first search waits for the catalogue.
    if (!loadTask_) loadIfNeeded(false);
    afterLoad([this] {
        // Tested again because this may run much later, when another caller has already started or
        // finished a search.
        if (!orphans_ && !isSearchingOrphans_) searchOrphans(true);
    });
}

std::optional<std::string> AppsModel::icon(const InstalledApp& app) {
    auto found = icons_.find(app.url);
    if (found == icons_.end()) {
        // A miss is stored as well, so an application without an icon is not looked up anew at the
        // next call.
        found = icons_.emplace(app.url, app.iconFile ? app.iconFile : services_.iconFile(app.url)).first;
    }
    return found->second;
}

// MARK: Catalogue

void AppsModel::loadIfNeeded(bool speak) {
    if (loadTask_) return;
    // Set before the read starts, so a second call returns at once; `loadFinished_` is what tells
    // that the catalogue has arrived.
    loadTask_ = true;
    if (speak) services_.speak("apps_scan", "apps: reading catalog", true, std::nullopt);
    reload([this, speak] {
        if (speak && apps_.empty()) services_.speak("nothing", "apps: catalog empty", true, std::nullopt);
        emit catalogueLoaded();
        // Set before the waiters run, so one that calls afterLoad again is served immediately. A
        // waiter added by a handler of the signal above is still in the list and runs here.
        loadFinished_ = true;
        runAll(std::exchange(loadWaiters_, {}));
    });
}

// Runs `next` before returning when the first load is done, otherwise queues it. It does not start
// a load, so without one `next` would stay queued.
void AppsModel::afterLoad(std::function<void()> next) {
    if (loadFinished_) {
        next();
        return;
    }
    loadWaiters_.push_back(std::move(next));
}

void AppsModel::reload(std::function<void()> done) {
    write(isLoading_, true);
    AppCatalog catalog{environment_.roots, environment_.probe};
    scheduler_.runDetached(
        [catalog = std::move(catalog), post = tasks_.poster(), this, done = std::move(done)]() mutable {
            auto apps = catalog.installedApps(false); // worker thread; touches no model state
            // A second copy on purpose: this one never changes and can be read by searches on
            // worker threads, while the model fills in sizes in its own.
            auto shared = std::make_shared<const std::vector<InstalledApp>>(apps);
            post([this, apps = std::move(apps), shared = std::move(shared), done = std::move(done)]() mutable {
                catalogueRead(std::move(apps), std::move(shared), std::move(done));
            });
        },
        TaskPriority::userInitiated);
}

// Installs a freshly read catalogue: carries known sizes over, publishes the list, then starts
// measuring what is still unknown and reads the menu ahead. `done` comes last, so it finds the new
// list in place.
void AppsModel::catalogueRead(std::vector<InstalledApp> apps, std::shared_ptr<const std::vector<InstalledApp>> shared,
                              std::function<void()> done) {
    catalogue_ = std::move(shared);
    // The kept menu was read against the previous catalogue.
    keptMenu_.reset();
    // Sizes measured before survive the re-read; the first occurrence of a bundle wins.
    std::map<std::string, std::optional<std::int64_t>> sizes;
    for (const auto& app : apps_) sizes.emplace(app.url, app.sizeOnDisk);
    std::vector<std::string> unmeasured;
    for (auto& app : apps) {
        // A size the catalogue knows without measuring (a package's record) is taken as it is.
        if (!app.sizeOnDisk) {
            auto found = sizes.find(app.url);
            app.sizeOnDisk = found == sizes.end() ? std::nullopt : found->second;
        }
        // Just the applications still without a size are measured; one measured before the re-read
        // is not measured again.
        if (!app.sizeOnDisk) unmeasured.push_back(app.url);
    }
    const auto count = apps.size();
    {
        // The new list and the end of loading belong to one change. The scope closes it before the
        // logging and the follow-up work.
        Transaction change(changes_, catalogueAnimation);
        write(apps_, std::move(apps));
        ++listVersion_;
        write(isLoading_, false);
    }
    logLine("apps", std::to_string(count) + " apps listed");
    for (const auto& app : apps_) {
        logLine("apps", "listed " + app.name + " (" + std::string(daziru::uninstall::rawValue(app.source)) + ", version " +
                            app.version.value_or("unknown") + ", icon " +
                            (app.iconFile ? AppFormat::loggedPath(*app.iconFile) : std::string("generic")) + ")");
    }
    measureSizes(std::move(unmeasured));
    readMenuAhead();
    if (done) done();
}

void AppsModel::readMenuAhead() {
    // Without Linux places nothing is read ahead and `keptMenu_` stays empty.
    if (!environment_.roots.linuxPlaces || !catalogue_) return;
    scheduler_.runDetached(
        [places = *environment_.roots.linuxPlaces, catalogue = catalogue_, post = tasks_.poster(), this] {
            auto menu = std::make_shared<const daziru::uninstall::LeftoverFinder::Menu>(
                daziru::uninstall::LeftoverFinder::Menu::read(places, catalogue)); // worker thread
            // The comparison is by pointer: a later read installs a new vector, so a menu made for
            // the earlier one is dropped even if both list the same applications. The captured
            // pointer keeps the old vector alive, so its address cannot be reused by the new one.
            post([this, menu = std::move(menu), catalogue] {
                // A later load or request has the newer reading.
                if (catalogue == catalogue_ && !keptMenu_) keptMenu_ = std::move(menu);
            });
        },
        TaskPriority::utility);
}

// Before the first catalogue has arrived there is no shared copy, so one is made from the current
// list.
std::shared_ptr<const std::vector<InstalledApp>> AppsModel::searchedCatalogue() const {
    return catalogue_ ? catalogue_ : std::make_shared<const std::vector<InstalledApp>>(apps_);
}

void AppsModel::measureSizes(std::vector<std::string> urls) {
    // One bundle at a time at low priority. The sizes measured while the main thread is busy
    // arrive together in one change: published one by one, each would refresh the whole list
    // (hundreds of rows) and keep a request waiting behind them.
    auto arrived = std::make_shared<ArrivedSizes>();
    // The model holds on to the batch as well, because takeSizes can leave sizes in it.
    arrivedSizes_ = arrived;
    scheduler_.runDetached([urls = std::move(urls), measure = services_.measure, post = tasks_.poster(),
                            stop = stop_.get_token(), arrived, this] {
        for (const auto& url : urls) {
            if (stop.stop_requested()) return;
            auto size = measure(url);
            std::lock_guard lock(arrived->mutex);
            arrived->sizes.emplace_back(url, size);
            // One posted step serves many sizes. If three bundles are measured while the main
            // thread is busy, the first posts, the other two find `posted` true and are just
            // appended, and takeSizes then collects all three.
            if (std::exchange(arrived->posted, true)) continue;
            post([this, arrived] { takeSizes(*arrived); });
        }
        post([] { logLine("apps", "sizes ready"); });
    });
}

void AppsModel::takeSizes(ArrivedSizes& arrived) {
    // A request being prepared is not kept waiting: the sizes join the list once its sheet is up.
    std::vector<std::pair<std::string, std::int64_t>> sizes;
    {
        std::lock_guard lock(arrived.mutex);
        // Cleared even when the sizes are left where they are, so that the next measured bundle
        // posts again. The lock makes the flag and the list change together for the worker.
        arrived.posted = false;
        if (isPreparing_) return;
        sizes = std::exchange(arrived.sizes, {});
    }
    if (sizes.empty()) return;
    std::map<std::string, std::int64_t> byURL(sizes.begin(), sizes.end());
    Transaction change(changes_);
    // A bundle that left the list meanwhile is dropped.
    for (auto& app : apps_) {
        const auto found = byURL.find(app.url);
        // An unchanged size does not raise the version, so it causes no rebuild.
        if (found == byURL.end() || app.sizeOnDisk == found->second) continue;
        app.sizeOnDisk = found->second;
        // The cached visible list holds copies of the applications; without a new version it would
        // go on showing the old size, whatever the sort.
        ++listVersion_;
        changes_.touch();
    }
}

// Applications not measured yet count as 0, so the total grows while sizes arrive.
std::int64_t AppsModel::totalSize() const {
    std::int64_t total = 0;
    for (const auto& app : apps_) total += app.sizeOnDisk.value_or(0);
    return total;
}

// MARK: Focus and checked applications

void AppsModel::changeSelection(Animation animation, const std::function<void()>& edit) {
    {
        // The inner scope ends the transaction before the feedback is given.
        Transaction change(changes_, animation);
        edit();
    }
    services_.alignmentFeedback();
}

void AppsModel::focus(const InstalledApp& app) {
    changeSelection(focusAnimation, [&] { write(focusedID_, std::optional<std::string>(app.url)); });
    // A protected application can be focused and shown, but its leftovers are not searched.
    if (!isProtectedApp(app)) loadLeftovers(app);
}

void AppsModel::closeDetail() {
    Transaction change(changes_, focusAnimation);
    write(focusedID_, std::optional<std::string>());
}

// The pointer leads into `apps_` and is good only until the next catalogue replaces the list. It
// is null when nothing is focused or the focused application is no longer listed.
const InstalledApp* AppsModel::focused() const {
    if (!focusedID_) return nullptr;
    for (const auto& app : apps_) {
        if (app.url == *focusedID_) return &app;
    }
    return nullptr;
}

void AppsModel::toggleChecked(const InstalledApp& app) {
    if (isProtectedApp(app)) return;
    changeSelection(selectionAnimation, [&] {
        flip(checked_, app.url);
        changes_.touch();
    });
    // The batch bar counts what the confirmation would: the leftovers that start selected too.
    if (checked_.count(app.url)) loadLeftovers(app);
}

void AppsModel::clearChecked() {
    Transaction change(changes_, selectionAnimation);
    write(checked_, {});
}

// Walks the catalogue rather than the set, so the result has catalogue order and a checked
// application that has left the list is skipped.
std::vector<InstalledApp> AppsModel::checkedApps() const {
    std::vector<InstalledApp> found;
    for (const auto& app : apps_) {
        if (checked_.count(app.url)) found.push_back(app);
    }
    return found;
}

// MARK: Leftovers

void AppsModel::loadLeftovers(const InstalledApp& app, std::function<void()> done) {
    // An entry with no leftovers counts as found too, so the search is not repeated until
    // forgetLeftovers drops the entry. `done` then runs before this call returns.
    if (leftovers_.count(app.url)) {
        if (done) done();
        return;
    }
    if (auto running = leftoverSearches_.find(app.url); running != leftoverSearches_.end()) {
        // A request made meanwhile plans with what this search finds, not with nothing.
        if (done) leftoverWaiters_[running->second].push_back(std::move(done));
        return;
    }
    // The number tells this search from a later one for the same application. If search 4 is
    // forgotten and search 5 started, the result of 4 no longer matches the stored 5 and is
    // dropped.
    const auto search = ++nextSearch_;
    leftoverSearches_[app.url] = search;
    if (done) leftoverWaiters_[search].push_back(std::move(done));
    searchingLeftovers_.insert(app.url);
    changes_.touch();
    scheduler_.runDetached(
        [find = services_.findLeftovers, environment = searchEnvironment(), app,
         installed = requestCatalogue_ ? requestCatalogue_ : searchedCatalogue(),
         post = tasks_.poster(), search, this] {
            auto found = find(environment, app, *installed); // worker thread; touches no model state
            post([this, app, search, found = std::move(found)]() mutable {
                leftoversFound(app, search, std::move(found));
            });
        },
        TaskPriority::userInitiated);
}

AppsEnvironment AppsModel::searchEnvironment() const {
    AppsEnvironment environment = environment_;
    environment.menu = requestMenu_;
    return environment;
}

void AppsModel::leftoversFound(const InstalledApp& app, std::uint64_t search, std::vector<Leftover> found) {
    // Taken out before the staleness check, so the callbacks run whichever way it goes.
    // `operator[]` yields an empty list for a search nobody waits for.
    auto waiters = std::move(leftoverWaiters_[search]);
    leftoverWaiters_.erase(search);
    auto running = leftoverSearches_.find(app.url);
    if (running == leftoverSearches_.end() || running->second != search) {
        // The application's leftovers were forgotten while this search ran: what it found is stale.
        runAll(std::move(waiters));
        return;
    }
    leftoverSearches_.erase(running);
    const auto count = found.size();
    std::set<std::string> preselected;
    for (const auto& leftover : found) {
        if (leftover.isPreselected()) preselected.insert(leftover.url);
    }
    {
        Transaction change(changes_, searchAnimation);
        leftovers_[app.url] = std::move(found);
        // Replaces the whole selection with the preselected items, before the waiters run, so they
        // can already read it through selectedLeftovers.
        leftoverSelection_[app.url] = std::move(preselected);
        searchingLeftovers_.erase(app.url);
        changes_.touch();
    }
    logLine("apps", std::to_string(count) + " leftovers for " + app.name);
    for (const auto& leftover : leftovers_[app.url]) {
        if (leftover.usedBy) logLine("apps", "kept for the copy at " + AppFormat::loggedPath(*leftover.usedBy) + ": " +
                                AppFormat::loggedPath(leftover.url));
    }
    if (count > 0) services_.speak("apps_found", "apps: leftovers found", false, std::nullopt);
    runAll(std::move(waiters));
}

// Does not stop a running search; removing its number makes the result stale. Its waiters stay
// queued and run when the worker comes back.
void AppsModel::forgetLeftovers(const std::string& url) {
    bool changed = leftovers_.erase(url) > 0;
    // The erase stands left of `||` so that it is carried out even when `changed` is already true.
    changed = leftoverSelection_.erase(url) > 0 || changed;
    changed = searchingLeftovers_.erase(url) > 0 || changed;
    leftoverSearches_.erase(url);
    if (changed) changes_.touch();
}

bool AppsModel::isSelected(const Leftover& leftover, const InstalledApp& app) const {
    auto found = leftoverSelection_.find(app.url);
    return found != leftoverSelection_.end() && found->second.count(leftover.url);
}

void AppsModel::toggle(const Leftover& leftover, const InstalledApp& app) {
    changeSelection(selectionAnimation, [&] {
        flip(leftoverSelection_[app.url], leftover.url);
        changes_.touch();
    });
}

// Starts from the leftovers found, so a selected path that is not among them is left out.
std::vector<Leftover> AppsModel::selectedLeftovers(const InstalledApp& app) const {
    std::vector<Leftover> selected;
    auto found = leftovers_.find(app.url);
    if (found == leftovers_.end()) return selected;
    for (const auto& leftover : found->second) {
        if (isSelected(leftover, app)) selected.push_back(leftover);
    }
    return selected;
}

// MARK: Orphans

void AppsModel::searchOrphans(bool speak, std::function<void()> done) {
    // Joins the search already running instead of starting another; the `speak` of this later call
    // has no effect.
    if (isSearchingOrphans_) {
        if (done) afterOrphanTask(std::move(done));
        return;
    }
    const auto search = ++nextSearch_;
    orphanTask_ = search;
    auto& waiters = orphanWaiters_[search];
    if (done) waiters.push_back(std::move(done));
    write(isSearchingOrphans_, true);
    scheduler_.runDetached([find = services_.findOrphans, environment = environment_, installed = apps_,
                            post = tasks_.poster(), speak, search, this] {
        auto groups = find(environment, installed); // worker thread; touches no model state
        post([this, speak, search, groups = std::move(groups)]() mutable {
            orphansFound(speak, search, std::move(groups));
        });
    });
}

void AppsModel::orphansFound(bool speak, std::uint64_t search, std::vector<OrphanGroup> groups) {
    auto waiters = std::move(orphanWaiters_[search]);
    orphanWaiters_.erase(search);
    // Both tests are needed. forgetOrphans clears the flag but leaves the number, while a search
    // started after it sets the flag again under a new number.
    if (orphanTask_ != search || !isSearchingOrphans_) {
        // Forgotten or replaced while it ran: the disk has changed since.
        runAll(std::move(waiters));
        return;
    }
    // Largest groups come first; equal sizes go by identifier, so the order does not depend on how
    // the search returned them.
    std::stable_sort(groups.begin(), groups.end(), [](const OrphanGroup& left, const OrphanGroup& right) {
        auto a = left.totalSize(), b = right.totalSize();
        return a != b ? a > b : left.bundleIdentifier < right.bundleIdentifier;
    });
    const auto count = groups.size();
    {
        Transaction change(changes_, searchAnimation);
        write(orphans_, std::optional<std::vector<OrphanGroup>>(std::move(groups)));
        // Orphans start with nothing selected, unlike the leftovers of an application.
        write(orphanSelection_, {});
        write(isSearchingOrphans_, false);
    }
    logLine("apps", std::to_string(count) + " orphan groups");
    if (speak && count > 0) services_.speak("apps_found", "apps: orphans found", false, std::nullopt);
    runAll(std::move(waiters));
}

void AppsModel::afterOrphanTask(std::function<void()> next) {
    if (orphanTask_ && isSearchingOrphans_) {
        orphanWaiters_[*orphanTask_].push_back(std::move(next));
        return;
    }
    next();
}

// Waits first for the catalogue and then for a running orphan search, so the new search begins
// after both. If the model is busy by then, `done` runs without a new search and the earlier
// result stays.
void AppsModel::searchOrphansFresh(std::function<void()> done) {
    loadIfNeeded(false);
    afterLoad([this, done = std::move(done)]() mutable {
        afterOrphanTask([this, done = std::move(done)]() mutable {
            if (isBusy()) {
                if (done) done();
                return;
            }
            searchOrphans(false, std::move(done));
        });
    });
}

void AppsModel::forgetOrphans() {
    Transaction change(changes_);
    // Goes back to "not searched", which differs from an empty result: show will search again.
    write(orphans_, {});
    write(orphanSelection_, {});
    write(isSearchingOrphans_, false);
}

// No value means not searched yet, while 0 means that nothing was found or that what was found has
// no size.
std::optional<std::int64_t> AppsModel::orphanBytes() const {
    if (!orphans_) return std::nullopt;
    std::int64_t total = 0;
    for (const auto& group : *orphans_) total += group.totalSize();
    return total;
}

std::vector<FullCarePath> AppsModel::fullCareFoundPaths() const {
    std::vector<FullCarePath> paths;
    // While a search runs, an earlier result is not handed out.
    if (!orphans_ || isSearchingOrphans_) return paths;
    for (const auto& group : *orphans_) {
        for (const Leftover& item : group.items) paths.push_back({item.url, item.sizeOnDisk});
    }
    return paths;
}

void AppsModel::toggleOrphan(const Leftover& item) {
    changeSelection(selectionAnimation, [&] {
        flip(orphanSelection_, item.url);
        changes_.touch();
    });
}

void AppsModel::toggleOrphanGroup(const OrphanGroup& group) {
    // A partly selected group is completed first: with 2 of 3 items selected, one call selects all
    // 3 and the next clears them.
    const bool all = std::all_of(group.items.begin(), group.items.end(),
                                 [&](const Leftover& item) { return orphanSelection_.count(item.url) > 0; });
    // Edited as a copy and written once, so the group changes as a whole.
    auto selection = orphanSelection_;
    for (const auto& item : group.items) {
        if (all) {
            selection.erase(item.url);
        } else {
            selection.insert(item.url);
        }
    }
    changeSelection(selectionAnimation, [&] { write(orphanSelection_, std::move(selection)); });
}

// The items come in the order of the groups shown, not in the order they were selected.
std::vector<Leftover> AppsModel::selectedOrphanItems() const {
    std::vector<Leftover> selected;
    if (!orphans_) return selected;
    for (const auto& group : *orphans_) {
        for (const auto& item : group.items) {
            if (orphanSelection_.count(item.url)) selected.push_back(item);
        }
    }
    return selected;
}

} // namespace vuzavo
