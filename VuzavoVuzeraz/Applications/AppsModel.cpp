#include "VuzavoVuzeraz/Applications/AppsModel.h"

#include "DaziruPlatform/Environment.h"
#include "DaziruPlatform/Log.h"
#include "DaziruUninstall/AppCatalog.h"
#include "DaziruUninstall/FileSystemHelpers.h"
#include "DaziruUninstall/LeftoverFinder.h"
#include "DaziruUninstall/OrphanFinder.h"
#include "DaziruUninstall/Text.h"
#include "DaziruUninstall/UninstallExecutor.h"
#include "VuzavoVuzeraz/Effects/Haptics.h"
#include "VuzavoVuzeraz/Effects/SoundEngine.h"
#include "VuzavoVuzeraz/Effects/VoicePlayer.h"
#include "VuzavoVuzeraz/Shell/Sandbox.h"
#include "VuzavoVuzeraz/Shell/Texts.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <set>
#include <utility>

namespace vuzavo {

using daziru::platform::logLine;
using daziru::uninstall::AppCatalog;
using daziru::uninstall::Date;
using daziru::uninstall::FileSystemHelpers;
using daziru::uninstall::InstalledApp;
using daziru::uninstall::Leftover;
using daziru::uninstall::LeftoverFinder;
using daziru::uninstall::LeftoverKind;
using daziru::uninstall::localizedStandardCompare;
using daziru::uninstall::OrphanFinder;
using daziru::uninstall::OrphanGroup;
namespace utext = daziru::uninstall::text;

namespace {

constexpr Animation catalogueAnimation = Animation::easeOut(0.35);
constexpr Animation searchAnimation = Animation::easeOut(0.3);
constexpr Animation focusAnimation = Animation::spring(0.25, 0.85);
constexpr Animation selectionAnimation = Animation::spring(0.2, 0.85);

struct GroupEntry {
    LeftoverGroup group;
    std::string_view titleKey;
    std::string_view symbol;
};
constexpr std::array<GroupEntry, 12> groupEntries = {{
    {LeftoverGroup::support, "leftover.support", "folder.fill"},
    {LeftoverGroup::caches, "leftover.caches", "square.stack.3d.up.fill"},
    {LeftoverGroup::preferences, "leftover.preferences", "slider.horizontal.3"},
    {LeftoverGroup::containers, "leftover.containers", "shippingbox.fill"},
    {LeftoverGroup::savedState, "leftover.savedState", "macwindow"},
    {LeftoverGroup::logs, "leftover.logs", "doc.text.fill"},
    {LeftoverGroup::webData, "leftover.webData", "globe"},
    {LeftoverGroup::scripts, "leftover.scripts", "applescript.fill"},
    {LeftoverGroup::launch, "leftover.launch", "bolt.fill"},
    {LeftoverGroup::plugins, "leftover.plugins", "puzzlepiece.extension.fill"},
    {LeftoverGroup::receipts, "leftover.receipts", "doc.badge.gearshape.fill"},
    {LeftoverGroup::temporary, "leftover.temporary", "clock.fill"},
}};

// Protected applications are shown but never searched, checked or removed.
bool isProtected(const InstalledApp& app) { return app.isSelf || app.isAppleSystemApp; }

template <typename Set, typename Value>
void flip(Set& set, const Value& value) {
    if (!set.erase(value)) set.insert(value);
}

void runAll(std::vector<std::function<void()>> callbacks) {
    for (auto& callback : callbacks) {
        if (callback) callback();
    }
}

template <typename Enum>
struct NameEntry {
    Enum value;
    std::string_view name;
};

constexpr std::array<NameEntry<AppFilter>, 5> filterNames = {{
    {AppFilter::all, "all"},
    {AppFilter::unused, "unused"},
    {AppFilter::large, "large"},
    {AppFilter::store, "store"},
    {AppFilter::thirdParty, "thirdParty"},
}};
constexpr std::array<NameEntry<AppSort>, 3> sortNames = {{
    {AppSort::name, "name"},
    {AppSort::size, "size"},
    {AppSort::lastUsed, "lastUsed"},
}};
constexpr std::array<NameEntry<AppsMode>, 2> modeNames = {{{AppsMode::apps, "apps"}, {AppsMode::orphans, "orphans"}}};

template <typename Enum, std::size_t N>
std::string_view nameOf(const std::array<NameEntry<Enum>, N>& table, Enum value) {
    for (const auto& entry : table) {
        if (entry.value == value) return entry.name;
    }
    return {};
}

template <typename Enum, std::size_t N>
std::optional<Enum> valueOf(const std::array<NameEntry<Enum>, N>& table, std::string_view name) {
    for (const auto& entry : table) {
        if (entry.name == name) return entry.value;
    }
    return std::nullopt;
}

// Blanks and tabs removed at both ends; line breaks stay.
std::string_view trimmed(std::string_view text) {
    auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

bool accepted(const InstalledApp& app, AppFilter filter, Date cutoff) {
    switch (filter) {
    case AppFilter::all:
        return true;
    case AppFilter::unused:
        return !app.isSelf && !app.isAppleSystemApp && app.lastUsedDate && *app.lastUsedDate < cutoff;
    case AppFilter::large:
        return app.sizeOnDisk && *app.sizeOnDisk >= kLargeAppSize;
    case AppFilter::store:
        return app.isAppStoreApp;
    case AppFilter::thirdParty:
        return !app.isAppStoreApp && !app.isAppleSystemApp;
    }
    return false;
}

bool namedBefore(const InstalledApp& left, const InstalledApp& right) {
    return localizedStandardCompare(left.name, right.name) < 0;
}

// A name that stays inside the folder it is looked up in.
bool isPlainName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

bool isRegularFile(const std::string& path) {
    std::error_code error;
    return std::filesystem::is_regular_file(path, error);
}

} // namespace

std::string_view appsOperationName(AppsOperation operation) {
    switch (operation) {
    case AppsOperation::uninstall:
        return "uninstall";
    case AppsOperation::reset:
        return "reset";
    case AppsOperation::orphans:
        return "orphans";
    }
    return {};
}

std::string_view appFilterName(AppFilter filter) { return nameOf(filterNames, filter); }
std::optional<AppFilter> appFilterFromName(std::string_view name) { return valueOf(filterNames, name); }
std::string_view appSortName(AppSort sort) { return nameOf(sortNames, sort); }
std::optional<AppSort> appSortFromName(std::string_view name) { return valueOf(sortNames, name); }
std::string_view appsModeName(AppsMode mode) { return nameOf(modeNames, mode); }
std::optional<AppsMode> appsModeFromName(std::string_view name) { return valueOf(modeNames, name); }

std::optional<LeftoverGroup> leftoverGroupFromRaw(int raw) {
    if (raw < 0 || raw >= static_cast<int>(kAllLeftoverGroups.size())) return std::nullopt;
    return kAllLeftoverGroups[static_cast<std::size_t>(raw)];
}

LeftoverGroup leftoverGroup(LeftoverKind kind) {
    using K = LeftoverKind;
    switch (kind) {
    case K::applicationSupport:
        return LeftoverGroup::support;
    case K::cache:
        return LeftoverGroup::caches;
    case K::preferences:
    case K::byHostPreferences:
        return LeftoverGroup::preferences;
    case K::container:
    case K::groupContainer:
        return LeftoverGroup::containers;
    case K::savedApplicationState:
        return LeftoverGroup::savedState;
    case K::logs:
        return LeftoverGroup::logs;
    case K::httpStorage:
    case K::webKitData:
    case K::cookies:
        return LeftoverGroup::webData;
    case K::applicationScripts:
        return LeftoverGroup::scripts;
    case K::launchAgent:
    case K::launchDaemon:
    case K::privilegedHelperTool:
        return LeftoverGroup::launch;
    case K::kernelExtension:
    case K::internetPlugIn:
    case K::service:
    case K::quickLookPlugIn:
    case K::spotlightImporter:
    case K::preferencePane:
        return LeftoverGroup::plugins;
    case K::receipt:
    case K::packageReceipt:
    case K::packagePayload:
        return LeftoverGroup::receipts;
    case K::temporaryFiles:
        return LeftoverGroup::temporary;
    }
    return LeftoverGroup::support;
}

std::string_view leftoverGroupTitleKey(LeftoverGroup group) {
    return groupEntries[std::size_t(rawValue(group))].titleKey;
}
std::string_view leftoverGroupSymbol(LeftoverGroup group) { return groupEntries[std::size_t(rawValue(group))].symbol; }

std::vector<InstalledApp> visibleApps(const std::vector<InstalledApp>& apps, std::string_view search, AppFilter filter,
                                      AppSort sort, Date now) {
    const std::string query = utext::lowercased(trimmed(search));
    const Date cutoff = now - kUnusedAppAge;
    auto matches = [&](const InstalledApp& app) {
        if (query.empty()) return true;
        if (utext::lowercased(app.name).find(query) != std::string::npos) return true;
        return app.bundleIdentifier && utext::lowercased(*app.bundleIdentifier).find(query) != std::string::npos;
    };

    std::vector<InstalledApp> kept;
    for (const auto& app : apps) {
        if (matches(app) && accepted(app, filter, cutoff)) kept.push_back(app);
    }

    switch (sort) {
    case AppSort::name:
        std::stable_sort(kept.begin(), kept.end(), namedBefore);
        break;
    case AppSort::size:
        std::stable_sort(kept.begin(), kept.end(), [](const InstalledApp& left, const InstalledApp& right) {
            auto a = left.sizeOnDisk.value_or(0), b = right.sizeOnDisk.value_or(0);
            return a != b ? a > b : namedBefore(left, right);
        });
        break;
    case AppSort::lastUsed:
        std::stable_sort(kept.begin(), kept.end(), [](const InstalledApp& left, const InstalledApp& right) {
            auto a = left.lastUsedDate.value_or(Date::min()), b = right.lastUsedDate.value_or(Date::min());
            return a != b ? a > b : namedBefore(left, right);
        });
        break;
    }
    return kept;
}

std::optional<std::string> bundleIconFile(const std::string& bundle) {
    auto info = FileSystemHelpers::bundleInfo(bundle);
    if (!info) return std::nullopt;
    for (std::string_view key : {"CFBundleIconFile", "CFBundleIconName"}) {
        const auto* value = info->find(key);
        const std::string* name = value ? value->string() : nullptr;
        if (!name || !isPlainName(*name)) continue;
        std::string file = FileSystemHelpers::pathExtension(*name).empty() ? *name + ".icns" : *name;
        // A regular bundle keeps its resources in Contents, a flat one beside its Info.plist.
        for (std::string_view resources : {"Contents/Resources", "Resources"}) {
            auto path =
                FileSystemHelpers::appending(FileSystemHelpers::appending(bundle, std::string(resources)), file);
            if (isRegularFile(path)) return path;
        }
    }
    return std::nullopt;
}

AppsServices AppsServices::live() {
    AppsServices services;
    services.scheduler = &Scheduler::main();
    services.speak = [](const std::string& group, const std::string& trigger, bool interrupt,
                        std::optional<int> prefer) { VoicePlayer::shared().play(group, trigger, interrupt, prefer); };
    services.measure = [](const std::string& bundle) {
        return FileSystemHelpers::allocatedSize(FileSystemHelpers::resolvingSymlinks(bundle));
    };
    services.iconFile = bundleIconFile;
    services.alignmentFeedback = [] { Haptics::alignment(); };
    services.findLeftovers = [](const AppsEnvironment& environment, const InstalledApp& app,
                                const std::vector<InstalledApp>& installed) {
        const LeftoverFinder finder{environment.roots, environment.probe};
        return finder.leftovers(app, installed, {.computeSizes = true, .includePackageReceipts = true});
    };
    services.findOrphans = [](const AppsEnvironment& environment, const std::vector<InstalledApp>& installed) {
        const OrphanFinder finder{environment.roots, environment.probe};
        return finder.orphans(installed, true);
    };
    return services;
}

namespace {

// Entries left empty take the live ones.
AppsServices completed(AppsServices services) {
    AppsServices live = AppsServices::live();
    if (!services.scheduler) services.scheduler = live.scheduler;
    if (!services.speak) services.speak = live.speak;
    if (!services.measure) services.measure = live.measure;
    if (!services.iconFile) services.iconFile = live.iconFile;
    if (!services.alignmentFeedback) services.alignmentFeedback = live.alignmentFeedback;
    if (!services.findLeftovers) services.findLeftovers = live.findLeftovers;
    if (!services.findOrphans) services.findOrphans = live.findOrphans;
    return services;
}

} // namespace

AppsModel::AppsModel(AppsEnvironment environment, AppsServices services, QObject* parent)
    : QObject(parent), environment_(std::move(environment)), services_(completed(std::move(services))),
      scheduler_(*services_.scheduler), tasks_(scheduler_) {}

AppsModel::~AppsModel() { stop_.request_stop(); }

// MARK: Publishing

template <typename T>
void AppsModel::write(T& field, T value) {
    if (field == value) return;
    field = std::move(value);
    dirty_ = true;
}

void AppsModel::publish(std::optional<Animation> animation) {
    if (!dirty_) return;
    dirty_ = false;
    animation_ = animation;
    emit changed();
}

// MARK: Visible list

void AppsModel::setSearch(std::string search) {
    write(search_, std::move(search));
    publish();
}

void AppsModel::setFilter(AppFilter filter) {
    write(filter_, filter);
    publish();
}

void AppsModel::setSort(AppSort sort) {
    write(sort_, sort);
    publish();
}

void AppsModel::setList(bool isList) {
    write(isList_, isList);
    publish();
}

std::vector<InstalledApp> AppsModel::visibleApps() const {
    return vuzavo::visibleApps(apps_, search_, filter_, sort_, std::chrono::system_clock::now());
}

void AppsModel::show(AppsMode mode) {
    if (mode == mode_) return;
    write(mode_, mode);
    publish();
    if (mode != AppsMode::orphans || orphans_) return;
    // Searched against an unfinished catalogue, data of installed applications would count as
    // orphaned; the first search waits for the catalogue.
    if (!loadTask_) loadIfNeeded(false);
    afterLoad([this] {
        if (!orphans_ && !isSearchingOrphans_) searchOrphans(true);
    });
}

std::optional<std::string> AppsModel::icon(const InstalledApp& app) {
    auto found = icons_.find(app.url);
    if (found == icons_.end()) found = icons_.emplace(app.url, services_.iconFile(app.url)).first;
    return found->second;
}

// MARK: Catalogue

void AppsModel::loadIfNeeded(bool speak) {
    if (loadTask_) return;
    loadTask_ = true;
    if (speak) services_.speak("apps_scan", "apps: reading catalog", true, std::nullopt);
    reload([this, speak] {
        if (speak && apps_.empty()) services_.speak("nothing", "apps: catalog empty", true, std::nullopt);
        applyTestHooks();
        loadFinished_ = true;
        runAll(std::exchange(loadWaiters_, {}));
    });
}

void AppsModel::afterLoad(std::function<void()> next) {
    if (loadFinished_) {
        next();
        return;
    }
    loadWaiters_.push_back(std::move(next));
}

void AppsModel::reload(std::function<void()> done) {
    write(isLoading_, true);
    publish();
    AppCatalog catalog{environment_.roots, environment_.probe};
    scheduler_.runDetached(
        [catalog = std::move(catalog), post = tasks_.poster(), this, done = std::move(done)]() mutable {
            auto apps = catalog.installedApps(false); // worker thread; touches no model state
            post([this, apps = std::move(apps), done = std::move(done)]() mutable {
                catalogueRead(std::move(apps), std::move(done));
            });
        },
        TaskPriority::userInitiated);
}

void AppsModel::catalogueRead(std::vector<InstalledApp> apps, std::function<void()> done) {
    // Sizes measured before survive the re-read; the first occurrence of a bundle wins.
    std::map<std::string, std::optional<std::int64_t>> sizes;
    for (const auto& app : apps_) sizes.emplace(app.url, app.sizeOnDisk);
    std::vector<std::string> unmeasured;
    for (auto& app : apps) {
        auto found = sizes.find(app.url);
        app.sizeOnDisk = found == sizes.end() ? std::nullopt : found->second;
        if (!app.sizeOnDisk) unmeasured.push_back(app.url);
    }
    const auto count = apps.size();
    write(apps_, std::move(apps));
    write(isLoading_, false);
    publish(catalogueAnimation);
    logLine("apps", std::to_string(count) + " apps listed");
    measureSizes(std::move(unmeasured));
    if (done) done();
}

void AppsModel::measureSizes(std::vector<std::string> urls) {
    // One bundle at a time at low priority; each size is published before the next walk starts.
    scheduler_.runDetached(
        [urls = std::move(urls), measure = services_.measure, post = tasks_.poster(), stop = stop_.get_token(), this] {
            for (const auto& url : urls) {
                if (stop.stop_requested()) return;
                auto size = measure(url);
                post([this, size, url] { setSize(size, url); });
            }
            post([] { logLine("apps", "sizes ready"); });
        });
}

void AppsModel::setSize(std::int64_t size, const std::string& url) {
    // A bundle that left the list meanwhile is dropped.
    auto found = std::find_if(apps_.begin(), apps_.end(), [&](const InstalledApp& app) { return app.url == url; });
    if (found == apps_.end()) return;
    if (found->sizeOnDisk == size) return;
    found->sizeOnDisk = size;
    dirty_ = true;
    publish();
}

std::int64_t AppsModel::totalSize() const {
    std::int64_t total = 0;
    for (const auto& app : apps_) total += app.sizeOnDisk.value_or(0);
    return total;
}

// MARK: Focus and checked applications

void AppsModel::selectionChanged(Animation animation) {
    publish(animation);
    services_.alignmentFeedback();
}

void AppsModel::focus(const InstalledApp& app) {
    write(focusedID_, std::optional<std::string>(app.url));
    selectionChanged(focusAnimation);
    if (!isProtected(app)) loadLeftovers(app);
}

void AppsModel::closeDetail() {
    write(focusedID_, std::optional<std::string>());
    publish(focusAnimation);
}

const InstalledApp* AppsModel::focused() const {
    if (!focusedID_) return nullptr;
    for (const auto& app : apps_) {
        if (app.url == *focusedID_) return &app;
    }
    return nullptr;
}

void AppsModel::toggleChecked(const InstalledApp& app) {
    if (isProtected(app)) return;
    flip(checked_, app.url);
    dirty_ = true;
    selectionChanged(selectionAnimation);
}

void AppsModel::clearChecked() {
    write(checked_, {});
    publish(selectionAnimation);
}

std::vector<InstalledApp> AppsModel::checkedApps() const {
    std::vector<InstalledApp> found;
    for (const auto& app : apps_) {
        if (checked_.count(app.url)) found.push_back(app);
    }
    return found;
}

// MARK: Leftovers

void AppsModel::loadLeftovers(const InstalledApp& app, std::function<void()> done) {
    if (leftovers_.count(app.url)) {
        if (done) done();
        return;
    }
    if (auto running = leftoverSearches_.find(app.url); running != leftoverSearches_.end()) {
        // A request made meanwhile plans with what this search finds, not with nothing.
        if (done) leftoverWaiters_[running->second].push_back(std::move(done));
        return;
    }
    const auto search = ++nextSearch_;
    leftoverSearches_[app.url] = search;
    if (done) leftoverWaiters_[search].push_back(std::move(done));
    searchingLeftovers_.insert(app.url);
    dirty_ = true;
    publish();
    scheduler_.runDetached(
        [find = services_.findLeftovers, environment = environment_, app, installed = apps_, post = tasks_.poster(),
         search, this] {
            auto found = find(environment, app, installed); // worker thread; touches no model state
            post([this, app, search, found = std::move(found)]() mutable {
                leftoversFound(app, search, std::move(found));
            });
        },
        TaskPriority::userInitiated);
}

void AppsModel::leftoversFound(const InstalledApp& app, std::uint64_t search, std::vector<Leftover> found) {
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
    leftovers_[app.url] = std::move(found);
    leftoverSelection_[app.url] = std::move(preselected);
    searchingLeftovers_.erase(app.url);
    dirty_ = true;
    publish(searchAnimation);
    logLine("apps", std::to_string(count) + " leftovers for " + app.name);
    if (count > 0) services_.speak("apps_found", "apps: leftovers found", false, std::nullopt);
    runAll(std::move(waiters));
}

void AppsModel::forgetLeftovers(const std::string& url) {
    bool changed = leftovers_.erase(url) > 0;
    changed = leftoverSelection_.erase(url) > 0 || changed;
    changed = searchingLeftovers_.erase(url) > 0 || changed;
    leftoverSearches_.erase(url);
    if (changed) dirty_ = true;
    publish();
}

bool AppsModel::isSelected(const Leftover& leftover, const InstalledApp& app) const {
    auto found = leftoverSelection_.find(app.url);
    return found != leftoverSelection_.end() && found->second.count(leftover.url);
}

void AppsModel::toggle(const Leftover& leftover, const InstalledApp& app) {
    flip(leftoverSelection_[app.url], leftover.url);
    dirty_ = true;
    selectionChanged(selectionAnimation);
}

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
    if (isSearchingOrphans_) {
        if (done) afterOrphanTask(std::move(done));
        return;
    }
    const auto search = ++nextSearch_;
    orphanTask_ = search;
    auto& waiters = orphanWaiters_[search];
    if (done) waiters.push_back(std::move(done));
    write(isSearchingOrphans_, true);
    publish();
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
    if (orphanTask_ != search || !isSearchingOrphans_) {
        // Forgotten or replaced while it ran: the disk has changed since.
        runAll(std::move(waiters));
        return;
    }
    std::stable_sort(groups.begin(), groups.end(), [](const OrphanGroup& left, const OrphanGroup& right) {
        auto a = left.totalSize(), b = right.totalSize();
        return a != b ? a > b : left.bundleIdentifier < right.bundleIdentifier;
    });
    const auto count = groups.size();
    write(orphans_, std::optional<std::vector<OrphanGroup>>(std::move(groups)));
    write(orphanSelection_, {});
    write(isSearchingOrphans_, false);
    publish(searchAnimation);
    logLine("apps", std::to_string(count) + " orphan groups");
    if (speak && count > 0) services_.speak("apps_found", "apps: orphans found", false, std::nullopt);
    if (Sandbox::isFixture() && daziru::platform::envValue("DAZIRU_APPS_ORPHANS") == "all") {
        std::set<std::string> all;
        for (const auto& group : *orphans_) {
            for (const auto& item : group.items) all.insert(item.url);
        }
        write(orphanSelection_, std::move(all));
        publish();
    }
    runAll(std::move(waiters));
}

void AppsModel::afterOrphanTask(std::function<void()> next) {
    if (orphanTask_ && isSearchingOrphans_) {
        orphanWaiters_[*orphanTask_].push_back(std::move(next));
        return;
    }
    next();
}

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
    write(orphans_, {});
    write(orphanSelection_, {});
    write(isSearchingOrphans_, false);
    publish();
}

std::optional<std::int64_t> AppsModel::orphanBytes() const {
    if (!orphans_) return std::nullopt;
    std::int64_t total = 0;
    for (const auto& group : *orphans_) total += group.totalSize();
    return total;
}

void AppsModel::toggleOrphan(const Leftover& item) {
    flip(orphanSelection_, item.url);
    dirty_ = true;
    selectionChanged(selectionAnimation);
}

void AppsModel::toggleOrphanGroup(const OrphanGroup& group) {
    const bool all = std::all_of(group.items.begin(), group.items.end(),
                                 [&](const Leftover& item) { return orphanSelection_.count(item.url) > 0; });
    auto selection = orphanSelection_;
    for (const auto& item : group.items) {
        if (all) {
            selection.erase(item.url);
        } else {
            selection.insert(item.url);
        }
    }
    write(orphanSelection_, std::move(selection));
    // The haptic is played even when nothing changed, as for every other toggle.
    publish(selectionAnimation);
    services_.alignmentFeedback();
}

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

// MARK: Requests and the removal run

namespace {

constexpr Animation sheetAnimation = Animation::easeOut(0.25);
constexpr Animation pendingAnimation = Animation::spring(0.4, 0.85);
constexpr Animation resultAnimation = Animation::spring(0.5, 0.85);
constexpr std::chrono::seconds terminationTimeout{10};

// The item's path as the log writes it: "~/..." inside the home, else in full.
std::string loggedPath(const std::string& path) {
    std::string home = Sandbox::home();
    while (home.size() > 1 && home.back() == '/') home.pop_back();
    if (!home.empty() && path.size() > home.size() + 1 && path.compare(0, home.size(), home) == 0 &&
        path[home.size()] == '/') {
        return "~" + path.substr(home.size());
    }
    return path;
}

} // namespace

void AppsModel::request(AppsOperation operation, const std::vector<InstalledApp>& apps) {
    if (isBusy()) return;
    write(isPreparing_, true);
    publish();
    if (operation == AppsOperation::orphans) {
        std::vector<AppsPlanEntry> entries;
        auto items = selectedOrphanItems();
        if (!items.empty()) {
            daziru::uninstall::UninstallPlan plan;
            plan.mode = daziru::uninstall::UninstallPlan::Mode::orphanCleanup;
            plan.leftovers = std::move(items);
            entries.push_back({"orphans", vuzavo::text(QStringLiteral("apps.orphans")).toStdString(), std::nullopt,
                               std::move(plan), false});
        }
        showEntries(operation, std::move(entries));
        return;
    }
    prepareEntries(operation, apps, 0, {});
}

void AppsModel::prepareEntries(AppsOperation operation, std::vector<InstalledApp> apps, std::size_t next,
                               std::vector<AppsPlanEntry> entries) {
    while (next < apps.size() && isProtected(apps[next])) ++next;
    if (next == apps.size()) {
        showEntries(operation, std::move(entries));
        return;
    }
    const InstalledApp app = apps[next];
    loadLeftovers(app, [this, operation, apps = std::move(apps), next, entries = std::move(entries), app]() mutable {
        daziru::uninstall::UninstallPlan plan;
        plan.mode = operation == AppsOperation::reset ? daziru::uninstall::UninstallPlan::Mode::reset
                                                      : daziru::uninstall::UninstallPlan::Mode::uninstall;
        plan.app = app;
        // The user's selection as it stands, weak matches included when chosen.
        plan.leftovers = selectedLeftovers(app);
        if (operation == AppsOperation::uninstall || !plan.leftovers.empty()) {
            const bool running =
                app.bundleIdentifier && environment_.operations->isApplicationRunning(*app.bundleIdentifier);
            // An application without an icon file still has a picture (the generic one): an empty
            // file name, so only the orphan clean-up is without.
            entries.push_back({app.url, app.name, icon(app).value_or(std::string()), std::move(plan), running});
        }
        prepareEntries(operation, std::move(apps), next + 1, std::move(entries));
    });
}

void AppsModel::showEntries(AppsOperation operation, std::vector<AppsPlanEntry> entries) {
    write(isPreparing_, false);
    if (entries.empty()) {
        publish();
        return;
    }
    write(pendingOperation_, std::optional<AppsOperation>(operation));
    logLine("ui", "apps confirm");
    write(pending_, std::optional<std::vector<AppsPlanEntry>>(std::move(entries)));
    publish(pendingAnimation);
    if (Sandbox::isFixture() && daziru::platform::envValue("DAZIRU_APPS_CONFIRM")) {
        tasks_.after(2.2, [this] { confirm(); });
    }
}

void AppsModel::cancel() {
    write(pending_, {});
    publish(sheetAnimation);
}

void AppsModel::dismissResult() {
    write(result_, {});
    publish(sheetAnimation);
}

void AppsModel::confirm() {
    if (!pending_ || run_) return;
    auto entries = std::move(*pending_);
    const auto operation = pendingOperation_.value_or(AppsOperation::uninstall);
    AppsRunState state;
    for (const auto& entry : entries) {
        state.titles.push_back(entry.title);
        state.icons.push_back(entry.icon);
    }
    state.start = scheduler_.now();
    write(pending_, {});
    write(run_, std::optional<AppsRunState>(std::move(state)));
    publish(sheetAnimation);
    logLine("phase", "apps removing");
    services_.speak(operation == AppsOperation::uninstall ? "apps_uninstall" : "clean", "apps: removing", true,
                    std::nullopt);
    SoundEngine::shared().whoosh();
    auto executor = std::make_shared<const daziru::uninstall::UninstallExecutor>(
        environment_.operations, std::chrono::duration_cast<std::chrono::milliseconds>(terminationTimeout),
        environment_.roots);
    AppsResult result;
    result.operation = operation;
    runEntry(std::move(executor), std::move(entries), 0, std::move(result));
}

void AppsModel::runEntry(std::shared_ptr<const daziru::uninstall::UninstallExecutor> executor,
                         std::vector<AppsPlanEntry> entries, std::size_t index, AppsResult result) {
    using daziru::uninstall::ItemOutcome;
    if (index == entries.size()) {
        SoundEngine::shared().impact();
        Haptics::finish();
        logLine("apps", "freed " + std::to_string(result.freed) + " bytes, " + std::to_string(result.removedCount) +
                            " items trashed, " + std::to_string(result.needsAdmin.size()) + " need administrator, " +
                            std::to_string(result.failed.size()) + " failed");
        finish(std::move(result), entries);
        return;
    }
    const double t0 = scheduler_.now();
    if (run_) {
        run_->index = static_cast<int>(index);
        run_->start = t0;
        dirty_ = true;
        publish();
    }
    auto plan = entries[index].plan;
    scheduler_.runDetached(
        [executor, plan = std::move(plan), post = tasks_.poster(), this, executorKeep = executor,
         entries = std::move(entries), index, result = std::move(result), t0]() mutable {
            auto report = executor->execute(plan); // worker thread; blocks on the system
            post([this, executor = std::move(executorKeep), entries = std::move(entries), index,
                  result = std::move(result), t0, report = std::move(report)]() mutable {
                if (report.termination == daziru::uninstall::TerminationOutcome::refused) {
                    result.refused.push_back(entries[index].title);
                }
                for (const auto& item : report.items) {
                    const auto path = loggedPath(item.url);
                    switch (item.outcome.kind) {
                    case ItemOutcome::Kind::movedToTrash:
                        result.freed += item.size;
                        ++result.removedCount;
                        logLine("apps", "trashed " + path);
                        break;
                    case ItemOutcome::Kind::failed:
                        result.failed.push_back(item.url);
                        logLine("apps", "FAILED " + daziru::uninstall::describe(item.outcome.failure) + " " + path);
                        break;
                    case ItemOutcome::Kind::skipped:
                        logLine("apps", "skipped (" +
                                            std::string(daziru::uninstall::rawValue(item.outcome.skipReason)) + ") " +
                                            path);
                        break;
                    case ItemOutcome::Kind::alreadyGone:
                        logLine("apps", "already gone " + path);
                        break;
                    case ItemOutcome::Kind::needsAuthorization:
                        result.needsAdmin.push_back(item.url);
                        logLine("apps", "needs administrator, kept " + path);
                        break;
                    }
                }
                // The stage shows each application for a minimum time, even when the run was instant.
                const double minimum = Motion::reduced() ? 0.5 : 1.7;
                const double elapsed = scheduler_.now() - t0;
                const double wait = elapsed < minimum ? std::floor((minimum - elapsed) * 1000.0) / 1000.0 : 0.0;
                tasks_.after(wait, [this, executor = std::move(executor), entries = std::move(entries), index,
                                    result = std::move(result)]() mutable {
                    SoundEngine::shared().tick();
                    runEntry(std::move(executor), std::move(entries), index + 1, std::move(result));
                });
            });
        },
        TaskPriority::userInitiated);
}

void AppsModel::finish(AppsResult result, const std::vector<AppsPlanEntry>& entries) {
    for (const auto& entry : entries) {
        if (!entry.plan.app) continue;
        forgetLeftovers(entry.plan.app->url);
        if (checked_.erase(entry.plan.app->url)) dirty_ = true;
    }
    forgetOrphans();
    reload([this, result = std::move(result)]() mutable {
        if (focusedID_ && !focused()) write(focusedID_, std::optional<std::string>());
        publish();
        auto end = [this, result = std::move(result)]() mutable {
            if (mode_ == AppsMode::orphans) searchOrphans(true);
            const auto operation = result.operation;
            write(run_, {});
            write(result_, std::optional<AppsResult>(std::move(result)));
            publish(resultAnimation);
            logLine("phase", "apps result");
            services_.speak(operation == AppsOperation::reset ? "apps_reset" : "apps_done", "apps: removed", true,
                            std::nullopt);
        };
        const auto* app = focused();
        if (app && !isProtected(*app)) {
            loadLeftovers(*app, std::move(end));
        } else {
            end();
        }
    });
}

void AppsModel::applyTestHooks() {
    // The launch test hooks of this screen act here, once the first catalogue is in. Names match
    // exactly; a name without a match does nothing.
    using daziru::platform::envValue;
    const auto firstNamed = [this](const std::string& name) -> std::optional<InstalledApp> {
        for (const auto& app : apps_) {
            if (app.name == name) return app;
        }
        return std::nullopt;
    };
    const auto view = envValue("DAZIRU_APPS_VIEW");
    if (view == "list") setList(true);
    if (const auto name = envValue("DAZIRU_APPS_FILTER")) {
        if (const auto filter = appFilterFromName(*name)) setFilter(*filter);
    }
    if (const auto name = envValue("DAZIRU_APPS_SORT")) {
        if (const auto sort = appSortFromName(*name)) setSort(*sort);
    }
    bool checkedChanged = false;
    for (const auto& name : Sandbox::list("DAZIRU_APPS_CHECK")) {
        const auto app = firstNamed(name);
        if (app && !isProtected(*app)) checkedChanged = checked_.insert(app->url).second || checkedChanged;
    }
    if (checkedChanged) {
        dirty_ = true;
        publish();
    }
    if (const auto name = envValue("DAZIRU_APPS_FOCUS")) {
        if (const auto app = firstNamed(*name)) focus(*app);
    }
    if (view == "orphans") show(AppsMode::orphans);
    const auto action = envValue("DAZIRU_APPS_ACTION");
    if (!Sandbox::isFixture() || !action) return;
    tasks_.after(1.5, [this, action = *action] {
        std::vector<InstalledApp> chosen;
        if (const InstalledApp* app = focused()) chosen.push_back(*app);
        if (action == "uninstall") {
            request(AppsOperation::uninstall, checked_.empty() ? chosen : checkedApps());
        } else if (action == "reset") {
            request(AppsOperation::reset, chosen);
        } else if (action == "orphans") {
            request(AppsOperation::orphans, {});
        }
    });
}

} // namespace vuzavo
