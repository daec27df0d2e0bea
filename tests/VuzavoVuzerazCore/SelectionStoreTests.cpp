#include "DaziruPlatform/UserDefaults.h"
#include "VuzavoVuzeraz/Cleanup/SelectionStore.h"
#include "VuzavoVuzeraz/Shell/LaunchHooks.h"
#include "VuzavoVuzeraz/Testing/TestScheduler.h"
#include "tests/VuzavoVuzerazCore/FixtureHome.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

using namespace vuzavo;
using daziru::platform::MemoryDefaults;
using vuzavo::test::FixtureHome;
using vuzavo::test::LiveHome;

namespace {

ScanCategory withItems(const char* id, std::initializer_list<const char*> itemIDs) {
    ScanCategory category = *ScanCategory::find(id);
    for (const char* itemID : itemIDs) category.items.push_back({.id = itemID, .title = itemID});
    return category;
}

std::vector<bool> flags(const ScanCategory& category) {
    std::vector<bool> result;
    for (const auto& item : category.items) result.push_back(item.selected);
    return result;
}

} // namespace

TEST(SelectionStore, StoredChoicesOutliveRescansAndCategoryDefaultsDecideTheRest) {
    LiveHome live;
    MemoryDefaults settings;
    // Settings of the wrong type are ignored: a default that is not a Bool, item choices that are
    // not all Bools.
    settings.setValue("selectionDefault.logs", "yes");
    settings.setValue("selectionItems.logs", nlohmann::json{{"Library/Logs/a", 1}});
    SelectionStore store(settings);
    EXPECT_TRUE(store.baseSelection(*ScanCategory::find("logs")));
    EXPECT_TRUE(store.itemSelections("logs").empty());

    // Fresh: the catalogue's preselection.
    auto caches = withItems("caches", {"Library/Caches/a", "Library/Caches/b"});
    auto backups = withItems("backups", {"Library/Application Support/MobileSync/Backup/x"});
    store.applySelections(caches);
    store.applySelections(backups);
    EXPECT_EQ(flags(caches), (std::vector<bool>{true, true}));
    EXPECT_EQ(flags(backups), (std::vector<bool>{false}));

    // The user clears one cache item; after a rescan with a new item it stays cleared while the
    // new one follows the category default. Only choices that differ from it are stored.
    caches.items[0].selected = false;
    store.save(caches);
    auto rescanned = withItems("caches", {"Library/Caches/a", "Library/Caches/new"});
    store.applySelections(rescanned);
    EXPECT_EQ(flags(rescanned), (std::vector<bool>{false, true}));
    EXPECT_EQ(settings.boolDictionary("selectionItems.caches"),
              (std::map<std::string, bool>{{"Library/Caches/a", false}}));

    // A whole-category toggle: present items follow it, a choice of an item that went away stays.
    auto gone = withItems("caches", {"Library/Caches/gone"});
    store.saveCategory(withItems("caches", {"Library/Caches/a"}), false);
    gone.items[0].selected = true;
    store.saveItems(gone, {0});
    EXPECT_EQ(settings.boolDictionary("selectionItems.caches"),
              (std::map<std::string, bool>{{"Library/Caches/gone", true}}));
    EXPECT_EQ(settings.boolValue("selectionDefault.caches"), false);
    auto later = withItems("caches", {"Library/Caches/a", "Library/Caches/gone", "Library/Caches/other"});
    store.applySelections(later);
    EXPECT_EQ(flags(later), (std::vector<bool>{false, true, false}));
    store.saveDefault("caches", true);
    EXPECT_FALSE(settings.value("selectionItems.caches")) << "no choice differs from the default any more";

    // The form earlier versions wrote, every item listed, reads the same.
    settings.setValue("selectionItems.npm", nlohmann::json{{".npm/a", true}, {".npm/b", false}});
    auto npm = withItems("npm", {".npm/a", ".npm/b", ".npm/c"});
    SelectionStore(settings).applySelections(npm);
    EXPECT_EQ(flags(npm), (std::vector<bool>{true, false, ScanCategory::find("npm")->preselected}));

    // Live mode ignores DAZIRU_SELECT.
    store.useSelectHook(LaunchHooks::pieces("backups,caches=other"));
    EXPECT_FALSE(store.baseSelection(*ScanCategory::find("backups")));
    EXPECT_FALSE(store.forcedSelection("Library/Caches/other", "caches"));
}

namespace {

// Counts the times the settings file would be written.
class CountingDefaults : public MemoryDefaults {
public:
    int writes = 0;

protected:
    void changed() override { ++writes; }
};

} // namespace

TEST(SelectionStore, ABurstOfChangesIsWrittenOnceAndAQuitRightAfterAChangeKeepsIt) {
    LiveHome live;
    TestScheduler scheduler(0);
    CountingDefaults settings;
    std::vector<std::string> names;
    for (int i = 0; i < 1000; ++i) names.push_back("Library/Caches/item-" + std::to_string(i));
    auto caches = *ScanCategory::find("caches");
    for (const auto& name : names) caches.items.push_back({.id = name, .title = name});
    {
        SelectionStore store(settings, &scheduler);
        store.applySelections(caches);
        // A thousand toggles, each of one row, some of them back again.
        for (int i = 0; i < 1000; ++i) {
            std::size_t index = std::size_t(i * 7 % 1000);
            caches.items[index].selected = !caches.items[index].selected;
            store.saveItems(caches, {index});
            scheduler.settle();
        }
        EXPECT_EQ(settings.writes, 0);
        scheduler.advance(SelectionStore::flushDelay);
        EXPECT_EQ(settings.writes, 1);
        std::map<std::string, bool> expected;
        for (const auto& item : caches.items) {
            if (!item.selected) expected.emplace(item.id, false);
        }
        EXPECT_EQ(settings.boolDictionary("selectionItems.caches"), expected);

        // One more toggle and the store goes away at once, as at quit.
        caches.items[1].selected = !caches.items[1].selected;
        store.saveItems(caches, {1});
        EXPECT_TRUE(store.hasPendingChanges());
    }
    EXPECT_EQ(settings.writes, 2);
    EXPECT_EQ(SelectionStore(settings).resolvedSelection(caches.items[1], caches), caches.items[1].selected);
    scheduler.advance(10 * SelectionStore::flushDelay); // the cancelled timer does nothing
    EXPECT_EQ(settings.writes, 2);
}

TEST(SelectionStore, FixtureRunsUseMemoryAndTheSelectHook) {
    MemoryDefaults settings;
    settings.setBool("selectionDefault.logs", false);
    SelectionStore store(settings);
    FixtureHome home;
    SelectionStoreTestAccess::reset();
    store.useSelectHook(LaunchHooks::pieces("backups, caches=Apple,caches=zz,npm="));

    // The user's settings are neither read nor written under a fixture home.
    EXPECT_TRUE(store.baseSelection(*ScanCategory::find("logs")));
    EXPECT_TRUE(store.baseSelection(*ScanCategory::find("backups")));

    auto caches = withItems("caches", {"Library/Caches/com.Apple.x", "Library/Caches/zz", "Library/Caches/other"});
    caches.items[2].selected = true;
    store.save(caches); // stored choices do not beat a forcing entry
    store.applySelections(caches);
    EXPECT_EQ(flags(caches), (std::vector<bool>{true, true, false}));

    auto npm = withItems("npm", {".npm/_cacache"});
    store.applySelections(npm);
    EXPECT_EQ(flags(npm), (std::vector<bool>{false})) << "an empty text matches no item";

    auto logs = withItems("logs", {"Library/Logs/a"});
    EXPECT_FALSE(store.forcedSelection("Library/Logs/a", "logs"));
    store.applySelections(logs);
    EXPECT_EQ(flags(logs), (std::vector<bool>{true}));

    EXPECT_FALSE(settings.value("selectionItems.caches"));
    EXPECT_EQ(settings.boolValue("selectionDefault.logs"), false);
    SelectionStoreTestAccess::reset();
}
