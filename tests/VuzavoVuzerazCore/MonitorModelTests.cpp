/*
 * Drives the monitor model with a test scheduler and a fake machine whose samples are numbered, so
 * periods, order and history can be checked without waiting them out. A rig collects scheduler,
 * stored settings, recorded feedback and environment; a test changes these first and then calls
 * make(), since the model reads its settings while it is built. Samples arrive through requests
 * run by the scheduler, or through a direct apply() or record() with a chosen time. Background
 * work has to be let through with settle() or drainUntil() before its result is read.
 */
#include "DaziruPlatform/Environment.h"
#include "DaziruPlatform/Log.h"
#include "DaziruPlatform/UserDefaults.h"
#include "VuzavoVuzeraz/Monitor/DetailPages.h"
#include "VuzavoVuzeraz/Monitor/MonitorHooks.h"
#include "VuzavoVuzeraz/Monitor/MonitorModel.h"
#include "VuzavoVuzeraz/Monitor/ThermalFormat.h"
#include "VuzavoVuzeraz/Shell/LaunchHooks.h"
#include "VuzavoVuzeraz/Testing/TestScheduler.h"
#include "tests/VuzavoVuzerazCore/EnglishLocale.h"
#include "tests/VuzavoVuzerazCore/FixtureHome.h"

#include <nlohmann/json.hpp>

#include <atomic>
#include <cmath>
#include <filesystem>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>

using namespace vuzavo;
namespace fs = std::filesystem;

namespace {

using Vars = std::map<std::string, std::string>;

// A machine that answers each sample with a numbered snapshot: cpu.overall carries the number,
// so the order of applying shows; it also notes how many samples ran at once.
struct FakeMachine {
    // Guards calls, so that sample() and count() may run on different threads. The two counters
    // below are atomic and need no lock.
    std::mutex mutex;
    std::vector<std::pair<bool, bool>> calls; // detailed, network
    // Length of the per-core list in the snapshots; a test changes it to imitate a machine with
    // another number of cores.
    int cores = 4;
    bool measured = true;
    std::atomic<int> running{0};
    std::atomic<int> mostAtOnce{0};
    // Stretches each sample, so that two running at once would really overlap.
    std::chrono::milliseconds pause{0};

    SystemSnapshot sample(bool detailed, bool network) {
        int now = ++running;
        int seen = mostAtOnce.load();
        // Raises the maximum without a lock. A failed exchange loads the current value into seen,
        // so the loop tries again or stops once another thread has stored a number at least as
        // high.
        while (now > seen && !mostAtOnce.compare_exchange_weak(seen, now)) {}
        // Sleeps before the lock is taken; sleeping under it would make the samples queue up here.
        if (pause.count() > 0) std::this_thread::sleep_for(pause);
        SystemSnapshot snapshot;
        {
            std::lock_guard lock(mutex);
            calls.emplace_back(detailed, network);
            // The first call gives 0.001, the second 0.002 and so on: rising with the order of the
            // calls, yet small enough to pass for a load.
            snapshot.cpu.overall = static_cast<double>(calls.size()) / 1000;
        }
        snapshot.cpu.cores.assign(static_cast<std::size_t>(cores), 0.5);
        // Total first, then used: 437 of 1000 reads as 44% in the menu bar. The disk below is
        // total, then free, which reads as 1.23 GB.
        snapshot.memory = {1000, 437};
        snapshot.disk = {2'000'000'000, 1'234'000'000};
        // Without a request for the network the rates stay unmeasured, which the model must tell
        // apart from a measured rate of zero.
        if (network) snapshot.network = {1500, 999950, measured, {{"eth0", 1500, 999950}}};
        if (detailed) {
            snapshot.battery = BatterySample{80};
            snapshot.uptime = 100;
            snapshot.processes = {{"busy", 12}};
        }
        --running;
        return snapshot;
    }
    std::size_t count() {
        std::lock_guard lock(mutex);
        return calls.size();
    }
};

// Holds all that a model is built from. Constructing the rig and making the model are separate
// steps, so a test can store settings or replace the environment in between. The services point
// into the rig, which therefore has to stay in place and outlive its model.
struct Rig {
    explicit Rig(std::map<std::string, std::string> variables = {}, bool synthetic = false) {
        for (auto& [name, value] : variables) hooks.variables.emplace(name, value);
        services.scheduler = &scheduler;
        // The hooks take the services as they are and hand back a changed set, so the scheduler
        // has to be in place before. The recorders are assigned afterwards, so that they hold
        // whatever the hooks returned.
        services = MonitorHooks::from(hooks).services(services);
        // Keeps the group and the trigger as one string for easy comparison; the other two
        // arguments are not recorded.
        services.speak = [this](const std::string& group, const std::string& trigger, bool, std::optional<int>) {
            spoken.push_back(group + "|" + trigger);
        };
        services.impact = [this] { ++impacts; };
        services.finishFeedback = [] {};
        // Captures a copy of the shared pointer instead of the rig itself, so the fake machine
        // lives as long as the function does. The time passed as third argument is ignored.
        environment.sample = [machine = machine](bool detailed, bool network, double) {
            return machine->sample(detailed, network);
        };
        environment.synthetic = synthetic;
        // Only a synthetic rig is given a thermal source here; other tests hand their readings to
        // record() themselves.
        if (synthetic) environment.thermal = std::make_shared<FakeThermalSource>();
    }
    std::unique_ptr<MonitorModel> make() { return std::make_unique<MonitorModel>(defaults, services, environment); }

    TestScheduler scheduler;
    LaunchHooks hooks;
    daziru::platform::MemoryDefaults defaults;
    std::shared_ptr<FakeMachine> machine = std::make_shared<FakeMachine>();
    MonitorServices services;
    MonitorEnvironment environment;
    std::vector<std::string> spoken;
    int impacts = 0;
};

using vuzavo::test::english;
// A figure space is as wide as a digit and pads short numbers, so that a changing rate keeps its
// width. The thin space stands between number and unit.
const QString figure(QChar(0x2007));
const QString thin(QChar(0x2009));

} // namespace

TEST(MonitorModel, SettingsComeFromTheHookThenTheStoreThenTheDefault) {
    struct Case {
        std::map<std::string, std::string> hooks;
        std::map<std::string, nlohmann::json> stored;
        MenuBarMetric metric;
        bool keeps;
        bool details;
    };
    // Each row gives hooks, stored values and the three expected results. What is not understood
    // falls through to the next source: the hook CPU yields to the stored cpu, while a stored gpu
    // or 3 yields to the default, disk.
    const std::vector<Case> cases = {
        {{}, {}, MenuBarMetric::disk, true, true},
        {{{"DAZIRU_MENUBAR", "network"}}, {{"menuBarMetric", "cpu"}}, MenuBarMetric::network, true, true},
        {{{"DAZIRU_MENUBAR", "CPU"}}, {{"menuBarMetric", "cpu"}}, MenuBarMetric::cpu, true, true}, // no raw value
        {{}, {{"menuBarMetric", "gpu"}}, MenuBarMetric::disk, true, true},
        {{}, {{"menuBarMetric", 3}}, MenuBarMetric::disk, true, true},
        {{{"DAZIRU_KEEP_IN_MENUBAR", "true"}}, {{"keepInMenuBar", false}}, MenuBarMetric::disk, false, true},
        {{{"DAZIRU_KEEP_IN_MENUBAR", "0"}}, {{"keepInMenuBar", true}}, MenuBarMetric::disk, false, true},
        {{}, {{"keepInMenuBar", "no"}}, MenuBarMetric::disk, true, true},
        {{{"DAZIRU_THERMAL_DETAILS", "0"}}, {}, MenuBarMetric::disk, true, false},
        {{{"DAZIRU_THERMAL_DETAILS", "yes"}}, {{"monitorThermalDetails", false}}, MenuBarMetric::disk, true, false},
    };
    for (std::size_t index = 0; index < cases.size(); ++index) {
        Rig rig(cases[index].hooks);
        // Has to come before make(), because the results below are read from the model without any
        // further call.
        for (auto& [key, value] : cases[index].stored) rig.defaults.setValue(key, value);
        auto model = rig.make();
        EXPECT_EQ(model->metric(), cases[index].metric) << "case " << index;
        EXPECT_EQ(model->keepsInMenuBar(), cases[index].keeps) << "case " << index;
        EXPECT_EQ(model->showsThermalDetails(), cases[index].details) << "case " << index;
        for (auto& [key, value] : cases[index].stored)
            EXPECT_EQ(rig.defaults.value(key), value) << "reading stores nothing";
        EXPECT_EQ(rig.scheduler.pendingTimers(), 0u) << "no sampling before reschedule()";
    }
}

TEST(MonitorModel, SettersStoreAsTheSettingsDemand) {
    Rig rig;
    auto model = rig.make();
    int changes = 0, calls = 0;
    QObject::connect(model.get(), &MonitorModel::keepsInMenuBarChanged, [&] { ++changes; });
    model->setOnChange([&] { ++calls; });

    model->setMetric(MenuBarMetric::disk); // the current value: nothing at all
    EXPECT_FALSE(rig.defaults.value("menuBarMetric"));
    EXPECT_EQ(calls, 0);
    // Setting the current metric must not start a timer either, since a repeated choice in a menu
    // would then restart the sampling.
    EXPECT_EQ(rig.scheduler.pendingTimers(), 0u);
    model->setMetric(MenuBarMetric::cpu);
    EXPECT_EQ(rig.defaults.stringValue("menuBarMetric"), "cpu");
    EXPECT_EQ(calls, 1);
    // The new metric brings its period along; no call of reschedule() is needed.
    EXPECT_EQ(model->interval(), 10);
    model->setMetric(MenuBarMetric::memory, false); // shown, not stored
    EXPECT_EQ(rig.defaults.stringValue("menuBarMetric"), "cpu");
    EXPECT_EQ(model->metric(), MenuBarMetric::memory);

    // Unlike the metric, this setting is written even when it is equal, which turns a mere default
    // into a stored choice. The signal still waits for a real change.
    model->setKeepsInMenuBar(true); // equal, still stored
    EXPECT_EQ(rig.defaults.boolValue("keepInMenuBar"), true);
    EXPECT_EQ(changes, 0);
    model->setKeepsInMenuBar(false);
    EXPECT_EQ(changes, 1);
    model->setShowsThermalDetails(true);
    EXPECT_EQ(rig.defaults.boolValue("monitorThermalDetails"), true);
}

TEST(MonitorModel, TheSensorListFollowsItsVariableOverTheStoredState) {
    struct Case {
        std::optional<std::string> variable;
        std::optional<bool> stored;
        bool open;
    };
    // A variable that is set decides alone: 0 closes the list, and the other values here, even an
    // empty one or no, open it. The stored state counts just when the variable is unset.
    const std::vector<Case> cases = {
        {std::nullopt, std::nullopt, true},
        {std::nullopt, false, false},
        {"0", true, false},
        {"", false, true},
        {"1", false, true},
        {"no", false, true},
    };
    for (const auto& c : cases) {
        // Unset and empty are different cases, so a missing value must not become an entry with an
        // empty string.
        Rig rig(c.variable ? Vars{{"DAZIRU_THERMAL_SENSORS", *c.variable}} : Vars{});
        if (c.stored) rig.defaults.setBool("monitorThermalSensors", *c.stored);
        auto model = rig.make();
        EXPECT_EQ(model->sensorsOpen(), c.open) << c.variable.value_or("(unset)");
        // Flipping stores the opposite of what is shown; a forced state stays as it is.
        model->setStoredSensorsOpen(!model->sensorsOpen());
        EXPECT_EQ(rig.defaults.boolValue("monitorThermalSensors"), !c.open);
        // With the variable set, the new value is stored but not shown; without it, the list flips
        // at once.
        EXPECT_EQ(model->sensorsOpen(), c.variable ? c.open : !c.open);
    }
}

TEST(MonitorModel, ThePeriodFollowsTheMetricAndWhatIsOpen) {
    Rig rig;
    auto model = rig.make();
    // Lets requested samples finish first, because whether one has been applied decides if the
    // timer adds an early extra sample.
    auto samples = [&] {
        EXPECT_TRUE(rig.scheduler.settle());
        return model->samplesRequested();
    };
    // Starting the timer takes a sample at once; the first full period ends 10 s later.
    model->reschedule();
    EXPECT_EQ(model->interval(), 10);
    EXPECT_EQ(samples(), 1);
    rig.scheduler.advance(0.45); // no sample was applied yet when the timer started: one more
    EXPECT_EQ(samples(), 2);
    EXPECT_EQ(model->samplesApplied(), 2);
    // 0.45 + 9.55 = 10 s after the start, so this is the first regular tick.
    rig.scheduler.advance(9.55);
    EXPECT_EQ(samples(), 3);

    model->setOpen(true); // 1 s, detailed, at once and 0.45 s later
    EXPECT_EQ(model->interval(), 1);
    EXPECT_EQ(samples(), 4);
    rig.scheduler.advance(0.45);
    EXPECT_EQ(samples(), 5);
    model->setDetailOpen(true); // the period stays: no sample
    model->setMetric(MenuBarMetric::cpu);
    EXPECT_EQ(samples(), 5);
    // 0.45 + 0.55 = 1 s after opening. The tick comes on time, which shows that the two calls
    // above did not restart the timer.
    rig.scheduler.advance(0.55);
    EXPECT_EQ(samples(), 6);
    EXPECT_EQ(rig.machine->calls.back(), (std::pair<bool, bool>(true, true)));

    model->setOpen(false);
    EXPECT_EQ(model->interval(), 1); // the detail window is still open
    model->setDetailOpen(false);
    EXPECT_EQ(model->interval(), 10);
    // Closing the last window changes the period from 1 s to 10 s, and a changed period takes a
    // sample at once.
    EXPECT_EQ(samples(), 7);
    rig.scheduler.advance(9.9); // no extra sample once one was applied
    EXPECT_EQ(samples(), 7);
    // With all closed and the processor in the menu bar, a sample is light and leaves the network
    // out.
    EXPECT_EQ(rig.machine->calls.back(), (std::pair<bool, bool>(false, false)));

    model->setMetric(MenuBarMetric::network); // 2 s, with the extra sample that measures
    EXPECT_EQ(model->interval(), 2);
    rig.scheduler.advance(0.45);
    // One sample at once and one after 0.45 s. A rate needs two readings, so the network metric
    // gets the second one although samples were applied before.
    EXPECT_EQ(samples(), 9);
    EXPECT_EQ(rig.machine->calls.back(), (std::pair<bool, bool>(false, true)));

    // Stops the running timer as well; a minute later the count is still 9.
    model->setMetric(MenuBarMetric::off); // no timer at all
    EXPECT_EQ(model->interval(), 0);
    rig.scheduler.advance(60);
    EXPECT_EQ(samples(), 9);
    EXPECT_EQ(rig.scheduler.pendingTimers(), 0u);
}

TEST(MonitorModel, OffNeverSamples) {
    // Here the metric is off from the start, so even the sample that reschedule() otherwise takes
    // at once must not happen.
    Rig rig(Vars{{"DAZIRU_MENUBAR", "off"}});
    auto model = rig.make();
    model->reschedule();
    rig.scheduler.advance(30);
    ASSERT_TRUE(rig.scheduler.settle());
    EXPECT_FALSE(model->hasSample());
    EXPECT_EQ(rig.machine->count(), 0u);
    EXPECT_FALSE(model->menuBarText(english));
}

TEST(MonitorModel, SamplesRunOneAtATimeAndApplyInOrder) {
    Rig rig;
    rig.machine->pause = std::chrono::milliseconds(5);
    auto model = rig.make();
    // Opening requests the first sample and the loop ten more, which makes the 11 waited for
    // below.
    model->setOpen(true);
    for (int i = 0; i < 10; ++i) model->sample();
    std::vector<double> applied;
    QObject::connect(model.get(), &MonitorModel::changed, [&] {
        // The signal may come more than once for one sample, so repeats are skipped. A sample
        // applied out of order would still be added and fail the check for sorting.
        if (applied.empty() || applied.back() != model->snapshot().cpu.overall)
            applied.push_back(model->snapshot().cpu.overall);
    });
    ASSERT_TRUE(rig.scheduler.drainUntil([&] { return model->samplesApplied() == 11; }));
    EXPECT_EQ(rig.machine->mostAtOnce.load(), 1);
    EXPECT_TRUE(std::is_sorted(applied.begin(), applied.end()));
    EXPECT_EQ(model->cpuHistory().size(), 11u);
}

TEST(MonitorModel, LightSamplesKeepWhatTheyDoNotMeasure) {
    Rig rig;
    auto model = rig.make();
    // The arguments after the snapshot say what was measured, details and then network, and give
    // the time. The model goes by these flags, not by what the snapshot happens to contain.
    model->apply(rig.machine->sample(true, true), true, true, 100);
    ASSERT_EQ(model->cpuHistory().size(), 1u);
    ASSERT_EQ(model->coreHistory().size(), 4u);
    EXPECT_EQ(model->history().size(), 1u);

    // A light sample carries no battery, processes, uptime or rates. Taking it over whole would
    // blank them, so the model keeps the earlier values.
    model->apply(rig.machine->sample(false, false), false, false, 110);
    EXPECT_EQ(model->cpuHistory().size(), 1u); // not grown
    EXPECT_EQ(model->history().size(), 1u);
    EXPECT_TRUE(model->snapshot().network.measured); // the last measured rates stay
    EXPECT_EQ(model->snapshot().network.up, 999950);
    EXPECT_TRUE(model->snapshot().battery);
    EXPECT_EQ(model->snapshot().processes.size(), 1u);
    EXPECT_EQ(model->snapshot().uptime, 100);

    rig.machine->cores = 2; // another core count: every per-core list restarts with this sample
    model->apply(rig.machine->sample(true, true), true, true, 120);
    ASSERT_EQ(model->coreHistory().size(), 2u);
    EXPECT_EQ(model->coreHistory()[0].size(), 1u);
    // Seventy more samples, one second apart, overrun both limits: the overall load keeps 60
    // values and each core 30.
    for (int i = 0; i < 70; ++i) model->apply(rig.machine->sample(true, true), true, true, 121 + i);
    EXPECT_EQ(model->cpuHistory().size(), 60u);
    EXPECT_EQ(model->coreHistory()[1].size(), 30u);
}

TEST(MonitorModel, TheSyntheticMachineStartsWithTenMinutesOfHistory) {
    Rig rig({}, true);
    auto model = rig.make();
    // The points lie one second apart from now - 600 to now - 1, so the first real sample at now
    // continues the row without a duplicate.
    ASSERT_EQ(model->history().size(), 600u);
    ASSERT_EQ(model->thermalHistory().size(), 600u);
    // The scheduler counts from 1970 and the model from its own reference, so the time has to be
    // converted before comparing.
    double now = MonitorModel::referenceTime(rig.scheduler.secondsSince1970());
    EXPECT_DOUBLE_EQ(model->history().back().time, now - 1);
    EXPECT_DOUBLE_EQ(model->history().front().time, now - 600);
    EXPECT_DOUBLE_EQ(model->thermalHistory().front().time, now - 600);
    EXPECT_FALSE(model->thermal().sensors.empty());
    EXPECT_EQ(rig.scheduler.pendingTimers(), 0u);
    // Its disk is its own, not this machine's: the free space of its history fits in the total.
    model->apply(rig.machine->sample(true, true), true, true, now);
    // The fake machine reports 1,234,000,000 bytes free, but the model takes the disk from its
    // made-up history. The cast drops the fraction, because the history holds the free space as a
    // floating-point number.
    EXPECT_EQ(model->snapshot().disk.free, std::int64_t(model->history().back().diskFree));
    EXPECT_GT(model->snapshot().disk.total, model->snapshot().disk.free);
    EXPECT_EQ(model->snapshot().disk.used + model->snapshot().disk.free, model->snapshot().disk.total);

    Rig plain;
    EXPECT_TRUE(plain.make()->history().empty());
}

TEST(MonitorModel, TheSyntheticMachineIsMadeUpWhole) {
    // Its samples are the made-up machine's (eight processors, 16 GiB), whatever this one has.
    MonitorEnvironment environment = MonitorEnvironment::make(true);
    ASSERT_TRUE(environment.synthetic && environment.sample);
    // At this second the generator gives a high load; the history tests expect at least 0.67.
    const double busy = 10;
    const SystemSnapshot full = environment.sample(true, true, busy);
    // The same time must give the same snapshot, which is what lets cards and charts agree without
    // sharing any data.
    EXPECT_EQ(full, FakeHistory::snapshot(busy, true, true));
    const MonitorPoint point = FakeHistory::point(busy);
    EXPECT_EQ(full.cpu.overall, point.cpu);
    EXPECT_EQ(full.cpu.cores.size(), 8u);
    EXPECT_EQ(DetailPages::memoryText(double(full.memory.total), english), "16 GiB");
    EXPECT_EQ(full.memory.used, full.memory.app + full.memory.wired + full.memory.compressed);
    EXPECT_LE(full.memory.swapUsed, full.memory.swapTotal);
    EXPECT_EQ(full.disk.used + full.disk.free, full.disk.total);
    EXPECT_TRUE(full.network.measured);
    ASSERT_TRUE(full.battery);
    // The point keeps a fraction of a percent that the snapshot rounds to a whole one.
    EXPECT_EQ(full.battery->percent, std::lround(*point.battery));
    EXPECT_EQ(full.loadAverage.size(), 3u);
    ASSERT_EQ(full.processes.size(), 3u);
    EXPECT_GE(full.processes[0].cpu, full.processes[1].cpu);
    EXPECT_GE(full.processes[1].cpu, full.processes[2].cpu);
    // A light sample measures what the live sampler's light sample measures.
    const SystemSnapshot light = environment.sample(false, false, busy);
    // The load does not depend on how much is measured, so switching between light and full
    // samples causes no jump.
    EXPECT_EQ(light.cpu, full.cpu);
    EXPECT_FALSE(light.battery || light.network.measured || light.uptime > 0 || !light.processes.empty());

    // The open panel's cards and its charts tell the same story.
    Rig rig({}, true);
    // Replaces the numbered fake machine with the made-up one. This has to happen before make(),
    // which hands the environment to the model.
    rig.environment = environment;
    auto model = rig.make();
    model->setOpen(true);
    ASSERT_TRUE(rig.scheduler.drainUntil([&] { return model->samplesApplied() >= 1; }));
    const MonitorPoint& newest = model->history().back();
    // Equal values mean that the snapshot and the history point were generated for the same time.
    EXPECT_EQ(model->snapshot().cpu.overall, newest.cpu);
    EXPECT_EQ(model->snapshot().disk.free, std::int64_t(newest.diskFree));
    EXPECT_EQ(model->snapshot().cpu.cores.size(), newest.cores.size());
}

TEST(MonitorFormat, SteadyRatePercentAndWidestText) {
    struct Case {
        double rate;
        QString text;
    };
    // One decimal is kept and the whole part is padded to three digits. 999,950 would round to
    // 1000.0 KB, so it moves up to 1.0 MB. Gigabytes are the last unit, hence 1,500.0 GB. Negative
    // and NaN rates read as zero.
    const std::vector<Case> cases = {
        {0, figure + figure + "0.0" + thin + "KB/s"},
        {-5, figure + figure + "0.0" + thin + "KB/s"},
        {std::nan(""), figure + figure + "0.0" + thin + "KB/s"},
        {999949, "999.9" + thin + "KB/s"},
        {999950, figure + figure + "1.0" + thin + "MB/s"},
        {1.5e12, "1,500.0" + thin + "GB/s"},
    };
    for (const auto& c : cases) EXPECT_EQ(MonitorModel::steadyRate(c.rate, english), c.text) << c.rate;
    EXPECT_EQ(MonitorModel::percent(0.437, english), "44%");
    EXPECT_EQ(MonitorModel::widestText(MenuBarMetric::network, english),
              QStringLiteral("\u2193999.0") + thin + "MB/s \u2191999.0" + thin + "MB/s");
    EXPECT_EQ(MonitorModel::widestText(MenuBarMetric::cpu, english), "100 %");
    EXPECT_EQ(MonitorModel::widestText(MenuBarMetric::temperature, english), QStringLiteral("100 \u00B0C"));
    EXPECT_FALSE(MonitorModel::widestText(MenuBarMetric::off, english));
}

TEST(MonitorFormat, DegreesAndHeat) {
    // Halves are rounded away from zero: 36.5 becomes 37 and -0.5 becomes -1.
    EXPECT_EQ(ThermalFormat::degrees(36.5), QStringLiteral("37 \u00B0C"));
    EXPECT_EQ(ThermalFormat::degrees(-0.5), QStringLiteral("-1 \u00B0C"));
    EXPECT_EQ(ThermalFormat::shortForm(71.49), QStringLiteral("71\u00B0"));
    EXPECT_EQ(ThermalFormat::degrees(std::nan("")), QStringLiteral("-- \u00B0C"));
    // Held at four digits, since so large a number could not be converted to a whole number.
    EXPECT_EQ(ThermalFormat::degrees(1e300), QStringLiteral("9999 \u00B0C"));
    RGB warm = ThermalFormat::heat(56.5);
    EXPECT_NEAR(warm.r, 0.39, 0.001);
    EXPECT_NEAR(warm.g, 0.64, 0.001);
    EXPECT_NEAR(warm.b, 1.0, 0.001);
    // The colour scale runs from 45 to 100 degrees and holds its end colours beyond. NaN takes the
    // hot end, so an unreadable value does not look cool.
    EXPECT_EQ(ThermalFormat::heat(30), ThermalFormat::heat(45));
    EXPECT_EQ(ThermalFormat::heat(120), ThermalFormat::heat(100));
    EXPECT_EQ(ThermalFormat::heat(std::nan("")), ThermalFormat::heat(100));
}

TEST(MonitorFormat, MenuBarTextOfEveryMetric) {
    Rig rig(Vars{{"DAZIRU_MENUBAR", "memory"}});
    auto model = rig.make();
    EXPECT_FALSE(model->menuBarText(english)); // before the first sample
    auto snapshot = rig.machine->sample(false, false);
    model->apply(snapshot, false, false, 1);
    EXPECT_EQ(model->menuBarText(english), "44%");
    // A total of 0 must give 0% and not a division by zero. The next case, 20 used of 10, is held
    // at 100%.
    snapshot.memory = {0, 10};
    model->apply(snapshot, false, false, 2);
    EXPECT_EQ(model->menuBarText(english), "0%");
    snapshot.memory = {10, 20};
    model->apply(snapshot, false, false, 3);
    EXPECT_EQ(model->menuBarText(english), "100%");

    model->setMetric(MenuBarMetric::cpu);
    model->apply(rig.machine->sample(false, false), false, false, 4);
    EXPECT_TRUE(model->menuBarText(english)->endsWith("%"));
    model->setMetric(MenuBarMetric::disk);
    // The text is built from the snapshot already applied, so another metric needs no new sample
    // to show a value.
    EXPECT_EQ(model->menuBarText(english), "1.23 GB");
    model->setMetric(MenuBarMetric::network);
    // The samples so far left the network out. No text is shown then, since a rate of zero would
    // be a false reading.
    EXPECT_FALSE(model->menuBarText(english)); // nothing measured yet
    model->apply(rig.machine->sample(false, true), false, true, 5);
    EXPECT_EQ(model->menuBarText(english), QStringLiteral("\u2193") + figure + figure + "1.5" + thin + "KB/s \u2191" +
                                               figure + figure + "1.0" + thin + "MB/s");
    model->setMetric(MenuBarMetric::temperature);
    EXPECT_FALSE(model->menuBarText(english)); // no sensors
    // Temperatures come by record(), not with the samples. 56.5 is rounded to 57.
    model->record(ThermalData{{{"c", "CPU", ThermalGroup::cpu, 56.5}}}, 6);
    EXPECT_EQ(model->menuBarText(english), QStringLiteral("57 \u00B0C"));
    model->setMetric(MenuBarMetric::off);
    EXPECT_FALSE(model->menuBarText(english));
}

TEST(MonitorModel, TheTrashFlowEmptiesWhatWasCounted) {
    test::FixtureHome home;
    home.writeFile(".Trash/a", std::string(5000, 'a'));
    home.writeFile(".Trash/b/inner", "b");
    home.writeFile(".Trash/.DS_Store", "x");
    Rig rig;
    auto model = rig.make();
    // Without a finished count there is no list to delete, so a confirmation that comes too early
    // changes nothing.
    model->confirmEmptyTrash(); // nothing to confirm yet
    EXPECT_EQ(model->trash(), TrashAction::idle());

    model->requestEmptyTrash();
    ASSERT_TRUE(rig.scheduler.drainUntil([&] { return model->trash().kind == TrashAction::Kind::confirming; }));
    auto counted = model->trash().contents;
    // Counts what lies directly in the trash: a and the folder b, not the file inside b, and not
    // .DS_Store.
    EXPECT_EQ(counted.count, 2);
    EXPECT_TRUE(counted.readable);
    // Added between counting and confirming. It has to survive, because the user agreed to the
    // counted items and not to whatever the folder holds later.
    home.writeFile(".Trash/late", "trashed after the count");

    daziru::platform::LogCapture log;
    model->confirmEmptyTrash();
    // The state changes within the call itself, before any file is removed, so the view can show
    // it at once.
    EXPECT_EQ(model->trash(), TrashAction::working());
    ASSERT_TRUE(rig.scheduler.drainUntil([&] { return model->trash().kind == TrashAction::Kind::finished; }));
    // Reports the bytes from the count and the number of failures, here none.
    EXPECT_EQ(model->trash(), TrashAction::finished(counted.bytes, 0));
    EXPECT_EQ(rig.impacts, 1);
    EXPECT_EQ(rig.spoken, std::vector<std::string>{"trash_empty|monitor: trash emptied"});
    // No timer was started in this test, so the single sample is the one that refreshes the free
    // space.
    EXPECT_EQ(model->samplesRequested(), 1); // a fresh sample after emptying
    EXPECT_FALSE(fs::exists(home / ".Trash/a"));
    EXPECT_FALSE(fs::exists(home / ".Trash/b"));
    EXPECT_TRUE(fs::exists(home / ".Trash/.DS_Store"));
    EXPECT_TRUE(fs::exists(home / ".Trash/late"));
    EXPECT_EQ(log.linesStartingWith("clean:"),
              std::vector<std::string>{"clean: trash emptied: " + std::to_string(counted.bytes) + " bytes, 0 failed"});

    model->setOpen(true);
    model->requestEmptyTrash();
    ASSERT_TRUE(rig.scheduler.drainUntil([&] { return model->trash().kind == TrashAction::Kind::confirming; }));
    // Closing the panel withdraws an open question, so that it does not wait there when the panel
    // is opened again.
    model->setOpen(false); // closing returns to idle
    EXPECT_EQ(model->trash(), TrashAction::idle());
    EXPECT_TRUE(rig.scheduler.settle());
}
