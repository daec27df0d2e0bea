/*
 * Writes one user-dirs.dirs file holding usable and unusable lines side by side, then compares the
 * whole returned list, so order, trimming and omissions are all checked at once.
 */
#include "DaziruPlatform/XdgFolders.h"
#include "tests/Support/TempDir.h"

#include <gtest/gtest.h>

using namespace daziru::platform;
using daziru::test::TempDir;

TEST(XdgFolders, UserFoldersAreTheOnesUserDirsNamesUnderTheirOwnNames) {
    TempDir temp;
    // The Pictures line is indented and ends in a slash plus a carriage return, yet must come back
    // as /home/ann/Bilder.
    temp.writeFile("config/user-dirs.dirs", "# This file is written by xdg-user-dirs-update\n"
                                            "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n"
                                            "XDG_MUSIC_DIR=\"$HOME/Musik\"\n"
                                            "  XDG_PICTURES_DIR=\"$HOME/Bilder/\"\r\n"
                                            "XDG_VIDEOS_DIR=\"/srv/Videos\"\n"
                                            "XDG_TEMPLATES_DIR=\"$HOME/\"\n"            // turned off: the home
                                            "XDG_PUBLICSHARE_DIR=\"Öffentlich\"\n"      // neither absolute nor $HOME
                                            "# XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n" // a comment
                                            "XDG_DOWNLOAD_DIR=$HOME/Downloads\n"        // unquoted
                                            "OTHER_DIR=\"$HOME/Other\"\n");
    EXPECT_EQ(
        xdgUserFolders("/home/ann", (temp / "config").string()),
        (std::vector<std::string>{"/home/ann/Schreibtisch", "/home/ann/Musik", "/home/ann/Bilder", "/srv/Videos"}));
    // An absent config folder gives no folders at all, not a set of default names.
    EXPECT_TRUE(xdgUserFolders("/home/ann", (temp / "nowhere").string()).empty());
}
