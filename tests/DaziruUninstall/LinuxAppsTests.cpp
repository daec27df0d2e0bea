/*
 * Checks the Linux side from the catalogue to the plan: which applications are listed, what each
 * leaves in the home, and what is orphaned. Most tests build a LinuxTree, add or overwrite files
 * in it, and then let AppCatalog read it; the resulting list goes to LeftoverFinder or
 * OrphanFinder, which need it to know what other applications still use. The tree has to be
 * complete before installedApps runs, because the list is a snapshot. Other tests feed the parsers
 * for package data and AppImage names directly, and the last ones check that menu data carried
 * over from an earlier reading gives the same answers as a fresh one.
 */
#include "DaziruPlatform/Environment.h"
#include "DaziruUninstall/AppCatalog.h"
#include "DaziruUninstall/AppImageApps.h"
#include "DaziruUninstall/DpkgDatabase.h"
#include "DaziruUninstall/LeftoverFinder.h"
#include "DaziruUninstall/OrphanFinder.h"
#include "DaziruUninstall/UninstallPlan.h"
#include "tests/DaziruUninstall/LinuxTree.h"
#include "tests/DaziruUninstall/ScriptedProbe.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <thread>

using namespace daziru::uninstall;
using daziru::uninstall::test::LinuxTree;
using daziru::uninstall::test::ScriptedProbe;

namespace {

// Returns the first match, or nullptr if there is none. The pointer leads into the vector passed
// in, so the list must be kept in a variable that outlives it. An application without an
// identifier does not match.
const InstalledApp* find(const std::vector<InstalledApp>& apps, const std::string& identifier) {
    for (const auto& app : apps) {
        if (app.bundleIdentifier == identifier) return &app;
    }
    return nullptr;
}

// Runs a full search, with sizes and receipts asked for, and keeps the preselected items. What the
// finder reports without preselecting it is therefore invisible to the tests that use this helper.
std::vector<std::string> leftoverPaths(const LinuxTree& tree, const std::vector<InstalledApp>& apps,
                                       const InstalledApp& app) {
    const LeftoverFinder finder{tree.roots, std::make_shared<ScriptedProbe>()};
    std::vector<std::string> paths;
    for (const auto& item : finder.leftovers(app, apps, {.computeSizes = true, .includePackageReceipts = true})) {
        // The items lie in the tree's home, so cutting its length plus one for the slash leaves a
        // path such as ".config/scribe".
        if (item.isPreselected()) paths.push_back(item.url.substr(tree.home.size() + 1));
    }
    std::sort(paths.begin(), paths.end());
    return paths;
}

} // namespace

// One row for each kind of source, checked field by field, so a change in how one kind is read
// shows up under that row's identity.
TEST(LinuxCatalogue, ListsEachKindWithNameIdentitySizeRemovabilityAndLeftovers) {
    LinuxTree tree;
    // The locale has to be set before the catalogue reads the tree. It makes the Notes flatpak
    // appear as "Notizen"; a tree without this setting gives "Notes" in a later test.
    tree.roots.linuxPlaces->locales = {"de_DE.UTF-8"};
    const AppCatalog catalog{tree.roots, std::make_shared<ScriptedProbe>()};
    const auto apps = catalog.installedApps(true);

    struct Row {
        std::string identity;
        AppSource source;
        std::string name;
        std::int64_t minimumSize; // the package's recorded size exactly, else at least the bytes written
        bool removable;
        std::vector<std::string> leftovers; // preselected ones, home-relative
        std::vector<std::string> homeEntries;
        std::optional<std::string> version;
        std::string icon; // relative to the tree's folder; empty: none
    };
    const std::string notesDeploy = "home/.local/share/flatpak/app/org.example.Notes/x86_64/stable/3f1e9c";
    const std::string paintDeploy = "system/var/lib/flatpak/app/org.example.Paint/x86_64/stable/3f1e9c";
    // Package sizes are recorded in units of 1024 bytes, hence 2048 * 1024 for scribe. The two
    // packages that can't be removed are listed all the same, with an empty leftovers column that
    // the loop does not check.
    const std::vector<Row> rows = {
        {"org.example.Notes", AppSource::flatpak, "Notizen", 9000, true, {".var/app/org.example.Notes"}, {}, "2.4.1",
         notesDeploy + "/export/share/icons/hicolor/128x128/apps/org.example.Notes.png"},
        {"org.example.Paint", AppSource::flatpak, "Paint", 5000, true, {}, {}, "1.0",
         paintDeploy + "/export/share/icons/hicolor/128x128/apps/org.example.Paint.png"},
        {"tuner", AppSource::snap, "Guitar Tuner", 3000, true, {"snap/tuner"}, {}, "1.4", ""},
        {"appimagekit_ab12-Editor", AppSource::appImage, "Editor", 7000, true, {".config/Editor"},
         {".local/share/applications/appimagekit_ab12-Editor.desktop",
          ".local/share/icons/hicolor/256x256/apps/appimagekit_ab12_editor.png"},
         "2.1", "home/.local/share/icons/hicolor/256x256/apps/appimagekit_ab12_editor.png"},
        {"viewer", AppSource::appImage, "Viewer", 4000, true, {}, {}, std::nullopt, ""},
        {"scribe", AppSource::package, "Scribe", 2048 * 1024, true,
         {".cache/scribe", ".config/autostart/scribe.desktop", ".config/mimeapps.list", ".config/scribe"}, {}, "3.0", ""},
        {"basetool", AppSource::package, "Base Tool", 100 * 1024, false, {}, {}, "1", ""},
        {"libshared", AppSource::package, "Shared Viewer", 10 * 1024, false, {}, {}, "1", ""},
    };
    // The identities in the rows are all different and each is looked up below, so equal counts
    // mean that nothing beyond them is listed.
    EXPECT_EQ(apps.size(), rows.size()); // no base snap, hidden entry, unowned entry or gone program
    for (const auto& row : rows) {
        SCOPED_TRACE(row.identity);
        const InstalledApp* app = find(apps, row.identity);
        ASSERT_NE(app, nullptr);
        EXPECT_EQ(app->source, row.source);
        EXPECT_EQ(app->name, row.name);
        ASSERT_TRUE(app->sizeOnDisk);
        if (row.source == AppSource::package) {
            EXPECT_EQ(*app->sizeOnDisk, row.minimumSize);
        } else {
            EXPECT_GE(*app->sizeOnDisk, row.minimumSize);
        }
        EXPECT_EQ(app->isRemovable(), row.removable);
        std::vector<std::string> entries;
        for (const auto& entry : app->homeEntries) entries.push_back(entry.substr(tree.home.size() + 1));
        EXPECT_EQ(entries, row.homeEntries);
        EXPECT_EQ(app->version, row.version);
        // An application without an icon has an unset iconFile, and value_or turns that into the
        // empty text used in the row.
        EXPECT_EQ(app->iconFile.value_or(""), row.icon.empty() ? "" : (tree.temp / row.icon).string());
        // Leftovers are compared just for applications that can be uninstalled; for the others
        // there is no expectation.
        if (row.removable) {
            EXPECT_EQ(leftoverPaths(tree, apps, *app), row.leftovers);
        }
    }
    EXPECT_EQ(find(apps, "org.example.Paint")->installation, "system");
    EXPECT_EQ(find(apps, "org.example.Notes")->installation, "user");
    // The two blocked packages have different reasons: one is part of the system, the other is
    // needed by scribe. The second reason also names the packages that need it, so a caller can
    // show them.
    EXPECT_EQ(find(apps, "basetool")->removalBlocker(), RemovalBlocker::systemPackage);
    EXPECT_EQ(find(apps, "libshared")->removalBlocker(), RemovalBlocker::requiredByPackages);
    EXPECT_EQ(find(apps, "libshared")->requiredBy, std::vector<std::string>{"scribe"});
    // A package has no single folder of its own, so its url is the desktop entry that represents
    // it.
    EXPECT_EQ(find(apps, "scribe")->url, tree.machine("usr/share/applications/org.example.scribe.desktop"));
}

// The list of installed applications decides what counts as orphaned, so the same tree is read by
// the catalogue first. Its live applications, such as tuner with "snap/tuner", must not turn up
// among the orphans.
TEST(LinuxCatalogue, FindsOrphansOfRemovedSandboxesPackagesAndEntries) {
    LinuxTree tree;
    const auto probe = std::make_shared<ScriptedProbe>();
    const auto apps = AppCatalog{tree.roots, probe}.installedApps(false);
    const OrphanFinder finder{tree.roots, probe};
    std::vector<std::string> found;
    for (const auto& group : finder.orphans(apps, false)) {
        // Each line joins the group's identifier to the path, which also checks that an item is
        // filed under the right removed application.
        for (const auto& item : group.items) found.push_back(group.bundleIdentifier + " " + item.url.substr(tree.home.size() + 1));
    }
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (std::vector<std::string>{"gone-tool .local/share/applications/gone-tool.desktop",
                                               "oldapp .config/oldapp", "org.gone.Game .var/app/org.gone.Game",
                                               "retired snap/retired"}));
}

// When a data folder is a link, uninstalling concerns the link. Following it would offer a folder
// outside the home and count its size.
TEST(LinuxCatalogue, DataFolderLinkedOutOfTheHomeIsListedAsTheLink) {
    LinuxTree tree;
    const auto outside = tree.temp / "elsewhere/notes-data";
    std::filesystem::create_directories(outside);
    // The 20000 bytes make the difference visible: had the link been followed, the size would not
    // be 0.
    tree.file((outside / "big").string(), std::string(20000, 'x'));
    // The real folder has to go first, since a link can't be created under a name that exists.
    std::filesystem::remove_all(tree.at(".var/app/org.example.Notes"));
    std::filesystem::create_directory_symlink(outside, tree.at(".var/app/org.example.Notes"));
    const auto apps = AppCatalog{tree.roots, std::make_shared<ScriptedProbe>()}.installedApps(false);
    const LeftoverFinder finder{tree.roots, std::make_shared<ScriptedProbe>()};
    const auto items = finder.leftovers(*find(apps, "org.example.Notes"), apps, {.computeSizes = true});
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].url, tree.at(".var/app/org.example.Notes"));
    EXPECT_EQ(items[0].sizeOnDisk, 0); // the link, not what it points at
}

// Paragraphs are separated by blank lines, and a line that starts with a space continues the field
// above it, as " more" does for the description.
TEST(DpkgDatabase, ReadsStatesSizesAndWhoNeedsWhom) {
    const auto database = DpkgDatabase::parse("Package: a\nStatus: install ok installed\nInstalled-Size: 3\n"
                                              "Depends: b (>= 1) | c, d\nDescription: x\n more\n\n"
                                              "Package: b\nStatus: install ok installed\n\n"
                                              "Package: c\nStatus: install ok installed\n\n"
                                              "Package: e\nStatus: install ok installed\nProvides: d\n\n"
                                              "Package: f\nStatus: deinstall ok config-files\n");
    // Installed-Size counts units of 1024 bytes, so 3 becomes 3072.
    EXPECT_EQ(database.packages.at("a").installedSize, 3 * 1024);
    EXPECT_TRUE(database.isInstalled("a"));
    EXPECT_FALSE(database.isInstalled("f"));
    // A removed package whose configuration files remain is not installed, but it has to be kept
    // in the database so that its settings can be recognised.
    EXPECT_EQ(database.configFilesOnly(), std::vector<std::string>{"f"});
    // b and c are alternatives that are both there: neither alone is needed; e provides d.
    EXPECT_TRUE(database.dependents("b").empty());
    // Nothing installed is called d. The dependency is met through e, which provides it, so e is
    // the package that a needs.
    EXPECT_EQ(database.dependents("e"), std::vector<std::string>{"a"});
}

// A valid name has at least two characters, starts with a lower-case letter or a digit, and may
// end in an architecture such as ":amd64". Names like "-y" matter because a command line would
// read them as options; a trailing newline and an architecture that is missing after the colon are
// refused as well.
TEST(DpkgDatabase, AcceptsOnlyDebianPackageNames) {
    for (const char* good : {"vim", "libstdc++6", "g++-12", "python3.11", "libc6:amd64"}) EXPECT_TRUE(DpkgDatabase::isValidPackageName(good)) << good;
    for (const char* bad : {"-y", "--purge", "a", "Vim", "a b", "a;rm", "x\n", "pkg:", "../x"}) EXPECT_FALSE(DpkgDatabase::isValidPackageName(bad)) << bad;
}

// The extension is removed in upper or lower case, then the architecture and the version.
// "obs-studio-30-aarch64" loses "aarch64" and "30" but keeps its inner hyphen, so cutting at the
// first hyphen would be wrong.
TEST(AppImageApps, NamesWithoutVersionAndArchitecture) {
    for (const auto& [file, name] : std::vector<std::pair<std::string, std::string>>{
             {"Editor-2.1-x86_64.AppImage", "Editor"},
             {"Krita_5.2.0.appimage", "Krita"},
             {"My App-v1.0.AppImage", "My App"},
             {"Tool.AppImage", "Tool"},
             {"obs-studio-30-aarch64.AppImage", "obs-studio"}}) {
        EXPECT_EQ(AppImageApps::displayName(file), name) << file;
    }
}

// Exports are links that normally lead to files within the same installation. One that leads
// elsewhere must not supply a name or an icon, while the application itself stays listed.
TEST(LinuxCatalogue, FlatpakExportsAreFollowedOnlyInsideTheirInstallation) {
    LinuxTree tree;
    const std::string installation = tree.at(".local/share/flatpak");
    tree.flatpak(installation, "org.example.Evil", "Name=Evil\nIcon=org.example.Evil\n", "6.6", 100);
    // Its exports lead out of the installation: to a file beside it and to the machine's.
    const std::string outside = (tree.temp / "elsewhere").string();
    tree.entry(outside + "/evil.desktop", "Name=Planted\nIcon=" + outside + "/evil.png\n");
    tree.file(outside + "/evil.png", "png");
    for (const char* exported : {"/exports/share/applications/org.example.Evil.desktop",
                                 "/exports/share/icons/hicolor/128x128/apps/org.example.Evil.png"}) {
        // The exports made by the helper are removed so that the links below can take their names.
        std::filesystem::remove(installation + exported);
    }
    // One link is relative and the other absolute, so both have to be resolved before their
    // targets can be compared with the installation's folder.
    tree.link("../../../../elsewhere/evil.desktop", installation + "/exports/share/applications/org.example.Evil.desktop");
    tree.link(outside + "/evil.png", installation + "/exports/share/icons/hicolor/128x128/apps/org.example.Evil.png");
    const auto apps = AppCatalog{tree.roots, std::make_shared<ScriptedProbe>()}.installedApps(false);
    const InstalledApp* evil = find(apps, "org.example.Evil");
    ASSERT_NE(evil, nullptr);
    // The name falls back to the identifier, neither "Planted" from the outside file nor "Evil".
    // The version is still known, so it does not depend on the export.
    EXPECT_EQ(evil->name, "org.example.Evil");
    EXPECT_FALSE(evil->iconFile);
    EXPECT_EQ(evil->version, "6.6");
    EXPECT_EQ(find(apps, "org.example.Notes")->name, "Notes"); // its own links are read
}

// An AppImage is recognised by its bytes and not by its ending: the ELF header comes first, and
// "AI" with a type of 1 or 2 follows at offset 8. The catalogue has to reach the same verdict as
// the direct check.
TEST(AppImageApps, OnlyElfFilesWithTheAppImageMagicAreAppsAndLookingLeavesTheAccessTime) {
    LinuxTree tree;
    struct Case {
        std::string name;
        std::string bytes; // empty: a link to the type 2 AppImage
        bool app;
    };
    // The literal is split after \x7f because the E of "ELF" is itself a hexadecimal digit and
    // would be taken into the escape. The length of 8 is given explicitly because the last byte is
    // zero, where a plain conversion would stop.
    const std::string elf("\x7f" "ELF\x02\x01\x01\0", 8);
    const std::string padding(64, 'p');
    for (const auto& c : std::vector<Case>{
             {"type2.AppImage", elf + "AI\x02" + padding, true},
             {"type1.AppImage", elf + "AI\x01" + padding, true},
             {"type3.AppImage", elf + "AI\x03" + padding, false},
             {"plain-elf.AppImage", elf + "\0\0\0" + padding, false},
             {"x.AppImage", "not an AppImage\n", false},
             {"short.AppImage", "\x7f" "ELF", false},
             {"link.AppImage", "", false},
         }) {
        SCOPED_TRACE(c.name);
        const std::string path = tree.at("Downloads/" + c.name);
        if (c.bytes.empty()) {
            // The link leads to a genuine AppImage and is still refused, so the file is counted
            // once, under its own name. The type 2 file comes first in the list, so the target
            // exists by now.
            tree.link(tree.at("Downloads/type2.AppImage"), path);
        } else {
            tree.file(path, c.bytes);
        }
        EXPECT_EQ(AppImageApps::hasAppImageMagic(path), c.app);
    }
    // The access time stands for the last use: reading the magic leaves it where it was.
    const std::string program = tree.at("Downloads/type2.AppImage");
    // The first element is the access time and the second the modification time. An access time
    // this old would be moved by an ordinary read even on a file system mounted with relatime, so
    // an unchanged value means something.
    const timespec old[2] = {{1000000, 0}, {1000000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, program.c_str(), old, 0), 0);
    EXPECT_TRUE(AppImageApps::hasAppImageMagic(program));
    struct stat info {};
    // Reading a file's status does not open its contents, so the check itself can't change the
    // time it looks at.
    ASSERT_EQ(::stat(program.c_str(), &info), 0);
    EXPECT_EQ(info.st_atim.tv_sec, 1000000);

    const auto apps = AppCatalog{tree.roots, std::make_shared<ScriptedProbe>()}.installedApps(false);
    std::vector<std::string> listed;
    for (const auto& app : apps) {
        if (app.source == AppSource::appImage) listed.push_back(std::filesystem::path(app.url).filename().string());
    }
    // The comparison is by bytes, which puts upper-case names before lower-case ones:
    // "Viewer.AppImage" comes before "type1.AppImage".
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, (std::vector<std::string>{"Editor-2.1-x86_64.AppImage", "Viewer.AppImage", "type1.AppImage",
                                                "type2.AppImage"}));
}

// The file name is the fallback. A leading "v" is dropped, so "My App-v1.0" gives "1.0", and a
// name without a version gives none, not an empty text.
TEST(AppImageApps, VersionFromTheIntegratedEntryElseFromTheFileName) {
    for (const auto& [file, version] : std::vector<std::pair<std::string, std::optional<std::string>>>{
             {"Editor-2.1-x86_64.AppImage", "2.1"},
             {"Krita_5.2.0.appimage", "5.2.0"},
             {"My App-v1.0.AppImage", "1.0"},
             {"Tool.AppImage", std::nullopt},
             {"obs-studio-30.0.2-aarch64.AppImage", "30.0.2"}}) {
        EXPECT_EQ(AppImageApps::fileNameVersion(file), version) << file;
    }
    LinuxTree tree;
    // The tree's entry for the editor is overwritten with one that states 2.1.7. The file name
    // still says 2.1, so the result shows which of the two wins.
    tree.entry(tree.at(".local/share/applications/appimagekit_ab12-Editor.desktop"),
               "Name=Editor\nExec=" + tree.at("Applications/Editor-2.1-x86_64.AppImage") + "\nX-AppImage-Version=2.1.7\n");
    const auto apps = AppCatalog{tree.roots, std::make_shared<ScriptedProbe>()}.installedApps(false);
    EXPECT_EQ(find(apps, "appimagekit_ab12-Editor")->version, "2.1.7");
}

// Several entries can start the same program, and uninstalling it must remove all of them, so they
// are merged into one row that carries them together.
TEST(HomeEntryApps, OneRowPerProgramAndNoHiddenEntries) {
    LinuxTree tree;
    tree.file(tree.at("opt/sketch/bin/sketch"), "#!/bin/sh\n");
    tree.entry(tree.at(".local/share/applications/sketch.desktop"), "Name=Sketch\nExec=" + tree.at("opt/sketch/bin/sketch") + " %F\n");
    // This entry runs the same file with another argument. Arguments and field codes such as %F
    // are not part of the program, or the two entries would become two rows.
    tree.entry(tree.at(".local/share/applications/sketch-new-window.desktop"),
               "Name=Sketch (new window)\nExec=" + tree.at("opt/sketch/bin/sketch") + " --new-window\n");
    tree.file(tree.at("opt/helper/helper"), "#!/bin/sh\n");
    // NoDisplay and Hidden are tried on separate entries for one program, and either is enough to
    // keep an entry from creating a row.
    tree.entry(tree.at(".local/share/applications/helper.desktop"), "Name=Helper\nNoDisplay=true\nExec=" + tree.at("opt/helper/helper") + "\n");
    tree.entry(tree.at(".local/share/applications/helper2.desktop"), "Name=Helper\nHidden=true\nExec=" + tree.at("opt/helper/helper") + "\n");
    const auto apps = AppCatalog{tree.roots, std::make_shared<ScriptedProbe>()}.installedApps(false);
    std::vector<const InstalledApp*> home;
    for (const auto& app : apps) {
        if (app.source == AppSource::homeEntry) home.push_back(&app);
    }
    ASSERT_EQ(home.size(), 1u);
    EXPECT_EQ(home[0]->name, "Sketch"); // the entry named after the program
    // The application is the folder above "bin", not the executable, so that removing it takes the
    // whole installation.
    EXPECT_EQ(home[0]->url, tree.at("opt/sketch"));
    // Both entries are kept, sorted by path; the hyphen sorts before the dot, which is why the
    // new-window entry comes first.
    EXPECT_EQ(home[0]->homeEntries, (std::vector<std::string>{tree.at(".local/share/applications/sketch-new-window.desktop"),
                                                              tree.at(".local/share/applications/sketch.desktop")}));
}

// The epoch ends at the colon, and the revision starts at the last hyphen. "2:1.0-1-1" therefore
// becomes "1.0-1", as an upstream version may contain hyphens itself.
TEST(DpkgDatabase, ShowsTheUpstreamVersionWithoutEpochAndRevision) {
    for (const auto& [full, shown] : std::vector<std::pair<std::string, std::string>>{
             {"1:43.0.1-2", "43.0.1"}, {"43.0.1-2", "43.0.1"}, {"2.7.4", "2.7.4"}, {"1:2.7.4", "2.7.4"},
             {"1.2~rc1-0ubuntu1", "1.2~rc1"}, {"2:1.0-1-1", "1.0-1"}, {"9.0.1", "9.0.1"}}) {
        EXPECT_EQ(DpkgDatabase::upstreamVersion(full), shown) << full;
    }
    LinuxTree tree;
    std::string status = daziru::test::readFile(tree.machine("var/lib/dpkg/status"));
    // The replaced text "Version: 3.0-1" is 14 characters long. The new value has an epoch and a
    // revision, so the shown version and the full one differ at both ends.
    status.replace(status.find("Version: 3.0-1"), 14, "Version: 1:3.0.2-1");
    tree.file(tree.machine("var/lib/dpkg/status"), status);
    const auto apps = AppCatalog{tree.roots, std::make_shared<ScriptedProbe>()}.installedApps(false);
    EXPECT_EQ(find(apps, "scribe")->version, "3.0.2");
    // The full version is kept beside the shown one, so the package database's exact text is not
    // lost.
    EXPECT_EQ(find(apps, "scribe")->packageVersion, "1:3.0.2-1");
}

// The package ships two entries, and the first in its list is the wrong one to name it after.
// "xterm" runs the program called like the package, so "XTerm" is chosen over "UXTerm".
TEST(PackageApps, NamedAfterTheEntryThatRunsThePackagesProgram) {
    LinuxTree tree;
    std::string status = daziru::test::readFile(tree.machine("var/lib/dpkg/status"));
    // The leading newline adds the blank line that separates this paragraph from the one before
    // it.
    status += "\nPackage: xterm\nStatus: install ok installed\nPriority: optional\nInstalled-Size: 10\n"
              "Architecture: amd64\nVersion: 379-1\n";
    tree.file(tree.machine("var/lib/dpkg/status"), status);
    tree.file(tree.machine("var/lib/dpkg/info/xterm.list"), "/usr/share/applications/debian-uxterm.desktop\n"
                                                            "/usr/share/applications/debian-xterm.desktop\n");
    tree.entry(tree.machine("usr/share/applications/debian-uxterm.desktop"), "Name=UXTerm\nExec=uxterm\n");
    tree.entry(tree.machine("usr/share/applications/debian-xterm.desktop"), "Name=XTerm\nExec=xterm\n");
    const auto apps = AppCatalog{tree.roots, std::make_shared<ScriptedProbe>()}.installedApps(false);
    EXPECT_EQ(find(apps, "xterm")->name, "XTerm");
}

// An entry stands for the package whose program it runs, found as the desktop finds it (on the
// search path, through Debian's alternatives, through a /bin that leads into /usr/bin): Vim's
// entry ships in vim-common, which vim needs, but "vim" runs vim's own program.
TEST(PackageApps, AnEntryStandsForThePackageThatOwnsTheProgramItRuns) {
    LinuxTree tree;
    std::string status = daziru::test::readFile(tree.machine("var/lib/dpkg/status"));
    // In both pairs the entry belongs to a package that another one depends on: vim-common for
    // vim, and hexwright-data for hexwright. Taking the owner of the entry would list a package
    // that can't be removed by itself, under the wrong size.
    status += "\nPackage: vim-common\nStatus: install ok installed\nPriority: important\nInstalled-Size: 251\n"
              "Architecture: all\nVersion: 2:9.0.1378-2\n\n"
              "Package: vim\nStatus: install ok installed\nPriority: optional\nInstalled-Size: 3700\n"
              "Architecture: amd64\nVersion: 2:9.0.1378-2\nDepends: vim-common (= 2:9.0.1378-2), vim-runtime\n\n"
              "Package: vim-runtime\nStatus: install ok installed\nPriority: optional\nInstalled-Size: 30000\n"
              "Architecture: all\nVersion: 2:9.0.1378-2\n\n"
              "Package: hexwright\nStatus: install ok installed\nPriority: optional\nInstalled-Size: 120\n"
              "Architecture: amd64\nVersion: 1.2-1\nDepends: hexwright-data\n\n"
              "Package: hexwright-data\nStatus: install ok installed\nPriority: optional\nInstalled-Size: 900\n"
              "Architecture: all\nVersion: 1.2-1\n";
    tree.file(tree.machine("var/lib/dpkg/status"), status);
    tree.file(tree.machine("var/lib/dpkg/info/vim-common.list"), "/usr/share/applications/vim.desktop\n/usr/bin/helpztags\n");
    // The list's file name may carry the architecture after a colon. The lookup for "vim" has to
    // find this form as well as the plain one used for vim-common.
    tree.file(tree.machine("var/lib/dpkg/info/vim:amd64.list"), "/usr/bin/vim.basic\n");
    tree.file(tree.machine("var/lib/dpkg/info/vim-runtime.list"), "/usr/share/vim/vim90/doc\n");
    tree.file(tree.machine("var/lib/dpkg/info/hexwright:amd64.list"), "/bin/hexwright\n");
    tree.file(tree.machine("var/lib/dpkg/info/hexwright-data.list"), "/usr/share/applications/org.example.Hexwright.desktop\n");
    tree.entry(tree.machine("usr/share/applications/vim.desktop"), "Name=Vim\nExec=vim %F\n");
    tree.entry(tree.machine("usr/share/applications/org.example.Hexwright.desktop"), "Name=Hexwright\nExec=/bin/hexwright\n");
    tree.file(tree.machine("usr/bin/vim.basic"), "\x7f" "ELF");
    // "vim" is found in usr/bin and leads to /etc/alternatives/vim, then to /usr/bin/vim.basic,
    // which vim's list contains. The links are absolute as on a real machine, so they have to be
    // followed inside the tree; otherwise they would reach the machine running the test.
    tree.link("/etc/alternatives/vim", tree.machine("usr/bin/vim"));
    tree.link("/usr/bin/vim.basic", tree.machine("etc/alternatives/vim"));
    tree.file(tree.machine("usr/bin/hexwright"), "\x7f" "ELF");
    // The file lies in usr/bin while both the package list and the entry say /bin/hexwright. This
    // link makes the two paths the same file.
    tree.link("usr/bin", tree.machine("bin"));
    const auto apps = AppCatalog{tree.roots, std::make_shared<ScriptedProbe>()}.installedApps(false);
    const InstalledApp* vim = find(apps, "vim");
    ASSERT_NE(vim, nullptr);
    EXPECT_EQ(vim->name, "Vim");
    // The size is that of vim's own record, 3700 units of 1024 bytes, and not the 251 of the
    // package that ships the entry.
    EXPECT_EQ(vim->sizeOnDisk, 3700 * 1024);
    EXPECT_TRUE(vim->isRemovable());
    // The package that owns the entry gets no row of its own, as its entry already stands for vim.
    EXPECT_EQ(find(apps, "vim-common"), nullptr);
    const InstalledApp* hexwright = find(apps, "hexwright");
    ASSERT_NE(hexwright, nullptr);
    EXPECT_EQ(hexwright->name, "Hexwright");
    EXPECT_EQ(find(apps, "hexwright-data"), nullptr);
}

// KDE programs keep settings in a file named after the program with "rc" appended, without a dot.
// "kdenliverc" fits that, whereas "kdenlive-layoutsrc" and "kdeglobals" are not preselected. For
// data the program's folder is listed, not the file deep inside it.
TEST(LinuxLeftovers, FindKdeSettingsFilesAndDataFolders) {
    LinuxTree tree;
    tree.appImage(tree.at("Applications/Kdenlive-24.02-x86_64.AppImage"), 100);
    tree.file(tree.at(".config/kdenliverc"), "[General]\n");
    tree.file(tree.at(".config/kdenlive-layoutsrc"), "x");
    tree.file(tree.at(".local/share/kdenlive/profiles/p"), "x");
    tree.file(tree.at(".config/kdeglobals"), "[General]\n");
    const auto apps = AppCatalog{tree.roots, std::make_shared<ScriptedProbe>()}.installedApps(false);
    EXPECT_EQ(leftoverPaths(tree, apps, *find(apps, "kdenlive")),
              (std::vector<std::string>{".config/kdenliverc", ".local/share/kdenlive"}));
}

TEST(LinuxLeftovers, TheInstallersReceiptToolIsNeverAskedOnLinux) {
    LinuxTree tree;
    const auto probe = std::make_shared<ScriptedProbe>();
    // The scripted package has the application's identifier, so it would be an obvious match if
    // the probe were asked. Receipts are requested explicitly too, which leaves the platform as
    // the reason for the count of 0.
    probe->packages = {"scribe"};
    const auto apps = AppCatalog{tree.roots, probe}.installedApps(false);
    const LeftoverFinder finder{tree.roots, probe};
    const auto items = finder.leftovers(*find(apps, "scribe"), apps, {.computeSizes = false, .includePackageReceipts = true});
    EXPECT_EQ(probe->packageListings, 0);
    for (const auto& item : items) EXPECT_NE(item.kind, LeftoverKind::packageReceipt) << item.url;
}

// Two copies of one program share the settings folder. Removing one must not take what the other
// still needs, but the user should see the item and who uses it.
TEST(LinuxLeftovers, WhatAnotherCopyStillUsesIsNeverPreselectedAndSaysWhose) {
    // The installed Editor runs from ~/Applications at login; a second copy waits in Downloads.
    LinuxTree tree;
    tree.appImage(tree.at("Downloads/Editor-2.2-x86_64.AppImage"), 100);
    tree.entry(tree.at(".config/autostart/editor.desktop"), "Name=Editor\nExec=" + tree.at("Applications/Editor-2.1-x86_64.AppImage") + "\n");
    tree.entry(tree.at(".config/autostart/editor-downloaded.desktop"),
               "Name=Editor\nExec=" + tree.at("Downloads/Editor-2.2-x86_64.AppImage") + "\n");
    const auto apps = AppCatalog{tree.roots, std::make_shared<ScriptedProbe>()}.installedApps(false);
    const InstalledApp* installed = find(apps, "appimagekit_ab12-Editor");
    const InstalledApp* downloaded = nullptr;
    for (const auto& app : apps) {
        // The second copy is picked by its path, since the path is certain to tell the two copies
        // apart.
        if (app.url == tree.at("Downloads/Editor-2.2-x86_64.AppImage")) downloaded = &app;
    }
    ASSERT_NE(installed, nullptr);
    ASSERT_NE(downloaded, nullptr);
    const LeftoverFinder finder{tree.roots, std::make_shared<ScriptedProbe>()};
    // Unlike leftoverPaths, this keeps items that are not preselected and adds the application
    // that uses them, because those two marks are what the test is about.
    const auto described = [&](const InstalledApp& app) {
        std::vector<std::string> lines;
        for (const auto& item : finder.leftovers(app, apps, {})) {
            lines.push_back(item.url.substr(tree.home.size() + 1) + (item.isPreselected() ? " selected" : "") +
                            (item.usedBy ? " used by " + item.usedBy->substr(tree.home.size() + 1) : ""));
        }
        std::sort(lines.begin(), lines.end());
        return lines;
    };
    // The downloaded copy's search reports the shared settings and the installed copy's autostart
    // entry, both unselected and with the installed copy as their user.
    EXPECT_EQ(described(*downloaded),
              (std::vector<std::string>{".config/Editor used by Applications/Editor-2.1-x86_64.AppImage",
                                        ".config/autostart/editor.desktop used by Applications/Editor-2.1-x86_64.AppImage"}));
    // The settings' name is claimed by two programs, so the installed copy's search leaves them.
    EXPECT_EQ(described(*installed), std::vector<std::string>{});
    // Each copy's own autostart entry goes with it.
    const auto has = [](const InstalledApp& app, const std::string& item) {
        // Autostart entries that run a given copy are part of its homeEntries, so they are looked
        // for there and not in the search results.
        return std::find(app.homeEntries.begin(), app.homeEntries.end(), item) != app.homeEntries.end();
    };
    EXPECT_TRUE(has(*downloaded, tree.at(".config/autostart/editor-downloaded.desktop")));
    EXPECT_FALSE(has(*downloaded, tree.at(".config/autostart/editor.desktop")));
    EXPECT_TRUE(has(*installed, tree.at(".config/autostart/editor.desktop")));
}

// The desktop standard allows the base folders to be moved by variables and says that relative
// values are to be ignored. One of the four values is relative to check this.
TEST(LinuxPlaces, TheLiveHomeFollowsTheXdgBaseVariables) {
    daziru::platform::EnvironmentOverride environment({{"HOME", "/home/ann"},
                                                       {"XDG_CONFIG_HOME", "/data/ann/conf/"},
                                                       {"XDG_DATA_HOME", "/data/ann/share"},
                                                       {"XDG_CACHE_HOME", "relative/cache"},
                                                       {"XDG_STATE_HOME", "/data/ann/state"}});
    const auto places = LinuxPlaces::live("/home/ann");
    // The slash at the end of the variable's value is dropped; paths built from it, such as the
    // autostart folder below, would otherwise contain two.
    EXPECT_EQ(places.configHome, "/data/ann/conf");
    EXPECT_EQ(places.dataHome, "/data/ann/share");
    EXPECT_EQ(places.cacheHome, "/home/ann/.cache"); // not absolute: as if unset
    EXPECT_EQ(places.stateHome, "/data/ann/state");
    // The user's flatpak installation follows the moved data folder and comes first in the list.
    EXPECT_EQ(places.flatpakInstallations.front().path, "/data/ann/share/flatpak");
    EXPECT_EQ(places.autostartEntries(), "/data/ann/conf/autostart");
    EXPECT_EQ(places.homeDesktopEntries(), "/data/ann/share/applications");
}

// An icon theme the user installed draws icons for many applications: none of its files is an
// application's leftover or goes with a home-installed program, while the program's own hicolor
// icon does.
TEST(LinuxLeftovers, TheUsersIconThemeBelongsToNoApplication) {
    LinuxTree tree;
    tree.file(tree.at(".local/share/icons/Papirus/index.theme"),
              "[Icon Theme]\nName=Papirus\nDirectories=48x48/apps\n\n[48x48/apps]\nSize=48\nContext=Applications\n");
    // The theme has an icon named like the program in several sizes, so a search by file name
    // alone would claim all of them.
    for (const char* size : {"16x16", "24x24", "32x32", "48x48"}) {
        tree.file(tree.at(std::string(".local/share/icons/Papirus/") + size + "/apps/sketch.png"), "theme");
    }
    // Scribe is a package and Sketch a home program. Giving the theme an icon for both covers the
    // two ways in which an icon could be claimed.
    tree.file(tree.at(".local/share/icons/Papirus/48x48/apps/scribe.png"), "theme");
    tree.file(tree.at(".local/share/icons/hicolor/128x128/apps/sketch.png"), "own");
    tree.file(tree.at("opt/sketch/bin/sketch"), "#!/bin/sh\n");
    tree.entry(tree.at(".local/share/applications/sketch.desktop"),
               "Name=Sketch\nIcon=sketch\nExec=" + tree.at("opt/sketch/bin/sketch") + "\n");
    const auto apps = AppCatalog{tree.roots, std::make_shared<ScriptedProbe>()}.installedApps(true);

    const InstalledApp* sketch = find(apps, "sketch");
    ASSERT_NE(sketch, nullptr);
    // The list holds the program's entry and its own icon in hicolor, the shared fallback theme
    // into which applications install their icons.
    EXPECT_EQ(sketch->homeEntries, (std::vector<std::string>{tree.at(".local/share/applications/sketch.desktop"),
                                                             tree.at(".local/share/icons/hicolor/128x128/apps/sketch.png")}));
    // What the uninstall trashes with it is exactly that.
    EXPECT_EQ(UninstallPlan::uninstall(*sketch, {}).homeItems(), sketch->homeEntries);

    const LeftoverFinder finder{tree.roots, std::make_shared<ScriptedProbe>()};
    // The search covers items that are not preselected as well, so the theme's files must not even
    // be offered.
    for (const auto* app : {find(apps, "scribe"), sketch}) {
        for (const auto& item : finder.leftovers(*app, apps, {.computeSizes = false})) {
            EXPECT_EQ(item.url.find("/icons/Papirus/"), std::string::npos) << item.url;
        }
    }
}

// A home program's picture is the one the desktop would draw: the theme chain down to the
// system's hicolor, the largest or scalable image first, not the first file the home holds.
TEST(HomeEntryApps, IconsComeFromTheThemeChainLargestFirst) {
    LinuxTree tree;
    // The home holds a small image and the system a large one under the same name. Stopping at the
    // first folder with a match would show 16 pixels where 256 are available.
    tree.file(tree.at(".local/share/icons/hicolor/16x16/apps/sketch.png"), "small");
    tree.file(tree.machine("usr/share/icons/hicolor/256x256/apps/sketch.png"), "large");
    tree.file(tree.at("opt/sketch/bin/sketch"), "#!/bin/sh\n");
    tree.entry(tree.at(".local/share/applications/sketch.desktop"),
               "Name=Sketch\nIcon=sketch\nExec=" + tree.at("opt/sketch/bin/sketch") + "\n");
    tree.file(tree.at(".local/share/icons/hicolor/16x16/apps/appimagekit_ab12_editor.png"), "small");
    // For the AppImage the better image is an SVG in the scalable folder, which beats the small
    // bitmap although it has no pixel size to compare.
    tree.file(tree.machine("usr/share/icons/hicolor/scalable/apps/appimagekit_ab12_editor.svg"), "<svg/>");
    const auto apps = AppCatalog{tree.roots, std::make_shared<ScriptedProbe>()}.installedApps(false);
    EXPECT_EQ(find(apps, "sketch")->iconFile, tree.machine("usr/share/icons/hicolor/256x256/apps/sketch.png"));
    EXPECT_EQ(find(apps, "appimagekit_ab12-Editor")->iconFile,
              tree.machine("usr/share/icons/hicolor/scalable/apps/appimagekit_ab12_editor.svg"));
}

// What goes with a home program is only its own: an icon another installed application names too
// (another home program, a package's entry), an icon named by its path inside a theme that holds
// its own icons, or one inside the program's folder (it goes with the folder) is not listed; an
// icon in hicolor that only it names is. A shared icon found by the leftover search is another's.
TEST(HomeEntryApps, TakeOnlyTheEntriesAndIconsNothingElseNames) {
    LinuxTree tree;
    // Creates an executable in "opt/<id>" and an entry that runs it. The icon may be a theme name
    // or an absolute path, and the program's file name is the id unless another is given.
    const auto program = [&](const std::string& id, const std::string& icon, const std::string& name = {}) {
        const std::string path = tree.at("opt/" + id + "/" + (name.empty() ? id : name));
        tree.file(path, "#!/bin/sh\n");
        tree.entry(tree.at(".local/share/applications/" + id + ".desktop"),
                   "Name=" + id + "\nIcon=" + icon + "\nExec=" + path + "\n");
    };
    for (const char* size : {"48x48", "128x128"}) {
        tree.file(tree.at(std::string(".local/share/icons/hicolor/") + size + "/apps/firefox.png"), "fox");
        tree.file(tree.at(std::string(".local/share/icons/hicolor/") + size + "/apps/scribe.png"), "quill");
    }
    tree.file(tree.at(".local/share/icons/Papirus/index.theme"), "[Icon Theme]\nName=Papirus\n");
    tree.file(tree.at(".local/share/icons/Papirus/48x48/apps/sketch.png"), "theme");
    tree.file(tree.at(".local/share/icons/hicolor/64x64/apps/drawer-own.png"), "own");
    tree.file(tree.at("opt/painter/painter.png"), "inside");
    program("firefox", "firefox");
    // Two programs now name the icon "firefox", so neither may take it: removing one would leave
    // the other without a picture.
    program("firefox-beta", "firefox", "firefox"); // its program is called "firefox" too
    program("quill", "scribe"); // the package Scribe names "scribe" too
    // The package's entry is replaced by one with a known Icon line, which makes scribe and Quill
    // claim the same name.
    tree.entry(tree.machine("usr/share/applications/org.example.scribe.desktop"),
               "Name=Scribe\nIcon=scribe\nExec=/usr/bin/scribe %F\n");
    // The next three name their icon by path. Being named by one program is not enough: the first
    // lies in a theme with its own index, the second in hicolor, and the third inside the
    // program's folder. The second alone is listed.
    program("sketch", tree.at(".local/share/icons/Papirus/48x48/apps/sketch.png"));
    program("drawer", tree.at(".local/share/icons/hicolor/64x64/apps/drawer-own.png"));
    program("painter", tree.at("opt/painter/painter.png"));
    // The user's own launcher of a system program names Glint's icon too.
    tree.file(tree.at(".local/share/icons/hicolor/48x48/apps/glint.png"), "glint");
    program("glint", "glint");
    tree.entry(tree.at(".local/share/applications/my-browser.desktop"),
               "Name=My Browser\nExec=/usr/bin/firefox-esr %u\nIcon=glint\n");
    // A picture an installer put straight into ~/.local/share/icons is the program's.
    tree.file(tree.at(".local/share/icons/loose.png"), "loose");
    program("loose", tree.at(".local/share/icons/loose.png"));
    const auto apps = AppCatalog{tree.roots, std::make_shared<ScriptedProbe>()}.installedApps(false);

    // The lists are compared whole, so an extra icon fails as surely as a missing one. Sketch, for
    // example, gets its entry and nothing from Papirus.
    const struct {
        const char* id;
        std::vector<std::string> items;
    } cases[] = {
        {"firefox", {".local/share/applications/firefox.desktop"}},
        {"firefox-beta", {".local/share/applications/firefox-beta.desktop"}},
        {"quill", {".local/share/applications/quill.desktop"}},
        {"sketch", {".local/share/applications/sketch.desktop"}},
        {"drawer", {".local/share/applications/drawer.desktop", ".local/share/icons/hicolor/64x64/apps/drawer-own.png"}},
        {"painter", {".local/share/applications/painter.desktop"}},
        {"glint", {".local/share/applications/glint.desktop"}},
        {"loose", {".local/share/applications/loose.desktop", ".local/share/icons/loose.png"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        const InstalledApp* app = find(apps, c.id);
        ASSERT_NE(app, nullptr);
        std::vector<std::string> expected;
        for (const auto& item : c.items) expected.push_back(tree.at(item));
        // The comparison includes the order, in which the desktop entry precedes the icon.
        EXPECT_EQ(app->homeEntries, expected);
    }

    // The package Scribe's search finds the home's icons named like it: Quill's as well.
    const LeftoverFinder finder{tree.roots, std::make_shared<ScriptedProbe>()};
    std::vector<std::string> icons;
    for (const auto& item : finder.leftovers(*find(apps, "scribe"), apps, {})) {
        if (item.kind != LeftoverKind::icon) continue;
        icons.push_back(item.url.substr(tree.home.size() + 1) + (item.isPreselected() ? " selected" : "") +
                        (item.usedBy ? " used by " + item.usedBy->substr(tree.home.size() + 1) : ""));
    }
    std::sort(icons.begin(), icons.end());
    // Both sizes are found through scribe's name but are not selected. They are attributed to
    // Quill by its folder, since Quill stays installed and its entry names them too.
    EXPECT_EQ(icons, (std::vector<std::string>{".local/share/icons/hicolor/128x128/apps/scribe.png used by opt/quill",
                                               ".local/share/icons/hicolor/48x48/apps/scribe.png used by opt/quill"}));
}

// A request reads the menu and lists the home's places once and each search judges only the
// items its application's keys lead to; it must find exactly what a search that reads and judges
// everything itself finds, for every application, with names of every kind around them.
TEST(LinuxLeftovers, ASearchWithTheRequestsMenuFindsWhatASearchOfItsOwnFinds) {
    LinuxTree tree;
    tree.appImage(tree.at("Applications/Kdenlive-24.02-x86_64.AppImage"), 100);
    tree.appImage(tree.at("Applications/音楽プレーヤー-1.0.AppImage"), 100);
    // The names are near misses as well as matches: different case, an "rc" or other ending,
    // spaces, hidden files, nested vendor folders and characters outside ASCII. A lookup by key
    // that treats one of them differently from a full comparison gives a different list.
    for (const char* item : {".config/kdenliverc", ".config/kdenlive-layoutsrc", ".config/KDENLIVE", ".config/rc",
                             ".config/scribe.conf.bak", ".config/Scribe Data", ".config/.hidden", ".config/音楽プレーヤー",
                             ".cache/org.example.Notes.thumbs", ".cache/org.example.notes", ".cache/org.example",
                             ".cache/example/notes", ".cache/example/other", ".cache/Ex-Ample/notes",
                             ".local/share/Guitar Tuner.log", ".config/Guitar Tunerrc", ".local/share/kdenlive/profiles/p",
                             ".local/share/tuner.log", ".local/share/Editor.savedstate", ".local/state/scribe",
                             ".local/share/icons/hicolor/48x48/apps/org.example.Notes.png",
                             ".local/share/icons/hicolor/48x48/apps/kdenlive.svg", ".local/share/pixmaps/scribe.xpm",
                             ".local/share/pixmaps/音楽プレーヤー.png", ".config/systemd/user/scribe.service"}) {
        tree.file(tree.at(item), "x");
    }
    tree.entry(tree.at(".local/share/applications/org.example.Notes.extra.desktop"), "Name=Extra\nExec=true\n");
    tree.entry(tree.at(".local/share/applications/notes-sandbox.desktop"), "Name=N\nX-Flatpak=org.example.Notes\n");
    // The program stands behind "env", an assignment and quotation marks, so the shared menu and
    // the single search must both dig the path out of the line in the same way.
    tree.entry(tree.at(".local/share/applications/kden.desktop"),
               "Name=K\nExec=env A=1 \"" + tree.at("Applications/Kdenlive-24.02-x86_64.AppImage") + "\" %U\n");
    tree.entry(tree.at(".local/share/applications/tuner-snap.desktop"), "Name=T\nX-SnapInstanceName=tuner\n");
    // An unreadable entry and a link to an entry are included because both ways of reading have to
    // treat them alike.
    tree.file(tree.at(".local/share/applications/broken.desktop"), "not an entry");
    tree.link(tree.at(".local/share/applications/kden.desktop"), tree.at(".local/share/applications/kden-link.desktop"));
    tree.entry(tree.at(".config/autostart/kden.desktop"),
               "Name=K\nExec=" + tree.at("Applications/Kdenlive-24.02-x86_64.AppImage") + "\n");
    const auto apps = std::make_shared<const std::vector<InstalledApp>>(
        AppCatalog{tree.roots, std::make_shared<ScriptedProbe>()}.installedApps(false));
    ASSERT_GE(apps->size(), 9u);

    // Each line carries the full result, including confidence, reason, user and size. It is not
    // sorted, so a different order counts as a difference too.
    const auto described = [&](const LeftoverFinder& finder, const InstalledApp& app) {
        std::vector<std::string> lines;
        for (const auto& item : finder.leftovers(app, *apps, {.computeSizes = true, .includePackageReceipts = true})) {
            lines.push_back(item.url + " " + std::string(rawValue(item.kind)) + " " +
                            std::to_string(rawValue(item.confidence)) + " " + std::string(rawValue(item.reason)) + " " +
                            item.usedBy.value_or("-") + " " + std::to_string(item.sizeOnDisk));
        }
        return lines;
    };
    const auto probe = std::make_shared<ScriptedProbe>();
    // Built without a menu, this finder reads for itself and serves as the reference. It is called
    // anew for each comparison, so it also reflects the changes made to the tree later.
    const LeftoverFinder alone{tree.roots, probe};
    const auto& places = *tree.roots.linuxPlaces;
    const auto compare = [&](const std::shared_ptr<const LeftoverFinder::Menu>& menu) {
        const LeftoverFinder shared{tree.roots, probe, menu};
        std::size_t found = 0;
        for (const auto& app : *apps) {
            SCOPED_TRACE(app.url);
            const auto expected = described(alone, app);
            found += expected.size();
            EXPECT_EQ(described(shared, app), expected);
        }
        // Two empty results would be equal as well. Requiring at least 12 items over all the
        // applications keeps the comparison from passing without testing anything.
        EXPECT_GE(found, 12u); // the searches do find things
    };
    // Older than a reading can mistake for a change in its own tick, so the stamps decide.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    const auto first = std::make_shared<const LeftoverFinder::Menu>(LeftoverFinder::Menu::read(places, apps));
    compare(first);

    // The next request reads it again: what changed is read afresh, the rest is taken over.
    tree.file(tree.at(".cache/kdenlive/thumbs"), "x");
    // The changes cover an item that disappears, an entry that is added and one that loses its
    // flatpak key, besides the new cache folder above. A reading that took over old data for one
    // of them would differ from the reference.
    std::filesystem::remove(tree.at(".config/KDENLIVE"));
    tree.entry(tree.at(".local/share/applications/org.example.Notes.more.desktop"), "Name=More\n");
    tree.entry(tree.at(".local/share/applications/notes-sandbox.desktop"), "Name=N\n");
    // The earlier menu is passed as the third argument, from which unchanged parts may be taken.
    // The application list is the same object, so its part can be kept.
    const auto again = std::make_shared<const LeftoverFinder::Menu>(LeftoverFinder::Menu::read(places, apps, first.get()));
    compare(again);
    // The state folder was not touched, so its listing is kept; the cache folder gained
    // "kdenlive", so its listing must differ. This shows that the reuse happens and that it stops
    // where something changed.
    EXPECT_EQ(again->listings.at(places.stateHome), first->listings.at(places.stateHome));
    EXPECT_NE(again->listings.at(places.cacheHome), first->listings.at(places.cacheHome));
    EXPECT_EQ(again->matching, first->matching);
}

// A menu read again takes over only what cannot have changed: whatever is done to its folders,
// the entries it gives are those a fresh reading gives.
TEST(EntryFoldersReading, ReadingAgainGivesWhatAFreshReadingGives) {
    // Truncating writes into the existing file, so an overwritten entry keeps its identity on
    // disk. The rename case covers the opposite, a new file under an old name.
    const auto write = [](const std::filesystem::path& path, const std::string& text) {
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    };
    const auto entry = [](const std::string& name) { return "[Desktop Entry]\nType=Application\nName=" + name + "\n"; };
    struct Case {
        std::string name;
        std::function<void(const std::filesystem::path&)> change;
    };
    // Each change is one that a check for stale data could miss. "One" and "Uno" have the same
    // length, so the size says nothing, and "Ein" arrives by a rename, also at the same length.
    const std::vector<Case> cases = {
        {"nothing", [](const std::filesystem::path&) {}},
        {"same size, other words", [&](const std::filesystem::path& a) { write(a / "one.desktop", entry("Uno")); }},
        {"longer", [&](const std::filesystem::path& a) { write(a / "one.desktop", entry("One, longer")); }},
        {"added", [&](const std::filesystem::path& a) { write(a / "three.desktop", entry("Three")); }},
        {"removed", [](const std::filesystem::path& a) { std::filesystem::remove(a / "two.desktop"); }},
        {"replaced by a rename",
         [&](const std::filesystem::path& a) {
             // The temporary name does not end in ".desktop", so it is no entry until it is
             // renamed.
             write(a / "new.tmp", entry("Ein"));
             std::filesystem::rename(a / "new.tmp", a / "one.desktop");
         }},
        {"no longer an application", [&](const std::filesystem::path& a) { write(a / "one.desktop", "[Desktop Entry]\nType=Link\n"); }},
        {"now an application", [&](const std::filesystem::path& a) { write(a / "bad.desktop", entry("Bad")); }},
        {"a link in its place",
         [&](const std::filesystem::path& a) {
             // The name stays while what is behind it becomes a link to the other entry, so the
             // second name has to show the first one's content.
             std::filesystem::remove(a / "two.desktop");
             std::filesystem::create_symlink(a / "one.desktop", a / "two.desktop");
         }},
        {"folder gone", [](const std::filesystem::path& a) { std::filesystem::remove_all(a); }},
    };
    daziru::test::TempDir temp;
    // Every case has its own numbered folder, so one case's change can't affect another.
    const auto folderOf = [&](std::size_t i, const char* name) { return temp / std::to_string(i) / name; };
    // All the folders are filled before the pause below, so a single wait is enough for every
    // case.
    for (std::size_t i = 0; i < cases.size(); ++i) {
        write(folderOf(i, "a") / "one.desktop", entry("One"));
        write(folderOf(i, "a") / "two.desktop", entry("Two"));
        write(folderOf(i, "a") / "bad.desktop", "[Desktop Entry]\nType=Directory\n");
        write(folderOf(i, "b") / "other.desktop", entry("Other"));
    }
    // Older than a reading can mistake for a change in its own tick, so the stamps decide.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    const auto names = [](const EntryFoldersReading& reading) {
        std::vector<std::string> lines;
        for (const auto& read : reading.entries()) lines.push_back(read.path + " " + read.name({}));
        return lines;
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        // The missing folder stands between two that exist. It has to be tolerated without
        // shifting or losing the entries of the folder after it.
        const std::vector<std::string> folders{folderOf(i, "a").string(), folderOf(i, "missing").string(),
                                               folderOf(i, "b").string()};
        const auto first = EntryFoldersReading::read(folders);
        cases[i].change(folderOf(i, "a"));
        // The order matters: the first reading precedes the change, and the repeated one follows
        // it. The fresh reading in the next line sees the same state and gives the expected
        // entries.
        const auto later = EntryFoldersReading::again(first);
        EXPECT_EQ(names(*later), names(*EntryFoldersReading::read(folders)));
        // The folder list is kept as it was given, including the missing folder and one that has
        // been deleted, so a later reading still looks there.
        EXPECT_EQ(later->folders(), folders);
        // Case 0 changes nothing, so the second reading must equal the first; without this check a
        // version that reread everything would pass too.
        if (i == 0) {
            EXPECT_EQ(later, first) << "nothing changed, nothing is read again";
        }
    }
}
