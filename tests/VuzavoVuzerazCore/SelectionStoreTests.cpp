#include "DaziruPlatform/UserDefaults.h"
#include "VuzavoVuzeraz/Cleanup/SelectionStore.h"
#include "VuzavoVuzeraz/Testing/TestAccess.h"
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
    SelectionStore store(settings);

    // Fresh: the catalogue's preselection.
    auto caches = withItems("caches", {"Library/Caches/a", "Library/Caches/b"});
    auto backups = withItems("backups", {"Library/Application Support/MobileSync/Backup/x"});
    store.applySelections(caches);
    store.applySelections(backups);
    EXPECT_EQ(flags(caches), (std::vector<bool>{true, true}));
    EXPECT_EQ(flags(backups), (std::vector<bool>{false}));

    // The user clears one cache item; after a rescan with a new item it stays cleared while the
    // new one follows the category default.
    caches.items[0].selected = false;
    store.save(caches);
    auto rescanned = withItems("caches", {"Library/Caches/a", "Library/Caches/new"});
    store.applySelections(rescanned);
    EXPECT_EQ(flags(rescanned), (std::vector<bool>{false, true}));
    // Choices of items that went away are kept.
    store.save(rescanned);
    EXPECT_EQ(store.itemSelections("caches").size(), 3u);

    store.saveDefault("caches", false);
    store.applySelections(rescanned);
    EXPECT_EQ(flags(rescanned), (std::vector<bool>{false, true})) << "stored item choices win over the default";
    auto later = withItems("caches", {"Library/Caches/other"});
    store.applySelections(later);
    EXPECT_EQ(flags(later), (std::vector<bool>{false}));

    // A stored default that is not a Bool, or item choices that are not all Bools, are ignored.
    settings.setValue("selectionDefault.logs", "yes");
    EXPECT_TRUE(store.baseSelection(*ScanCategory::find("logs")));
    settings.setValue("selectionItems.logs", nlohmann::json{{"Library/Logs/a", 1}});
    EXPECT_TRUE(store.itemSelections("logs").empty());

    // Live mode ignores DAZIRU_SELECT.
    live.env().set("DAZIRU_SELECT", "backups,caches=other");
    EXPECT_FALSE(store.baseSelection(*ScanCategory::find("backups")));
    EXPECT_FALSE(SelectionStore::forcedSelection("Library/Caches/other", "caches"));
}

TEST(SelectionStore, FixtureRunsUseMemoryAndTheSelectHook) {
    MemoryDefaults settings;
    settings.setBool("selectionDefault.logs", false);
    SelectionStore store(settings);
    FixtureHome home(std::map<std::string, std::string>{{"DAZIRU_SELECT", "backups, caches=Apple,caches=zz,npm="}});
    SelectionStoreTestAccess::reset();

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
    EXPECT_FALSE(SelectionStore::forcedSelection("Library/Logs/a", "logs"));
    store.applySelections(logs);
    EXPECT_EQ(flags(logs), (std::vector<bool>{true}));

    EXPECT_FALSE(settings.value("selectionItems.caches"));
    EXPECT_EQ(settings.boolValue("selectionDefault.logs"), false);
    SelectionStoreTestAccess::reset();
}
