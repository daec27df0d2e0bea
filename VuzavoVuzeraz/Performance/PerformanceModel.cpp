/*
 * Drives the Performance screen: it loads health, updates and launch items, runs maintenance
 * tasks, changes launch items and samples running processes. Slow work follows one path: a
 * detached job works on captured values and posts its result back through scope_, where the
 * model's fields are written, grouped in a Transaction when several change together. Runs,
 * removals and quits take two steps: a request stores a pending value, and the confirm call acts
 * on a copy of it. isRunning_, busyLaunch_ and sampler_ keep a run, a row's switch and the
 * sampling loop from being started twice.
 */
#include "VuzavoVuzeraz/Performance/PerformanceModel.h"

#include "DaziruMaintenance/LaunchItemActions.h"
#include "DaziruMaintenance/MaintenanceEngine.h"
#include "DaziruMaintenance/SystemHealth.h"
#include "DaziruPlatform/Log.h"
#include "DaziruPlatform/UserDefaults.h"
#include "VuzavoVuzeraz/Effects/Haptics.h"
#include "VuzavoVuzeraz/Effects/SoundEngine.h"
#include "VuzavoVuzeraz/Effects/VoicePlayer.h"
#include "VuzavoVuzeraz/Performance/PerformanceFixture.h"
#include "VuzavoVuzeraz/Performance/PerformanceLaunchList.h"
#include "VuzavoVuzeraz/Shell/CompletedServices.h"
#include "VuzavoVuzeraz/Shell/Sandbox.h"
#include "VuzavoVuzeraz/Shell/ShownName.h"
#include "VuzavoVuzeraz/Shell/Texts.h"

#include <QCollator>

#include <nlohmann/json.hpp>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>

namespace vuzavo {

using namespace daziru::maintenance;

namespace {

constexpr Animation easeOut02 = Animation::easeOut(0.2);
// An unforced check reuses an answer younger than this; at exactly 1800 seconds it asks again.
constexpr double updatesFreshSeconds = 1800;
// A run is shown as running for at least this long, even when its tasks finish sooner.
constexpr double minimumRunSeconds = 1.2;

Animation spring(double response) { return Motion::choose(Animation::spring(response, 0.85)); }

// Gives the full detail for the log, such as "commandFailed(..., status 5, timed out)"; the notice
// on the screen names only the item.
std::string outcomeText(const LaunchItemActionOutcome& outcome) {
    using Kind = LaunchItemActionOutcome::Kind;
    switch (outcome.kind) {
    case Kind::done:
        return "done";
    case Kind::needsAuthorization:
        return "needsAuthorization";
    case Kind::invalidLabel:
        return "invalidLabel";
    case Kind::commandFailed:
        return "commandFailed(" + outcome.command.shellLine() + ", status " + std::to_string(outcome.result.status) +
               (outcome.result.timedOut ? ", timed out" : "") + ")";
    case Kind::fileOperationFailed:
        return "fileOperationFailed(" + outcome.message + ")";
    }
    return "unknown";
}

// An update without a title goes by its label, so it still has a name to be sorted under.
std::string displayName(const PendingSoftwareUpdate& update) { return update.title.value_or(update.label); }

} // namespace

// The running sampling loop: cancelled when sampling stops; its window waits end at once then.
struct PerformanceModel::Sampler {
    std::mutex mutex;
    std::condition_variable wake;
    bool cancelled = false;
    // Counts the window timers that have fired. A waiting window compares it with the value it saw
    // at its start, so a timer that fires before the wait begins is not missed.
    unsigned long long woken = 0;

    bool isCancelled() {
        std::lock_guard lock(mutex);
        return cancelled;
    }
    void cancel() {
        std::lock_guard lock(mutex);
        // Set under the same mutex that the waiting window uses for its condition, so the wake-up
        // cannot slip in between its check and its wait.
        cancelled = true;
        wake.notify_all();
    }
};

// Ties the model's effects to the shared engines. Each lambda looks up its engine when it is
// called, not when the services are built.
PerformanceServices PerformanceServices::live() {
    PerformanceServices services;
    services.scheduler = &Scheduler::main();
    services.defaults = &daziru::platform::standardDefaults();
    services.speak = [](const std::string& group, const std::string& trigger, bool interrupt,
                        std::optional<int> prefer) { VoicePlayer::shared().play(group, trigger, interrupt, prefer); };
    services.tick = [] { SoundEngine::shared().tick(); };
    services.whoosh = [] { SoundEngine::shared().whoosh(); };
    services.impact = [] { SoundEngine::shared().impact(); };
    services.alignmentFeedback = [] { Haptics::alignment(); };
    services.finishFeedback = [] { Haptics::finish(); };
    return services;
}

// Prepares the environment, the task rows, the last run times and the first section, but starts no
// loading: health, updates and launch items wait for loadIfNeeded. scheduler_ is bound to the
// scheduler inside services_, so services_ has to be initialised before it.
PerformanceModel::PerformanceModel(std::optional<PerformanceEnvironment> environment, PerformanceServices services,
                                   QObject* parent)
    : QObject(parent),
      services_(completedServices(std::move(services), &PerformanceServices::scheduler, &PerformanceServices::defaults,
                                  &PerformanceServices::speak, &PerformanceServices::tick, &PerformanceServices::whoosh,
                                  &PerformanceServices::impact, &PerformanceServices::alignmentFeedback,
                                  &PerformanceServices::finishFeedback)),
      scheduler_(*services_.scheduler), scope_(scheduler_) {
    environment_ = environment ? std::move(*environment) : PerformanceEnvironment::make(scheduler_);
    // The fixture must have its hooks before the first check or run asks it for an answer.
    if (environment_.fixture) {
        environment_.fixture->useHooks({services_.hooks.updates, services_.hooks.admin});
    }
    for (const auto& task : environment_.tasks) {
        // A task whose subject this system does not have is not listed at all. One the system
        // cannot run (a tool missing, also on a fixture's stand-in machine) is offered greyed:
        // the engine would refuse it, and its card would go on reading "Never run".
        if (!task->existsHere()) continue;
        tasks_.push_back({task->id(), task->requiresAdmin(), task->restartRecommended(), task->isAvailable()});
    }
    // A fixture takes its run times from its own facts, never from the stored defaults. Keys that
    // name no known task are skipped.
    if (Sandbox::isFixture()) {
        for (const auto& [key, seconds] : environment_.seededLastRuns) {
            if (auto id = maintenanceTaskIDFromRawValue(key)) lastRuns_[*id] = seconds;
        }
    } else if (auto stored = services_.defaults->value("maintenanceLastRuns"); stored && stored->is_object()) {
        bool allNumbers =
            std::all_of(stored->begin(), stored->end(), [](const nlohmann::json& value) { return value.is_number(); });
        // The stored table is taken whole or not at all: one value that is not a number leaves
        // every task without a last run, and get<double> below never meets a wrong type.
        if (allNumbers) {
            for (const auto& [key, value] : stored->items()) {
                if (auto id = maintenanceTaskIDFromRawValue(key)) lastRuns_[*id] = value.get<double>();
            }
        }
    }
    // Linux has no registry of login and background items: nothing to read, unlock or show.
    loginItems_ = environment_.linuxSources                 ? PerformanceLoginItems::loaded
                  : environment_.backgroundItemsNeedPassword ? PerformanceLoginItems::locked
                                                             : PerformanceLoginItems::reading;
    if (services_.hooks.section) section_ = *services_.hooks.section;
}

PerformanceModel::~PerformanceModel() {
    // Wakes a worker that is still waiting in its sampling window, so it ends instead of sitting
    // out the rest.
    if (sampler_) sampler_->cancel();
}

void PerformanceModel::log(std::string_view message) { daziru::platform::logLine("performance", message); }

QString PerformanceModel::failureText(const QString& name) { return text("performance.actionFailed", {name}); }

// MARK: Loading, health and updates

void PerformanceModel::loadIfNeeded(bool speak) {
    // Set before the work begins, so a second call does nothing even while the first load is still
    // going on.
    if (didLoad_) return;
    didLoad_ = true;
    if (speak) services_.speak("perf_scan", "performance: reading system state", true, std::nullopt);
    // The order is health first, then the updates check and the launch scan side by side. Only the
    // scan is waited for, so the issues counted at the end may not include updates yet.
    refreshHealth([this, speak] {
        checkUpdates(false);
        scanLaunchItems([this, speak] {
            auto found = issues();
            log("loaded: " + std::to_string(launchRows_.size()) + " launch items, " + std::to_string(found.size()) +
                " health issues so far");
            if (speak)
                services_.speak(found.empty() ? "nothing" : "found", "performance: system state ready", true,
                                std::nullopt);
            emit loaded();
        });
    });
}

void PerformanceModel::refreshHealth(std::function<void()> done) {
    // The reader function is copied into the job, and the model is touched only in the posted
    // part. Both the first load and later refreshes come through here.
    scheduler_.runDetached(
        [post = scope_.poster(), read = environment_.readHealth, this, done = std::move(done)] {
            PerformanceHealth reading = read();
            post([this, reading = std::move(reading), done] {
                // The flag is up only while the reading is written and is down again before done
                // runs, so changes made by done are not taken for part of the reading.
                publishingHealthReading_ = true;
                writeSome(health_, reading);
                publishingHealthReading_ = false;
                if (done) done();
            });
        },
        TaskPriority::utility);
}

void PerformanceModel::checkUpdates(bool force) {
    // A check under way is never doubled, not even by a forced one.
    if (updates_.kind == PerformanceUpdates::Kind::checking) return;
    // A failed answer counts as fresh too: within 1800 seconds only a forced check asks again.
    // With a check at 100, an unforced one at 1500 returns here, while one at 1900 goes on.
    if (!force && updatesCheckedAt_ && scheduler_.now() - *updatesCheckedAt_ < updatesFreshSeconds &&
        updates_.kind != PerformanceUpdates::Kind::idle) {
        return;
    }
    // Written before the job starts, so that the guard at the top turns away further calls until
    // the answer arrives.
    write(updates_, PerformanceUpdates::checking());
    scheduler_.runDetached(
        [post = scope_.poster(), runner = environment_.runner, source = environment_.updatesSource, this] {
            PendingUpdatesResult result = PendingUpdatesChecker(*runner, source).check(std::chrono::seconds(90));
            post([this, result = std::move(result)] {
                // Stamped on arrival for every kind of result, so the age is counted from the
                // answer and not from the request.
                updatesCheckedAt_ = scheduler_.now();
                switch (result.kind) {
                case PendingUpdatesResult::Kind::updates: {
                    log("updates: " + std::to_string(result.updates.size()) + " pending");
                    auto list = result.updates;
                    QCollator collator;
                    collator.setCaseSensitivity(Qt::CaseInsensitive);
                    // Sorted by the shown name without regard to case, so "Beta" falls between
                    // "alpha" and "gamma". Names that compare equal keep the order the checker
                    // gave them.
                    std::stable_sort(list.begin(), list.end(), [&](const auto& a, const auto& b) {
                        return collator.compare(QString::fromStdString(displayName(a)),
                                                QString::fromStdString(displayName(b))) < 0;
                    });
                    write(updates_, PerformanceUpdates::found(std::move(list)));
                    break;
                }
                // A timeout and a failure look the same on the screen; only the log tells them
                // apart.
                case PendingUpdatesResult::Kind::timedOut:
                    log("updates: timed out");
                    write(updates_, PerformanceUpdates::failed());
                    break;
                case PendingUpdatesResult::Kind::failed:
                    log("updates: failed (status " + std::to_string(result.result.status) + ")");
                    write(updates_, PerformanceUpdates::failed());
                    break;
                }
            });
        },
        TaskPriority::utility);
}

// The button's path: it forces the updates check and reads health again. When a check is already
// running, only the health part does anything.
void PerformanceModel::recheck() {
    services_.tick();
    checkUpdates(true);
    refreshHealth();
}

void PerformanceModel::show(PerformanceSection section) {
    if (section == section_) return;
    services_.tick();
    write(section_, section, spring(0.25));
}

// Built afresh from the current readings, in a fixed order. A reading that is absent adds no
// issue, so before the first load the list does not report trouble it cannot know of.
std::vector<PerformanceIssue> PerformanceModel::issues() const {
    std::vector<PerformanceIssue> list;
    if (diskLevel() != PerformanceLevel::good) list.push_back(PerformanceIssue::disk);
    if (health_ && (health_->pressure == MemoryPressure::warning || health_->pressure == MemoryPressure::critical)) {
        list.push_back(PerformanceIssue::memory);
    }
    if (batteryLevel() != PerformanceLevel::good) list.push_back(PerformanceIssue::battery);
    // An empty optional compares unequal to every level, so a machine without a temperature sensor
    // adds nothing here.
    if (health_ && (health_->thermal == ThermalLevel::serious || health_->thermal == ThermalLevel::critical)) {
        list.push_back(PerformanceIssue::thermal);
    }
    // A check that found an empty list is good news, not an issue.
    if (updates_.kind == PerformanceUpdates::Kind::found && !updates_.list.empty())
        list.push_back(PerformanceIssue::updates);
    return list;
}

PerformanceLevel PerformanceModel::diskLevel() const {
    // A total of zero or less counts as no reading, which also keeps the division below from using
    // it.
    if (!health_ || !health_->disk || health_->disk->totalBytes <= 0) return PerformanceLevel::good;
    auto available = health_->disk->availableForImportantUsageBytes;
    double ratio = static_cast<double>(available) / static_cast<double>(health_->disk->totalBytes);
    // Both a share and a fixed floor apply. 8 of 100 GB free is 8 percent and gets attention; 4.8
    // of 40 GB is 12 percent but under 5 billion bytes, so it is critical.
    if (ratio < 0.05 || available < 5'000'000'000) return PerformanceLevel::critical;
    if (ratio < 0.10) return PerformanceLevel::attention;
    return PerformanceLevel::good;
}

PerformanceLevel PerformanceModel::batteryLevel() const {
    if (!health_ || !health_->battery) return PerformanceLevel::good;
    const auto& battery = *health_->battery;
    // Both capacities are needed, and a design capacity of zero or less would make the percentage
    // meaningless.
    if (!battery.designCapacity || !battery.maxCapacity || *battery.designCapacity <= 0) return PerformanceLevel::good;
    // A battery designed for 5000 that now holds 3900 is at 78 percent and gets attention; at 2900
    // it is at 58 percent and critical.
    double percent = static_cast<double>(*battery.maxCapacity) / static_cast<double>(*battery.designCapacity) * 100;
    if (percent < 60) return PerformanceLevel::critical;
    if (percent < 80) return PerformanceLevel::attention;
    return PerformanceLevel::good;
}

// Memory and thermal use the same readings as issues(), so each of those listed there has a level
// other than good here. Pending updates never rise above attention.
PerformanceLevel PerformanceModel::level(PerformanceIssue issue) const {
    switch (issue) {
    case PerformanceIssue::disk:
        return diskLevel();
    case PerformanceIssue::memory:
        if (health_ && health_->pressure == MemoryPressure::warning) return PerformanceLevel::attention;
        if (health_ && health_->pressure == MemoryPressure::critical) return PerformanceLevel::critical;
        return PerformanceLevel::good;
    case PerformanceIssue::battery:
        return batteryLevel();
    case PerformanceIssue::thermal:
        if (health_ && health_->thermal == ThermalLevel::serious) return PerformanceLevel::attention;
        if (health_ && health_->thermal == ThermalLevel::critical) return PerformanceLevel::critical;
        return PerformanceLevel::good;
    case PerformanceIssue::updates:
        return PerformanceLevel::attention;
    }
    return PerformanceLevel::good;
}

// MARK: Maintenance runs

SelectionState PerformanceModel::selectionState() const {
    // Tested first, so that a machine with no available task reads as none and not as all, since 0
    // selected would equal 0 available.
    if (selectedTasks_.empty()) return SelectionState::none;
    auto available =
        std::count_if(tasks_.begin(), tasks_.end(), [](const PerformanceTaskRow& row) { return row.isAvailable; });
    // Only available tasks can be selected, so they are the measure: with 5 of 7 tasks available,
    // 5 selected already means all.
    return static_cast<std::ptrdiff_t>(selectedTasks_.size()) != available ? SelectionState::some : SelectionState::all;
}

std::vector<PerformanceTaskRow> PerformanceModel::selectedRows() const {
    std::vector<PerformanceTaskRow> rows;
    for (const auto& row : tasks_) {
        if (selectedTasks_.contains(row.id)) rows.push_back(row);
    }
    return rows;
}

// The pointer leads into tasks_, so it holds only as long as that vector is unchanged; an id that
// is not listed gives nullptr.
const PerformanceTaskRow* PerformanceModel::row(MaintenanceTaskID id) const {
    for (const auto& row : tasks_) {
        if (row.id == id) return &row;
    }
    return nullptr;
}

void PerformanceModel::toggle(const PerformanceTaskRow& row) {
    if (isRunning_) return;
    // The row passed in may be a caller's copy, so its availability is taken from the model's own
    // row with the same id.
    const PerformanceTaskRow* own = this->row(row.id);
    if (!own || !own->isAvailable) return;
    services_.alignmentFeedback();
    services_.tick();
    auto selection = selectedTasks_;
    // erase returns 0 when the id was not selected, and then it is inserted; otherwise the erase
    // itself was the toggle.
    if (!selection.erase(row.id)) selection.insert(row.id);
    write(selectedTasks_, std::move(selection), spring(0.2));
}

void PerformanceModel::selectAll(bool on) {
    if (isRunning_) return;
    std::set<MaintenanceTaskID> selection;
    if (on) {
        for (const auto& row : tasks_) {
            if (row.isAvailable) selection.insert(row.id);
        }
    }
    write(selectedTasks_, std::move(selection), spring(0.2));
}

void PerformanceModel::requestRun() {
    auto rows = selectedRows();
    if (rows.empty() || isRunning_) return;
    Transaction change(changes_, easeOut02);
    // Keeps a copy of the rows, so what gets confirmed is what was asked about, whatever happens
    // to the selection meanwhile.
    writeSome(pendingRun_, std::move(rows));
}

void PerformanceModel::cancelRun() {
    Transaction change(changes_, easeOut02);
    clear(pendingRun_);
}

// Starts the pending run. The tasks work in a detached job, and the end is announced only after
// the minimum running time has passed.
void PerformanceModel::confirmRun() {
    if (!pendingRun_ || isRunning_) return;
    std::set<MaintenanceTaskID> ids;
    for (const auto& row : *pendingRun_) ids.insert(row.id);
    MaintenanceTaskList run;
    std::string names;
    // Walks the environment's list and not the id set, so the tasks run in the environment's order
    // and the log names them in that order.
    for (const auto& task : environment_.tasks) {
        if (!ids.contains(task->id())) continue;
        run.push_back(task);
        names += (names.empty() ? "" : ", ") + std::string(rawValue(task->id()));
    }
    {
        Transaction change(changes_, easeOut02);
        clear(pendingRun_);
        // Raised before the job starts; until it falls, toggle, selectAll, requestRun and
        // confirmRun all refuse.
        write(isRunning_, true);
    }
    services_.speak("perf_run", "performance: maintenance run starts", true, std::nullopt);
    services_.whoosh();
    log("run " + names + (Sandbox::isFixture() ? " (fixture, dry run)" : ""));
    double started = scheduler_.now();
    scheduler_.runDetached(
        [post = scope_.poster(), environment = environment_, run = std::move(run), this, started] {
            auto results = MaintenanceEngine(*environment.runner, *environment.privileged).run(run);
            post([this, started, results = std::move(results)]() mutable {
                // A run that took 0.3 seconds waits another 0.9; one that took 4 seconds gives
                // -2.8, which is cut to 0 below.
                double wait = minimumRunSeconds - (scheduler_.now() - started);
                scope_.after(std::max(0.0, wait), [this, results = std::move(results)] {
                    auto lastRuns = lastRuns_;
                    for (const auto& result : results) {
                        std::string line = "result " + std::string(rawValue(result.id)) + ": " +
                                           std::string(rawValue(result.status));
                        if (result.status == MaintenanceStatus::failed) {
                            // A failed task without a failing command to name is logged as "not
                            // available here".
                            auto failure = firstFailure(result, commandTable());
                            line += " (" + (failure ? failure->describe() : std::string("not available here")) + ")";
                        }
                        daziru::platform::logLine("performance", line);
                        // Only a success moves the time; a failed task keeps the time of its
                        // earlier good run.
                        if (result.status == MaintenanceStatus::succeeded)
                            lastRuns[result.id] = scheduler_.secondsSince1970();
                    }
                    {
                        Transaction change(changes_, Animation::easeOut(0.25));
                        write(lastRuns_, std::move(lastRuns));
                        // Reads lastRuns_, so it has to follow the write above or the old times
                        // would be stored.
                        persistLastRuns();
                        write(isRunning_, false);
                        writeSome(runResults_, results);
                        write(selectedTasks_, std::set<MaintenanceTaskID>());
                    }
                    services_.speak("perf_done", "performance: maintenance run finished", true, std::nullopt);
                    services_.impact();
                    services_.finishFeedback();
                    // The tasks may have changed disk or memory figures, so the ones on the screen
                    // are read again.
                    refreshHealth();
                });
            });
        },
        TaskPriority::userInitiated);
}

void PerformanceModel::persistLastRuns() {
    // A fixture's runs are simulated, so their times must not reach the stored defaults.
    if (Sandbox::isFixture()) return;
    nlohmann::json stored = nlohmann::json::object();
    // Uses the raw task names as keys, the same form the constructor turns back into ids.
    for (const auto& [id, seconds] : lastRuns_) stored[std::string(rawValue(id))] = seconds;
    services_.defaults->setValue("maintenanceLastRuns", stored);
}

void PerformanceModel::dismissResults() {
    Transaction change(changes_, easeOut02);
    clear(runResults_);
}

// MARK: Launch and login items

void PerformanceModel::scanLaunchItems(std::function<void()> done) {
    // Reads the launch items again and replaces the whole list. It does not check for a scan
    // already running; rescanLaunchItems does that for the button.
    write(isScanningLaunch_, true);
    // Taken before the job starts: only a scan begun in the reading state asks for the login
    // records, and the others hand over the remembered ones. The same value decides below whether
    // the records and the login state may be replaced.
    bool reads = loginItems_ == PerformanceLoginItems::reading;
    scheduler_.runDetached(
        [post = scope_.poster(), environment = environment_, reads, remembered = backgroundRecords_, this,
         done = std::move(done)] {
            LaunchScan scan = launchRows(environment, reads, remembered);
            post([this, reads, scan = std::move(scan), done] {
                if (reads) backgroundRecords_ = scan.records;
                {
                    Transaction change(changes_, Motion::choose(Animation::easeOut(0.25), Animation::linear(0)));
                    write(launchRows_, scan.rows);
                    if (reads)
                        write(loginItems_,
                              scan.loginRead ? PerformanceLoginItems::loaded : PerformanceLoginItems::unavailable);
                    write(isScanningLaunch_, false);
                    write(launchLoaded_, true);
                }
                // Runs after the new rows are in place, so a caller can release a busy row without
                // the old state showing again.
                if (done) done();
            });
        },
        TaskPriority::utility);
}

void PerformanceModel::rescanLaunchItems() {
    // A request during a scan is dropped, not queued.
    if (isScanningLaunch_) return;
    services_.tick();
    scanLaunchItems();
}

void PerformanceModel::revealLoginItems() {
    // Works only from locked, or from unavailable as another try. The state must turn to reading
    // before the scan, which looks at it once at its start.
    if (loginItems_ != PerformanceLoginItems::locked && loginItems_ != PerformanceLoginItems::unavailable) return;
    write(loginItems_, PerformanceLoginItems::reading);
    scanLaunchItems();
}

// Filtered anew on each call. launchRows_ keeps all rows, so a changed filter or search needs no
// new scan.
std::vector<PerformanceLaunchRow> PerformanceModel::visibleLaunchRows() const {
    return PerformanceLaunchList::visible(launchRows_, launchFilter_, launchSearch_);
}

void PerformanceModel::setLaunchSearch(std::string text) { write(launchSearch_, std::move(text)); }

void PerformanceModel::setLaunchFilter(PerformanceLaunchFilter filter) { write(launchFilter_, filter); }

void PerformanceModel::setEnabled(const PerformanceLaunchRow& row, bool enabled) {
    // Only a user agent that starts something can be switched. The busy check refuses a second
    // switch of a row while its first is still at work, and asking for the state it already has
    // does nothing.
    if (!row.item || row.item->scope != LaunchItemScope::userAgent || daziru::maintenance::startsNothing(*row.item) ||
        busyLaunch_.contains(row.id) || enabled == row.isEnabled) {
        return;
    }
    {
        Transaction change(changes_, spring(0.2));
        auto busy = busyLaunch_;
        busy.insert(row.id);
        write(busyLaunch_, std::move(busy));
        services_.alignmentFeedback();
        services_.tick();
        clear(launchNotice_);
        // Shows the wished state at once, before the command has run. The scan after the command
        // replaces it with what was really read, so a failed switch goes back by itself.
        auto rows = launchRows_;
        for (auto& entry : rows) {
            if (entry.id != row.id) continue;
            entry.isEnabled = enabled;
            // Switching off also shows the item as stopped; switching on leaves isRunning as it
            // is, for the scan to settle.
            if (!enabled) entry.isRunning = false;
            break;
        }
        write(launchRows_, std::move(rows));
    }
    runLaunchAction(enabled ? LaunchItemAction::enable : LaunchItemAction::disable, row);
}

void PerformanceModel::requestRemoval(const PerformanceLaunchRow& row) {
    // A removal that could only answer "needs administrator" is never offered.
    if (!row.item || !daziru::maintenance::isRemovable(*row.item)) return;
    Transaction change(changes_, easeOut02);
    writeSome(pendingRemoval_, row);
}

void PerformanceModel::cancelRemoval() {
    Transaction change(changes_, easeOut02);
    clear(pendingRemoval_);
}

void PerformanceModel::confirmRemoval() {
    // Checked again here, because confirming is a call of its own and may come with nothing
    // pending.
    if (!pendingRemoval_ || !pendingRemoval_->item || !daziru::maintenance::isRemovable(*pendingRemoval_->item)) return;
    // Copied before the pending value is cleared, as the action still needs the row.
    PerformanceLaunchRow row = *pendingRemoval_;
    {
        Transaction change(changes_, easeOut02);
        clear(pendingRemoval_);
        auto busy = busyLaunch_;
        busy.insert(row.id);
        write(busyLaunch_, std::move(busy));
        clear(launchNotice_);
    }
    services_.whoosh();
    runLaunchAction(LaunchItemAction::remove, std::move(row));
}

// Carries out a switch or a removal and then scans again. The row must have an item, since it is
// dereferenced without a check; setEnabled and confirmRemoval both make sure of that. They also
// mark the row busy first, and the scan's end releases it.
void PerformanceModel::runLaunchAction(LaunchItemAction action, PerformanceLaunchRow row) {
    auto uid = static_cast<std::uint32_t>(::getuid());
    scheduler_.runDetached(
        [post = scope_.poster(), environment = environment_, action, row, uid, this] {
            LaunchItemManager manager(*environment.runner, *environment.launchFiles, uid, environment.launchFolders);
            LaunchItemActionOutcome outcome = manager.perform(action, *row.item);
            post([this, action, row, outcome = std::move(outcome)] {
                log("launch " + std::string(rawValue(action)) + " " + row.item->label + ": " + outcomeText(outcome));
                if (outcome.kind != LaunchItemActionOutcome::Kind::done) {
                    writeSome(launchNotice_, failureText(QString::fromStdString(row.name)).toStdString());
                }
                // Scanned after a failure too, so the list shows the real state again. The row
                // stays busy until the new rows are written.
                scanLaunchItems([this, id = row.id] {
                    auto busy = busyLaunch_;
                    busy.erase(id);
                    write(busyLaunch_, std::move(busy));
                });
            });
        },
        TaskPriority::userInitiated);
}

void PerformanceModel::clearLaunchNotice() { clear(launchNotice_); }

// MARK: Consumers

void PerformanceModel::consumersAppeared() {
    // Sampling runs only while the list is visible and not paused. Visibility is remembered even
    // when paused, so that togglePause knows whether to start again.
    consumersVisible_ = true;
    if (!isPaused_) startSampling();
}

void PerformanceModel::consumersDisappeared() {
    consumersVisible_ = false;
    stopSampling();
}

void PerformanceModel::togglePause() {
    isPaused_ = !isPaused_;
    // isPaused_ is assigned directly and not through write, so changes_ has to be touched by hand.
    changes_.touch();
    services_.tick();
    if (isPaused_) {
        stopSampling();
    } else if (consumersVisible_) {
        startSampling();
    }
}

// Runs a loop of steps: each takes one snapshot in a detached job, posts the lists back and starts
// the next step from there. The first window is 0.7 seconds, so the list fills soon, and later
// ones are 2 seconds. The Sampler object also marks the run: results from a run that is no longer
// sampler_ are dropped.
void PerformanceModel::startSampling() {
    if (sampler_) return;
    auto ownPID = static_cast<std::int32_t>(::getpid());
    log("live sampling starts");
    auto run = std::make_shared<Sampler>();
    sampler_ = run;
    // The window waits on the scheduler's clock and ends early when sampling stops.
    ProcessSampler::Sleep sleep = [run, &scheduler = scheduler_](std::chrono::nanoseconds duration) {
        unsigned long long target;
        {
            std::lock_guard lock(run->mutex);
            if (run->cancelled) return;
            // Read under the lock before the timer is set: if 3 timers have fired so far, this
            // window waits for the fourth.
            target = run->woken + 1;
        }
        double seconds = std::chrono::duration<double>(duration).count();
        // The timer is set from a posted call, on the scheduler's side, and not from the worker
        // that waits here.
        scheduler.post([&scheduler, run, seconds] {
            scheduler.after(seconds, [run] {
                std::lock_guard lock(run->mutex);
                ++run->woken;
                run->wake.notify_all();
            });
        });
        std::unique_lock lock(run->mutex);
        // Ends on cancelling, on the timer, or after two extra seconds of real time, so a 2 second
        // window gives up after 4 even when the scheduler's clock stands still.
        run->wake.wait_for(lock, std::chrono::duration<double>(seconds + 2),
                           [&] { return run->cancelled || run->woken >= target; });
    };
    // One sampler for the whole run: it keeps what it read of each process from one sample to
    // the next. Its steps run one after another, never at once.
    struct Sampling {
        // Declared before the sampler and therefore destroyed after it, as the sampler is built on
        // the source this points to.
        std::shared_ptr<daziru::maintenance::ProcessSampleSource> source;
        ProcessSampler sampler;
    };
    auto sampling = std::make_shared<Sampling>(
        Sampling{environment_.processSource, ProcessSampler(*environment_.processSource, sleep)});
    // A machine at rest has a few busy processes among hundreds: the quiet ones are read again
    // after four samples (about 8 s), and after eight (about 16 s) once they stay quiet, so the list
    // costs little while it stays on screen and a sleeper that wakes still shows within seconds.
    sampling->sampler.rereadQuietEvery(4, 8);
    // The function holds only a weak pointer to itself; a shared one would be a cycle that never
    // frees it. samplerStep_ is the owner that keeps the loop alive between steps.
    auto step = std::make_shared<std::function<void(double)>>();
    *step = [this, run, sampling, ownPID, post = scope_.poster(),
             weak = std::weak_ptr<std::function<void(double)>>(step)](double window) {
        scheduler_.runDetached(
            [this, run, sampling, ownPID, post, window, weak] {
                if (run->isCancelled()) return;
                auto snapshot = sampling->sampler.snapshot(
                    std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(window)));
                // Asked again because a cancelled window ends early, and its short sample must not
                // be used.
                if (run->isCancelled()) return;
                Consumers lists = consumers(snapshot, ownPID, 8);
                post([run, lists = std::move(lists), weak, this] {
                    if (sampler_ != run) return; // stopped meanwhile: dropped
                    // Up only while the sampled lists are written, as with the health reading, and
                    // down before the next step starts.
                    publishingSample_ = true;
                    {
                        Transaction change(changes_);
                        write(topCPU_, lists.cpu);
                        write(topMemory_, lists.memory);
                        write(hasSamples_, true);
                    }
                    publishingSample_ = false;
                    // The next step starts only after this result is shown, so samples never
                    // overlap. Once stopSampling has let go of the function, the lock fails and
                    // the loop ends.
                    if (auto next = weak.lock()) (*next)(2.0);
                });
            },
            TaskPriority::utility);
    };
    samplerStep_ = step;
    (*step)(0.7);
}

void PerformanceModel::stopSampling() {
    if (!sampler_) return;
    // Cancelling ends the waiting window, clearing sampler_ makes a result already on its way be
    // dropped, and clearing samplerStep_ keeps a further step from starting.
    sampler_->cancel();
    sampler_.reset();
    samplerStep_.reset();
    log("live sampling stops");
}

void PerformanceModel::requestQuit(const PerformanceConsumer& consumer) {
    // An entry without a pid to quit, or the program's own entry, is refused before a question is
    // shown.
    if (!consumer.quitPID || consumer.isSelf) {
        log("quit refused for " + shownName(consumer.name).toStdString());
        return;
    }
    Transaction change(changes_, easeOut02);
    writeSome(pendingQuit_, consumer);
}

void PerformanceModel::cancelQuit() {
    Transaction change(changes_, easeOut02);
    clear(pendingQuit_);
}

void PerformanceModel::confirmQuit() {
    // Checks the pending entry once more and also compares the pid with this process, so the
    // program does not quit itself even if its entry was not marked as its own.
    if (!pendingQuit_ || !pendingQuit_->quitPID || pendingQuit_->isSelf ||
        *pendingQuit_->quitPID == static_cast<std::int32_t>(::getpid())) {
        return;
    }
    PerformanceConsumer consumer = *pendingQuit_;
    {
        Transaction change(changes_, easeOut02);
        clear(pendingQuit_);
    }
    services_.whoosh();
    scheduler_.runDetached(
        [post = scope_.poster(), terminator = environment_.terminator, consumer, this] {
            // The identity noted with the pid goes along, because the system may have given the
            // same pid to another process by the time the user confirms.
            QuitOutcome outcome = terminator->quit(*consumer.quitPID, false, consumer.quitIdentity);
            post([this, consumer, outcome] {
                log("quit " + shownName(consumer.name).toStdString() + " (pid " + std::to_string(*consumer.quitPID) +
                    "): " + std::string(rawValue(outcome)));
                QString name = shownName(consumer.name);
                // Success means only that the quit was requested; every other outcome gets the
                // refused text. The lists are left alone here, and a later sample shows whether
                // the process is gone.
                writeSome(consumerNotice_,
                          (outcome == QuitOutcome::requested ? text("performance.quitRequested", {name})
                                                             : text("performance.quitRefused", {name})));
            });
        },
        TaskPriority::userInitiated);
}

void PerformanceModel::clearConsumerNotice() { clear(consumerNotice_); }

} // namespace vuzavo
