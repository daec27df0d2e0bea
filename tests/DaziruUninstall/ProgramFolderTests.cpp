/*
 * Checks how much of a program's folder goes with the program: the whole folder, only its own
 * file, or nothing, with the folder then kept or offered for a reason. A Home lays files out on
 * disk and records when each arrived, and ProgramFolder::of is then asked about one program with
 * its names and the other programs around. The first cases try single rules, such as matching a
 * folder's name or finding an install's root; the large tables run whole layouts and timelines.
 * Files have to be laid out, and the clock moved, before the call.
 */
#include "DaziruPlatform/Paths.h"
#include "DaziruUninstall/FileArrival.h"
#include "DaziruUninstall/FolderContents.h"
#include "DaziruUninstall/HomeEntryApps.h"
#include "DaziruUninstall/IconThemes.h"
#include "DaziruUninstall/ProgramFolder.h"
#include "tests/DaziruUninstall/Timelines.h"
#include "tests/Support/TempDir.h"

#include <fcntl.h>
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
#include <vector>

using namespace daziru::uninstall;
using Holds = InstalledApp::Kept::Holds;
using Why = InstalledApp::Kept::Why;
using Offer = InstalledApp::Offered::Why;
namespace platform = daziru::platform;

namespace {

// A home with no machine around it: only what a case lays out. Every file written arrives at the
// home's clock, which a case moves on: the times files are judged by are planted, so a timeline
// of minutes and hours is laid out in moments.
struct Home {
    // Members are set up in the order written here: home reads temp, and places reads both. Moving
    // temp below them would build the paths from an object that is not constructed yet.
    daziru::test::TempDir temp;
    std::string home = (temp / "home").string();
    LinuxPlaces places = LinuxPlaces::of(home, (temp / "system").string());
    // The map is shared with places, so a time changed here after the layout is what the folder
    // check sees. The pointer also lets the const helpers below write to it.
    std::shared_ptr<PlantedArrivals> arrivals = std::make_shared<PlantedArrivals>();
    FileArrival::Time clock = std::chrono::system_clock::now();

    Home() {
        std::filesystem::create_directories(home);
        // Without this the files' real times would be read, and those lie within moments of each
        // other whatever the case's clock says.
        places.plantedArrivals = arrivals;
    }
    std::string at(const std::string& relative) const { return relative.empty() ? home : home + "/" + relative; }
    // Writes the file and records its arrival under the absolute path that at() builds. Writing
    // the same path again replaces the whole record, which is how a case rewrites the README a day
    // later.
    void file(const std::string& relative, const std::string& contents = "x") const {
        temp.writeFile("home/" + relative, contents);
        (*arrivals)[at(relative)] = FileArrival::at(clock);
    }
    void program(const std::string& relative) const {
        file(relative, "#!/bin/sh\n");
        ::chmod(at(relative).c_str(), 0755);
    }
    // A library as a linker leaves it: an ELF file.
    void library(const std::string& relative, std::size_t size = 64) const {
        // The literal is split after \x7f since the E of ELF is a hex digit and would join the
        // escape. The zero bytes after the seven-byte start give the file its size.
        file(relative, std::string("\x7f" "ELF\x02\x01\x01", 7) + std::string(size, '\0'));
    }
    void png(const std::string& relative) const { file(relative, std::string("\x89PNG\r\n\x1a\n", 8) + "IHDR"); }
    // A script with an interpreter line, executable or not.
    void script(const std::string& relative, const std::string& interpreter, bool executable) const {
        file(relative, "#!" + interpreter + "\necho mine\n");
        ::chmod(at(relative).c_str(), executable ? 0755 : 0644);
    }
    // The arrival takes the clock's value at the call, so a timeline has to move the clock first.
    void replace(const std::string& relative) const { daziru::uninstall::test::replaceAsAnUpdateDoes(*arrivals, at(relative), clock); }
};

} // namespace

// The names may be display names or paths, and of a path the last part counts:
// /h/opt/p/bin/pycharm.sh names pycharm-community-2024.1. What the folder has beyond the name must
// be a qualifier such as a version, platform or edition. So blender-tools is not blender's, and
// gnu, though gnumeric begins with it, is no match, because the folder has to hold the whole name.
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
    // Only paths are given and no file is laid out, so the answers rest on the folder names.
    // software/tool/usr/bin/tool climbs out of bin and usr to software/tool. From
    // opt/tool/usr/lib/tool/libexec/helper the climb leaves libexec and stops at the inner tool,
    // which is no sub-folder name, though opt/tool lies above. opt/bin/tool leaves bin, arrives at
    // the shared opt and has no root.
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
    // A lib/ above the root proves nothing by itself: work/lib/mytool has no outer folder, since
    // work is not named after My Tool, while apps/sorrel-1.2 is named after Sorrel. code/previous
    // gives code because the program is called Code, but opt/previous gives none for a program
    // called Opt: a shared place is refused even when its name fits.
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
    // What makes the check hold on to a folder: path is the folder, and item the single thing in
    // it that is to blame. An empty item means the folder as a whole is the reason, as with a
    // tool's home.
    struct Kept {
        std::string path;
        Holds holds = Holds::otherThings;
        std::string item;
    };
    // A folder that is offered but not taken. notKnown is compared whole and in order; it is empty
    // when the reason is only the folder's name or place.
    struct Offered {
        std::string path;
        Offer why = Offer::notNamed;
        std::vector<std::string> notKnown;
    };
    // Paths in a row are relative to the home and made absolute in the loop at the end. An absent
    // kept or offered is a demand too: the result must not have one.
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
    // Builds the same recognisable install each time with one file planted in it. A picture gets
    // real PNG bytes, so a planted image is doubted for its name and place and not for broken
    // contents.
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
             // The scripts, snippets and dotfiles lie beside VEdit-linux-x64. They neither block
             // the offer nor show up in its list of unknown files, which stays empty.
             h.program("code/scripts/backup.sh");
             h.file("code/snippets/regex.txt", "mine");
             h.file("code/dotfiles/.bashrc", "mine");
         },
         "code/VEdit-linux-x64/bin/code", {"Visual Editor", "visual-editor"}, {}, "code/VEdit-linux-x64/bin/code", {},
         Offered{"code/VEdit-linux-x64", Offer::notNamed, {}}},
        {"a prefix is no name: ~/Applications/Audio with the user's music",
         [](const Home& h) {
             // Two things speak against taking Audio: it is not named AudioRelay, and it holds
             // music. The reason given is the unknown file, which takes precedence over the
             // missing name.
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
             // cargo itself is another program in the same bin/, yet the reason is the tool's home
             // and no item is named.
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
             // A project file two folders down is enough, and it rules out the offer too: no row
             // in this table has a folder both kept and offered.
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
             // The nested release is known as another program because its entry is passed in the
             // others list. Taking opt/blender whole would remove it too.
             h.program("opt/blender/old/blender-3.6/blender");
         },
         "opt/blender/blender", {"Blender"}, {"opt/blender/old/blender-3.6/blender"}, "opt/blender/blender",
         Kept{"opt/blender", Holds::otherProgram, "opt/blender/old/blender-3.6/blender"}, {}},
        {"the nested release itself goes in its own folder",
         [](const Home& h) {
             h.program("opt/blender/blender");
             // Nearly the same layout asked about from the inside: blender-3.6 holds nothing of
             // the outer program, and its name fits Blender 3.6, so it goes whole.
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
             // previous says nothing about Orbit 4.2, so this release is only offered, where
             // blender-3.6 above was taken. The newer release in the folder around it is left out
             // of the result altogether.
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
             // An unknown file leads to an offer, while a project file, a repository or another
             // program leads to a kept folder. The user may still choose to remove opt/zim, with
             // novel.odt named in the offer.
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
             // The length is given since the bytes contain a zero, at which a plain C string would
             // end. No entry lists this file in the others, so its content or its name has to give
             // it away.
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
             // The letter lies above the root opt/stuff/tools and so is not mentioned; offering
             // opt/stuff would have included it.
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
            // A fatal check, as the lines after it read through the optional and reading an empty
            // one is undefined.
            ASSERT_TRUE(place.kept.has_value());
            EXPECT_EQ(place.kept->path, h.at(c.kept->path));
            EXPECT_EQ(place.kept->why, Why::sharedFolder);
            EXPECT_EQ(place.kept->holds, c.kept->holds);
            EXPECT_EQ(place.kept->item, c.kept->item.empty() ? "" : h.at(c.kept->item));
        } else {
            // The message is built only when the check fails, and then there is a value to read.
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
    // An empty url means that nothing of the program is taken, and kept names the program rather
    // than its folder. In the second row the marker lies above bin/, in the install's root. The
    // third has no marker at all: lying under Documents is enough.
    for (const auto& [program, marker] : std::vector<std::pair<std::string, std::string>>{
             {"code/mytool/mytool", "code/mytool/Makefile"},
             {"opt/webtool/bin/webtool", "opt/webtool/package.json"},
             {"Documents/tools/run", ""},
         }) {
        SCOPED_TRACE(program);
        Home h;
        h.program(program);
        // package.json gets the Makefile's text, so it is the file's name that marks the project.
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
    // The user id must differ from the one running the test: 65534, or 65533 when the test itself
    // runs as 65534.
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
    // Root can read a folder of mode 0, and then there would be nothing unreadable to find.
    if (::access(h.at("opt/pad/vault").c_str(), R_OK) == 0) GTEST_SKIP() << "permissions do not hold for this user";
    // The mode is put back right after the call and before the first check, because a failing
    // ASSERT leaves the case at once and would leave behind a folder that cannot be emptied.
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
    // The loop includes its upper bound and so writes one unknown file more than an offer names.
    for (std::size_t n = 0; n <= FolderContents::namedNotKnown; ++n) h.file("opt/stuff/data/" + std::to_string(n) + ".kdbx", "mine");
    const auto place = ProgramFolder::of(h.places, h.at("opt/stuff/bin/fooview"), {"FooView"}, false, {});
    ASSERT_TRUE(place.offered.has_value());
    // README sorts last, where plain byte order would put it before bin.
    EXPECT_EQ(place.offered->holds, (std::vector<std::string>{"bin", "data", "lib", "README"}));
    // The program, the library and the README make 3 files, and the loop wrote namedNotKnown + 1,
    // which gives the + 4.
    EXPECT_EQ(place.offered->files, std::int64_t(FolderContents::namedNotKnown) + 4);
    EXPECT_GE(place.offered->bytes, 10000);
    EXPECT_EQ(place.offered->why, Offer::notKnown);
    // The list stops at its limit, and the flag says that more was found. The count of files above
    // is not cut off by that limit.
    EXPECT_EQ(place.offered->notKnown.size(), FolderContents::namedNotKnown);
    EXPECT_TRUE(place.offered->moreNotKnown);
}

// An install's notes are known by their exact names, not by how a name begins.
TEST(FolderContents, NotesAreKnownByTheirExactNames) {
    // Case is ignored and the extension counts: README, README.md and readme.html are notes,
    // README.pdf is not. A fitting word at the start is not enough either, so readme-first.txt
    // stays unknown.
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

// Real files: the times come from the disk, and an install laid out at once is one batch,
// whatever modification times its unpacker restored (a year old, or hours ahead as an unzipping
// in another time zone leaves them).
TEST(FolderContents, TheTimesAreReadFromTheDisk) {
    daziru::test::TempDir temp;
    const auto before = std::chrono::system_clock::now();
    temp.writeFile("pad/pad", "#!/bin/sh\n");
    temp.writeFile("pad/lib/libpad.so", std::string("\x7f" "ELF\x02\x01\x01", 7) + "library");
    temp.writeFile("pad/README", "read me");
    const auto after = std::chrono::system_clock::now();
    const auto root = temp.str() + "/pad";
    // utimensat takes the access time first and the modification time second, so the check further
    // down reads index 1.
    const timespec yearAgo[2] = {{::time(nullptr) - 365 * 86400, 0}, {::time(nullptr) - 365 * 86400, 0}};
    const timespec ahead[2] = {{::time(nullptr) + 9 * 3600, 0}, {::time(nullptr) + 9 * 3600, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (root + "/README").c_str(), yearAgo, 0), 0);
    ASSERT_EQ(::utimensat(AT_FDCWD, (root + "/lib/libpad.so").c_str(), ahead, 0), 0);
    // statx is asked without following links, and not every file system reports a birth time, so
    // born is checked only when present.
    struct statx status {};
    ASSERT_EQ(::statx(AT_FDCWD, (root + "/README").c_str(), AT_SYMLINK_NOFOLLOW, STATX_CTIME | STATX_MTIME | STATX_BTIME,
                      &status), 0);
    const auto times = FileArrival::of(status);
    EXPECT_EQ(times.modified, std::chrono::system_clock::from_time_t(yearAgo[1].tv_sec));
    // The change time moved with the times set: it is now, as nothing can set it back.
    EXPECT_GE(times.changed, after - std::chrono::seconds(1));
    EXPECT_LE(times.changed, std::chrono::system_clock::now() + std::chrono::seconds(1));
    if (times.born) {
        // A second of slack on each side, as file times come from a coarser clock than now().
        EXPECT_GE(*times.born, before - std::chrono::seconds(1));
        EXPECT_LE(*times.born, after + std::chrono::seconds(1));
    }
    // No arrivals are planted here. The modification times are a year old and nine hours ahead,
    // yet nothing is named, since the files were made together.
    EXPECT_TRUE(FolderContents::of(root, root + "/pad", {"pad"}).notKnown.empty());
}

// When each file of an install's folder arrived decides whether it is the install's: an
// unpacking writes its files within moments of each other, an update that replaced the program
// brings the program, and whatever came on its own, seconds or hours later, before or after an
// update, near another file of the user's or not, was put there by someone. It keeps the folder,
// which is offered unticked naming it first; what an update may have written beside the program
// is named last. Each row is a timeline from the unpacking of ~/opt/rivo-3.1 (a program, a
// library, notes, an icon, a font, a translation, a stock plugin and a pack).
TEST(ProgramFolder, TheInstallsBatchesAreItsOwnWritesAndWhatCameOnItsOwnIsNamedFirst) {
    using namespace std::chrono_literals;
    using Step = std::function<void(Home&)>;
    // Offsets count from the unpacking, not from the event before; two events at 10min happen at
    // the same moment, in the order listed.
    struct Event {
        std::chrono::seconds at; // after the unpacking
        Step step;
    };
    // first is compared in order and also without it, because what the user added has to lead the
    // offer, while the files an update may have written follow in whatever order.
    struct Case {
        std::string name;
        std::vector<Event> events;
        bool taken;                         // the root goes by default; else it is offered
        std::vector<std::string> first;     // what the offer names first, in this order (below the root)
        std::vector<std::string> also = {}; // and then, in any order
    };
    const std::string root = "opt/rivo-3.1";
    const auto in = [root](const std::string& relative) { return root + "/" + relative; };
    // Only /bin/sh scripts are made executable. The Python and bash ones get mode 0644 and must be
    // noticed without the mode bit.
    const auto script = [in](const std::string& relative, const std::string& interpreter = "/bin/sh") -> Step {
        return [=](Home& h) { h.script(in(relative), interpreter, interpreter == "/bin/sh"); };
    };
    const auto update = [in](std::vector<std::string> files) -> Step {
        return [=](Home& h) {
            for (const auto& file : files) h.replace(in(file));
        };
    };
    // Changes single times of a file already recorded: at() throws for a path the map does not
    // hold, so the step has to come after the one that writes the file.
    const auto times = [in](const std::string& relative, const std::function<void(FileArrival&, const Home&)>& set) -> Step {
        return [=](Home& h) { set(h.arrivals->at(h.at(in(relative))), h); };
    };
    // Every file of the folder changed now, its other times kept: as `chmod -R` leaves them.
    const Step chmodAll = [root](Home& h) {
        for (auto& [path, arrival] : *h.arrivals) {
            if (platform::isStrictlyInside(path, h.at(root))) arrival.changed = h.clock;
        }
    };
    const auto label = [](std::chrono::seconds gap) {
        return gap < 1min ? std::to_string(gap.count()) + " s"
               : gap < 1h ? std::to_string(gap.count() / 60) + " min"
                          : std::to_string(gap.count() / 3600) + " h";
    };
    const std::string sync = "plugins/my_sync.sh";
    std::vector<Case> cases;
    // One script of the user's, at every distance from the unpacking. One that arrives within the
    // unpacking's moments is told from its files by nothing on the disk (a script that unpacks
    // and adds a plugin in one go made the install with it), so it goes with the root.
    for (const std::chrono::seconds gap : {1s, 3s, 20s, 60s, 240s, 300s, 360s, 480s, 10800s}) {
        // Only the 1 s row goes with the root. At 3 s the script already counts as having come on
        // its own and is named.
        cases.push_back({"the user's script " + label(gap) + " after the unpacking", {{gap, script(sync)}}, gap == 1s,
                         gap == 1s ? std::vector<std::string>{} : std::vector<std::string>{sync}});
    }
    // Two of the user's scripts: neither joins the unpacking through the other.
    cases.push_back({"two scripts 4 and 8 min after the unpacking",
                     {{4min, script("plugins/my_first.py", "/usr/bin/env python3")},
                      {8min, script("plugins/my_second.py", "/usr/bin/env python3")}},
                     false, {"plugins/my_first.py", "plugins/my_second.py"}});
    cases.push_back({"two scripts 1 and 2 min after the unpacking", {{1min, script("plugins/a.sh")}, {2min, script("plugins/b.sh")}},
                     false, {"plugins/a.sh", "plugins/b.sh"}});
    // The second script comes 1 s after the first, close enough to form a batch, but that batch
    // does not contain the program, so both are still named.
    cases.push_back({"two scripts copied at once 10 min after the unpacking",
                     {{10min, script("plugins/a.sh")}, {10min + 1s, script("plugins/b.sh")}}, false,
                     {"plugins/a.sh", "plugins/b.sh"}});
    // The user's script, then the program replaces itself seconds to minutes later (7 min and
    // 2 s is the recipe a user tried); and the other way round.
    for (const std::chrono::seconds gap : {1s, 2s, 30s, 120s, 240s, 300s, 360s}) {
        // At a gap of 1 s the script arrives at 420 s and the new program at 421 s. Being that
        // close does not make it part of the update: here only the program is excused.
        cases.push_back({"the user's script, the program replaced itself " + label(gap) + " later",
                         {{7min, script(sync)}, {7min + gap, update({"bin/rivo"})}}, false, {sync}});
    }
    for (const std::chrono::seconds gap : {1s, 3s, 180s, 360s}) {
        cases.push_back({"the program replaced itself, the user's script " + label(gap) + " later",
                         {{1h, update({"bin/rivo"})}, {1h + gap, script(sync)}}, false, {sync}});
    }
    // The program now dates from the update an hour later, so the unpacked files have to be
    // recognised as a batch without it. README, the library and the others must not turn up among
    // the names.
    cases.push_back({"an update, then the user's scripts 3 and 6 min later: nothing of the unpacking is named",
                     {{1h, update({"bin/rivo"})},
                      {1h + 3min, script("plugins/my_a.py", "/usr/bin/env python3")},
                      {1h + 6min, script("plugins/my_b.py", "/usr/bin/env python3")}},
                     false, {"plugins/my_a.py", "plugins/my_b.py"}});
    // Updates. What an update wrote besides the program cannot be told by its times from a file
    // the user put there at that moment: it is named, and the folder offered.
    const std::vector<Case> updates = {
        {"an update replaced the program", {{1h, update({"bin/rivo"})}}, true, {}},
        {"updates replaced the program an hour and a day later", {{1h, update({"bin/rivo"})}, {24h, update({"bin/rivo"})}},
         true, {}},
        {"the user's script between two updates",
         {{1h, update({"bin/rivo"})}, {1h + 2min, script(sync)}, {1h + 4min, update({"bin/rivo"})}}, false, {sync}},
        {"an update replaced the program, its library and its pack",
         {{1h, update({"bin/rivo", "lib/librivo.so", "resources/app.pak"})}}, false, {},
         {"lib/librivo.so", "resources/app.pak"}},
        {"the user's script 2 s before an update of several files",
         {{1h - 2s, script(sync)}, {1h, update({"bin/rivo", "lib/librivo.so", "resources/app.pak"})}}, false, {sync},
         {"lib/librivo.so", "resources/app.pak"}},
        {"the user's script 2 s after an update of several files",
         {{1h, update({"lib/librivo.so", "bin/rivo", "resources/app.pak"})}, {1h + 2s, script(sync)}}, false, {sync},
         {"lib/librivo.so", "resources/app.pak"}},
        {"an earlier update replaced the library too, a later one only the program",
         {{1h, update({"bin/rivo", "lib/librivo.so"})}, {24h, update({"bin/rivo"})}}, false, {"lib/librivo.so"}},
        {"an update rewrote the library in place and replaced the program",
         {{1h, update({"bin/rivo"})},
          {1h, times("lib/librivo.so", [](FileArrival& t, const Home& h) { t.changed = t.modified = h.clock; })}},
         false, {}, {"lib/librivo.so"}},
    };
    // In these rows a file under also changed together with the program, and could be the update's
    // or the user's. In the row where an earlier update replaced the library, that file no longer
    // shares the program's present time, and so it is listed under first.
    cases.insert(cases.end(), updates.begin(), updates.end());
    // A large file takes its time to write; a small one does not.
    const Step bigPack = [in](Home& h) {
        // The file has to exist before it can be resized. 300u << 20 is 314572800 bytes, reached
        // by extending the file and not by writing data.
        h.file(in("resources/big.pak"), std::string("\x04\0\0\0", 4));
        std::filesystem::resize_file(h.at(in("resources/big.pak")), 300u << 20);
    };
    // A gap of 60 s is put down to the time such a file takes to write, so the folder still goes
    // whole. The same 60 s before a file of 100 KB, two rows on, is not excused.
    cases.push_back({"the unpacking's 300 MB pack written 60 s after the file before it", {{60s, bigPack}}, true, {}});
    cases.push_back({"the user's script 30 s after the unpacking's 300 MB pack",
                     {{60s, bigPack}, {90s, script(sync)}}, false, {sync}});
    cases.push_back({"the user's 100 KB library 60 s after the unpacking",
                     {{60s, [in](Home& h) { h.library(in("plugins/libmine.so"), 100000); }}}, false, {"plugins/libmine.so"}});
    // What each clock misses, the other sees.
    const std::vector<Case> clocks = {
        {"chmod -R over the folder after the user's script", {{10min, script(sync)}, {20min, chmodAll}}, false, {sync}},
        {"chmod +x of the program a day later",
         {{24h, times("bin/rivo", [](FileArrival& t, const Home& h) { t.changed = h.clock; })}}, true, {}},
        {"a script made a day before the unpacking, moved in 10 min after it",
         {{10min, script(sync)},
          {10min, times(sync, [](FileArrival& t, const Home& h) { t.born = t.modified = h.clock - 24h - 10min; })}},
         false, {sync}},
        {"a script made elsewhere as the unpacking ran, moved in 10 min after it",
         {{10min, script(sync)},
          {10min, times(sync, [](FileArrival& t, const Home& h) { t.born = t.modified = h.clock - 10min + 1s; })}},
         false, {sync}},
        {"a script restored with cp -p 10 min after the unpacking, its time a year old",
         {{10min, script(sync)}, {10min, times(sync, [](FileArrival& t, const Home& h) { t.modified = h.clock - 365 * 24h; })}},
         false, {sync}},
        {"the stock plugin edited with its time put back",
         {{10min, times("plugins/core.py", [](FileArrival& t, const Home& h) { t.changed = h.clock; })}}, false,
         {"plugins/core.py"}},
        {"modification times 9 h ahead, as an unzipping in another time zone leaves them",
         {{0s,
           [](Home& h) {
               // Each modification time moves by the same 9 h while birth and change times stay,
               // so the files still arrive together.
               for (auto& [path, arrival] : *h.arrivals) arrival.modified = arrival.changed + 9h;
           }}},
         true, {}},
        {"no birth times, the user's script 10 min later",
         {{0s,
           [](Home& h) {
               // This clears the files of the unpacking; the script is written later and needs its
               // own reset after it.
               for (auto& [path, arrival] : *h.arrivals) arrival.born.reset();
           }},
          {10min, script(sync)},
          {10min, times(sync, [](FileArrival& t, const Home&) { t.born.reset(); })}},
         false, {sync}},
        {"no birth times, nothing added",
         {{0s,
           [](Home& h) {
               for (auto& [path, arrival] : *h.arrivals) arrival.born.reset();
           }}},
         true, {}},
    };
    // The rows turn on which of the times still tells. A script moved in keeps its old birth and
    // modification time, but its change time is 10 min late; after chmod -R all the change times
    // agree, and the other two give the script away. A program whose change time alone moved is no
    // reason to doubt the folder.
    cases.insert(cases.end(), clocks.begin(), clocks.end());
    // Whatever it is.
    const std::vector<Case> kinds = {
        {"a script with an interpreter line, not executable, minutes later",
         {{10min, script("plugins/my_export.py", "/usr/bin/env python3")}}, false, {"plugins/my_export.py"}},
        {"a shell script beside the program hours later", {{3h, script("bin/rivo-backup", "/bin/bash")}}, false,
         {"bin/rivo-backup"}},
        {"a library the user built", {{2h, [in](Home& h) { h.library(in("plugins/libmine.so")); }}}, false,
         {"plugins/libmine.so"}},
        {"an icon dropped into the install's icon folder", {{24h, [in](Home& h) { h.png(in("share/icons/holiday.png")); }}},
         false, {"share/icons/holiday.png"}},
        {"the install's README rewritten", {{24h, [in](Home& h) { h.file(in("README"), "my own notes now"); }}}, false,
         {"README"}},
        {"the user's script beside a note that is no install's",
         {{0s, [in](Home& h) { h.file(in("notes.txt"), "a note"); }}, {10min, script(sync)}}, false, {sync}, {"notes.txt"}},
        {"a named pipe",
         {{10min,
           [in](Home& h) {
               std::filesystem::create_directories(h.at(in("run")));
               // A pipe is made without file(), so no arrival is recorded for it, and still it
               // must be named.
               ASSERT_EQ(::mkfifo(h.at(in("run/control")).c_str(), 0600), 0);
           }}},
         false, {}, {"run/control"}},
        {"a socket",
         {{10min,
           [in](Home& h) {
               // Binding the address creates the socket's file, and closing the descriptor leaves
               // it in the folder.
               const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
               sockaddr_un address{};
               address.sun_family = AF_UNIX;
               const std::string path = h.at(in("s"));
               // sun_path is a small fixed array. The strict comparison leaves room for the zero
               // that ends the path, which comes from the {} above.
               ASSERT_LT(path.size(), sizeof address.sun_path);
               std::copy(path.begin(), path.end(), address.sun_path);
               EXPECT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
               ::close(fd);
           }}},
         false, {}, {"s"}},
        {"a link leading out of the folder",
         {{10min,
           [in](Home& h) {
               h.file("Documents/rivo data/ledger.odt", "mine");
               // The target is relative to the link's folder: two steps up from opt/rivo-3.1 is
               // the home. The offer names the link itself and not the ledger behind it.
               std::filesystem::create_symlink("../../Documents/rivo data", h.at(in("data")));
           }}},
         false, {}, {"data"}},
        {"a link within the folder",
         {{10min, [in](Home& h) { std::filesystem::create_symlink("bin/rivo", h.at(in("rivo-current"))); }}}, true, {}},
    };
    // A familiar place or name does not excuse a late file: the README written again a day later
    // is named, as is an icon in the install's own icon folder. notes.txt came with the unpacking
    // but is no known note, so it is named after the script. The link that stays inside the folder
    // is no obstacle.
    cases.insert(cases.end(), kinds.begin(), kinds.end());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Home h;
        // Kept apart, because each event sets the clock anew from this start.
        const auto unpacked = h.clock;
        h.program(in("bin/rivo"));
        h.library(in("lib/librivo.so"));
        h.file(in("README"), "read me");
        h.file(in("LICENSE"), "license");
        h.png(in("share/icons/rivo.png"));
        h.file(in("share/fonts/rivo.ttf"), "OTTOfont");
        h.file(in("share/locale/de/LC_MESSAGES/rivo.mo"), "\xde\x12\x04\x95" "catalog");
        h.file(in("plugins/core.py"), "#!/usr/bin/env python3\nprint('core')\n");
        h.file(in("resources/app.pak"), std::string("\x04\0\0\0", 4) + "pak");
        for (const auto& event : c.events) {
            h.clock = unpacked + event.at;
            event.step(h);
        }
        const std::string program = h.at(in("bin/rivo"));
        const auto place = ProgramFolder::of(h.places, program, {"rivo", program}, false, {});
        if (c.taken) {
            EXPECT_EQ(place.url, h.at(root));
            EXPECT_FALSE(place.offered.has_value()) << place.offered->notKnown.front();
            continue;
        }
        EXPECT_EQ(place.url, program);
        // A failure is recorded and the loop goes on, so one wrong timeline does not hide those
        // after it.
        if (!place.offered) {
            ADD_FAILURE() << "no folder offered";
            continue;
        }
        EXPECT_EQ(place.offered->path, h.at(root));
        EXPECT_EQ(place.offered->why, Offer::notKnown);
        std::vector<std::string> named;
        for (const auto& path : place.offered->notKnown) named.push_back(path.substr(h.at(root).size() + 1));
        // min keeps the range inside named when fewer files were reported than expected; the
        // comparison then fails instead of reading past the end.
        const std::vector<std::string> first(named.begin(), named.begin() + std::ptrdiff_t(std::min(named.size(), c.first.size())));
        EXPECT_EQ(first, c.first);
        // Everything after the leading names must match also exactly, so an unexpected file fails
        // the row. With the script and two update files, first is the script, and rest holds
        // lib/librivo.so and resources/app.pak once sorted.
        std::vector<std::string> rest(named.begin() + std::ptrdiff_t(first.size()), named.end()), also = c.also;
        std::sort(rest.begin(), rest.end());
        std::sort(also.begin(), also.end());
        EXPECT_EQ(rest, also);
    }
}

// Tool homes are known by what they hold as well as by their usual names.
TEST(ProgramFolder, ToolHomesByNameAndByWhatTheyHold) {
    // One home serves all rows, so each needs a folder of its own. .rustup, go and miniconda3 are
    // empty and can be known only by name; the other tool homes are given away by the file planted
    // in them.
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
        // Made first, as a row without a marker would otherwise ask about a folder that does not
        // exist.
        std::filesystem::create_directories(h.at(c.folder));
        if (*c.marker) h.file(std::string(c.folder) + "/" + c.marker);
        EXPECT_EQ(ProgramFolder::isToolHome(h.at(c.folder)), c.toolHome) << c.folder;
    }
}
