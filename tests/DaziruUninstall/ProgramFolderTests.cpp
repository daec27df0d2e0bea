#include "DaziruPlatform/Paths.h"
#include "DaziruUninstall/FolderContents.h"
#include "DaziruUninstall/HomeEntryApps.h"
#include "DaziruUninstall/IconThemes.h"
#include "DaziruUninstall/ProgramFolder.h"
#include "tests/Support/TempDir.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using namespace daziru::uninstall;
using Holds = InstalledApp::Kept::Holds;
using Why = InstalledApp::Kept::Why;
using Offer = InstalledApp::Offered::Why;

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
    // A library as a linker leaves it: an ELF file.
    void library(const std::string& relative, std::size_t size = 64) const {
        file(relative, std::string("\x7f" "ELF\x02\x01\x01", 7) + std::string(size, '\0'));
    }
    void png(const std::string& relative) const { file(relative, std::string("\x89PNG\r\n\x1a\n", 8) + "IHDR"); }
    // A script with an interpreter line, executable or not.
    void script(const std::string& relative, const std::string& interpreter, bool executable) const {
        file(relative, "#!" + interpreter + "\necho mine\n");
        ::chmod(at(relative).c_str(), executable ? 0755 : 0644);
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
        {"acme-office", {"Acme Office Write", "/h/opt/acme-office/bin/acwrite"}, false},
        {"code", {"Visual Editor", "visual-editor"}, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ProgramFolder::namesProgram(c.folder, c.names), c.named) << c.folder;
    }
}

// The install's root is found by its structure: the climb goes out of its own sub-folders only,
// never into a folder above it, whatever that folder is called, and never to a shared place.
TEST(ProgramFolder, TheRootIsTheFirstFolderThatIsNoSubfolderOfAnInstall) {
    Home h;
    const struct {
        const char* program;
        const char* root; // "" for none
    } cases[] = {
        {"code/VEdit-linux-x64/bin/code", "code/VEdit-linux-x64"},
        {"apps/lumen-2.0/lumen", "apps/lumen-2.0"},
        {"software/tool/usr/bin/tool", "software/tool"},
        {"opt/tool/usr/lib/tool/libexec/helper", "opt/tool/usr/lib/tool"},
        {"opt/orbit-5.0/classic/orbit", "opt/orbit-5.0/classic"},
        {"opt/bin/tool", ""},
        {".local/bin/tool", ""},
        {"bin/tool", ""},
        {"tool", ""},
        {"Applications/Graphics/bin/paint", "Applications/Graphics"},
    };
    for (const auto& c : cases) {
        const auto root = ProgramFolder::installRoot(h.places, h.at(c.program));
        EXPECT_EQ(root.value_or(""), *c.root ? h.at(c.root) : "") << c.program;
    }
}

// Around a root that sits low in an install, the install's folder: out of usr/lib/<name> and
// libexec/<name> to the prefix or the release named after the program, and around an older
// release or an edition in its own folder; never a folder of the user's that merely holds a lib/,
// nor one above the install named like its program, nor a shared place.
TEST(ProgramFolder, TheInstallsFolderAroundALowRootIsTheOneNamedAfterItOrItsPrefix) {
    Home h;
    const struct {
        const char* root;
        std::vector<std::string> names;
        const char* outer; // "" for none
    } cases[] = {
        {"opt/crux-2.0/usr/lib/crux", {"Crux", "crux"}, "opt/crux-2.0"},
        {"apps/CruxApp/usr/lib/crux", {"Crux", "crux"}, "apps/CruxApp"},
        {"apps/sorrel-1.2/libexec/sorrel", {"Sorrel"}, "apps/sorrel-1.2"},
        {"opt/sonar-9/previous", {"Sonar (old)", "/h/opt/sonar-9/previous/sonar"}, "opt/sonar-9"},
        {"opt/orbit-5.0/classic", {"Orbit Classic", "/h/opt/orbit-5.0/classic/orbit"}, "opt/orbit-5.0"},
        {"work/lib/mytool", {"My Tool", "/h/work/lib/mytool/mytool"}, ""},
        {"apps/lib/sorrel", {"Sorrel"}, ""},
        {"code/VEdit-linux-x64", {"Visual Editor", "/h/code/VEdit-linux-x64/bin/code"}, ""},
        {"code/previous", {"Code", "/h/code/previous/bin/code"}, "code"},
        {"opt/previous", {"Opt"}, ""},
        {".local/share/crux", {"Crux"}, ""},
        {"crux-2.0", {"Crux"}, ""},
    };
    for (const auto& c : cases) {
        std::filesystem::create_directories(h.at(c.root));
        const auto outer = ProgramFolder::outerRoot(h.places, h.at(c.root), c.names);
        EXPECT_EQ(outer.value_or(""), *c.outer ? h.at(c.outer) : "") << c.root;
    }
}

// One row per kind of layout: what goes with the program by default, which folder is offered
// unticked and why, which stays and what in it keeps it.
TEST(ProgramFolder, TakesTheRootOnlyWhenAllOfItIsKnownToBeTheInstallsElseOffersOrKeepsIt) {
    struct Kept {
        std::string path;
        Holds holds = Holds::otherThings;
        std::string item;
    };
    struct Offered {
        std::string path;
        Offer why = Offer::notNamed;
        std::vector<std::string> notKnown;
    };
    struct Case {
        std::string name;
        std::function<void(const Home&)> build;
        std::string program;            // relative to the home
        std::vector<std::string> names; // besides the program's path
        std::vector<std::string> others; // programs of other entries, autostart entries or units
        std::string taken;              // what goes by default; "" when the program stays
        std::optional<Kept> kept;
        std::optional<Offered> offered;
    };
    const auto clipper = [](const std::string& planted, bool picture) {
        return [planted, picture](const Home& h) {
            h.program("opt/clipper-2.0/clipper");
            h.library("opt/clipper-2.0/lib/libclip.so");
            if (picture) {
                h.png("opt/clipper-2.0/" + planted);
            } else {
                h.file("opt/clipper-2.0/" + planted, "mine");
            }
        };
    };
    std::vector<Case> cases = {
        {"an exact-name tarball of known files goes whole",
         [](const Home& h) {
             h.program("opt/blender-4.1.1-linux-x64/blender");
             h.library("opt/blender-4.1.1-linux-x64/lib/libcycles.so");
             h.png("opt/blender-4.1.1-linux-x64/share/icons/hicolor/48x48/apps/blender.png");
             h.file("opt/blender-4.1.1-linux-x64/blender.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\"/>");
             h.file("opt/blender-4.1.1-linux-x64/readme.html", "<html>");
             h.file("opt/blender-4.1.1-linux-x64/lib/python3.11/x.pyc", std::string("\x6f\x0d\x0d\x0a", 4) + "code");
         },
         "opt/blender-4.1.1-linux-x64/blender", {"Blender"}, {}, "opt/blender-4.1.1-linux-x64", {}, {}},
        {"an IDE with its icon beside the program and its notices",
         [](const Home& h) {
             h.program("opt/idea-IU-241.1/bin/idea.sh");
             h.png("opt/idea-IU-241.1/bin/idea.png");
             h.file("opt/idea-IU-241.1/lib/app.jar", "PK\x03\x04rest");
             h.file("opt/idea-IU-241.1/LICENSE.txt", "license");
             h.file("opt/idea-IU-241.1/license/javahelp_license.txt", "license");
         },
         "opt/idea-IU-241.1/bin/idea.sh", {"IntelliJ IDEA"}, {}, "opt/idea-IU-241.1", {}, {}},
        {"an editor below ~/code: its own folder is offered, ~/code never",
         [](const Home& h) {
             h.program("code/VEdit-linux-x64/bin/code");
             h.library("code/VEdit-linux-x64/lib/libvedit.so");
             h.program("code/scripts/backup.sh");
             h.file("code/snippets/regex.txt", "mine");
             h.file("code/dotfiles/.bashrc", "mine");
         },
         "code/VEdit-linux-x64/bin/code", {"Visual Editor", "visual-editor"}, {}, "code/VEdit-linux-x64/bin/code", {},
         Offered{"code/VEdit-linux-x64", Offer::notNamed, {}}},
        {"a prefix is no name: ~/Applications/Audio with the user's music",
         [](const Home& h) {
             h.program("Applications/Audio/AudioRelay");
             h.file("Applications/Audio/mixes/set.flac", "mine");
         },
         "Applications/Audio/AudioRelay", {"AudioRelay"}, {}, "Applications/Audio/AudioRelay", {},
         Offered{"Applications/Audio", Offer::notKnown, {"Applications/Audio/mixes/set.flac"}}},
        {"nor in another script: ~/opt/音楽 with a recording",
         [](const Home& h) {
             h.program("opt/音楽/音楽プレーヤー");
             h.file("opt/音楽/録音.m4a", "mine");
         },
         "opt/音楽/音楽プレーヤー", {"音楽プレーヤー"}, {}, "opt/音楽/音楽プレーヤー", {},
         Offered{"opt/音楽", Offer::notKnown, {"opt/音楽/録音.m4a"}}},
        {"a tool's home: ~/.cargo keeps all but the program's file",
         [](const Home& h) {
             h.program(".cargo/bin/cargo-flamegui");
             h.program(".cargo/bin/cargo");
             h.file(".cargo/registry/cache/index.crates.io/serde.crate");
         },
         ".cargo/bin/cargo-flamegui", {"cargo-flamegui"}, {}, ".cargo/bin/cargo-flamegui", Kept{".cargo", Holds::toolHome, ""},
         {}},
        {"a virtual environment, whatever its name",
         [](const Home& h) {
             h.program("envs/ml/bin/mltool");
             h.file("envs/ml/pyvenv.cfg", "home = /usr/bin");
         },
         "envs/ml/bin/mltool", {"mltool"}, {}, "envs/ml/bin/mltool", Kept{"envs/ml", Holds::toolHome, ""}, {}},
        {"a project file deeper in a named folder keeps it",
         [](const Home& h) {
             h.program("opt/zed/zed");
             h.file("opt/zed/work/site/Gemfile", "source 'x'");
         },
         "opt/zed/zed", {"Zed"}, {}, "opt/zed/zed", Kept{"opt/zed", Holds::projectFile, "opt/zed/work/site/Gemfile"}, {}},
        {"the user's project under the program's plugins/",
         [](const Home& h) {
             h.program("opt/krita/krita");
             h.library("opt/krita/lib/libkrita.so");
             h.file("opt/krita/plugins/mine/main.c", "int main(){}");
             h.file("opt/krita/plugins/mine/Makefile", "all:\n");
         },
         "opt/krita/krita", {"Krita"}, {}, "opt/krita/krita",
         Kept{"opt/krita", Holds::projectFile, "opt/krita/plugins/mine/Makefile"}, {}},
        {"a theme under the program's extensions/",
         [](const Home& h) {
             h.program("opt/vedit/vedit");
             h.file("opt/vedit/extensions/my-theme/package.json", "{}");
         },
         "opt/vedit/vedit", {"VEdit"}, {}, "opt/vedit/vedit",
         Kept{"opt/vedit", Holds::projectFile, "opt/vedit/extensions/my-theme/package.json"}, {}},
        {"an older release with its own entry nested inside",
         [](const Home& h) {
             h.program("opt/blender/blender");
             h.library("opt/blender/lib/libcycles.so");
             h.program("opt/blender/old/blender-3.6/blender");
         },
         "opt/blender/blender", {"Blender"}, {"opt/blender/old/blender-3.6/blender"}, "opt/blender/blender",
         Kept{"opt/blender", Holds::otherProgram, "opt/blender/old/blender-3.6/blender"}, {}},
        {"the nested release itself goes in its own folder",
         [](const Home& h) {
             h.program("opt/blender/blender");
             h.program("opt/blender/old/blender-3.6/blender");
             h.library("opt/blender/old/blender-3.6/lib/libcycles.so");
         },
         "opt/blender/old/blender-3.6/blender", {"Blender 3.6"}, {"opt/blender/blender"}, "opt/blender/old/blender-3.6", {},
         {}},
        {"an older release in previous/: the newer one keeps it",
         [](const Home& h) {
             h.program("opt/orbit-5.0/orbit");
             h.program("opt/orbit-5.0/previous/orbit");
             h.library("opt/orbit-5.0/previous/lib/liborbit.so");
         },
         "opt/orbit-5.0/orbit", {"Orbit"}, {"opt/orbit-5.0/previous/orbit"}, "opt/orbit-5.0/orbit",
         Kept{"opt/orbit-5.0", Holds::otherProgram, "opt/orbit-5.0/previous/orbit"}, {}},
        {"and the older one offers only its own folder",
         [](const Home& h) {
             h.program("opt/orbit-5.0/orbit");
             h.program("opt/orbit-5.0/previous/orbit");
             h.library("opt/orbit-5.0/previous/lib/liborbit.so");
         },
         "opt/orbit-5.0/previous/orbit", {"Orbit 4.2"}, {"opt/orbit-5.0/orbit"}, "opt/orbit-5.0/previous/orbit", {},
         Offered{"opt/orbit-5.0/previous", Offer::notNamed, {}}},
        {"a classic edition inside a newer release is offered its own folder, never the release's",
         [](const Home& h) {
             h.program("opt/orbit-5.0/orbit");
             h.program("opt/orbit-5.0/classic/orbit");
             h.library("opt/orbit-5.0/classic/lib/liborbit.so");
         },
         "opt/orbit-5.0/classic/orbit", {"Orbit Classic", "orbit-classic"}, {"opt/orbit-5.0/orbit"},
         "opt/orbit-5.0/classic/orbit", {}, Offered{"opt/orbit-5.0/classic", Offer::notNamed, {}}},
        {"two programs under one prefix: each keeps the other",
         [](const Home& h) {
             h.program("opt/gnu/bin/gnumeric");
             h.program("opt/gnu/bin/gnuplot");
             h.file("opt/gnu/share/gnumeric/ui.xml");
         },
         "opt/gnu/bin/gnumeric", {"Gnumeric"}, {"opt/gnu/bin/gnuplot"}, "opt/gnu/bin/gnumeric",
         Kept{"opt/gnu", Holds::otherProgram, "opt/gnu/bin/gnuplot"}, {}},
        {"a suite's folder is no one program's",
         [](const Home& h) {
             h.program("opt/acme-office/bin/acwrite");
             h.program("opt/acme-office/bin/acsheet");
             h.library("opt/acme-office/lib/libacme.so");
         },
         "opt/acme-office/bin/acwrite", {"Acme Office Write", "acme-office-write"}, {"opt/acme-office/bin/acsheet"},
         "opt/acme-office/bin/acwrite", Kept{"opt/acme-office", Holds::otherProgram, "opt/acme-office/bin/acsheet"}, {}},
        {"the user's writing one level down",
         [](const Home& h) {
             h.program("opt/zim/zim");
             h.library("opt/zim/lib/zim.so");
             h.file("opt/zim/notes/novel.odt", "mine");
         },
         "opt/zim/zim", {"Zim"}, {}, "opt/zim/zim", {}, Offered{"opt/zim", Offer::notKnown, {"opt/zim/notes/novel.odt"}}},
        {"a plugin's .git one level down",
         [](const Home& h) {
             h.program("Applications/krita/krita");
             h.file("Applications/krita/plugins/mine/.git/HEAD", "ref: refs/heads/main");
         },
         "Applications/krita/krita", {"Krita"}, {}, "Applications/krita/krita",
         Kept{"Applications/krita", Holds::versionControl, "Applications/krita/plugins/mine/.git"}, {}},
        {"another AppImage inside",
         [](const Home& h) {
             h.program("opt/notes/notes");
             h.file("opt/notes/Other-1.0-x86_64.AppImage", std::string("\x7f" "ELF\x02\x01\x01\0AI\x02", 11) + "rest");
         },
         "opt/notes/notes", {"Notes"}, {}, "opt/notes/notes",
         Kept{"opt/notes", Holds::otherProgram, "opt/notes/Other-1.0-x86_64.AppImage"}, {}},
        {"a file named like a library that is none",
         [](const Home& h) {
             h.program("opt/pad/pad");
             h.file("opt/pad/lib/libpad.so", "not a library");
         },
         "opt/pad/pad", {"Pad"}, {}, "opt/pad/pad", {}, Offered{"opt/pad", Offer::notKnown, {"opt/pad/lib/libpad.so"}}},
        {"a folder that is not named after it but holds only an install is offered",
         [](const Home& h) {
             h.program("opt/stuff/bin/fooview");
             h.library("opt/stuff/lib/libfoo.so");
             h.file("opt/stuff/README", "read me");
         },
         "opt/stuff/bin/fooview", {"FooView"}, {}, "opt/stuff/bin/fooview", {}, Offered{"opt/stuff", Offer::notNamed, {}}},
        {"the root is offered, never a folder above it",
         [](const Home& h) {
             h.program("opt/stuff/tools/bin/fooview");
             h.library("opt/stuff/tools/lib/libfoo.so");
             h.file("opt/stuff/letter.docx", "mine");
         },
         "opt/stuff/tools/bin/fooview", {"FooView"}, {}, "opt/stuff/tools/bin/fooview", {},
         Offered{"opt/stuff/tools", Offer::notNamed, {}}},
        {"a hidden folder in the home alone with its program is offered, not taken",
         [](const Home& h) {
             h.program(".dropbox-dist/dropboxd");
             h.library(".dropbox-dist/libdropbox.so");
         },
         ".dropbox-dist/dropboxd", {"Dropbox"}, {}, ".dropbox-dist/dropboxd", {}, Offered{".dropbox-dist", Offer::hidden, {}}},
        {"even when it is named after the program",
         [](const Home& h) {
             h.program(".quill/quill");
             h.library(".quill/quill.so");
         },
         ".quill/quill", {"Quill"}, {}, ".quill/quill", {}, Offered{".quill", Offer::hidden, {}}},
        {"the program alone in its folders: only its file, nothing to offer",
         [](const Home& h) { h.program("opt/solo/bin/fooview"); }, "opt/solo/bin/fooview", {"FooView"}, {},
         "opt/solo/bin/fooview", {}, {}},
        {"a program directly in a shared place beside the user's scripts",
         [](const Home& h) {
             h.program("opt/bin/tool");
             h.file("opt/bin/backup-notes.sh", "rsync -a ~/notes /backup\n");
         },
         "opt/bin/tool", {"Tool"}, {}, "opt/bin/tool", Kept{"opt/bin", Holds::otherThings, ""}, {}},
    };
    // Names that begin like an install's notes or like the program, and types no list knows: each
    // at the top or in the data folder of a named install is not known to be the install's.
    for (const auto& [planted, picture] : std::vector<std::pair<std::string, bool>>{
             {"History of Rome.epub", false},        {"Newsletter March 2025.pdf", false},
             {"Driving licence scan.pdf", false},    {"Tax notice 2025.pdf", false},
             {"Legal - tenancy agreement.odt", false}, {"Logo for bakery - final.png", true},
             {"clipper-shot0001.jpg", false},        {"Passwords.kdbx", false},
             {"Prelude in C.mscz", false},           {"Podcast 12.aup3", false},
             {"Household.gnucash", false},           {"data/notes/todo.md", false},
             {"IMG_0042.ORF", false},                {"share/Screenshot from 2024.png", true},
         }) {
        cases.push_back({"planted: " + planted, clipper(planted, picture), "opt/clipper-2.0/clipper", {"Clipper"}, {},
                         "opt/clipper-2.0/clipper", {},
                         Offered{"opt/clipper-2.0", Offer::notKnown, {"opt/clipper-2.0/" + planted}}});
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Home h;
        c.build(h);
        std::vector<std::string> names = c.names;
        names.push_back(h.at(c.program));
        std::vector<std::string> others;
        for (const auto& other : c.others) others.push_back(h.at(other));
        const auto place = ProgramFolder::of(h.places, h.at(c.program), names, false, others);
        EXPECT_EQ(place.url, c.taken.empty() ? "" : h.at(c.taken));
        if (c.kept) {
            ASSERT_TRUE(place.kept.has_value());
            EXPECT_EQ(place.kept->path, h.at(c.kept->path));
            EXPECT_EQ(place.kept->why, Why::sharedFolder);
            EXPECT_EQ(place.kept->holds, c.kept->holds);
            EXPECT_EQ(place.kept->item, c.kept->item.empty() ? "" : h.at(c.kept->item));
        } else {
            EXPECT_FALSE(place.kept.has_value()) << place.kept->path;
        }
        if (!c.offered) {
            EXPECT_FALSE(place.offered.has_value()) << place.offered->path;
            continue;
        }
        ASSERT_TRUE(place.offered.has_value());
        EXPECT_EQ(place.offered->path, h.at(c.offered->path));
        EXPECT_EQ(place.offered->why, c.offered->why);
        std::vector<std::string> notKnown;
        for (const auto& path : c.offered->notKnown) notKnown.push_back(h.at(path));
        EXPECT_EQ(place.offered->notKnown, notKnown);
        EXPECT_TRUE(place.offered->identity.has_value());
    }
}

// The user's own work stays whole: a program built in a project, or in one's subfolder.
TEST(ProgramFolder, AProgramInTheUsersProjectStaysAndOnlyItsLauncherGoes) {
    for (const auto& [program, marker] : std::vector<std::pair<std::string, std::string>>{
             {"code/mytool/mytool", "code/mytool/Makefile"},
             {"opt/webtool/bin/webtool", "opt/webtool/package.json"},
             {"Documents/tools/run", ""},
         }) {
        SCOPED_TRACE(program);
        Home h;
        h.program(program);
        if (!marker.empty()) h.file(marker, "all:\n");
        const auto place = ProgramFolder::of(h.places, h.at(program), {"Tool", h.at(program)}, false, {});
        EXPECT_EQ(place.url, "");
        ASSERT_TRUE(place.kept.has_value());
        EXPECT_EQ(place.kept->why, Why::userWork);
        EXPECT_EQ(place.kept->path, h.at(program));
    }
}

// A file another user owns, at any depth, keeps the folder (where this test may give one away).
TEST(ProgramFolder, AFileAnotherUserOwnsKeepsTheFolder) {
    Home h;
    h.program("opt/pad/pad");
    h.library("opt/pad/lib/shared.so");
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
    ::chmod(h.at("opt/pad/vault").c_str(), 0755);
    EXPECT_EQ(place.url, h.at("opt/pad/pad"));
    ASSERT_TRUE(place.kept.has_value());
    EXPECT_EQ(place.kept->holds, Holds::unreadable);
}

// What an offered folder holds is what the sheet says of it: the names at its top, every file
// below it and their room on disk, and the first files not known to be the install's.
TEST(ProgramFolder, AnOfferedFolderSaysWhatItHolds) {
    Home h;
    h.program("opt/stuff/bin/fooview");
    h.library("opt/stuff/lib/libfoo.so", 10000);
    h.file("opt/stuff/README", "read me");
    for (std::size_t n = 0; n <= FolderContents::namedNotKnown; ++n) h.file("opt/stuff/data/" + std::to_string(n) + ".kdbx", "mine");
    const auto place = ProgramFolder::of(h.places, h.at("opt/stuff/bin/fooview"), {"FooView"}, false, {});
    ASSERT_TRUE(place.offered.has_value());
    EXPECT_EQ(place.offered->holds, (std::vector<std::string>{"bin", "data", "lib", "README"}));
    EXPECT_EQ(place.offered->files, std::int64_t(FolderContents::namedNotKnown) + 4);
    EXPECT_GE(place.offered->bytes, 10000);
    EXPECT_EQ(place.offered->why, Offer::notKnown);
    EXPECT_EQ(place.offered->notKnown.size(), FolderContents::namedNotKnown);
    EXPECT_TRUE(place.offered->moreNotKnown);
}

// An install's notes are known by their exact names, not by how a name begins.
TEST(FolderContents, NotesAreKnownByTheirExactNames) {
    const struct {
        const char* name;
        bool note;
    } cases[] = {
        {"README", true},          {"README.md", true},           {"readme.html", true},
        {"LICENSE", true},         {"LICENSE.txt", true},         {"COPYING.LESSER", true},
        {"CHANGELOG.md", true},    {"ThirdPartyNotices.txt", true}, {"NOTICE", true},
        {"LICENSES.chromium.html", true},
        {"History of Rome.epub", false}, {"Legal - tenancy agreement.odt", false},
        {"Driving licence scan.pdf", false}, {"Tax notice 2025.pdf", false},
        {"Newsletter March 2025.pdf", false}, {"README.pdf", false}, {"readme-first.txt", false},
        {"license.odt", false},
    };
    for (const auto& c : cases) EXPECT_EQ(FolderContents::isNoteName(c.name), c.note) << c.name;
}

// A known kind of file that changed well after the install's newest program or library was put
// there afterwards: an icon dropped into the install's own icon folder, a note written later.
TEST(FolderContents, WhatArrivedAfterTheInstallIsNotKnownToBeIts) {
    Home h;
    h.program("opt/pad/pad");
    h.library("opt/pad/lib/libpad.so");
    h.png("opt/pad/share/icons/pad.png");
    h.file("opt/pad/README", "read me");
    const auto before = FolderContents::of(h.at("opt/pad"), h.at("opt/pad/pad"), {"pad"}, std::chrono::milliseconds(50));
    EXPECT_TRUE(before.notKnown.empty());
    std::this_thread::sleep_for(std::chrono::milliseconds(120));
    h.png("opt/pad/share/icons/holiday.png");
    h.file("opt/pad/README", "my own notes now");
    const auto after = FolderContents::of(h.at("opt/pad"), h.at("opt/pad/pad"), {"pad"}, std::chrono::milliseconds(50));
    std::vector<std::string> notKnown = after.notKnown;
    std::sort(notKnown.begin(), notKnown.end());
    EXPECT_EQ(notKnown, (std::vector<std::string>{h.at("opt/pad/README"), h.at("opt/pad/share/icons/holiday.png")}));
    // The same with the few minutes an unpacking may take.
    EXPECT_TRUE(FolderContents::of(h.at("opt/pad"), h.at("opt/pad/pad"), {"pad"}).notKnown.empty());
}

// What came into an install's folder on its own, after the install or between it and an update
// that replaced the program, was put there by someone, whatever it is: a script with an
// interpreter line (executable or not), a shell script, a library the user built. It keeps the
// folder, which is offered unticked naming it first; an update's own batch does not make what
// came before it the install's. A named pipe, a socket and a link leading out of the folder are
// no install's either. The homes are laid out in steps further apart than the settle time.
TEST(ProgramFolder, WhatArrivedOnItsOwnKeepsTheFolderAndIsNamedFirst) {
    using Step = std::function<void(const Home&, const std::string& root)>;
    struct Case {
        std::string name;
        std::string root;    // relative to the home
        std::string program; // below the root
        Step install;        // laid out with the install, besides the program, a library and a README
        Step later;          // after the install
        Step update;         // after that: the program replaced, as a self-update does
        Step after;          // after the update
        bool taken;          // the root goes by default; else it is offered
        std::vector<std::string> first; // what the offer names first, in this order (below the root)
        std::vector<std::string> also;  // and then, in any order
    };
    const auto script = [](const std::string& relative, const std::string& interpreter, bool executable) {
        return [=](const Home& h, const std::string& root) { h.script(root + "/" + relative, interpreter, executable); };
    };
    const auto replace = [](const std::string& relative) {
        return [relative](const Home& h, const std::string& root) {
            std::filesystem::remove(h.at(root + "/" + relative));
            h.program(root + "/" + relative);
        };
    };
    const std::vector<Case> cases = {
        {"a script with an interpreter line, not executable, minutes later", "opt/jorvo-2.2", "jorvo", {},
         script("plugins/my_export.py", "/usr/bin/env python3", false), {}, {}, false, {"plugins/my_export.py"}},
        {"an executable script hours later", "opt/rigel-1.0", "rigel", {},
         script("plugins/my_invoice_export.py", "/usr/bin/python3", true), {}, {}, false,
         {"plugins/my_invoice_export.py"}},
        {"a shell script beside the program", "opt/tulip-1.0", "bin/tulip", {}, script("bin/tulip-backup", "/bin/bash", true),
         {}, {}, false, {"bin/tulip-backup"}},
        {"a library the user built", "opt/clove-2.0", "clove", {},
         [](const Home& h, const std::string& root) { h.library(root + "/plugins/libmine.so"); }, {}, {}, false,
         {"plugins/libmine.so"}},
        {"the user's script, then the program replaced itself", "opt/rivo-3.1", "rivo", {},
         script("plugins/my_sync.sh", "/bin/sh", true), replace("rivo"), {}, false, {"plugins/my_sync.sh"}},
        {"the program replaced itself, then the user's script", "opt/vela-2.0", "vela", {}, {}, replace("vela"),
         script("lib/mine.sh", "/bin/sh", false), false, {"lib/mine.sh"}},
        {"an update replaced the program and its library, nothing added", "opt/zinc-1.4", "zinc",
         [](const Home& h, const std::string& root) {
             h.png(root + "/share/icons/zinc.png");
             h.file(root + "/share/locale/de/LC_MESSAGES/zinc.mo", "\xde\x12\x04\x95" "catalog");
             h.file(root + "/LICENSE", "license");
         },
         {},
         [](const Home& h, const std::string& root) {
             std::filesystem::remove(h.at(root + "/zinc"));
             h.program(root + "/zinc");
             h.library(root + "/lib/libzinc.so", 128);
         },
         {}, true},
        {"the user's script beside a note that is no install's", "opt/moss-1.0", "moss",
         [](const Home& h, const std::string& root) { h.file(root + "/notes.txt", "a note"); },
         script("plugins/mine.sh", "/bin/sh", true), {}, {}, false, {"plugins/mine.sh"}, {"notes.txt"}},
        {"a named pipe", "opt/pipe-1.0", "pipe",
         [](const Home& h, const std::string& root) {
             std::filesystem::create_directories(h.at(root + "/run"));
             ASSERT_EQ(::mkfifo(h.at(root + "/run/control").c_str(), 0600), 0);
         },
         {}, {}, {}, false, {}, {"run/control"}},
        {"a socket", "opt/sock-1.0", "sock",
         [](const Home& h, const std::string& root) {
             const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
             sockaddr_un address{};
             address.sun_family = AF_UNIX;
             const std::string path = h.at(root + "/s");
             ASSERT_LT(path.size(), sizeof address.sun_path);
             std::copy(path.begin(), path.end(), address.sun_path);
             EXPECT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
             ::close(fd);
         },
         {}, {}, {}, false, {}, {"s"}},
        {"a link leading out of the folder", "opt/lank-1.0", "lank",
         [](const Home& h, const std::string& root) {
             h.file("Documents/lank data/ledger.odt", "mine");
             std::filesystem::create_symlink("../../Documents/lank data", h.at(root + "/data"));
         },
         {}, {}, {}, false, {}, {"data"}},
        {"a link within the folder", "opt/wisk-1.0", "wisk",
         [](const Home& h, const std::string& root) { std::filesystem::create_symlink("wisk", h.at(root + "/wisk-current")); },
         {}, {}, {}, true},
    };
    const auto key = [](const Case& c) { return std::filesystem::path(c.program).filename().string(); };
    std::vector<std::unique_ptr<Home>> homes;
    for (const auto& c : cases) {
        auto& h = *homes.emplace_back(std::make_unique<Home>());
        h.places.installSettle = std::chrono::milliseconds(400);
        h.program(c.root + "/" + c.program);
        h.library(c.root + "/lib/lib" + key(c) + ".so");
        h.file(c.root + "/README", "read me");
        if (c.install) c.install(h, c.root);
    }
    // Each step well apart from the one before, for every home at once.
    for (const auto step : {&Case::later, &Case::update, &Case::after}) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1200));
        for (std::size_t i = 0; i < cases.size(); ++i) {
            if (cases[i].*step) (cases[i].*step)(*homes[i], cases[i].root);
        }
    }
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const auto& c = cases[i];
        const auto& h = *homes[i];
        SCOPED_TRACE(c.name);
        const std::string program = h.at(c.root + "/" + c.program);
        const auto place = ProgramFolder::of(h.places, program, {key(c), program}, false, {});
        if (c.taken) {
            EXPECT_EQ(place.url, h.at(c.root));
            EXPECT_FALSE(place.offered.has_value()) << place.offered->notKnown.front();
            continue;
        }
        EXPECT_EQ(place.url, program);
        if (!place.offered) {
            ADD_FAILURE() << "no folder offered";
            continue;
        }
        EXPECT_EQ(place.offered->path, h.at(c.root));
        EXPECT_EQ(place.offered->why, Offer::notKnown);
        const auto& named = place.offered->notKnown;
        if (named.size() != c.first.size() + c.also.size()) {
            ADD_FAILURE() << named.size() << " files named";
            continue;
        }
        for (std::size_t n = 0; n < c.first.size(); ++n) EXPECT_EQ(named[n], h.at(c.root + "/" + c.first[n]));
        std::vector<std::string> rest(named.begin() + std::ptrdiff_t(c.first.size()), named.end()), also;
        for (const auto& path : c.also) also.push_back(h.at(c.root + "/" + path));
        std::sort(rest.begin(), rest.end());
        std::sort(also.begin(), also.end());
        EXPECT_EQ(rest, also);
    }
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
