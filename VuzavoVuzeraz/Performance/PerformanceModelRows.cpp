// The performance model's pure helpers: the launch rows merged from launch jobs and background
// records, and the consumers grouped from a process snapshot.
#include "DaziruMaintenance/BackgroundItems.h"
#include "DaziruMaintenance/LaunchItems.h"
#include "DaziruUninstall/DpkgDatabase.h"
#include "VuzavoVuzeraz/Performance/PerformanceModel.h"
#include "VuzavoVuzeraz/Shell/Sandbox.h"
#include "VuzavoVuzeraz/Shell/ShownName.h"

#include <QChar>
#include <QCollator>
#include <QString>

#include <unistd.h>

#include <algorithm>
#include <map>
#include <set>

namespace vuzavo {

using namespace daziru::maintenance;

namespace {

// Searches on behind each inserted text, so a replacement that contains `from` is not replaced
// again. `from` must not be empty: an empty one matches at each position and the loop would not
// end.
std::string replaceAll(std::string text, std::string_view from, std::string_view to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

// The source is looked at before the scope, because an autostart entry has a scope too and would
// otherwise be listed as an agent.
PerformanceLaunchKind kindOf(const LaunchItem& item) {
    // An autostart entry starts with the user's session: a login item, which the user can
    // switch off and remove like an agent of their own.
    if (item.source == LaunchItemSource::autostart) return PerformanceLaunchKind::loginItem;
    switch (item.scope) {
    case LaunchItemScope::userAgent:
        return PerformanceLaunchKind::userAgent;
    case LaunchItemScope::globalAgent:
        return PerformanceLaunchKind::globalAgent;
    case LaunchItemScope::globalDaemon:
        return PerformanceLaunchKind::daemon;
    }
    return PerformanceLaunchKind::userAgent;
}

// Merges a launch job with the background record that points at the same file; `record` is null
// when there is none. The item's own application gives the name first, then the record, then the
// label, while for the developer the record's name comes before either team identifier.
PerformanceLaunchRow jobRow(const LaunchItem& item, const BackgroundItem* record) {
    PerformanceLaunchRow row;
    // A job switched off by renaming keeps the id it has when switched on: "a.plist.disabled"
    // becomes "a.plist". The launch list keeps its switch positions by this id, so a changed one
    // would make the row look new.
    row.id = replaceAll(item.plistURL, ".plist.disabled", ".plist");
    // Names come from files that may be named with any bytes: what is not printable is written out.
    if (item.owningApp) {
        row.name = shownName(item.owningApp->name).toStdString();
    } else if (record && record->name) {
        row.name = *record->name;
    } else {
        row.name = shownName(item.label).toStdString();
    }
    row.label = shownName(item.label).toStdString();
    row.kind = kindOf(item);
    if (record && record->developerName) {
        row.developer = record->developerName;
    } else if (item.teamIdentifier) {
        row.developer = item.teamIdentifier;
    } else if (record && record->teamIdentifier) {
        row.developer = record->teamIdentifier;
    }
    if (item.owningApp) row.appURL = item.owningApp->bundleURL;
    row.isRunning = item.state.kind == LaunchJobState::Kind::running;
    // An item can be off in two ways, by its file name or by an override, and one that starts
    // nothing does not count as enabled either.
    row.isEnabled = !item.isDisabledByRename && !item.isDisabledByOverride && !startsNothing(item);
    row.isBroken = !item.issues.empty();
    // The whole item travels with the row: the list reads its scope, issues and source from here,
    // and a row without it gets no switch and no removal.
    row.item = item;
    return row;
}

// A Linux item names where it comes from: the user's own folder, else the package whose file
// list holds it (dpkg's records read once, each folder's owners once).
void nameLinuxOrigins(std::vector<PerformanceLaunchRow>& rows, const std::string& dpkgDatabase) {
    // Left empty until a row needs it, so a list whose rows are all passed over does not read the
    // package database.
    std::optional<daziru::uninstall::DpkgDatabase> installed;
    std::map<std::string, std::map<std::string, std::string>> owners; // by folder
    for (auto& row : rows) {
        if (!row.item || row.item->source == LaunchItemSource::launchd || row.developer) continue;
        if (row.item->pinned) {
            row.inHome = true;
            continue;
        }
        const std::string& path = row.item->plistURL;
        auto slash = path.rfind('/');
        // A path without a folder, or a file directly under the root, has no folder name to look
        // up.
        if (slash == std::string::npos || slash == 0) continue;
        std::string folder = path.substr(0, slash);
        if (!installed) installed = daziru::uninstall::DpkgDatabase::read(dpkgDatabase);
        auto found = owners.find(folder);
        // A folder without owners is kept as well, so a second item in it does not cause another
        // read.
        if (found == owners.end()) {
            found = owners.emplace(folder, daziru::uninstall::DpkgDatabase::ownersIn(dpkgDatabase, folder, *installed))
                        .first;
        }
        if (auto owner = found->second.find(path.substr(slash + 1)); owner != found->second.end()) {
            row.package = owner->second;
        }
    }
}

} // namespace

// Strips a numeric prefix up to the first dot: "2.com.example.tool" gives "com.example.tool",
// while "com.example.tool" stays whole because "com" is not a number. An empty prefix passes the
// test too, so ".tool" gives "tool".
std::string PerformanceModel::bundleIdentifier(std::string_view recordIdentifier) {
    auto dot = recordIdentifier.find('.');
    if (dot == std::string_view::npos) return std::string(recordIdentifier);
    QString prefix = QString::fromUtf8(recordIdentifier.data(), static_cast<qsizetype>(dot));
    for (char32_t character : prefix.toUcs4()) {
        if (!QChar::isNumber(character)) return std::string(recordIdentifier);
    }
    return std::string(recordIdentifier.substr(dot + 1));
}

// Scans the launch jobs, joins them with background records, adds rows for the records that are no
// jobs, and sorts everything by name. With readsLoginItems false, or when the readout is not
// available, the remembered records serve instead.
PerformanceModel::LaunchScan
PerformanceModel::launchRows(const PerformanceEnvironment& environment, bool readsLoginItems,
                             const std::optional<std::vector<BackgroundItem>>& remembered) {
    auto uid = static_cast<std::uint32_t>(::getuid());
    LaunchItemScanner scanner(environment.launchLocations, *environment.runner, *environment.launchEnvironment, uid,
                              environment.linuxSources);
    std::vector<LaunchItem> jobs = scanner.scan();

    LaunchScan scan;
    std::vector<BackgroundItem> records = remembered.value_or(std::vector<BackgroundItem>{});
    if (readsLoginItems) {
        BackgroundItemsReadout readout = BackgroundItemsReader(*environment.runner).read();
        // Only an available readout replaces the remembered records and fills scan.records; any
        // other result leaves them in use and loginRead as it was.
        if (readout.kind == BackgroundItemsReadout::Kind::available) {
            records = readout.items;
            scan.loginRead = true;
            scan.records = readout.items;
        }
    }

    // Holds pointers into `records`, which must not be changed from here on. When two legacy
    // records name the same file, the later one is used.
    std::map<std::string, const BackgroundItem*> legacy;
    for (const auto& record : records) {
        if (record.isLegacy && record.url) legacy[*record.url] = &record;
    }
    for (const auto& job : jobs) {
        auto found = legacy.find(job.plistURL);
        scan.rows.push_back(jobRow(job, found == legacy.end() ? nullptr : found->second));
    }
    if (environment.linuxSources) nameLinuxOrigins(scan.rows, environment.dpkgDatabase);

    std::set<std::string> seen;
    bool fixture = Sandbox::isFixture();
    for (const auto& record : records) {
        // Legacy records have served their purpose in the job rows above; listing them again would
        // show one item twice.
        if (record.isLegacy || !runsInBackground(record.kind)) continue;
        // Keeps the records of the current user and those with a negative uid: for user 1000 a
        // record of 501 is dropped and one of -1 stays. A fixture keeps the records of all users,
        // since its uids need not match the one running it.
        if (!fixture && record.uid != static_cast<std::int64_t>(uid) && record.uid >= 0) continue;
        std::string key = record.identifier ? *record.identifier
                          : record.uuid     ? *record.uuid
                                            : record.name.value_or("");
        // A record with neither identifier, uuid nor name cannot be told apart and is left out. Of
        // several with one key the first is kept.
        if (key.empty() || !seen.insert(key).second) continue;
        PerformanceLaunchRow row;
        // The prefix keeps these ids apart from those of the job rows, which are file paths.
        row.id = "btm:" + key;
        row.name = record.name.value_or(key);
        row.label = record.bundleIdentifier ? *record.bundleIdentifier : bundleIdentifier(key);
        row.kind = record.kind == BackgroundItemKind::loginItem ? PerformanceLaunchKind::loginItem
                                                                : PerformanceLaunchKind::backgroundItem;
        row.developer = record.developerName ? record.developerName : record.teamIdentifier;
        if (record.bundleIdentifier)
            row.appURL = environment.launchEnvironment->applicationURL(*record.bundleIdentifier);
        // An item without an application of its own borrows that of its parent, whose identifier
        // may carry a numeric prefix that has to come off first.
        if (!row.appURL && record.parentIdentifier) {
            row.appURL = environment.launchEnvironment->applicationURL(bundleIdentifier(*record.parentIdentifier));
        }
        row.isEnabled = record.isEnabled;
        // The row has no launch item, so the list shows its state as a mark and offers no switch.
        scan.rows.push_back(std::move(row));
    }

    // Sorts indexes instead of rows, so that each name is converted to a QString once and not at
    // each comparison. The sort is stable: rows with equal names keep their order, launch jobs
    // before background items.
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::vector<QString> names;
    std::vector<std::size_t> order(scan.rows.size());
    for (std::size_t i = 0; i < scan.rows.size(); ++i) {
        order[i] = i;
        names.push_back(QString::fromStdString(scan.rows[i].name));
    }
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return collator.compare(names[a], names[b]) < 0; });
    std::vector<PerformanceLaunchRow> sorted;
    sorted.reserve(order.size());
    // Each index occurs once in `order`, so no row is moved from twice.
    for (auto index : order) sorted.push_back(std::move(scan.rows[index]));
    scan.rows = std::move(sorted);
    return scan;
}

// Cuts a path after its first component that ends in ".app": "/Applications/A.app/Contents/B.app"
// gives "/Applications/A.app", which groups a helper with the application around it. Without such
// a component the whole path comes back with repeated and trailing slashes removed; an empty path
// gives "/".
std::string PerformanceModel::outermostApp(std::string_view path) {
    std::string result;
    std::size_t start = 0;
    while (start <= path.size()) {
        auto slash = path.find('/', start);
        auto end = slash == std::string_view::npos ? path.size() : slash;
        std::string_view part = path.substr(start, end - start);
        if (!part.empty()) {
            result += "/";
            result += part;
            if (part.ends_with(".app")) break;
        }
        if (slash == std::string_view::npos) break;
        start = slash + 1;
    }
    return result.empty() ? "/" : result;
}

// Adds the processes of one application up to a single consumer and leaves a process without an
// application path on its own. The same groups are then ranked twice, by CPU and by memory, each
// cut to `count`.
PerformanceModel::Consumers PerformanceModel::consumers(const ProcessSnapshot& snapshot, std::int32_t ownPID,
                                                        std::size_t count) {
    std::map<std::string, PerformanceConsumer> groups;
    for (const auto& process : snapshot.processes) {
        std::optional<std::string> appPath;
        if (process.app && process.app->bundleURL) appPath = outermostApp(*process.app->bundleURL);
        // The prefixes keep the two sorts of key apart. The key is also the consumer's id and
        // breaks ties in the sorts below.
        std::string key = appPath ? "app " + *appPath : "pid " + std::to_string(process.pid);
        bool regular = process.app && process.app->isRegularApp;
        auto [entry, isNew] = groups.try_emplace(key);
        PerformanceConsumer& consumer = entry->second;
        if (isNew) {
            consumer.id = key;
            if (appPath) {
                // "/Applications/A.app" gives "A". A name whose only dot comes first is kept
                // whole, as cutting there would leave nothing.
                std::string file = appPath->substr(appPath->find_last_of('/') + 1);
                auto dot = file.find_last_of('.');
                consumer.name = dot == std::string::npos || dot == 0 ? file : file.substr(0, dot);
            } else {
                consumer.name = process.name;
            }
            consumer.bundlePath = appPath;
        }
        consumer.cpuPercent += process.cpuPercent;
        // Saturates at the largest value instead of wrapping, since a wrapped sum would put the
        // heaviest group at the end of the list.
        consumer.memoryBytes = process.footprintBytes > UINT64_MAX - consumer.memoryBytes
                                   ? UINT64_MAX
                                   : consumer.memoryBytes + process.footprintBytes;
        // Only a regular application can be asked to quit, so a group made of helpers alone keeps
        // quitPID empty and shows no button. If a group holds several regular processes, the last
        // one in the snapshot decides the pid, the identity and the name.
        if (regular) {
            consumer.quitPID = process.pid;
            consumer.quitIdentity = ProcessIdentity{process.name, process.startTime};
            if (process.app->name) consumer.name = *process.app->name;
        }
        // One process with our own pid marks the whole group, which keeps the quit button off all
        // of it.
        if (process.pid == ownPID) consumer.isSelf = true;
    }
    std::vector<PerformanceConsumer> all;
    for (auto& [key, consumer] : groups) all.push_back(std::move(consumer));
    auto cpu = all;
    std::stable_sort(cpu.begin(), cpu.end(), [](const auto& a, const auto& b) {
        // Equal values fall back to the id, so tied rows do not swap places from one sample to the
        // next.
        return a.cpuPercent != b.cpuPercent ? a.cpuPercent > b.cpuPercent : a.id < b.id;
    });
    auto memory = all;
    std::stable_sort(memory.begin(), memory.end(), [](const auto& a, const auto& b) {
        return a.memoryBytes != b.memoryBytes ? a.memoryBytes > b.memoryBytes : a.id < b.id;
    });
    if (cpu.size() > count) cpu.resize(count);
    if (memory.size() > count) memory.resize(count);
    return {std::move(cpu), std::move(memory)};
}

} // namespace vuzavo
