/*
 * Checks what LaunchItemScanner reports about launchd plists, autostart entries and systemd user
 * units, with throwaway folders standing in for the machine's own. The scanning tests write files
 * into a TempDir, script the replies of launchctl or systemctl in a ScriptedRunner, hand both to a
 * scanner with an environment and a uid, and look up the results by label. An item is put together
 * from its file, the command replies and a process tree, so labels, unit names and paths have to
 * agree across all three inputs. Everything must be on disk before scan() runs. The first two
 * tests need no scan and call the path, scope and bundle helpers directly.
 */
#include "DaziruMaintenance/LaunchItems.h"
#include "DaziruPlatform/PropertyList.h"
#include "tests/DaziruMaintenance/FakeRunners.h"
#include "tests/Support/TempDir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <optional>

using namespace daziru::maintenance;
using namespace daziru::maintenance::test;
using daziru::platform::PropertyDictionary;
using daziru::platform::PropertyList;

namespace {

// Answers signature and bundle lookups from two maps that a test fills in, so no result depends on
// installed applications. An identifier or path that is not in the maps yields no value, which is
// how a test expresses an unsigned program or an unknown bundle.
class FakeEnvironment : public LaunchItemEnvironment {
public:
    std::map<std::string, std::string> apps;  // bundle identifier -> path
    std::map<std::string, std::string> teams; // path -> team
    // Looks at the real disk, unlike the two lookups below: files written to the temp folder
    // exist, and paths such as /missing/tool are expected not to.
    bool fileExists(const std::string& path) const override { return ::access(path.c_str(), F_OK) == 0; }
    std::optional<std::string> teamIdentifier(const std::string& path) const override {
        auto found = teams.find(path);
        return found == teams.end() ? std::nullopt : std::optional(found->second);
    }
    std::optional<std::string> applicationURL(const std::string& identifier) const override {
        auto found = apps.find(identifier);
        return found == apps.end() ? std::nullopt : std::optional(found->second);
    }
};

// Creates the parent folders first, so callers can name a deep path straight away. The write
// reports failure through a value that tests true, hence ASSERT_FALSE. A failed assertion leaves
// only this helper, and the calling test carries on with the file absent.
void writePlist(const std::filesystem::path& path, PropertyDictionary values) {
    std::filesystem::create_directories(path.parent_path());
    ASSERT_FALSE(daziru::platform::writePropertyList(path.string(), PropertyList(std::move(values))));
}

// Takes the bundle folder relative to the temp dir and writes only its Info.plist; an executable
// or icon inside the bundle has to be added separately.
void writeApp(const daziru::test::TempDir& dir, const std::string& relative, PropertyDictionary info) {
    writePlist(dir / (relative + "/Contents/Info.plist"), std::move(info));
}

// The user's autostart folder, unit folder and processes below the folder, nothing machine-wide.
LinuxLaunchSources userSources(const daziru::test::TempDir& dir) {
    LinuxLaunchSources sources;
    // The empty list is the place for system-wide folders, so the scan sees only what the test
    // wrote for the user.
    sources.autostart = {dir.str() + "/config/autostart", {}};
    sources.systemd = {dir.str() + "/units", {}};
    sources.procRoot = dir.str() + "/proc";
    return sources;
}

// Returns a reference into the vector, so the vector must outlive it and must not be changed while
// it is in use. The comparison is case-sensitive, which lets one test hold both "Alpha" and
// "alpha".
const LaunchItem& byLabel(const std::vector<LaunchItem>& items, const std::string& label) {
    for (const auto& item : items)
        if (item.label == label) return item;
    // Static because the function returns a reference, which would dangle with a plain local.
    // ADD_FAILURE does not stop the test, so the caller goes on to read this empty item and may
    // report further mismatches after the first.
    static LaunchItem none;
    ADD_FAILURE() << "no item " << label;
    return none;
}

} // namespace

// Both agent scopes map to the login domain of the given uid, while daemons map to the system
// domain and ignore the uid. Being in the same domain does not make two scopes equally editable:
// the global agent shares gui/501 with the user agent but is not user-modifiable.
TEST(LaunchItems, ScopesAndEnclosingApplications) {
    EXPECT_EQ(domainTarget(LaunchItemScope::userAgent, 501), "gui/501");
    EXPECT_EQ(domainTarget(LaunchItemScope::globalAgent, 501), "gui/501");
    EXPECT_EQ(domainTarget(LaunchItemScope::globalDaemon, 501), "system");
    EXPECT_TRUE(isUserModifiable(LaunchItemScope::userAgent));
    EXPECT_FALSE(isUserModifiable(LaunchItemScope::globalAgent));
    // With nested bundles the outermost one wins, so a login item inside Host.app is credited to
    // Host.app and not to its own Agent.app.
    EXPECT_EQ(LaunchItemScanner::enclosingApp(
                  "/Applications/Host.app/Contents/Library/LoginItems/Agent.app/Contents/MacOS/Agent"),
              "/Applications/Host.app");
    // The path is rebuilt from its components: the doubled slash collapses and a leading slash is
    // added even though the input is relative.
    EXPECT_EQ(LaunchItemScanner::enclosingApp("Apps//Tool.app/x"), "/Apps/Tool.app");
    EXPECT_FALSE(LaunchItemScanner::enclosingApp("/usr/bin/tool"));
}

TEST(LaunchItems, ReadsApplicationBundles) {
    daziru::test::TempDir dir;
    // Sets both names so that the test can tell which one is preferred: CFBundleDisplayName wins
    // over CFBundleName. The icon is given without an extension and is expected to gain .icns.
    writeApp(dir, "Named.app",
             {{"CFBundleDisplayName", "Shown"},
              {"CFBundleName", "Plain"},
              {"CFBundleIconFile", "AppIcon"},
              {"CFBundleIdentifier", "com.example.named"}});
    // Has no name key and no identifier. The name then falls back to the folder name without .app,
    // the identifier stays unset, and an icon that already has an extension keeps it.
    writeApp(dir, "Bare.app", {{"CFBundleIconFile", "icon.png"}});
    auto named = OwningApp::read(dir.str() + "/Named.app");
    EXPECT_EQ(named, (OwningApp{dir.str() + "/Named.app", "com.example.named", "Shown",
                                dir.str() + "/Named.app/Contents/Resources/AppIcon.icns"}));
    auto bare = OwningApp::read(dir.str() + "/Bare.app");
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->name, "Bare");
    EXPECT_EQ(bare->iconPath, dir.str() + "/Bare.app/Contents/Resources/icon.png");
    EXPECT_FALSE(bare->bundleIdentifier);
    EXPECT_FALSE(OwningApp::read(dir.str() + "/Missing.app"));
}

TEST(LaunchItems, ScansLaunchdFolders) {
    daziru::test::TempDir dir;
    // The files below each cover a different way to name a program, a label or a disabled state;
    // the checks at the end go through them one by one.
    auto agents = dir / "home/Library/LaunchAgents";
    auto program = dir.writeFile("bin/tool", "#!/bin/sh\n");
    writeApp(dir, "Apps/Host.app", {{"CFBundleName", "Host"}, {"CFBundleIdentifier", "com.example.host"}});
    dir.writeFile("Apps/Host.app/Contents/MacOS/helper", "");
    // Carries both Program and ProgramArguments with different paths, to show that Program decides
    // the program path.
    writePlist(agents / "beta.plist", {{"Label", "beta"},
                                       {"Program", program.string()},
                                       {"ProgramArguments", PropertyList::Array{"/other"}},
                                       {"KeepAlive", true},
                                       {"RunAtLoad", true}});
    // The .disabled suffix after .plist still makes this a launch item, but one marked as disabled
    // by renaming. Without a Program key, the first argument is taken as the program. A dictionary
    // under KeepAlive means conditional restarts.
    writePlist(agents / "Alpha.plist.disabled", {{"Label", "Alpha"},
                                                 {"ProgramArguments", PropertyList::Array{"/missing/tool", "-x"}},
                                                 {"KeepAlive", PropertyDictionary{{"SuccessfulExit", false}}}});
    // BundleProgram is relative to a bundle, so it can only be resolved by looking up the
    // associated identifier in the environment. KeepAlive is a string here, neither a boolean nor
    // a dictionary, and must be read as off.
    writePlist(agents / "alpha.plist", {{"Label", "alpha"},
                                        {"BundleProgram", "Contents/MacOS/helper"},
                                        {"AssociatedBundleIdentifiers", "com.example.host"},
                                        {"KeepAlive", "yes"}});
    // Without a Label key the item is listed under its file name, less the .plist ending, and
    // carries the missingLabel issue.
    writePlist(agents / "com.example.nolabel.plist",
               {{"Program", (dir / "Apps/Host.app/Contents/MacOS/helper").string()}});
    // An unreadable plist is still listed, under its file name, so that the user can see it. The
    // next two files end in neither .plist nor .plist.disabled and must not show up at all.
    dir.writeFile("home/Library/LaunchAgents/broken.plist", "not a plist");
    dir.writeFile("home/Library/LaunchAgents/notes.txt", "");
    dir.writeFile("home/Library/LaunchAgents/old.plist.bak", "");
    writePlist(dir / "LaunchDaemons/com.example.daemon.plist",
               {{"Label", "com.example.daemon"}, {"Program", "/missing/daemon"}});

    FakeEnvironment environment;
    environment.apps["com.example.host"] = dir.str() + "/Apps/Host.app";
    // The team is recorded for the bundle and not for the helper inside it, so "alpha" can only
    // get TEAM1 through its owning application. The standalone tool has no such application and
    // gets TEAM2 from its own path.
    environment.teams[dir.str() + "/Apps/Host.app"] = "TEAM1";
    environment.teams[program.string()] = "TEAM2";
    // Plays launchctl. The first argument is the subcommand and the second the domain or the
    // service target. The override list for gui/501 uses two spellings, "disabled" and "true", and
    // both must count as disabled.
    ScriptedRunner runner([](const ShellCommand& command) {
        if (command.arguments[0] == "print-disabled" && command.arguments[1] == "gui/501")
            return resultWith(0,
                              "disabled services = {\n\t\"beta\" => disabled\n\t\"com.example.nolabel\" => true\n}\n");
        // Reached for domains other than gui/501, which in this test means system.
        if (command.arguments[0] == "print-disabled") return resultWith(0, "\t\"com.example.daemon\" => disabled\n");
        if (command.arguments[1] == "gui/501/beta") return resultWith(0, "\tstate = running\n\tpid = 123\n");
        // A known job with pid 0 is loaded but not running, in contrast to beta, whose pid 123
        // makes it running(123).
        if (command.arguments[1] == "gui/501/alpha") return resultWith(0, "\tstate = waiting\n\tpid = 0\n");
        // The answer for the remaining services, "Alpha" among them: its target differs from
        // gui/501/alpha only in case. A non-zero exit is read as not loaded.
        return resultWith(113, "", "Could not find service");
    });
    // The second folder does not exist and must simply add no items. It has the same gui/501
    // domain as the first, so it must not cause another print-disabled call.
    std::vector<LaunchItemLocation> locations{{agents.string(), LaunchItemScope::userAgent},
                                              {(dir / "none").string(), LaunchItemScope::globalAgent},
                                              {(dir / "LaunchDaemons").string(), LaunchItemScope::globalDaemon}};
    auto items = LaunchItemScanner(locations, runner, environment, 501).scan();

    std::vector<std::string> labels;
    for (const auto& item : items) labels.push_back(item.label);
    // The order is by label across all locations, not by folder: the daemon from the last folder
    // lands between two agents from the first.
    EXPECT_EQ(labels, (std::vector<std::string>{"Alpha", "alpha", "beta", "broken", "com.example.daemon",
                                                "com.example.nolabel"}));
    // print-disabled once per domain, then print for labelled, readable files only.
    auto lines = runner.lines();
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](auto& l) { return l.find("print-disabled") != std::string::npos; }),
              2);
    // The two are the override lists of gui/501 and system. The four are the print calls for beta,
    // Alpha, alpha and com.example.daemon; nolabel and broken are not asked about.
    EXPECT_EQ(lines.size(), 2u + 4u);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "/bin/launchctl print system/com.example.daemon"), lines.end());

    const auto& beta = byLabel(items, "beta");
    EXPECT_EQ(beta.programPath, program.string());
    EXPECT_TRUE(beta.isDisabledByOverride);
    EXPECT_EQ(beta.state, LaunchJobState::running(123));
    EXPECT_EQ(beta.keepAlive, KeepAlivePolicy::always);
    EXPECT_TRUE(beta.runAtLoad);
    EXPECT_EQ(beta.teamIdentifier, "TEAM2");
    EXPECT_TRUE(beta.issues.empty());

    const auto& upper = byLabel(items, "Alpha");
    EXPECT_TRUE(upper.isDisabledByRename);
    EXPECT_TRUE(upper.isDisabled());
    EXPECT_EQ(upper.programPath, "/missing/tool");
    EXPECT_EQ(upper.issues, std::vector{LaunchItemIssue::missingProgram});
    EXPECT_FALSE(upper.teamIdentifier);
    EXPECT_EQ(upper.keepAlive, KeepAlivePolicy::conditional);
    EXPECT_EQ(upper.state, LaunchJobState::notLoaded());

    const auto& lower = byLabel(items, "alpha");
    EXPECT_EQ(lower.programPath, dir.str() + "/Apps/Host.app/Contents/MacOS/helper");
    ASSERT_TRUE(lower.owningApp);
    EXPECT_EQ(lower.owningApp->name, "Host");
    EXPECT_EQ(lower.associatedBundleIdentifiers, std::vector<std::string>{"com.example.host"});
    EXPECT_EQ(lower.teamIdentifier, "TEAM1");
    EXPECT_EQ(lower.keepAlive, KeepAlivePolicy::off);
    EXPECT_EQ(lower.state, LaunchJobState::loaded());

    const auto& nolabel = byLabel(items, "com.example.nolabel");
    EXPECT_EQ(nolabel.issues, std::vector{LaunchItemIssue::missingLabel});
    // The override list is matched against the label taken from the file name, so a plist without
    // a Label can still be found to be disabled.
    EXPECT_TRUE(nolabel.isDisabledByOverride);
    ASSERT_TRUE(nolabel.owningApp); // the program lies inside Host.app
    EXPECT_EQ(nolabel.owningApp->bundleIdentifier, "com.example.host");

    const auto& broken = byLabel(items, "broken");
    EXPECT_EQ(broken.issues, std::vector{LaunchItemIssue::unreadablePlist});
    EXPECT_FALSE(broken.programPath);

    const auto& daemon = byLabel(items, "com.example.daemon");
    EXPECT_EQ(daemon.scope, LaunchItemScope::globalDaemon);
    EXPECT_TRUE(daemon.isDisabledByOverride);
    EXPECT_EQ(daemon.issues, std::vector{LaunchItemIssue::missingProgram});
}

TEST(LaunchItems, ScansAutostartEntriesAndSystemdUnits) {
    daziru::test::TempDir dir;
    auto tool = dir.writeFile("bin/syncer", "#!/bin/sh\n");
    ::chmod(tool.c_str(), 0755);
    // The %u in Exec is a placeholder for a URL, not an argument, and is expected to be gone from
    // the parsed arguments. Icon gives a bare name, which has to be found in the icon theme folder
    // written below.
    dir.writeFile("config/autostart/syncer.desktop",
                  "[Desktop Entry]\nName=Syncer\nExec=" + tool.string() + " --tray %u\nIcon=syncer\n");
    // The entry is switched off by a key inside the file, which shows up as isDisabledByOverride,
    // the same flag that launchctl overrides and disabled units set.
    dir.writeFile("xdg/autostart/tracker.desktop",
                  "[Desktop Entry]\nName=Tracker\nExec=/missing/tracker\nX-GNOME-Autostart-enabled=false\n");
    dir.writeFile("xdg/autostart/bad.desktop", "garbage");
    dir.writeFile("share/icons/hicolor/48x48/apps/syncer.png", "png");
    dir.writeFile("units/user/backup.service", "[Service]\nExecStart=" + tool.string() +
                                                   " --backup\nRestart=always\n[Install]\nWantedBy=default.target\n");
    dir.writeFile("units/global/pipewire.service", "[Service]\nExecStart=/missing/pipewire\nRestart=on-failure\n");
    dir.writeFile("units/global/idle.service", "[Service]\nExecStart=sh -c true\n");
    // A fake /proc: process 42 of ours runs the syncer.
    auto uid = static_cast<std::uint32_t>(::getuid());
    std::filesystem::create_directories(dir / "proc/42");
    std::filesystem::create_symlink(tool, dir / "proc/42/exe");
    // Arguments in cmdline are separated by NUL bytes. The byte is built with std::string(1, '\0')
    // because a literal "\0" would convert to an empty string.
    dir.writeFile("proc/42/cmdline", tool.string() + std::string(1, '\0') + "--tray");

    LinuxLaunchSources sources;
    // The first member is the user's own folder, and the list after it holds the system folders.
    // Which side a file comes from decides later whether it can be removed.
    sources.autostart = {dir.str() + "/config/autostart", {dir.str() + "/xdg/autostart"}};
    sources.systemd = {dir.str() + "/units/user", {dir.str() + "/units/global"}};
    sources.procRoot = dir.str() + "/proc";
    sources.dataDirs = {dir.str() + "/share"};
    // One reply covers all units, with a blank line between blocks, and each block is matched to
    // its unit by Id. An active unit with a MainPID is running, an active one with MainPID=0 is
    // only loaded, and an inactive one is not loaded.
    ScriptedRunner runner([](const ShellCommand&) {
        return resultWith(0, "Id=backup.service\nActiveState=active\nMainPID=77\nUnitFileState=enabled\n\n"
                             "Id=idle.service\nActiveState=inactive\nMainPID=0\nUnitFileState=static\n\n"
                             "Id=pipewire.service\nActiveState=active\nMainPID=0\nUnitFileState=disabled\n");
    });
    LiveLaunchItemEnvironment environment;
    // The empty location list leaves no launchd folders to scan, so launchctl has no reason to
    // run.
    auto items = LaunchItemScanner({}, runner, environment, uid, sources).scan();

    // One systemctl run for all units, and no launchctl.
    ASSERT_EQ(runner.calls.size(), 1u);
    EXPECT_EQ(runner.calls[0].shellLine(), "/usr/bin/systemctl --user show -p Id,ActiveState,MainPID,UnitFileState,"
                                           "LoadState -- "
                                           "backup.service idle.service pipewire.service");
    std::vector<std::string> labels;
    for (const auto& item : items) labels.push_back(item.label);
    EXPECT_EQ(labels, (std::vector<std::string>{"backup.service", "bad", "idle.service", "pipewire.service", "syncer",
                                                "tracker"}));

    const auto& syncer = byLabel(items, "syncer");
    EXPECT_EQ(syncer.source, LaunchItemSource::autostart);
    EXPECT_EQ(syncer.scope, LaunchItemScope::userAgent);
    EXPECT_EQ(syncer.programPath, tool.string());
    EXPECT_EQ(syncer.arguments, (std::vector<std::string>{tool.string(), "--tray"}));
    // The pid is the name of the process folder, proc/42, whose exe link points at the program of
    // the entry.
    EXPECT_EQ(syncer.state, LaunchJobState::running(42));
    ASSERT_TRUE(syncer.owningApp);
    // For an autostart entry the owning application is made up from the entry's own Name and
    // resolved Icon; there is no bundle to read.
    EXPECT_EQ(syncer.owningApp->name, "Syncer");
    EXPECT_EQ(syncer.owningApp->iconPath, dir.str() + "/share/icons/hicolor/48x48/apps/syncer.png");
    EXPECT_TRUE(syncer.runAtLoad);

    const auto& tracker = byLabel(items, "tracker");
    EXPECT_EQ(tracker.scope, LaunchItemScope::userAgent); // a system entry the user can switch off
    EXPECT_TRUE(tracker.isDisabledByOverride);
    EXPECT_EQ(tracker.issues, std::vector{LaunchItemIssue::missingProgram});
    EXPECT_EQ(byLabel(items, "bad").issues, std::vector{LaunchItemIssue::unreadablePlist});

    const auto& backup = byLabel(items, "backup.service");
    EXPECT_EQ(backup.source, LaunchItemSource::systemd);
    EXPECT_EQ(backup.scope, LaunchItemScope::userAgent);
    EXPECT_EQ(backup.state, LaunchJobState::running(77));
    EXPECT_EQ(backup.keepAlive, KeepAlivePolicy::always);
    EXPECT_TRUE(backup.runAtLoad);
    EXPECT_FALSE(backup.isDisabled());
    const auto& pipewire = byLabel(items, "pipewire.service");
    // Scopes differ by source: a system autostart entry is reported as userAgent, whereas a system
    // unit is globalAgent.
    EXPECT_EQ(pipewire.scope, LaunchItemScope::globalAgent);
    EXPECT_TRUE(pipewire.isDisabledByOverride);
    EXPECT_EQ(pipewire.state, LaunchJobState::loaded());
    EXPECT_EQ(pipewire.keepAlive, KeepAlivePolicy::conditional);
    EXPECT_EQ(byLabel(items, "idle.service").state, LaunchJobState::notLoaded());
    EXPECT_TRUE(byLabel(items, "idle.service").issues.empty()); // a bare program name is looked up on the path
    EXPECT_EQ(byLabel(items, "idle.service").programPath.value_or("").front(), '/');
    // UnitFileState=static is not a disabled state; only "disabled", as for pipewire.service, sets
    // the override here.
    EXPECT_FALSE(byLabel(items, "idle.service").isDisabledByOverride);

    // systemctl failing leaves every unit not loaded and not overridden.
    ScriptedRunner failing([](const ShellCommand&) { return resultWith(1, "", "Failed to connect to bus"); });
    auto offline = LaunchItemScanner({}, failing, environment, uid, sources).scan();
    EXPECT_EQ(byLabel(offline, "backup.service").state, LaunchJobState::notLoaded());
    EXPECT_FALSE(byLabel(offline, "pipewire.service").isDisabledByOverride);
}

namespace {

// A process of the fake /proc tree: its executable and its command line.
void fakeProcess(const daziru::test::TempDir& dir, int pid, const std::string& exe,
                 const std::vector<std::string>& words) {
    // The folder name is the pid that the scanner reports, so running(11) in a test stands for
    // proc/11.
    auto folder = dir / ("proc/" + std::to_string(pid));
    std::filesystem::create_directories(folder);
    // The link target need not exist. Creating a symlink does not check it, so the tests can name
    // interpreters that the machine lacks.
    std::filesystem::create_symlink(exe, folder / "exe");
    std::string cmdline;
    // Ends each word with a NUL, the last one included, as the kernel does. The cmdline of process
    // 42 in the test above has no final NUL, so both forms are covered.
    for (const auto& word : words) cmdline += word + std::string(1, '\0');
    dir.writeFile("proc/" + std::to_string(pid) + "/cmdline", cmdline);
}

} // namespace

// An entry whose program is an interpreter runs when its script or inline command runs, not
// whenever any interpreter of the user runs; a program that is not on PATH is missing as written,
// whatever lies in the folder the scan was started from.
TEST(LaunchItems, AutostartRunningAndMissingPrograms) {
    daziru::test::TempDir dir;
    auto script = dir.writeFile("home/.local/bin/sync.py", "print()\n");
    // One Exec line with the outcome it should give. The missing flag defaults to false, so only
    // the last case spells it out.
    struct Case {
        const char* name;
        std::string exec;
        LaunchJobState state;
        bool missing = false;
    };
    // Interpreter entries come in pairs, one whose command or script has a process and one whose
    // does not, while shells and Pythons run in both cases. Matching on the executable alone would
    // report all four as running.
    const std::vector<Case> cases = {
        {"inline command that runs", "sh -c \"while true; do sleep 60; done\"", LaunchJobState::running(11)},
        {"inline command that does not run", "bash -lc \"exec /opt/updater --quiet\"", LaunchJobState::notLoaded()},
        {"script that runs", "python3 " + script.string(), LaunchJobState::running(12)},
        {"script that does not run", "python3 " + dir.str() + "/home/other.py", LaunchJobState::notLoaded()},
        {"program not on PATH", "no-such-applet-xyz --tray", LaunchJobState::notLoaded(), true},
    };
    // Labels come from the file names, e0 to e4, and the index ties each item back to its case.
    // Name is the same in all the files and so cannot serve for lookup.
    for (std::size_t i = 0; i < cases.size(); ++i)
        dir.writeFile("config/autostart/e" + std::to_string(i) + ".desktop",
                      "[Desktop Entry]\nName=E\nExec=" + cases[i].exec + "\n");
    // The user's shells and interpreters: one runs the first entry's command, one the script,
    // others run something else entirely.
    fakeProcess(dir, 10, "/usr/bin/bash", {"bash", "-l"});
    // The entry says sh while the exe link says dash, so the match has to rest on the command
    // line: the text after -c equals the quoted command of the first entry.
    fakeProcess(dir, 11, "/usr/bin/dash", {"sh", "-c", "while true; do sleep 60; done"});
    fakeProcess(dir, 12, "/usr/bin/python3.11", {"/usr/bin/python3", script.string()});
    fakeProcess(dir, 13, "/usr/bin/python3.11", {"python3", "-m", "http.server"});
    // Has the same shell and the same -lc option as the second entry but a different command, so
    // that entry must stay not loaded.
    fakeProcess(dir, 14, "/usr/bin/bash", {"bash", "-lc", "exec /opt/other"});
    // A file of the missing program's name in the folder the scan starts from.
    auto cwd = std::filesystem::current_path();
    dir.writeFile("cwd/no-such-applet-xyz", "#!/bin/sh\n");
    std::filesystem::current_path(dir / "cwd");

    ScriptedRunner runner;
    FakeEnvironment environment;
    auto items =
        LaunchItemScanner({}, runner, environment, static_cast<std::uint32_t>(::getuid()), userSources(dir)).scan();
    std::filesystem::current_path(cwd);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const auto& item = byLabel(items, "e" + std::to_string(i));
        EXPECT_EQ(item.state, cases[i].state) << cases[i].name;
        EXPECT_EQ(item.issues.size() == 1 && item.issues[0] == LaunchItemIssue::missingProgram, cases[i].missing)
            << cases[i].name;
        if (cases[i].missing) {
            // The path must stay the bare name from Exec. A lookup relative to the working
            // directory would have found the file in cwd/ and reported the program as present.
            EXPECT_EQ(item.programPath, "no-such-applet-xyz") << cases[i].name;
        }
    }
}

// Only an item of the user's own folders offers removal; a machine-wide entry can be switched
// off by a copy of the user's, never removed.
TEST(LaunchItems, OnlyTheUsersOwnFilesAreRemovable) {
    daziru::test::TempDir dir;
    dir.writeFile("config/autostart/mine.desktop", "[Desktop Entry]\nName=Mine\nExec=/bin/true\n");
    dir.writeFile("xdg/autostart/tracker.desktop", "[Desktop Entry]\nName=Tracker\nExec=/bin/true\n");
    dir.writeFile("units/user/mine.service", "[Service]\nExecStart=/bin/true\n");
    dir.writeFile("units/global/pipewire.service", "[Service]\nExecStart=/bin/true\n");
    // An empty process tree: no item can appear to be running, and the uid of 501 has no process
    // owners to be compared with.
    dir.makeDir("proc");
    LinuxLaunchSources sources;
    sources.autostart = {dir.str() + "/config/autostart", {dir.str() + "/xdg/autostart"}};
    sources.systemd = {dir.str() + "/units/user", {dir.str() + "/units/global"}};
    sources.procRoot = dir.str() + "/proc";
    ScriptedRunner runner;
    FakeEnvironment environment;
    auto items = LaunchItemScanner({}, runner, environment, 501, sources).scan();
    EXPECT_TRUE(isRemovable(byLabel(items, "mine")));
    EXPECT_TRUE(isRemovable(byLabel(items, "mine.service")));
    // Changing and removing are separate rights: tracker has a user-modifiable scope but its file
    // lies in a system folder, so the first is granted and the second is not.
    EXPECT_FALSE(isRemovable(byLabel(items, "tracker")));
    EXPECT_TRUE(isUserModifiable(byLabel(items, "tracker").scope));
    EXPECT_FALSE(isRemovable(byLabel(items, "pipewire.service")));
}

// Files in the autostart folder that are no entries, or entries that name no command, start
// nothing: each is listed with its issue and can be removed. A pipe among them is not waited on.
TEST(LaunchItems, AutostartFilesThatAreNoEntriesStartNothing) {
    daziru::test::TempDir dir;
    struct Case {
        const char* label;
        std::optional<std::string> contents; // none: a named pipe
        LaunchItemIssue issue;
    };
    // The random bytes contain a NUL, so that string is built with an explicit length; otherwise
    // it would end at the NUL. The issues fall into two groups: content that is no entry at all is
    // unreadablePlist, while a proper entry with no Exec, or with an unclosed quote in it, is
    // missingProgram.
    const Case cases[] = {
        {"pipe", std::nullopt, LaunchItemIssue::unreadablePlist},
        {"random", std::string("\x8f\x01\xff[Desk\0top\xc3", 12) + "\n\x7f\x02garbage",
         LaunchItemIssue::unreadablePlist},
        {"empty", std::string(), LaunchItemIssue::unreadablePlist},
        {"noexec", std::string("[Desktop Entry]\nType=Application\nName=No Exec\n"), LaunchItemIssue::missingProgram},
        {"openquote", std::string("[Desktop Entry]\nName=Quote\nExec=\"/bin/true\n"), LaunchItemIssue::missingProgram},
    };
    // Must come before the loop because mkfifo creates no parent folders and the pipe is the first
    // case.
    std::filesystem::create_directories(dir / "config/autostart");
    for (const Case& c : cases) {
        const auto path = dir / ("config/autostart/" + std::string(c.label) + ".desktop");
        if (c.contents)
            dir.writeFile("config/autostart/" + std::string(c.label) + ".desktop", *c.contents);
        else
            ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    }
    // The counterpart to the bad files: a valid entry beside them must keep an empty issue list
    // and must not count as starting nothing.
    dir.writeFile("config/autostart/good.desktop", "[Desktop Entry]\nName=Good\nExec=/bin/true --tray\n");
    ScriptedRunner runner;
    FakeEnvironment environment;
    auto items =
        LaunchItemScanner({}, runner, environment, static_cast<std::uint32_t>(::getuid()), userSources(dir)).scan();
    for (const Case& c : cases) {
        const auto& item = byLabel(items, c.label);
        EXPECT_EQ(item.issues, std::vector{c.issue}) << c.label;
        EXPECT_TRUE(startsNothing(item)) << c.label;
        EXPECT_TRUE(isRemovable(item)) << c.label; // the user's own file: taking it away is what helps
    }
    EXPECT_TRUE(byLabel(items, "good").issues.empty());
    EXPECT_FALSE(startsNothing(byLabel(items, "good")));
}

// Unit files of the user's folder that are no units (random bytes, text without a section) start
// nothing, whatever the service manager says of them: each is listed as no entry and can only be
// removed. An empty file is the manager's way to mask a unit: it starts nothing either, masked,
// not broken.
TEST(LaunchItems, SystemdFilesThatAreNoUnitsStartNothing) {
    daziru::test::TempDir dir;
    // Contains an ExecStart line so that merely finding that text does not make the file a unit.
    // The literal is split before it because E is a hex digit and would otherwise be read as part
    // of the \x02 escape. The explicit length keeps the bytes after the NUL.
    const std::string noise = std::string("\x8f\x01\xff[Ser\0vice]\xc3", 12) + "\n\x7f\x02"
                                                                               "ExecStart=/bin/true\n";
    struct Case {
        const char* label;
        std::string contents;
        bool startsNothing;
    };
    // The prose file has a valid ExecStart line but no section header, which is what disqualifies
    // it. Timers are covered as well as services, each with one good and one random file.
    const Case cases[] = {
        {"random.service", noise, true},
        {"prose.service", "ExecStart=/bin/true\nthis is a note, not a unit\n", true},
        {"random.timer", noise, true},
        {"empty.service", "", true},
        {"good.service", "[Service]\nExecStart=/bin/true\n[Install]\nWantedBy=default.target\n", false},
        {"good.timer", "[Timer]\nOnCalendar=daily\nUnit=good.service\n", false},
    };
    // The scripted reply calls each unit active, enabled and loaded, the broken ones too. The
    // verdict on a file can therefore come only from its contents.
    std::string show;
    for (const Case& c : cases) {
        dir.writeFile("units/" + std::string(c.label), c.contents);
        show += "Id=" + std::string(c.label) +
                "\nActiveState=active\nMainPID=0\nUnitFileState=enabled\nLoadState=loaded\n\n";
    }
    ScriptedRunner runner([&](const ShellCommand&) { return resultWith(0, show); });
    FakeEnvironment environment;
    auto items =
        LaunchItemScanner({}, runner, environment, static_cast<std::uint32_t>(::getuid()), userSources(dir)).scan();
    for (const Case& c : cases) {
        const auto& item = byLabel(items, c.label);
        EXPECT_EQ(startsNothing(item), c.startsNothing) << c.label;
        // For empty.service startsNothing is true but isMasked is too, so the right side is false
        // and no unreadablePlist issue may be listed. The random and prose files are not masked
        // and must have exactly that one issue.
        EXPECT_EQ(item.issues == std::vector{LaunchItemIssue::unreadablePlist}, c.startsNothing && !item.isMasked)
            << c.label;
        EXPECT_TRUE(isRemovable(item)) << c.label; // the user's own file: taking it away is what helps
    }
    EXPECT_TRUE(byLabel(items, "empty.service").isMasked);
}

// A timer is listed named with the unit it starts; one whose service was removed says so, unless
// the service manager finds that service in a folder of its own.
TEST(LaunchItems, ATimerIsNamedWithTheServiceItStarts) {
    daziru::test::TempDir dir;
    dir.writeFile("units/user/backup.service", "[Service]\nExecStart=/bin/true\n");
    // Has no Unit line, so the timer starts the service of its own name, backup.service, which
    // exists as a file beside it.
    dir.writeFile("units/user/backup.timer", "[Timer]\nOnCalendar=daily\n[Install]\nWantedBy=timers.target\n");
    // Names its service explicitly, which must win over the default sweep.service. No file
    // provides cleaner.service and the reply below has no block for it, so it counts as missing.
    dir.writeFile("units/user/sweep.timer", "[Timer]\nOnCalendar=weekly\nUnit=cleaner.service\n");
    dir.writeFile("units/user/gone.timer", "[Timer]\nOnCalendar=hourly\n[Install]\nWantedBy=timers.target\n");
    dir.writeFile("units/global/elsewhere.timer", "[Timer]\nOnBootSec=5min\n");
    LinuxLaunchSources sources;
    // The autostart and proc folders are not created in this test; the scan has to treat absent
    // folders as empty.
    sources.autostart = {dir.str() + "/autostart", {}};
    sources.systemd = {dir.str() + "/units/user", {dir.str() + "/units/global"}};
    sources.procRoot = dir.str() + "/proc";
    // Settles the two services that have no file in the scanned folders: LoadState=not-found makes
    // gone.service missing, while LoadState=loaded clears elsewhere.service. No block is given for
    // backup.service, whose unit file is enough.
    ScriptedRunner runner([](const ShellCommand&) {
        return resultWith(0, "Id=gone.timer\nActiveState=active\nMainPID=0\nUnitFileState=enabled\nLoadState=loaded\n\n"
                             "Id=gone.service\nActiveState=inactive\nMainPID=0\nUnitFileState=\nLoadState=not-found\n\n"
                             "Id=elsewhere.service\nActiveState=inactive\nMainPID=0\nUnitFileState=static\n"
                             "LoadState=loaded\n");
    });
    FakeEnvironment environment;
    auto items = LaunchItemScanner({}, runner, environment, static_cast<std::uint32_t>(::getuid()), sources).scan();
    ASSERT_EQ(runner.calls.size(), 1u);
    // The order is the user folder's units by name, then the system folder's, then the services
    // the timers start that are not listed yet. That is why backup.service appears once, although
    // backup.timer starts it. Asking for them in the same call keeps it at one systemctl run.
    EXPECT_EQ(runner.calls[0].shellLine(),
              "/usr/bin/systemctl --user show -p Id,ActiveState,MainPID,UnitFileState,LoadState -- backup.service "
              "backup.timer gone.timer sweep.timer elsewhere.timer gone.service cleaner.service elsewhere.service");

    struct Expected {
        const char* label;
        const char* starts;
        bool missing;
    };
    for (const Expected& e :
         {Expected{"backup.timer", "backup.service", false}, Expected{"sweep.timer", "cleaner.service", true},
          Expected{"gone.timer", "gone.service", true}, Expected{"elsewhere.timer", "elsewhere.service", false}}) {
        const auto& timer = byLabel(items, e.label);
        EXPECT_EQ(timer.source, LaunchItemSource::systemd) << e.label;
        EXPECT_EQ(timer.startsUnit, std::optional<std::string>(e.starts)) << e.label;
        // The empty vector is typed out because both branches of the conditional must have the
        // same type.
        EXPECT_EQ(timer.issues, e.missing ? std::vector{LaunchItemIssue::missingUnit} : std::vector<LaunchItemIssue>{})
            << e.label;
    }
    // A missing service does not alter the timer's own state: it is active with MainPID=0 and so
    // is loaded, still starts at login and, lying in the user's folder, can be removed.
    EXPECT_EQ(byLabel(items, "gone.timer").state, LaunchJobState::loaded());
    EXPECT_TRUE(byLabel(items, "gone.timer").runAtLoad);
    EXPECT_TRUE(isRemovable(byLabel(items, "gone.timer")));
    EXPECT_FALSE(isRemovable(byLabel(items, "elsewhere.timer")));
}
