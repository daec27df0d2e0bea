#include "DaziruUninstall/AppCatalog.h"
#include "DaziruUninstall/DesktopEntryFolder.h"
#include "DaziruUninstall/LeftoverFinder.h"
#include "DaziruUninstall/OrphanFinder.h"
#include "DaziruUninstall/UninstallExecutor.h"
#include "DaziruUninstall/WrapperScript.h"
#include "tests/DaziruUninstall/HomeChecks.h"
#include "tests/DaziruUninstall/LinuxTree.h"
#include "tests/DaziruUninstall/RecordingRunner.h"
#include "tests/DaziruUninstall/ScriptedProbe.h"

#include <algorithm>
#include <filesystem>
#include <set>
#include <gtest/gtest.h>

using namespace daziru::uninstall;
using daziru::uninstall::test::launchersOfGonePrograms;
using daziru::uninstall::test::LinuxTree;
using daziru::uninstall::test::RecordingRunner;
using daziru::uninstall::test::ScriptedProbe;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

void script(const LinuxTree& tree, const std::string& path, const std::string& text) {
    tree.file(path, text);
    fs::permissions(path, fs::perms::owner_all);
}

const InstalledApp& named(const std::vector<InstalledApp>& apps, const std::string& identifier) {
    const auto found = std::find_if(apps.begin(), apps.end(),
                                    [&](const InstalledApp& app) { return app.bundleIdentifier == identifier; });
    if (found == apps.end()) throw std::runtime_error(identifier);
    return *found;
}

} // namespace

// A wrapper is read as the shell would split it, never run: the program it starts, spelled from
// the home, through variables it sets, after a cd, through env; what only running it would tell
// leaves the program unknown, and a script that does more is no wrapper.
TEST(WrapperScript, FindsTheProgramAWrapperStartsWithoutRunningIt) {
    const std::string home = "/home/ana";
    const struct {
        const char* text;
        std::optional<std::string> path; // nothing: the program is not known as a path
        std::string written;
    } wrappers[] = {
        {"#!/bin/sh\nexec ~/opt/tool/tool \"$@\"\n", "/home/ana/opt/tool/tool", "/home/ana/opt/tool/tool"},
        {"#!/bin/bash\n# started by the menu\n\"$HOME/opt/My Tool/tool\" \"$@\"\n", "/home/ana/opt/My Tool/tool",
         "/home/ana/opt/My Tool/tool"},
        {"#!/bin/sh\ncd \"${HOME}/opt/tool\" && ./bin/tool \"$@\"\n", "/home/ana/opt/tool/bin/tool", "./bin/tool"},
        {"#!/bin/sh\nexec \"$HOME/opt/音楽プレーヤー/مشغل\" \"$@\"\n", "/home/ana/opt/音楽プレーヤー/مشغل",
         "/home/ana/opt/音楽プレーヤー/مشغل"},
        {"#!/bin/sh\nset -e\ncd ~/opt/tool || exit 1\nexec ./tool \"$@\" >/dev/null 2>&1\necho never\n",
         "/home/ana/opt/tool/tool", "./tool"},
        {"#!/usr/bin/env bash\nexec env GDK_BACKEND=x11 -u LANG ~/opt/tool/tool --x \"$@\"\n", "/home/ana/opt/tool/tool",
         "/home/ana/opt/tool/tool"},
        {"#!/bin/sh\nAPP=\"$HOME/opt/tool\"\nexport LD_LIBRARY_PATH=\"$APP/lib:$LD_LIBRARY_PATH\"\nexec \"$APP/tool\" \"$@\"\n",
         "/home/ana/opt/tool/tool", "/home/ana/opt/tool/tool"},
        {"#!/bin/sh\nexec '/srv/my tools/tool' \\\n  --flag \"$@\"\n", "/srv/my tools/tool", "/srv/my tools/tool"},
        {"#!/bin/sh\nexec \"$(tool-locate)/tool\" \"$@\"\n", std::nullopt, "$(tool-locate)/tool"},
        {"#!/bin/sh\nexec \"$APPDIR/tool\" \"$@\"\n", std::nullopt, "$APPDIR/tool"},
        {"#!/bin/sh\nexec \"~/opt/tool/tool\"\n", std::nullopt, "~/opt/tool/tool"}, // quoted: no home
        {"#!/bin/sh\nexec firefox --new-window \"$@\"\n", std::nullopt, "firefox"},
    };
    for (const auto& c : wrappers) {
        SCOPED_TRACE(c.text);
        const auto wrapper = WrapperScript::parse(c.text, home);
        ASSERT_TRUE(wrapper.has_value());
        EXPECT_EQ(wrapper->path, c.path);
        EXPECT_EQ(wrapper->written, c.written);
    }
    // Source an interpreter runs, and a program sent to the background: what it starts is named,
    // but there is no program of its own to follow.
    for (const auto& [text, written] : std::vector<std::pair<std::string, std::string>>{
             {"#!/bin/sh\nexec python3 ~/opt/tool/main.py \"$@\"\n", "/home/ana/opt/tool/main.py"},
             {"#!/bin/sh\nexec java -Xmx2g -jar \"$HOME/apps/planr/planr.jar\" \"$@\"\n", "/home/ana/apps/planr/planr.jar"},
             {"#!/bin/sh\nnohup ~/apps/clipo-2/clipo >/dev/null 2>&1 &\n", "/home/ana/apps/clipo-2/clipo"},
         }) {
        const auto wrapper = WrapperScript::parse(text, home);
        ASSERT_TRUE(wrapper.has_value()) << text;
        EXPECT_EQ(wrapper->path, written) << text;
        EXPECT_FALSE(wrapper->followable) << text;
    }
    // The usual spellings of the script's own folder, as it was run and with links followed.
    for (const auto& [text, path] : std::vector<std::pair<std::string, std::string>>{
             {"#!/bin/sh\nexec \"$(dirname \"$0\")/../lib/tool/tool\" \"$@\"\n", "/home/ana/.local/lib/tool/tool"},
             {"#!/bin/bash\nHERE=\"$(dirname \"$(readlink -f \"${BASH_SOURCE[0]}\")\")\"\nexec \"$HERE/tool.real\"\n",
              "/home/ana/.local/bin/tool.real"},
             {"#!/bin/sh\ncd \"${0%/*}\" && exec ../lib/tool/tool\n", "/home/ana/.local/lib/tool/tool"},
         }) {
        const auto wrapper = WrapperScript::parse(text, home, "/home/ana/.local/bin/tool");
        ASSERT_TRUE(wrapper.has_value()) << text;
        EXPECT_EQ(wrapper->path, path) << text;
    }
    for (const std::string& text : std::vector<std::string>{
             "exec ~/opt/tool/tool\n",                                        // no "#!" line
             "#!/usr/bin/python3\nimport os\nos.execv('/home/ana/opt/tool/tool', [])\n",
             "#!/bin/sh\nif [ -x ~/opt/tool/tool ]; then exec ~/opt/tool/tool; fi\n",
             "#!/bin/sh\n~/opt/tool/tool --prepare\n~/opt/other/other\n",    // two programs
             "#!/bin/sh\n~/opt/tool/tool | tee ~/log\n",
             "#!/bin/sh\nexec python3 -m tool \"$@\"\n",                   // a module: no file
             "#!/bin/sh\nnohup ~/opt/tool/tool &\n~/opt/other/other\n",     // more after the background
             "#!/bin/sh\nrun() { ~/opt/tool/tool; }\nrun\n",
             "#!/bin/sh\ncat <<EOF\nhi\nEOF\n",
             "#!/bin/sh\nexec \"~/opt/tool/tool\n",                         // the quote never closes
             "#!/bin/sh\nexec ~/opt/tool/tool #" + std::string(WrapperScript::maximumSize, 'x') + "\n",
         }) {
        EXPECT_FALSE(WrapperScript::parse(text, home).has_value()) << text;
    }
}

// Everything that starts a home program or leads into what goes with it goes too: its menu
// entries spelled with "~/", $HOME or ${HOME}, a hidden file-type handler, an autostart entry that
// runs it through a wrapper, the wrapper (run without exec, after cd), a link in ~/bin, a link
// beside its releases and the "current" among them. Another program's launchers and the user's
// files stay, and after the uninstall nothing in the home runs a file that is gone.
TEST(Launchers, WhatStartsAGoneProgramGoesWithIt) {
    LinuxTree tree;
    const std::string program = tree.at("opt/tools/tool-2.1/bin/tool");
    script(tree, program, "#!/bin/sh\n");
    tree.file(tree.at("opt/tools/tool-2.1/lib/core.so"), "\x7f" "ELF" + std::string(3000, 'c'));
    tree.file(tree.at("opt/tools/notes.txt"), "mine");
    tree.link("tool-2.1", tree.at("opt/tools/current"));
    tree.link("tools/tool-2.1", tree.at("opt/tool"));
    tree.entry(tree.at(".local/share/applications/tool.desktop"), "Name=Tool\nExec=~/opt/tools/tool-2.1/bin/tool %U\n");
    tree.entry(tree.at(".local/share/applications/tool-compose.desktop"),
               "Name=Tool (compose)\nExec=$HOME/opt/tool/bin/tool --compose\n");
    tree.entry(tree.at(".local/share/applications/tool-url.desktop"),
               "Name=Tool\nNoDisplay=true\nMimeType=x-scheme-handler/tool;\nExec=${HOME}/opt/tools/current/bin/tool %u\n");
    script(tree, tree.at(".local/bin/tool"), "#!/bin/sh\ncd \"$HOME/opt/tools/current\" && bin/tool \"$@\"\n");
    tree.entry(tree.at(".config/autostart/tool-tray.desktop"), "Name=Tool tray\nExec=" + tree.at(".local/bin/tool") + " --tray\n");
    tree.link(program, tree.at("bin/tl"));
    // Another program with launchers of its own, and the user's wrapper of a system program.
    script(tree, tree.at("opt/other/other"), "#!/bin/sh\n");
    tree.entry(tree.at(".local/share/applications/other.desktop"), "Name=Other\nExec=~/opt/other/other\n");
    tree.entry(tree.at(".config/autostart/other.desktop"), "Name=Other\nExec=~/opt/other/other --background\n");
    tree.link(tree.at("opt/other/other"), tree.at(".local/bin/other"));
    script(tree, tree.at(".local/bin/browse"), "#!/bin/sh\nexec /usr/bin/firefox --private-window \"$@\"\n");

    const auto apps = AppCatalog{tree.roots, std::make_shared<ScriptedProbe>()}.installedApps(true);
    const InstalledApp& tool = named(apps, "tool");
    EXPECT_EQ(tool.url, tree.at("opt/tools/tool-2.1"));
    std::set<std::string> items;
    for (const auto& item : tool.homeEntries) items.insert(item.substr(tree.home.size() + 1));
    EXPECT_EQ(items, (std::set<std::string>{".local/share/applications/tool.desktop",
                                            ".local/share/applications/tool-compose.desktop",
                                            ".local/share/applications/tool-url.desktop", ".local/bin/tool",
                                            ".config/autostart/tool-tray.desktop", "bin/tl", "opt/tool",
                                            "opt/tools/current"}));
    EXPECT_TRUE(tool.unfollowed.empty());
    EXPECT_EQ(named(apps, "other").url, tree.at("opt/other"));

    const auto goneBefore = launchersOfGonePrograms(tree.home);
    const LeftoverFinder finder{tree.roots, std::make_shared<ScriptedProbe>()};
    const auto plan = UninstallPlan::uninstall(tool, finder.leftovers(tool, apps, {.computeSizes = true}));
    auto runner = std::make_shared<RecordingRunner>(tree.at(".local/share/Trash/files"));
    const auto report = UninstallExecutor(runner, 10s, tree.roots).execute(plan);
    for (const auto& item : report.items) {
        EXPECT_EQ(item.outcome.kind, ItemOutcome::Kind::movedToTrash) << item.url << " " << describe(item.outcome.failure);
    }
    EXPECT_FALSE(fs::exists(program));
    EXPECT_EQ(launchersOfGonePrograms(tree.home), goneBefore);
    for (const char* kept : {"opt/tools/notes.txt", "opt/other/other", ".local/share/applications/other.desktop",
                             ".config/autostart/other.desktop", ".local/bin/other", ".local/bin/browse"}) {
        EXPECT_TRUE(fs::exists(fs::symlink_status(tree.at(kept)))) << kept;
    }
}

// A wrapper that cannot be followed to a program of the home goes with its entry, and says what
// it starts, so the sheet can name the program that stays: one named through what only running
// the script would tell, one outside the home. A wrapper whose program is gone says nothing.
TEST(Launchers, AWrapperThatCannotBeFollowedSaysWhatItStarts) {
    LinuxTree tree;
    const std::string outside = (tree.temp / "srv/vendor/vendor").string();
    tree.file(outside, "#!/bin/sh\n");
    const struct {
        const char* name;
        std::string text;
        std::optional<std::string> stays;
    } cases[] = {
        {"relay", "#!/bin/sh\n. ~/.relayrc\nexec \"$RELAY_HOME/relay\" \"$@\"\n", "$RELAY_HOME/relay"},
        {"vendor", "#!/bin/sh\nexec " + outside + " \"$@\"\n", outside},
        {"ghost", "#!/bin/sh\nexec ~/opt/ghost/ghost \"$@\"\n", std::nullopt},
    };
    for (const auto& c : cases) {
        script(tree, tree.at(std::string(".local/bin/") + c.name), c.text);
        tree.entry(tree.at(std::string(".local/share/applications/") + c.name + ".desktop"),
                   std::string("Name=") + c.name + "\nExec=~/.local/bin/" + c.name + "\n");
    }
    const auto apps = AppCatalog{tree.roots, std::make_shared<ScriptedProbe>()}.installedApps(false);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const InstalledApp& app = named(apps, c.name);
        const std::string wrapper = tree.at(std::string(".local/bin/") + c.name);
        EXPECT_EQ(app.url, wrapper);
        std::vector<InstalledApp::Unfollowed> expected;
        if (c.stays) expected.push_back({wrapper, *c.stays});
        EXPECT_EQ(app.unfollowed, expected);
    }
}

// What an earlier removal left starting a program of the home that is gone is offered among the
// leftovers of removed applications: an entry spelled with "~/", a link and a wrapper in the
// launcher folders. Launchers whose program is there, or lies outside the home, are not.
TEST(Launchers, LeftoversOfferLaunchersOfAGoneProgram) {
    LinuxTree tree;
    tree.entry(tree.at(".config/autostart/syncer.desktop"), "Name=Syncer\nExec=~/opt/syncer/syncer --quiet\n");
    tree.link(tree.at("opt/syncer/syncer"), tree.at(".local/bin/syncer"));
    script(tree, tree.at("bin/syncer-cli"), "#!/bin/sh\ncd ~/opt/syncer && exec ./syncer --cli \"$@\"\n");
    script(tree, tree.at("opt/present/present"), "#!/bin/sh\n");
    tree.link(tree.at("opt/present/present"), tree.at(".local/bin/present"));
    script(tree, tree.at(".local/bin/present-wrapper"), "#!/bin/sh\nexec ~/opt/present/present \"$@\"\n");
    tree.link((tree.temp / "mnt/tool").string(), tree.at(".local/bin/elsewhere"));
    const auto probe = std::make_shared<ScriptedProbe>();
    const auto apps = AppCatalog{tree.roots, probe}.installedApps(false);
    std::set<std::string> found;
    for (const auto& group : OrphanFinder{tree.roots, probe}.orphans(apps, false)) {
        for (const auto& item : group.items) {
            if (item.isPreselected()) found.insert(group.bundleIdentifier + " " + item.url.substr(tree.home.size() + 1));
        }
    }
    for (const char* offered : {"syncer .config/autostart/syncer.desktop", "syncer .local/bin/syncer",
                                "syncer-cli bin/syncer-cli"}) {
        EXPECT_TRUE(found.contains(offered)) << offered;
    }
    for (const auto& item : found) {
        EXPECT_EQ(item.find("present"), std::string::npos) << item;
        EXPECT_EQ(item.find("elsewhere"), std::string::npos) << item;
    }
}
