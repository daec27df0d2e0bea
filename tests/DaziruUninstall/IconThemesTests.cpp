/*
 * Checks which icon themes are consulted, in what order, and which image a name leads to. A
 * desktop settings file names the first theme, its index leads to those it inherits, and hicolor
 * closes the chain; a lookup then takes the first theme that has a fitting image. The themes stay
 * the same throughout, while the settings are replaced before each load.
 */
#include "DaziruUninstall/IconThemes.h"
#include "tests/DaziruUninstall/LinuxTree.h"

#include <gtest/gtest.h>

using namespace daziru::uninstall;
using daziru::uninstall::test::LinuxTree;

namespace {

// A theme below the machine's icons: its index and the files named, relative to its folder.
void theme(const LinuxTree& tree, const std::string& name, const std::string& index, const std::vector<std::string>& files) {
    if (!index.empty()) tree.file(tree.machine("usr/share/icons/" + name + "/index.theme"), index);
    for (const auto& file : files) tree.file(tree.machine("usr/share/icons/" + name + "/" + file), "image");
}

} // namespace

TEST(IconThemes, TheUsersThemeAndWhatItInheritsComeBeforeHicolor) {
    LinuxTree tree;
    theme(tree, "Papyrus",
          "[Icon Theme]\nName=Papyrus\nInherits=Stone,hicolor\nDirectories=apps/48,apps/scalable,actions/48\n"
          "[apps/48]\nSize=48\nContext=Applications\n[apps/scalable]\nSize=64\nType=Scalable\nContext=Applications\n"
          "[actions/48]\nSize=48\nContext=Actions\n",
          {"apps/48/scribe.png", "apps/scalable/scribe.svg", "actions/48/paint.png"});
    // Stone inherits Papyrus, which inherits Stone, so following the parents must stop at a theme
    // already in the chain.
    theme(tree, "Stone", "[Icon Theme]\nName=Stone\nInherits=Papyrus\nDirectories=32x32/apps\n[32x32/apps]\nSize=32\n",
          {"32x32/apps/paint.png", "32x32/apps/tuner.png"});
    // Hicolor repeats "scribe" and "paint", so finding them elsewhere shows that the earlier
    // themes win.
    theme(tree, "hicolor", "[Icon Theme]\nName=Hicolor\nDirectories=48x48/apps\n[48x48/apps]\nSize=48\nContext=Applications\n",
          {"48x48/apps/scribe.png", "48x48/apps/paint.png", "48x48/apps/notes.png"});
    tree.file(tree.at(".local/share/icons/hicolor/48x48/apps/homeonly.png"), "image");
    const std::string icons = tree.machine("usr/share/icons/");

    struct Case {
        std::string settingsFile;
        std::string settings;
        std::vector<std::string> chain;
    };
    // The last two cases name a theme by a path that climbs out of the icons folder and one that
    // is not installed; both leave hicolor alone.
    for (const auto& c : std::vector<Case>{
             {".config/kdeglobals", "[General]\nName=x\n[Icons]\nTheme=Papyrus\n", {"Papyrus", "Stone", "hicolor"}},
             {".config/gtk-3.0/settings.ini", "[Settings]\ngtk-icon-theme-name=Stone\n", {"Stone", "Papyrus", "hicolor"}},
             {".config/gtk-3.0/settings.ini", "[Settings]\ngtk-icon-theme-name=../../etc\n", {"hicolor"}},
             {".config/kdeglobals", "[Icons]\nTheme=Missing\n", {"hicolor"}},
         }) {
        SCOPED_TRACE(c.settings);
        // Settings of the previous case would otherwise remain beside the new ones and could
        // decide the chain.
        std::filesystem::remove_all(tree.at(".config"));
        tree.file(tree.at(c.settingsFile), c.settings);
        const auto themes = IconThemes::load(*tree.roots.linuxPlaces);
        EXPECT_EQ(themes.chain(), c.chain);
    }
    std::filesystem::remove_all(tree.at(".config"));
    tree.file(tree.at(".config/kdeglobals"), "[Icons]\nTheme=Papyrus\n");
    const auto themes = IconThemes::load(*tree.roots.linuxPlaces);
    EXPECT_EQ(themes.find("scribe"), icons + "Papyrus/apps/scalable/scribe.svg"); // the largest of the theme
    EXPECT_EQ(themes.find("paint"), icons + "Stone/32x32/apps/paint.png");      // not Papyrus's action icon
    EXPECT_EQ(themes.find("notes"), icons + "hicolor/48x48/apps/notes.png");
    // The home's own hicolor folder is searched as well as the machine's.
    EXPECT_EQ(themes.find("homeonly"), tree.at(".local/share/icons/hicolor/48x48/apps/homeonly.png"));
    EXPECT_FALSE(themes.find("missing"));
    // A name containing path parts finds nothing, though "scribe" by itself does.
    EXPECT_FALSE(themes.find("../apps/48/scribe"));
}
