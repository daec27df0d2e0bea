// The Applications launch test hooks, and two waits a scripted run depends on: the first orphan
// search waits for the catalogue, and a request waits for a leftover search still running.
#include "DaziruPlatform/Log.h"
#include "VuzavoVuzeraz/Applications/AppsModel.h"
#include "VuzavoVuzeraz/Frame/ScriptedRun.h"
#include "VuzavoVuzeraz/Shell/LaunchHooks.h"
#include "VuzavoVuzeraz/Testing/TestScheduler.h"
#include "tests/DaziruUninstall/BundleFixtures.h"
#include "tests/VuzavoVuzerazCore/FixtureHome.h"

#include <condition_variable>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>

using namespace vuzavo;
using namespace vuzavo::test;
using daziru::uninstall::InstalledApp;
using daziru::uninstall::test::writeApp;

namespace {

// Scribe (com.maker.editor) with an exact and a strong leftover, Quill without any, the system
// Calculator and an orphan group; leftover searches wait while their gate is closed.
struct HookRig {
    // Being the first member, the home is set up before anything else and goes last, so its files
    // and variables outlast the scheduler and the script.
    FixtureHome home;
    daziru::platform::LogCapture log;
    // Guards gateOpen, which the test thread changes and the search workers read.
    std::mutex mutex;
    std::condition_variable opened;
    bool gateOpen = true;
    // Last but one, so it goes before the gate: it waits for the searches, which use the gate.
    TestScheduler scheduler;
    // Plays the hooks; goes before the scheduler it waits on.
    std::unique_ptr<ScriptedRun> script;

    explicit HookRig(std::map<std::string, std::string> variables = {}) : home(std::move(variables)) {
        writeApp(home / "Applications/Scribe.app", "com.maker.editor", "Scribe");
        writeApp(home / "Applications/Quill.app", "com.quill.app", "Quill");
        writeApp(home / ".daziru-fixture/system/System/Applications/Calculator.app", "com.apple.calculator",
                 "Calculator");
        // Scribe's two leftovers: the preferences file carries its exact identifier, the group
        // container only contains it. Both are selected from the start, so an uninstall plan lists
        // two.
        home.writeFile("Library/Preferences/com.maker.editor.plist", "prefs");
        home.writeFile("Library/Group Containers/group.com.maker.editor.sync/x", "sync");
        // A cache folder and a preferences file of an application that is not installed. They form
        // one orphan group with two items.
        home.writeFile("Library/Caches/com.gone.tool/blob", std::string(2'000, 'g'));
        home.writeFile("Library/Preferences/com.gone.tool.plist", "p");
    }
    // Opens the gate before any member is destroyed. A search still waiting at a closed gate would
    // otherwise keep the scheduler's destruction waiting for it forever.
    ~HookRig() { setGate(true); }

    // Changes the gate under the lock, so a waiting search cannot miss it, and wakes the searches
    // after the lock is released, so they need not block on it at once.
    void setGate(bool open) {
        {
            std::lock_guard lock(mutex);
            gateOpen = open;
        }
        opened.notify_all();
    }
    // The launch hooks are read as the frame reads them, when the model is made, and the
    // scripted run plays them.
    std::unique_ptr<AppsModel> make() {
        // Replaces what would speak, measure or give feedback, so that results do not depend on
        // the machine; every path measures 1000 bytes.
        AppsServices services;
        services.scheduler = &scheduler;
        services.speak = [](const std::string&, const std::string&, bool, std::optional<int>) {};
        services.measure = [](const std::string&) { return std::int64_t(1000); };
        services.alignmentFeedback = [] {};
        // Wraps the live search, so the leftovers found are real and only their timing is
        // controlled. The lock is released before the search runs; otherwise searches would go one
        // at a time and setGate would block until they finish.
        services.findLeftovers = [this, find = AppsServices::live().findLeftovers](
                                     const AppsEnvironment& environment, const InstalledApp& app,
                                     const std::vector<InstalledApp>& installed) {
            std::unique_lock lock(mutex);
            opened.wait(lock, [this] { return gateOpen; });
            lock.unlock();
            return find(environment, app, installed);
        };
        // Reads the fixture home on each call, so files written after the rig was built but before
        // make still count.
        auto model = std::make_unique<AppsModel>(AppsEnvironment::make(), std::move(services));
        script = std::make_unique<ScriptedRun>(scheduler);
        // Attached before the caller loads the catalogue, so the script is there when the first
        // result arrives.
        script->drive(*model, AppsHooks::parse(LaunchHooks::read()));
        return model;
    }
    // Moves the test clock in small steps, letting worker results in between.
    void run(double seconds) {
        // Each step settles first, so that a worker's result can set a timer before the clock
        // moves. run(1.7) takes about 17 steps; a single jump could pass the moment at which a
        // later step would have been due.
        for (double t = 0; t < seconds; t += 0.1) {
            scheduler.settle();
            scheduler.advance(0.1);
        }
        scheduler.settle();
    }
    const InstalledApp& named(const AppsModel& model, const std::string& name) {
        for (const auto& app : model.apps()) {
            if (app.name == name) return app;
        }
        // Throwing ends the test with the missing name, where an empty application would only fail
        // later and less clearly.
        throw std::runtime_error("no application " + name);
    }
};

} // namespace

TEST(AppsWaits, TheFirstOrphanSearchWaitsForTheCatalogue) {
    HookRig rig;
    auto model = rig.make();
    model->loadIfNeeded(false); // read on a worker; its result waits in the test clock's queue
    // Asked for while the catalogue is still unread. A search run now would know no installed
    // application and would report Scribe's files as orphans too.
    model->show(AppsMode::orphans);
    rig.scheduler.settle();
    // One settle has to bring both results, the catalogue and then the search that waited for it.
    ASSERT_TRUE(model->orphans().has_value());
    std::vector<std::string> identifiers;
    for (const auto& group : *model->orphans()) identifiers.push_back(group.bundleIdentifier);
    EXPECT_EQ(identifiers, std::vector<std::string>{"com.gone.tool"}) << "installed Scribe's data is not orphaned";
}

TEST(AppsWaits, ARequestWaitsForTheLeftoverSearchStillRunning) {
    HookRig rig;
    auto model = rig.make();
    model->loadIfNeeded(false);
    rig.scheduler.settle();
    // A copy, so the calls below do not depend on an element of the model's own list.
    const InstalledApp scribe = rig.named(*model, "Scribe");
    // Closed before focus, which starts the leftover search; the search then stops at the gate for
    // as long as the test needs.
    rig.setGate(false);
    model->focus(scribe);
    model->request(AppsOperation::uninstall, {scribe});
    // The request is held back, not refused: showing it now would give a plan without its
    // leftovers.
    EXPECT_FALSE(model->pending().has_value());
    rig.setGate(true);
    // The search finishes on a worker at no fixed moment, so the queue is drained until the
    // request appears.
    ASSERT_TRUE(rig.scheduler.drainUntil([&] { return model->pending().has_value(); }));
    ASSERT_EQ(model->pending()->size(), 1u);
    // Two leftovers: the preferences file and the group container.
    EXPECT_EQ(model->pending()->front().plan.leftovers.size(), 2u) << "the preselected leftovers go with the bundle";
}

TEST(AppsHooks, LaunchHooksChooseShowCheckFocusAndRequest) {
    // Each case gets its own variables, and its check runs once the script has had time to play
    // them.
    struct Case {
        const char* name;
        std::map<std::string, std::string> variables;
        std::function<void(HookRig&, AppsModel&)> check;
    };
    // Names in the check list are trimmed and matched exactly. From " Scribe,,Scribe\t,
    // Calculator,scribe,Nobody" only Scribe remains: the blank entry and the repeat are skipped,
    // the system's Calculator is protected, and the last two match no application.
    const Case cases[] = {
        {"layout, filter and sort",
         {{"DAZIRU_APPS_VIEW", "list"}, {"DAZIRU_APPS_FILTER", "large"}, {"DAZIRU_APPS_SORT", "size"}},
         [](HookRig&, AppsModel& m) {
             EXPECT_TRUE(m.isList());
             EXPECT_EQ(m.listFilter().filter, AppFilter::large);
             EXPECT_EQ(m.listFilter().sort, AppSort::size);
             EXPECT_EQ(m.mode(), AppsMode::apps);
         }},
        {"unknown values are ignored and named",
         {{"DAZIRU_APPS_VIEW", "tiles"}, {"DAZIRU_APPS_FILTER", "Large"}, {"DAZIRU_APPS_SORT", "date"}},
         [](HookRig& r, AppsModel& m) {
             // Each value that is not understood leaves its default in place: the grid, all
             // applications, sorted by name.
             EXPECT_FALSE(m.isList());
             EXPECT_EQ(m.listFilter().filter, AppFilter::all);
             EXPECT_EQ(m.listFilter().sort, AppSort::name);
             // The ignored hooks are logged in the order view, filter, sort, each with the value
             // as it was given.
             EXPECT_EQ(r.log.linesStartingWith("hooks: "),
                       (std::vector<std::string>{"hooks: ignored DAZIRU_APPS_VIEW=tiles (not understood)",
                                                 "hooks: ignored DAZIRU_APPS_FILTER=Large (not understood)",
                                                 "hooks: ignored DAZIRU_APPS_SORT=date (not understood)"}));
         }},
        {"checks skip repeats, protected and unknown names",
         {{"DAZIRU_APPS_CHECK", " Scribe,,Scribe\t, Calculator,scribe,Nobody"}},
         [](HookRig& r, AppsModel& m) { EXPECT_EQ(m.checked(), std::set<std::string>{r.named(m, "Scribe").url}); }},
        {"focus first, then the orphans mode",
         {{"DAZIRU_APPS_VIEW", "orphans"}, {"DAZIRU_APPS_FOCUS", "Scribe"}},
         [](HookRig& r, AppsModel& m) {
             // The focus survives the change to the orphans mode, which shows that both hooks were
             // played.
             EXPECT_EQ(m.focusedID(), r.named(m, "Scribe").url);
             EXPECT_EQ(m.mode(), AppsMode::orphans);
             EXPECT_TRUE(m.orphans().has_value());
             EXPECT_TRUE(m.orphanSelection().empty());
         }},
        {"uninstall takes the checked apps over the focused one",
         {{"DAZIRU_APPS_CHECK", "Quill"}, {"DAZIRU_APPS_FOCUS", "Scribe"}, {"DAZIRU_APPS_ACTION", "uninstall"}},
         [](HookRig&, AppsModel& m) {
             // A failed ASSERT returns from this lambda, so the request is not read when there is
             // none.
             ASSERT_TRUE(m.pending().has_value());
             ASSERT_EQ(m.pending()->size(), 1u);
             // Only the checked Quill is requested; the focused Scribe is not added to it.
             EXPECT_EQ(m.pending()->front().title, "Quill");
         }},
        {"reset of the focused app",
         {{"DAZIRU_APPS_FOCUS", "Scribe"}, {"DAZIRU_APPS_ACTION", "reset"}},
         [](HookRig&, AppsModel& m) {
             ASSERT_TRUE(m.pending().has_value());
             EXPECT_EQ(m.pendingOperation(), AppsOperation::reset);
             // A reset removes the application's data and leaves the bundle itself in place.
             EXPECT_FALSE(m.pending()->front().plan.removesAppBundle());
         }},
        {"orphans action before any search opens nothing",
         {{"DAZIRU_APPS_ACTION", "orphans"}},
         [](HookRig&, AppsModel& m) { EXPECT_FALSE(m.pending().has_value()); }},
        {"all orphans selected and requested",
         {{"DAZIRU_APPS_VIEW", "orphans"}, {"DAZIRU_APPS_ORPHANS", "all"}, {"DAZIRU_APPS_ACTION", "orphans"}},
         [](HookRig&, AppsModel& m) {
             ASSERT_TRUE(m.pending().has_value());
             EXPECT_EQ(m.pendingOperation(), AppsOperation::orphans);
             // The cache folder and the preferences file of com.gone.tool.
             EXPECT_EQ(m.pending()->front().plan.leftovers.size(), 2u);
         }},
        {"uninstall with nothing checked or focused opens nothing",
         {{"DAZIRU_APPS_ACTION", "uninstall"}},
         [](HookRig&, AppsModel& m) { EXPECT_FALSE(m.pending().has_value()); }},
        {"an empty confirm still confirms",
         {{"DAZIRU_APPS_FOCUS", "Scribe"}, {"DAZIRU_APPS_ACTION", "uninstall"}, {"DAZIRU_APPS_CONFIRM", ""}},
         [](HookRig& r, AppsModel& m) {
             // Confirming and removing take longer than the time all cases get, so this one moves
             // the clock eight more seconds.
             r.run(8);
             ASSERT_TRUE(m.result().has_value());
             // The bundle and Scribe's two leftovers make three.
             EXPECT_EQ(m.result()->removedCount, 3);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new rig for each case sets the variables before make reads the hooks, and brings back
        // the files that an earlier case may have removed.
        HookRig rig(c.variables);
        auto model = rig.make();
        model->loadIfNeeded(true);
        // The catalogue has to arrive before the clock moves, since the hooks find applications by
        // name.
        rig.scheduler.settle();
        rig.run(1.7);
        c.check(rig, *model);
    }
}

TEST(AppsHooks, WithoutAFixtureHomeTheActionHooksAreIgnored) {
    // The same hooks as in a fixture run, but in a live home: those that could lead to a removal
    // must have no effect, while the view hook still works.
    LiveHome home({{"DAZIRU_APPS_FOCUS", "Scribe"},
                   {"DAZIRU_APPS_ACTION", "uninstall"},
                   {"DAZIRU_APPS_CONFIRM", "1"},
                   {"DAZIRU_APPS_VIEW", "list"}});
    TestScheduler scheduler;
    AppsServices services;
    services.scheduler = &scheduler;
    services.speak = [](const std::string&, const std::string&, bool, std::optional<int>) {};
    services.measure = [](const std::string&) { return std::int64_t(1); };
    // The live set, but over an empty machine below the home: this machine's applications and
    // processes must not reach the result.
    auto environment = AppsEnvironment::make();
    // Points the system places at a folder below the home that was never filled, so no installed
    // application is found.
    environment.roots = daziru::uninstall::SearchRoots::forLinux(home.str(), home.str() + "/system");
    // Empty facts mean that nothing counts as running, whatever this machine runs.
    environment.probe = std::make_shared<daziru::uninstall::FixtureProbe>(daziru::uninstall::FixtureAppFacts{});
    AppsModel model(std::move(environment), services);
    ScriptedRun script(scheduler);
    script.drive(model, AppsHooks::parse(LaunchHooks::read()));
    model.loadIfNeeded(false);
    // Everything has to come to rest first; only then does a count of zero timers show that no
    // request is still to come.
    ASSERT_TRUE(scheduler.settle(20));
    EXPECT_TRUE(model.isList()) << "the harmless hooks still act";
    EXPECT_EQ(scheduler.pendingTimers(), 0u) << "no request is scheduled";
}
