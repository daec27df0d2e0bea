/*
 * Runs uninstall plans through the executor and checks each item's outcome together with the calls
 * made on the way. The rules are tested against recorded operations, which answer from tables; the
 * last tests use the real operations, with shell scripts as the launchd tool and a child process
 * that gives up its rights. A run settles whether the application may be touched and has quit,
 * moves the bundle, then takes the leftovers in plan order. Trouble before the leftovers keeps
 * them from being touched, whereas trouble with one leftover does not stop the next.
 */
#include "DaziruPlatform/Environment.h"
#include "DaziruPlatform/FileSystem.h"
#include "DaziruUninstall/MoveBlock.h"
#include "DaziruUninstall/UninstallExecutor.h"
#include "tests/Support/ChildProcess.h"
#include "tests/Support/MountTable.h"
#include "tests/Support/TempDir.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <set>

using namespace daziru::uninstall;
using daziru::test::TempDir;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Answers from tables and records every call; nothing touches the disk.
class RecordingOperations final : public FileOperations {
public:
    // A quit request does not take an identifier out of this set, so a test that wants the
    // application gone clears it itself.
    std::set<std::string> running;
    TerminationOutcome terminationAnswer = TerminationOutcome::terminated;
    bool bootOutAnswer = true;
    std::set<std::string> existing;
    std::set<std::string> locked;
    std::map<std::string, int> trashErrors;
    std::set<std::string> noFreeName; // the Trash has no name left for these
    // One line per call in the order they came, with the verb first. The tests compare whole
    // lines, look for a prefix such as "trash " or count the lines, so the wording is part of what
    // they rely on.
    std::vector<std::string> calls;

    bool isApplicationRunning(const std::string& id) override {
        calls.push_back("running " + id);
        return running.contains(id);
    }
    TerminationOutcome terminateApplication(const std::string& id, std::chrono::milliseconds timeout) override {
        calls.push_back("quit " + id + " " + std::to_string(timeout.count()));
        return terminationAnswer;
    }
    bool bootOut(const LaunchJob& job) override {
        calls.push_back("bootout " + job.domain.target() + "/" + job.label);
        return bootOutAnswer;
    }
    bool itemExists(const std::string& path) override {
        calls.push_back("exists " + path);
        return existing.contains(path);
    }
    bool requiresAuthorization(const std::string& path) override {
        calls.push_back("auth " + path);
        return locked.contains(path);
    }
    daziru::platform::Expected<std::optional<std::string>, daziru::uninstall::TrashMoveError>
    moveToTrash(const daziru::platform::PinnedItem& item) override {
        const std::string& path = item.path;
        // Recorded before the tables are asked, so a refused move leaves its line too. A path in
        // both tables gets the plain error.
        calls.push_back("trash " + path);
        if (auto error = trashErrors.find(path); error != trashErrors.end()) {
            return daziru::platform::unexpected(std::error_code(error->second, std::generic_category()));
        }
        if (noFreeName.contains(path)) {
            // The message and the flag set this apart from a plain error: the executor reports it
            // as noFreeTrashName with this text, not as trashFailed.
            return daziru::platform::unexpected(
                TrashMoveError(std::error_code(EIO, std::generic_category()), "no free name for " + path, true));
        }
        // Nothing is moved and the path stays in the table, so a later run in the same test finds
        // the item again.
        return std::optional<std::string>("/Trash/" + fs::path(path).filename().string());
    }
    ToolRun runTool(const std::vector<std::string>& arguments) override {
        std::string line = "tool";
        for (const auto& argument : arguments) line += " " + argument;
        calls.push_back(line);
        return {true, 0, 0, {}};
    }

    bool touched(const std::string& path) const {
        for (const auto& call : calls) {
            // The space makes the match start at a whole argument; without it "trash /x/a/b" would
            // count as touching "/a/b".
            if (call.ends_with(" " + path)) return true;
        }
        return false;
    }
};

// One temporary home with its search roots and the recorder. The recorder is shared with the
// executor that run() makes, so its tables can be filled before a run and its calls read
// afterwards, even through const methods.
struct Fixture {
    TempDir temp;
    SearchRoots roots;
    std::shared_ptr<RecordingOperations> operations = std::make_shared<RecordingOperations>();

    Fixture() {
        roots = SearchRoots::fixture(temp.str());
        // The fixture roots name no per-user temporary folder, so one is added here to test that
        // place as well.
        roots.darwinUserDirectories = {(temp / "var/T").string()};
    }
    std::string at(const std::string& relative) const { return (temp / relative).string(); }
    // The operations are recorded, yet the executor reaches each item on disk before handing it over.
    void exist(const std::set<std::string>& paths) const {
        // Replaces the earlier set instead of adding to it, though files written before stay on
        // disk.
        operations->existing = paths;
        for (const auto& path : paths) {
            if (!path.starts_with(temp.str())) continue;
            fs::create_directories(fs::path(path).parent_path());
            // A plain file of one byte is enough, even for the bundle: the sizes in a report come
            // from the plan, not from the disk.
            std::ofstream(path) << "x";
        }
    }
    UninstallReport run(const UninstallPlan& plan, std::chrono::milliseconds timeout = 10s) const {
        return UninstallExecutor(operations, timeout, roots).execute(plan);
    }
    Leftover item(const std::string& relative, LeftoverKind kind = LeftoverKind::cache, std::int64_t size = 1) const {
        Leftover leftover;
        // A path starting with "Library/" is placed in the temporary home. Other text is kept
        // exactly as given, which lets a test pass absolute, relative or empty paths.
        leftover.url = relative.starts_with("Library/") ? at(relative) : relative;
        leftover.kind = kind;
        leftover.sizeOnDisk = size;
        leftover.confidence = MatchConfidence::exact;
        return leftover;
    }
    // Without an identifier there is nothing to ask the running check by, so tests about paths
    // pass nullopt to keep those calls out of the record.
    InstalledApp app(std::optional<std::string> identifier = "com.maker.Editor") const {
        InstalledApp value;
        value.url = at("Applications/Editor.app");
        value.name = "Editor";
        value.bundleIdentifier = std::move(identifier);
        value.sizeOnDisk = 500;
        return value;
    }
};

std::vector<ItemOutcome> outcomes(const UninstallReport& report) {
    std::vector<ItemOutcome> values;
    for (const auto& item : report.items) values.push_back(item.outcome);
    return values;
}

} // namespace

TEST(UninstallExecutor, ProtectedApplicationsAreNeverTouched) {
    Fixture f;
    for (auto protect : {&InstalledApp::isSelf, &InstalledApp::isAppleSystemApp}) {
        for (auto mode : kAllUninstallModes) {
            InstalledApp app = f.app();
            app.*protect = true;
            // Marked as running, so that a quit attempt would have something to find; still the
            // termination stays unset and the record empty.
            f.operations->running = {"com.maker.Editor"};
            const UninstallPlan plan{mode, app, {f.item("Library/Caches/com.maker.Editor", LeftoverKind::cache, 7)}};
            const auto report = f.run(plan);
            EXPECT_FALSE(report.termination);
            // An uninstall reports the bundle and the leftover, the other modes just the leftover.
            // Skipped items stay in the report with their sizes.
            ASSERT_EQ(report.items.size(), mode == UninstallPlan::Mode::uninstall ? 2u : 1u);
            for (const auto& item : report.items)
                EXPECT_EQ(item.outcome, ItemOutcome::skipped(SkipReason::protectedApp));
            EXPECT_EQ(report.items.back().size, 7);
            if (mode == UninstallPlan::Mode::uninstall) {
                EXPECT_TRUE(report.items.front().isAppBundle());
                EXPECT_EQ(report.items.front().size, 500);
            }
        }
    }
    EXPECT_TRUE(f.operations->calls.empty());
}

TEST(UninstallExecutor, QuittingTheApplication) {
    Fixture f;
    const std::string cache = f.at("Library/Caches/com.maker.Editor");
    f.exist({cache, f.at("Applications/Editor.app")});

    // Running and quits: the run proceeds, the bundle comes first.
    f.operations->running = {"com.maker.Editor"};
    auto report = f.run(UninstallPlan::uninstall(f.app(), {f.item("Library/Caches/com.maker.Editor")}), 2500ms);
    EXPECT_EQ(report.termination, TerminationOutcome::terminated);
    // The first call is the running check, so the quit request is the second, and the timeout of
    // 2500 ms is passed on unchanged.
    EXPECT_EQ(f.operations->calls.at(1), "quit com.maker.Editor 2500");
    ASSERT_EQ(report.items.size(), 2u);
    EXPECT_EQ(report.items.front().url, f.at("Applications/Editor.app"));
    EXPECT_EQ(report.items.front().outcome, ItemOutcome::movedToTrash("/Trash/Editor.app"));

    // Refuses to quit: everything skipped, nothing looked at.
    f.operations->calls.clear();
    f.operations->terminationAnswer = TerminationOutcome::refused;
    report = f.run(UninstallPlan::uninstall(f.app(), {f.item("Library/Caches/com.maker.Editor")}));
    EXPECT_EQ(report.termination, TerminationOutcome::refused);
    EXPECT_EQ(outcomes(report), std::vector<ItemOutcome>(2, ItemOutcome::skipped(SkipReason::appStillRunning)));
    EXPECT_EQ(f.operations->calls.size(), 2u) << "only the running check and the quit request";

    // A reset quits too but keeps the bundle.
    f.operations->terminationAnswer = TerminationOutcome::terminated;
    report = f.run(UninstallPlan::reset(f.app(), {f.item("Library/Caches/com.maker.Editor")}));
    EXPECT_EQ(report.termination, TerminationOutcome::terminated);
    ASSERT_EQ(report.items.size(), 1u);
    EXPECT_FALSE(report.items[0].isAppBundle());

    // Not running, or no identifier to ask by.
    f.operations->running.clear();
    // Here the check is made and finds nothing, whereas the next run has no identifier and makes
    // no call. Both report notRunning.
    EXPECT_EQ(f.run(UninstallPlan::reset(f.app(), {})).termination, TerminationOutcome::notRunning);
    f.operations->calls.clear();
    EXPECT_EQ(f.run(UninstallPlan::reset(f.app(std::nullopt), {})).termination, TerminationOutcome::notRunning);
    EXPECT_TRUE(f.operations->calls.empty());

    // Orphans: no application, no termination, no bundle item.
    report = f.run(UninstallPlan::orphanCleanup({{"com.gone", {f.item("Library/Caches/com.maker.Editor")}}}));
    EXPECT_FALSE(report.termination);
    ASSERT_EQ(report.items.size(), 1u);
    EXPECT_EQ(report.items[0].outcome, ItemOutcome::movedToTrash("/Trash/com.maker.Editor"));
}

// The rows go from the kind of the item through its existence, the rights and the launch job to
// the move itself. The receipt does not exist and still needs authorization, which shows that its
// kind is judged before its existence.
TEST(UninstallExecutor, EachLeftoverFollowsTheFirstRuleThatApplies) {
    // The last value says whether the job was loaded when the leftover was found. Together with
    // the domain it decides whether a bootout is tried: yes for guiLoaded, no for systemLoaded and
    // guiIdle.
    const LaunchJob guiLoaded{"com.maker.editor.agent", LaunchDomain::gui(501), true};
    const LaunchJob systemLoaded{"com.maker.editor.daemon", LaunchDomain::system(), true};
    const LaunchJob guiIdle{"com.maker.editor.agent", LaunchDomain::gui(501), false};
    struct Case {
        const char* name;
        LeftoverKind kind;
        bool exists;
        // Written into the leftover itself, in contrast to lockedNow, which the operations answer
        // during the run. Either one alone is enough for needsAuthorization.
        bool requiresAdminWhenFound;
        bool lockedNow;
        std::optional<LaunchJob> job;
        // The recorder's answer to a bootout. The row with the idle job sets it to false and still
        // expects the move, which shows that the answer is not asked for.
        bool bootOutAnswer;
        std::optional<int> trashError;
        ItemOutcome expected;
        bool bootedOut;
    };
    const Case cases[] = {
        {"receipt, even when gone",
         LeftoverKind::packageReceipt,
         false,
         false,
         false,
         {},
         true,
         {},
         ItemOutcome::needsAuthorization(),
         false},
        {"gone before the run",
         LeftoverKind::cache,
         false,
         false,
         false,
         {},
         true,
         {},
         ItemOutcome::alreadyGone(),
         false},
        {"admin when found, writable now",
         LeftoverKind::cache,
         true,
         true,
         false,
         {},
         true,
         {},
         ItemOutcome::needsAuthorization(),
         false},
        {"admin now", LeftoverKind::cache, true, false, true, {}, true, {}, ItemOutcome::needsAuthorization(), false},
        {"system job loaded",
         LeftoverKind::launchDaemon,
         true,
         false,
         false,
         systemLoaded,
         true,
         {},
         ItemOutcome::needsAuthorization(),
         false},
        {"user job stays loaded",
         LeftoverKind::launchAgent,
         true,
         false,
         false,
         guiLoaded,
         false,
         {},
         ItemOutcome::failedWith(RemovalFailure::launchJobStillLoaded()),
         true},
        {"user job unloaded",
         LeftoverKind::launchAgent,
         true,
         false,
         false,
         guiLoaded,
         true,
         {},
         ItemOutcome::movedToTrash("/Trash/item"),
         true},
        {"job not loaded when found",
         LeftoverKind::launchAgent,
         true,
         false,
         false,
         guiIdle,
         false,
         {},
         ItemOutcome::movedToTrash("/Trash/item"),
         false},
        {"trash fails",
         LeftoverKind::cache,
         true,
         false,
         false,
         {},
         true,
         13,
         ItemOutcome::failedWith(RemovalFailure::trashFailed(13)),
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh fixture for each row, so that tables, files and calls from one row cannot reach
        // the next.
        Fixture f;
        Leftover leftover = f.item("Library/LaunchAgents/item", c.kind);
        leftover.requiresAdmin = c.requiresAdminWhenFound;
        leftover.launchJob = c.job;
        if (c.exists) f.exist({leftover.url});
        if (c.lockedNow) f.operations->locked = {leftover.url};
        if (c.trashError) f.operations->trashErrors[leftover.url] = *c.trashError;
        f.operations->bootOutAnswer = c.bootOutAnswer;

        const auto report = f.run(UninstallPlan::orphanCleanup({{"com.maker.editor", {leftover}}}));
        ASSERT_EQ(report.items.size(), 1u);
        EXPECT_EQ(report.items[0].outcome, c.expected);
        EXPECT_EQ(report.items[0].kind, c.kind);
        const bool bootedOut = std::any_of(f.operations->calls.begin(), f.operations->calls.end(),
                                           [](const std::string& call) { return call.starts_with("bootout "); });
        EXPECT_EQ(bootedOut, c.bootedOut);
        const bool trashed = std::any_of(f.operations->calls.begin(), f.operations->calls.end(),
                                         [](const std::string& call) { return call.starts_with("trash "); });
        // A move is tried when it is expected to succeed or set up to fail with an error; the
        // other rows must stop before it.
        EXPECT_EQ(trashed, c.expected.kind == ItemOutcome::Kind::movedToTrash || c.trashError.has_value());
    }
}

TEST(UninstallExecutor, RemovesOnlyInsideThePlacesTheRootsAllow) {
    Fixture f;
    f.temp.makeDir("Library/Caches/com.maker.editor");
    f.temp.makeDir("Documents/keep");
    f.temp.makeDir("Applications");
    // Both links lie in an allowed folder and point into Documents. Escape is used as a folder on
    // the way to an item and so leads outside, while LinkItem is the item itself and is judged by
    // where the link lies.
    fs::create_symlink(f.temp / "Documents", f.temp / "Library/Caches/Escape");
    fs::create_symlink(f.temp / "Documents/keep", f.temp / "Library/Caches/LinkItem");
    const std::string system = f.at(".daziru-fixture/system");

    struct Case {
        std::string url;
        LeftoverKind kind;
        bool allowed;
    };
    // The kind can widen the allowed places: Applications/Helper.app is refused as a cache and
    // accepted as a packagePayload. Folders that hold items, such as Library/Caches, var/T or
    // usr/local/bin, are refused themselves, and a trailing slash on Library/Caches does not
    // change that.
    const Case leftovers[] = {
        {f.at("Library/Caches/com.maker.editor"), LeftoverKind::cache, true},
        {f.at("Library/Caches/com.maker.editor/"), LeftoverKind::cache, true},
        {f.at("Library/Caches/LinkItem"), LeftoverKind::cache, true}, // the link goes, not its target
        {system + "/Library/Application Support/Maker", LeftoverKind::applicationSupport, true},
        {f.at("var/T/com.maker.editor"), LeftoverKind::temporaryFiles, true},
        {f.at("Library/Caches"), LeftoverKind::cache, false},
        {f.at("Library/Caches/"), LeftoverKind::cache, false},
        {f.at("Library"), LeftoverKind::cache, false},
        {f.temp.str(), LeftoverKind::cache, false},
        {"/", LeftoverKind::cache, false},
        {"", LeftoverKind::cache, false},
        {"Caches/com.maker.editor", LeftoverKind::cache, false}, // relative
        {f.at("Library/Caches/../../Documents/keep"), LeftoverKind::cache, false},
        {f.at("Library/Caches/com.maker.editor/.."), LeftoverKind::cache, false},
        {f.at("Library/Caches/Escape/keep"), LeftoverKind::cache, false},
        {f.at("Library2/item"), LeftoverKind::cache, false}, // a prefix, not a folder
        {f.at("var/T"), LeftoverKind::temporaryFiles, false},
        {f.at("Applications/Helper.app"), LeftoverKind::cache, false},
        {f.at("Applications/Helper.app"), LeftoverKind::packagePayload, true},
        {system + "/usr/local/bin/editor-cli", LeftoverKind::packagePayload, true},
        {system + "/usr/local/bin", LeftoverKind::packagePayload, false},
        {system + "/System/Library/Caches/x", LeftoverKind::cache, false},
        {"/etc/passwd", LeftoverKind::packagePayload, false},
    };
    for (const auto& c : leftovers) {
        SCOPED_TRACE(c.url + " " + std::string(rawValue(c.kind)));
        f.operations->calls.clear();
        // With nothing in the table an allowed path ends as alreadyGone, even one that was made on
        // disk above. That outcome therefore means that the path passed the check, and nothing is
        // moved.
        f.operations->existing.clear();
        Leftover leftover = f.item(c.url, c.kind);
        const auto report = f.run(UninstallPlan::orphanCleanup({{"com.maker.editor", {leftover}}}));
        ASSERT_EQ(report.items.size(), 1u);
        EXPECT_EQ(report.items[0].url, c.url);
        if (c.allowed) {
            EXPECT_EQ(report.items[0].outcome, ItemOutcome::alreadyGone());
        } else {
            EXPECT_EQ(report.items[0].outcome, ItemOutcome::skipped(SkipReason::outsideAllowedPlaces));
            // A refused path is settled before the operations are asked anything, even whether the
            // item exists.
            EXPECT_TRUE(f.operations->calls.empty());
        }
    }

    // The bundle must lie below an application folder and outside the system's tree.
    const std::pair<std::string, bool> bundles[] = {
        {f.at("Applications/Editor.app"), true},
        {f.at("Applications/Tools/Editor.app"), true},
        {f.at("Applications"), false},
        {f.at("Library/Editor.app"), false},
        {system + "/System/Applications/Notes.app", false},
    };
    // The last bundle lies in a folder that the fixture roots list among the application
    // directories; the system roots win over that list.
    for (const auto& [url, allowed] : bundles) {
        SCOPED_TRACE(url);
        InstalledApp app = f.app(std::nullopt);
        app.url = url;
        const auto report = f.run(UninstallPlan::uninstall(app, {}));
        ASSERT_EQ(report.items.size(), 1u);
        EXPECT_EQ(report.items[0].outcome,
                  allowed ? ItemOutcome::alreadyGone() : ItemOutcome::skipped(SkipReason::outsideAllowedPlaces));
    }
}

TEST(UninstallExecutor, AFailureDoesNotStopTheRun) {
    Fixture f;
    const auto first = f.item("Library/Caches/first", LeftoverKind::cache, 10);
    const auto second = f.item("Library/Logs/second", LeftoverKind::logs, 20);
    const auto app = f.app();
    f.exist({first.url, second.url, app.url});
    f.operations->trashErrors[first.url] = EACCES;
    const auto report = f.run(UninstallPlan::uninstall(app, {first, second}));
    EXPECT_EQ(outcomes(report), (std::vector<ItemOutcome>{ItemOutcome::movedToTrash("/Trash/Editor.app"),
                                                          ItemOutcome::failedWith(RemovalFailure::trashFailed(EACCES)),
                                                          ItemOutcome::movedToTrash("/Trash/second")}));
    // 500 for the bundle and 20 for the second leftover; the 10 of the failed one are left out.
    EXPECT_EQ(report.trashedBytes(), 520);
    EXPECT_FALSE(report.isComplete());
}

// The application goes before anything of it: while it cannot be moved (it needs administrator
// rights, the Trash refuses it or has no name left), its leftovers are not even looked at.
TEST(UninstallExecutor, TheBundleGoesFirstAndWhileItStaysNothingOfItIsTouched) {
    enum class Trouble { none, locked, trashError, noFreeName };
    struct Case {
        Trouble trouble;
        ItemOutcome bundle;
    };
    Fixture f;
    const std::string bundle = f.at("Applications/Editor.app");
    const Case cases[] = {
        {Trouble::none, ItemOutcome::movedToTrash("/Trash/Editor.app")},
        {Trouble::locked, ItemOutcome::needsAuthorization()},
        {Trouble::trashError, ItemOutcome::failedWith(RemovalFailure::trashFailed(EPERM))},
        {Trouble::noFreeName, ItemOutcome::failedWith(RemovalFailure::noFreeTrashName("no free name for " + bundle))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.trouble));
        const auto cache = f.item("Library/Caches/com.maker.Editor", LeftoverKind::cache, 10);
        const auto prefs = f.item("Library/Preferences/com.maker.Editor.plist", LeftoverKind::preferences, 20);
        f.exist({cache.url, prefs.url, bundle});
        // One fixture serves the four cases in turn, so the calls and the tables of the case
        // before have to be emptied.
        f.operations->calls.clear();
        f.operations->locked.clear();
        f.operations->trashErrors.clear();
        f.operations->noFreeName.clear();
        if (c.trouble == Trouble::locked) f.operations->locked = {bundle};
        if (c.trouble == Trouble::trashError) f.operations->trashErrors[bundle] = EPERM;
        if (c.trouble == Trouble::noFreeName) f.operations->noFreeName = {bundle};

        const auto report = f.run(UninstallPlan::uninstall(f.app(std::nullopt), {cache, prefs}));
        ASSERT_EQ(report.items.size(), 3u);
        EXPECT_TRUE(report.items[0].isAppBundle());
        EXPECT_EQ(report.items[0].outcome, c.bundle);
        if (c.trouble == Trouble::none) {
            // Gives the position of the first matching call, or the number of calls when there is
            // none. A smaller position means an earlier call.
            const auto at = [&](const std::string& call) {
                return std::find(f.operations->calls.begin(), f.operations->calls.end(), call) -
                       f.operations->calls.begin();
            };
            EXPECT_LT(at("trash " + bundle), at("trash " + cache.url));
            EXPECT_LT(at("trash " + cache.url), at("trash " + prefs.url));
            EXPECT_TRUE(report.isComplete());
            continue;
        }
        for (std::size_t i = 1; i < report.items.size(); ++i) {
            EXPECT_EQ(report.items[i].outcome, ItemOutcome::skipped(SkipReason::appNotRemoved));
        }
        EXPECT_FALSE(f.operations->touched(cache.url));
        EXPECT_FALSE(f.operations->touched(prefs.url));
        EXPECT_EQ(report.trashedBytes(), 0);
    }
}

TEST(SystemFileOperations, MovesRealItemsToTheTrash) {
    TempDir temp;
    // The Trash is found through XDG_DATA_HOME, so this puts it at data/Trash inside the temporary
    // folder and keeps the user's own Trash out of the test.
    daziru::platform::EnvironmentOverride environment(
        {{"XDG_DATA_HOME", (temp / "data").string()}, {"HOME", (temp / "home").string()}});
    const auto roots = SearchRoots::fixture((temp / "home").string());
    temp.writeFile("home/Library/Caches/com.maker.editor/blob", "x");
    temp.makeDir("home/Library/Preferences");
    // The link's target does not exist. A check that followed links would call the item already
    // gone, yet it is the link itself that has to move.
    fs::create_symlink(temp / "nowhere", temp / "home/Library/Preferences/com.maker.editor.plist");
    temp.writeFile("home/Applications/Editor.app/Contents/Info.plist", "<plist/>");

    Leftover cache{(temp / "home/Library/Caches/com.maker.editor").string(), LeftoverKind::cache};
    Leftover dangling{(temp / "home/Library/Preferences/com.maker.editor.plist").string(), LeftoverKind::preferences};
    Leftover gone{(temp / "home/Library/Logs/com.maker.editor").string(), LeftoverKind::logs};
    InstalledApp app;
    app.url = (temp / "home/Applications/Editor.app").string();
    app.bundleIdentifier = "com.maker.editor";

    const daziru::test::MountTable mounts;
    const auto report = UninstallExecutor(std::make_shared<SystemFileOperations>(), 10s, roots)
                            .execute({UninstallPlan::Mode::uninstall, app, {cache, dangling, gone}});
    EXPECT_EQ(mounts.reads(), 1) << "one look at the mount table for the whole run";
    EXPECT_EQ(report.termination, TerminationOutcome::notRunning);
    const std::string files = (temp / "data/Trash/files/").string();
    ASSERT_EQ(report.items.size(), 4u);
    EXPECT_EQ(report.items[0].outcome, ItemOutcome::movedToTrash(files + "Editor.app"));
    EXPECT_EQ(report.items[1].outcome, ItemOutcome::movedToTrash(files + "com.maker.editor"));
    EXPECT_EQ(report.items[2].outcome, ItemOutcome::movedToTrash(files + "com.maker.editor.plist"));
    EXPECT_EQ(report.items[3].outcome, ItemOutcome::alreadyGone());
    EXPECT_TRUE(fs::exists(files + "com.maker.editor/blob"));
    EXPECT_FALSE(daziru::platform::existsNoFollow(cache.url));
}

TEST(SystemFileOperations, BootOutAsksTheLaunchdToolAgain) {
    TempDir temp;
    const std::string log = (temp / "calls").string();
    // The script logs its arguments, answers print with the given status and anything else with 0.
    // The print after the bootout decides: status 0 means that the job is still known, while 113
    // counts as unloaded.
    const auto tool = [&](int printStatus) {
        const auto path = temp.writeFile("launchctl-" + std::to_string(printStatus),
                                         "#!/bin/sh\necho \"$@\" >> '" + log + "'\n[ \"$1\" = print ] && exit " +
                                             std::to_string(printStatus) + "\nexit 0\n");
        ::chmod(path.c_str(), 0755);
        return SystemFileOperations({path.string()});
    };
    const LaunchJob job{"com.maker.editor.agent", LaunchDomain::gui(501), true};
    EXPECT_FALSE(tool(0).bootOut(job)) << "the job is still known";
    // Read at this point because the script appends, and the next tool writes to the same log.
    EXPECT_EQ(daziru::test::readFile(log),
              "bootout gui/501/com.maker.editor.agent\nprint gui/501/com.maker.editor.agent\n");
    EXPECT_TRUE(tool(113).bootOut(job));
    // With no tool at the path the job counts as unloaded, unlike with the tools below, which
    // exist but give no answer.
    EXPECT_TRUE(SystemFileOperations({(temp / "missing-tool").string()}).bootOut(job));

    // A tool that exists but gives no answer leaves the job counted as loaded.
    const struct {
        const char* name;
        const char* script;
        mode_t mode;
    } silent[] = {
        {"hangs", "#!/bin/sh\n[ \"$1\" = print ] && exec sleep 30\nexit 0\n", 0755},
        {"killed", "#!/bin/sh\n[ \"$1\" = print ] && kill -KILL $$\nexit 0\n", 0755},
        {"not-executable", "#!/bin/sh\nexit 113\n", 0644},
    };
    // The hanging script replaces itself with sleep, so ending that one process ends the wait. The
    // killed one leaves no exit status. The third would exit with 113, which counts as unloaded,
    // but without the execute bit it cannot be started; that its file exists is what separates it
    // from the missing tool above.
    for (const auto& c : silent) {
        const auto path = temp.writeFile(std::string("launchctl-") + c.name, c.script);
        ::chmod(path.c_str(), c.mode);
        SystemFileOperations::Tools tools{path.string()};
        // Shortened so that the hanging script does not hold the test up for its full sleep.
        tools.timeout = 0.5;
        EXPECT_FALSE(SystemFileOperations(tools).bootOut(job)) << c.name;
    }

    SystemFileOperations live;
    EXPECT_FALSE(live.isApplicationRunning("com.maker.editor"));
    EXPECT_EQ(live.terminateApplication("com.maker.editor", 10s), TerminationOutcome::notRunning);
}

TEST(SystemFileOperations, PermissionsAsAnUnprivilegedUser) {
    // The temporary folder is opened for reading and passing through, because the child that
    // becomes nobody has to reach the files below it.
    TempDir temp;
    ::chmod(temp.path().c_str(), 0755);
    daziru::platform::EnvironmentOverride environment({{"XDG_DATA_HOME", (temp / "data").string()}});
    temp.makeDir("data");
    ::chmod((temp / "data").c_str(), 0777);
    temp.writeFile("home/Library/Caches/com.maker.root", "x"); // root's folder, readable
    temp.writeFile("home/Library/Logs/com.maker.open", "x");
    temp.writeFile("home/Library/Containers/com.maker.hidden/data", "x");
    ::chmod((temp / "home/Library/Logs").c_str(), 0777);
    ::chmod((temp / "home/Library/Containers").c_str(), 0700); // nobody cannot even look inside
    const auto roots = SearchRoots::fixture((temp / "home").string());

    // The rights are given up in a child process, so the parent keeps its own for the checks at
    // the end. The child reports by text, an empty string meaning success, because test
    // expectations made there would not reach the parent's result.
    const std::string failure = daziru::test::runInChild([&]() -> std::string {
        if (auto error = daziru::test::becomeNobody(); !error.empty()) return error;
        const auto at = [&](const char* relative) { return (temp / "home/Library" / relative).string(); };
        const std::vector<Leftover> items = {{at("Caches/com.maker.root"), LeftoverKind::cache},
                                             {at("Logs/com.maker.open"), LeftoverKind::logs},
                                             {at("Containers/com.maker.hidden"), LeftoverKind::container}};
        const auto report = UninstallExecutor(std::make_shared<SystemFileOperations>(), 1s, roots)
                                .execute({UninstallPlan::Mode::orphanCleanup, std::nullopt, items});
        if (report.items.size() != 3) return "three results expected";
        if (report.items[0].outcome != ItemOutcome::needsAuthorization())
            return "root's folder: not needsAuthorization";
        if (report.items[1].outcome.kind != ItemOutcome::Kind::movedToTrash) return "open folder: not trashed";
        // Nobody cannot see this item at all, and that must not be taken for alreadyGone: a look
        // that fails for want of rights counts as needing authorization.
        if (report.items[2].outcome != ItemOutcome::needsAuthorization()) {
            return "locked folder: " + std::string(rawValue(report.items[2].outcome.kind));
        }
        return {};
    });
    EXPECT_EQ(failure, "");
    EXPECT_TRUE(fs::exists(temp / "home/Library/Caches/com.maker.root"));
    EXPECT_FALSE(fs::exists(temp / "home/Library/Logs/com.maker.open"));
    // This look into the closed folder works because the parent still has the rights that the
    // child gave up.
    EXPECT_TRUE(fs::exists(temp / "home/Library/Containers/com.maker.hidden/data"));
}

// A folder that may not be written is told apart by whose it is: the user's own is only
// read-only, which they can change themselves, so the run fails saying so; anyone else's needs an
// administrator. Judged as an unprivileged user (as root, the folders are given to nobody).
TEST(SystemFileOperations, AReadOnlyFolderOfTheUsersOwnIsNoMatterForAnAdministrator) {
    // Root is not held back by write permissions, so as root the child becomes nobody and the
    // "own" folder is handed to that user. Otherwise the test user owns the folders already, and
    // the row for someone else's folder is left out.
    const bool root = ::geteuid() == 0;
    TempDir temp;
    ::chmod(temp.path().c_str(), 0755);
    daziru::platform::EnvironmentOverride environment({{"XDG_DATA_HOME", (temp / "data").string()}});
    temp.makeDir("data");
    ::chmod((temp / "data").c_str(), 0777);
    const struct {
        const char* folder; // below the home's Library, holding the item
        bool own;           // the user's own folder (else root's)
        // The cause that MoveBlock finds and the outcome that the executor reports are both
        // checked, so the two cannot drift apart unnoticed.
        MoveBlock::Cause cause;
        ItemOutcome outcome;
    } cases[] = {
        {"Caches", true, MoveBlock::Cause::readOnly,
         ItemOutcome::failedWith(
             RemovalFailure::trashFailed(EACCES, "readOnly: " + (temp / "home/Library/Caches").string()))},
        {"Logs", false, MoveBlock::Cause::notWritable, ItemOutcome::needsAuthorization()},
    };
    std::vector<Leftover> items;
    for (const auto& c : cases) {
        if (!c.own && !root) continue; // only root can hand a folder to someone else
        // The item is written while the folder still allows it; mode 0555 afterwards leaves
        // reading and passing through.
        const std::string item =
            temp.writeFile(std::string("home/Library/") + c.folder + "/com.maker.item", "x").string();
        const std::string folder = (temp / "home/Library" / c.folder).string();
        // The folder changes its owner and the item in it does not, because moving an item depends
        // on the rights to its folder.
        if (root && c.own && ::chown(folder.c_str(), 65534, 65534) != 0) FAIL() << "chown";
        ::chmod(folder.c_str(), 0555);
        items.push_back({item, LeftoverKind::cache});
    }
    const auto roots = SearchRoots::fixture((temp / "home").string());
    const std::string failure = daziru::test::runInChild([&]() -> std::string {
        if (root) {
            if (auto error = daziru::test::becomeNobody(); !error.empty()) return error;
        }
        const auto report = UninstallExecutor(std::make_shared<SystemFileOperations>(), 1s, roots)
                                .execute({UninstallPlan::Mode::orphanCleanup, std::nullopt, items});
        std::string wrong;
        std::size_t i = 0;
        for (const auto& c : cases) {
            // The same case was left out when the items were made. Skipping it without raising i
            // keeps items and results in step with the cases.
            if (!c.own && !root) continue;
            const std::string folder = (temp / "home/Library" / c.folder).string();
            // Neither item is expected to move, so it is still in place to be asked about after
            // the run.
            const auto block = MoveBlock::of(items[i].url);
            if (block != MoveBlock{c.cause, folder})
                wrong += std::string(c.folder) + ": not " + std::string(rawValue(c.cause)) + "; ";
            if (report.items.at(i).outcome != c.outcome) wrong += std::string(c.folder) + ": another outcome; ";
            ++i;
        }
        return wrong;
    });
    // A folder with mode 0555 would keep an unprivileged user from deleting the item in it. For a
    // case that was left out the folder does not exist, so the call fails and its result is
    // ignored.
    for (const auto& c : cases) ::chmod((temp / "home/Library" / c.folder).c_str(), 0755);
    EXPECT_EQ(failure, "");
}
