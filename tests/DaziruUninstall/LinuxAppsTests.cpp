#include "DaziruUninstall/AppCatalog.h"
#include "DaziruUninstall/AppImageApps.h"
#include "DaziruUninstall/DpkgDatabase.h"
#include "DaziruUninstall/LeftoverFinder.h"
#include "DaziruUninstall/OrphanFinder.h"
#include "tests/DaziruUninstall/LinuxTree.h"
#include "tests/DaziruUninstall/ScriptedProbe.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>

using namespace daziru::uninstall;
using daziru::uninstall::test::LinuxTree;
using daziru::uninstall::test::ScriptedProbe;

namespace {

const InstalledApp* find(const std::vector<InstalledApp>& apps, const std::string& identifier) {
    for (const auto& app : apps) {
        if (app.bundleIdentifier == identifier) return &app;
    }
    return nullptr;
}

std::vector<std::string> leftoverPaths(const LinuxTree& tree, const std::vector<InstalledApp>& apps,
                                       const InstalledApp& app) {
    const LeftoverFinder finder{tree.roots, std::make_shared<ScriptedProbe>()};
    std::vector<std::string> paths;
    for (const auto& item : finder.leftovers(app, apps, {.computeSizes = true, .includePackageReceipts = true})) {
        if (item.isPreselected()) paths.push_back(item.url.substr(tree.home.size() + 1));
    }
    std::sort(paths.begin(), paths.end());
    return paths;
}

} // namespace

TEST(LinuxCatalogue, ListsEachKindWithNameIdentitySizeRemovabilityAndLeftovers) {
    LinuxTree tree;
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
    };
    const std::vector<Row> rows = {
        {"org.example.Notes", AppSource::flatpak, "Notizen", 9000, true, {".var/app/org.example.Notes"}, {}},
        {"org.example.Paint", AppSource::flatpak, "Paint", 5000, true, {}, {}},
        {"tuner", AppSource::snap, "Guitar Tuner", 3000, true, {"snap/tuner"}, {}},
        {"appimagekit_ab12-Editor", AppSource::appImage, "Editor", 7000, true, {".config/Editor"},
         {".local/share/applications/appimagekit_ab12-Editor.desktop",
          ".local/share/icons/hicolor/256x256/apps/appimagekit_ab12_editor.png"}},
        {"viewer", AppSource::appImage, "Viewer", 4000, true, {}, {}},
        {"scribe", AppSource::package, "Scribe", 2048 * 1024, true,
         {".cache/scribe", ".config/autostart/scribe.desktop", ".config/mimeapps.list", ".config/scribe"}, {}},
        {"basetool", AppSource::package, "Base Tool", 100 * 1024, false, {}, {}},
        {"libshared", AppSource::package, "Shared Viewer", 10 * 1024, false, {}, {}},
    };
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
        if (row.removable) {
            EXPECT_EQ(leftoverPaths(tree, apps, *app), row.leftovers);
        }
    }
    EXPECT_EQ(find(apps, "org.example.Paint")->installation, "system");
    EXPECT_EQ(find(apps, "org.example.Notes")->installation, "user");
    EXPECT_EQ(find(apps, "basetool")->removalBlocker(), RemovalBlocker::systemPackage);
    EXPECT_EQ(find(apps, "libshared")->removalBlocker(), RemovalBlocker::requiredByPackages);
    EXPECT_EQ(find(apps, "libshared")->requiredBy, std::vector<std::string>{"scribe"});
    EXPECT_EQ(find(apps, "scribe")->url, tree.machine("usr/share/applications/org.example.scribe.desktop"));
}

TEST(LinuxCatalogue, FindsOrphansOfRemovedSandboxesPackagesAndEntries) {
    LinuxTree tree;
    const auto probe = std::make_shared<ScriptedProbe>();
    const auto apps = AppCatalog{tree.roots, probe}.installedApps(false);
    const OrphanFinder finder{tree.roots, probe};
    std::vector<std::string> found;
    for (const auto& group : finder.orphans(apps, false)) {
        for (const auto& item : group.items) found.push_back(group.bundleIdentifier + " " + item.url.substr(tree.home.size() + 1));
    }
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (std::vector<std::string>{"gone-tool .local/share/applications/gone-tool.desktop",
                                               "oldapp .config/oldapp", "org.gone.Game .var/app/org.gone.Game",
                                               "retired snap/retired"}));
}

TEST(LinuxCatalogue, DataFolderLinkedOutOfTheHomeIsListedAsTheLink) {
    LinuxTree tree;
    const auto outside = tree.temp / "elsewhere/notes-data";
    std::filesystem::create_directories(outside);
    tree.file((outside / "big").string(), std::string(20000, 'x'));
    std::filesystem::remove_all(tree.at(".var/app/org.example.Notes"));
    std::filesystem::create_directory_symlink(outside, tree.at(".var/app/org.example.Notes"));
    const auto apps = AppCatalog{tree.roots, std::make_shared<ScriptedProbe>()}.installedApps(false);
    const LeftoverFinder finder{tree.roots, std::make_shared<ScriptedProbe>()};
    const auto items = finder.leftovers(*find(apps, "org.example.Notes"), apps, {.computeSizes = true});
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].url, tree.at(".var/app/org.example.Notes"));
    EXPECT_EQ(items[0].sizeOnDisk, 0); // the link, not what it points at
}

TEST(DpkgDatabase, ReadsStatesSizesAndWhoNeedsWhom) {
    const auto database = DpkgDatabase::parse("Package: a\nStatus: install ok installed\nInstalled-Size: 3\n"
                                              "Depends: b (>= 1) | c, d\nDescription: x\n more\n\n"
                                              "Package: b\nStatus: install ok installed\n\n"
                                              "Package: c\nStatus: install ok installed\n\n"
                                              "Package: e\nStatus: install ok installed\nProvides: d\n\n"
                                              "Package: f\nStatus: deinstall ok config-files\n");
    EXPECT_EQ(database.packages.at("a").installedSize, 3 * 1024);
    EXPECT_TRUE(database.isInstalled("a"));
    EXPECT_FALSE(database.isInstalled("f"));
    EXPECT_EQ(database.configFilesOnly(), std::vector<std::string>{"f"});
    // b and c are alternatives that are both there: neither alone is needed; e provides d.
    EXPECT_TRUE(database.dependents("b").empty());
    EXPECT_EQ(database.dependents("e"), std::vector<std::string>{"a"});
}

TEST(DpkgDatabase, AcceptsOnlyDebianPackageNames) {
    for (const char* good : {"vim", "libstdc++6", "g++-12", "python3.11", "libc6:amd64"}) EXPECT_TRUE(DpkgDatabase::isValidPackageName(good)) << good;
    for (const char* bad : {"-y", "--purge", "a", "Vim", "a b", "a;rm", "x\n", "pkg:", "../x"}) EXPECT_FALSE(DpkgDatabase::isValidPackageName(bad)) << bad;
}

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
