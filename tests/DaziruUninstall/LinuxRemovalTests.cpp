/*
 * Runs uninstall and reset plans against throwaway Linux home and machine trees and checks both
 * the report and what is left on disk. The usual path is catalogue scan, then a plan for one
 * application with its leftovers, then UninstallExecutor, which hands its work to a
 * RecordingRunner that notes tool commands and moves. The first tests share Rig, whose runner
 * imitates flatpak, snap and apt-get by changing the same tree the executor checks; later ones
 * build a LinuxTree themselves because files must exist before the scan. The last two tests call
 * MoveBlock and TrashMoveError directly, without an executor.
 */
#include "DaziruPlatform/PinnedFolder.h"
#include "DaziruPlatform/Trash.h"
#include "DaziruUninstall/AppCatalog.h"
#include "DaziruUninstall/MoveBlock.h"
#include "DaziruUninstall/UninstallExecutor.h"
#include "tests/DaziruUninstall/LinuxTree.h"
#include "tests/DaziruUninstall/RecordingRunner.h"
#include "tests/DaziruUninstall/ScriptedProbe.h"
#include "tests/Support/InodeFlag.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>
#include <stdio.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <map>
#include <gtest/gtest.h>

using namespace daziru::uninstall;
using daziru::uninstall::test::LinuxTree;
using daziru::uninstall::test::RecordingRunner;
using daziru::uninstall::test::ScriptedProbe;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// One test's world: a tree, the applications found in it and a runner acting on it. The members
// are built in this order, since the scan and the Trash path both need the tree. The runner's
// callback keeps a pointer to this object, so a Rig has to stay where it was built: a copy would
// share the runner, and its tools would still change the first tree.
struct Rig {
    LinuxTree tree;
    // The scan runs here, before the constructor body, so it sees the tree as LinuxTree made it
    // and none of the tool paths set below. Files a test adds to the rig later are not in this
    // list.
    std::vector<InstalledApp> apps = AppCatalog{tree.roots, std::make_shared<ScriptedProbe>()}.installedApps(false);
    std::shared_ptr<RecordingRunner> runner = std::make_shared<RecordingRunner>(tree.at(".local/share/Trash/files"));

    Rig() {
        // Set on the tree's own roots, because executor() hands those roots to each executor it
        // makes. The /t paths are made up; they serve as exact strings to look for in the recorded
        // commands.
        tree.roots.linuxPlaces->tools = {"/t/flatpak", "/t/snap", "/t/pkexec", "/t/apt-get"};
        // The tools' work, done on the tree.
        runner->removes = [this](const std::vector<std::string>& command) {
            // For flatpak and snap the application is the last word of the command. An apt-get
            // command may end in several packages, so that branch walks the words itself and
            // leaves this name unused.
            const std::string& name = command.back();
            if (command[0] == "/t/flatpak") {
                // The third word is the scope, --user or --system, and decides which of the two
                // installations loses the application. A command with the wrong scope would delete
                // nothing, and the application would still be found afterwards.
                fs::remove_all(command[2] == "--user" ? tree.at(".local/share/flatpak/app/" + name)
                                                      : tree.machine("var/lib/flatpak/app/" + name));
            } else if (command[0] == "/t/snap") {
                // Removes the snap's mounted folder below the machine root; the user's own snap/
                // folder in the home is a different path and stays.
                fs::remove_all(tree.machine("snap/" + name));
            } else {
                // dpkg keeps a record of a package removed without purging, so the record is
                // rewritten here instead of deleted.
                std::string status = daziru::test::readFile(tree.machine("var/lib/dpkg/status"));
                // The packages start at index 4: in "/t/pkexec /t/apt-get remove --yes scribe" the
                // words 0 to 3 are the two programs, the verb and the option, and word 4 is
                // scribe.
                for (std::size_t i = 4; i < command.size(); ++i) {
                    const std::string installed = "Package: " + command[i] + "\nStatus: install ok installed";
                    // Looks for the Package and Status lines as one piece, which works because
                    // LinuxTree writes them next to each other. A package without such a record,
                    // like quill in the shared prompt test, is passed over.
                    if (const auto at = status.find(installed); at != std::string::npos) {
                        status.replace(at, installed.size(), "Package: " + command[i] + "\nStatus: deinstall ok config-files");
                    }
                }
                // The whole status file is written anew, with the records of the other packages
                // carried over unchanged.
                tree.file(tree.machine("var/lib/dpkg/status"), status);
            }
        };
    }
    // Returns a reference into the rig's own list, so it is valid as long as the rig is. An
    // unknown identifier throws, which ends the test with that identifier as the message instead
    // of going on with a wrong application.
    const InstalledApp& app(const std::string& identifier) const {
        for (const auto& app : apps) {
            if (app.bundleIdentifier == identifier) return app;
        }
        throw std::runtime_error(identifier);
    }
    // Builds a leftover as a scan would hand it over, with an exact match. The identity is taken
    // from the path at the moment of the call, so whatever should stand there, a link for example,
    // has to be created first.
    Leftover leftover(const std::string& relative) const {
        Leftover item;
        item.url = tree.at(relative);
        item.kind = LeftoverKind::container;
        item.confidence = MatchConfidence::exact;
        item.identity = daziru::platform::identityOf(item.url);
        return item;
    }
    // Each executor made here shares the rig's runner, so the commands of several executors add up
    // in one list. The batch names the packages that are to go in a single apt-get run; without
    // one it is empty.
    UninstallExecutor executor(std::vector<std::string> batch = {}) const {
        UninstallExecutor executor(runner, 10s, tree.roots);
        executor.setPackageBatch(std::move(batch));
        return executor;
    }
};

} // namespace

TEST(LinuxRemoval, RunsEachKindsToolWithItsExactCommandLine) {
    struct Case {
        std::string identity;
        std::vector<std::string> command;
    };
    // Covers a Flatpak in each installation, a snap and a dpkg package. Each case gets its own
    // Rig, because a removal changes the tree and the runner's list.
    for (const auto& c : std::vector<Case>{
             {"org.example.Notes", {"/t/flatpak", "uninstall", "--user", "--noninteractive", "org.example.Notes"}},
             {"org.example.Paint", {"/t/flatpak", "uninstall", "--system", "--noninteractive", "org.example.Paint"}},
             {"tuner", {"/t/snap", "remove", "tuner"}},
             {"scribe", {"/t/pkexec", "/t/apt-get", "remove", "--yes", "scribe"}},
         }) {
        SCOPED_TRACE(c.identity);
        Rig rig;
        // The plan has no leftovers, so the report holds one item, the application. It counts as
        // uninstalled here because the runner's callback has really taken it out of the tree.
        const auto report = rig.executor().execute(UninstallPlan{UninstallPlan::Mode::uninstall, rig.app(c.identity), {}});
        ASSERT_EQ(rig.runner->runs.size(), 1u);
        EXPECT_EQ(rig.runner->runs[0], c.command);
        ASSERT_EQ(report.items.size(), 1u);
        EXPECT_EQ(report.items[0].outcome, ItemOutcome::uninstalled());
        EXPECT_TRUE(report.isComplete());
    }
}

TEST(LinuxRemoval, AToolThatSaysItSucceededIsBelievedOnlyOnceTheAppIsGone) {
    for (const char* identity : {"org.example.Notes", "tuner", "scribe"}) {
        SCOPED_TRACE(identity);
        Rig rig;
        rig.runner->removes = nullptr; // every tool ends with 0 and leaves the application in place
        // Serves as the data for all three applications, whoever's it is by name: the test is
        // about whether data goes while its plan's application stays.
        const auto data = rig.leftover(".config/scribe");
        const auto report =
            rig.executor().execute(UninstallPlan{UninstallPlan::Mode::uninstall, rig.app(identity), {data}});
        ASSERT_EQ(report.items.size(), 2u);
        // For the package the failure names apt-get, the program that does the removing, and not
        // pkexec, which merely starts it with more rights.
        const std::string tool = std::string(identity) == "scribe" ? "/t/apt-get"
                                 : std::string(identity) == "tuner" ? "/t/snap"
                                                                    : "/t/flatpak";
        // The 0 is the exit status the tool gave. It is kept in the failure, so the report can
        // tell a tool that claimed success from one that failed with a status of its own.
        EXPECT_EQ(report.items[0].outcome, ItemOutcome::failedWith(RemovalFailure::stillInstalled(tool, 0)));
        EXPECT_EQ(report.items[1].outcome, ItemOutcome::skipped(SkipReason::appNotRemoved));
        EXPECT_TRUE(fs::exists(data.url));
    }
}

TEST(LinuxRemoval, TwoPackagesShareOnePrompt) {
    Rig rig;
    // The second package is a copy of scribe under another name. The tree has no dpkg record of
    // quill, so after the run nothing says that it is installed.
    auto other = rig.app("scribe");
    other.bundleIdentifier = "quill";
    other.url = rig.tree.machine("usr/share/applications/quill.desktop");
    // One executor has to serve both plans, since the outcome of the shared run must be carried
    // from the first execute to the second. Two executors would each start apt-get and so ask
    // twice.
    const auto executor = rig.executor({"scribe", "quill"});
    const auto first = executor.execute({UninstallPlan::Mode::uninstall, rig.app("scribe"), {}});
    const auto second = executor.execute({UninstallPlan::Mode::uninstall, other, {}});
    // The first execute removes both packages. The second finds quill already dealt with, adds no
    // command and still reports it as uninstalled.
    ASSERT_EQ(rig.runner->runs.size(), 1u);
    EXPECT_EQ(rig.runner->runs[0], (std::vector<std::string>{"/t/pkexec", "/t/apt-get", "remove", "--yes", "scribe", "quill"}));
    EXPECT_EQ(first.items.back().outcome, ItemOutcome::uninstalled());
    EXPECT_EQ(second.items.back().outcome, ItemOutcome::uninstalled());
}

TEST(LinuxRemoval, ADismissedPromptOrAMissingToolKeepsTheDataInPlace) {
    struct Case {
        std::string identity;
        FileOperations::ToolRun answer;
        ItemOutcome app;
        ItemOutcome data;
    };
    // In each answer the third value is the exit status, empty where the tool could not be
    // started. pkexec ends with 126 when its dialog is dismissed, so that status alone means
    // cancelled. For snap a 1 is not enough: the words "access denied" make it a cancellation,
    // while flatpak's 1 with other words is a failure carrying that status.
    for (const auto& c : std::vector<Case>{
             {"scribe", {true, 0, 126, {}}, ItemOutcome::skipped(SkipReason::cancelled),
              ItemOutcome::skipped(SkipReason::cancelled)},
             {"tuner", {true, 0, 1, "error: access denied (try with sudo)"}, ItemOutcome::skipped(SkipReason::cancelled),
              ItemOutcome::skipped(SkipReason::cancelled)},
             {"tuner", {false, ENOENT, std::nullopt, {}}, ItemOutcome::failedWith(RemovalFailure::toolMissing("/t/snap")),
              ItemOutcome::skipped(SkipReason::appNotRemoved)},
             {"org.example.Notes", {true, 0, 1, "error: something else"},
              ItemOutcome::failedWith(RemovalFailure::toolFailed("/t/flatpak", 1)),
              ItemOutcome::skipped(SkipReason::appNotRemoved)},
         }) {
        SCOPED_TRACE(c.identity);
        Rig rig;
        rig.runner->answer = c.answer;
        const auto data = rig.leftover(".config/scribe");
        const auto report =
            rig.executor().execute(UninstallPlan{UninstallPlan::Mode::uninstall, rig.app(c.identity), {data}});
        ASSERT_EQ(report.items.size(), 2u);
        // The application's outcome decides that of the data: a cancellation is passed on as
        // cancelled, and a missing or failing tool turns into appNotRemoved. Either way the data
        // folder must still be there.
        EXPECT_EQ(report.items[0].outcome, c.app);
        EXPECT_EQ(report.items[1].outcome, c.data);
        EXPECT_TRUE(fs::exists(data.url));
    }
}

TEST(LinuxRemoval, ProtectedPackagesAreNeverHandedToTheTool) {
    Rig rig;
    // basetool is marked essential and libshared is needed by scribe, two separate grounds for
    // protection. Both are also named in the batch, so being listed there must not get a package
    // past the check.
    for (const char* identity : {"basetool", "libshared"}) {
        const auto report = rig.executor({identity}).execute({UninstallPlan::Mode::uninstall, rig.app(identity), {}});
        EXPECT_EQ(report.items.back().outcome, ItemOutcome::skipped(SkipReason::protectedApp)) << identity;
    }
    // Both rounds share the rig's runner, so an empty list here speaks for the two of them.
    EXPECT_TRUE(rig.runner->runs.empty());
}

TEST(LinuxRemoval, HomeOnlyAppGoesToTheTrashWithItsEntriesAndLinksGoAsLinks) {
    Rig rig;
    // Lies beside the home inside the temporary folder, so the link made below leads out of the
    // home to a file whose survival can be checked.
    const auto outside = rig.tree.temp / "elsewhere";
    fs::create_directories(outside);
    rig.tree.file((outside / "keep").string(), "x");
    fs::create_directory_symlink(outside, rig.tree.at(".config/EditorLink"));
    auto link = rig.leftover(".config/EditorLink");
    const auto& editor = rig.app("appimagekit_ab12-Editor");
    const auto report = rig.executor().execute({UninstallPlan::Mode::uninstall, editor, {link, rig.leftover(".config/Editor")}});
    // The five are the AppImage, its desktop entry, its icon and the two leftovers of the plan.
    ASSERT_EQ(report.items.size(), 5u);
    for (const auto& item : report.items)
        EXPECT_EQ(item.outcome.kind, ItemOutcome::Kind::movedToTrash) << item.url << " " << describe(item.outcome.failure);
    EXPECT_TRUE(report.items.front().isAppBundle());
    EXPECT_TRUE(rig.runner->runs.empty());
    const std::string trash = rig.tree.at(".local/share/Trash/files/");
    // The Trash must hold the link itself, and the folder it led to must keep its file. Following
    // the link would have moved or emptied a place outside the home.
    EXPECT_TRUE(fs::is_symlink(trash + "EditorLink"));
    EXPECT_TRUE(fs::exists(outside / "keep"));
    // The items keep their own base names in the Trash, here without a number added, because
    // nothing with the same name was in it before.
    for (const char* name : {"Editor-2.1-x86_64.AppImage", "appimagekit_ab12-Editor.desktop",
                             "appimagekit_ab12_editor.png", "Editor"}) {
        EXPECT_TRUE(fs::exists(trash + name)) << name;
    }
}

TEST(LinuxRemoval, MimeLinesAreRemovedAsWholeLinesAndTheOldFileKeptInTheTrash) {
    Rig rig;
    // The kind is what makes the executor edit this file. It holds the choices for other
    // applications too, so as an ordinary leftover the whole of it would go.
    Leftover mime = rig.leftover(".config/mimeapps.list");
    mime.kind = LeftoverKind::mimeAssociation;
    const auto report = rig.executor().execute({UninstallPlan::Mode::reset, rig.app("scribe"), {mime}});
    // A reset leaves the application alone, so the leftover is the only item and no tool or
    // program comes before it.
    ASSERT_EQ(report.items.size(), 1u);
    EXPECT_EQ(report.items[0].outcome.kind, ItemOutcome::Kind::movedToTrash);
    // The text/plain line named nobody but scribe and is gone. The text/html line also names
    // other.desktop, so it stays as it was, scribe's entry included, and image/png has nothing to
    // do with scribe.
    EXPECT_EQ(daziru::test::readFile(rig.tree.at(".config/mimeapps.list")),
              "[Default Applications]\ntext/html=org.example.scribe.desktop;other.desktop;\nimage/png=other.desktop\n");
    // The copy in the Trash still has the text/plain line, so what was cut out can be brought back
    // from there.
    EXPECT_NE(daziru::test::readFile(rig.tree.at(".local/share/Trash/files/mimeapps.list")).find("text/plain"),
              std::string::npos);
}

// Every file below a folder with its contents, to see that a run left them exactly as they were.
std::map<std::string, std::string> contentsBelow(const std::string& folder) {
    std::map<std::string, std::string> files;
    // Folders as such leave no trace in the map, so an empty folder that came or went would not
    // show; what is compared is files and their bytes.
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file()) files[entry.path().string()] = daziru::test::readFile(entry.path());
    }
    return files;
}

// The application itself goes first; while it cannot go (the Trash refuses it), its entries,
// icons and data stay exactly as they were, and the report says why for the program.
TEST(LinuxRemoval, TheProgramGoesFirstAndWhileItCannotNothingOfItGoes) {
    struct Case {
        const char* identity;
        const char* program; // relative to the home
        std::optional<TrashMoveError> refusal;
        ItemOutcome expected;
    };
    // The two refusals differ in the last argument. With true the failure becomes noFreeTrashName
    // and carries only the words; without it the failure is trashFailed and carries the error
    // number, here EACCES, as well.
    const TrashMoveError full(std::error_code(EIO, std::generic_category()), "no free name in the Trash for x", true);
    const TrashMoveError locked(std::error_code(EACCES, std::generic_category()), "cannot move x to the Trash");
    // Each program is tried once with a willing Trash and once with a refusing one: a single
    // AppImage file, and a program that lives in a folder of its own.
    const Case cases[] = {
        {"appimagekit_ab12-Editor", "Applications/Editor-2.1-x86_64.AppImage", std::nullopt,
         ItemOutcome::movedToTrash(std::nullopt)},
        {"appimagekit_ab12-Editor", "Applications/Editor-2.1-x86_64.AppImage", full,
         ItemOutcome::failedWith(RemovalFailure::noFreeTrashName("no free name in the Trash for x"))},
        {"sketch", "opt/sketch", std::nullopt, ItemOutcome::movedToTrash(std::nullopt)},
        {"sketch", "opt/sketch", locked,
         ItemOutcome::failedWith(RemovalFailure::trashFailed(EACCES, "cannot move x to the Trash"))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.identity) + (c.refusal ? " refused" : ""));
        // A bare LinuxTree stands in for Rig here, because sketch has to be on disk before the
        // catalogue is read and Rig reads it while it is being built.
        LinuxTree tree;
        tree.file(tree.at("opt/sketch/bin/sketch"), "#!/bin/sh\n");
        tree.entry(tree.at(".local/share/applications/sketch.desktop"),
                   "Name=Sketch\nIcon=sketch\nExec=" + tree.at("opt/sketch/bin/sketch") + "\n");
        tree.file(tree.at(".local/share/icons/hicolor/48x48/apps/sketch.png"), std::string(3000, 'p'));
        const auto apps = AppCatalog{tree.roots, std::make_shared<ScriptedProbe>()}.installedApps(true);
        const InstalledApp* app = nullptr;
        for (const auto& candidate : apps) {
            if (candidate.bundleIdentifier == c.identity) app = &candidate;
        }
        ASSERT_NE(app, nullptr);
        // For sketch the catalogue must give the folder opt/sketch, although the entry's Exec
        // names the file bin/sketch inside it. The refusal below is keyed by this same path.
        ASSERT_EQ(app->url, tree.at(c.program));
        ASSERT_EQ(app->homeEntries.size(), 2u); // its entry and its icon
        const std::string settings = tree.at(c.identity == std::string("sketch") ? ".config/sketch" : ".config/Editor");
        tree.file(settings + "/settings.json", "{}");
        Leftover data;
        data.url = settings;
        data.kind = LeftoverKind::preferences;
        data.confidence = MatchConfidence::exact;
        data.sizeOnDisk = 4096;
        data.identity = daziru::platform::identityOf(settings);

        auto runner = std::make_shared<RecordingRunner>(tree.at(".local/share/Trash/files"));
        // The refusal hangs on the application's path alone. The entry, the icon and the data
        // could all be moved, so if they stay, it is because the executor held them back.
        if (c.refusal) runner->refusals.emplace(app->url, *c.refusal);
        std::map<std::string, std::int64_t> sizes;
        // Taken before the run, since afterwards the paths are empty and there would be nothing
        // left to measure.
        for (const auto& item : app->homeEntries) sizes[item] = UninstallPlan::homeItemSize(item);
        const auto before = contentsBelow(tree.home);
        const UninstallPlan plan{UninstallPlan::Mode::uninstall, *app, {data}};
        const auto report = UninstallExecutor(runner, 10s, tree.roots).execute(plan);

        // The order is fixed: the application, its entry and icon, then the data. The checks below
        // rely on these positions.
        ASSERT_EQ(report.items.size(), 4u);
        EXPECT_TRUE(report.items[0].isAppBundle());
        // Just the kind is compared for every case, because a real move may report where the item
        // ended up, while the expected value was built with no place at all. A refusal is compared
        // in full below.
        EXPECT_EQ(report.items[0].outcome.kind, c.expected.kind);
        if (c.refusal) {
            EXPECT_EQ(report.items[0].outcome, c.expected);
            for (std::size_t i = 1; i < report.items.size(); ++i) {
                EXPECT_EQ(report.items[i].outcome, ItemOutcome::skipped(SkipReason::appNotRemoved)) << report.items[i].url;
            }
            // Nothing may have been moved, not even for a moment, and the files of the home must
            // match byte for byte what they were before the run.
            EXPECT_TRUE(runner->moved.empty());
            EXPECT_EQ(contentsBelow(tree.home), before);
            continue;
        }
        ASSERT_FALSE(runner->moved.empty());
        // The program has to be the first move and the data the last, so that a refusal of the
        // program comes while the rest is still in place.
        EXPECT_EQ(runner->moved.front(), app->url);
        EXPECT_EQ(runner->moved.back(), settings);
        for (std::size_t i = 1; i < 3; ++i) {
            EXPECT_EQ(report.items[i].outcome.kind, ItemOutcome::Kind::movedToTrash) << report.items[i].url;
            // Measured before it moved.
            EXPECT_EQ(report.items[i].size, sizes.at(report.items[i].url));
            EXPECT_GT(report.items[i].size, 0);
        }
        EXPECT_EQ(report.items[3].url, settings);
    }
}

// Every file and link below a folder (a link by where it leads), the Trash left out.
std::map<std::string, std::string> filesAndLinksBelow(const std::string& folder) {
    std::map<std::string, std::string> files;
    // The iterator is written out because skipping a folder needs a call on the iterator itself,
    // which a range-based loop does not give.
    for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator(); ++it) {
        // The path test also catches the Trash folder itself, so the walk stops at its door and
        // nothing in it is read.
        if (it->path().string().find("/.local/share/Trash") != std::string::npos) {
            it.disable_recursion_pending();
            continue;
        }
        // Links are asked about first, because is_regular_file follows a link and would record the
        // target's bytes as if the file stood here.
        if (it->is_symlink()) {
            files[it->path().string()] = "-> " + fs::read_symlink(it->path()).string();
        } else if (it->is_regular_file()) {
            files[it->path().string()] = daziru::test::readFile(it->path());
        }
    }
    return files;
}

// An entry that runs its program through a link: the program is where the link leads. Inside the
// home its folder goes first, then the link, the entry and the icon. Where the link leads out of
// the home, nothing of it goes (not even the link, nor the entry), and it counts as a link.
TEST(LinuxRemoval, AProgramRunThroughALinkIsWhereTheLinkLeads) {
    LinuxTree tree;
    const auto outside = tree.temp / "elsewhere";
    tree.file(tree.at("opt/drafty/drafty"), std::string(150000, 'd'));
    tree.link(tree.at("opt/drafty/drafty"), tree.at(".local/bin/drafty"));
    tree.entry(tree.at(".local/share/applications/drafty.desktop"),
               "Name=Drafty\nIcon=drafty\nExec=" + tree.at(".local/bin/drafty") + " %U\n");
    tree.file(tree.at(".local/share/icons/hicolor/48x48/apps/drafty.png"), "png");
    tree.file((outside / "bigapp/bin/bigapp").string(), std::string(205000, 'b'));
    // Here the link is the folder, not the program file: Exec names opt/bigapp/bin/bigapp, and the
    // path leaves the home at opt/bigapp.
    tree.link((outside / "bigapp").string(), tree.at("opt/bigapp"));
    tree.entry(tree.at(".local/share/applications/bigapp.desktop"),
               "Name=Bigapp\nIcon=bigapp\nExec=" + tree.at("opt/bigapp/bin/bigapp") + "\n");
    tree.file(tree.at(".local/share/icons/hicolor/48x48/apps/bigapp.png"), "png");
    const auto apps = AppCatalog{tree.roots, std::make_shared<ScriptedProbe>()}.installedApps(true);
    // Hands back a copy, so the applications below do not depend on the list. A missing one throws
    // its identifier and ends the test.
    const auto find = [&](const std::string& id) {
        const auto found = std::find_if(apps.begin(), apps.end(), [&](const auto& app) { return app.bundleIdentifier == id; });
        if (found == apps.end()) throw std::runtime_error(id);
        return *found;
    };

    const InstalledApp drafty = find("drafty");
    // The link .local/bin/drafty leads to opt/drafty/drafty, so the application is the folder
    // opt/drafty, and the link becomes the first of its home entries.
    EXPECT_EQ(drafty.url, tree.at("opt/drafty"));
    EXPECT_EQ(drafty.homeEntries, (std::vector<std::string>{tree.at(".local/bin/drafty"),
                                                            tree.at(".local/share/applications/drafty.desktop"),
                                                            tree.at(".local/share/icons/hicolor/48x48/apps/drafty.png")}));
    EXPECT_EQ(MoveBlock::of(drafty.url, tree.home), std::nullopt);
    const InstalledApp bigapp = find("bigapp");
    EXPECT_EQ(bigapp.url, tree.at("opt/bigapp"));
    EXPECT_EQ(bigapp.sizeOnDisk, 0); // the link, not what it leads to
    // The block names the place the link leads to, so a reader can be told where the program
    // really is.
    EXPECT_EQ(MoveBlock::of(bigapp.url, tree.home), (MoveBlock{MoveBlock::Cause::outsideHome, (outside / "bigapp").string()}));

    auto runner = std::make_shared<RecordingRunner>(tree.at(".local/share/Trash/files"));
    // One snapshot serves both runs: the run on bigapp must change nothing, so what was true
    // before it is also the starting point for drafty.
    const auto before = filesAndLinksBelow(tree.home);
    const auto outsideBefore = filesAndLinksBelow(outside.string());
    const auto kept = UninstallExecutor(runner, 10s, tree.roots).execute({UninstallPlan::Mode::uninstall, bigapp, {}});
    // The three items are the link, the entry and the icon. Only the link is outside the allowed
    // places; the others are skipped because it stays.
    ASSERT_EQ(kept.items.size(), 3u);
    EXPECT_EQ(kept.items[0].outcome, ItemOutcome::skipped(SkipReason::outsideAllowedPlaces));
    EXPECT_EQ(kept.items[1].outcome, ItemOutcome::skipped(SkipReason::appNotRemoved));
    EXPECT_TRUE(runner->moved.empty());
    EXPECT_EQ(filesAndLinksBelow(tree.home), before);
    EXPECT_EQ(filesAndLinksBelow(outside.string()), outsideBefore);

    const auto report = UninstallExecutor(runner, 10s, tree.roots).execute({UninstallPlan::Mode::uninstall, drafty, {}});
    for (const auto& item : report.items)
        EXPECT_EQ(item.outcome.kind, ItemOutcome::Kind::movedToTrash) << item.url << " " << describe(item.outcome.failure);
    // The runner is the one used for bigapp, so the exact list also shows that the first run added
    // no move.
    EXPECT_EQ(runner->moved, (std::vector<std::string>{tree.at("opt/drafty"), tree.at(".local/bin/drafty"),
                                                       tree.at(".local/share/applications/drafty.desktop"),
                                                       tree.at(".local/share/icons/hicolor/48x48/apps/drafty.png")}));
    auto expected = before;
    for (const auto& item : runner->moved) expected.erase(item);
    // The map lists files and links but no folders, so erasing opt/drafty above removes no key.
    // The program file that went along inside that folder has to be taken out by its own path.
    expected.erase(tree.at("opt/drafty/drafty"));
    EXPECT_EQ(filesAndLinksBelow(tree.home), expected);
}

// What holds an item back is read before any move: a place outside the home it leads to, the
// immutable or append-only flag on it or its folder (as root, where the flags can be set), a
// folder this user may not write (not as root, who may write any).
TEST(LinuxRemoval, WhatHoldsAnItemBackIsReadBeforeTheMove) {
    LinuxTree tree;
    const auto outside = tree.temp / "elsewhere";
    tree.file((outside / "tool").string(), "t");
    tree.link((outside / "tool").string(), tree.at(".local/bin/tool"));
    tree.file(tree.at("Applications/Free.AppImage"), "a");
    EXPECT_EQ(MoveBlock::of(tree.at(".local/bin/tool"), tree.home),
              (MoveBlock{MoveBlock::Cause::outsideHome, (outside / "tool").string()}));
    EXPECT_EQ(MoveBlock::of(tree.at(".local/bin/tool")), std::nullopt); // no home: the link itself may go
    EXPECT_EQ(MoveBlock::of(tree.at("Applications/Free.AppImage"), tree.home), std::nullopt);

    // The same item is asked about in all four cases; what changes is whether the flag sits on it
    // or on its folder. The block must name the flagged path, so for the last two that is
    // Applications and not the AppImage.
    const struct {
        const char* flagged; // relative to the home
        int flag;
        MoveBlock::Cause cause;
    } cases[] = {
        {"Applications/Free.AppImage", FS_IMMUTABLE_FL, MoveBlock::Cause::immutable},
        {"Applications/Free.AppImage", FS_APPEND_FL, MoveBlock::Cause::appendOnly},
        {"Applications", FS_IMMUTABLE_FL, MoveBlock::Cause::immutable},
        {"Applications", FS_APPEND_FL, MoveBlock::Cause::appendOnly},
    };
    if (::geteuid() == 0) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.flagged) + " " + std::string(rawValue(c.cause)));
            // Some file systems have no such flags, and even root may lack the right to set them,
            // in a container for instance. The test is then skipped, not failed.
            if (!daziru::test::setInodeFlag(tree.at(c.flagged), c.flag, true)) GTEST_SKIP() << "inode flags cannot be set here";
            const auto block = MoveBlock::of(tree.at("Applications/Free.AppImage"), tree.home);
            // Cleared before the check, so that the flag is gone whatever the check says. A flag
            // left behind would spoil the next case and keep the temporary tree from being
            // deleted.
            daziru::test::setInodeFlag(tree.at(c.flagged), c.flag, false);
            EXPECT_EQ(block, (MoveBlock{c.cause, tree.at(c.flagged)}));
        }
    } else {
        // Takes the write right from the folder and leaves the file alone, because moving a file
        // away changes the folder that lists it.
        fs::permissions(tree.at("Applications"), fs::perms::owner_read | fs::perms::owner_exec);
        const auto block = MoveBlock::of(tree.at("Applications/Free.AppImage"), tree.home);
        // Given back before the check, since the files in the folder could not be deleted without
        // it.
        fs::permissions(tree.at("Applications"), fs::perms::owner_all);
        EXPECT_EQ(block, (MoveBlock{MoveBlock::Cause::notWritable, tree.at("Applications")}));
    }
}

// The code a failed move is logged with is the error its words quote: an immutable item's
// "Operation not permitted" is EPERM, not the EACCES that stands for any refusal.
TEST(LinuxRemoval, AFailedMoveKeepsTheSystemErrorItsWordsQuote) {
    // Both errors are of the permission kind and differ in the last field: this one brings its own
    // number, which must win over the general one.
    const daziru::platform::TrashError refused{daziru::platform::TrashErrorKind::permission,
                                               "cannot move x to the Trash: Operation not permitted", false, EPERM};
    EXPECT_EQ(TrashMoveError::of(refused).code.value(), EPERM);
    // Has no number of its own, so the code falls back on the one that stands for its kind,
    // EACCES.
    const daziru::platform::TrashError unnumbered{daziru::platform::TrashErrorKind::permission, "not ours"};
    EXPECT_EQ(TrashMoveError::of(unnumbered).code.value(), EACCES);
}
