/*
 * Feeds literal tool output to the launchctl, software update and apt parsers and compares the
 * values that come back. The parsers take text and start no tool, so the cases need neither
 * launchctl nor apt on the machine. The launchctl parser gives one service record or a map from
 * label to disabled flag, while both update parsers fill the same record type and leave a field
 * empty when the tool did not report it. Many inputs mix good lines with malformed ones, because a
 * bad line must be dropped without losing its neighbours.
 */
#include "DaziruMaintenance/LaunchctlParser.h"
#include "DaziruMaintenance/SoftwareUpdateParser.h"

#include <gtest/gtest.h>

using namespace daziru::maintenance;

TEST(LaunchctlParser, TopLevelPropertiesOnly) {
    // The nested state comes after the real one and the nested pid before it, so neither "first
    // wins" nor "last wins" would pass: the parser has to tell one leading tab from two.
    auto info = LaunchctlParser::parseService("gui/501/com.example.agent = {\n"
                                              "\tactive count = 1\n"
                                              "\tstate = running\n"
                                              "\tprogram = /Applications/Example.app/Contents/MacOS/agent\n"
                                              "\t\tstate = nested\n"
                                              "\t\tpid = 7\n"
                                              "\tno equals sign here\n"
                                              "\tpid = 412\n"
                                              "\tlast exit code = (never exited)\n"
                                              "}\n");
    EXPECT_EQ(info, (LaunchctlServiceInfo{"running", 412, "/Applications/Example.app/Contents/MacOS/agent",
                                          "(never exited)"}));
    // An unreadable pid leaves only that field empty; the state is kept whole, including its
    // space.
    EXPECT_EQ(LaunchctlParser::parseService("\tstate = not running\n\tpid = x\n"),
              (LaunchctlServiceInfo{"not running"}));
    // 5000000000 is past the 32-bit signed maximum of 2147483647 and must give no pid, not a
    // wrapped one.
    EXPECT_EQ(LaunchctlParser::parseService("\tpid = 5000000000\n").pid, std::nullopt);
    // The last line counts even without a newline at its end.
    EXPECT_EQ(LaunchctlParser::parseService("\tpid = +3\r\n\tpid = 4").pid, 4);
}

TEST(LaunchctlParser, DisabledMap) {
    auto map = LaunchctlParser::parseDisabled("disabled services = {\n"
                                              "\t\"com.example.a\" => disabled\n"
                                              "\t\"com.example.b\" => enabled\n"
                                              "\t\"com.example.c\" => true\n"
                                              "\t\"com.example.d\"=>false\n"
                                              "\t\"com.example.e\" => DISABLED\n"
                                              "\t\"com.example.a\" => enabled\n"
                                              "\t\"\" => disabled\n"
                                              "\t\"no arrow\" disabled\n"
                                              "}\n");
    // The flag means disabled, so both "true" and "DISABLED" map to true. The second line for
    // com.example.a replaces the first, spaces around the arrow are optional, and the empty label
    // and the line without an arrow leave no entry.
    EXPECT_EQ(map, (std::map<std::string, bool>{{"com.example.a", false},
                                                {"com.example.b", false},
                                                {"com.example.c", true},
                                                {"com.example.d", false},
                                                {"com.example.e", true}}));
}

TEST(SoftwareUpdateParser, LabelsAndTitles) {
    // A title seen before the first label has no update to belong to and is dropped.
    auto updates = SoftwareUpdateParser::parse(
        "Software Update Tool\n\nTitle: orphan, Version: 1\n"
        "Finding available software\n"
        "Software Update found the following new or updated software:\n"
        "* Label: macOS Sonoma 14.5-23F79\n"
        "\tTitle: macOS Sonoma 14.5, Version: 14.5, Size: 2345678KiB, Recommended: YES, Action: restart,\n"
        "* Label: Safari17.5\n"
        "\tTitle: Safari, Inc, Version: 17.5, Size: KiB, Recommended: yes, Action: none\n"
        "\tTitle: Safari 2, Size: 12KiB\n");
    ASSERT_EQ(updates.size(), 2u);
    EXPECT_EQ(updates[0],
              (PendingSoftwareUpdate{"macOS Sonoma 14.5-23F79", "macOS Sonoma 14.5", "14.5", 2345678, true, true}));
    // Title lines merge field by field: the second one replaces the title and sets the size to 12,
    // while version 17.5 and the recommended flag stay from the first. "KiB" without digits is no
    // size.
    EXPECT_EQ(updates[1], (PendingSoftwareUpdate{"Safari17.5", "Safari 2", "17.5", 12, true, false}));
    EXPECT_TRUE(SoftwareUpdateParser::parse("No new software available.\n").empty());
}

TEST(AptUpgradableParser, PackageLines) {
    auto updates = AptUpgradableParser::parse(
        "Listing...\n"
        "openssl/stable-security,stable 3.0.15-1~deb12u1 amd64 [upgradable from: 3.0.11-1~deb12u2]\n"
        "linux-image-amd64/stable 6.1.119-1 amd64 [upgradable from: 6.1.115-1]\n"
        "tzdata/stable-updates 2024b-0+deb12u1 all [upgradable from: 2024a-0+deb12u1]\n"
        "WARNING: apt does not have a stable CLI interface.\n"
        "broken line\n");
    ASSERT_EQ(updates.size(), 3u);
    // Only the package from stable-security is recommended; apt prints no title or size, so these
    // stay empty.
    EXPECT_EQ(updates[0],
              (PendingSoftwareUpdate{"openssl", std::nullopt, "3.0.15-1~deb12u1", std::nullopt, true, false}));
    EXPECT_EQ(updates[1].label, "linux-image-amd64");
    // Nothing in the apt line asks for a restart; it follows from the package being a kernel
    // image.
    EXPECT_TRUE(updates[1].requiresRestart);
    EXPECT_FALSE(updates[1].isRecommended);
    EXPECT_FALSE(updates[2].isRecommended);
    EXPECT_TRUE(AptUpgradableParser::parse("Listing...\n").empty());
}
