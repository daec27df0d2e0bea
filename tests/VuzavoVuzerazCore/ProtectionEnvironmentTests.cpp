/*
 * Checks how the Protection module meets the machine, both through a fixture home and for real.
 * Under a fixture home, facts from JSON answer questions about signatures, commands and running
 * apps, while file operations act on real files below that home. Launch hooks come from
 * environment variables and are played by a scripted run over the model, on a test clock that
 * moves only when a test advances it. The last test signals real child processes but still waits
 * on the test clock. Homes must be set up before the environment or rig is made, since both read
 * what the home provides.
 */
#include "VuzavoVuzeraz/Protection/LiveBrowserQuitter.h"
#include "VuzavoVuzeraz/Protection/ProtectionFixtures.h"
#include "tests/Support/ChildProcess.h"
#include "tests/VuzavoVuzerazCore/ProtectionHome.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vuzavo::test {
namespace {

using namespace daziru::privacy;
using Signer = SignatureAssessment::Signer;

// One bad field rejects the whole document, so a typo in a fixture cannot leave half of its facts
// in force. Absent sections and unknown keys such as "extra" are accepted. The status 4294967296
// is 2^32, one more than 32 bits can hold, and is refused rather than wrapped to 0.
TEST(ProtectionFixtureFacts, AreReadAllOrNothing) {
    struct Case {
        const char* json;
        bool decodes;
    } cases[] = {
        {R"({})", true},
        {R"({"running": ["com.google.Chrome"]})", true},
        {R"({"signatures": {"a": {"signer": "adHoc", "team": "T"}}, "commands": {"/x": {"status": 1, "output": "o"}}, "extra": 1})",
         true},
        {R"({"signatures": {"a": {"team": "T"}}})", false},                       // signer missing
        {R"({"running": "com.google.Chrome"})", false},                           // wrong type
        {R"({"commands": {"/x": {"status": 4294967296, "output": ""}}})", false}, // beyond 32 bits
        {R"({"signatures": {"a": {"signer": "developerID", "notarized": "yes"}}})", false},
        {R"([1, 2])", false},
        {R"({"running": [)", false},
    };
    for (const Case& c : cases) EXPECT_EQ(ProtectionFixtureFacts::decode(c.json).has_value(), c.decodes) << c.json;
}

TEST(ProtectionFixtureProbes, AnswerFromTheFactsAndTheFixtureHome) {
    ProtectionHome home(Vars{{"DAZIRU_TEST_FDA", "missing"}});
    home.program("bin/signed");
    home.program("bin/broken");
    home.program("bin/odd");
    home.program("bin/dev");
    fs::create_symlink(home.home() / "bin/signed", home.home() / "link");
    fs::create_directories(home.home() / "Library/Safari");
    // Shares the text prefix "Library/Safari" with the protected folder but is a different folder,
    // so it shows that denial goes by whole path components.
    fs::create_directories(home.home() / "Library/SafariOther");
    home.facts(R"({"running": ["org.mozilla.firefox"],
                   "signatures": {"bin/signed": {"signer": "apple"}, "bin/broken": {"signer": "invalid"},
                                  "bin/odd": {"signer": "Invalid"}, "bin/dev": {"signer": "developerID", "team": "T1"}},
                   "commands": {"/usr/bin/tool -a": {"status": 0, "output": "full"}, "/usr/bin/tool": {"status": 2, "output": "alone"}}})");
    ProtectionEnvironment environment = ProtectionEnvironment::make();
    ASSERT_TRUE(environment.fixture);
    EXPECT_EQ(environment.running->runningBundleIdentifiers(), std::set<std::string>{"org.mozilla.firefox"});
    EXPECT_EQ(environment.privacy.userID, 501u);

    const auto& signatures = *environment.signatures;
    std::string h = home.str();
    EXPECT_EQ(signatures.assess(h + "/link").signer.kind, Signer::Kind::apple); // by its real path
    // The fact "invalid" carries no code of its own; the probe supplies -67061.
    EXPECT_EQ(signatures.assess(h + "/bin/broken").signer, Signer::invalid(-67061));
    // Signer names are case-sensitive: "Invalid" still decodes, but counts as unsigned instead of
    // as a broken signature.
    EXPECT_EQ(signatures.assess(h + "/bin/odd").signer.kind, Signer::Kind::unsigned_);
    SignatureAssessment developer = signatures.assess(h + "/bin/dev");
    // The team from the facts lands in teamIdentifier, not in the signer, whose own value stays
    // empty.
    EXPECT_EQ(developer.signer, Signer::developerID(std::nullopt));
    EXPECT_EQ(developer.teamIdentifier, "T1");

    // The full command line is looked up first, then the program alone. "-a" has its own entry and
    // gives "full"; "-b" has none and falls back to "alone"; a program with no entry gives no
    // result at all.
    EXPECT_EQ(environment.commands->run("/usr/bin/tool", {"-a"})->output, "full");
    EXPECT_EQ(environment.commands->run("/usr/bin/tool", {"-b"})->output, "alone");
    EXPECT_FALSE(environment.commands->run("/usr/bin/other", {}));

    const auto& access = *environment.access;
    EXPECT_EQ(access.access(h + "/Library/Safari"), AccessState::denied);
    EXPECT_EQ(access.access(h + "/Library/SafariOther"), AccessState::readable);
    // A path that does not exist is reported as missing even while full disk access is withheld,
    // so a caller can tell absent data from refused data.
    EXPECT_EQ(access.access(h + "/Library/Containers/com.apple.Safari"), AccessState::missing);
}

TEST(ProtectionFixtureOperations, RefuseWhatLeadsOutOfTheFixtureHome) {
    daziru::test::TempDir outside;
    ProtectionHome home;
    std::ofstream(outside / "real.txt") << "keep";
    daziru::privacy::test::makeDatabase(outside / "History", "CREATE TABLE urls(id INTEGER PRIMARY KEY, url TEXT);"
                                                             "CREATE TABLE visits(id INTEGER, url INTEGER);"
                                                             "INSERT INTO urls(url) VALUES('x');");
    fs::create_directories(home.home() / "Library");
    // The folder itself is the link here, while the database below is linked directly. The paths
    // look as if they lie inside the home, so a check of the path text alone would let both
    // through.
    fs::create_directory_symlink(outside.path(), home.home() / "Library/Caches");
    fs::create_symlink(outside / "History", home.home() / "History");
    ProtectionEnvironment environment = ProtectionEnvironment::make();
    const PrivacyOperations& operations = *environment.operations;

    auto moved = operations.moveToTrash(home.str() + "/Library/Caches/real.txt", std::nullopt);
    ASSERT_FALSE(moved.has_value());
    EXPECT_EQ(moved.error().code, 13);
    EXPECT_TRUE(fs::exists(outside / "real.txt"));
    EXPECT_THROW(operations.clearRows(home.str() + "/History", DatabaseClearRecipe::chromiumHistory, std::nullopt),
                 DatabaseError);
    // The single row inserted above is still there, so the refusal came before any delete reached
    // the linked database.
    EXPECT_EQ(daziru::privacy::test::rowCount(outside / "History", "urls"), 1);

    // The executor turns both into failures and the run goes on.
    PrivacyCleanupPlan plan;
    plan.actions.push_back({ActionOrigin::persistence("a"),
                            PrivacyOperation::moveToTrash(home.str() + "/Library/Caches/real.txt"),
                            {},
                            0});
    plan.actions.push_back(
        {ActionOrigin::persistence("b"),
         PrivacyOperation::clearDatabaseRows(home.str() + "/History", DatabaseClearRecipe::chromiumHistory),
         {},
         0});
    // A refused move comes back as an error value and a refused clear as an exception. The
    // executor has to turn both into results, in plan order, and the second action must still run
    // after the first has failed.
    auto report = PrivacyExecutor(operations).execute(plan);
    EXPECT_EQ(report.results[0].outcome, ActionOutcome::failed({ActionFailure::Kind::trashFailed, 13}));
    EXPECT_EQ(report.results[1].outcome.kind, ActionOutcome::Kind::failed);
    EXPECT_EQ(report.results[1].outcome.failure.kind, ActionFailure::Kind::databaseFailed);

    // Inside, the move is real.
    home.program("Library/Old/item");
    auto inside = operations.moveToTrash(home.str() + "/Library/Old/item", std::nullopt);
    ASSERT_TRUE(inside.has_value());
    // Only the last path component is kept in the trash: Library/Old/item becomes .Trash/item.
    EXPECT_EQ(*inside.value(), home.str() + "/.Trash/item");
    daziru::platform::LogCapture log;
    // Both calls report success without running anything. The launchd label is logged with its
    // domain, as gui/501/com.a, while the systemd unit is logged by name alone.
    EXPECT_TRUE(operations.bootOut("com.a", LaunchDomain::gui(501)));
    EXPECT_TRUE(operations.bootOut("cache-refresh.service", LaunchDomain::gui(1000)));
    EXPECT_TRUE(operations.resetQuickLookCache()); // no cache folder: true, logged only
    EXPECT_EQ(log.lines(),
              (std::vector<std::string>{
                  "protection: launchctl bootout (fixture, not executed) gui/501/com.a",
                  "protection: systemctl --user disable --now (fixture, not executed) cache-refresh.service",
                  "protection: qlmanage -r cache (fixture, not executed)"}));
}

TEST(ProtectionHooks, TabDelayFallsBackForWhatIsNotASmallNumber) {
    struct Case {
        std::optional<std::string> value;
        double seconds;
    } cases[] = {{std::nullopt, 0.5}, {"", 0.5},   {"abc", 0.5}, {"1.25", 1.25}, {"0", 0},   {"nan", 0.5},
                 {"inf", 0.5},        {"-1", 0.5}, {"61", 0.5},  {"1e300", 0.5}, {"2x", 0.5}};
    // tabDelayOf gives no value for text it refuses, and the caller supplies the 0.5 default. Zero
    // is a valid delay, 61 is already too long, and the whole text must be a number, so "2x" is
    // refused rather than read as 2.
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(c.value ? ProtectionHooks::tabDelayOf(*c.value).value_or(0.5) : 0.5, c.seconds)
            << c.value.value_or("none");
}

TEST(ProtectionHooks, LaunchHooksRunOnceAfterTheFirstSpokenScan) {
    struct Case {
        std::map<std::string, std::string> variables;
        std::function<void(ProtectionRig&)> check;
    };
    std::vector<Case> cases = {
        {{{"DAZIRU_PROTECTION_TAB", "malware"}, {"DAZIRU_PROTECTION_TAB_DELAY", "2"}},
         [](ProtectionRig& rig) {
             // With a delay of 2 seconds the tab must not have changed at 1.9 and must have
             // changed at 2.1.
             rig.scheduler.advance(1.9);
             EXPECT_EQ(rig.model->tab(), ProtectionTab::privacy);
             rig.scheduler.advance(0.2);
             EXPECT_EQ(rig.model->tab(), ProtectionTab::malware);
         }},
        {{{"DAZIRU_PROTECTION_TAB", "privacy"}},
         [](ProtectionRig& rig) { EXPECT_EQ(rig.scheduler.pendingTimers(), 0u); }},
        {{{"DAZIRU_PROTECTION_SECTION", "traces"}},
         [](ProtectionRig& rig) {
             rig.scheduler.advance(0.6);
             EXPECT_EQ(rig.model->scrollTarget(), "traces");
         }},
        {{{"DAZIRU_PROTECTION_SELECT", "none"}},
         [](ProtectionRig& rig) {
             // The clock is not advanced here: the selection hook has already taken effect when
             // the scan finishes, unlike the tab hook, which waits on a timer.
             EXPECT_TRUE(rig.model->selection().categories().empty());
             EXPECT_TRUE(rig.model->selection().traces().empty());
             EXPECT_TRUE(rig.model->selection().findings().empty());
         }},
        {{{"DAZIRU_PROTECTION_SELECT", "all"}},
         [](ProtectionRig& rig) {
             EXPECT_EQ(rig.model->selection().categories(), rig.model->selectableCategories());
             EXPECT_EQ(rig.model->selection().traces().size(), 2u);
         }},
        {{{"DAZIRU_PROTECTION_ACTION", "quit:Chrome"}},
         [](ProtectionRig& rig) {
             rig.scheduler.advance(1.6);
             EXPECT_TRUE(rig.model->quitting().empty());
         }},
        {{{"DAZIRU_PROTECTION_ACTION", "clean"}},
         [](ProtectionRig& rig) {
             // Planning needs worker results as well as time, so the clock moves in small steps
             // until a job is pending. The hook stops at that pending job.
             rig.advanceUntil([&] { return rig.model->pending().has_value(); });
             EXPECT_EQ(rig.model->pending()->job, ProtectionJob::privacy);
         }},
    };
    for (Case& c : cases) {
        // The home has to come before the rig, because the rig reads the launch hooks while it is
        // being constructed.
        ProtectionHome home(c.variables);
        home.chrome();
        home.thumbnails();
        home.shellHistory();
        ProtectionRig rig;
        rig.scan(true);
        c.check(rig);
        // A rescan applies nothing again.
        auto tab = rig.model->tab();
        rig.model->cancel();
        rig.scan(true);
        EXPECT_EQ(rig.model->tab(), tab);
    }
}

TEST(ProtectionHooks, WithoutAFixtureHomeTheActionOnlyWritesItsLine) {
    LiveHome home(Vars{{"DAZIRU_PROTECTION_ACTION", "clean"}, {"XDG_CACHE_HOME", "/nonexistent-cache"}});
    // The hook is refused for want of a fixture home; what is scanned is an empty stand-in
    // machine below the home, so this machine's autostart entries and processes stay out.
    ProtectionRig rig(ProtectionEnvironment::linuxLayoutAt(home.str()));
    rig.scan(true);
    EXPECT_TRUE(rig.logged("test: DAZIRU_PROTECTION_ACTION ignored, it only works together with DAZIRU_HOME"));
    // A refused action must not leave a timer behind that could start it later.
    EXPECT_EQ(rig.scheduler.pendingTimers(), 0u);
}

// A child that ends on SIGTERM, and one that ignores it.
pid_t child(bool ignoreTerm) {
    // The child never leaves the loop below, so it cannot return into the test program and run the
    // remaining tests a second time. The caller owns the returned pid and has to reap it.
    pid_t pid = ::fork();
    if (pid == 0) {
        if (ignoreTerm) ::signal(SIGTERM, SIG_IGN);
        for (;;) ::pause();
    }
    return pid;
}

TEST(LiveBrowserQuitter, TerminatesByProcessDescriptorAndGivesUpAfterFortyWaits) {
    TestScheduler scheduler;
    // The quitter is not handed a scheduler; this override is what puts its waits on the test
    // clock.
    MainSchedulerOverride main(scheduler);

    std::optional<bool> none;
    LiveBrowserQuitter([](const std::vector<std::string>&) {
        return std::vector<pid_t>{};
    }).quit({"com.google.Chrome"}, [&](bool closed) { none = closed; });
    EXPECT_EQ(none, true); // nothing running: at once

    pid_t polite = child(false);
    pid_t stubborn = child(true);
    ::usleep(50'000); // let the children install their handlers
    std::optional<bool> first;
    LiveBrowserQuitter([&](const std::vector<std::string>&) {
        return std::vector<pid_t>{polite};
    }).quit({"x"}, [&](bool closed) { first = closed; });
    int status = 0;
    // The signal takes real time to act, which the test clock does not measure. Blocking here
    // makes sure the child has ended before the clock moves to the next check.
    ASSERT_EQ(::waitpid(polite, &status, 0), polite);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
    scheduler.advance(0.25);
    EXPECT_EQ(first, true);

    std::optional<bool> second;
    LiveBrowserQuitter([&](const std::vector<std::string>&) {
        return std::vector<pid_t>{stubborn};
    }).quit({"x"}, [&](bool closed) { second = closed; });
    // Forty waits of 0.25 seconds make 10 seconds. At 9.9 only 39 have passed (9.75), so there is
    // no answer yet; the last 0.1 completes the fortieth.
    scheduler.advance(9.9);
    EXPECT_FALSE(second.has_value());
    scheduler.advance(0.1);
    EXPECT_EQ(second, false);
    // Signal 0 delivers nothing and only asks whether the process exists. As this child ignores
    // SIGTERM, the test has to end it with SIGKILL itself.
    EXPECT_EQ(::kill(stubborn, 0), 0); // never killed
    ::kill(stubborn, SIGKILL);
    ::waitpid(stubborn, &status, 0);
}

} // namespace
} // namespace vuzavo::test
