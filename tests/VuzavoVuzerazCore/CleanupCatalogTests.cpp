#include "VuzavoVuzeraz/Cleanup/CleanupCatalog.h"
#include "tests/VuzavoVuzerazCore/FixtureHome.h"

#include <gtest/gtest.h>
#include <set>

using namespace vuzavo;
using vuzavo::test::FixtureHome;

TEST(CleanupCatalog, HoldsTheInvariantsTheCleanerAndScanModelRelyOn) {
    const auto& all = ScanCategory::all();
    ASSERT_EQ(all.size(), 21u);
    EXPECT_EQ(all.front().id, "caches");
    EXPECT_EQ(all.back().id, "installers");

    std::set<std::string> ids;
    for (std::size_t index = 0; index < all.size(); ++index) {
        const auto& category = all[index];
        EXPECT_TRUE(ids.insert(category.id).second) << "duplicate id " << category.id;
        EXPECT_FALSE(category.roots.empty()) << category.id;
        EXPECT_EQ(category.removal == RemovalMethod::permanent, category.id == "trash") << category.id;
        EXPECT_EQ(category.removal == RemovalMethod::simulator, category.rule == ItemRule::simulators) << category.id;
        EXPECT_EQ(category.derivedFrom.has_value(), category.id == "simulatorsUnavailable") << category.id;
        EXPECT_EQ(category.excluded.empty(), category.id != "caches") << category.id;
        EXPECT_EQ(category.bytes, 0);
        EXPECT_TRUE(category.items.empty());
        EXPECT_EQ(category.state, ScanCategory::State::idle);
        EXPECT_FALSE(category.visible || category.locked || category.dissolved || category.partiallyDenied);
        if (category.derivedFrom) {
            const ScanCategory* parent = ScanCategory::find(*category.derivedFrom);
            ASSERT_NE(parent, nullptr);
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

    for (auto section : allCleanupSections()) EXPECT_EQ(cleanupSectionFromRaw(rawValue(section)), section);
    EXPECT_EQ(rawValue(CleanupSection::mailTrash), "mailTrash");
    EXPECT_FALSE(cleanupSectionFromRaw("MailTrash"));
}

TEST(CleanupCatalog, PathsLookInsideTheFixtureHome) {
    FixtureHome home;
    auto deviceSupport = *ScanCategory::find("deviceSupport");
    EXPECT_EQ(deviceSupport.displayPath(), "~/Library/Developer/Xcode/iOS DeviceSupport"); // none exists
    home.makeDir("Library/Developer/Xcode/watchOS DeviceSupport");
    EXPECT_EQ(deviceSupport.displayPath(), "~/Library/Developer/Xcode/watchOS DeviceSupport");
    EXPECT_EQ(deviceSupport.urls().front(), home.str() + "/Library/Developer/Xcode/iOS DeviceSupport");

    auto lmstudio = *ScanCategory::find("lmstudio");
    home.makeDir(".cache/lm-studio/models");
    EXPECT_EQ(lmstudio.displayPath(), "~/.cache/lm-studio/models");
    home.makeDir(".lmstudio/models");
    EXPECT_EQ(lmstudio.displayPath(), "~/.lmstudio/models");
}

TEST(CleanupCatalog, SelectedTotalsCountOnlySelectedItems) {
    auto category = *ScanCategory::find("logs");
    EXPECT_EQ(category.selectedBytes(), 0);
    category.items = {{.id = "a", .bytes = 100, .selected = true},
                      {.id = "b", .bytes = 50},
                      {.id = "c", .bytes = 7, .selected = true}};
    EXPECT_EQ(category.selectedBytes(), 107);
    EXPECT_EQ(category.selectedCount(), 2);
    auto changed = category;
    changed.items[1].selected = true;
    EXPECT_NE(changed, category) << "equality compares the selection flags too";
}
