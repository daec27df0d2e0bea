/*
 * Checks where the uninstaller looks and how it learns about the system. The live probe is mostly
 * pointed at small shell scripts, which leave their arguments in a file and print a chosen output
 * with a chosen exit status; the tests read both the probe's answer and that file. Failed, missing
 * or unreadable sources must give empty or negative answers instead of errors. The fixture probe
 * answers from decoded facts, so its tests go from strict decoding through loading to the lookups.
 */
#include "DaziruUninstall/FixtureProbe.h"
#include "DaziruUninstall/LiveSystemProbe.h"
#include "DaziruUninstall/ProcessRunner.h"
#include "DaziruUninstall/SearchRoots.h"
#include "tests/Support/TempDir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <gtest/gtest.h>

using namespace daziru::uninstall;
using daziru::test::TempDir;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// A stand-in tool: a shell script that records its arguments and prints the given output.
std::string writeTool(const TempDir& temp, const std::string& name, const std::string& output, int status = 0) {
    // The script overwrites its .args file on each run, so a test has to read it before the tool
    // is asked again. The output becomes printf's format inside single quotes: backslash escapes
    // are turned into bytes by the shell, and a single quote or a percent sign in it would change
    // the script.
    const auto path = temp.writeFile(name, "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$0.args\"\nprintf '" + output +
                                               "'\necho noise >&2\nexit " + std::to_string(status) + "\n");
    ::chmod(path.c_str(), 0755);
    return path.string();
}

} // namespace

TEST(SearchRoots, LiveRootsOfAHomeFolder) {
    const SearchRoots roots = SearchRoots::live("/home/someone");
    EXPECT_EQ(roots.applicationDirectories,
              (std::vector<std::string>{"/Applications", "/Applications/Utilities", "/home/someone/Applications"}));
    EXPECT_EQ(roots.userLibrary, "/home/someone/Library");
    EXPECT_EQ(roots.localLibrary, "/Library");
    EXPECT_EQ(roots.systemRoots, (std::vector<std::string>{"/System"}));
    EXPECT_EQ(roots.packageReceiptsDirectory, "/var/db/receipts");
    // This system's C library names no per-user cache or temporary folder.
    EXPECT_TRUE(roots.darwinUserDirectories.empty());
}

TEST(SearchRoots, FixtureRootsStayInsideTheFixtureHome) {
    const SearchRoots roots = SearchRoots::fixture("/tmp/home");
    EXPECT_EQ(
        roots.applicationDirectories,
        (std::vector<std::string>{"/tmp/home/Applications", "/tmp/home/.daziru-fixture/system/System/Applications"}));
    EXPECT_EQ(roots.userLibrary, "/tmp/home/Library");
    EXPECT_EQ(roots.localLibrary, "/tmp/home/.daziru-fixture/system/Library");
    EXPECT_EQ(roots.systemRoots, (std::vector<std::string>{"/tmp/home/.daziru-fixture/system/System"}));
    EXPECT_TRUE(roots.darwinUserDirectories.empty());
    EXPECT_EQ(roots.packageReceiptsDirectory, "/tmp/home/.daziru-fixture/system/receipts");
}

TEST(ProcessRunner, CapturesOutputAndStatusAndReportsMissingTools) {
    TempDir temp;
    // Octal 303 251 is the UTF-8 form of é, and 377 is a byte that valid UTF-8 never contains.
    const auto tool = writeTool(temp, "tool", "caf\\303\\251 \\377end", 3);
    const auto result = ProcessRunner::run(tool, {"--flag", "a b"});
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 3);
    // The literal is split because a hex escape takes in as many hex digits as follow, and the e
    // of "end" is one.
    EXPECT_EQ(result->output, "caf\xC3\xA9 \xEF\xBF\xBD"
                              "end"); // invalid byte replaced, stderr dropped
    EXPECT_EQ(daziru::test::readFile(tool + ".args"), "--flag\na b\n");
    EXPECT_FALSE(ProcessRunner::run((temp / "missing").string(), {}));
}

TEST(LiveSystemProbe, SplitLinesDropsEmptyLinesAndKeepsTheRest) {
    // Besides LF, the input breaks at CR LF, at CR, at U+2028 (E2 80 A8) and at U+0085 (C2 85).
    // Spaces belong to the line, so "  com.c " keeps them at both ends.
    EXPECT_EQ(LiveSystemProbe::splitLines("com.a\ncom.b\r\n\n  com.c \r\xE2\x80\xA8"
                                          "d\xC2\x85"
                                          "e\n"),
              (std::vector<std::string>{"com.a", "com.b", "  com.c ", "d", "e"}));
    EXPECT_TRUE(LiveSystemProbe::splitLines("").empty());
    EXPECT_TRUE(LiveSystemProbe::splitLines("\n\n").empty());
}

// The root is the volume with the install location appended, joined by one slash: "/" and
// "Applications" give "/Applications", "/Volumes/Data/" and "/opt/tool" give
// "/Volumes/Data/opt/tool". Missing keys or a volume that is not a string fall back to "/",
// whereas input without a dictionary gives no root.
TEST(LiveSystemProbe, InstallRootFromPackageInformation) {
    const auto info = [](const std::string& body) {
        return "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict>" + body + "</dict></plist>";
    };
    EXPECT_EQ(LiveSystemProbe::installRoot(info("")), "/");
    EXPECT_EQ(LiveSystemProbe::installRoot(info("<key>volume</key><string>/</string><key>install-location</key>"
                                                "<string>Applications</string>")),
              "/Applications");
    EXPECT_EQ(LiveSystemProbe::installRoot(info("<key>volume</key><string>/Volumes/Data/</string>"
                                                "<key>install-location</key><string>/opt/tool</string>")),
              "/Volumes/Data/opt/tool");
    EXPECT_EQ(LiveSystemProbe::installRoot(info("<key>volume</key><integer>3</integer>")), "/");
    EXPECT_EQ(LiveSystemProbe::installRoot("<plist><array/></plist>"), std::nullopt);
    EXPECT_EQ(LiveSystemProbe::installRoot("not a list"), std::nullopt);
}

TEST(LiveSystemProbe, AsksTheToolsAndTurnsFailuresIntoNeutralAnswers) {
    TempDir temp;
    LiveSystemProbe::Tools tools;
    tools.launchctl = writeTool(temp, "launchctl", "");
    // The blank line between the two identifiers must not be counted, which is why packageFiles
    // below finds two entries in this same output.
    tools.pkgutil = writeTool(temp, "pkgutil", "com.example.pkg\\n\\ncom.example.other\\n");
    const LiveSystemProbe probe(tools);
    EXPECT_TRUE(probe.isLaunchJobLoaded("com.example.agent", LaunchDomain::system()));
    EXPECT_EQ(daziru::test::readFile(tools.launchctl + ".args"), "print\nsystem/com.example.agent\n");
    EXPECT_EQ(probe.installedPackageIdentifiers(), (std::vector<std::string>{"com.example.pkg", "com.example.other"}));
    EXPECT_EQ(daziru::test::readFile(tools.pkgutil + ".args"), "--pkgs\n");
    EXPECT_EQ(probe.packageFiles("com.example.pkg").size(), 2u);
    EXPECT_EQ(daziru::test::readFile(tools.pkgutil + ".args"), "--files\ncom.example.pkg\n");
    EXPECT_EQ(probe.packageInstallRoot("com.example.pkg"), std::nullopt); // the output is no property list

    LiveSystemProbe::Tools failing;
    failing.launchctl = writeTool(temp, "launchctl-unknown", "", 113);
    // This tool prints an identifier and then exits with 1. The status decides, so the printed
    // line must not show up in the answer.
    failing.pkgutil = writeTool(temp, "pkgutil-failing", "com.example.pkg\\n", 1);
    const LiveSystemProbe unhappy(failing);
    EXPECT_FALSE(unhappy.isLaunchJobLoaded("com.unknown", LaunchDomain::gui(501)));
    EXPECT_EQ(daziru::test::readFile(failing.launchctl + ".args"), "print\ngui/501/com.unknown\n");
    EXPECT_TRUE(unhappy.installedPackageIdentifiers().empty());
    EXPECT_EQ(unhappy.packageInstallRoot("com.example.pkg"), std::nullopt);

    LiveSystemProbe::Tools missing{(temp / "none").string(), (temp / "none").string()};
    const LiveSystemProbe absent(missing);
    EXPECT_FALSE(absent.isLaunchJobLoaded("com.example.agent", LaunchDomain::gui(0)));
    EXPECT_TRUE(absent.packageFiles("com.example.pkg").empty());
}

TEST(LiveSystemProbe, AnswersOfTheRunningSystem) {
    TempDir temp;
    const LiveSystemProbe probe;
    EXPECT_EQ(probe.currentUserID(), ::getuid());
    // The link is made in a writable temporary folder, so a true answer depends on where it points
    // and not on where it lies.
    fs::create_symlink("/System/Applications/Notes.app", temp / "Notes.app");
    EXPECT_TRUE(probe.isOnSealedSystemVolume((temp / "Notes.app").string()));
    temp.makeDir("Editor.app");
    EXPECT_FALSE(probe.isOnSealedSystemVolume((temp / "Editor.app").string())); // a writable volume
    EXPECT_FALSE(probe.isOnSealedSystemVolume((temp / "missing").string()));
    EXPECT_EQ(probe.teamIdentifier((temp / "Editor.app").string()), std::nullopt);
    EXPECT_EQ(probe.lastUsedDate((temp / "Editor.app").string()), std::nullopt);
    EXPECT_FALSE(probe.applicationExists("com.example.editor"));
}

TEST(FixtureAppFacts, DecodesStrictlyAndLoadsEmptyFactsOtherwise) {
    // Unknown keys such as "other" and "extra" are ignored, and a null team counts as no team.
    const auto facts = FixtureAppFacts::decode(
        R"({"apps": {"Editor.app": {"team": "ABCDE12345", "lastUsedDaysAgo": 1.5, "other": 1},
                     "Bare.app": {"team": null}},
            "running": ["COM.Example.Editor"], "extra": true})");
    ASSERT_TRUE(facts);
    EXPECT_EQ(facts->apps.at("Editor.app"), (FixtureAppFacts::App{"ABCDE12345", 1.5}));
    EXPECT_EQ(facts->apps.at("Bare.app"), FixtureAppFacts::App{});
    EXPECT_EQ(facts->running, (std::vector<std::string>{"COM.Example.Editor"}));

    // The first two lack one of the two required keys; the others have a wrong type somewhere or
    // are no JSON object. One bad entry is enough to refuse the whole text.
    const char* unusable[] = {
        R"({"apps": {}})",
        R"({"running": []})",
        R"({"apps": {"A.app": {"lastUsedDaysAgo": "3"}}, "running": []})",
        R"({"apps": {"A.app": {"team": 7}}, "running": []})",
        R"({"apps": [], "running": []})",
        R"({"apps": {}, "running": [1]})",
        "[1, 2]",
        "{broken",
    };
    for (const char* json : unusable) EXPECT_FALSE(FixtureAppFacts::decode(json)) << json;

    TempDir home;
    EXPECT_EQ(FixtureAppFacts::load(home.str()), FixtureAppFacts{});
    home.writeFile(".daziru-fixture/apps.json", R"({"apps": {"A.app": {"team": "T"}}, "running": []})");
    EXPECT_EQ(FixtureAppFacts::load(home.str()).apps.at("A.app").team, "T");
    // The running list is valid here, yet it is dropped together with the bad team: nothing is
    // loaded in part.
    home.writeFile(".daziru-fixture/apps.json", R"({"apps": {"A.app": {"team": 1}}, "running": ["x"]})");
    EXPECT_EQ(FixtureAppFacts::load(home.str()), FixtureAppFacts{});
}

TEST(FixtureProbe, AnswersFromTheFactsByBundleFileName) {
    FixtureAppFacts facts;
    facts.apps["Editor.app"] = {"ABCDE12345", 100.0};
    facts.apps["com.example.viewer"] = {"XYZ", 1.0};
    facts.apps["Future.app"] = {std::nullopt, -2.0};
    facts.running = {"COM.Example.Editor"};
    const FixtureProbe probe(facts);

    EXPECT_EQ(probe.teamIdentifier("/h/Applications/Editor.app/"), "ABCDE12345");
    EXPECT_EQ(probe.teamIdentifier("/h/Applications/Viewer.app"), std::nullopt); // keyed by identifier: no match
    // An age of 100 days is 8,640,000 seconds, counted back from the moment of the question, which
    // comes slightly after this one. The bounds of one and five seconds leave room for that.
    const auto before = std::chrono::system_clock::now();
    const auto used = probe.lastUsedDate("/h/Applications/Editor.app");
    ASSERT_TRUE(used);
    EXPECT_LE(*used, before - 100 * 86'400s + 1s);
    EXPECT_GE(*used, before - 100 * 86'400s - 5s);
    // Minus two days ago is two days ahead, so the date lies beyond one full day from now.
    EXPECT_GT(*probe.lastUsedDate("/h/Applications/Future.app"), before + 86'400s);
    EXPECT_EQ(probe.lastUsedDate("/h/Applications/Other.app"), std::nullopt);
    // The identifier comes back in lower case, though the facts keep it as written.
    EXPECT_EQ(probe.runningBundleIdentifiers(), (std::set<std::string>{"com.example.editor"}));
    EXPECT_FALSE(probe.isOnSealedSystemVolume("/System/Applications/Notes.app"));
    EXPECT_FALSE(probe.isLaunchJobLoaded("com.example.agent", LaunchDomain::system()));
    EXPECT_TRUE(probe.installedPackageIdentifiers().empty());
    EXPECT_EQ(probe.packageInstallRoot("com.example.pkg"), std::nullopt);
    EXPECT_FALSE(probe.applicationExists("com.example.editor"));
    EXPECT_EQ(probe.currentUserID(), ::getuid());
}
