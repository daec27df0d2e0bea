#include "DaziruPlatform/Paths.h"
#include "DaziruUninstall/AppCatalog.h"
#include "DaziruUninstall/FolderContents.h"
#include "tests/DaziruUninstall/HomeChecks.h"
#include "tests/DaziruUninstall/Timelines.h"
#include "tests/Support/TempDir.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <iostream>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

using namespace daziru::uninstall;
using daziru::uninstall::test::catalogue;
using daziru::uninstall::test::filesBelow;
using daziru::uninstall::test::launchersOfGonePrograms;
using daziru::uninstall::test::replaceAsAnUpdateDoes;
using daziru::uninstall::test::uninstallByDefault;
namespace fs = std::filesystem;

namespace {

// A home of the Linux layout with no machine around it: only what a case lays out.
// Every file written arrives at the home's clock, which a case moves on: the times an install's
// files are judged by are planted, so a timeline of minutes and hours is laid out in moments.
struct BareHome {
    daziru::test::TempDir temp;
    std::string home = (temp / "home").string();
    SearchRoots roots = SearchRoots::forLinux(home, (temp / "system").string());
    std::shared_ptr<PlantedArrivals> arrivals = std::make_shared<PlantedArrivals>();
    FileArrival::Time clock = std::chrono::system_clock::now();

    BareHome() {
        fs::create_directories(home);
        roots.linuxPlaces->plantedArrivals = arrivals;
    }
    std::string at(const std::string& relative) const { return home + "/" + relative; }
    void file(const std::string& relative, const std::string& contents = "mine") const {
        temp.writeFile("home/" + relative, contents);
        (*arrivals)[at(relative)] = FileArrival::at(clock);
    }
    void program(const std::string& relative, const std::string& text = "#!/bin/sh\n") const {
        file(relative, text);
        fs::permissions(at(relative), fs::perms::owner_all);
    }
    void library(const std::string& relative) const { file(relative, std::string("\x7f" "ELF\x02\x01\x01", 7) + "library"); }
    void entry(const std::string& folder, const std::string& id, const std::string& body) const {
        file(folder + "/" + id + ".desktop", "[Desktop Entry]\nType=Application\n" + body + "\n");
    }
    void menu(const std::string& id, const std::string& name, const std::string& exec) const {
        entry(".local/share/applications", id, "Name=" + name + "\nExec=" + exec);
    }
    void link(const std::string& target, const std::string& relative) const {
        fs::create_directories(fs::path(at(relative)).parent_path());
        fs::create_symlink(target, at(relative));
    }
    void appImage(const std::string& relative) const {
        file(relative, std::string("\x7f" "ELF\x02\x01\x01\0AI\x02", 11) + std::string(2000, 'a'));
        fs::permissions(at(relative), fs::perms::owner_all);
    }
};

// Whether every file and link that lay at or below `path` before lies there still, as it was.
void expectStays(const std::map<std::string, std::string>& before, const std::map<std::string, std::string>& after,
                 const std::string& path) {
    bool any = false;
    for (const auto& [item, contents] : before) {
        if (!daziru::platform::isSameOrInside(item, path)) continue;
        any = true;
        const auto now = after.find(item);
        EXPECT_TRUE(now != after.end() && now->second == contents) << item << " moved or changed";
    }
    EXPECT_TRUE(any) << path << " was never laid out";
}

} // namespace

// Each thing that used to go with a program, and each launcher that was left running a gone
// program: after the uninstall a user starts (its offered folder ticked where the row says so),
// what is not the program's lies where it lay, byte for byte, and nothing in the home runs a file
// that is gone.
TEST(UninstallHomes, WhatIsNotKnownToBeTheInstallsStaysAndNothingRunsAGoneProgram) {
    struct Row {
        std::string name;
        std::function<void(const BareHome&)> build;
        std::string app;                     // the row's name in the catalogue
        std::vector<std::string> stays;      // relative to the home, with what lies below
        std::vector<std::string> gone;       // relative to the home
        bool takeOffered = false;            // the user ticks the folder offered with it
        std::string unfollowed;              // the program the sheet says stays, relative to the home
    };
    const auto clipper = [](const std::string& planted) {
        return [planted](const BareHome& h) {
            h.program("opt/clipper-2.0/clipper");
            h.library("opt/clipper-2.0/lib/libclip.so");
            h.file("opt/clipper-2.0/" + planted, planted == "Logo for bakery - final.png"
                                                     ? std::string("\x89PNG\r\n\x1a\n", 8) + "bakery"
                                                     : "mine");
            h.menu("clipper", "Clipper", "~/opt/clipper-2.0/clipper");
        };
    };
    std::vector<Row> rows = {
        {"an editor unpacked below ~/code",
         [](const BareHome& h) {
             h.program("code/VEdit-linux-x64/bin/code");
             h.library("code/VEdit-linux-x64/lib/libvedit.so");
             h.program("code/scripts/backup.sh");
             h.file("code/snippets/regex.snip");
             h.file("code/dotfiles/bashrc");
             h.menu("visual-editor", "Visual Editor", "~/code/VEdit-linux-x64/bin/code %F");
         },
         "Visual Editor", {"code/scripts", "code/snippets", "code/dotfiles", "code/VEdit-linux-x64/lib"},
         {"code/VEdit-linux-x64/bin/code"}},
        {"the user's project under the program's plugins/",
         [](const BareHome& h) {
             h.program("opt/krita/krita");
             h.library("opt/krita/lib/libkrita.so");
             h.file("opt/krita/plugins/mine/Makefile", "all:\n");
             h.file("opt/krita/plugins/mine/main.c", "int main(){}");
             h.menu("krita", "Krita", "~/opt/krita/krita");
         },
         "Krita", {"opt/krita/plugins/mine"}, {"opt/krita/krita"}},
        {"a theme under the program's extensions/",
         [](const BareHome& h) {
             h.program("opt/vedit/vedit");
             h.file("opt/vedit/extensions/my-theme/package.json", "{}");
             h.file("opt/vedit/extensions/my-theme/theme.css", "body{}");
             h.menu("vedit", "VEdit", "~/opt/vedit/vedit");
         },
         "VEdit", {"opt/vedit/extensions/my-theme"}, {"opt/vedit/vedit"}},
        {"a suite: one program goes, the other runs on",
         [](const BareHome& h) {
             h.program("opt/acme-office/bin/acwrite");
             h.program("opt/acme-office/bin/acsheet");
             h.library("opt/acme-office/lib/libacme.so");
             h.menu("acme-office-write", "Acme Office Write", "~/opt/acme-office/bin/acwrite");
             h.menu("acme-office-sheet", "Acme Office Sheet", "~/opt/acme-office/bin/acsheet");
         },
         "Acme Office Write",
         {"opt/acme-office/bin/acsheet", "opt/acme-office/lib", ".local/share/applications/acme-office-sheet.desktop"},
         {"opt/acme-office/bin/acwrite", ".local/share/applications/acme-office-write.desktop"}},
        {"an older release with its own entry in previous/",
         [](const BareHome& h) {
             h.program("opt/orbit-5.0/orbit");
             h.library("opt/orbit-5.0/lib/liborbit.so");
             h.program("opt/orbit-5.0/previous/orbit");
             h.library("opt/orbit-5.0/previous/lib/liborbit.so");
             h.menu("orbit", "Orbit", "~/opt/orbit-5.0/orbit");
             h.menu("orbit-4.2", "Orbit 4.2", "~/opt/orbit-5.0/previous/orbit");
         },
         "Orbit", {"opt/orbit-5.0/previous", ".local/share/applications/orbit-4.2.desktop"}, {"opt/orbit-5.0/orbit"}},
        {"ticking the folder offered with an edition inside a newer release",
         [](const BareHome& h) {
             h.program("opt/orbit-5.0/orbit");
             h.library("opt/orbit-5.0/lib/liborbit.so");
             h.program("opt/orbit-5.0/classic/orbit");
             h.library("opt/orbit-5.0/classic/lib/liborbit.so");
             h.menu("orbit", "Orbit", "~/opt/orbit-5.0/orbit");
             h.menu("orbit-classic", "Orbit Classic", "~/opt/orbit-5.0/classic/orbit");
         },
         "Orbit Classic", {"opt/orbit-5.0/orbit", "opt/orbit-5.0/lib", ".local/share/applications/orbit.desktop"},
         {"opt/orbit-5.0/classic"}, true},
        {"ticking the folder offered with a program below ~/software",
         [](const BareHome& h) {
             h.program("software/tools/bin/ftool");
             h.library("software/tools/lib/libftool.so");
             h.file("software/Budget.gnucash");
             h.menu("ftool", "Ftool", "~/software/tools/bin/ftool");
         },
         "Ftool", {"software/Budget.gnucash"}, {"software/tools"}, true},
        {"another program of the folder that an autostart entry spelled with ~/ runs",
         [](const BareHome& h) {
             h.program("opt/tool-3.2/bin/tool");
             h.program("opt/tool-3.2/bin/tool-sync");
             h.library("opt/tool-3.2/lib/libtool.so");
             h.menu("tool", "Tool", "~/opt/tool-3.2/bin/tool");
             h.entry(".config/autostart", "tool-sync", "Name=Tool Sync\nExec=~/opt/tool-3.2/bin/tool-sync --quiet");
         },
         "Tool", {"opt/tool-3.2/bin/tool-sync", "opt/tool-3.2/lib", ".config/autostart/tool-sync.desktop"},
         {"opt/tool-3.2/bin/tool"}},
        {"a current-style link beside the release",
         [](const BareHome& h) {
             h.program("tools/x-3.2/x");
             h.library("tools/x-3.2/lib/libx.so");
             h.link("x-3.2", "tools/x");
             h.file("tools/notes.txt");
             h.menu("x", "X", "~/tools/x-3.2/x");
         },
         "X", {"tools/notes.txt"}, {"tools/x-3.2", "tools/x"}},
        {"a launcher on the Desktop",
         [](const BareHome& h) {
             h.program("apps/lumen-2.0/lumen");
             h.library("apps/lumen-2.0/lib/liblumen.so");
             h.menu("lumen", "Lumen", "~/apps/lumen-2.0/lumen");
             h.entry("Desktop", "lumen", "Name=Lumen\nExec=~/apps/lumen-2.0/lumen %U");
             h.file("Desktop/shopping list.txt");
         },
         "Lumen", {"Desktop/shopping list.txt"}, {"apps/lumen-2.0", "Desktop/lumen.desktop"}},
        {"an enabled systemd user unit",
         [](const BareHome& h) {
             h.program("opt/syncd/syncd");
             h.library("opt/syncd/lib/libsyncd.so");
             h.menu("syncd", "Syncd", "~/opt/syncd/syncd");
             h.file(".config/systemd/user/cloud-agent.service",
                    "[Unit]\nDescription=Agent\n[Service]\nExecStart=%h/opt/syncd/syncd --daemon\n[Install]\n"
                    "WantedBy=default.target\n");
             h.link("../cloud-agent.service", ".config/systemd/user/default.target.wants/cloud-agent.service");
         },
         "Syncd", {}, {"opt/syncd", ".config/systemd/user/cloud-agent.service"}},
        {"an entry that starts its program through sh -c",
         [](const BareHome& h) {
             h.program("apps/lumen-2.0/lumen");
             h.library("apps/lumen-2.0/lib/liblumen.so");
             h.menu("lumen", "Lumen", "sh -c \"cd ~/apps/lumen-2.0 && ./lumen\"");
         },
         "Lumen", {}, {"apps/lumen-2.0", ".local/share/applications/lumen.desktop"}},
        {"a link in a folder of the user's that leads into the release",
         [](const BareHome& h) {
             h.program("progs/nexo-4.0/nexo");
             h.library("progs/nexo-4.0/lib/libnexo.so");
             h.menu("nexo", "Nexo", "~/progs/nexo-4.0/nexo");
             h.link("../progs/nexo-4.0", "links/nexo-current");
             h.link(h.at("progs/nexo-4.0/nexo"), "Documents/shortcuts/work/deep/nexo");
             h.file("links/notes.txt");
             h.file("Documents/shortcuts/work/todo.txt");
         },
         "Nexo", {"links/notes.txt", "Documents/shortcuts/work/todo.txt"},
         {"progs/nexo-4.0", "links/nexo-current", "Documents/shortcuts/work/deep/nexo"}},
        {"a timer that starts the program's service, enabled in timers.target.wants",
         [](const BareHome& h) {
             h.program("opt/wisp-1.0/wisp");
             h.library("opt/wisp-1.0/lib/libwisp.so");
             h.menu("wisp", "Wisp", "~/opt/wisp-1.0/wisp");
             h.file(".config/systemd/user/wisp-sync.service", "[Service]\nExecStart=%h/opt/wisp-1.0/wisp --sync\n");
             h.file(".config/systemd/user/wisp-sync.timer",
                    "[Timer]\nOnCalendar=daily\n[Install]\nWantedBy=timers.target\n");
             h.link("../wisp-sync.timer", ".config/systemd/user/timers.target.wants/wisp-sync.timer");
             h.file(".config/systemd/user/backup.timer", "[Timer]\nOnCalendar=daily\n");
             h.link("../backup.timer", ".config/systemd/user/timers.target.wants/backup.timer");
         },
         "Wisp", {".config/systemd/user/backup.timer", ".config/systemd/user/timers.target.wants/backup.timer"},
         {"opt/wisp-1.0", ".config/systemd/user/wisp-sync.service", ".config/systemd/user/wisp-sync.timer",
          ".config/systemd/user/timers.target.wants/wisp-sync.timer"}},
        {"a timer named after the program, enabled in timers.target.wants",
         [](const BareHome& h) {
             h.program("opt/wisp-1.0/wisp");
             h.library("opt/wisp-1.0/lib/libwisp.so");
             h.menu("wisp", "Wisp", "~/opt/wisp-1.0/wisp");
             h.file(".config/systemd/user/wisp.timer", "[Timer]\nOnCalendar=daily\n[Install]\nWantedBy=timers.target\n");
             h.link("../wisp.timer", ".config/systemd/user/timers.target.wants/wisp.timer");
             h.link("../wisp.timer", ".config/systemd/user/default.target.wants/wisp.timer");
         },
         "Wisp", {},
         {"opt/wisp-1.0", ".config/systemd/user/wisp.timer", ".config/systemd/user/timers.target.wants/wisp.timer",
          ".config/systemd/user/default.target.wants/wisp.timer"}},
        {"ticking the install's folder around usr/lib/<name>",
         [](const BareHome& h) {
             h.program("opt/crux-2.0/usr/lib/crux/crux");
             h.library("opt/crux-2.0/usr/lib/crux/libcrux.so");
             h.file("opt/crux-2.0/README", "read me");
             h.file("opt/crux-2.0/usr/share/icons/hicolor/48x48/apps/crux.png", std::string("\x89PNG\r\n\x1a\n", 8) + "i");
             h.file("opt/crux-2.0/usr/share/crux/resources.pak", std::string("\x04\0\0\0", 4) + "pak");
             h.menu("crux", "Crux", "~/opt/crux-2.0/usr/lib/crux/crux");
         },
         "Crux", {}, {"opt/crux-2.0"}, true},
        {"ticking the install's folder around libexec/<name>",
         [](const BareHome& h) {
             h.program("apps/sorrel-1.2/libexec/sorrel/sorrel");
             h.file("apps/sorrel-1.2/README.md", "read me");
             h.file("apps/sorrel-1.2/share/icons/sorrel.png", std::string("\x89PNG\r\n\x1a\n", 8) + "i");
             h.menu("sorrel", "Sorrel", "~/apps/sorrel-1.2/libexec/sorrel/sorrel");
         },
         "Sorrel", {}, {"apps/sorrel-1.2"}, true},
        {"a folder of the user's that holds a lib/ with a program in it",
         [](const BareHome& h) {
             h.program("work/lib/mytool/mytool");
             h.file("work/budget.ods");
             h.menu("mytool", "My Tool", "~/work/lib/mytool/mytool");
         },
         "My Tool", {"work/budget.ods"}, {"work/lib/mytool"}},
        {"an entry that starts its program through sh -c in single quotes",
         [](const BareHome& h) {
             h.program("apps/lumen-2.0/lumen");
             h.library("apps/lumen-2.0/lib/liblumen.so");
             h.menu("lumen", "Lumen", "sh -c 'cd ~/apps/lumen-2.0 && ./lumen'");
         },
         "Lumen", {}, {"apps/lumen-2.0", ".local/share/applications/lumen.desktop"}},
        {"a wrapper that runs a Java archive",
         [](const BareHome& h) {
             h.file("apps/planr/planr.jar", "PK\x03\x04planr");
             h.program(".local/bin/planr", "#!/bin/sh\nexec java -jar \"$HOME/apps/planr/planr.jar\" \"$@\"\n");
             h.menu("planr", "Planr", "~/.local/bin/planr");
         },
         "Planr", {"apps/planr"}, {".local/bin/planr"}, false, "apps/planr/planr.jar"},
        {"a wrapper that sends its program to the background",
         [](const BareHome& h) {
             h.program("apps/clipo-2/clipo");
             h.program(".local/bin/clipo", "#!/bin/sh\nnohup ~/apps/clipo-2/clipo >/dev/null 2>&1 &\n");
             h.menu("clipo", "Clipo", "~/.local/bin/clipo");
         },
         "Clipo", {"apps/clipo-2"}, {".local/bin/clipo"}, false, "apps/clipo-2/clipo"},
        {"a data folder named like the program with its install unpacked below it",
         [](const BareHome& h) {
             h.program(".local/share/clipper/Clipper-2.0/bin/clipper");
             h.library(".local/share/clipper/Clipper-2.0/lib/libclip.so");
             h.file(".local/share/clipper/Clipper-2.0/data/Household.gnucash");
             h.file(".local/share/clipper/history.db");
             h.menu("clipper", "Clipper", "~/.local/share/clipper/Clipper-2.0/bin/clipper");
         },
         "Clipper", {".local/share/clipper/Clipper-2.0/data", ".local/share/clipper/Clipper-2.0/lib"},
         {".local/share/clipper/Clipper-2.0/bin/clipper"}},
        {"a data folder named like the program with what an autostart entry runs",
         [](const BareHome& h) {
             h.program("opt/clipper/clipper");
             h.program(".local/share/clipper/bin/clipper-sync");
             h.entry(".config/autostart", "clipper-sync", "Name=Sync\nExec=~/.local/share/clipper/bin/clipper-sync");
             h.menu("clipper", "Clipper", "~/opt/clipper/clipper");
         },
         "Clipper", {".local/share/clipper/bin/clipper-sync", ".config/autostart/clipper-sync.desktop"},
         {"opt/clipper/clipper"}},
        {"an AppImage in ~/AppImages",
         [](const BareHome& h) {
             h.appImage("AppImages/Foo-1.0-x86_64.AppImage");
             h.menu("foo", "Foo", "~/AppImages/Foo-1.0-x86_64.AppImage %U");
             h.file("AppImages/readme-mine.txt");
         },
         "Foo", {"AppImages/readme-mine.txt"}, {"AppImages/Foo-1.0-x86_64.AppImage", ".local/share/applications/foo.desktop"}},
        {"an AppImage in a folder of ~/Applications",
         [](const BareHome& h) {
             h.appImage("Applications/Graphics/Bar-2.0.AppImage");
             h.menu("bar", "Bar", h.at("Applications/Graphics/Bar-2.0.AppImage"));
             h.file("Applications/Graphics/sketch.kra");
         },
         "Bar", {"Applications/Graphics/sketch.kra"},
         {"Applications/Graphics/Bar-2.0.AppImage", ".local/share/applications/bar.desktop"}},
    };
    // Files whose names begin like an install's notes or like the program, and types no list
    // knows, at the top or in the data folder of an install named after the program.
    for (const std::string planted :
         {"History of Rome.epub", "Newsletter March 2025.pdf", "Driving licence scan.pdf", "Tax notice 2025.pdf",
          "Legal - tenancy agreement.odt", "Logo for bakery - final.png", "clipper-shot0001.jpg", "Passwords.kdbx",
          "Prelude in C.mscz", "Podcast 12.aup3", "Household.gnucash", "data/notes/todo.md", "IMG_0042.ORF"}) {
        rows.push_back({"planted: " + planted, clipper(planted), "Clipper", {"opt/clipper-2.0/" + planted},
                        {"opt/clipper-2.0/clipper"}});
    }
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        BareHome h;
        row.build(h);
        const auto listed = catalogue(h.roots);
        const InstalledApp* app = listed.named(row.app);
        if (!app) {
            ADD_FAILURE() << "not listed";
            continue;
        }
        if (!row.unfollowed.empty()) {
            EXPECT_TRUE(std::any_of(app->unfollowed.begin(), app->unfollowed.end(), [&](const auto& unfollowed) {
                return unfollowed.program == h.at(row.unfollowed);
            })) << "the program that stays is not named";
        }
        if (row.takeOffered && !app->offered) {
            ADD_FAILURE() << "no folder offered";
            continue;
        }
        const auto before = filesBelow(h.home);
        const auto goneBefore = launchersOfGonePrograms(h.home);
        const auto report = uninstallByDefault(h.roots, listed.apps, *app, row.takeOffered);
        for (const auto& item : report.items) {
            EXPECT_EQ(item.outcome.kind, ItemOutcome::Kind::movedToTrash) << item.url;
        }
        const auto after = filesBelow(h.home);
        for (const auto& path : row.stays) expectStays(before, after, h.at(path));
        for (const auto& path : row.gone) EXPECT_FALSE(after.contains(h.at(path))) << path << " is still there";
        for (const auto& launcher : launchersOfGonePrograms(h.home)) {
            EXPECT_TRUE(goneBefore.contains(launcher)) << launcher << " runs a gone program";
        }
    }
}

// A release with an older one inside it, each with its own entry ("Sonar" in ~/opt/sonar-9, "Sonar
// (old)" in its previous/): uninstalled one after the other, in either order, nothing of their
// shared folder is left behind. The newer first: its file goes and the folder stays for the older
// one, which then offers the folder with its README, library and resources; the older first: its
// folder goes, and the newer then takes the whole release.
TEST(UninstallHomes, AReleaseSharedWithAnOlderOneIsOfferedOnceBothGo) {
    for (const bool newerFirst : {true, false}) {
        SCOPED_TRACE(newerFirst ? "the newer first" : "the older first");
        BareHome h;
        h.program("opt/sonar-9/sonar");
        h.library("opt/sonar-9/lib/libsonar.so");
        h.file("opt/sonar-9/resources/app.pak", std::string("\x04\0\0\0", 4) + "pak");
        h.file("opt/sonar-9/README", "read me");
        h.file("opt/sonar-9/LICENSE", "license");
        h.program("opt/sonar-9/previous/sonar");
        h.menu("sonar", "Sonar", "~/opt/sonar-9/sonar");
        h.menu("sonar-old", "Sonar (old)", "~/opt/sonar-9/previous/sonar");
        const auto first = catalogue(h.roots);
        const InstalledApp* gone = first.named(newerFirst ? "Sonar" : "Sonar (old)");
        ASSERT_NE(gone, nullptr);
        uninstallByDefault(h.roots, first.apps, *gone);
        EXPECT_TRUE(std::filesystem::exists(h.at("opt/sonar-9/README")));
        const auto second = catalogue(h.roots);
        const InstalledApp* last = second.named(newerFirst ? "Sonar (old)" : "Sonar");
        ASSERT_NE(last, nullptr);
        if (newerFirst) {
            ASSERT_TRUE(last->offered.has_value());
            EXPECT_EQ(last->offered->path, h.at("opt/sonar-9"));
            EXPECT_EQ(last->offered->why, InstalledApp::Offered::Why::above);
        } else {
            EXPECT_EQ(last->url, h.at("opt/sonar-9"));
        }
        uninstallByDefault(h.roots, second.apps, *last, newerFirst);
        EXPECT_FALSE(std::filesystem::exists(h.at("opt/sonar-9")));
        EXPECT_TRUE(launchersOfGonePrograms(h.home).empty());
    }
}

// Homes made from a seed: a program unpacked in one of the ways programs are (in a shared place,
// below a folder named like its program file, in a sub-folder of its install), around it and in
// every kind of its sub-folders (its resource folders included) at random depths the user's files
// with ordinary titles (some beginning like README, LICENSE, NOTICE, logo or the program's name)
// and types nothing knows; a suite partner or an older release with its own entry; another
// program an autostart entry runs; launchers of every kind (a link in ~/.local/bin, a
// current-style link, a Desktop launcher, an autostart entry spelled with ~/, an enabled unit).
// Later, on each home's own timeline, the user's own programs in its plugins/, bin/ and lib/
// (scripts with an interpreter line, executable or not, shell scripts, libraries) and the
// program's updates: the user's scripts, then a self-update seconds to minutes later; two of the
// user's scripts minutes apart; an update, then the user's scripts; or all of it. After the
// default uninstall no planted file has moved and nothing left runs a gone file; what is offered
// is the install's own root, holds no other program and names the user's files first.
TEST(UninstallHomes, GeneratedHomesKeepEveryPlantedFileAndLeaveNothingRunningAGoneOne) {
    // Another run's homes: UNINSTALL_HOMES_SEED names the first seed.
    const char* asked = std::getenv("UNINSTALL_HOMES_SEED");
    const unsigned first = asked ? unsigned(std::strtoul(asked, nullptr, 10)) : 52000;
    const unsigned homes = 200;
    std::cout << "seeds " << first << " to " << first + homes - 1 << std::endl;
    const std::vector<std::string> places = {"opt", "Applications", ".local/opt", "apps", "software", "", "tools",
                                             ".local/share"};
    const std::vector<std::string> roots = {"prog", "prog-1.2.0-linux-x64", "Prog-Nightly", "ProgStudio", "editor"};
    const std::vector<std::string> files = {"prog", "code", "run"};
    const std::vector<std::string> subs = {"", "bin", "usr/bin", "app/bin"};
    const std::vector<std::string> titles = {"Readme for Grandma", "README-personal", "License renewal", "Licence scan",
                                             "NOTICE of meeting", "Notice board", "logo draft",
                                             "Logo for bakery - final", "PROG notes", "PROG-shot0001",
                                             "History of Rome", "Changelog of my diet", "Tax notice 2025", "holiday",
                                             "Passwords", "Prelude in C", "Household"};
    const std::vector<std::string> types = {"odt", "pdf", "jpg", "png", "txt", "md",   "kdbx", "mscz",
                                            "aup3", "gnucash", "orf", "xyzzy", "", "blend", "epub", "html"};
    const std::vector<std::string> inside = {"", "bin", "lib", "share", "share/icons", "share/icons/hicolor/48x48/apps",
                                             "resources", "plugins", "plugins/core", "extensions", "data", "data/notes",
                                             "app", "share/locale/de/LC_MESSAGES", "My stuff/2024"};
    const auto join = [](const std::string& a, const std::string& b) {
        if (a.empty()) return b;
        return b.empty() ? a : a + "/" + b;
    };
    // Each home, unpacked at once with the user's documents; what the user adds later and the
    // program's updates come on the home's timeline.
    struct Generated {
        unsigned seed;
        std::mt19937 random;
        std::unique_ptr<BareHome> home = std::make_unique<BareHome>();
        std::string root, program;
        std::vector<std::string> planted;  // relative paths that must not move
        std::vector<std::string> programs; // other programs that must not move
    };
    std::vector<Generated> generated;
    for (unsigned seed = first; seed < first + homes; ++seed) {
        auto& made = generated.emplace_back(Generated{seed, std::mt19937(seed)});
        auto& random = made.random;
        BareHome& h = *made.home;
        const auto pick = [&](const std::vector<std::string>& from) { return from[random() % from.size()]; };
        auto& planted = made.planted;
        auto& programs = made.programs;
        // Where the program is unpacked: a place, now and then below a folder named like its
        // program file, its install's root and the sub-folder of it that holds the program.
        const std::string file = pick(files);
        const std::string place = pick(places);
        const std::string parent = random() % 3 == 0 ? join(place, file) : place;
        const std::string root = made.root = join(parent, pick(roots));
        const std::string program = made.program = join(join(root, pick(subs)), file);
        h.program(program);
        h.library(join(root, "lib/libprog.so"));
        h.file(join(root, "share/icons/hicolor/48x48/apps/prog.png"), std::string("\x89PNG\r\n\x1a\n", 8) + "icon");
        h.file(join(root, "share/locale/de/LC_MESSAGES/prog.mo"), "\xde\x12\x04\x95" "catalog");
        h.file(join(root, "resources/app.asar"), std::string("\x04\0\0\0", 4) + "archive");
        h.library(join(root, "plugins/core/libcore.so"));
        h.file(join(root, "README"), "read me");
        h.file(join(root, "LICENSE.txt"), "license");
        h.menu("prog-studio", "Prog Studio", "~/" + program + " %F");
        // Its launchers, which go with it.
        h.link(h.at(program), ".local/bin/prog");
        if (random() % 2) h.link(fs::path(root).filename().string(), join(parent, "prog-current"));
        if (random() % 2) h.entry("Desktop", "prog", "Name=Prog Studio\nExec=~/" + program);
        if (random() % 2) h.entry(".config/autostart", "prog-tray", "Name=Prog tray\nExec=~/" + program + " --tray");
        if (random() % 2) {
            h.file(".config/systemd/user/prog-agent.service",
                   "[Service]\nExecStart=%h/" + program + " --agent\n[Install]\nWantedBy=default.target\n");
            h.link("../prog-agent.service", ".config/systemd/user/default.target.wants/prog-agent.service");
        }
        // Other programs: a suite partner or an older release with its own entry, one an autostart
        // entry runs, one elsewhere with its entry.
        switch (random() % 4) {
        case 0: {
            const std::string partner = join(fs::path(program).parent_path().string(), "progsheet");
            h.program(partner);
            h.menu("prog-studio-sheet", "Prog Studio Sheet", h.at(partner));
            programs.push_back(partner);
            planted.push_back(".local/share/applications/prog-studio-sheet.desktop");
            break;
        }
        case 1: {
            const std::string older = join(root, random() % 2 ? "previous/" + file : "old/prog-0.9/" + file);
            h.program(older);
            h.library(join(fs::path(older).parent_path().string(), "lib/libprog.so"));
            h.menu("prog-0.9", "Prog 0.9", "~/" + older);
            programs.push_back(older);
            planted.push_back(".local/share/applications/prog-0.9.desktop");
            break;
        }
        case 2: {
            const std::string helper = join(root, "bin/prog-sync");
            h.program(helper);
            h.entry(".config/autostart", "prog-sync", "Name=Prog sync\nExec=~/" + helper);
            programs.push_back(helper);
            planted.push_back(".config/autostart/prog-sync.desktop");
            break;
        }
        default:
            break;
        }
        h.program(join(place, "other/other"));
        h.menu("other", "Other", "~/" + join(place, "other/other"));
        programs.push_back(join(place, "other/other"));
        h.program(".rustup/toolchains/stable/bin/rustc");
        programs.push_back(".rustup");
        // The user's files: inside the install at any depth and in every kind of its folders,
        // beside it and above it.
        std::vector<std::string> around = {join(root, pick(inside)), join(root, pick(inside)), root, parent,
                                           join(parent, "My stuff")};
        const int count = 2 + int(random() % 5);
        for (int n = 0; n < count; ++n) {
            std::string title = pick(titles);
            if (const auto at = title.find("PROG"); at != std::string::npos) title.replace(at, 4, file);
            const std::string type = pick(types);
            const std::string name = title + " " + std::to_string(n) + (type.empty() ? "" : "." + type);
            const std::string path = join(around[random() % around.size()], name);
            h.file(path, type == "jpg" ? std::string("\xff\xd8\xff\xe0", 4) + "photo" : "mine " + std::to_string(seed));
            planted.push_back(path);
        }
    }
    // The user's own programs put into the install afterwards: scripts with an interpreter line,
    // executable or not, shell scripts and libraries they built, in plugins/, bin/ and lib/.
    const std::vector<std::string> folders = {"plugins", "bin", "lib", "plugins/mine"};
    const auto plantProgram = [&](Generated& made, int n) {
        auto& random = made.random;
        const std::string folder = join(made.root, folders[random() % folders.size()]);
        std::string path;
        switch (random() % 4) {
        case 0:
            path = join(folder, "my_export_" + std::to_string(n) + ".py");
            made.home->file(path, "#!/usr/bin/env python3\nprint('mine')\n");
            break;
        case 1:
            path = join(folder, "backup-" + std::to_string(n));
            made.home->program(path, "#!/bin/bash\ntar czf ~/backup.tgz ~/Documents\n");
            break;
        case 2:
            path = join(folder, "libmine" + std::to_string(n) + ".so");
            made.home->library(path);
            break;
        default:
            path = join(folder, "my_sync_" + std::to_string(n) + ".sh");
            made.home->file(path, "rsync -a ~/notes/ backup:/notes/\n");
            if (random() % 2) fs::permissions(made.home->at(path), fs::perms::owner_all);
            break;
        }
        made.planted.push_back(path);
    };
    using namespace std::chrono_literals;
    using Seconds = std::chrono::seconds;
    const auto pick = [](std::mt19937& random, const std::vector<Seconds>& from) { return from[random() % from.size()]; };
    // The user's first step comes after the unpacking's moments (within them nothing could tell it
    // from the unpacking); between a step of the user's and the program's next, any time at all.
    const std::vector<Seconds> firstStep = {3s, 20s, 1min, 4min, 7min, 3h};
    const std::vector<Seconds> anyGap = {1s, 2s, 30s, 2min, 4min, 5min, 6min, 8min, 1h};
    for (auto& made : generated) {
        auto& random = made.random;
        BareHome& h = *made.home;
        const auto unpacked = h.clock;
        Seconds at = pick(random, firstStep);
        const auto scripts = [&](int first) {
            h.clock = unpacked + at;
            const int count = 1 + int(random() % 2);
            for (int n = first; n < first + count; ++n) plantProgram(made, n);
        };
        // The program replaces itself, now and then its library too.
        const auto update = [&] {
            h.clock = unpacked + at;
            replaceAsAnUpdateDoes(*h.arrivals, h.at(made.program), h.clock);
            if (random() % 2) replaceAsAnUpdateDoes(*h.arrivals, h.at(join(made.root, "lib/libprog.so")), h.clock);
        };
        switch (random() % 4) {
        case 0: // the user's scripts, then a self-update
            scripts(0);
            at += pick(random, anyGap);
            update();
            break;
        case 1: // two of the user's scripts minutes apart
            scripts(0);
            at += pick(random, {1min, 4min, 8min});
            scripts(5);
            break;
        case 2: // an update, then the user's scripts
            at = pick(random, {1h, 24h});
            update();
            at += pick(random, anyGap);
            scripts(0);
            at += pick(random, anyGap);
            scripts(5);
            break;
        default: // the user's scripts, an update, more scripts
            scripts(0);
            at += pick(random, anyGap);
            update();
            at += pick(random, anyGap);
            scripts(5);
            break;
        }
    }
    for (auto& made : generated) {
        SCOPED_TRACE("seed " + std::to_string(made.seed));
        const BareHome& h = *made.home;
        const auto& planted = made.planted;
        const auto& programs = made.programs;
        const std::string& root = made.root;
        const auto listed = catalogue(h.roots);
        const InstalledApp* app = listed.named("Prog Studio");
        ASSERT_NE(app, nullptr);
        if (app->offered) {
            // The install's own root, never a folder above it, and no other program in it.
            EXPECT_EQ(app->offered->path, h.at(root));
            for (const auto& other : programs) {
                EXPECT_FALSE(daziru::platform::isSameOrInside(h.at(other), app->offered->path)) << other;
            }
            // The user's files in it are named first, as many as are named.
            std::set<std::string> mine;
            for (const auto& path : planted) {
                if (daziru::platform::isStrictlyInside(h.at(path), app->offered->path)) mine.insert(h.at(path));
            }
            const auto& named = app->offered->notKnown;
            for (std::size_t n = 0; n < std::min(mine.size(), named.size()); ++n) {
                EXPECT_TRUE(mine.contains(named[n])) << named[n] << " is named before a file of the user's";
            }
            EXPECT_GE(named.size(), std::min(mine.size(), FolderContents::namedNotKnown));
        }
        const auto before = filesBelow(h.home);
        uninstallByDefault(h.roots, listed.apps, *app);
        const auto after = filesBelow(h.home);
        for (const auto& path : planted) expectStays(before, after, h.at(path));
        for (const auto& path : programs) expectStays(before, after, h.at(path));
        const auto gone = launchersOfGonePrograms(h.home);
        EXPECT_TRUE(gone.empty()) << *gone.begin() << " runs a gone program";
        if (::testing::Test::HasFailure()) break;
    }
}
