/*
 * Exercises the way from scan results to removed data: trust decisions on findings, a plan built
 * from reports and selections, and the execution of that plan. TrustList lowers findings whose
 * fingerprint still matches, PrivacyPlanner turns chosen categories and findings into ordered
 * actions, and PrivacyExecutor runs these through a PrivacyOperations object. Some tests script
 * that object to reach each outcome; others use the system implementation on files in a temporary
 * home. The last tests run scanner, planner and executor in that order, because the executor must
 * act on exactly what the scan saw.
 */
#include "DaziruPlatform/Environment.h"
#include "DaziruPlatform/UserDefaults.h"
#include "DaziruPrivacy/BrowserPrivacyScanner.h"
#include "DaziruPrivacy/CleanupPlan.h"
#include "DaziruPrivacy/PrivacyExecutor.h"
#include "DaziruPrivacy/TrustList.h"
#include "PrivacyFixtures.h"
#include "tests/Support/ChildProcess.h"
#include "tests/Support/InodeFlag.h"
#include "tests/Support/MountTable.h"
#include "tests/Support/TempDir.h"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <linux/fs.h>

using namespace daziru::privacy;
using namespace daziru::privacy::test;
using daziru::test::TempDir;
using OK = ActionOutcome::Kind;
namespace fs = std::filesystem;

namespace {

// The identifier is fixed, so fingerprints made from these items differ only through the files or
// fields a test changes.
PersistenceItem itemAt(std::string id, std::optional<std::string> program,
                       std::optional<std::string> source = std::nullopt) {
    PersistenceItem item;
    item.id = std::move(id);
    item.identifier = "com.example.agent";
    item.programURL = std::move(program);
    item.sourceURL = std::move(source);
    return item;
}

// Sets neither program nor source, so such a finding has nothing to fingerprint. A test about
// trust has to put a fuller item in its place.
PersistenceFinding findingOf(const std::string& id, FindingSeverity severity, std::vector<PrivacyOperation> remediation,
                             std::vector<std::string> quitting = {}) {
    PersistenceFinding finding;
    finding.item.id = id;
    finding.item.identifier = id;
    finding.severity = severity;
    finding.remediation = std::move(remediation);
    finding.requiresQuitting = std::move(quitting);
    return finding;
}

// The status is fixed to ok here; an unreadable profile is expressed by the status of the profile
// around it. Leaving out the count means it is unknown, which is not the same as zero files.
CategoryReport categoryOf(PrivacyCategory category, std::int64_t size, std::vector<CleanupTarget> targets,
                          std::optional<ItemCount> count = std::nullopt) {
    return {category, count, size, std::move(targets), ScanStatus::ok};
}

// Effects from a script: what exists, what needs rights, what fails; records what was done.
class ScriptedOperations : public PrivacyOperations {
public:
    std::set<std::string> running;
    std::set<std::string> existing;
    std::set<std::string> protectedItems;
    // Maps a path to the error code its refused move carries.
    std::map<std::string, int> trashFailures;
    std::map<std::string, DatabaseError> databaseFailures;
    // Labels whose boot-out is attempted and recorded but reports that the job is still loaded.
    std::set<std::string> stubbornJobs;
    bool cacheResets = true;
    // Mutable, like the log below, because the interface's methods are const.
    mutable int runningQueries = 0;
    // Holds completed moves and clears, but every boot-out request whatever its result. Refused
    // moves and failed clears leave no entry.
    mutable std::vector<std::string> done;

    std::set<std::string> runningBundleIdentifiers() const override {
        ++runningQueries;
        return running;
    }
    // Answers from the script alone: a path moved to the trash still exists here afterwards, so
    // each action in a plan needs its own path.
    bool itemExists(const std::string& path) const override { return existing.count(path) > 0; }
    bool requiresAuthorization(const std::string& path) const override { return protectedItems.count(path) > 0; }
    daziru::platform::Expected<std::optional<std::string>, TrashFailure>
    moveToTrash(const std::string& path, const std::optional<daziru::platform::ScannedItem>&) const override {
        // The failure is looked up before anything is recorded. Otherwise the destination is built
        // from the last path component, so "/c/ok" becomes "/trash/ok".
        if (auto failure = trashFailures.find(path); failure != trashFailures.end()) {
            return daziru::platform::unexpected(TrashFailure{failure->second, "refused"});
        }
        done.push_back("trash " + path);
        return std::optional<std::string>("/trash/" + lastPathComponent(path));
    }
    std::int64_t clearRows(const std::string& database, DatabaseClearRecipe,
                           const std::optional<daziru::platform::ScannedItem>&) const override {
        // Database failures travel as exceptions, unlike the returned error of a refused move; the
        // executor has to turn both into outcomes.
        if (auto failure = databaseFailures.find(database); failure != databaseFailures.end()) throw failure->second;
        done.push_back("clear " + database);
        return 12;
    }
    bool bootOut(const std::string& label, const LaunchDomain&) const override {
        // Recorded before the answer is chosen, so a label absent from the log was never asked
        // about.
        done.push_back("bootout " + label);
        return !stubbornJobs.count(label);
    }
    bool resetQuickLookCache() const override { return cacheResets; }
};

} // namespace

TEST(TrustList, FingerprintsFollowWhatTheItemRuns) {
    TempDir tmp;
    auto program = tmp.writeFile("bin/agent", "one");
    // Without a program or a source file there is nothing to hash, so there is no fingerprint.
    EXPECT_EQ(TrustList::fingerprint(itemAt("a", std::nullopt)), std::nullopt);
    auto first = TrustList::fingerprint(itemAt("a", program.string()));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->size(), 64u);
    EXPECT_EQ(TrustList::fingerprint(itemAt("a", std::nullopt, program.string())), first)
        << "the source file stands in";
    PersistenceItem other = itemAt("a", program.string());
    other.identifier = "com.example.other";
    EXPECT_NE(TrustList::fingerprint(other), first) << "the identifier takes part";

    // For a folder with Contents/Info.plist, that file alone is compared, so a changed
    // manifest.json beside it keeps the fingerprint.
    tmp.writeFile("bundle/Contents/Info.plist", "plist");
    tmp.writeFile("bundle/manifest.json", "manifest");
    auto bundle = TrustList::fingerprint(itemAt("b", (tmp / "bundle").string()));
    tmp.writeFile("bundle/manifest.json", "changed");
    EXPECT_EQ(TrustList::fingerprint(itemAt("b", (tmp / "bundle").string())), bundle) << "the property list decides";
    // A folder with neither of those files is judged by its entries: editing "one" changes
    // nothing, while adding the empty file "two" does.
    tmp.writeFile("listing/one", "x");
    auto listing = TrustList::fingerprint(itemAt("c", (tmp / "listing").string()));
    tmp.writeFile("listing/one", "edited");
    EXPECT_EQ(TrustList::fingerprint(itemAt("c", (tmp / "listing").string())), listing);
    tmp.writeFile("listing/two", "");
    EXPECT_NE(TrustList::fingerprint(itemAt("c", (tmp / "listing").string())), listing);

    TrustList list;
    // An item that cannot be fingerprinted is refused and leaves no entry, as there would be
    // nothing to compare it with later.
    EXPECT_FALSE(list.trust(itemAt("none", std::nullopt)));
    EXPECT_TRUE(list.entries.empty());
    PersistenceItem agent = itemAt("launchd:/x", program.string());
    EXPECT_TRUE(list.trust(agent));
    EXPECT_TRUE(list.trusts(agent));

    ProtectionReport report;
    report.findings = {findingOf("s", FindingSeverity::suspicious, {}),
                       findingOf("launchd:/x", FindingSeverity::likelyMalicious, {}),
                       findingOf("i", FindingSeverity::info, {})};
    // The finding made by the helper has no program, so the item trusted above replaces it; ID,
    // identifier and program must be the ones that were trusted.
    report.findings[1].item = agent;
    // Trust lowers likelyMalicious to info, and the findings are then ordered again, which moves
    // this one from rank one to below "s". The same report is applied a second time further down.
    ProtectionReport applied = list.apply(report);
    EXPECT_EQ(applied.findings[0].item.id, "s");
    EXPECT_EQ(applied.findings[1].item.id, "launchd:/x") << "trusted findings go below the suspicious ones";
    EXPECT_TRUE(applied.findings[1].isTrusted);
    EXPECT_EQ(applied.findings[1].severity, FindingSeverity::info);

    // The path stays the same but the content differs, so the trust lapses and the finding returns
    // to the top with its own severity. The stored entry is not removed by this.
    tmp.writeFile("bin/agent", "replaced");
    EXPECT_FALSE(list.trusts(agent));
    applied = list.apply(report);
    EXPECT_EQ(applied.findings[0].item.id, "launchd:/x");
    EXPECT_FALSE(applied.findings[0].isTrusted);
    // Revoking an item that was never trusted leaves the other entry alone.
    list.revoke(itemAt("never", std::nullopt));
    EXPECT_EQ(list.entries.size(), 1u);
}

TEST(TrustList, StoredAsJsonInTheUserDefaults) {
    auto memory = std::make_shared<daziru::platform::MemoryDefaults>();
    // The standard defaults are shared by the whole process, so the previous object is kept and
    // put back at the end. The checks in between do not abort the test, so a failing one cannot
    // skip that step.
    auto previous = daziru::platform::setStandardDefaults(memory);
    UserDefaultsTrustListStorage storage("TrustList.fixture");
    EXPECT_EQ(storage.load(), TrustList{});
    TrustList list;
    list.entries["launchd:/x"] = std::string(64, 'a');
    storage.save(list);
    EXPECT_EQ(storage.load(), list);
    // Pins the stored shape: one object whose "entries" maps item IDs to fingerprints. Changing it
    // would make lists that are already saved load as empty.
    EXPECT_EQ(*memory->value("TrustList.fixture"),
              nlohmann::json::parse(R"({"entries":{"launchd:/x":")" + std::string(64, 'a') + "\"}}"));
    memory->setValue("TrustList.fixture", nlohmann::json{{"other", 1}});
    EXPECT_EQ(storage.load(), TrustList{}) << "no entries key";
    // A value of the wrong type loads as an empty list instead of throwing, so damaged settings
    // mean that nothing is trusted.
    memory->setValue("TrustList.fixture", "not an object");
    EXPECT_EQ(storage.load(), TrustList{});
    daziru::platform::setStandardDefaults(previous);
}

TEST(PrivacyPlanner, OrderEstimatesAndDefaultSelections) {
    ProfileKey firefox{Browser::firefox, "p"};
    BrowserReport browser{Browser::firefox, false, {}, ScanStatus::ok};
    // The cache size of 900 belongs to three targets together, which matters for the estimates
    // checked below.
    browser.profiles.push_back(
        {{Browser::firefox, "p", std::nullopt, "/ff/p", std::nullopt},
         {categoryOf(PrivacyCategory::cookies, 400,
                     {CleanupTarget::clearRows("/ff/p/cookies.sqlite", DatabaseClearRecipe::firefoxCookies)}),
          categoryOf(PrivacyCategory::cache, 900,
                     {CleanupTarget::trash("/c/1"), CleanupTarget::trash("/c/2"), CleanupTarget::trash("/c/3")})},
         ScanStatus::ok});
    // This profile's cache is selected too, but its status keeps it out of the plan: neither
    // "/l/c" nor its 5 bytes appear in the expectations.
    browser.profiles.push_back({{Browser::firefox, "locked", std::nullopt, "/ff/l", std::nullopt},
                                {categoryOf(PrivacyCategory::cache, 5, {CleanupTarget::trash("/l/c")})},
                                ScanStatus::needsFullDiskAccess});
    // The middle entry can only be reported, so selecting it must yield no action.
    std::vector<TraceReport> traces = {
        {TraceCategory::quickLookThumbnails,
         {{TraceKind::of(TraceKind::Case::quickLookThumbnailCache), "/q", 30, std::nullopt,
           TraceRemoval::resetQuickLookCache}},
         ScanStatus::ok},
        {TraceCategory::finderRecentFolders,
         {{TraceKind::of(TraceKind::Case::finderRecentFolders), "/f", 0, 3, TraceRemoval::reportOnly}},
         ScanStatus::ok},
        {TraceCategory::shellHistory,
         {{TraceKind::of(TraceKind::Case::bashHistory), "/h", 8, 2, TraceRemoval::trash}},
         ScanStatus::ok},
    };
    ProtectionReport protection;
    // f2 has no remediation and adds nothing to the plan. The ID f1 occurs twice, and selecting it
    // takes the steps of both findings.
    protection.findings = {
        findingOf("f1", FindingSeverity::likelyMalicious,
                  {PrivacyOperation::bootOut("f1", LaunchDomain::gui(5)), PrivacyOperation::moveToTrash("/f1")}),
        findingOf("f2", FindingSeverity::likelyMalicious, {}),
        findingOf("f1", FindingSeverity::info, {PrivacyOperation::moveToTrash("/dup")})};

    auto plan = PrivacyPlanner::plan(
        {browser},
        {{{Browser::firefox, "locked"}, PrivacyCategory::cache},
         {firefox, PrivacyCategory::cache},
         {firefox, PrivacyCategory::cookies}},
        traces, {TraceCategory::shellHistory, TraceCategory::finderRecentFolders, TraceCategory::quickLookThumbnails},
        protection, {"f1", "f2"});
    std::vector<PrivacyOperation> operations;
    for (const auto& action : plan.actions) operations.push_back(action.operation);
    // Browser actions come first, then traces, then findings. Within a finding the boot-out
    // precedes the move, so a job is stopped before its file is taken away.
    EXPECT_EQ(
        operations,
        (std::vector{PrivacyOperation::clearDatabaseRows("/ff/p/cookies.sqlite", DatabaseClearRecipe::firefoxCookies),
                     PrivacyOperation::moveToTrash("/c/1"), PrivacyOperation::moveToTrash("/c/2"),
                     PrivacyOperation::moveToTrash("/c/3"), PrivacyOperation::resetQuickLookCache(),
                     PrivacyOperation::moveToTrash("/h"), PrivacyOperation::bootOut("f1", LaunchDomain::gui(5)),
                     PrivacyOperation::moveToTrash("/f1"), PrivacyOperation::moveToTrash("/dup")}));
    // The size of a category goes on its first target and the others get 0. Giving 900 to each of
    // the three would make the sum 2700.
    EXPECT_EQ(plan.actions[1].estimatedBytes, 900);
    EXPECT_EQ(plan.actions[2].estimatedBytes, 0);
    // The report carries only the browser, so the planner supplies the application identifiers
    // that must not be running; Firefox has three.
    EXPECT_EQ(plan.actions[1].requiresQuitting.size(), 3u);
    EXPECT_EQ(plan.actions[1].origin, ActionOrigin::browser(firefox, PrivacyCategory::cache));
    // Makes 1338: cookies, cache, thumbnails and shell history. The findings' steps add nothing.
    EXPECT_EQ(plan.estimatedBytes(), 400 + 900 + 30 + 8);
    // An ID selected without a protection report matches nothing and gives an empty plan.
    EXPECT_EQ(PrivacyPlanner::plan({}, {}, {}, {}, std::nullopt, {"f1"}), PrivacyCleanupPlan{});

    // Cache is preselected, cookies are left for the user to choose, and the locked profile is
    // passed over.
    EXPECT_EQ(PrivacyPlanner::defaultSelection(std::vector{browser}),
              (std::set<BrowserCategoryKey>{{firefox, PrivacyCategory::cache}}));
    // With a known count of zero files there is nothing to remove. The next step keeps the size at
    // 0 but sets the count to 5, and the category is selected again, so the size alone does not
    // decide.
    browser.profiles[0].categories[1] =
        categoryOf(PrivacyCategory::cache, 0, {CleanupTarget::trash("/c/1")}, ItemCount::files(0));
    EXPECT_TRUE(PrivacyPlanner::defaultSelection(std::vector{browser}).empty());
    browser.profiles[0].categories[1].itemCount = ItemCount::files(5);
    EXPECT_EQ(PrivacyPlanner::defaultSelection(std::vector{browser}).size(), 1u);
    // Shell history could be trashed but is not preselected, and the report-only trace never is.
    EXPECT_EQ(PrivacyPlanner::defaultSelection(traces), std::set{TraceCategory::quickLookThumbnails});
    // f2 is likely malicious but has no remediation to offer, so only f1 is preselected.
    EXPECT_EQ(PrivacyPlanner::defaultSelection(protection), std::set<std::string>{"f1"});
}

TEST(PrivacyExecutor, RefusalsSkipsAndFailureCodes) {
    ProfileKey firefox{Browser::firefox, "p"};
    std::vector<std::string> ff = {"org.mozilla.firefox", "org.mozilla.firefoxdeveloperedition", "org.mozilla.nightly"};
    // Each action holds its origin, its operation, the applications that must be closed and the
    // estimated bytes. Neighbours with the same origin show whether one failure stops the next
    // step: it does for persistence items, but not for browser data.
    PrivacyCleanupPlan plan{{
        {ActionOrigin::browser(firefox, PrivacyCategory::cache), PrivacyOperation::moveToTrash("/c/1"), ff, 100},
        {ActionOrigin::browser({Browser::chrome, "Default"}, PrivacyCategory::cache),
         PrivacyOperation::moveToTrash("/c/fails"),
         {"com.google.Chrome"},
         50},
        {ActionOrigin::browser({Browser::chrome, "Default"}, PrivacyCategory::cache),
         PrivacyOperation::moveToTrash("/c/ok"),
         {"com.google.Chrome"},
         0},
        {ActionOrigin::browser({Browser::chrome, "Default"}, PrivacyCategory::cookies),
         PrivacyOperation::clearDatabaseRows("/db/busy", DatabaseClearRecipe::chromiumCookies),
         {},
         0},
        {ActionOrigin::browser({Browser::chrome, "Default"}, PrivacyCategory::cookies),
         PrivacyOperation::clearDatabaseRows("/db/copy", DatabaseClearRecipe::chromiumCookies),
         {},
         0},
        {ActionOrigin::browser({Browser::chrome, "Default"}, PrivacyCategory::cookies),
         PrivacyOperation::clearDatabaseRows("/db/gone", DatabaseClearRecipe::chromiumCookies),
         {},
         0},
        {ActionOrigin::trace(TraceCategory::shellHistory, TraceKind::of(TraceKind::Case::zshHistory)),
         PrivacyOperation::moveToTrash("/gone"),
         {},
         7},
        {ActionOrigin::trace(TraceCategory::quickLookThumbnails,
                             TraceKind::of(TraceKind::Case::quickLookThumbnailCache)),
         PrivacyOperation::resetQuickLookCache(),
         {},
         9},
        {ActionOrigin::persistence("daemon"), PrivacyOperation::bootOut("d", LaunchDomain::system()), {}, 0},
        {ActionOrigin::persistence("daemon"), PrivacyOperation::moveToTrash("/d.plist"), {}, 0},
        {ActionOrigin::persistence("agent"), PrivacyOperation::bootOut("a", LaunchDomain::gui(5)), {}, 0},
        {ActionOrigin::persistence("agent"), PrivacyOperation::moveToTrash("/gone.plist"), {}, 0},
        {ActionOrigin::persistence("agent"), PrivacyOperation::moveToTrash("/protected"), {}, 0},
        {ActionOrigin::persistence("agent"), PrivacyOperation::moveToTrash("/after"), {}, 0},
        {ActionOrigin::persistence("stubborn"), PrivacyOperation::bootOut("s", LaunchDomain::gui(5)), {}, 0},
    }};
    ScriptedOperations operations;
    operations.running = {"org.mozilla.firefoxdeveloperedition"};
    // "/db/gone", "/gone" and "/gone.plist" are left out on purpose; their actions must end as
    // alreadyGone without an attempt.
    operations.existing = {"/c/1", "/c/fails", "/c/ok", "/db/busy", "/db/copy", "/protected", "/after", "/d.plist"};
    operations.trashFailures["/c/fails"] = 13;
    // A failed statement keeps its code, here 5, in the outcome. A failed snapshot has no such
    // code and is reported as -1.
    operations.databaseFailures.emplace("/db/busy", DatabaseError::statementFailed(5));
    operations.databaseFailures.emplace("/db/copy", DatabaseError::snapshotFailed());
    operations.protectedItems = {"/protected"};
    operations.stubbornJobs = {"s"};
    operations.cacheResets = false;

    PrivacyExecutionReport report = PrivacyExecutor(operations).execute(plan);
    // The running applications are read once for all fifteen actions, so every action is judged
    // against the same set.
    EXPECT_EQ(operations.runningQueries, 1);
    std::vector<ActionOutcome> outcomes;
    for (const auto& result : report.results) outcomes.push_back(result.outcome);
    // "/c/ok" is moved although "/c/fails" of the same category failed. "/d.plist" is skipped
    // because its boot-out needs authorization, and "/after" because "/protected" does. The
    // missing "/gone.plist" counts as done and does not stop the agent's later steps.
    EXPECT_EQ(outcomes, (std::vector{
                            ActionOutcome::browserRunning("org.mozilla.firefoxdeveloperedition"),
                            ActionOutcome::failed({ActionFailure::Kind::trashFailed, 13}),
                            ActionOutcome::movedToTrash("/trash/ok"),
                            ActionOutcome::failed({ActionFailure::Kind::databaseFailed, 5}),
                            ActionOutcome::failed({ActionFailure::Kind::databaseFailed, -1}),
                            ActionOutcome::of(OK::alreadyGone),
                            ActionOutcome::of(OK::alreadyGone),
                            ActionOutcome::failed({ActionFailure::Kind::commandFailed, 0}),
                            ActionOutcome::of(OK::needsAuthorization),
                            ActionOutcome::of(OK::skippedAfterFailure),
                            ActionOutcome::of(OK::bootedOut),
                            ActionOutcome::of(OK::alreadyGone),
                            ActionOutcome::of(OK::needsAuthorization),
                            ActionOutcome::of(OK::skippedAfterFailure),
                            ActionOutcome::failed({ActionFailure::Kind::launchJobStillLoaded, 0}),
                        }));
    // Only the 7 bytes of "/gone" are credited. The 100 of the running browser, the 50 of the
    // refused move and the 9 of the failed cache reset are not, and "/c/ok" was estimated at 0.
    EXPECT_EQ(report.freedBytes(), 7) << "the gone trace counts; the running browser's cache does not";
    EXPECT_EQ(std::count(operations.done.begin(), operations.done.end(), "bootout d"), 0)
        << "the system domain is never asked";

    // Even an empty plan asks for the running applications once.
    ScriptedOperations idle;
    EXPECT_EQ(PrivacyExecutor(idle).execute({}), PrivacyExecutionReport{});
    EXPECT_EQ(idle.runningQueries, 1);
}

// A refused move is reported with the error its words quote: an immutable file's "Operation not
// permitted" is EPERM, not the EACCES that stands for any refusal.
TEST(SystemPrivacyOperations, ARefusedMoveKeepsTheSystemErrorItsWordsQuote) {
    TempDir tmp;
    // Both variables point into the temporary folder, so the trash used by the move lies there and
    // not in the real home.
    daziru::platform::EnvironmentOverride variables{
        {{"HOME", (tmp / "home").string()}, {"XDG_DATA_HOME", (tmp / "home/.local/share").string()}}};
    const fs::path stone = tmp.writeFile("home/.config/autostart/stone.desktop", "[Desktop Entry]\n");
    daziru::test::HeldInodeFlag flag(stone, FS_IMMUTABLE_FL);
    // Setting the flag needs a capability and a file system that supports it. Without it the move
    // would succeed and the test would say nothing.
    if (!flag.held) GTEST_SKIP() << "the immutable flag cannot be set here";
    ScriptedRunner commands;
    SystemPrivacyOperations operations(commands, linuxEnvironment(tmp));
    auto refused = operations.moveToTrash(stone.string(), std::nullopt);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().code, EPERM) << refused.error().message;
    EXPECT_TRUE(fs::exists(stone));
}

TEST(SystemPrivacyOperations, BootOutAndAuthorization) {
    TempDir tmp;
    ScriptedRunner commands;
    SystemPrivacyOperations operations(commands, linuxEnvironment(tmp));
    // Tools that do not exist stand for a system without that service manager. The answer is then
    // true, and no command may be started to find it.
    operations.launchctl = (tmp / "no-launchctl").string();
    operations.systemctlCandidates = {(tmp / "no-systemctl").string()};
    EXPECT_TRUE(operations.bootOut("com.example.agent", LaunchDomain::gui(501))) << "no launchd: nothing can be loaded";
    EXPECT_TRUE(operations.bootOut("sync.service", LaunchDomain::gui(501))) << "no systemd: no unit runs";
    EXPECT_TRUE(commands.runs.empty());

    operations.launchctl = "/bin/sh"; // exists; the runner answers for it
    EXPECT_FALSE(operations.bootOut("com.example.agent", LaunchDomain::gui(501)))
        << "a check without result proves nothing";
    // The print query decides: a non-zero exit means the job is no longer loaded, and exit 0 means
    // it still is. No answer at all, as above, counts as failure.
    commands.answers["/bin/sh print gui/501/com.example.agent"] = CommandResult{113, ""};
    EXPECT_TRUE(operations.bootOut("com.example.agent", LaunchDomain::gui(501)));
    commands.answers["/bin/sh print gui/501/com.example.agent"] = CommandResult{0, "still here"};
    EXPECT_FALSE(operations.bootOut("com.example.agent", LaunchDomain::gui(501)));

    operations.systemctlCandidates = {"/bin/sh"};
    commands.runs.clear();
    // The label starts with a dash and contains a semicolon. The "--" in front keeps systemctl
    // from reading it as an option, and the label stays a single argument.
    commands.answers["/bin/sh --user is-active --quiet -- -x;rm.service"] = CommandResult{3, ""};
    commands.answers["/bin/sh --user disable --now -- -x;rm.service"] = CommandResult{1, "Failed to connect to bus"};
    EXPECT_FALSE(operations.bootOut("-x;rm.service", LaunchDomain::gui(501)))
        << "a failed disable leaves the unit enabled, however inactive it is";
    commands.runs.clear();
    commands.answers["/bin/sh --user disable --now -- -x;rm.service"] = CommandResult{0, ""};
    EXPECT_TRUE(operations.bootOut("-x;rm.service", LaunchDomain::gui(501)));
    // The order matters: the unit is disabled and stopped first, and only then is its state
    // queried, so the query describes the result.
    EXPECT_EQ(commands.runs, (std::vector<std::string>{"/bin/sh --user disable --now -- -x;rm.service",
                                                       "/bin/sh --user is-active --quiet -- -x;rm.service"}));
    // Disabling succeeded, but exit 0 from is-active says the unit still runs, so the boot-out as
    // a whole has failed.
    commands.answers["/bin/sh --user is-active --quiet -- -x;rm.service"] = CommandResult{0, ""};
    EXPECT_FALSE(operations.bootOut("-x;rm.service", LaunchDomain::gui(501)));

    // Here a missing tool means failure, unlike for boot-out: without it the cache cannot have
    // been reset.
    operations.qlmanage = (tmp / "no-qlmanage").string();
    EXPECT_FALSE(operations.resetQuickLookCache());

    // Others may enter the temporary folder but not write to it. The unprivileged child below
    // needs this to reach the paths it asks about.
    fs::permissions(tmp.path(), fs::perms::all & ~fs::perms::others_write & ~fs::perms::group_write);
    tmp.makeDir("home");
    fs::permissions(tmp / "home", fs::perms::all);
    tmp.writeFile("home/mine/file", "x");
    tmp.makeDir("home/mine/folder");
    // Unlike home/mine, this folder is not opened to other users. Moving a file changes the folder
    // that holds it, so the file's own mode does not help.
    tmp.writeFile("home/closed/file", "x");
    tmp.makeDir("home/mine/readonly");
    fs::permissions(tmp / "home/mine", fs::perms::all);
    fs::permissions(tmp / "home/mine/folder", fs::perms::all);
    // Moving a folder to another parent also needs write permission on the folder itself, so this
    // one needs authorization although home/mine is writable for all.
    fs::permissions(tmp / "home/mine/readonly",
                    fs::perms::owner_read | fs::perms::owner_exec | fs::perms::others_read | fs::perms::others_exec);
    // A machine-wide entry that this process could write (as root can): still not the user's.
    tmp.writeFile("etc/xdg/autostart/tracker.desktop", "x");
    fs::permissions(tmp / "etc/xdg/autostart", fs::perms::all);
    // Root passes permission checks, so the questions are asked by an unprivileged user. Dropping
    // rights would affect the later checks, hence the child process, which hands back the first
    // wrong answer as text, or an empty string.
    std::string failure = daziru::test::runInChild([&]() -> std::string {
        if (auto error = daziru::test::becomeNobody(); !error.empty()) return error;
        if (!operations.requiresAuthorization((tmp / "home/closed/file").string())) return "file in a closed folder";
        if (operations.requiresAuthorization((tmp / "home/mine/file").string())) return "writable file";
        if (!operations.requiresAuthorization((tmp / "home/mine/readonly").string())) return "read-only folder";
        // A path that does not exist needs no authorization, so it can be reported as gone and not
        // as protected.
        if (operations.requiresAuthorization((tmp / "home/mine/nothing").string())) return "nothing there";
        if (!operations.requiresAuthorization((tmp / "etc/xdg/autostart/tracker.desktop").string()))
            return "writable machine-wide entry";
        return {};
    });
    EXPECT_EQ(failure, "");
    EXPECT_TRUE(operations.requiresAuthorization((tmp / "etc/xdg/autostart/tracker.desktop").string()))
        << "outside the home, whoever runs the program";
}

TEST(PrivacyExecutor, LivePlanOverGeneratedProfilesATraceAndAFinding) {
    TempDir tmp;
    daziru::platform::EnvironmentOverride variables{
        {{"HOME", (tmp / "home").string()}, {"XDG_DATA_HOME", (tmp / "home/.local/share").string()}}};
    PrivacyEnvironment environment = linuxEnvironment(tmp);
    // The profile gets 9 history rows and 3 cookies, which are the deleted-row counts expected in
    // the first two results.
    makeChromiumProfile(tmp / "home/.config/chromium/Default", 9, 3);
    tmp.writeFile("home/.cache/chromium/Default/Cache/Cache_Data/f_1", std::string(10000, 'c'));
    tmp.writeFile("home/.bash_history", "ls\n");
    std::string unit =
        tmp.writeFile("home/.config/systemd/user/evil.service", "[Service]\nExecStart=/tmp/x\n").string();

    StaticRunningApplicationProbe nothing({});
    DenyingAccessProbe access;
    auto browsers = BrowserPrivacyScanner(environment, nothing, access).scan({Browser::chromium});
    auto traces = TraceScanner(environment, access).scan();
    ProtectionReport protection;
    PersistenceFinding finding;
    finding.item.id = "systemd-user:" + unit;
    finding.remediation = {PrivacyOperation::moveToTrash(unit)};
    protection.findings = {finding};
    ProfileKey key{Browser::chromium, "Default"};
    auto plan = PrivacyPlanner::plan(
        browsers,
        {{key, PrivacyCategory::browsingHistory}, {key, PrivacyCategory::cookies}, {key, PrivacyCategory::cache}},
        traces, {TraceCategory::shellHistory}, protection, {finding.item.id});
    // Later checks use fixed positions in the results, up to index 5, so a wrong count must end
    // the test here.
    ASSERT_EQ(plan.actions.size(), 6u) << "history, cookies, two cache targets, the history file, the unit";

    ScriptedRunner commands;
    SystemPrivacyOperations operations(commands, environment);
    const daziru::test::MountTable mounts;
    PrivacyExecutionReport report = PrivacyExecutor(operations).execute(plan);
    EXPECT_EQ(mounts.reads(), 1) << "one look at the mount table for the whole run";
    ASSERT_EQ(report.results.size(), plan.actions.size());
    EXPECT_EQ(report.results[0].outcome, ActionOutcome::rowsDeleted(9));
    EXPECT_EQ(report.results[1].outcome, ActionOutcome::rowsDeleted(3));
    // The databases are emptied in place, not moved: their files can still be opened and their
    // tables still exist.
    EXPECT_EQ(rowCount(tmp / "home/.config/chromium/Default/History", "urls"), 0);
    EXPECT_EQ(rowCount(tmp / "home/.config/chromium/Default/History", "visits"), 0);
    EXPECT_EQ(rowCount(tmp / "home/.config/chromium/Default/Network/Cookies", "cookies"), 0);
    // When every action succeeds, the freed bytes must equal the sum of the plan's estimates. The
    // 10000-byte cache file guarantees the lower bound checked after the loop.
    std::int64_t expected = 0;
    for (std::size_t i = 0; i < report.results.size(); ++i) {
        EXPECT_TRUE(report.results[i].outcome.isSuccess()) << i;
        expected += plan.actions[i].estimatedBytes;
    }
    EXPECT_EQ(report.freedBytes(), expected);
    EXPECT_GT(report.freedBytes(), 10000);
    fs::path trash = tmp / "home/.local/share/Trash";
    // "Default" is the cache folder here, not the profile whose databases were just read in place.
    // Each trashed item needs both its file under files and its .trashinfo record under info, or a
    // file manager cannot restore it.
    for (const char* name : {"Default", "Code Cache", ".bash_history", "evil.service"}) {
        EXPECT_TRUE(fs::exists(trash / "files" / name)) << name;
        EXPECT_TRUE(fs::exists(trash / "info" / (std::string(name) + ".trashinfo"))) << name;
    }
    EXPECT_EQ(report.results[5].outcome, ActionOutcome::movedToTrash((trash / "files/evil.service").string()));
    EXPECT_FALSE(fs::exists(unit));
}

namespace {

// What lies below a folder, with the rows of every database in it, for "nothing outside changed".
std::map<std::string, std::string> stateBelow(const fs::path& folder) {
    std::map<std::string, std::string> state;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        // SQLite can create or remove these companion files when a database is merely opened, so
        // they do not count as a change.
        if (!entry.is_regular_file() || name.ends_with("-journal") || name.ends_with("-wal") || name.ends_with("-shm"))
            continue;
        // Databases are compared by their number of rows and other files by their full content. An
        // edit that keeps the row count would therefore go unnoticed in History or Cookies.
        if (name == "History") {
            state[entry.path().string()] = std::to_string(rowCount(entry.path(), "urls"));
        } else if (name == "Cookies") {
            state[entry.path().string()] = std::to_string(rowCount(entry.path(), "cookies"));
        } else {
            state[entry.path().string()] = daziru::test::readFile(entry.path());
        }
    }
    return state;
}

} // namespace

// Links or other files put in place of what the privacy scan found, before the clean: each is
// refused and reported, nothing outside the scanned places changes, and no refused step reads
// as done.
TEST(PrivacyExecutor, ActsOnlyOnWhatTheScanFound) {
    // The original stays beside the link under an ".aside" name, so the old path now leads
    // elsewhere while the scanned data still exists.
    auto swapForLink = [](const fs::path& path, const fs::path& target) {
        fs::rename(path, path.string() + ".aside");
        fs::create_symlink(target, path);
    };
    struct Case {
        const char* name;
        // Either hook may be left empty and is tested before its call. A swap before the scan
        // checks what the scan records; one after it checks what the executor compares.
        std::function<void(const fs::path&profile, const fs::path&outside)> beforeScan, afterScan;
        // Holds the last path component of each refused operation, so the three targets of a
        // profile must have different names.
        std::set<std::string> refused; // the refused targets' names; the rest succeed
    };
    const Case cases[] = {
        {"profile folder swapped for a link to a copy",
         {},
         [&](const fs::path& profile, const fs::path& outside) { swapForLink(profile, outside); },
         {"History", "Cookies", "Code Cache"}},
        {"history swapped for a link to another database",
         {},
         [&](const fs::path& profile, const fs::path& outside) {
             swapForLink(profile / "History", outside / "History");
         },
         {"History"}},
        {"history a link to another database when scanned",
         [&](const fs::path& profile, const fs::path& outside) {
             // The link is already there when the scan runs. The history action is still planned,
             // as the count of three below requires, but it must be refused when executed.
             swapForLink(profile / "History", outside / "History");
         },
         {},
         {"History"}},
        {"history replaced by another file",
         {},
         [](const fs::path& profile, const fs::path&) {
             // The copy has the same bytes, and the rename puts it under the same name. Only the
             // identity of the file differs, so comparing path or content would not notice the
             // exchange.
             fs::copy_file(profile / "History", profile / "History.copy");
             fs::rename(profile / "History.copy", profile / "History");
         },
         {"History"}},
        {"write-ahead log a link",
         {},
         [](const fs::path& profile, const fs::path& outside) {
             // SQLite finds the log by adding "-wal" to the database name, so a link there would
             // draw an outside file into the clearing although History itself is unchanged.
             fs::create_symlink(outside / "Preferences", profile / "History-wal");
         },
         {"History"}},
        {"rollback journal a link",
         {},
         [](const fs::path& profile, const fs::path& outside) {
             // SQLite looks for this file in the same way and may roll the database back from it,
             // so it has to be checked along with the database.
             fs::create_symlink(outside / "Preferences", profile / "History-journal");
         },
         {"History"}},
    };
    for (const auto& c : cases) {
        // Every case starts from a new folder, so links and renamed files from one swap cannot
        // affect the next.
        TempDir tmp;
        daziru::platform::EnvironmentOverride variables{
            {{"HOME", (tmp / "home").string()}, {"XDG_DATA_HOME", (tmp / "home/.local/share").string()}}};
        PrivacyEnvironment environment = linuxEnvironment(tmp);
        fs::path profile = tmp / "home/.config/chromium/Default";
        fs::path outside = tmp / "outside/Default";
        makeChromiumProfile(profile, 50, 5);
        // Built with the same row counts as the profile, so the outside copy cannot be told apart
        // by its amount of data.
        makeChromiumProfile(outside, 50, 5);
        if (c.beforeScan) c.beforeScan(profile, outside);
        StaticRunningApplicationProbe nothing({});
        DenyingAccessProbe access;
        auto browsers = BrowserPrivacyScanner(environment, nothing, access).scan({Browser::chromium});
        ProfileKey key{Browser::chromium, "Default"};
        auto plan = PrivacyPlanner::plan(
            browsers,
            {{key, PrivacyCategory::browsingHistory}, {key, PrivacyCategory::cookies}, {key, PrivacyCategory::cache}},
            {}, {}, std::nullopt, {});
        ASSERT_EQ(plan.actions.size(), 3u) << c.name;
        // Taken before the later swap and the run. The swaps only rename and link on the profile's
        // side, so any difference found afterwards comes from the run.
        auto before = stateBelow(tmp / "outside");
        if (c.afterScan) c.afterScan(profile, outside);

        ScriptedRunner commands;
        SystemPrivacyOperations operations(commands, environment);
        PrivacyExecutionReport report = PrivacyExecutor(operations).execute(plan);
        ASSERT_EQ(report.results.size(), 3u) << c.name;
        // Checks both directions: the named targets must be refused and the others must succeed,
        // so a refused History does not hold up Cookies or Code Cache.
        for (const ActionResult& result : report.results) {
            std::string name = fs::path(result.action.operation.url).filename().string();
            bool refused = c.refused.count(name) > 0;
            EXPECT_EQ(result.outcome.isSuccess(), !refused) << c.name << ": " << name;
            // A folder that now leads out of the home is also no longer the user's to change.
            if (refused) {
                // Only these two kinds are accepted. Reporting alreadyGone would make a refused
                // step look finished, since that outcome counts as success.
                EXPECT_TRUE(result.outcome.kind == OK::failed || result.outcome.kind == OK::needsAuthorization)
                    << c.name << ": " << name;
            }
        }
        EXPECT_EQ(stateBelow(tmp / "outside"), before) << c.name;
    }
}
