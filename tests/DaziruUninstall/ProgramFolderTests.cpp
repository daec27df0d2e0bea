#include "DaziruPlatform/Paths.h"
#include "DaziruUninstall/HomeEntryApps.h"
#include "DaziruUninstall/IconThemes.h"
#include "DaziruUninstall/ProgramFolder.h"
#include "tests/Support/TempDir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <iostream>
#include <random>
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
             h.file("opt/idea-IU-241.1/license/javahelp_license.txt");
             h.file("opt/idea-IU-241.1/ThirdPartyNotices.txt");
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

// A file another user owns, at any depth, keeps the folder (where this test may give one away).
TEST(ProgramFolder, AFileAnotherUserOwnsKeepsTheFolder) {
    Home h;
    h.program("opt/pad/pad");
    h.file("opt/pad/lib/shared.so");
    const uid_t other = ::geteuid() == 65534 ? 65533 : 65534;
    if (::lchown(h.at("opt/pad/lib/shared.so").c_str(), other, other) != 0) GTEST_SKIP() << "cannot give a file away here";
    const auto place = ProgramFolder::of(h.places, h.at("opt/pad/pad"), {"Pad", h.at("opt/pad/pad")}, false, {});
    EXPECT_EQ(place.url, h.at("opt/pad/pad"));
    ASSERT_TRUE(place.kept.has_value());
    EXPECT_EQ(place.kept->holds, Holds::otherOwner);
    EXPECT_EQ(place.kept->item, h.at("opt/pad/lib/shared.so"));
}

// A folder that cannot be looked into could hold anything: it keeps the folder around it.
TEST(ProgramFolder, AFolderThatCannotBeReadKeepsTheFolder) {
    Home h;
    h.program("opt/pad/pad");
    h.file("opt/pad/vault/secret.odt");
    ::chmod(h.at("opt/pad/vault").c_str(), 0);
    if (::access(h.at("opt/pad/vault").c_str(), R_OK) == 0) GTEST_SKIP() << "permissions do not hold for this user";
    const auto place = ProgramFolder::of(h.places, h.at("opt/pad/pad"), {"Pad", h.at("opt/pad/pad")}, false, {});
    EXPECT_EQ(place.url, h.at("opt/pad/pad"));
    ASSERT_TRUE(place.kept.has_value());
    EXPECT_EQ(place.kept->holds, Holds::unreadable);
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
    EXPECT_EQ(place.offered->holds, (std::vector<std::string>{"bin", "lib", "README"}));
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

// Homes made from a seed: a program laid out in one of the ways programs are (a named or
// versioned folder, a group folder, a bare folder, a tool home, a hidden folder, a project), and
// around it and inside it at random depths the user's documents, pictures, music and films, a
// project, a version-control tree, other programs with entries (an older release among them),
// another AppImage and tool homes. Whatever the catalogue takes with the program by default holds
// none of them.
TEST(ProgramFolder, GeneratedHomesNeverGiveAwayTheUsersOrAnotherProgramsFiles) {
    const unsigned first = 105000;
    const unsigned homes = 200;
    std::cout << "seeds " << first << " to " << first + homes - 1 << std::endl;
    const std::vector<std::string> places = {"opt", "Applications", ".local/opt", "", "apps/sub", ".cargo/bin",
                                             "go/bin", "miniconda3/envs/x/bin", "code/proj", ".prog-dist"};
    const std::vector<std::string> folders = {"prog", "prog-1.2.0-linux-x64", "Prog-Nightly", "pro", "Tools", "", "progtools"};
    const std::vector<std::string> personal = {"novel.odt", "IMG_2041.jpg", "mixdown.flac", "holiday.mp4", "thesis.pdf",
                                               "ideas.md", "sheet.xlsx", "scan.tiff", "voice.opus", "diary.txt"};
    const std::vector<std::string> nooks = {"", "notes", "work/draft", "cache", "saves", "misc/a/b"};
    for (unsigned seed = first; seed < first + homes; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 random(seed);
        const auto pick = [&](const std::vector<std::string>& from) { return from[random() % from.size()]; };
        const auto join = [](std::string a, const std::string& b) {
            if (a.empty()) return b;
            return b.empty() ? a : a + "/" + b;
        };
        Home h;
        std::vector<std::string> kept; // relative paths that must not go
        const auto entry = [&](const std::string& id, const std::string& name, const std::string& program) {
            h.file(".local/share/applications/" + id + ".desktop",
                   "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=" + h.at(program) + "\n");
        };
        // The program, its install and its entry.
        const std::string place = pick(places);
        const std::string install = join(place, pick(folders));
        const std::string program = join(install, random() % 2 ? "bin/prog" : "prog");
        h.program(program);
        h.file(join(install, "lib/libprog.so"), std::string(3000, 'l'));
        h.file(join(install, "share/icons/prog.png"));
        entry("prog", "Prog", program);
        if (place == "code/proj") {
            h.file("code/proj/Makefile", "all:\n");
            kept.push_back("code/proj/Makefile");
        }
        // The folders around and inside it that things are planted in.
        std::vector<std::string> around;
        for (std::string folder = install; !folder.empty(); folder = std::filesystem::path(folder).parent_path().string()) {
            around.push_back(folder);
        }
        const int plants = 1 + int(random() % 4);
        for (int n = 0; n < plants; ++n) {
            const std::string at = around.empty() ? pick(nooks) : join(around[random() % around.size()], pick(nooks));
            const std::string name = "p" + std::to_string(n);
            switch (random() % 6) {
            case 0:
            case 1: {
                const std::string file = join(at, pick(personal));
                h.file(file, "mine");
                kept.push_back(file);
                break;
            }
            case 2: {
                const std::string project = join(at, name);
                h.file(join(project, random() % 2 ? "package.json" : "Makefile"), "{}");
                h.file(join(project, "src/main.c"), "int main(){}");
                kept.push_back(project);
                break;
            }
            case 3:
                h.file(join(at, name + "/.git/HEAD"), "ref: refs/heads/main");
                kept.push_back(join(at, name));
                break;
            case 4: {
                // Another program with its entry (or only an autostart entry); now and then an
                // older release of this one.
                const bool release = random() % 2;
                const std::string other = join(at, release ? "prog-0.9/prog" : name + "/bin/other" + name);
                h.program(other);
                if (!release && random() % 3 == 0) {
                    h.file(".config/autostart/other" + name + ".desktop",
                           "[Desktop Entry]\nType=Application\nName=Other\nExec=" + h.at(other) + "\n");
                } else {
                    entry(release ? "prog-0.9" : "other" + name, release ? "Prog 0.9" : "Other " + name, other);
                }
                kept.push_back(other);
                break;
            }
            default: {
                const std::string image = join(at, "Other-" + name + "-x86_64.AppImage");
                h.file(image, "ai");
                kept.push_back(image);
                break;
            }
            }
        }
        // A tool home beside it.
        h.program(".rustup/toolchains/stable/bin/rustc");
        kept.push_back(".rustup");
        if (place == ".cargo/bin") {
            h.program(".cargo/bin/cargo");
            kept.push_back(".cargo/bin/cargo");
        }

        const auto apps = HomeEntryApps{}.apps(h.places, false, IconThemes::load(std::nullopt, {}));
        const auto app = std::find_if(apps.begin(), apps.end(), [](const InstalledApp& app) { return app.name == "Prog"; });
        ASSERT_NE(app, apps.end());
        std::vector<std::string> taken = app->homeEntries;
        taken.push_back(app->url);
        for (const auto& item : kept) {
            for (const auto& gone : taken) {
                EXPECT_FALSE(daziru::platform::isSameOrInside(h.at(item), gone) ||
                             (daziru::platform::isStrictlyInside(gone, h.at(item)) && gone != h.at(program)))
                    << item << " goes with " << gone;
            }
        }
    }
}
