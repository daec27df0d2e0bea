#pragma once

#include "DaziruPlatform/Log.h"
#include "DaziruPlatform/UserDefaults.h"
#include "VuzavoVuzeraz/Cleanup/ScanModel.h"
#include "VuzavoVuzeraz/Cleanup/SelectionStore.h"
#include "VuzavoVuzeraz/Effects/SoundEngine.h"
#include "VuzavoVuzeraz/Frame/ScriptedRun.h"
#include "VuzavoVuzeraz/Shell/LaunchHooks.h"
#include "VuzavoVuzeraz/Testing/TestAccess.h"
#include "VuzavoVuzeraz/Testing/TestScheduler.h"
#include "tests/VuzavoVuzerazCore/FixtureHome.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vuzavo::test {

// A worker that waits until the test lets it go.
class Gate {
public:
    void wait() {
        std::unique_lock lock(mutex_);
        waiting_ = true;
        changed_.notify_all();
        changed_.wait(lock, [this] { return open_; });
    }
    void open() {
        std::lock_guard lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }
    // Waits (in real time) until a worker is held at the gate or went through it.
    bool awaitReached(double seconds = 5) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::duration<double>(seconds), [this] { return waiting_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool waiting_ = false;
    bool open_ = false;
};

// Made-up measurements by category id: a category exists when it has an entry, and measuring
// it reports half its bytes first, then the result (none for an empty optional).
struct FakeDisk {
    std::map<std::string, std::optional<MeasureResult>> results;

    void add(const std::string& id, std::vector<ScanItem> items, bool denied = false, bool unreadable = false) {
        MeasureResult result;
        for (auto& item : items) {
            item.root = "/fake/" + id;
            item.path = item.root + "/" + item.id;
            result.bytes += item.bytes;
        }
        result.items = std::move(items);
        result.denied = denied;
        result.unreadable = unreadable;
        results[id] = std::move(result);
    }

    // Measurement starts as (category id, scheduler time), in start order.
    std::vector<std::pair<std::string, double>> starts() {
        std::lock_guard lock(mutex);
        return started;
    }

    std::mutex mutex;
    std::vector<std::pair<std::string, double>> started;
};

inline ScanItem item(std::string id, std::int64_t bytes, std::optional<std::string> group = std::nullopt) {
    ScanItem made;
    made.title = id;
    made.id = std::move(id);
    made.bytes = bytes;
    made.group = std::move(group);
    return made;
}

// A scan model in a fixture home, on a test clock, with its effects recorded.
struct ScanStage {
    explicit ScanStage(std::map<std::string, std::string> variables = {}) : home(std::move(variables)) {
        SelectionStoreTestAccess::reset();
    }
    // A worker still held at the gate is let go before the scheduler waits for it. The
    // selections the test made stay out of the next test's fixture home.
    ~ScanStage() {
        model.reset();
        gate.open();
        SelectionStoreTestAccess::reset();
    }

    ScanServices environment() {
        ScanServices made = ScanServices::live();
        made.scheduler = &scheduler;
        made.sound = &sound;
        made.selections = &defaults;
        made.fullDiskAccess = [this] { return access; };
        made.runningTools = [] { return std::vector<std::string>{"Xcode"}; };
        made.alignmentFeedback = [this] { ++alignments; };
        made.finishFeedback = [this] { ++finishes; };
        return made;
    }

    // The environment over a fake disk; cleaning reports every planned item as removed, and the
    // fake Trash (when there is one) loses what was deleted of it and gains what went into it.
    ScanServices fakeEnvironment() {
        ScanServices made = environment();
        made.exists = [this](const ScanCategory& category) { return disk.results.count(category.id) > 0; };
        made.measure = [this](const ScanCategory& category, const CategoryScanner::Progress& progress,
                              std::stop_token) -> std::optional<MeasureResult> {
            {
                std::lock_guard lock(disk.mutex);
                disk.started.emplace_back(category.id, scheduler.now());
            }
            auto found = disk.results.find(category.id);
            if (found == disk.results.end()) return std::nullopt;
            if (found->second && progress) progress(found->second->bytes / 2);
            return found->second;
        };
        made.clean = [this](const std::vector<ScanCategory>& targets) {
            std::vector<CleanOutcome> outcomes;
            auto trash = disk.results.find("trash");
            for (const auto& job : Cleaner::plan(targets)) {
                outcomes.push_back({job.categoryID, job.itemID, job.title, job.parts.front().bytes, std::nullopt});
                if (trash == disk.results.end() || !trash->second) continue;
                MeasureResult& bin = *trash->second;
                if (job.categoryID == "trash") {
                    std::erase_if(bin.items, [&](const ScanItem& kept) { return kept.id == job.itemID; });
                } else if (job.method == RemovalMethod::trash) {
                    ScanItem moved = item(job.itemID, job.parts.front().bytes);
                    moved.root = "/fake/trash";
                    moved.path = moved.root + "/" + moved.id;
                    bin.items.push_back(std::move(moved));
                }
                bin.bytes = 0;
                for (const ScanItem& kept : bin.items) bin.bytes += kept.bytes;
            }
            return outcomes;
        };
        return made;
    }

    // The launch hooks are read as the frame reads them, when the model is made.
    ScanModel& make(ScanServices made) {
        hooks = CleanupHooks::parse(LaunchHooks::read());
        made.hooks = hooks;
        script.reset();
        model = std::make_unique<ScanModel>(std::move(made));
        script = std::make_unique<ScriptedRun>(scheduler);
        script->drive(*model, hooks);
        QObject::connect(model.get(), &ScanModel::changed, [this] { ++changes; });
        QObject::connect(model.get(), &ScanModel::phaseChanged,
                         [this](ScanPhase, ScanPhase to) { phases.push_back(std::string(rawValue(to))); });
        return *model;
    }
    ScanModel& makeFake() { return make(fakeEnvironment()); }

    // Runs posts, worker replies and timers until `done` holds; the clock jumps from timer to
    // timer, and every worker has replied before it moves.
    bool runUntil(const std::function<bool()>& done) {
        for (int step = 0; step < 5000; ++step) {
            if (!scheduler.settle()) return false;
            if (done()) return true;
            if (!scheduler.advanceToNextTimer()) return done();
        }
        return done();
    }
    bool runUntilPhase(ScanPhase phase) {
        return runUntil([this, phase] { return model->phase() == phase; });
    }
    // Runs everything that is due without moving the clock.
    void settle() { scheduler.settle(); }

    // The captured lines that begin with one of the prefixes, in order.
    std::vector<std::string> lines(std::initializer_list<std::string_view> prefixes) const {
        std::vector<std::string> result;
        for (const auto& line : log.lines()) {
            for (auto prefix : prefixes) {
                if (line.starts_with(prefix)) {
                    result.push_back(line);
                    break;
                }
            }
        }
        return result;
    }

    FixtureHome home;
    daziru::platform::LogCapture log;
    TestScheduler scheduler{0};
    SoundEngine sound{scheduler, {}};
    daziru::platform::MemoryDefaults defaults;
    FakeDisk disk;
    Gate gate;
    bool access = true;
    int alignments = 0;
    int finishes = 0;
    int changes = 0;
    std::vector<std::string> phases;
    CleanupHooks hooks;
    std::unique_ptr<ScanModel> model;    // goes before the scheduler joins its workers
    std::unique_ptr<ScriptedRun> script; // the frame's, playing the hooks; last
};

inline const ScanCategory& categoryOf(const ScanModel& model, std::string_view id) {
    static const ScanCategory none;
    const ScanCategory* found = model.category(id);
    return found ? *found : none;
}

inline std::vector<std::string> order(const ScanModel& model) {
    std::vector<std::string> ids;
    for (const auto& category : model.categories()) ids.push_back(category.id);
    return ids;
}

} // namespace vuzavo::test
