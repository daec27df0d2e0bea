#pragma once

// Why this header is wide: maintenance tasks, launch items, consumers and health are four
// sections, each with its own actions and confirmation. The launch list's filter and search live
// in PerformanceLaunchList and the scripted run plays the hooks.

// moc predefines the GNU macro "linux", a name in the maintenance engine's headers.
#undef linux

#include "DaziruMaintenance/BackgroundItems.h"
#include "DaziruMaintenance/MaintenanceTask.h"
#include "DaziruMaintenance/Processes.h"
#include "VuzavoVuzeraz/Effects/Motion.h"
#include "VuzavoVuzeraz/Performance/PerformanceEnvironment.h"
#include "VuzavoVuzeraz/Performance/PerformanceHooks.h"
#include "VuzavoVuzeraz/Performance/PerformanceTypes.h"
#include "VuzavoVuzeraz/Shell/FullCareContributor.h"
#include "VuzavoVuzeraz/Shell/ModelChanges.h"
#include "VuzavoVuzeraz/Shell/Scheduler.h"
#include "VuzavoVuzeraz/Shell/SelectionState.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace daziru::platform {
class UserDefaults;
}

namespace vuzavo {

// What the performance model does besides its environment; entries left empty take the live ones.
struct PerformanceServices {
    using Speak = std::function<void(const std::string& group, const std::string& trigger, bool interrupt,
                                     std::optional<int> prefer)>;

    Scheduler* scheduler = nullptr;
    daziru::platform::UserDefaults* defaults = nullptr;
    Speak speak;
    std::function<void()> tick;
    std::function<void()> whoosh;
    std::function<void()> impact;
    std::function<void()> alignmentFeedback;
    std::function<void()> finishFeedback;
    // The launch hooks the model reads itself, parsed once by the frame.
    PerformanceHooks hooks;

    static PerformanceServices live();
};

// The Performance module's state: maintenance tasks and their runs, launch and login items,
// the heaviest consumers sampled live, the system health and pending updates. Main thread only;
// engine work runs on workers and comes back by posts. `changed()` is emitted once at the end
// of a step that really changed an observed value; `animation()` tells how it animates.
class PerformanceModel : public QObject, public FullCareContributor {
    Q_OBJECT
public:
    using MaintenanceTaskID = daziru::maintenance::MaintenanceTaskID;
    using MaintenanceResult = daziru::maintenance::MaintenanceResult;
    using BackgroundItem = daziru::maintenance::BackgroundItem;

    // Builds the environment (unless given) and restores the last runs; starts no work.
    explicit PerformanceModel(std::optional<PerformanceEnvironment> environment = std::nullopt,
                              PerformanceServices services = {}, QObject* parent = nullptr);
    ~PerformanceModel() override;

    // --- Full Care: the health issues count as findings; nothing is run.
    AppModule fullCareModule() const override { return AppModule::performance; }
    RGB fullCareTint() const override { return {0.36, 0.6, 1.0}; }
    std::string fullCareCaption() const override { return "performance.captionHealth"; }
    std::optional<std::string> fullCareValueText() const override;
    // Reads the health, starts an updates check when the last is old, waits up to 6 seconds for
    // it, logs the issues and answers their count.
    void fullCareScan(std::function<void(FullCareFinding)> done) override;
    void fullCareReview() override;

    // --- Shared helpers
    // Writes "performance: <message>" as one error-stream line.
    static void log(std::string_view message);
    static QString failureText(const QString& name);
    struct LaunchScan {
        std::vector<PerformanceLaunchRow> rows;
        bool loginRead = false;
        std::optional<std::vector<BackgroundItem>> records;
    };
    // Blocking: scans the launch items, reads the background items when asked, merges and sorts.
    static LaunchScan launchRows(const PerformanceEnvironment& environment, bool readsLoginItems,
                                 const std::optional<std::vector<BackgroundItem>>& remembered);
    struct Consumers {
        std::vector<PerformanceConsumer> cpu;
        std::vector<PerformanceConsumer> memory;
    };
    static Consumers consumers(const daziru::maintenance::ProcessSnapshot& snapshot, std::int32_t ownPID,
                               std::size_t count);
    static std::string outermostApp(std::string_view path);
    // "123.com.example.agent" -> "com.example.agent": a leading run of Unicode numerics before
    // the first dot is dropped with the dot.
    static std::string bundleIdentifier(std::string_view recordIdentifier);

    // --- State
    const PerformanceEnvironment& environment() const { return environment_; }
    // The administrator command lines of this system: Linux's where launch items are Linux's.
    daziru::maintenance::CommandTable commandTable() const {
        return environment_.linuxSources ? daziru::maintenance::CommandTable::linux
                                         : daziru::maintenance::CommandTable::macOS;
    }
    std::optional<Animation> animation() const { return changes_.animation(); }
    PerformanceSection section() const { return section_; }
    const std::vector<PerformanceTaskRow>& tasks() const { return tasks_; }
    const std::set<MaintenanceTaskID>& selectedTasks() const { return selectedTasks_; }
    // Task to seconds since 1970.
    const std::map<MaintenanceTaskID, double>& lastRuns() const { return lastRuns_; }
    const std::optional<std::vector<PerformanceTaskRow>>& pendingRun() const { return pendingRun_; }
    bool isRunning() const { return isRunning_; }
    const std::optional<std::vector<MaintenanceResult>>& runResults() const { return runResults_; }
    const std::vector<PerformanceLaunchRow>& launchRowList() const { return launchRows_; }
    bool isScanningLaunch() const { return isScanningLaunch_; }
    bool launchLoaded() const { return launchLoaded_; }
    const std::string& launchSearch() const { return launchSearch_; }
    PerformanceLaunchFilter launchFilter() const { return launchFilter_; }
    const std::optional<PerformanceLaunchRow>& pendingRemoval() const { return pendingRemoval_; }
    const std::set<std::string>& busyLaunch() const { return busyLaunch_; }
    PerformanceLoginItems loginItems() const { return loginItems_; }
    const std::optional<std::string>& launchNotice() const { return launchNotice_; }
    const std::vector<PerformanceConsumer>& topCPU() const { return topCPU_; }
    const std::vector<PerformanceConsumer>& topMemory() const { return topMemory_; }
    bool hasSamples() const { return hasSamples_; }
    bool isPaused() const { return isPaused_; }
    const std::optional<PerformanceConsumer>& pendingQuit() const { return pendingQuit_; }
    const std::optional<QString>& consumerNotice() const { return consumerNotice_; }
    const std::optional<PerformanceHealth>& health() const { return health_; }
    const PerformanceUpdates& updates() const { return updates_; }
    bool isSampling() const { return sampler_ != nullptr; }
    bool didLoad() const { return didLoad_; }
    // The wall clock of the model's scheduler, in seconds since 1970 (what last runs are told in).
    double wallNow() const { return scheduler_.secondsSince1970(); }
    // While `changed` is emitted: whether the change is a new health reading and nothing else
    // (while the grid shows, one comes every few seconds, mostly with figures that read the same).
    bool publishingHealthReading() const { return publishingHealthReading_; }
    // While `changed` is emitted: whether the change is a new sample of the heaviest processes and
    // nothing else (one comes every two seconds while their list shows).
    bool publishingSample() const { return publishingSample_; }

    std::vector<PerformanceIssue> issues() const;
    PerformanceLevel diskLevel() const;
    PerformanceLevel batteryLevel() const;
    PerformanceLevel level(PerformanceIssue issue) const;

    // --- Loading, health, updates, sections
    void loadIfNeeded(bool speak);
    // Reads the health on a worker and publishes it; `done` runs on the main thread after.
    void refreshHealth(std::function<void()> done = {});
    void checkUpdates(bool force);
    void recheck();
    void show(PerformanceSection section);

    // --- Maintenance runs
    SelectionState selectionState() const;
    std::vector<PerformanceTaskRow> selectedRows() const;
    const PerformanceTaskRow* row(MaintenanceTaskID id) const;
    void toggle(const PerformanceTaskRow& row);
    void selectAll(bool on);
    void requestRun();
    void cancelRun();
    void confirmRun();
    void dismissResults();

    // --- Launch and login items
    std::vector<PerformanceLaunchRow> visibleLaunchRows() const;
    void setLaunchSearch(std::string text);
    void setLaunchFilter(PerformanceLaunchFilter filter);
    void rescanLaunchItems();
    void revealLoginItems();
    void setEnabled(const PerformanceLaunchRow& row, bool enabled);
    void requestRemoval(const PerformanceLaunchRow& row);
    void cancelRemoval();
    void confirmRemoval();
    void clearLaunchNotice();

    // --- Consumers
    void consumersAppeared();
    void consumersDisappeared();
    void togglePause();
    void requestQuit(const PerformanceConsumer& consumer);
    void cancelQuit();
    void confirmQuit();
    void clearConsumerNotice();

signals:
    void changed();
    // The first load is over (after its "loaded:" line).
    void loaded();

private:
    struct Sampler;
    using Transaction = ModelChanges<Animation>::Transaction;
    // Sets an observed value; counts a change only when the value differs.
    template <typename T>
    void write(T& field, std::type_identity_t<T> value) {
        changes_.write(field, std::move(value));
    }
    template <typename T>
    void write(T& field, std::type_identity_t<T> value, std::optional<Animation> animation) {
        changes_.write(field, std::move(value), animation);
    }
    // The same for optional values, without optional temporaries (GCC 12 warns falsely on them).
    template <typename T>
    void writeSome(std::optional<T>& field, T value) {
        if (field && *field == value) return;
        field.emplace(std::move(value));
        changes_.touch();
    }
    template <typename T>
    void clear(std::optional<T>& field) {
        changes_.clear(field);
    }
    void scanLaunchItems(std::function<void()> done = {});
    void runLaunchAction(daziru::maintenance::LaunchItemAction action, PerformanceLaunchRow row);
    void persistLastRuns();
    void startSampling();
    void stopSampling();

    PerformanceEnvironment environment_;
    PerformanceServices services_;
    Scheduler& scheduler_;
    TaskScope scope_;
    ModelChanges<Animation> changes_{[this] { emit changed(); }};

    PerformanceSection section_ = PerformanceSection::maintenance;
    std::vector<PerformanceTaskRow> tasks_;
    std::set<MaintenanceTaskID> selectedTasks_;
    std::map<MaintenanceTaskID, double> lastRuns_;
    std::optional<std::vector<PerformanceTaskRow>> pendingRun_;
    bool isRunning_ = false;
    std::optional<std::vector<MaintenanceResult>> runResults_;
    std::vector<PerformanceLaunchRow> launchRows_;
    bool isScanningLaunch_ = false;
    bool launchLoaded_ = false;
    std::string launchSearch_;
    PerformanceLaunchFilter launchFilter_ = PerformanceLaunchFilter::all;
    std::optional<PerformanceLaunchRow> pendingRemoval_;
    std::set<std::string> busyLaunch_;
    PerformanceLoginItems loginItems_ = PerformanceLoginItems::reading;
    std::optional<std::vector<BackgroundItem>> backgroundRecords_;
    std::optional<std::string> launchNotice_;
    std::vector<PerformanceConsumer> topCPU_;
    std::vector<PerformanceConsumer> topMemory_;
    bool hasSamples_ = false;
    bool isPaused_ = false;
    std::optional<PerformanceConsumer> pendingQuit_;
    std::optional<QString> consumerNotice_;
    std::optional<PerformanceHealth> health_;
    PerformanceUpdates updates_;
    bool didLoad_ = false;
    bool consumersVisible_ = false;
    bool publishingHealthReading_ = false;
    bool publishingSample_ = false;
    std::optional<double> updatesCheckedAt_;
    std::shared_ptr<Sampler> sampler_;
    std::shared_ptr<std::function<void(double)>> samplerStep_;
};

} // namespace vuzavo
