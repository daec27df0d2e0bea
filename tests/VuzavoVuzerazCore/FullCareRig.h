#pragma once

#include "DaziruPlatform/Log.h"
#include "VuzavoVuzeraz/Frame/ScriptedRun.h"
#include "VuzavoVuzeraz/FullCare/FullCareModel.h"
#include "VuzavoVuzeraz/Shell/LaunchHooks.h"
#include "VuzavoVuzeraz/Testing/TestScheduler.h"
#include "tests/VuzavoVuzerazCore/FixtureHome.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace vuzavo::test {

// A contributor that answers on the test clock: its scan after `scanDelay` with `finding` (never
// when `finding` is empty), its run after `runDelay` with `result` (never when empty). The
// answers it was asked for but did not give yet can be given late by hand.
class FakeContributor : public FullCareContributor {
public:
    FakeContributor(Scheduler& scheduler, AppModule module) : scheduler_(scheduler), module_(module) {}

    AppModule fullCareModule() const override { return module_; }
    // The live adopters' colours, so pictures of fakes look like the application.
    RGB fullCareTint() const override {
        switch (module_) {
        case AppModule::cleanup:
            return Theme::cyan;
        case AppModule::protection:
            return Theme::mint;
        case AppModule::clutter:
            return Theme::amber;
        case AppModule::applications:
            return Theme::violet;
        case AppModule::performance:
            return Theme::blue;
        default:
            return Theme::magenta;
        }
    }
    std::string fullCareCaption() const override { return "caption." + std::string(rawValue(module_)); }
    std::int64_t fullCareLiveBytes() const override { return liveBytes; }
    std::optional<std::string> fullCareValueText() const override { return valueText; }
    std::vector<FullCarePath> fullCareFoundPaths() const override { return found; }
    void fullCareScan(std::function<void(FullCareFinding)> done) override {
        ++scans;
        if (!finding) {
            heldScan = std::move(done);
            return;
        }
        scheduler_.after(scanDelay, [done = std::move(done), answer = *finding] { done(answer); });
    }
    void fullCareReview() override { ++reviews; }
    std::vector<FullCareRunItem> fullCareSafeItems() const override { return safe; }
    std::vector<std::string> fullCareWarnings() const override { return warnings; }
    void fullCareRunSafe(const std::set<std::string>& leftOut, std::function<void(FullCareRunResult)> done) override {
        runStarts.push_back(scheduler_.now());
        leaveOuts.push_back(leftOut);
        if (!result) {
            heldRun = std::move(done);
            return;
        }
        scheduler_.after(runDelay, [this, done = std::move(done), answer = *result] {
            safe.clear(); // what ran is gone
            done(answer);
        });
    }

    std::optional<FullCareFinding> finding = FullCareFinding::bytes(0);
    double scanDelay = 0.1;
    std::optional<FullCareRunResult> result = FullCareRunResult{};
    double runDelay = 0.1;
    std::int64_t liveBytes = 0;
    std::optional<std::string> valueText;
    std::vector<FullCareRunItem> safe;
    std::vector<FullCarePath> found; // what the finding counts
    std::vector<std::string> warnings;

    int scans = 0;
    int reviews = 0;
    std::vector<double> runStarts;
    std::vector<std::set<std::string>> leaveOuts; // per run, what it was told to leave out
    std::function<void(FullCareFinding)> heldScan;
    std::function<void(FullCareRunResult)> heldRun;

private:
    Scheduler& scheduler_;
    AppModule module_;
};

class FakeNavigator : public ModuleNavigator {
public:
    AppModule module() const override { return shown; }
    void show(AppModule module) override {
        shown = module;
        shows.push_back(module);
    }
    AppModule shown = AppModule::fullCare;
    std::vector<AppModule> shows;
};

// The Full Care model over fake contributors (in the application's order by default) on the test
// clock, with its clips, ticks and log recorded. Given launch hooks, the frame's scripted run plays
// them, in a fixture home or (with `fixture` false) a live one.
struct FullCareRig {
    using Variables = std::map<std::string, std::string, std::less<>>;
    explicit FullCareRig(Variables variables = {}, bool fixture = true,
                         std::vector<AppModule> modules = {AppModule::cleanup, AppModule::protection,
                                                           AppModule::clutter, AppModule::applications,
                                                           AppModule::performance, AppModule::contacts}) {
        if (!variables.empty()) {
            if (fixture) {
                fixtureHome.emplace();
            } else {
                liveHome.emplace();
            }
        }
        hooks.variables = std::move(variables);
        std::vector<FullCareContributor*> list;
        for (AppModule module : modules) {
            fakes.push_back(std::make_unique<FakeContributor>(scheduler, module));
            list.push_back(fakes.back().get());
        }
        FullCareServices services;
        services.scheduler = &scheduler;
        services.speak = [this](const std::string& group, const std::string& trigger, bool interrupt) {
            clips.push_back(group);
            triggers.push_back(trigger);
            interrupts = interrupts && interrupt;
            return std::optional<double>(1.0);
        };
        services.tick = [this] { ++ticks; };
        model = std::make_unique<FullCareModel>(std::move(list), navigation, std::move(services));
        script = std::make_unique<ScriptedRun>(scheduler);
        script->drive(*model, FullCareHooks::parse(hooks));
        QObject::connect(model.get(), &FullCareModel::changed, [this] { ++changes; });
    }

    FakeContributor& fake(AppModule module) {
        for (auto& fake : fakes) {
            if (fake->fullCareModule() == module) return *fake;
        }
        throw std::logic_error("no such fake");
    }
    // Runs posts and timers up to `seconds` from now.
    void advance(double seconds) { scheduler.advance(seconds); }
    std::vector<std::string> fullCareLines() const { return log.linesStartingWith("fullcare: "); }

    daziru::platform::LogCapture log;
    std::optional<FixtureHome> fixtureHome;
    std::optional<LiveHome> liveHome;
    TestScheduler scheduler;
    LaunchHooks hooks;
    FakeNavigator navigation;
    std::vector<std::unique_ptr<FakeContributor>> fakes;
    std::unique_ptr<FullCareModel> model;
    std::unique_ptr<ScriptedRun> script; // the frame's, playing the hooks; goes first
    std::vector<std::string> clips;
    std::vector<std::string> triggers;
    bool interrupts = true;
    int ticks = 0;
    int changes = 0;
};

} // namespace vuzavo::test
