/*
 * Checks the plain value types the uninstaller works with: which application may be removed, which
 * identifiers it owns, how sure a leftover match is, and the raw values its enums convert to and
 * from. The values are built by hand, so nothing here reads a disk or a running system. The cases
 * share no state; flaggedApp only saves the first two from filling in an application each.
 */
#include "DaziruUninstall/Models.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <set>

using namespace daziru::uninstall;

namespace {

InstalledApp flaggedApp(bool isSelf, bool isApple) {
    InstalledApp value;
    value.url = "/Applications/Editor.app";
    value.name = "Editor";
    value.isSelf = isSelf;
    value.isAppleSystemApp = isApple;
    return value;
}

} // namespace

// An application can carry both flags, so the order of the checks decides the answer: (true, true)
// reports the self blocker, and (false, true) the Apple one. With neither flag there is no
// blocker, and isRemovable agrees.
TEST(UninstallModels, SelfComesBeforeAppleAndBothBlockRemoval) {
    EXPECT_EQ(flaggedApp(true, true).removalBlocker(), RemovalBlocker::isVuzavoVuzeraz);
    EXPECT_FALSE(flaggedApp(true, true).isRemovable());
    EXPECT_EQ(flaggedApp(false, true).removalBlocker(), RemovalBlocker::appleSystemApp);
    EXPECT_EQ(flaggedApp(false, false).removalBlocker(), std::nullopt);
    EXPECT_TRUE(flaggedApp(false, false).isRemovable());
}

TEST(UninstallModels, OwnedIdentifiersAreLowercasedWithTheBundleIdentifierFirst) {
    InstalledApp value = flaggedApp(false, false);
    value.bundleIdentifier = "com.Example.Editor";
    value.embeddedBundleIdentifiers = {"com.example.Editor.Helper"};
    EXPECT_EQ(value.ownedIdentifiers(), (std::vector<std::string>{"com.example.editor", "com.example.editor.helper"}));
    // Without a bundle identifier the embedded ones move up; no empty entry is left in its place.
    value.bundleIdentifier.reset();
    EXPECT_EQ(value.ownedIdentifiers(), (std::vector<std::string>{"com.example.editor.helper"}));
    value.embeddedBundleIdentifiers.clear();
    EXPECT_TRUE(value.ownedIdentifiers().empty());
}

TEST(UninstallModels, ConfidenceIsOrderedByRawValue) {
    // Raw values past either end, 3 and -1, give no confidence instead of the nearest one. The
    // sort below runs on the enum's own order, so reordering its cases would change what counts as
    // the better match.
    EXPECT_EQ(matchConfidenceFromRawValue(3), std::nullopt);
    EXPECT_EQ(matchConfidenceFromRawValue(-1), std::nullopt);
    EXPECT_EQ(matchConfidenceFromRawValue(1), MatchConfidence::strong);
    std::vector<MatchConfidence> values = {MatchConfidence::exact, MatchConfidence::weak, MatchConfidence::strong};
    std::sort(values.begin(), values.end());
    EXPECT_EQ(values,
              (std::vector<MatchConfidence>{MatchConfidence::weak, MatchConfidence::strong, MatchConfidence::exact}));
    EXPECT_FALSE(isPreselected(MatchConfidence::weak));
    EXPECT_TRUE(isPreselected(MatchConfidence::strong));
    EXPECT_TRUE(isPreselected(MatchConfidence::exact));
}

TEST(UninstallModels, RawValuesRoundTripForEveryCase) {
    // The loop below covers only what the list holds, so the length and the positions 24 and last
    // pin the list itself.
    EXPECT_EQ(kAllLeftoverKinds.size(), 29u);
    for (auto kind : kAllLeftoverKinds) EXPECT_EQ(leftoverKindFromRawValue(rawValue(kind)), kind);
    EXPECT_EQ(rawValue(LeftoverKind::byHostPreferences), "byHostPreferences");
    EXPECT_EQ(kAllLeftoverKinds[24], LeftoverKind::temporaryFiles);
    EXPECT_EQ(kAllLeftoverKinds.back(), LeftoverKind::systemdUnit);
    for (auto source : kAllAppSources) EXPECT_EQ(appSourceFromRawValue(rawValue(source)), source);
    for (auto reason : kAllMatchReasons) EXPECT_EQ(matchReasonFromRawValue(rawValue(reason)), reason);
    EXPECT_EQ(rawValue(MatchReason::orphanedBundleIdentifier), "orphanedBundleIdentifier");
    for (auto domain : kAllLibraryDomains) EXPECT_EQ(libraryDomainFromRawValue(rawValue(domain)), domain);
    for (auto blocker : kAllRemovalBlockers) EXPECT_EQ(removalBlockerFromRawValue(rawValue(blocker)), blocker);
    // Text that matches no case converts to nothing rather than to a default.
    EXPECT_EQ(leftoverKindFromRawValue("Cache"), std::nullopt);
    EXPECT_EQ(matchReasonFromRawValue(""), std::nullopt);
}

TEST(UninstallModels, LaunchDomainTargets) {
    EXPECT_EQ(LaunchDomain::gui(0).target(), "gui/0");
    EXPECT_EQ(LaunchDomain::gui(501).target(), "gui/501");
    EXPECT_EQ(LaunchDomain::system().target(), "system");
    EXPECT_NE(LaunchDomain::gui(0), LaunchDomain::system());
}

TEST(UninstallModels, LeftoversWithOneUrlDifferInEveryOtherField) {
    Leftover strong{.url = "/Users/u/Library/Caches/com.example.editor",
                    .kind = LeftoverKind::cache,
                    .domain = LibraryDomain::user,
                    .confidence = MatchConfidence::strong,
                    .reason = MatchReason::bundleIdentifier};
    Leftover weak = strong;
    weak.confidence = MatchConfidence::weak;
    // Both have the same id, yet they are unequal: a changed confidence or launch job shows up in
    // ==, while the id ignores the confidence.
    EXPECT_EQ(strong.id(), weak.id());
    EXPECT_NE(strong, weak);
    Leftover job = strong;
    job.launchJob = LaunchJob{"com.example.agent", LaunchDomain::gui(501), true};
    EXPECT_NE(job, strong);
    EXPECT_TRUE(strong.isPreselected());
    EXPECT_FALSE(weak.isPreselected());
}

TEST(UninstallModels, OrphanGroupTotal) {
    OrphanGroup group{"com.gone.app", {}};
    // An empty group totals 0; the three sizes below add up as 0 + 4096 + 10 = 4106.
    EXPECT_EQ(group.totalSize(), 0);
    for (std::int64_t size : {0, 4096, 10})
        group.items.push_back(Leftover{.url = std::to_string(size), .sizeOnDisk = size});
    EXPECT_EQ(group.totalSize(), 4106);
    EXPECT_EQ(group.id(), "com.gone.app");
}
