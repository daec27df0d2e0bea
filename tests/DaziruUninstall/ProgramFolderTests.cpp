#include "DaziruUninstall/ProgramFolder.h"
#include "tests/Support/TempDir.h"

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

using namespace daziru::uninstall;
using Holds = InstalledApp::Kept::Holds;
using Why = InstalledApp::Kept::Why;

namespace {

// A home with no machine around it: only what a case lays out.
struct Home {
    daziru::test::TempDir temp;
    std::string home = (temp / "home").string();
    LinuxPlaces places = LinuxPlaces::of(home, (temp / "system").string());

    Home() { std::filesystem::create_directories(home); }
    std::string at(const std::string& relative) const { return relative.empty() ? home : home + "/" + relative; }
    void file(const std::string& relative, const std::string& contents = "x") const {
        temp.writeFile("home/" + relative, contents);
    }
    void program(const std::string& relative) const {
        file(relative, "#!/bin/sh\n");
        ::chmod(at(relative).c_str(), 0755);
    }
};

} // namespace

TEST(ProgramFolder, AFolderIsNamedOnlyByTheWholeNameAndQualifyingWords) {
    const struct {
        const char* folder;
        std::vector<std::string> names;
        bool named;
    } cases[] = {
        {"blender-4.1.1-linux-x64", {"/h/opt/b/blender"}, true},
        {"firefox-nightly", {"/h/firefox-nightly/firefox"}, true},
        {"Telegram", {"/h/opt/Telegram/Telegram", "Telegram Desktop"}, true},
        {"pycharm-community-2024.1", {"/h/opt/p/bin/pycharm.sh"}, true},
        {"idea-IU-241.14494.240", {"/h/opt/i/bin/idea.sh"}, true},
        {"dropbox-lnx.x86_64-190.4.6383", {"dropbox"}, true},
        {"Blender 4.1", {"Blender 4.1"}, true},
        {"Audio", {"/h/Applications/Audio/AudioRelay", "AudioRelay"}, false},
        {"音楽", {"/h/opt/音楽/音楽プレーヤー", "音楽プレーヤー"}, false},
        {"音楽プレーヤー-2", {"音楽プレーヤー"}, true},
        {".cargo", {"/h/.cargo/bin/cargo-flamegui", "cargo-flamegui"}, false},
        {"gnu", {"gnumeric", "gnuplot"}, false},
        {"blender-tools", {"blender"}, false},
        {"stuff", {"/h/opt/stuff/bin/fooview"}, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ProgramFolder::namesProgram(c.folder, c.names), c.named) << c.folder;
    }
}

// One row per kind of layout: which folder goes with the program by default, which is offered
// unticked, which stays and what in it keeps it.
TEST(ProgramFolder, TakesAFolderOnlyOnEvidenceOffersOrKeepsTheRest) {
    struct Other {
        std::string program;
        std::vector<std::string> names;
    };
    struct Case {
        const char* name;
        std::function<void(const Home&)> build;
        std::string program;             // relative to the home
        std::vector<std::string> names;  // besides the program's path
        std::vector<Other> others;       // programs of other entries
        std::string taken;               // what goes by default; "" when the program stays
        std::optional<std::pair<std::string, Holds>> kept;
        std::string keptItem;            // the thing in the kept folder that keeps it
        std::string offered;
    };
    const std::vector<Case> cases = {
        {"an exact-name tarball goes whole, the bundled runtime's build files and icons with it",
         [](const Home& h) {
             h.program("opt/blender-4.1.1-linux-x64/blender");
             h.file("opt/blender-4.1.1-linux-x64/lib/libcycles.so");
             h.file("opt/blender-4.1.1-linux-x64/4.1/datafiles/icons/brush.png");
             h.file("opt/blender-4.1.1-linux-x64/4.1/python/lib/python3.11/config/Makefile");
             h.file("opt/blender-4.1.1-linux-x64/blender.svg");
             h.file("opt/blender-4.1.1-linux-x64/readme.html");
         },
         "opt/blender-4.1.1-linux-x64/blender", {"Blender"}, {}, "opt/blender-4.1.1-linux-x64", {}, "", ""},
        {"an IDE with its icon beside the program and its notices at the top",
         [](const Home& h) {
             h.program("opt/idea-IU-241.1/bin/idea.sh");
             h.file("opt/idea-IU-241.1/bin/idea.png");
             h.file("opt/idea-IU-241.1/lib/app.jar");
             h.file("opt/idea-IU-241.1/LICENSE.txt");
             h.file("opt/idea-IU-241.1/Install-Linux-tar.txt");
         },
         "opt/idea-IU-241.1/bin/idea.sh", {"IntelliJ IDEA"}, {}, "opt/idea-IU-241.1", {}, "", ""},
        {"a prefix is no name: ~/Applications/Audio with the user's music",
         [](const Home& h) {
             h.program("Applications/Audio/AudioRelay");
             h.file("Applications/Audio/mixes/set.flac");
         },
         "Applications/Audio/AudioRelay", {"AudioRelay"}, {}, "Applications/Audio/AudioRelay",
         std::pair{"Applications/Audio", Holds::userFile}, "Applications/Audio/mixes/set.flac", ""},
        {"nor in another script: ~/opt/音楽 with a recording",
         [](const Home& h) {
             h.program("opt/音楽/音楽プレーヤー");
             h.file("opt/音楽/録音.m4a");
         },
         "opt/音楽/音楽プレーヤー", {"音楽プレーヤー"}, {}, "opt/音楽/音楽プレーヤー", std::pair{"opt/音楽", Holds::userFile},
         "opt/音楽/録音.m4a", ""},
        {"a tool's home: ~/.cargo keeps all but the program's file",
         [](const Home& h) {
             h.program(".cargo/bin/cargo-flamegui");
             h.program(".cargo/bin/cargo");
             h.file(".cargo/registry/cache/index.crates.io/serde.crate");
         },
         ".cargo/bin/cargo-flamegui", {"cargo-flamegui"}, {}, ".cargo/bin/cargo-flamegui",
         std::pair{".cargo", Holds::toolHome}, "", ""},
        {"a virtual environment, whatever its name",
         [](const Home& h) {
             h.program("envs/ml/bin/mltool");
             h.file("envs/ml/pyvenv.cfg", "home = /usr/bin");
         },
         "envs/ml/bin/mltool", {"mltool"}, {}, "envs/ml/bin/mltool", std::pair{"envs/ml", Holds::toolHome}, "", ""},
        {"a project with only a Makefile: the program built in it is the user's",
         [](const Home& h) {
             h.program("code/mytool/mytool");
             h.file("code/mytool/Makefile", "all:\n");
             h.file("code/mytool/mytool.c", "int main(){}");
         },
         "code/mytool/mytool", {"mytool"}, {}, "", std::pair{"code/mytool/mytool", Holds::otherThings}, "", ""},
        {"a project with only a package.json, the program one level down",
         [](const Home& h) {
             h.program("opt/webtool/bin/webtool");
             h.file("opt/webtool/package.json", "{}");
         },
         "opt/webtool/bin/webtool", {"webtool"}, {}, "", std::pair{"opt/webtool/bin/webtool", Holds::otherThings}, "", ""},
        {"a project file deeper in a named folder keeps it",
         [](const Home& h) {
             h.program("opt/zed/zed");
             h.file("opt/zed/work/site/Gemfile", "source 'x'");
         },
         "opt/zed/zed", {"Zed"}, {}, "opt/zed/zed", std::pair{"opt/zed", Holds::projectFile}, "opt/zed/work/site/Gemfile",
         ""},
        {"an older release with its own entry nested inside",
         [](const Home& h) {
             h.program("opt/blender/blender");
             h.file("opt/blender/lib/libcycles.so");
             h.program("opt/blender/old/blender-3.6/blender");
         },
         "opt/blender/blender", {"Blender"}, {{"opt/blender/old/blender-3.6/blender", {"Blender 3.6", "blender-3.6"}}},
         "opt/blender/blender", std::pair{"opt/blender", Holds::otherProgram}, "opt/blender/old/blender-3.6/blender", ""},
        {"the nested release itself goes in its own folder",
         [](const Home& h) {
             h.program("opt/blender/blender");
             h.program("opt/blender/old/blender-3.6/blender");
             h.file("opt/blender/old/blender-3.6/lib/libcycles.so");
         },
         "opt/blender/old/blender-3.6/blender", {"Blender 3.6"}, {{"opt/blender/blender", {"Blender"}}},
         "opt/blender/old/blender-3.6", {}, "", ""},
        {"two programs under one prefix: each keeps the other",
         [](const Home& h) {
             h.program("opt/gnu/bin/gnumeric");
             h.program("opt/gnu/bin/gnuplot");
             h.file("opt/gnu/share/gnumeric/ui.xml");
         },
         "opt/gnu/bin/gnumeric", {"Gnumeric"}, {{"opt/gnu/bin/gnuplot", {"gnuplot"}}}, "opt/gnu/bin/gnumeric",
         std::pair{"opt/gnu/bin", Holds::otherProgram}, "opt/gnu/bin/gnuplot", ""},
        {"a suite's programs share their folder",
         [](const Home& h) {
             h.program("opt/suite/write");
             h.program("opt/suite/calc");
             h.file("opt/suite/share/core.dat");
         },
         "opt/suite/write", {"Suite Write", "suite-write"}, {{"opt/suite/calc", {"Suite Calc", "suite-calc"}}},
         "opt/suite", {}, "", ""},
        {"the user's writing one level down",
         [](const Home& h) {
             h.program("opt/zim/zim");
             h.file("opt/zim/lib/zim.so");
             h.file("opt/zim/notes/novel.odt");
         },
         "opt/zim/zim", {"Zim"}, {}, "opt/zim/zim", std::pair{"opt/zim", Holds::userFile}, "opt/zim/notes/novel.odt", ""},
        {"a plugin's .git one level down",
         [](const Home& h) {
             h.program("Applications/krita/krita");
             h.file("Applications/krita/plugins/mine/.git/HEAD", "ref: refs/heads/main");
         },
         "Applications/krita/krita", {"Krita"}, {}, "Applications/krita/krita",
         std::pair{"Applications/krita", Holds::versionControl}, "Applications/krita/plugins/mine/.git", ""},
        {"photos in a folder of the install that is no resource folder",
         [](const Home& h) {
             h.program("opt/viewer/viewer");
             h.file("opt/viewer/share/icons/viewer.png");
             h.file("opt/viewer/cache/holiday/IMG_0001.JPG");
         },
         "opt/viewer/viewer", {"Viewer"}, {}, "opt/viewer/viewer", std::pair{"opt/viewer", Holds::userFile},
         "opt/viewer/cache/holiday/IMG_0001.JPG", ""},
        {"another AppImage inside",
         [](const Home& h) {
             h.program("opt/notes/notes");
             h.file("opt/notes/Other-1.0-x86_64.AppImage");
         },
         "opt/notes/notes", {"Notes"}, {}, "opt/notes/notes", std::pair{"opt/notes", Holds::otherProgram},
         "opt/notes/Other-1.0-x86_64.AppImage", ""},
        {"a folder that is not named after it but holds only an install is offered",
         [](const Home& h) {
             h.program("opt/stuff/bin/fooview");
             h.file("opt/stuff/lib/libfoo.so");
             h.file("opt/stuff/README", "read me");
         },
         "opt/stuff/bin/fooview", {"FooView"}, {}, "opt/stuff/bin/fooview", std::pair{"opt/stuff", Holds::otherThings},
         "", "opt/stuff"},
        {"the offered folder is the largest that passes; the one above says why it stays",
         [](const Home& h) {
             h.program("opt/stuff/tools/bin/fooview");
             h.file("opt/stuff/tools/lib/libfoo.so");
             h.file("opt/stuff/letter.docx");
         },
         "opt/stuff/tools/bin/fooview", {"FooView"}, {}, "opt/stuff/tools/bin/fooview",
         std::pair{"opt/stuff", Holds::userFile}, "opt/stuff/letter.docx", "opt/stuff/tools"},
        {"a hidden folder in the home alone with its program is offered, not taken",
         [](const Home& h) {
             h.program(".dropbox-dist/dropboxd");
             h.file(".dropbox-dist/library.zip");
         },
         ".dropbox-dist/dropboxd", {"Dropbox"}, {}, ".dropbox-dist/dropboxd",
         std::pair{".dropbox-dist", Holds::otherThings}, "", ".dropbox-dist"},
        {"even when it is named after the program",
         [](const Home& h) {
             h.program(".quill/quill");
             h.file(".quill/quill.so");
         },
         ".quill/quill", {"Quill"}, {}, ".quill/quill", {}, "", ".quill"},
        {"the program alone in its folders: only its file, nothing to offer",
         [](const Home& h) { h.program("opt/solo/bin/fooview"); },
         "opt/solo/bin/fooview", {"FooView"}, {}, "opt/solo/bin/fooview", {}, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Home h;
        c.build(h);
        std::vector<std::string> names = c.names;
        names.push_back(h.at(c.program));
        std::vector<ProgramFolder::Other> others;
        for (const auto& other : c.others) {
            auto otherNames = other.names;
            otherNames.push_back(h.at(other.program));
            others.push_back({h.at(other.program), otherNames});
        }
        const auto place = ProgramFolder::of(h.places, h.at(c.program), names, false, others);
        EXPECT_EQ(place.url, c.taken.empty() ? "" : h.at(c.taken));
        if (c.kept) {
            ASSERT_TRUE(place.kept.has_value());
            EXPECT_EQ(place.kept->path, h.at(c.kept->first));
            if (place.url.empty()) {
                EXPECT_EQ(place.kept->why, Why::userWork);
            } else {
                EXPECT_EQ(place.kept->why, Why::sharedFolder);
                EXPECT_EQ(place.kept->holds, c.kept->second);
            }
            EXPECT_EQ(place.kept->item, c.keptItem.empty() ? "" : h.at(c.keptItem));
        } else {
            EXPECT_FALSE(place.kept.has_value()) << place.kept->path;
        }
        if (c.offered.empty()) {
            EXPECT_FALSE(place.offered.has_value()) << place.offered->path;
        } else {
            ASSERT_TRUE(place.offered.has_value());
            EXPECT_EQ(place.offered->path, h.at(c.offered));
            EXPECT_TRUE(place.offered->identity.has_value());
        }
    }
}

// What an offered folder holds is what the sheet says of it: the names at its top, every file
// below it and their room on disk.
TEST(ProgramFolder, AnOfferedFolderSaysWhatItHolds) {
    Home h;
    h.program("opt/stuff/bin/fooview");
    h.file("opt/stuff/lib/libfoo.so", std::string(10000, 'l'));
    h.file("opt/stuff/README", "read me");
    const auto place = ProgramFolder::of(h.places, h.at("opt/stuff/bin/fooview"), {"FooView"}, false, {});
    ASSERT_TRUE(place.offered.has_value());
    EXPECT_EQ(place.offered->holds, (std::vector<std::string>{"README", "bin", "lib"}));
    EXPECT_EQ(place.offered->files, 3);
    EXPECT_GE(place.offered->bytes, 10000);
}

// Tool homes are known by what they hold as well as by their usual names.
TEST(ProgramFolder, ToolHomesByNameAndByWhatTheyHold) {
    Home h;
    const struct {
        const char* folder;
        const char* marker; // laid out inside it; empty for none
        bool toolHome;
    } cases[] = {
        {".rustup", "", true},         {"go", "", true},
        {"miniconda3", "", true},      {"py/base", "conda-meta/history", true},
        {"langs/node20", "lib/node_modules/npm/index.js", true},
        {"sdk", "candidates/java/current", true},
        {"vm", "nvm.sh", true},        {"mod", "pkg/mod/cache/x", true},
        {"opt/blender", "lib/libcycles.so", false},
        {"Applications/Audio", "", false},
    };
    for (const auto& c : cases) {
        std::filesystem::create_directories(h.at(c.folder));
        if (*c.marker) h.file(std::string(c.folder) + "/" + c.marker);
        EXPECT_EQ(ProgramFolder::isToolHome(h.at(c.folder)), c.toolHome) << c.folder;
    }
}
