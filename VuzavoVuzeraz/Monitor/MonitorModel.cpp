/*
 * Turns one chosen metric and two open flags into a sampling period, and each tick of that period
 * into a measurement that ends up in the observed state. sample() queues a job on the Worker, the
 * job measures there and posts its result back, and record() and apply() then update the histories
 * and the snapshot and emit changed(). Setters that affect the period go through reschedule(),
 * which does nothing while the period stays the same. The Trash flow runs beside this as a small
 * state machine whose slow steps are also detached and posted back.
 */
#include "VuzavoVuzeraz/Monitor/MonitorModel.h"

#include "DaziruPlatform/UserDefaults.h"
#include "VuzavoVuzeraz/Effects/Haptics.h"
#include "VuzavoVuzeraz/Effects/SoundEngine.h"
#include "VuzavoVuzeraz/Effects/VoicePlayer.h"
#include "VuzavoVuzeraz/Shell/CompletedServices.h"
#include "VuzavoVuzeraz/Shell/LooseTimer.h"

#include <algorithm>
#include <deque>
#include <mutex>

namespace vuzavo {

namespace {

// The stored settings live under these names, so renaming one makes existing choices fall back to
// the defaults.
constexpr const char* metricKey = "menuBarMetric";
constexpr const char* keepKey = "keepInMenuBar";
constexpr const char* thermalDetailsKey = "monitorThermalDetails";
constexpr const char* thermalSensorsKey = "monitorThermalSensors";
constexpr double openPeriod = 1;
constexpr double extraSampleDelay = 0.45;
constexpr double timerTolerance = 0.1; // of the period
constexpr int prefillSeconds = 600;
// Both lengths count detailed samples, which come every second while something is open: about a
// minute for the whole processor and half a minute for each core.
constexpr std::size_t cpuHistoryLength = 60;
constexpr std::size_t coreHistoryLength = 30;

struct MetricRow {
    MenuBarMetric metric;
    std::string_view raw;
    double period;
};
// A period of 0 means no timer at all. The first row doubles as the fallback of row(), so the disk
// has to stay in front.
constexpr MetricRow metricRows[] = {
    {MenuBarMetric::disk, "disk", 10},      {MenuBarMetric::cpu, "cpu", 10},
    {MenuBarMetric::memory, "memory", 10},  {MenuBarMetric::network, "network", 2},
    {MenuBarMetric::temperature, "temperature", 5}, {MenuBarMetric::off, "off", 0},
};

const MetricRow& row(MenuBarMetric metric) {
    for (const auto& candidate : metricRows)
        if (candidate.metric == metric) return candidate;
    return metricRows[0];
}

// The stored metric when it names one, else the disk.
MenuBarMetric storedMetric(const daziru::platform::UserDefaults& defaults) {
    // A stored text that matches no raw value is treated like a missing one and is not overwritten
    // here.
    if (auto stored = defaults.stringValue(metricKey)) {
        if (auto metric = menuBarMetricFromRawValue(*stored)) return *metric;
    }
    return MenuBarMetric::disk;
}

// Drops the oldest values from the front: with 61 values and a count of 60, one is erased. Shorter
// lists stay as they are.
template <class T>
void keepLast(std::vector<T>& values, std::size_t count) {
    if (values.size() > count) values.erase(values.begin(), values.end() - static_cast<std::ptrdiff_t>(count));
}

} // namespace

std::string_view rawValue(MenuBarMetric metric) { return row(metric).raw; }

std::optional<MenuBarMetric> menuBarMetricFromRawValue(std::string_view raw) {
    for (const auto& candidate : metricRows)
        if (candidate.raw == raw) return candidate.metric;
    return std::nullopt;
}

double samplingPeriod(MenuBarMetric metric) { return row(metric).period; }

MonitorEnvironment MonitorEnvironment::make(bool synthetic) {
    MonitorEnvironment environment;
    if (synthetic) {
        environment.sample = [](bool detailed, bool network, double time) {
            return FakeHistory::snapshot(time, detailed, network);
        };
    } else {
        // Shared because std::function copies its target: all copies must use the one sampler,
        // whose previous counters are the baseline for the next rates.
        auto sampler = std::make_shared<SystemSampler>();
        environment.sample = [sampler](bool detailed, bool network, double) { return sampler->sample(detailed, network); };
    }
    environment.thermal = ThermalSources::make(synthetic);
    environment.synthetic = synthetic;
    return environment;
}

MonitorServices MonitorServices::live() {
    MonitorServices services;
    services.scheduler = &Scheduler::main();
    services.speak = [](const std::string& group, const std::string& trigger, bool interrupt,
                        std::optional<int> prefer) { VoicePlayer::shared().play(group, trigger, interrupt, prefer); };
    services.impact = [] { SoundEngine::shared().impact(); };
    services.finishFeedback = [] { Haptics::finish(); };
    return services;
}

// The sampling thread: jobs run one after another on a worker of the scheduler, so the sampler
// and the thermal source, which keep their previous readings, never see two callers at once.
struct MonitorModel::Worker {
    explicit Worker(MonitorEnvironment environment) : environment(std::move(environment)) {}

    // The job is queued and the running flag tested under one lock, so at most one drain() is
    // active. The detached task holds `self`, which keeps the worker alive until its queue is
    // empty, even if the model has gone.
    void enqueue(Scheduler& scheduler, std::function<void()> job, const std::shared_ptr<Worker>& self) {
        {
            std::lock_guard lock(mutex);
            jobs.push_back(std::move(job));
            if (running) return;
            running = true;
        }
        scheduler.runDetached([self] { self->drain(); });
    }

    void drain() {
        for (;;) {
            std::function<void()> job;
            {
                std::lock_guard lock(mutex);
                // Finding the queue empty and clearing the flag happen under the same lock. A job
                // queued just before is taken by this loop, one queued just after starts a new
                // drain; none is left waiting.
                if (jobs.empty()) {
                    running = false;
                    return;
                }
                job = std::move(jobs.front());
                jobs.pop_front();
            }
            // Runs outside the lock, so the main thread can queue another job while a slow
            // measurement is under way.
            job();
        }
    }

    MonitorEnvironment environment;
    std::mutex mutex;
    std::deque<std::function<void()>> jobs;
    bool running = false;
};

MonitorModel::MonitorModel(daziru::platform::UserDefaults& defaults, MonitorServices services,
                           MonitorEnvironment environment)
    : defaults_(defaults),
      services_(completedServices(std::move(services), &MonitorServices::scheduler, &MonitorServices::speak,
                                  &MonitorServices::impact, &MonitorServices::finishFeedback)),
      scheduler_(*services_.scheduler), tasks_(scheduler_), history_(environment.synthetic) {
    // Overrides from the services are used for this run but not written to the defaults.
    metric_ = services_.metric ? *services_.metric : storedMetric(defaults_);
    keepsInMenuBar_ = services_.keepsInMenuBar.value_or(defaults_.boolValue(keepKey).value_or(true));
    showsThermalDetails_ =
        services_.showsThermalDetails.value_or(defaults_.boolValue(thermalDetailsKey).value_or(true));
    storedSensorsOpen_ = defaults_.boolValue(thermalSensorsKey).value_or(true);
    forcedSensors_ = services_.sensorsOpen;

    // Uses the thermal source on the constructing thread, which is possible only because no worker
    // exists yet to call it at the same time.
    if (environment.synthetic && environment.thermal) {
        // Ten minutes of made-up history, one point a second, ending a second before now.
        double now = referenceTime(scheduler_.secondsSince1970());
        // Runs from the oldest point to the newest, now - 600 to now - 1, so the histories are
        // filled in time order and thermal_ ends up holding the latest reading.
        for (int k = prefillSeconds; k >= 1; --k) {
            double t = now - k;
            auto reading = environment.thermal->sample(t);
            thermal_ = reading;
            history_.record(reading, t);
            history_.prefill(FakeHistory::point(t));
        }
    }
    // Comes last because it moves the environment away, while the prefill above still reads it.
    worker_ = std::make_shared<Worker>(std::move(environment));
}

// The timer's callback holds a bare `this`, so it must not fire once the members are being
// destroyed.
MonitorModel::~MonitorModel() { timer_.cancel(); }

void MonitorModel::setMetric(MenuBarMetric metric, bool store) {
    if (metric == metric_) return;
    metric_ = metric;
    if (store) defaults_.setString(metricKey, rawValue(metric));
    notify();
    // Samples at once if the new metric has another period. From cpu to memory both are 10 s, so
    // the timer runs on and the tray is refreshed by onChange_ from the snapshot already held.
    reschedule();
    if (onChange_) onChange_();
}

void MonitorModel::setKeepsInMenuBar(bool keeps) {
    // Stored before the comparison, because an override can make the current value differ from the
    // stored one. With true stored and false forced, choosing false changes nothing on screen but
    // must still be written.
    defaults_.setBool(keepKey, keeps);
    if (keeps == keepsInMenuBar_) return;
    keepsInMenuBar_ = keeps;
    emit keepsInMenuBarChanged();
    notify();
}

void MonitorModel::setTrayShown(bool shown) {
    if (shown == trayShown_) return;
    trayShown_ = shown;
    notify();
}

void MonitorModel::setShowsThermalDetails(bool shows) {
    defaults_.setBool(thermalDetailsKey, shows);
    if (shows == showsThermalDetails_) return;
    showsThermalDetails_ = shows;
    notify();
}

void MonitorModel::setStoredSensorsOpen(bool open) {
    defaults_.setBool(thermalSensorsKey, open);
    // Compares with the stored state, not with sensorsOpen(), so a forced list keeps its look
    // while the stored choice still follows.
    if (open == storedSensorsOpen_) return;
    storedSensorsOpen_ = open;
    notify();
}

void MonitorModel::setOpen(bool open) {
    if (open == isOpen_) return;
    isOpen_ = open;
    // The next opening starts without an old question or result.
    if (!open) trash_ = TrashAction::idle();
    notify();
    reschedule();
}

void MonitorModel::setDetailOpen(bool open) {
    if (open == isDetailOpen_) return;
    isDetailOpen_ = open;
    notify();
    reschedule();
}

void MonitorModel::reschedule() {
    double period = isOpen_ || isDetailOpen_ ? openPeriod : samplingPeriod(metric_);
    // The periods are copied constants, so exact comparison is enough. Opening the detail window
    // while the panel is open keeps 1 s and returns here. The initial interval is 0, so a first
    // call with the metric off and nothing open starts no sampling.
    if (period == interval_) return;
    interval_ = period;
    timer_.cancel();
    timer_ = {};
    if (period == 0) return;
    // Cancelled by the next reschedule and by the destructor.
    timer_ = everyLoosely(scheduler_, period, timerTolerance * period, [this] {
        sample();
        return true;
    });
    sample();
    // The sample just asked for is only queued and normally not applied yet, so at the start
    // hasSample_ is still false and the second sample is added. It gives the rates and processor
    // shares, which need two readings, a value well before the next tick.
    if (!hasSample_ || isOpen_ || isDetailOpen_ || metric_ == MenuBarMetric::network) {
        // The first network reading only sets the baseline; this one measures.
        tasks_.after(extraSampleDelay, [this] { sample(); });
    }
}

void MonitorModel::sample() {
    // The flags are fixed when the sample is asked for and travel with the job, so apply() treats
    // the result by what was measured, even if the panel has been closed meanwhile.
    bool detailed = isOpen_ || isDetailOpen_;
    bool network = detailed || metric_ == MenuBarMetric::network;
    bool thermal = detailed || metric_ == MenuBarMetric::temperature;
    ++samplesRequested_;
    // A plain pointer, because the job sits in the worker's own queue and a shared one would make
    // the worker own itself. The reference held by the draining task keeps it valid.
    Worker* worker = worker_.get();
    worker_->enqueue(
        scheduler_,
        [worker, post = tasks_.poster(), scheduler = &scheduler_, this, detailed, network, thermal] {
            // Read when the job runs, not when it was queued, so a wait behind a slow job does not
            // date the measurement too early.
            double time = referenceTime(scheduler->secondsSince1970());
            SystemSnapshot snapshot =
                worker->environment.sample ? worker->environment.sample(detailed, network, time) : SystemSnapshot{};
            std::optional<ThermalData> reading;
            if (thermal && worker->environment.thermal) reading = worker->environment.thermal->sample(time);
            post([this, snapshot = std::move(snapshot), reading = std::move(reading), detailed, network, time]() mutable {
                // The thermal reading goes in first, so that it is already current when apply()
                // calls onChange_ and the tray's title is made.
                if (reading) record(*reading, time);
                apply(std::move(snapshot), detailed, network, time);
            });
        },
        worker_);
}

void MonitorModel::record(const ThermalData& reading, double time) {
    bool changed = false;
    if (!(thermal_ == reading)) {
        thermal_ = reading;
        changed = true;
    }
    // The call stands on the left of || on purpose: the other way round, a changed reading would
    // skip it and leave a gap in the history.
    changed = history_.record(reading, time) || changed;
    if (changed) notify();
}

// Merges a sample into the snapshot: whatever this kind of sample did not measure is copied from
// the previous snapshot_, so all copying has to happen before snapshot_ is replaced.
void MonitorModel::apply(SystemSnapshot snapshot, bool detailed, bool network, double time) {
    hasSample_ = true;
    ++samplesApplied_;
    if (!network) snapshot.network = snapshot_.network; // the last measured rates stay on screen
    if (history_.synthetic()) {
        // The synthetic machine's disk also under a sample of another machine (a test's), so the
        // free space of the history never exceeds the total shown.
        snapshot.disk.total = std::int64_t(FakeHistory::diskTotal);
        snapshot.disk.free = std::int64_t(FakeHistory::point(time).diskFree);
        snapshot.disk.used = snapshot.disk.total - snapshot.disk.free;
        snapshot.memory.swapTotal = std::uint64_t(FakeHistory::swapTotal);
    }
    if (detailed) {
        // Light samples are kept out, since their periods of 2 to 10 s would distort a chart of
        // one-second steps.
        cpuHistory_.push_back(snapshot.cpu.overall);
        keepLast(cpuHistory_, cpuHistoryLength);
        const auto& cores = snapshot.cpu.cores;
        // A different number of cores clears every core's history, because an index may no longer
        // mean the same core.
        if (coreHistory_.size() != cores.size()) coreHistory_.assign(cores.size(), {});
        for (std::size_t i = 0; i < cores.size(); ++i) {
            coreHistory_[i].push_back(cores[i]);
            keepLast(coreHistory_[i], coreHistoryLength);
        }
        // Must follow the synthetic replacements above, so the history holds the same figures as
        // the snapshot.
        history_.remember(snapshot, time);
    } else {
        // A light sample measures none of these.
        snapshot.battery = snapshot_.battery;
        snapshot.uptime = snapshot_.uptime;
        snapshot.processes = snapshot_.processes;
    }
    snapshot_ = std::move(snapshot);
    notify();
    if (onChange_) onChange_();
}

void MonitorModel::setTrash(TrashAction action) {
    // Setting an equal state emits nothing, so cancelling an idle flow is harmless.
    if (action == trash_) return;
    trash_ = std::move(action);
    notify();
}

// Counts the Trash away from the main thread. The state stays as it is until the count arrives,
// and the question then carries that count for confirmEmptyTrash().
void MonitorModel::requestEmptyTrash() {
    if (trash_.kind == TrashAction::Kind::confirming) return;
    scheduler_.runDetached(
        [post = tasks_.poster(), this] {
            auto contents = TrashBin::contents();
            post([this, contents = std::move(contents)]() mutable { setTrash(TrashAction::confirming(std::move(contents))); });
        },
        TaskPriority::utility);
}

void MonitorModel::cancelEmptyTrash() { setTrash(TrashAction::idle()); }

void MonitorModel::confirmEmptyTrash() {
    // Goes on only from a question with a readable, non-empty count. A second confirmation finds
    // the state at working and stops here, so the Trash is not emptied twice.
    if (trash_.kind != TrashAction::Kind::confirming || !trash_.contents.readable || trash_.contents.count < 1) return;
    // Copied first, because the next line replaces trash_ and its contents with it.
    TrashBin::Contents counted = trash_.contents;
    setTrash(TrashAction::working());
    scheduler_.runDetached(
        [post = tasks_.poster(), this, counted = std::move(counted)] {
            auto emptied = TrashBin::empty(counted);
            post([this, emptied] {
                // Called without a check, since the constructor has filled in the services left
                // empty.
                services_.impact();
                services_.finishFeedback();
                services_.speak("trash_empty", "monitor: trash emptied", true, std::nullopt);
                setTrash(TrashAction::finished(emptied.freed, emptied.failed));
                // Asks for a new sample at once, so the disk figures need not wait for the next
                // tick.
                sample();
            });
        },
        TaskPriority::userInitiated);
}

} // namespace vuzavo
