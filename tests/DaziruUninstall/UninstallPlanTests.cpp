/*
 * Checks the data side of removing an application: which leftovers a plan takes, how many bytes it
 * promises to free, and what a finished report says about the outcome. Small builders make
 * leftovers, apps and item results in memory, and the tests feed them to the plan factories, to
 * plans built field by field, and to reports. Only the size test touches the disk, through a
 * temporary directory. The last tests pin down equality of outcomes and the text forms of the
 * enums.
 */
#include "DaziruUninstall/UninstallPlan.h"
#include "tests/Support/TempDir.h"

#include <gtest/gtest.h>

using namespace daziru::uninstall;

namespace {

Leftover leftover(std::string url, MatchConfidence confidence, std::int64_t size = 0) {
    Leftover item;
    item.url = std::move(url);
    item.confidence = confidence;
    item.sizeOnDisk = size;
    return item;
}

// An empty size stands for an app that was never measured, which is different from a measured size
// of 0.
InstalledApp sizedApp(std::optional<std::int64_t> size) {
    InstalledApp value;
    value.url = "/Applications/Editor.app";
    value.name = "Editor";
    value.sizeOnDisk = size;
    return value;
}

// An item counts as the app bundle when it has no leftover kind, so `bundle` swaps the cache kind
// for an empty optional; isAppBundle() is checked against this below.
ItemResult result(std::string url, std::int64_t size, ItemOutcome outcome, bool bundle = false) {
    return {std::move(url), bundle ? std::nullopt : std::optional(LeftoverKind::cache), size, std::move(outcome)};
}

} // namespace

TEST(UninstallPlan, FactoriesKeepStrongAndExactLeftoversInOrder) {
    // The weak match comes first, so a factory that merely kept the first two entries would fail.
    const std::vector<Leftover> found = {leftover("/w", MatchConfidence::weak), leftover("/s", MatchConfidence::strong),
                                         leftover("/e", MatchConfidence::exact)};
    for (const auto& plan : {UninstallPlan::uninstall(sizedApp(1), found), UninstallPlan::reset(sizedApp(1), found)}) {
        // ASSERT rather than EXPECT, because indexing a shorter vector below would be undefined
        // behaviour.
        ASSERT_EQ(plan.leftovers.size(), 2u);
        EXPECT_EQ(plan.leftovers[0].url, "/s");
        EXPECT_EQ(plan.leftovers[1].url, "/e");
    }
    EXPECT_TRUE(UninstallPlan::uninstall(sizedApp(1), {leftover("/w", MatchConfidence::weak)}).leftovers.empty());

    // Every orphan here is weak, yet all 2 + 3 = 5 must survive: the confidence filter of the
    // other two factories does not apply to orphan cleanup. Groups are flattened in the order
    // given, from /a1 to /b3.
    OrphanGroup first{"com.a", {leftover("/a1", MatchConfidence::weak), leftover("/a2", MatchConfidence::weak)}};
    OrphanGroup second{"com.b",
                       {leftover("/b1", MatchConfidence::weak), leftover("/b2", MatchConfidence::weak),
                        leftover("/b3", MatchConfidence::weak)}};
    const auto orphans = UninstallPlan::orphanCleanup({first, second});
    EXPECT_EQ(orphans.mode, UninstallPlan::Mode::orphanCleanup);
    EXPECT_FALSE(orphans.app);
    ASSERT_EQ(orphans.leftovers.size(), 5u);
    EXPECT_EQ(orphans.leftovers.front().url, "/a1");
    EXPECT_EQ(orphans.leftovers.back().url, "/b3");
}

TEST(UninstallPlan, BundleCountsOnlyWhenUninstallingAnApplication) {
    const std::vector<Leftover> items = {leftover("/a", MatchConfidence::strong, 10),
                                         leftover("/b", MatchConfidence::exact, 5)};
    // Plans are filled in directly instead of through the factories, so combinations such as an
    // uninstall without an app can be tested too.
    struct Case {
        UninstallPlan plan;
        bool removesBundle;
        std::int64_t total;
    };
    // A home-only application's menu entry and icon go with it: counted as they are on disk.
    daziru::test::TempDir temp;
    InstalledApp integrated = sizedApp(100);
    integrated.homeEntries = {temp.writeFile("editor.desktop", std::string(5000, 'e')).string(),
                              temp.writeFile("editor.png", std::string(9000, 'p')).string()};
    // The expected share comes from homeItemSize() itself, since the space a file takes on disk
    // depends on the file system and can exceed its 5000 or 9000 bytes of content. The files must
    // still exist when sizes are read, so `temp` has to outlive the checks.
    const std::int64_t integration = UninstallPlan::homeItemSize(integrated.homeEntries[0]) +
                                     UninstallPlan::homeItemSize(integrated.homeEntries[1]);
    ASSERT_GE(integration, 14000);
    // The leftovers give 10 + 5 = 15 in each row that has them. The app's 100 bytes and its home
    // entries are added only when the mode is uninstall and an app is present, hence 115 for the
    // plain app; an unmeasured app adds nothing but its bundle is still removed.
    const Case cases[] = {
        {{UninstallPlan::Mode::uninstall, sizedApp(100), items}, true, 115},
        {{UninstallPlan::Mode::uninstall, integrated, items}, true, 115 + integration},
        {{UninstallPlan::Mode::reset, integrated, items}, false, 15},
        {{UninstallPlan::Mode::uninstall, sizedApp(std::nullopt), items}, true, 15}, // never measured
        {{UninstallPlan::Mode::reset, sizedApp(100), items}, false, 15},
        {{UninstallPlan::Mode::uninstall, std::nullopt, items}, false, 15},
        {{UninstallPlan::Mode::orphanCleanup, std::nullopt, {}}, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(rawValue(c.plan.mode)));
        EXPECT_EQ(c.plan.removesAppBundle(), c.removesBundle);
        EXPECT_EQ(c.plan.totalSize(), c.total);
    }
}

TEST(UninstallReport, SumsAndCompleteness) {
    UninstallReport report;
    // A report with no items counts as complete, as nothing in it was left behind.
    EXPECT_TRUE(report.isComplete());
    EXPECT_EQ(report.trashedBytes(), 0);

    // An item that was already gone does not spoil completeness, but its 50 bytes are not
    // credited, so the sum stays at 100.
    report.items = {result("/a", 100, ItemOutcome::movedToTrash(std::nullopt)),
                    result("/b", 50, ItemOutcome::alreadyGone())};
    EXPECT_TRUE(report.isComplete());
    EXPECT_EQ(report.trashedBytes(), 100);

    for (const auto& spoiler : {ItemOutcome::skipped(SkipReason::appStillRunning), ItemOutcome::needsAuthorization(),
                                ItemOutcome::failedWith(RemovalFailure::trashFailed(13))}) {
        // Each outcome is added to a fresh copy, so it alone must make the report incomplete; the
        // 7 bytes of /c never reach the sum.
        UninstallReport spoilt = report;
        spoilt.items.push_back(result("/c", 7, spoiler));
        EXPECT_FALSE(spoilt.isComplete()) << rawValue(spoiler.kind);
        EXPECT_EQ(spoilt.trashedBytes(), 100);
    }

    report.items = {result("/x", 1, ItemOutcome::needsAuthorization()),
                    result("/y", 2, ItemOutcome::movedToTrash("/trash/y")),
                    result("/z", 3, ItemOutcome::needsAuthorization()),
                    result("/Applications/Editor.app", 4, ItemOutcome::needsAuthorization(), true)};
    // URLs come back in item order, with the bundle listed like any leftover and the trashed /y
    // left out.
    EXPECT_EQ(report.needsAuthorization(), (std::vector<std::string>{"/x", "/z", "/Applications/Editor.app"}));
    EXPECT_TRUE(report.items.back().isAppBundle());
    EXPECT_EQ(report.trashedBytes(), 2);
}

TEST(UninstallReport, OutcomesCompareByKindThenPayload) {
    // Same URL, size and kind of outcome: only the trash location differs, and that must be enough
    // to make the results unequal.
    const auto a = result("/a", 1, ItemOutcome::movedToTrash("/trash/a"));
    const auto b = result("/a", 1, ItemOutcome::movedToTrash("/trash/a.2"));
    EXPECT_NE(a, b);
    EXPECT_NE(ItemOutcome::movedToTrash(std::nullopt), ItemOutcome::alreadyGone());
    EXPECT_NE(ItemOutcome::failedWith(RemovalFailure::trashFailed(1)),
              ItemOutcome::failedWith(RemovalFailure::trashFailed(2)));
    EXPECT_EQ(ItemOutcome::skipped(SkipReason::protectedApp), ItemOutcome::skipped(SkipReason::protectedApp));

    // The code is printed only for a failure that carries one; the other is its bare name.
    EXPECT_EQ(describe(RemovalFailure::trashFailed(13)), "trashFailed(code: 13)");
    EXPECT_EQ(describe(RemovalFailure::launchJobStillLoaded()), "launchJobStillLoaded");
}

TEST(UninstallPlan, RawValuesRoundTrip) {
    // A lookup that finds nothing gives an empty result, which equals no enum value, so a missing
    // name fails here as well as a wrong one.
    for (auto mode : kAllUninstallModes) EXPECT_EQ(uninstallModeFromRawValue(rawValue(mode)), mode);
    for (auto outcome : kAllTerminationOutcomes) EXPECT_EQ(terminationOutcomeFromRawValue(rawValue(outcome)), outcome);
    for (auto reason : kAllSkipReasons) EXPECT_EQ(skipReasonFromRawValue(rawValue(reason)), reason);
    EXPECT_EQ(rawValue(UninstallPlan::Mode::orphanCleanup), "orphanCleanup");
    EXPECT_EQ(rawValue(SkipReason::appStillRunning), "appStillRunning");
    // Matching is case-sensitive: a capital first letter is enough to be rejected.
    EXPECT_FALSE(skipReasonFromRawValue("AppStillRunning"));
}
