#pragma once

#include "DaziruPlatform/Log.h"
#include "DaziruPlatform/UserDefaults.h"
#include "VuzavoVuzeraz/Frame/ScriptedRun.h"
#include "VuzavoVuzeraz/Performance/PerformanceModel.h"
#include "VuzavoVuzeraz/Shell/LaunchHooks.h"
#include "VuzavoVuzeraz/Testing/TestScheduler.h"
#include "tests/VuzavoVuzerazCore/FixtureHome.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace vuzavo::test {

// A user agent's property list.
inline std::string agentPlist(const std::string& label, const std::string& program = "/bin/sh") {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
           "<key>Label</key><string>" +
           label +
           "</string>"
           "<key>ProgramArguments</key><array><string>" +
           program +
           "</string></array>"
           "<key>RunAtLoad</key><true/></dict></plist>\n";
}

// An application bundle under the fixture home's Applications folder.
inline void writeApp(const daziru::test::TempDir& home, const std::string& folder, const std::string& identifier,
                     const std::string& name) {
    home.writeFile("Applications/" + folder + "/Contents/Info.plist",
                   "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                   "<key>CFBundleIdentifier</key><string>" +
                       identifier +
                       "</string>"
                       "<key>CFBundleName</key><string>" +
                       name + "</string></dict></plist>\n");
}

// A fixture home with a test clock, in-memory defaults, recorded voice and sounds and a log
// capture; the model is made over it on demand.
struct PerformanceRig {
    explicit PerformanceRig(std::map<std::string, std::string> variables = {}) : home(std::move(variables)) {}
    // Lets workers that wait on the clock (the simulated tools) finish before the clock goes; the
    // scripted run goes first, as its steps name a model that may be gone.
    ~PerformanceRig() {
        script.reset();
        for (int i = 0; i < 400 && scheduler.runningWorkers() > 0; ++i) {
            scheduler.runPending();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            scheduler.advance(0.1);
        }
    }

    FixtureHome home;
    TestScheduler scheduler;
    daziru::platform::MemoryDefaults defaults;
    daziru::platform::LogCapture log;
    PerformanceHooks hooks;
    std::unique_ptr<ScriptedRun> script;
    std::vector<std::string> spoken; // "group | trigger"
    int ticks = 0;
    int whooshes = 0;
    int impacts = 0;
    int changes = 0;

    void facts(const std::string& json) const { home.writeFile(".daziru-fixture/performance.json", json); }

    // The launch hooks as the frame reads them, at the time the model is made.
    PerformanceServices services() {
        hooks = PerformanceHooks::parse(LaunchHooks::read());
        PerformanceServices services;
        services.hooks = hooks;
        services.scheduler = &scheduler;
        services.defaults = &defaults;
        services.speak = [this](const std::string& group, const std::string& trigger, bool, std::optional<int>) {
            spoken.push_back(group + " | " + trigger);
        };
        services.tick = [this] { ++ticks; };
        services.whoosh = [this] { ++whooshes; };
        services.impact = [this] { ++impacts; };
        services.alignmentFeedback = [] {};
        services.finishFeedback = [] {};
        return services;
    }

    std::unique_ptr<PerformanceModel> make(std::optional<PerformanceEnvironment> environment = std::nullopt) {
        script.reset();
        auto model = std::make_unique<PerformanceModel>(std::move(environment), services());
        QObject::connect(model.get(), &PerformanceModel::changed, [this] { ++changes; });
        // The frame's scripted run plays the hooks, as in the application.
        script = std::make_unique<ScriptedRun>(scheduler);
        script->drive(*model, hooks);
        return model;
    }

    // Turns the main thread until `done` holds, moving the clock (at most `seconds` of it) only when
    // nothing else can move things on: work on other threads is waited for in real time, and the
    // clock goes straight to the next timer once every running worker waits on the clock (a
    // sleep, like a sampling window), or after a long quiet when a worker waits some other way.
    // So a slow worker on a loaded machine never sees the clock run ahead of it.
    bool runUntil(const std::function<bool()>& done, double seconds = 30) {
        const double end = scheduler.now() + seconds;
        const auto realLimit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        auto idle = [&] { return scheduler.runningWorkers() == 0 && scheduler.queuedPosts() == 0; };
        int quietRounds = 0;
        while (std::chrono::steady_clock::now() < realLimit) {
            if (scheduler.drainUntil([&] { return done() || idle(); }, 0.2) && done()) return true;
            if (done()) return true;
            const auto next = scheduler.nextDue();
            if (!next && !idle()) continue; // busy workers, no timer: wait for them
            const bool busy = scheduler.runningWorkers() > scheduler.workersWaitingOnClock();
            if (!idle() && busy && ++quietRounds < 15) continue;
            quietRounds = 0;
            if (!next || *next > end) {
                scheduler.advance(std::max(end - scheduler.now(), 0.0));
                scheduler.drainUntil([&] { return done() || idle(); }, 0.2);
                return done();
            }
            scheduler.advance(std::max(*next - scheduler.now(), 0.0));
        }
        return done();
    }

    // Loads the model and waits for the "loaded" line.
    bool load(PerformanceModel& model, bool speak = false) {
        model.loadIfNeeded(speak);
        return runUntil([&] { return !log.linesStartingWith("performance: loaded:").empty(); });
    }

    std::vector<std::string> lines(std::string_view prefix = "performance: ") const {
        return log.linesStartingWith(prefix);
    }
};

} // namespace vuzavo::test
