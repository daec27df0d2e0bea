/*
 * Tests how AppsModel reads its catalogue, measures bundles, applies the user's choices and finds
 * icons. Each model comes from an AppsRig, whose services record speech and measurements; work is
 * started on the model and then driven through the TestScheduler. A closed gate holds the
 * measuring on its worker, which opens the moments when the list is out but its sizes are not.
 * While it is closed the tests wait with drainUntil() for one condition, and they call settle()
 * after opening it.
 */
#include "DaziruPlatform/Log.h"
#include "VuzavoVuzeraz/Applications/AppsModel.h"
#include "VuzavoVuzeraz/Testing/TestScheduler.h"
#include "tests/DaziruUninstall/BundleFixtures.h"
#include "tests/VuzavoVuzerazCore/AppsTestApps.h"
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
using daziru::uninstall::test::writeApp;
using daziru::uninstall::test::writeBundle;

namespace {

// A fixture home with a test clock, a recorded voice, counted measuring and a log capture.
struct AppsRig {
    FixtureHome home;
    TestScheduler scheduler;
    daziru::platform::LogCapture log;
    std::vector<std::string> spoken; // "group | trigger"
    // Guards gateOpen and measured, which the measuring worker shares with the test.
    std::mutex mutex;
    std::condition_variable opened;
    bool gateOpen = true;              // measuring waits while it is closed
    std::vector<std::string> measured; // bundle file names, in measuring order
    int iconLookups = 0;

    AppsServices services() {
        AppsServices services;
        services.scheduler = &scheduler;
        services.speak = [this](const std::string& group, const std::string& trigger, bool interrupt,
                                std::optional<int>) {
            spoken.push_back(group + " | " + trigger + (interrupt ? " | interrupt" : ""));
        };
        services.measure = [this](const std::string& bundle) {
            // The lock is held to the end of the call, so measurements are recorded one at a time.
            std::unique_lock lock(mutex);
            opened.wait(lock, [this] { return gateOpen; });
            measured.push_back(fs::path(bundle).filename().string());
            // The size tells the order of measuring: the first bundle gets 1000, the second 2000,
            // the third 3000. A size that changes later would reveal a second measurement.
            return std::int64_t(1000 * measured.size());
        };
        services.iconFile = [this](const std::string& bundle) {
            // Counts the lookups made through the service; an icon answered from the model's cache
            // leaves the number alone.
            ++iconLookups;
            return bundleIconFile(bundle);
        };
        return services;
    }
    // Nothing is loaded yet, so each test decides whether the load is announced and what is held
    // back meanwhile.
    std::unique_ptr<AppsModel> make() { return std::make_unique<AppsModel>(AppsEnvironment::make(), services()); }
    void setGate(bool open) {
        {
            std::lock_guard lock(mutex);
            gateOpen = open;
        }
        opened.notify_all();
    }
    std::vector<std::string> measuredNames() {
        // Returns a copy made under the lock, since a worker may still be adding names.
        std::lock_guard lock(mutex);
        return measured;
    }
    // Returns the path of the new bundle, which some tests need later to delete it.
    std::string app(const std::string& name, const std::string& identifier) {
        return writeApp(home / ("Applications/" + name + ".app"), identifier, name);
    }
};

} // namespace

TEST(AppsModel, LoadsTheFixtureCatalogueOnceAndMeasuresEveryBundle) {
    AppsRig rig;
    rig.app("Editor", "com.example.editor");
    writeApp(rig.home / ".daziru-fixture/system/System/Applications/Calculator.app", "com.apple.calculator",
             "Calculator");
    auto model = rig.make();
    int changes = 0;
    QObject::connect(model.get(), &AppsModel::changed, [&] { ++changes; });

    EXPECT_FALSE(model->hasLoadTask());
    model->loadIfNeeded(true);
    // The loading state and the announcement are both there before the scheduler has run anything.
    EXPECT_TRUE(model->isLoading());
    EXPECT_EQ(rig.spoken, std::vector<std::string>{"apps_scan | apps: reading catalog | interrupt"});
    ASSERT_TRUE(rig.scheduler.settle());

    EXPECT_FALSE(model->isLoading());
    // ASSERT, because the checks below index into the list.
    ASSERT_EQ(namesOf(model->apps()), (std::vector<std::string>{"Calculator", "Editor"}));
    EXPECT_TRUE(model->apps()[0].isAppleSystemApp);
    EXPECT_FALSE(model->apps()[1].isAppleSystemApp);
    EXPECT_EQ(rig.measuredNames(), (std::vector<std::string>{"Calculator.app", "Editor.app"}));
    EXPECT_EQ(model->apps()[0].sizeOnDisk, 1000);
    EXPECT_EQ(model->apps()[1].sizeOnDisk, 2000);
    EXPECT_EQ(model->totalSize(), 3000);
    EXPECT_EQ(rig.log.linesStartingWith("apps: "),
              (std::vector<std::string>{"apps: 2 apps listed", "apps: listed Calculator (bundle, version unknown, icon generic)",
                                        "apps: listed Editor (bundle, version unknown, icon generic)", "apps: sizes ready"}));
    // Loading, the list, and the sizes: those measured while the main thread was busy come in one.
    EXPECT_GE(changes, 3);
    // Two changes for loading and the list, plus one or two for the sizes, depending on whether
    // both arrive together: 3 or 4 in all.
    EXPECT_LE(changes, 4);
    EXPECT_EQ(rig.spoken.size(), 1u); // something was found

    // Only once per process, whatever the second caller asks for.
    model->loadIfNeeded(true);
    model->loadIfNeeded(false);
    EXPECT_FALSE(model->isLoading());
    EXPECT_EQ(rig.spoken.size(), 1u);
    EXPECT_EQ(rig.scheduler.runningWorkers(), 0);
}

TEST(AppsModel, AnEmptyCatalogueIsAnnouncedOnlyWhenTheScreenAsked) {
    {
        // The inner block ends the first rig, with its fixture home, before the second one is set
        // up.
        AppsRig rig;
        auto model = rig.make();
        model->loadIfNeeded(true);
        ASSERT_TRUE(rig.scheduler.settle());
        EXPECT_TRUE(model->apps().empty());
        EXPECT_EQ(rig.spoken, (std::vector<std::string>{"apps_scan | apps: reading catalog | interrupt",
                                                        "nothing | apps: catalog empty | interrupt"}));
        // Sizes are reported ready even with no bundle to measure, so the log line marks the end
        // of every load here.
        EXPECT_EQ(rig.log.linesStartingWith("apps: "),
                  (std::vector<std::string>{"apps: 0 apps listed", "apps: sizes ready"}));
        model->loadIfNeeded(true);
        ASSERT_TRUE(rig.scheduler.settle());
        // The second call neither reads again nor repeats that the catalogue is empty.
        EXPECT_EQ(rig.spoken.size(), 2u);
    }
    AppsRig rig;
    auto model = rig.make();
    model->loadIfNeeded(false);
    ASSERT_TRUE(rig.scheduler.settle());
    EXPECT_TRUE(rig.spoken.empty());
}

TEST(AppsModel, AReReadKeepsMeasuredSizesAndMeasuresOnlyNewBundles) {
    AppsRig rig;
    rig.app("Editor", "com.example.editor");
    auto viewer = rig.app("Viewer", "com.example.viewer");
    auto model = rig.make();
    model->loadIfNeeded(false);
    ASSERT_TRUE(rig.scheduler.settle());
    ASSERT_EQ(rig.measuredNames().size(), 2u);

    // The disk changes behind the model's back; nothing is noticed until reload().
    fs::remove_all(viewer);
    rig.app("Notes", "com.example.notes");
    bool done = false;
    model->reload([&] { done = true; });
    ASSERT_TRUE(rig.scheduler.settle());
    EXPECT_TRUE(done);
    EXPECT_EQ(namesOf(model->apps()), (std::vector<std::string>{"Editor", "Notes"}));
    // Editor appears once although it was listed twice: its size of 1000 is carried over. Notes is
    // the third measurement and so gets 3000.
    EXPECT_EQ(rig.measuredNames(), (std::vector<std::string>{"Editor.app", "Viewer.app", "Notes.app"}));
    EXPECT_EQ(model->apps()[0].sizeOnDisk, 1000);
    EXPECT_EQ(model->apps()[1].sizeOnDisk, 3000);
}

// A request is not kept waiting behind the sizes still arriving: while it is prepared they change
// nothing (each change would refresh the whole list), and they join the list once its sheet is up.
TEST(AppsModel, SizesArrivingWhileARequestIsPreparedWaitForItsSheet) {
    AppsRig rig;
    rig.app("Editor", "com.example.editor");
    rig.app("Viewer", "com.example.viewer");
    // A second gate, apart from the rig's, so that the sizes can be let through while the request
    // is still being prepared.
    std::mutex searchMutex;
    std::condition_variable searchOpened;
    bool searchOpen = false;
    AppsServices services = rig.services();
    // Captures the locals above by reference; the model is declared after them and is gone before
    // they are.
    services.findLeftovers = [&](const AppsEnvironment&, const InstalledApp&, const std::vector<InstalledApp>&) {
        std::unique_lock lock(searchMutex);
        searchOpened.wait(lock, [&] { return searchOpen; });
        return std::vector<daziru::uninstall::Leftover>{};
    };
    AppsModel model(AppsEnvironment::make(), services);
    rig.setGate(false);
    model.loadIfNeeded(false);
    // settle() could not finish here, with the measuring held at the gate. The list has to be
    // published without sizes first.
    ASSERT_TRUE(rig.scheduler.drainUntil([&] { return !model.apps().empty(); }));
    model.request(AppsOperation::uninstall, {model.apps().front()});
    ASSERT_TRUE(model.isPreparing());
    int changes = 0;
    // Connected after the request, so the changes caused by loading and by the request itself are
    // not counted.
    QObject::connect(&model, &AppsModel::changed, [&] { ++changes; });
    rig.setGate(true);
    // Both sizes must have been measured and their posts taken from the queue; otherwise zero
    // changes would merely mean that nothing had arrived yet.
    ASSERT_TRUE(rig.scheduler.drainUntil([&] { return rig.measuredNames().size() == 2 && rig.scheduler.queuedPosts() == 0; }));
    rig.scheduler.runPending();
    EXPECT_EQ(changes, 0);
    for (const auto& app : model.apps()) EXPECT_FALSE(app.sizeOnDisk.has_value()) << app.name;
    {
        std::lock_guard lock(searchMutex);
        searchOpen = true;
    }
    searchOpened.notify_all();
    // The search ends, the sheet is up, and the sizes kept back are in the list by the same
    // moment.
    ASSERT_TRUE(rig.scheduler.drainUntil([&] { return model.pending().has_value(); }));
    for (const auto& app : model.apps()) EXPECT_TRUE(app.sizeOnDisk.has_value()) << app.name;
    ASSERT_TRUE(rig.scheduler.settle());
}

TEST(AppsModel, ASizeForABundleThatLeftTheListIsDropped) {
    AppsRig rig;
    auto viewer = rig.app("Viewer", "com.example.viewer");
    auto model = rig.make();
    rig.setGate(false);
    model->loadIfNeeded(false);
    // The list is published, its measurement held back: the bundle goes before its size arrives.
    ASSERT_TRUE(rig.scheduler.drainUntil([&] { return !model->apps().empty(); }));
    fs::remove_all(viewer);
    model->reload();
    // Waits for the reload alone, as the measurement from the first list is still held.
    ASSERT_TRUE(rig.scheduler.drainUntil([&] { return !model->isLoading(); }));
    EXPECT_TRUE(model->apps().empty());
    rig.setGate(true);
    ASSERT_TRUE(rig.scheduler.settle());
    EXPECT_TRUE(model->apps().empty());
    // Measured once, for the first list. Its size finds no application with that url any more and
    // must not bring Viewer back.
    EXPECT_EQ(rig.measuredNames(), std::vector<std::string>{"Viewer.app"});
    // One line for each of the two lists, the empty one included.
    EXPECT_EQ(rig.log.linesStartingWith("apps: sizes ready").size(), 2u);
}

TEST(AppsModel, ChoicesNotifyOnlyWhenTheyChange) {
    AppsRig rig;
    auto model = rig.make();
    int changes = 0;
    QObject::connect(model.get(), &AppsModel::changed, [&] { ++changes; });

    // These five calls repeat the values a new model starts with, so none may signal a change.
    model->setFilter(AppFilter::all);
    model->setSort(AppSort::name);
    model->setList(false);
    model->setSearch("");
    model->show(AppsMode::apps);
    EXPECT_EQ(changes, 0);

    model->setFilter(AppFilter::large);
    model->setSort(AppSort::size);
    model->setList(true);
    model->setSearch("edit");
    EXPECT_EQ(changes, 4);
    EXPECT_FALSE(model->hasLoadTask()); // choosing starts no work
    EXPECT_EQ(rig.scheduler.runningWorkers(), 0);
    model->show(AppsMode::orphans); // the first showing searches the orphans, once the catalogue is in
    EXPECT_EQ(model->mode(), AppsMode::orphans);
    EXPECT_TRUE(model->hasLoadTask());
    EXPECT_TRUE(rig.scheduler.settle());
    // The rig's home is empty, so a value here means that the search ran, not that it found
    // something.
    EXPECT_TRUE(model->orphans().has_value());
}

TEST(AppsModel, RawValuesOfTheChoices) {
    // Each value must survive the way to its text and back; a value missing from the reverse
    // lookup fails here.
    for (auto filter : kAllAppFilters) EXPECT_EQ(appFilterFromRawValue(rawValue(filter)), filter);
    for (auto sort : kAllAppSorts) EXPECT_EQ(appSortFromRawValue(rawValue(sort)), sort);
    for (auto mode : kAllAppsModes) EXPECT_EQ(appsModeFromRawValue(rawValue(mode)), mode);
    EXPECT_EQ(rawValue(AppFilter::thirdParty), "thirdParty");
    EXPECT_EQ(rawValue(AppSort::lastUsed), "lastUsed");
    EXPECT_EQ(rawValue(AppsMode::orphans), "orphans");
    // The lookup is case-sensitive and gives no value for an unknown text, instead of falling back
    // to a default.
    EXPECT_FALSE(appFilterFromRawValue("ThirdParty"));
}

TEST(AppsModel, VisibleAppsFollowTheChoices) {
    AppsRig rig;
    rig.app("Editor", "com.example.editor");
    rig.app("Viewer", "com.example.viewer");
    auto model = rig.make();
    model->loadIfNeeded(false);
    ASSERT_TRUE(rig.scheduler.settle());
    model->setSort(AppSort::size);
    // Editor was measured first with 1000 and Viewer second with 2000, so the largest comes first.
    EXPECT_EQ(namesOf(model->visibleApps()), (std::vector<std::string>{"Viewer", "Editor"}));
    model->setSearch(" EDIT ");
    EXPECT_EQ(namesOf(model->visibleApps()), std::vector<std::string>{"Editor"});
}

TEST(AppsModel, IconsComeFromTheBundleAndAreLookedUpOnce) {
    AppsRig rig;
    using daziru::platform::PropertyDictionary;
    // The icon name has no extension here, and the lookup has to add .icns to find the file.
    auto editor =
        writeBundle(rig.home / "Applications/Editor.app",
                    PropertyDictionary{{"CFBundleIdentifier", "com.example.editor"}, {"CFBundleIconFile", "Editor"}});
    rig.home.writeFile("Applications/Editor.app/Contents/Resources/Editor.icns", "icns");
    // The file named by the first key does not exist, so the second key decides.
    auto named =
        writeBundle(rig.home / "Applications/Named.app",
                    PropertyDictionary{{"CFBundleIconFile", "Missing.icns"}, {"CFBundleIconName", "Named.png"}});
    rig.home.writeFile("Applications/Named.app/Contents/Resources/Named.png", "png");
    // The last argument makes a flat bundle, with Resources directly under the bundle instead of
    // under Contents.
    auto flat =
        writeBundle(rig.home / "Applications/Flat.app", PropertyDictionary{{"CFBundleIconFile", "Flat.icns"}}, true);
    rig.home.writeFile("Applications/Flat.app/Resources/Flat.icns", "icns");
    // A name that climbs out of the resources folder is no icon.
    auto sly =
        writeBundle(rig.home / "Applications/Sly.app", PropertyDictionary{{"CFBundleIconFile", "../Info.plist"}});

    EXPECT_EQ(bundleIconFile(editor), editor + "/Contents/Resources/Editor.icns");
    EXPECT_EQ(bundleIconFile(named), named + "/Contents/Resources/Named.png");
    EXPECT_EQ(bundleIconFile(flat), flat + "/Resources/Flat.icns");
    EXPECT_EQ(bundleIconFile(sly), std::nullopt);
    EXPECT_EQ(bundleIconFile(rig.home.str() + "/Applications/Absent.app"), std::nullopt);

    auto model = rig.make();
    // No catalogue is needed: icon() works from the url of an application put together by hand.
    InstalledApp app = appNamed("Editor");
    app.url = editor;
    EXPECT_EQ(model->icon(app), editor + "/Contents/Resources/Editor.icns");
    // With the file gone a new lookup would return nothing, so getting the old path again proves
    // that it came from the cache.
    fs::remove(editor + "/Contents/Resources/Editor.icns");
    EXPECT_EQ(model->icon(app), editor + "/Contents/Resources/Editor.icns"); // cached
    // The direct calls of bundleIconFile() above bypass the service and are not counted.
    EXPECT_EQ(rig.iconLookups, 1);
}
