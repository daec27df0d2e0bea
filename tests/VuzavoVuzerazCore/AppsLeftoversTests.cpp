/*
 * Drives AppsModel through its searches for files that applications leave behind: leftovers of one
 * focused application, and orphans whose application is no longer installed. Most tests build a
 * LeftoverRig, write files into its home, take a loaded model from make() and let the
 * TestScheduler settle before they read results. Closing the rig's gate holds a search on its
 * worker, so a test can look at the model or change it meanwhile; the gate has to open again
 * before settle(). Both search services count the call, wait at the gate and then run the live
 * finder on the fixture's files.
 */
#include "DaziruPlatform/Log.h"
#include "VuzavoVuzeraz/Applications/AppsModel.h"
#include "VuzavoVuzeraz/Frame/ScriptedRun.h"
#include "VuzavoVuzeraz/Shell/LaunchHooks.h"
#include "VuzavoVuzeraz/Testing/TestScheduler.h"
#include "tests/DaziruUninstall/BundleFixtures.h"
#include "tests/VuzavoVuzerazCore/FixtureHome.h"

#include <condition_variable>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>

using namespace vuzavo;
using namespace vuzavo::test;
namespace fs = std::filesystem;
using daziru::uninstall::InstalledApp;
using daziru::uninstall::Leftover;
using daziru::uninstall::LeftoverKind;
using daziru::uninstall::OrphanGroup;
using daziru::uninstall::test::writeApp;

namespace {

// A fixture home with "Scribe" (com.maker.editor) and the system Calculator, a test clock, a
// recorded voice, counted haptics and searches that wait while their gate is closed.
struct LeftoverRig {
    FixtureHome home;
    // Members are destroyed in reverse order, so the mutex, the condition and the counters outlive
    // the scheduler whose workers use them.
    std::mutex mutex;
    std::condition_variable opened;
    // Guarded by the mutex, like the two counters below, because the searches touch them from
    // outside the test's thread.
    bool gateOpen = true;
    int leftoverSearches = 0;
    int orphanSearches = 0;
    TestScheduler scheduler;
    daziru::platform::LogCapture log;
    std::vector<std::string> spoken; // "group | trigger"
    int haptics = 0;

    explicit LeftoverRig(std::map<std::string, std::string> variables = {}) : home(std::move(variables)) {
        writeApp(home / "Applications/Scribe.app", "com.maker.editor", "Scribe");
        writeApp(home / ".daziru-fixture/system/System/Applications/Calculator.app", "com.apple.calculator",
                 "Calculator");
    }
    // A failed ASSERT leaves the test at once, perhaps with the gate closed. Opening it before the
    // members go lets a waiting search finish instead of staying blocked in pass().
    ~LeftoverRig() { setGate(true); }

    // Blocks the calling search until the gate is open. The predicate covers both a gate that is
    // already open and a spurious wake-up.
    void pass() {
        std::unique_lock lock(mutex);
        opened.wait(lock, [this] { return gateOpen; });
    }
    // The lambdas hold a pointer to the rig, so the rig must outlive any model built from these
    // services. The tests declare it first, which destroys the model first.
    AppsServices services() {
        AppsServices services;
        services.scheduler = &scheduler;
        services.speak = [this](const std::string& group, const std::string& trigger, bool interrupt,
                                std::optional<int>) {
            // An interrupting call gets a third part, so comparing the whole string also checks
            // that a message did or did not interrupt.
            spoken.push_back(group + " | " + trigger + (interrupt ? " | interrupt" : ""));
        };
        // A constant keeps the sizes out of the way: each bundle counts as one byte and nothing on
        // the disk is measured.
        services.measure = [](const std::string&) { return std::int64_t(1); };
        services.alignmentFeedback = [this] { ++haptics; };
        auto live = AppsServices::live();
        services.findLeftovers = [this, find = live.findLeftovers](const AppsEnvironment& environment,
                                                                   const InstalledApp& app,
                                                                   const std::vector<InstalledApp>& installed) {
            {
                // The lock ends with this block because pass() takes the same mutex, which is not
                // recursive; holding it across the call would deadlock. Counting before the wait
                // means that a search held at the gate is already included.
                std::lock_guard lock(mutex);
                ++leftoverSearches;
            }
            pass();
            return find(environment, app, installed);
        };
        services.findOrphans = [this, find = live.findOrphans](const AppsEnvironment& environment,
                                                               const std::vector<InstalledApp>& installed) {
            {
                std::lock_guard lock(mutex);
                ++orphanSearches;
            }
            pass();
            return find(environment, installed);
        };
        return services;
    }
    // A model with its catalogue loaded.
    std::unique_ptr<AppsModel> make() {
        // AppsEnvironment::make() is handed no path, so the fixture home has to be in place before
        // this runs.
        auto model = std::make_unique<AppsModel>(AppsEnvironment::make(), services());
        model->loadIfNeeded(false);
        // The load was asked for with false and stays unannounced, so spoken is still empty when a
        // test begins. ASSERT_TRUE cannot stand here, as it returns without a value and this
        // method has one to return.
        EXPECT_TRUE(scheduler.settle());
        return model;
    }
    void setGate(bool open) {
        {
            // The flag changes under the mutex so that a search between testing it and going to
            // sleep cannot miss the wake-up.
            std::lock_guard lock(mutex);
            gateOpen = open;
        }
        opened.notify_all();
    }
    // The member pointer picks the counter, as in searches(&LeftoverRig::orphanSearches). The lock
    // is needed because a worker may be counting at the same moment.
    int searches(int LeftoverRig::*counter) {
        std::lock_guard lock(mutex);
        return this->*counter;
    }
    std::string relative(const std::string& url) const {
        // Works on the text of the path alone and never asks the disk, so it also serves for files
        // that are gone.
        return fs::path(url).lexically_relative(home.path()).string();
    }
};

// Hands out a reference into the model's list. Tests that need the application for longer copy it,
// since a reload may replace the list. A missing name throws, which fails the test instead of
// handing back something invalid.
const InstalledApp& appNamed(const AppsModel& model, const std::string& name) {
    for (const auto& app : model.apps()) {
        if (app.name == name) return app;
    }
    throw std::runtime_error("no application " + name);
}

// Keeps the order of the items, so the comparisons below check the ranking as well as the
// contents.
std::vector<std::string> relativeUrls(const LeftoverRig& rig, const std::vector<Leftover>& items) {
    std::vector<std::string> urls;
    for (const auto& item : items) urls.push_back(rig.relative(item.url));
    return urls;
}

// Scribe's leftovers: an exact, a strong and a weak match.
void writeScribeLeftovers(FixtureHome& home) {
    // The preference file carries exactly the bundle identifier, the group container has it inside
    // a longer name, and the log folder shares just the display name. For the last two the folder
    // is reported, not the file x or x.log in it.
    home.writeFile("Library/Preferences/com.maker.editor.plist", "prefs");
    home.writeFile("Library/Group Containers/group.com.maker.editor.sync/x", "sync");
    home.writeFile("Library/Logs/Scribe/x.log", "log");
}

} // namespace

TEST(AppsLeftovers, FocusSearchesOnceWithStrongAndExactPreselected) {
    LeftoverRig rig;
    writeScribeLeftovers(rig.home);
    auto model = rig.make();
    const auto scribe = appNamed(*model, "Scribe");

    // One entry for each changed signal; nullopt stands for a change that is not animated.
    std::vector<std::optional<Animation>> animations;
    QObject::connect(model.get(), &AppsModel::changed, [&] { animations.push_back(model->animation()); });
    // With the gate closed the search cannot end early, so the state in between can be checked
    // without a race.
    rig.setGate(false);
    model->focus(scribe);
    EXPECT_EQ(model->focusedID(), scribe.url);
    ASSERT_NE(model->focused(), nullptr);
    EXPECT_EQ(model->focused()->name, "Scribe");
    // The focus springs; the search starting after it does not animate.
    EXPECT_EQ(animations, (std::vector<std::optional<Animation>>{Animation::spring(0.25, 0.85), std::nullopt}));
    EXPECT_EQ(model->searchingLeftovers(), std::set<std::string>{scribe.url});
    model->focus(scribe); // while it runs: no second search
    rig.setGate(true);
    ASSERT_TRUE(rig.scheduler.settle());

    EXPECT_TRUE(model->searchingLeftovers().empty());
    EXPECT_EQ(animations.back(), Animation::easeOut(0.3));
    // The order runs from the exact match to the weak one, and later checks rely on it: found[2]
    // is the log folder.
    const auto& found = model->leftovers().at(scribe.url);
    EXPECT_EQ(
        relativeUrls(rig, found),
        (std::vector<std::string>{"Library/Preferences/com.maker.editor.plist",
                                  "Library/Group Containers/group.com.maker.editor.sync", "Library/Logs/Scribe"}));
    EXPECT_EQ(relativeUrls(rig, model->selectedLeftovers(scribe)),
              (std::vector<std::string>{"Library/Preferences/com.maker.editor.plist",
                                        "Library/Group Containers/group.com.maker.editor.sync"}));
    EXPECT_FALSE(model->isSelected(found[2], scribe)); // weak starts unselected
    EXPECT_EQ(rig.log.linesStartingWith("apps: 3 leftovers"), std::vector<std::string>{"apps: 3 leftovers for Scribe"});
    EXPECT_EQ(rig.spoken, std::vector<std::string>{"apps_found | apps: leftovers found"}); // not interrupting
    // The two calls to focus account for both, even though the second started no search; the
    // arriving result adds none.
    EXPECT_EQ(rig.haptics, 2);

    // Cached: focusing again searches nothing; the user's selection survives.
    model->toggle(found[2], scribe);
    EXPECT_TRUE(model->isSelected(found[2], scribe));
    EXPECT_EQ(model->animation(), Animation::spring(0.2, 0.85));
    model->focus(scribe);
    ASSERT_TRUE(rig.scheduler.settle());
    // Still one after three calls to focus for Scribe: the second met a running search and the
    // third a stored result.
    EXPECT_EQ(rig.searches(&LeftoverRig::leftoverSearches), 1);
    EXPECT_EQ(model->selectedLeftovers(scribe).size(), 3u);

    // A protected application is focused and shown but never searched.
    const auto calculator = appNamed(*model, "Calculator");
    model->focus(calculator);
    ASSERT_TRUE(rig.scheduler.settle());
    EXPECT_EQ(model->focusedID(), calculator.url);
    EXPECT_EQ(model->leftovers().count(calculator.url), 0u);
    EXPECT_EQ(rig.searches(&LeftoverRig::leftoverSearches), 1);
    // The count, each application listed, sizes ready, Scribe's leftovers.
    EXPECT_EQ(rig.log.linesStartingWith("apps: ").size(), 3u + model->apps().size());
    // Three more than before: the toggle, the repeated focus on Scribe and the focus on
    // Calculator.
    EXPECT_EQ(rig.haptics, 5);

    model->closeDetail();
    EXPECT_EQ(model->focused(), nullptr);
    EXPECT_EQ(rig.haptics, 5);
}

TEST(AppsLeftovers, ASearchForgottenWhileRunningIsDroppedAndTheRefocusWins) {
    LeftoverRig rig;
    auto model = rig.make();
    const auto scribe = appNamed(*model, "Scribe");
    Leftover early;
    // The url alone is enough for toggle() and isSelected() to recognise an item, so the rest
    // stays at its defaults.
    early.url = (rig.home / "Library/Logs/Scribe").string();

    rig.setGate(false);
    model->focus(scribe);
    // A toggle before the search ends makes a selection of its own.
    model->toggle(early, scribe);
    EXPECT_TRUE(model->isSelected(early, scribe));
    // A removal run touched the application meanwhile; the disk now holds its leftovers.
    model->forgetLeftovers(scribe.url);
    // Forgetting clears the running mark at once, although the worker is still held at the gate.
    // Otherwise the next focus would be taken for a repeat and start nothing.
    EXPECT_TRUE(model->searchingLeftovers().empty());
    EXPECT_FALSE(model->isSelected(early, scribe));
    // The files must be written before the gate opens, since the finder reads the disk after
    // passing it.
    writeScribeLeftovers(rig.home);
    model->focus(scribe);
    EXPECT_EQ(model->searchingLeftovers(), std::set<std::string>{scribe.url});

    rig.setGate(true);
    ASSERT_TRUE(rig.scheduler.settle());
    // Dropping a result does not undo its search: the abandoned one and the one from the second
    // focus both count.
    EXPECT_EQ(rig.searches(&LeftoverRig::leftoverSearches), 2);
    // The held search also reads the disk after the files were written, so it would report 3 as
    // well. Exactly one line shows that one of the two results was dropped.
    EXPECT_EQ(rig.log.linesStartingWith("apps: 3 leftovers"), std::vector<std::string>{"apps: 3 leftovers for Scribe"});
    EXPECT_EQ(rig.log.linesStartingWith("apps: 0 leftovers").size(), 0u); // the late result never landed
    EXPECT_EQ(model->leftovers().at(scribe.url).size(), 3u);
    EXPECT_EQ(model->selectedLeftovers(scribe).size(), 2u); // the preselection replaced the toggle
    EXPECT_TRUE(model->searchingLeftovers().empty());

    // A search that finds nothing stores an empty list, logs it and stays silent.
    LeftoverRig bare;
    auto other = bare.make();
    other->loadLeftovers(appNamed(*other, "Scribe"));
    ASSERT_TRUE(bare.scheduler.settle());
    // at() would throw for an application that was never searched, so this tells "searched,
    // nothing found" from "not searched yet".
    EXPECT_TRUE(other->leftovers().at(appNamed(*other, "Scribe").url).empty());
    EXPECT_EQ(bare.log.linesStartingWith("apps: 0 leftovers"),
              std::vector<std::string>{"apps: 0 leftovers for Scribe"});
    EXPECT_TRUE(bare.spoken.empty());
}

TEST(AppsLeftovers, CheckedAppsSkipProtectedAndFollowTheCatalogue) {
    LeftoverRig rig;
    // Written before make(), because the catalogue is read there.
    writeApp(rig.home / "Applications/Atlas.app", "com.maker.atlas", "Atlas");
    auto model = rig.make();
    const auto atlas = appNamed(*model, "Atlas");
    const auto scribe = appNamed(*model, "Scribe");

    model->toggleChecked(scribe);
    model->toggleChecked(appNamed(*model, "Calculator"));
    model->toggleChecked(atlas);
    EXPECT_EQ(model->checked(), (std::set<std::string>{atlas.url, scribe.url}));
    // Three calls but two haptics: checking the protected Calculator is ignored without any
    // feedback.
    EXPECT_EQ(rig.haptics, 2);
    std::vector<std::string> names;
    for (const auto& app : model->checkedApps()) names.push_back(app.name);
    EXPECT_EQ(names, (std::vector<std::string>{"Atlas", "Scribe"})); // catalogue order
    model->toggleChecked(atlas);
    EXPECT_EQ(model->checked(), std::set<std::string>{scribe.url});

    // A checked application that left the catalogue contributes nothing.
    fs::remove_all(scribe.url);
    model->reload();
    ASSERT_TRUE(rig.scheduler.settle());
    // The reload leaves the url in the set. checkedApps() looks it up in the catalogue, finds no
    // application and returns nothing for it.
    EXPECT_EQ(model->checked().size(), 1u);
    EXPECT_TRUE(model->checkedApps().empty());
    model->clearChecked();
    EXPECT_TRUE(model->checked().empty());
    // The third came from unchecking Atlas; neither the reload nor clearChecked() adds one.
    EXPECT_EQ(rig.haptics, 3);
}

TEST(AppsLeftovers, OrphansAreSearchedOnceSortedAndSelectedByItemOrGroup) {
    LeftoverRig rig;
    // The big group holds 30,000 bytes against 5,001 in the two files of the small one.
    rig.home.writeFile("Library/Caches/com.gone.big/x", std::string(30'000, 'b'));
    rig.home.writeFile("Library/Caches/com.gone.small/x", std::string(5'000, 's'));
    rig.home.writeFile("Library/Preferences/com.gone.small.plist", "p");
    // Its owner is installed, so this file must not show up; with it there would be three groups
    // instead of two.
    rig.home.writeFile("Library/Preferences/com.maker.editor.plist", "owned by Scribe");
    auto model = rig.make();
    // No value means that nobody has searched yet, which is different from 0 bytes after a search
    // without finds.
    EXPECT_EQ(model->orphanBytes(), std::nullopt);

    rig.setGate(false);
    model->show(AppsMode::orphans);
    EXPECT_TRUE(model->isSearchingOrphans());
    model->show(AppsMode::orphans);
    rig.setGate(true);
    ASSERT_TRUE(rig.scheduler.settle());
    EXPECT_FALSE(model->isSearchingOrphans());
    ASSERT_TRUE(model->orphans());
    // A copy, because the fresh search further down replaces the model's own result while these
    // groups are still in use.
    const auto groups = *model->orphans();
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0].bundleIdentifier, "com.gone.big");
    EXPECT_EQ(groups[1].bundleIdentifier, "com.gone.small");
    ASSERT_EQ(groups[1].items.size(), 2u);
    // Compared with the groups' own totals and not with a fixed number, so the check does not
    // depend on how a file's size on disk is counted.
    EXPECT_EQ(model->orphanBytes(), groups[0].totalSize() + groups[1].totalSize());
    EXPECT_GT(*model->orphanBytes(), 0);
    EXPECT_EQ(rig.log.linesStartingWith("apps: 2 orphan"), std::vector<std::string>{"apps: 2 orphan groups"});
    EXPECT_EQ(rig.spoken, std::vector<std::string>{"apps_found | apps: orphans found"});

    // A result exists, even after leaving and returning: no new search.
    model->show(AppsMode::apps);
    model->show(AppsMode::orphans);
    ASSERT_TRUE(rig.scheduler.settle());
    EXPECT_EQ(rig.searches(&LeftoverRig::orphanSearches), 1);

    const auto& small = groups[1];
    model->toggleOrphan(small.items[1]);
    model->toggleOrphanGroup(small); // partly selected: all of it
    EXPECT_EQ(model->selectedOrphanItems(), small.items);
    model->toggleOrphanGroup(small); // fully selected: none of it
    EXPECT_TRUE(model->orphanSelection().empty());
    // A group without items could pass for fully selected or not selected at all; either way the
    // selection has to stay empty.
    model->toggleOrphanGroup(OrphanGroup{"com.empty", {}});
    EXPECT_TRUE(model->orphanSelection().empty());
    EXPECT_EQ(rig.haptics, 4);

    // Group order, then item order, whatever the order of selection.
    model->toggleOrphan(small.items[1]);
    model->toggleOrphan(groups[0].items[0]);
    model->toggleOrphan(small.items[0]);
    EXPECT_EQ(model->selectedOrphanItems(),
              (std::vector<Leftover>{groups[0].items[0], small.items[0], small.items[1]}));

    // A fresh search replaces the result and empties the selection.
    bool done = false;
    model->searchOrphansFresh([&] { done = true; });
    ASSERT_TRUE(rig.scheduler.settle());
    EXPECT_TRUE(done);
    EXPECT_EQ(rig.searches(&LeftoverRig::orphanSearches), 2);
    EXPECT_TRUE(model->orphanSelection().empty());
    EXPECT_EQ(rig.spoken.size(), 1u); // Full Care's search is silent
}

TEST(AppsLeftovers, FreshOrphanSearchesLoadFirstRunInTurnAndDropForgottenResults) {
    LeftoverRig rig(std::map<std::string, std::string>{{"DAZIRU_APPS_ORPHANS", "all"}});
    // Built without make() on purpose of the first case: the catalogue must still be unread when
    // the search is asked for.
    auto model = std::make_unique<AppsModel>(AppsEnvironment::make(), rig.services());
    ScriptedRun script(rig.scheduler);
    // Connected before the first search, so that the selection made by the hook follows each
    // result. The script is declared after the model and therefore destroyed before it.
    script.drive(*model, AppsHooks::parse(LaunchHooks::read()));

    // Before any catalogue: it is loaded silently, then searched; nothing found is 0 bytes.
    std::vector<int> finished;
    // The finder compares the disk with the installed applications, so the catalogue has to come
    // first; without it, files of installed applications would look like orphans.
    model->searchOrphansFresh([&] { finished.push_back(1); });
    EXPECT_TRUE(model->hasLoadTask());
    ASSERT_TRUE(rig.scheduler.settle());
    EXPECT_EQ(finished, std::vector<int>{1});
    EXPECT_EQ(model->apps().size(), 2u);
    EXPECT_EQ(model->orphanBytes(), 0);
    EXPECT_TRUE(rig.spoken.empty());

    // Two calls while a search runs: each gets a result of its own, after the running one.
    rig.home.writeFile("Library/Caches/com.gone.app/x", "x");
    rig.setGate(false);
    model->show(AppsMode::orphans);
    model->searchOrphans(true);
    model->searchOrphansFresh([&] { finished.push_back(2); });
    model->searchOrphansFresh([&] { finished.push_back(3); });
    rig.setGate(true);
    ASSERT_TRUE(rig.scheduler.settle());
    // The callbacks run in the order of the calls. The searches add up to 1 + 1 + 1 = 3: the first
    // silent one, the one held at the gate and a single one shared by callbacks 2 and 3.
    EXPECT_EQ(finished, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(rig.searches(&LeftoverRig::orphanSearches), 3); // both waited for the running one, then shared the next
    // The fixture hook selects everything after each search.
    EXPECT_EQ(model->orphanSelection(), std::set<std::string>{(rig.home / "Library/Caches/com.gone.app").string()});

    // Forgotten while it runs (a removal run changed the disk): its result never lands.
    rig.setGate(false);
    model->searchOrphans(false);
    model->forgetOrphans();
    // The earlier result and the running mark both vanish at once, without waiting for the held
    // worker.
    EXPECT_FALSE(model->orphans());
    EXPECT_FALSE(model->isSearchingOrphans());
    rig.setGate(true);
    ASSERT_TRUE(rig.scheduler.settle());
    EXPECT_FALSE(model->orphans());
    // With no result landing, the hook has nothing to select either.
    EXPECT_TRUE(model->orphanSelection().empty());
}

TEST(AppsLeftovers, LeftoverGroupsOfKinds) {
    // Several kinds share a group, for example privilegedHelperTool and systemdUnit under launch,
    // so the mapping cannot be turned around.
    const std::pair<LeftoverKind, LeftoverGroup> cases[] = {
        {LeftoverKind::applicationSupport, LeftoverGroup::support},
        {LeftoverKind::byHostPreferences, LeftoverGroup::preferences},
        {LeftoverKind::groupContainer, LeftoverGroup::containers},
        {LeftoverKind::cookies, LeftoverGroup::webData},
        {LeftoverKind::privilegedHelperTool, LeftoverGroup::launch},
        {LeftoverKind::preferencePane, LeftoverGroup::plugins},
        {LeftoverKind::packagePayload, LeftoverGroup::receipts},
        {LeftoverKind::temporaryFiles, LeftoverGroup::temporary},
        {LeftoverKind::systemdUnit, LeftoverGroup::launch},
        {LeftoverKind::desktopEntry, LeftoverGroup::integration},
        {LeftoverKind::icon, LeftoverGroup::integration},
        {LeftoverKind::mimeAssociation, LeftoverGroup::integration},
    };
    for (const auto& [kind, group] : cases) EXPECT_EQ(leftoverGroup(kind), group) << rawValue(group);
    // The raw values run from 0 to 12 without a gap. A group inserted in the middle would shift
    // the later ones; 13 is the first value with no group.
    for (int raw = 0; raw < 13; ++raw) EXPECT_EQ(rawValue(*leftoverGroupFromRaw(raw)), raw);
    EXPECT_FALSE(leftoverGroupFromRaw(13));
    EXPECT_EQ(leftoverGroupTitleKey(LeftoverGroup::savedState), "leftover.savedState");
    EXPECT_EQ(leftoverGroupSymbol(LeftoverGroup::receipts), "doc.badge.gearshape.fill");
}

TEST(AppsLeftovers, FullCareScansFreshOrphansAndReviewsThem) {
    LeftoverRig rig;
    rig.home.writeFile("Library/Caches/com.gone.big/x", std::string(30'000, 'b'));
    auto model = rig.make();
    std::optional<FullCareFinding> finding;
    model->fullCareScan([&](FullCareFinding found) { finding = found; });
    ASSERT_TRUE(rig.scheduler.settle());
    ASSERT_TRUE(model->orphanBytes());
    EXPECT_GT(*model->orphanBytes(), 0);
    // The finding carries the same total that the model keeps, so the summary and the orphan list
    // agree.
    EXPECT_EQ(finding, FullCareFinding::bytes(*model->orphanBytes()));
    EXPECT_TRUE(rig.spoken.empty());
    // Empty although an orphan was found: orphans are left for the review, which below just
    // switches the model to its orphans mode.
    EXPECT_TRUE(model->fullCareSafeItems().empty());

    model->fullCareReview();
    EXPECT_EQ(model->mode(), AppsMode::orphans);
}
