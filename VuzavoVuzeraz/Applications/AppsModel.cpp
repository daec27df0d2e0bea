#include "VuzavoVuzeraz/Applications/AppsModel.h"

#include "DaziruPlatform/Log.h"
#include "DaziruUninstall/AppCatalog.h"
#include "DaziruUninstall/FileSystemHelpers.h"
#include "DaziruUninstall/Text.h"
#include "VuzavoVuzeraz/Effects/VoicePlayer.h"

#include <algorithm>
#include <filesystem>
#include <set>
#include <utility>

namespace vuzavo {

using daziru::platform::logLine;
using daziru::uninstall::AppCatalog;
using daziru::uninstall::Date;
using daziru::uninstall::FileSystemHelpers;
using daziru::uninstall::InstalledApp;
using daziru::uninstall::localizedStandardCompare;
namespace text = daziru::uninstall::text;

namespace {

constexpr Animation catalogueAnimation = Animation::easeOut(0.35);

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

std::string_view appFilterName(AppFilter filter) { return nameOf(filterNames, filter); }
std::optional<AppFilter> appFilterFromName(std::string_view name) { return valueOf(filterNames, name); }
std::string_view appSortName(AppSort sort) { return nameOf(sortNames, sort); }
std::optional<AppSort> appSortFromName(std::string_view name) { return valueOf(sortNames, name); }
std::string_view appsModeName(AppsMode mode) { return nameOf(modeNames, mode); }
std::optional<AppsMode> appsModeFromName(std::string_view name) { return valueOf(modeNames, name); }

std::vector<InstalledApp> visibleApps(const std::vector<InstalledApp>& apps, std::string_view search,
                                      AppFilter filter, AppSort sort, Date now) {
    const std::string query = text::lowercased(trimmed(search));
    const Date cutoff = now - kUnusedAppAge;
    auto matches = [&](const InstalledApp& app) {
        if (query.empty()) return true;
        if (text::lowercased(app.name).find(query) != std::string::npos) return true;
        return app.bundleIdentifier && text::lowercased(*app.bundleIdentifier).find(query) != std::string::npos;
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
            auto path = FileSystemHelpers::appending(FileSystemHelpers::appending(bundle, std::string(resources)), file);
            if (isRegularFile(path)) return path;
        }
    }
    return std::nullopt;
}

AppsServices AppsServices::live() {
    AppsServices services;
    services.scheduler = &Scheduler::main();
    services.speak = [](const std::string& group, const std::string& trigger, bool interrupt, std::optional<int> prefer) {
        VoicePlayer::shared().play(group, trigger, interrupt, prefer);
    };
    services.measure = [](const std::string& bundle) {
        return FileSystemHelpers::allocatedSize(FileSystemHelpers::resolvingSymlinks(bundle));
    };
    services.iconFile = bundleIconFile;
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
    write(mode_, mode);
    publish();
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
    });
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
    scheduler_.runDetached([urls = std::move(urls), measure = services_.measure, post = tasks_.poster(),
                            stop = stop_.get_token(), this] {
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

void AppsModel::applyTestHooks() {
    // The launch test hooks of this screen act here, once the first catalogue is in.
}

} // namespace vuzavo
