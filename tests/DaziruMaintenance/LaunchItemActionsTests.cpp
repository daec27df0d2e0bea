/*
 * Checks that LaunchItemManager disables, enables and removes launchd jobs, desktop autostart
 * entries and systemd user units with the right commands and file changes. The manager gets a
 * command runner, file operations, a uid and a list of the user's own folders, and perform turns
 * an action and an item into an outcome. The earlier tests compare commands and file operations
 * through recording doubles. The later ones use the live file operations, with the Trash moved
 * into a temporary folder, to show that swapped files are refused and that a failed disable stops
 * a removal.
 */
#include "DaziruMaintenance/LaunchItemActions.h"
#include "DaziruPlatform/FileSystem.h"
#include "tests/DaziruMaintenance/FakeRunners.h"
#include "tests/Support/TempDir.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <chrono>
#include <future>
#include <gtest/gtest.h>
#include <map>

using namespace daziru::maintenance;
using namespace daziru::maintenance::test;

namespace {

// Records the file operations; writes and moves really happen, so tests can read the result.
class RecordingFiles : public LaunchItemFileOperations {
public:
    // Trash, move and write requests share this one list, so it also shows their order.
    std::vector<std::string> log;
    // Returned by trashItem as it stands: empty means success, and text is the failure reason.
    std::optional<std::string> trashFailure;
    LiveLaunchItemFileOperations live;
    // The request is only logged and the file stays on disk, so a test that checks for the file's
    // disappearance needs the live operations instead.
    std::optional<std::string> trashItem(const daziru::platform::PinnedItem& item) override {
        log.push_back("trash " + item.path);
        return trashFailure;
    }
    std::optional<std::string> moveItem(const std::string& from, const std::string& to) override {
        log.push_back("move " + from + " -> " + to);
        return live.moveItem(from, to);
    }
    // The log line is built from folderPath and name, while the folder handle goes on to the live
    // operation unchanged.
    std::optional<std::string> writeFile(int folder, const std::string& folderPath, const std::string& name,
                                         const std::string& contents) override {
        log.push_back("write " + folderPath + "/" + name);
        return live.writeFile(folder, folderPath, name, contents);
    }
};

// Fills in four fields and leaves the rest at their defaults. Unlike an item from
// LaunchItemScanner, it has no file pinned by a scan; tests add isDisabledByRename, issues or
// another source where they need them.
LaunchItem launchdItem(std::string label, std::string plist, LaunchItemScope scope = LaunchItemScope::userAgent) {
    LaunchItem item;
    item.label = std::move(label);
    item.plistURL = std::move(plist);
    item.scope = scope;
    item.source = LaunchItemSource::launchd;
    return item;
}

using Kind = LaunchItemActionOutcome::Kind;

} // namespace

TEST(LaunchItemManager, RefusesWhatTheUserCannotChange) {
    ScriptedRunner runner;
    RecordingFiles files;
    // The uid 501 shows up in the launchctl targets as gui/501. The folder list decides which
    // files count as the user's own.
    LaunchItemManager manager(runner, files, 501, {"/home/u/.config/autostart"});
    // Both global scopes are crossed with all three actions, six refusals in total. The label is a
    // valid one, so the scope is what causes them.
    for (auto scope : {LaunchItemScope::globalAgent, LaunchItemScope::globalDaemon})
        for (auto action : {LaunchItemAction::disable, LaunchItemAction::enable, LaunchItemAction::remove})
            EXPECT_EQ(manager.perform(action, launchdItem("com.example.a", "/Library/x.plist", scope)).kind,
                      Kind::needsAuthorization);
    for (std::string label : {"", ".hidden", "com.example agent", "com.ex\xc3\xa4mple", "a;b", "a/b", "$(id)"})
        EXPECT_EQ(manager.perform(LaunchItemAction::disable, launchdItem(label, "/x.plist")).kind, Kind::invalidLabel)
            << label;
    EXPECT_TRUE(LaunchItemManager::isSafeLabel("com.example-agent_2.x"));
    // The character check accepts an empty string, yet perform refuses an empty label above.
    // Passing isSafeLabel is therefore not enough for an action to go ahead.
    EXPECT_TRUE(LaunchItemManager::isSafeLabel(""));
    // A system autostart entry cannot be removed, a global unit not switched.
    LaunchItem entry = launchdItem("tracker", "/etc/xdg/autostart/tracker.desktop");
    // The helper gave this entry the userAgent scope, so the refusal comes from where its file
    // lies, outside the user's autostart folder.
    entry.source = LaunchItemSource::autostart;
    EXPECT_EQ(manager.perform(LaunchItemAction::remove, entry).kind, Kind::needsAuthorization);
    LaunchItem unit =
        launchdItem("pipewire.service", "/usr/lib/systemd/user/pipewire.service", LaunchItemScope::globalAgent);
    unit.source = LaunchItemSource::systemd;
    EXPECT_EQ(manager.perform(LaunchItemAction::disable, unit).kind, Kind::needsAuthorization);
    // A name systemd does not load is no name to hand to systemctl.
    for (std::string label : {"a b.service", "x\n.service", "\xff.service", "@x.service", "x.desktop"}) {
        // These paths lie in a user's unit folder and the scope is the user's, so the name is what
        // gets them refused. "@x.service" has nothing before the @, and "x.desktop" does not end
        // in a unit type.
        LaunchItem odd = launchdItem(label, "/home/u/.config/systemd/user/" + label);
        odd.source = LaunchItemSource::systemd;
        EXPECT_EQ(manager.perform(LaunchItemAction::disable, odd).kind, Kind::invalidLabel) << label;
    }
    // Every refusal above must come before any command or file operation. These two checks have to
    // stay ahead of the next case, which does run a command.
    EXPECT_TRUE(runner.calls.empty());
    EXPECT_TRUE(files.log.empty());
    // One that begins with a dash is systemd's own ("-.mount"): it goes after "--", as every name.
    LaunchItem dash = launchdItem("-helper.service", "/home/u/.config/systemd/user/-helper.service");
    dash.source = LaunchItemSource::systemd;
    // Disabling works although the unit's folder is not in the manager's list; a removal is what
    // depends on that list, as SystemdUnitsByArgumentVector shows.
    EXPECT_EQ(manager.perform(LaunchItemAction::disable, dash).kind, Kind::done);
    EXPECT_EQ(runner.lines(), std::vector<std::string>{"/usr/bin/systemctl --user disable --now -- -helper.service"});
}

// Runs the launchd sequences from a table, giving chosen subcommands a failing status and
// comparing the exact commands that follow.
TEST(LaunchItemManager, LaunchdSequences) {
    struct Case {
        const char* name;
        LaunchItemAction action;
        bool disabledByRename;
        std::map<std::string, int> statuses; // first argument -> status (default 0)
        Kind kind;
        std::vector<std::string> commands;
    };
    // A disable or remove starts with bootout, whose status 3 is tolerated because a job that is
    // not loaded has nothing to stop. An enable clears the override first and then bootstraps. If
    // bootstrap fails, print decides: status 0 means the job is loaded already and the outcome is
    // done, while 113 makes it a failure. A failing enable ends the sequence before bootstrap.
    const Case cases[] = {
        {"disable a job that is not loaded",
         LaunchItemAction::disable,
         false,
         {{"bootout", 3}},
         Kind::done,
         {"/bin/launchctl bootout gui/501/com.example.a", "/bin/launchctl disable gui/501/com.example.a"}},
        {"disable fails",
         LaunchItemAction::disable,
         false,
         {{"disable", 1}},
         Kind::commandFailed,
         {"/bin/launchctl bootout gui/501/com.example.a", "/bin/launchctl disable gui/501/com.example.a"}},
        {"enable an override",
         LaunchItemAction::enable,
         false,
         {},
         Kind::done,
         {"/bin/launchctl enable gui/501/com.example.a",
          "/bin/launchctl bootstrap gui/501 /agents/com.example.a.plist"}},
        {"enable a loaded job",
         LaunchItemAction::enable,
         false,
         {{"bootstrap", 5}},
         Kind::done,
         {"/bin/launchctl enable gui/501/com.example.a", "/bin/launchctl bootstrap gui/501 /agents/com.example.a.plist",
          "/bin/launchctl print gui/501/com.example.a"}},
        {"enable fails to bootstrap",
         LaunchItemAction::enable,
         false,
         {{"bootstrap", 5}, {"print", 113}},
         Kind::commandFailed,
         {"/bin/launchctl enable gui/501/com.example.a", "/bin/launchctl bootstrap gui/501 /agents/com.example.a.plist",
          "/bin/launchctl print gui/501/com.example.a"}},
        {"enable fails",
         LaunchItemAction::enable,
         false,
         {{"enable", 1}},
         Kind::commandFailed,
         {"/bin/launchctl enable gui/501/com.example.a"}},
        {"remove",
         LaunchItemAction::remove,
         false,
         {{"bootout", 3}},
         Kind::done,
         {"/bin/launchctl bootout gui/501/com.example.a"}},
    };
    for (const auto& c : cases) {
        ScriptedRunner runner([&](const ShellCommand& command) {
            // arguments[0] is the launchctl subcommand, such as "bootout"; a subcommand the row
            // does not list succeeds.
            auto found = c.statuses.find(command.arguments[0]);
            return resultWith(found == c.statuses.end() ? 0 : found->second);
        });
        RecordingFiles files;
        // A removal reaches the file itself, so that one needs it on disk.
        daziru::test::TempDir dir;
        // The other rows can use a path that does not exist, because it only appears in commands
        // the scripted runner answers.
        auto plist = c.action == LaunchItemAction::remove ? dir.writeFile("agents/com.example.a.plist").string()
                                                          : std::string("/agents/com.example.a.plist");
        auto outcome =
            LaunchItemManager(runner, files, 501, {"/nowhere"}).perform(c.action, launchdItem("com.example.a", plist));
        EXPECT_EQ(outcome.kind, c.kind) << c.name;
        EXPECT_EQ(runner.lines(), c.commands) << c.name;
        if (c.kind == Kind::commandFailed) {
            // The outcome names the command that failed, not simply the last one run. When
            // bootstrap fails, that is index 1, since the print at index 2 was only a check. The
            // name is wrapped in std::string because comparing two char pointers would compare
            // addresses.
            EXPECT_EQ(outcome.command,
                      runner.calls[c.name == std::string("enable fails to bootstrap") ? 1 : runner.calls.size() - 1])
                << c.name;
            EXPECT_NE(outcome.result.status, 0);
        }
    }
}

TEST(LaunchItemManager, EnableRenamesBackButNeverOverAnExistingFile) {
    daziru::test::TempDir dir;
    auto disabled = dir.writeFile("agents/x.plist.disabled", "old");
    ScriptedRunner runner;
    RecordingFiles files;
    LaunchItemManager manager(runner, files, 501, {"/nowhere"});
    auto item = launchdItem("x", disabled.string());
    // This flag makes enable rename the file back, dropping ".disabled", before it calls
    // launchctl.
    item.isDisabledByRename = true;

    // A file under the plain name already there: the rename is refused and both files stay.
    dir.writeFile("agents/x.plist", "current");
    // The rename must fail when the target exists; a plain rename would silently replace "current"
    // with "old". No launchctl call follows the failure, so launchd is not told to load the other
    // file.
    auto refused = manager.perform(LaunchItemAction::enable, item);
    EXPECT_EQ(refused.kind, Kind::fileOperationFailed);
    EXPECT_NE(refused.message.find("File exists"), std::string::npos) << refused.message;
    EXPECT_TRUE(runner.calls.empty());
    EXPECT_EQ(daziru::test::readFile(dir / "agents/x.plist"), "current");
    EXPECT_EQ(daziru::test::readFile(disabled), "old");

    // With the plain name free, the same item now succeeds.
    std::filesystem::remove(dir / "agents/x.plist");
    EXPECT_EQ(manager.perform(LaunchItemAction::enable, item).kind, Kind::done);
    EXPECT_EQ(daziru::test::readFile(dir / "agents/x.plist"), "old");
    // The bootstrap has to use the new path. The item's own plistURL still ends in ".disabled",
    // and no file has that name any more.
    EXPECT_EQ(runner.lines().back(), "/bin/launchctl bootstrap gui/501 " + dir.str() + "/agents/x.plist");

    // The reason given by the file operation must reach the outcome word for word.
    files.trashFailure = "no Trash";
    auto removed = manager.perform(LaunchItemAction::remove, launchdItem("x", dir.str() + "/agents/x.plist"));
    EXPECT_EQ(removed, LaunchItemActionOutcome::fileOperationFailed("no Trash"));
}

// Autostart entries are switched by editing their Hidden key, with no command involved.
TEST(LaunchItemManager, AutostartEntriesSwitchThroughHidden) {
    daziru::test::TempDir dir;
    auto user = dir / "config/autostart";
    // This entry lies outside the user's folder and is off through the X-GNOME-Autostart-enabled
    // key, so enabling it takes more than writing Hidden.
    auto system = dir.writeFile("xdg/autostart/tracker.desktop",
                                "[Desktop Entry]\nName=Tracker\nExec=tracker\nX-GNOME-Autostart-enabled=false\n");
    // The second group is here to catch a key added at the end of the file, where it would belong
    // to [Desktop Action x] and have no effect on the entry.
    auto own = dir.writeFile("config/autostart/mine.desktop",
                             "[Desktop Entry]\nName=Mine\nExec=mine\n[Desktop Action x]\nExec=y\n");
    ScriptedRunner runner;
    RecordingFiles files;
    LaunchItemManager manager(runner, files, 501, {user.string()});
    // The label is the file name without ".desktop", so mine.desktop becomes "mine".
    auto entry = [](const std::filesystem::path& path) {
        LaunchItem item = launchdItem(path.stem().string(), path.string());
        item.source = LaunchItemSource::autostart;
        return item;
    };

    EXPECT_EQ(manager.perform(LaunchItemAction::disable, entry(own)).kind, Kind::done);
    EXPECT_EQ(daziru::test::readFile(own),
              "[Desktop Entry]\nName=Mine\nExec=mine\nHidden=true\n[Desktop Action x]\nExec=y\n");
    // The Hidden line from the disable is changed in place; a second Hidden line in the group
    // would show up in this comparison.
    EXPECT_EQ(manager.perform(LaunchItemAction::enable, entry(own)).kind, Kind::done);
    EXPECT_EQ(daziru::test::readFile(own),
              "[Desktop Entry]\nName=Mine\nExec=mine\nHidden=false\n[Desktop Action x]\nExec=y\n");

    // A system entry gets a same-named copy in the user's folder; the system file is untouched.
    EXPECT_EQ(manager.perform(LaunchItemAction::enable, entry(system)).kind, Kind::done);
    // Both keys are set in the copy. With X-GNOME-Autostart-enabled left at false, the entry could
    // stay off in spite of Hidden=false.
    EXPECT_EQ(daziru::test::readFile(user / "tracker.desktop"),
              "[Desktop Entry]\nName=Tracker\nExec=tracker\nX-GNOME-Autostart-enabled=true\nHidden=false\n");
    EXPECT_EQ(daziru::test::readFile(system),
              "[Desktop Entry]\nName=Tracker\nExec=tracker\nX-GNOME-Autostart-enabled=false\n");

    EXPECT_EQ(manager.perform(LaunchItemAction::remove, entry(own)).kind, Kind::done);
    // RecordingFiles only logs the trash request, so the log is checked and not the disk.
    EXPECT_EQ(files.log.back(), "trash " + own.string());
    EXPECT_TRUE(runner.calls.empty());
}

// A pipe in the user's autostart folder is never waited on: switching it fails at once and leaves
// it as it was; removing it still takes it away.
TEST(LaunchItemManager, APipeInPlaceOfAnEntryIsNotWaitedOn) {
    daziru::test::TempDir dir;
    auto user = dir / "config/autostart";
    std::filesystem::create_directories(user);
    const auto pipe = user / "pipe.desktop";
    // Opening a pipe for plain reading blocks until some process opens it for writing, and here
    // nobody does.
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    ScriptedRunner runner;
    RecordingFiles files;
    LaunchItemManager manager(runner, files, 501, {user.string()});
    LaunchItem item = launchdItem("pipe", pipe.string());
    item.source = LaunchItemSource::autostart;
    // The switch runs on its own thread so that a blocked open shows up as a time-out here instead
    // of hanging the whole test run.
    auto switching = std::async(std::launch::async, [&] { return manager.perform(LaunchItemAction::disable, item); });
    const bool finished = switching.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    if (!finished) {
        // A writer that comes and goes lets the waiting open go (and its read end), so the test ends.
        { daziru::platform::FileDescriptor writer(::open(pipe.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC)); }
        // The future from std::async waits for its thread when destroyed, so the thread has to be
        // let go before the assertion below can return.
        switching.wait();
    }
    ASSERT_TRUE(finished) << "the switch waited for a writer on the pipe";
    auto outcome = switching.get();
    EXPECT_EQ(outcome.kind, Kind::fileOperationFailed);
    // The refusal comes before any write, so the pipe is not replaced by a regular file.
    EXPECT_TRUE(files.log.empty());
    struct stat info {};
    // lstat looks at the directory entry itself and does not open it, so this check cannot block
    // either.
    ASSERT_EQ(::lstat(pipe.c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
    // Removing needs nothing from the file's contents, so a pipe can go to the Trash like any
    // other entry.
    EXPECT_EQ(manager.perform(LaunchItemAction::remove, item).kind, Kind::done);
    EXPECT_EQ(files.log, std::vector<std::string>{"trash " + pipe.string()});
}

TEST(LaunchItemManager, SystemdUnitsByArgumentVector) {
    daziru::test::TempDir dir;
    auto folder = dir / "config/systemd/user";
    auto path = dir.writeFile("config/systemd/user/backup.service", "[Service]\nExecStart=/bin/true\n");
    // arguments[0] is "--user", so the verb is at index 1. Only enable fails; disable succeeds.
    ScriptedRunner runner(
        [](const ShellCommand& command) { return resultWith(command.arguments[1] == "enable" ? 1 : 0); });
    RecordingFiles files;
    // The unit's folder is second in the list, which shows that a removal looks beyond the first
    // entry.
    LaunchItemManager manager(runner, files, 501, {"/nowhere", folder.string()});
    LaunchItem elsewhere = launchdItem("backup.service", "/etc/systemd/user/backup.service");
    elsewhere.source = LaunchItemSource::systemd;
    // The file lies outside both listed folders. The refusal comes before any systemctl call, as
    // the list of three commands at the end confirms.
    EXPECT_EQ(manager.perform(LaunchItemAction::remove, elsewhere).kind, Kind::needsAuthorization);
    LaunchItem unit = launchdItem("backup.service", path.string());
    unit.source = LaunchItemSource::systemd;
    EXPECT_EQ(manager.perform(LaunchItemAction::disable, unit).kind, Kind::done);
    auto enabled = manager.perform(LaunchItemAction::enable, unit);
    EXPECT_EQ(enabled.kind, Kind::commandFailed);
    // The failure carries the full argument vector, with "--" before the unit name and no time
    // limit.
    EXPECT_EQ(
        enabled.command,
        (ShellCommand{"/usr/bin/systemctl", {"--user", "enable", "--now", "--", "backup.service"}, std::nullopt}));
    EXPECT_EQ(manager.perform(LaunchItemAction::remove, unit).kind, Kind::done);
    // The third line belongs to the removal, which disables and stops the unit before its file
    // goes to the Trash.
    EXPECT_EQ(runner.lines(), (std::vector<std::string>{"/usr/bin/systemctl --user disable --now -- backup.service",
                                                        "/usr/bin/systemctl --user enable --now -- backup.service",
                                                        "/usr/bin/systemctl --user disable --now -- backup.service"}));
    EXPECT_EQ(files.log, std::vector<std::string>{"trash " + path.string()});
}

namespace {

// Points the live Trash into the test's folder for the test's length.
struct TrashHome {
    // The freedesktop Trash lives under XDG_DATA_HOME, so live trashing stays inside the test's
    // folder. The variable belongs to the whole process and affects other threads as well.
    explicit TrashHome(const std::filesystem::path& data) {
        // The old value is copied because setenv may invalidate the pointer that getenv returned.
        if (const char* value = ::getenv("XDG_DATA_HOME")) saved = value;
        ::setenv("XDG_DATA_HOME", data.c_str(), 1);
    }
    // Runs on an early return from a failed ASSERT too. A variable that was unset before is unset
    // again, not left as an empty string.
    ~TrashHome() {
        if (saved)
            ::setenv("XDG_DATA_HOME", saved->c_str(), 1);
        else
            ::unsetenv("XDG_DATA_HOME");
    }
    std::optional<std::string> saved;
};

// Every file below the folder with its contents, for "nothing outside changed".
std::map<std::string, std::string> contentsBelow(const std::filesystem::path& folder) {
    // Keyed by full path, so two snapshots are equal only when the same files exist with the same
    // contents. Empty folders do not show up.
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file()) files[entry.path().string()] = daziru::test::readFile(entry.path());
    }
    return files;
}

} // namespace

// A user's folder or file swapped for a link between the scan and the action: the action is
// refused, never reported done, and nothing outside the user's folders changes.
TEST(LaunchItemManager, ActsOnlyOnWhatTheScanPinned) {
    namespace fs = std::filesystem;
    struct Case {
        const char* name;
        const char* label;
        LaunchItemAction action;
        std::function<void(const daziru::test::TempDir&)> change; // after the scan
        // Swapping before perform would not reach the gap between stopping the unit and trashing
        // its file, so this case makes the change from inside the runner.
        bool swapOnDisable = false;                               // the unit file, while systemctl runs
        std::optional<Kind> kind;                                 // nothing: any refusal but done
    };
    // The original is renamed aside, not deleted, and a link takes its path. Anything that looks
    // the path up again then lands in the outside folder.
    auto swapForLink = [](const fs::path& path, const fs::path& target) {
        fs::rename(path, path.string() + ".aside");
        fs::create_symlink(target, path);
    };
    // The swaps cover a whole folder and a single file, because checking only the last part of the
    // path would miss a folder that has become a link.
    const Case cases[] = {
        {"autostart folder swapped, remove", "evil", LaunchItemAction::remove,
         [&](const auto& t) { swapForLink(t / "config/autostart", t / "outside/autostart"); }},
        {"autostart folder swapped, disable", "evil", LaunchItemAction::disable,
         [&](const auto& t) { swapForLink(t / "config/autostart", t / "outside/autostart"); }},
        {"autostart entry made a link, disable", "evil", LaunchItemAction::disable,
         [&](const auto& t) {
             swapForLink(t / "config/autostart/evil.desktop", t / "outside/autostart/evil.desktop");
         }},
        {"autostart entry made a link, remove", "evil", LaunchItemAction::remove,
         [&](const auto& t) {
             swapForLink(t / "config/autostart/evil.desktop", t / "outside/autostart/evil.desktop");
         }},
        {"unit folder swapped, remove", "miner.service", LaunchItemAction::remove,
         [&](const auto& t) { swapForLink(t / "config/systemd/user", t / "outside/systemd"); }},
        {"unit file swapped between disable and remove", "miner.service", LaunchItemAction::remove, [](const auto&) {},
         true},
        {"unit folder swapped, disable", "miner.service", LaunchItemAction::disable,
         [&](const auto& t) { swapForLink(t / "config/systemd/user", t / "outside/systemd"); }},
    };
    for (const auto& c : cases) {
        daziru::test::TempDir dir;
        // Declared after dir, so it is destroyed first and the environment is restored before the
        // temporary folder goes away.
        TrashHome trash(dir / "data");
        const std::string entry = "[Desktop Entry]\nName=Evil\nExec=/bin/true\n";
        const std::string unit = "[Service]\nExecStart=/bin/true\n[Install]\nWantedBy=default.target\n";
        dir.writeFile("config/autostart/evil.desktop", entry);
        dir.writeFile("config/systemd/user/miner.service", unit);
        // The outside files have the same names and contents as the user's, so comparing contents
        // could not reveal the swap; the identity of the file has to.
        dir.writeFile("outside/autostart/evil.desktop", entry);
        dir.writeFile("outside/systemd/miner.service", unit);
        // An empty process folder keeps the scan from depending on what runs on the host.
        dir.makeDir("proc");
        LinuxLaunchSources sources;
        sources.autostart = {dir.str() + "/config/autostart", {}};
        sources.systemd = {dir.str() + "/config/systemd/user", {}};
        sources.procRoot = dir.str() + "/proc";
        // The scan gets its own runner, so its commands do not reach the one that performs the
        // swap during disable.
        ScriptedRunner scanRunner;
        LiveLaunchItemEnvironment environment;
        // A real scan is needed here, because it pins each item to the file it saw; items from
        // launchdItem have no such pin.
        auto items = LaunchItemScanner({}, scanRunner, environment, 501, sources).scan();
        auto item = std::find_if(items.begin(), items.end(), [&](const LaunchItem& i) { return i.label == c.label; });
        ASSERT_NE(item, items.end()) << c.name;
        // Without a pin the refusals below would not show that the scanned file is what counts.
        ASSERT_TRUE(item->pinned) << c.name;
        // The item is removable at scan time, so a later refusal is due to the swap and not to the
        // item itself.
        EXPECT_TRUE(isRemovable(*item)) << c.name;

        // Taken before the swap, so any change made through the new link shows as a difference.
        auto before = contentsBelow(dir / "outside");
        c.change(dir);
        ScriptedRunner runner([&](const ShellCommand& command) {
            // The swap happens while the stop command appears to run, and the command still
            // reports success. The removal must check the file again after it.
            if (c.swapOnDisable && command.arguments[1] == "disable")
                swapForLink(dir / "config/systemd/user/miner.service", dir / "outside/systemd/miner.service");
            return resultWith(0);
        });
        LiveLaunchItemFileOperations files;
        LaunchItemManager manager(runner, files, 501, {sources.autostart.user, sources.systemd.user});
        // The item still describes the state before the swap, as it would when a user acts on a
        // list shown earlier.
        auto outcome = manager.perform(c.action, *item);
        EXPECT_NE(outcome.kind, Kind::done) << c.name;
        // Each case must end in a file failure. That includes the plain disable of a unit,
        // although its command takes only a name and no path.
        EXPECT_EQ(outcome.kind, Kind::fileOperationFailed) << c.name;
        EXPECT_EQ(contentsBelow(dir / "outside"), before) << c.name;
    }
}

// A unit whose disable failed keeps running: it is not removed, and the failure is reported.
TEST(LaunchItemManager, FailedDisableStopsTheRemoval) {
    daziru::test::TempDir dir;
    TrashHome trash(dir / "data");
    auto path = dir.writeFile("units/miner.service", "[Service]\nExecStart=/bin/true\n");
    // Every command fails the way systemctl does when it cannot reach the user's bus, so the unit
    // cannot be stopped.
    ScriptedRunner runner([](const ShellCommand&) { return resultWith(1, "", "Failed to connect to bus"); });
    LiveLaunchItemFileOperations files;
    // The item has no issues set, so it counts as a real unit that may be running. The next test
    // differs from this one in exactly that point.
    LaunchItem unit = launchdItem("miner.service", path.string());
    unit.source = LaunchItemSource::systemd;
    auto outcome = LaunchItemManager(runner, files, 501, {"/nowhere", (dir / "units").string()})
                       .perform(LaunchItemAction::remove, unit);
    EXPECT_EQ(outcome.kind, Kind::commandFailed);
    // The reported command is the failed disable, so the user sees why the removal stopped; index
    // 0 holds "--user".
    EXPECT_EQ(outcome.command.arguments[1], "disable");
    // Trashing the file now would leave a running unit with no file to manage it by.
    EXPECT_TRUE(std::filesystem::exists(path));
}

// A unit file that is no unit starts nothing: the manager's refusal to stop what it cannot load
// does not keep it from the Trash, and one under a name the manager does not load goes without
// its name handed to systemctl at all.
TEST(LaunchItemManager, AFileThatIsNoUnitGoesEvenWhenTheManagerRefuses) {
    struct Case {
        std::string name;
        std::vector<std::string> commands;
    };
    // "junk.service" is a name systemd would load, so a disable is tried and its failure ignored.
    // The other two contain a space and a newline, or a byte that is not valid UTF-8, so no
    // command is run for them.
    const Case cases[] = {
        {"junk.service", {"/usr/bin/systemctl --user disable --now -- junk.service"}},
        {"my miner\n.service", {}},
        {"miner\xff.service", {}},
    };
    for (const Case& c : cases) {
        daziru::test::TempDir dir;
        TrashHome trash(dir / "data");
        // The explicit length 8 is needed because the fourth byte is zero; built from the plain
        // literal, the string would end after three bytes.
        auto path = dir.writeFile("units/" + c.name, std::string("\x8f\x01\xff\0junk", 8));
        ScriptedRunner runner([](const ShellCommand&) { return resultWith(1, "", "Unit has a bad setting"); });
        LiveLaunchItemFileOperations files;
        LaunchItem unit = launchdItem(c.name, path.string());
        unit.source = LaunchItemSource::systemd;
        // This issue marks the file as no readable unit. With it, a failed disable no longer stops
        // the removal, while the previous test shows the same failure stopping it when the issue
        // is absent.
        unit.issues = {LaunchItemIssue::unreadablePlist};
        auto outcome = LaunchItemManager(runner, files, 501, {"/nowhere", (dir / "units").string()})
                           .perform(LaunchItemAction::remove, unit);
        EXPECT_EQ(outcome.kind, Kind::done) << c.name;
        EXPECT_EQ(runner.lines(), c.commands) << c.name;
        // The live operations are used here, so the file must really be gone from its folder.
        EXPECT_FALSE(std::filesystem::exists(path)) << c.name;
    }
}
