/*
 * Pins down the table of cleanup categories in its two forms, fixture and live, together with what
 * hangs on a category: lookup by id, shown path and selected totals. The home object built at the
 * start of a test decides which table a plain ScanCategory::all() returns, so it has to stand
 * before the first lookup. find() gives a pointer into that shared table, and the tests that ask
 * for paths or fill in items work on a copy.
 */
#include "VuzavoVuzeraz/Cleanup/CleanupCatalog.h"
#include "tests/VuzavoVuzerazCore/FixtureHome.h"

#include <gtest/gtest.h>
#include <set>

using namespace vuzavo;
using vuzavo::test::FixtureHome;
using vuzavo::test::LiveHome;

TEST(CleanupCatalog, HoldsTheInvariantsTheCleanerAndScanModelRelyOn) {
    FixtureHome home;
    const auto& all = ScanCategory::all();
    // Compares addresses, not contents: both calls must hand out the same table object.
    ASSERT_EQ(&all, &ScanCategory::all(PlaceTable::fixture));
    ASSERT_EQ(all.size(), 21u);
    EXPECT_EQ(all.front().id, "caches");
    EXPECT_EQ(all.back().id, "installers");

    std::set<std::string> ids;
    for (std::size_t index = 0; index < all.size(); ++index) {
        const auto& category = all[index];
        // insert() reports false in second when the id is already in the set, so a repeated id
        // fails here.
        EXPECT_TRUE(ids.insert(category.id).second) << "duplicate id " << category.id;
        EXPECT_FALSE(category.roots.empty()) << category.id;
        // Comparing two booleans checks both directions: "trash" must be permanent, and no other
        // category may be. The next lines work the same way; for excluded, only "caches" may have
        // names in it, and it must have some.
        EXPECT_EQ(category.removal == RemovalMethod::permanent, category.id == "trash") << category.id;
        EXPECT_EQ(category.removal == RemovalMethod::simulator, category.rule == ItemRule::simulators) << category.id;
        EXPECT_EQ(category.derivedFrom.has_value(), category.id == "simulatorsUnavailable") << category.id;
        EXPECT_EQ(category.excluded.empty(), category.id != "caches") << category.id;
        // The table holds descriptions without scan results. Anything left in a shared entry would
        // turn up in each copy taken from it.
        EXPECT_EQ(category.bytes, 0);
        EXPECT_TRUE(category.items.empty());
        EXPECT_EQ(category.state, ScanCategory::State::idle);
        EXPECT_FALSE(category.visible || category.locked || category.dissolved || category.partiallyDenied);
        if (category.derivedFrom) {
            const ScanCategory* parent = ScanCategory::find(*category.derivedFrom);
            ASSERT_NE(parent, nullptr);
            // The subtraction gives the parent's index only because find() points into the same
            // vector as all. A parent at 3 passes for a child at 4; a parent at 4 or later fails.
            EXPECT_LT(parent - all.data(), static_cast<std::ptrdiff_t>(index)) << "the parent comes first";
            EXPECT_EQ(parent->roots, category.roots);
        }
    }
    const auto& caches = *ScanCategory::find("caches");
    for (const char* key : {"CocoaPods", "pip", "Homebrew", "com.apple.Safari", "Firefox"}) {
        EXPECT_TRUE(caches.excluded.count(key)) << key;
    }
    EXPECT_TRUE(caches.preselected);
    EXPECT_FALSE(ScanCategory::find("backups")->preselected);
    EXPECT_TRUE(ScanCategory::find("backups")->needsFullDiskAccess);
    EXPECT_EQ(ScanCategory::find("deviceSupport")->roots.size(), 5u);
    EXPECT_EQ(ScanCategory::find("nothing"), nullptr);

    // Round trip: the text form of each section must lead back to that section. The lookup minds
    // case, so "MailTrash" below finds nothing.
    for (auto section : allCleanupSections()) EXPECT_EQ(cleanupSectionFromRawValue(rawValue(section)), section);
    EXPECT_EQ(rawValue(CleanupSection::mailTrash), "mailTrash");
    EXPECT_FALSE(cleanupSectionFromRawValue("MailTrash"));
}

TEST(CleanupCatalog, TheLinuxTableKeepsTheCatalogueAndHasPlacesOnlyWhereALinuxHomeHasThem) {
    LiveHome home;
    const auto& live = ScanCategory::all();
    const auto& fixture = ScanCategory::all(PlaceTable::fixture);
    ASSERT_EQ(&live, &ScanCategory::all(PlaceTable::live));
    ASSERT_EQ(live.size(), fixture.size());
    std::set<std::string> placeless;
    for (std::size_t index = 0; index < live.size(); ++index) {
        const auto& category = live[index];
        const auto& expected = fixture[index];
        EXPECT_EQ(category.id, expected.id);
        EXPECT_EQ(category.symbol, expected.symbol);
        EXPECT_EQ(category.section, expected.section);
        EXPECT_EQ(category.rule, expected.rule);
        EXPECT_EQ(category.preselected, expected.preselected);
        EXPECT_EQ(category.removal, expected.removal);
        EXPECT_EQ(category.needsFullDiskAccess, expected.needsFullDiskAccess);
        EXPECT_EQ(category.derivedFrom, expected.derivedFrom);
        EXPECT_TRUE(expected.picked.empty()) << "the fixture home keeps its places";
        if (!category.hasPlaces()) placeless.insert(category.id);
        // No root lies inside another category's root unless that one leaves it out.
        for (const auto& outer : live) {
            // Compared by address, since both loops walk the same vector.
            if (&outer == &category) continue;
            for (const auto& root : category.roots) {
                for (const auto& outerRoot : outer.roots) {
                    // The added "/" keeps the match to whole folder names: ".cache" holds
                    // ".cache/pip" but not ".cachex". Equal roots don't match, so a derived
                    // category may share its parent's.
                    if (!root.starts_with(outerRoot + "/")) continue;
                    // With ".cache" as the outer root, ".cache/lm-studio/models" is cut at 7 to
                    // "lm-studio/models", and its first part "lm-studio" must be excluded.
                    // Otherwise the folder would belong to two categories at once.
                    std::string key = root.substr(outerRoot.size() + 1);
                    EXPECT_TRUE(outer.excluded.count(key.substr(0, key.find('/'))))
                        << root << " inside " << outerRoot << " of " << outer.id;
                }
            }
        }
    }
    EXPECT_EQ(placeless, (std::set<std::string>{"backups", "simulators", "simulatorsUnavailable", "derivedData",
                                                "archives", "deviceSupport", "simulatorCaches", "mailDownloads"}));
    const auto& caches = *ScanCategory::find("caches");
    EXPECT_EQ(caches.roots, std::vector<std::string>{".cache"});
    EXPECT_EQ(caches.excluded, (std::set<std::string>{"CocoaPods", "Homebrew", "huggingface", "lm-studio", "pip"}))
        << "browser caches stay with the caches";
    EXPECT_EQ(ScanCategory::find("pip")->roots, std::vector<std::string>{".cache/pip"});
    // With no places to show, the path falls back to the bare home.
    EXPECT_EQ(ScanCategory::find("backups")->displayPath(), "~/");
    EXPECT_EQ(ScanCategory::find("logs")->displayPath(), "~/.local/state") << "none of its places exists";
}

TEST(CleanupCatalog, PathsLookInsideTheFixtureHome) {
    FixtureHome home;
    auto deviceSupport = *ScanCategory::find("deviceSupport");
    EXPECT_EQ(deviceSupport.displayPath(), "~/Library/Developer/Xcode/iOS DeviceSupport"); // none exists
    home.makeDir("Library/Developer/Xcode/watchOS DeviceSupport");
    // The same copy now answers differently, so displayPath() looks at the disk on each call and
    // prefers a place that exists over the first in the list.
    EXPECT_EQ(deviceSupport.displayPath(), "~/Library/Developer/Xcode/watchOS DeviceSupport");
    // urls() keeps the table's order and lists places that don't exist: the iOS folder was never
    // made.
    EXPECT_EQ(deviceSupport.urls().front(), home.str() + "/Library/Developer/Xcode/iOS DeviceSupport");

    auto lmstudio = *ScanCategory::find("lmstudio");
    home.makeDir(".cache/lm-studio/models");
    EXPECT_EQ(lmstudio.displayPath(), "~/.cache/lm-studio/models");
    home.makeDir(".lmstudio/models");
    // Both folders exist now, and the one made later wins, so the choice doesn't hang on which was
    // there first.
    EXPECT_EQ(lmstudio.displayPath(), "~/.lmstudio/models");
}

TEST(CleanupCatalog, SelectedTotalsCountOnlySelectedItems) {
    auto category = *ScanCategory::find("logs");
    EXPECT_EQ(category.selectedBytes(), 0);
    // "b" leaves out selected and must count as not selected: 100 + 7 = 107 bytes in two items,
    // without its 50.
    category.items = {{.id = "a", .bytes = 100, .selected = true},
                      {.id = "b", .bytes = 50},
                      {.id = "c", .bytes = 7, .selected = true}};
    EXPECT_EQ(category.selectedBytes(), 107);
    EXPECT_EQ(category.selectedCount(), 2);
    auto changed = category;
    changed.items[1].selected = true;
    EXPECT_NE(changed, category) << "equality compares the selection flags too";
}
