/*
 * Exercises the listing and deletion of simulators at three depths: the parser and the identifier
 * check on plain strings, a fixture home where a deletion is logged but not run, and a live home
 * where a shell script takes the place of xcrun. A SimulatorCommand carries the script's path and
 * time limits into the call. Outcomes come back as return values and as the lines a LogCapture
 * holds, so the capture has to exist before the first deletion it is to record.
 */
#include "DaziruPlatform/Log.h"
#include "VuzavoVuzeraz/Cleanup/SimulatorControl.h"
#include "tests/VuzavoVuzerazCore/FixtureHome.h"

#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>

using namespace vuzavo;
using daziru::platform::LogCapture;
using vuzavo::test::FixtureHome;
using vuzavo::test::LiveHome;
namespace fs = std::filesystem;

namespace {

// Two entries qualify, the A one and the lower-case e one: both pair a string udid with the
// Boolean false. The others fail one condition each: available, no flag, a flag that is the string
// "false", a number as udid, no object at all, and a runtime that maps to an object instead of an
// array.
constexpr const char* deviceList = R"({"devices": {
  "com.apple.CoreSimulator.SimRuntime.iOS-17-2": [
    {"udid": "AAAAAAAA-1111-2222-3333-444444444444", "isAvailable": false, "name": "iPhone 15"},
    {"udid": "BBBBBBBB-1111-2222-3333-444444444444", "isAvailable": true},
    {"udid": "CCCCCCCC-1111-2222-3333-444444444444"},
    {"udid": "DDDDDDDD-1111-2222-3333-444444444444", "isAvailable": "false"},
    {"udid": 7, "isAvailable": false},
    "not a device"
  ],
  "com.apple.CoreSimulator.SimRuntime.watchOS-10-0": [
    {"udid": "eeeeeeee-1111-2222-3333-444444444444", "isAvailable": false}
  ],
  "broken": {"udid": "FFFFFFFF-1111-2222-3333-444444444444", "isAvailable": false}
}})";

// A stand-in for the simulator command: a shell script in the temporary folder.
SimulatorCommand fakeTool(const daziru::test::TempDir& dir, const std::string& body) {
    // The path is the same for every call with one dir, so a second tool overwrites the first, and
    // a SimulatorCommand made earlier would then run the new body. Finish with one tool before
    // making the next.
    auto script = dir.writeFile("bin/xcrun", "#!/bin/sh\n" + body + "\n");
    // A script without the execute bit could not be started at all.
    fs::permissions(script, fs::perms::owner_all);
    SimulatorCommand tool;
    tool.executable = script.string();
    // Ample for a shell script on a loaded machine; the hung tools are given short ones.
    tool.listTimeout = 20;
    tool.deleteTimeout = 20;
    return tool;
}

// A tool that will not end by itself, given `seconds` before its SIGTERM and 0.2 s more before
// its SIGKILL.
SimulatorCommand hungTool(const daziru::test::TempDir& dir, const std::string& body, double seconds) {
    auto tool = fakeTool(dir, body);
    tool.listTimeout = seconds;
    tool.deleteTimeout = seconds;
    tool.killDelay = 0.2;
    return tool;
}

} // namespace

TEST(SimulatorControl, ParsesUnavailableDevicesAndRejectsMalformedLists) {
    EXPECT_EQ(SimulatorControl::parseDeviceList(deviceList),
              (std::set<std::string>{"AAAAAAAA-1111-2222-3333-444444444444", "eeeeeeee-1111-2222-3333-444444444444"}));
    // Covers text that is not JSON as well as valid JSON of the wrong shape; both give an empty
    // set, not an exception.
    for (const char* bad : {"", "{", "[]", R"({"devices": []})", R"({"other": {}})", "null"}) {
        EXPECT_TRUE(SimulatorControl::parseDeviceList(bad).empty()) << bad;
    }
}

TEST(SimulatorControl, DeletesOnlyWellFormedTargets) {
    struct Case {
        const char* text;
        bool identifier;
    };
    const Case cases[] = {
        {"AAAAAAAA-1111-2222-3333-444444444444", true},
        {"abcdef01-abcd-ABCD-0000-0123456789ab", true},
        {"AAAAAAAA-1111-2222-3333-44444444444", false},   // one digit short
        {"AAAAAAAA-1111-2222-3333-4444444444444", false}, // one too many
        {"GAAAAAAA-1111-2222-3333-444444444444", false},
        {"AAAAAAAA_1111-2222-3333-444444444444", false},
        {"--all", false},
        {"unavailable", false}, // a target word, not an identifier
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(SimulatorControl::isDeviceIdentifier(c.text), c.identifier) << c.text;

    FixtureHome home;
    LogCapture log;
    // The third text begins with a well-formed identifier, so a check that looked at the start
    // alone would let it through.
    for (const char* bad : {"all", "../x", "AAAAAAAA-1111-2222-3333-444444444444; rm -rf ~", ""}) {
        EXPECT_FALSE(SimulatorControl::deleteDevice(bad)) << bad;
    }
    EXPECT_TRUE(log.lines().empty()) << "nothing is run or logged for a refused target";
}

TEST(SimulatorControl, FixtureHomeReadsTheFixtureListAndOnlyLogsDeletions) {
    FixtureHome home;
    EXPECT_TRUE(SimulatorControl::unavailableDevices().empty()) << "no fixture file";
    home.writeFile(".daziru-fixture/simctl-list.json", deviceList);
    EXPECT_EQ(SimulatorControl::unavailableDevices().size(), 2u);

    LogCapture log;
    // The tool that would be run does not exist: proof that nothing is started.
    SimulatorCommand missing;
    missing.executable = home.str() + "/no-such-tool";
    EXPECT_TRUE(SimulatorControl::deleteDevice("AAAAAAAA-1111-2222-3333-444444444444", missing));
    EXPECT_TRUE(SimulatorControl::deleteDevice("unavailable", missing));
    // The lines say xcrun although the executable was set to another path: the log gives the
    // command's fixed wording, not the file it would start.
    EXPECT_EQ(log.lines(),
              (std::vector<std::string>{
                  "clean: simctl (fixture, not executed): xcrun simctl delete AAAAAAAA-1111-2222-3333-444444444444",
                  "clean: simctl (fixture, not executed): xcrun simctl delete unavailable"}));
}

TEST(SimulatorControl, LiveToolRunsWithArgumentsAndReportsItsStatus) {
    LiveHome live;
    LogCapture log;

    // The real path does not exist on this machine.
    EXPECT_TRUE(SimulatorControl::unavailableDevices().empty());
    EXPECT_FALSE(SimulatorControl::deleteDevice("unavailable"));

    // The script checks its own arguments and ends without output when they differ, so the two
    // devices found below also prove the command line. The quoted END keeps the shell from
    // expanding anything inside the list.
    auto lister = fakeTool(live, std::string("[ \"$*\" = 'simctl list devices -j' ] || exit 9\ncat <<'END'\n") +
                                     deviceList + "\nEND\nexit 2");
    EXPECT_EQ(SimulatorControl::unavailableDevices(lister).size(), 2u) << "the exit status is not looked at";

    auto failing = fakeTool(live, "echo \"$*\" > \"$(dirname \"$0\")/args\"; exit 1");
    EXPECT_FALSE(SimulatorControl::deleteDevice("AAAAAAAA-1111-2222-3333-444444444444", failing));
    EXPECT_EQ(daziru::test::readFile(live / "bin/args"), "simctl delete AAAAAAAA-1111-2222-3333-444444444444\n");

    auto succeeding = fakeTool(live, "exit 0");
    EXPECT_TRUE(SimulatorControl::deleteDevice("unavailable", succeeding));

    // Three deletions, three lines: the two listings above leave none. After the arrow stands the
    // exit status, or "not started" when there was no process to have one.
    EXPECT_EQ(log.lines(),
              (std::vector<std::string>{"clean: xcrun simctl delete unavailable -> not started",
                                        "clean: xcrun simctl delete AAAAAAAA-1111-2222-3333-444444444444 -> 1",
                                        "clean: xcrun simctl delete unavailable -> 0"}));
}

TEST(SimulatorControl, HungToolIsTerminatedAndKilled) {
    LiveHome live;
    LogCapture log;
    // The four calls should take about 4.8 s: twice 0.2 s for the tool that obeys SIGTERM, twice 2
    // + 0.2 s for the one that ignores it.
    auto start = std::chrono::steady_clock::now();

    auto hung = hungTool(live, "sleep 30", 0.2);
    EXPECT_FALSE(SimulatorControl::deleteDevice("unavailable", hung));
    EXPECT_TRUE(SimulatorControl::unavailableDevices(hung).empty());

    // The script must have set its trap before SIGTERM comes, or that ends it after all: seconds
    // for a shell to start on a loaded machine.
    auto stubborn = hungTool(live, "trap '' TERM; echo '{\"devices\": {'; sleep 30", 2);
    EXPECT_FALSE(SimulatorControl::deleteDevice("unavailable", stubborn));
    EXPECT_TRUE(SimulatorControl::unavailableDevices(stubborn).empty()) << "half a list is no list";

    // Each of the four would take 30 s if nothing ended it.
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 25.0);
    // For a tool ended by a signal the number is the signal's, 15 for SIGTERM and 9 for SIGKILL,
    // in the place where an exit status otherwise stands.
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"clean: xcrun simctl delete unavailable -> 15",
                                                     "clean: xcrun simctl delete unavailable -> 9"}));
}
