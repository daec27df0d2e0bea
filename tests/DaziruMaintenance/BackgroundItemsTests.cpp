/*
 * Checks how the text dump of `sfltool dumpbtm` turns into background item records. The tests work
 * outward: type numbers become kinds, a number is pulled from a line's parentheses, a whole dump
 * is parsed into items, and a read through a command runner decides whether the dump counts as
 * available. Parsing is tested on literal text. The last test feeds prepared results through
 * ScriptedRunner and then makes one read with the live process runner.
 */
#include "DaziruMaintenance/BackgroundItems.h"
#include "tests/DaziruMaintenance/FakeRunners.h"

#include <gtest/gtest.h>

using namespace daziru::maintenance;
using namespace daziru::maintenance::test;

TEST(BackgroundItems, KindsAndNumbers) {
    EXPECT_EQ(backgroundItemKind(0x4), BackgroundItemKind::loginItem);
    // 0x6 contains the 0x4 bit of a login item plus 0x2 and still maps to other, so testing for
    // the 0x4 bit alone would give the wrong kind.
    EXPECT_EQ(backgroundItemKind(0x6), BackgroundItemKind::other);
    EXPECT_EQ(backgroundItemKind(8), BackgroundItemKind::agent);
    EXPECT_EQ(backgroundItemKind(0x10010), BackgroundItemKind::daemon);
    EXPECT_EQ(backgroundItemKind(0), BackgroundItemKind::other);
    EXPECT_TRUE(runsInBackground(BackgroundItemKind::daemon));
    EXPECT_FALSE(runsInBackground(BackgroundItemKind::app));
    EXPECT_EQ(BackgroundItemsReader::hexValue("legacy daemon (0x10010)"), 0x10010u);
    EXPECT_EQ(BackgroundItemsReader::hexValue("agent (8)"), 8u);
    // The last parenthesised number wins, so text in parentheses earlier on the line does not
    // disturb the result.
    EXPECT_EQ(BackgroundItemsReader::hexValue("(0x4) then (0x8)"), 8u);
    EXPECT_EQ(BackgroundItemsReader::hexValue("none"), 0u);
    EXPECT_EQ(BackgroundItemsReader::hexValue("(0x)"), 0u);
    // A number too large for the result gives 0 instead of a wrapped value. Missing and empty
    // numbers give 0 as well, so a caller cannot tell them from a real 0.
    EXPECT_EQ(BackgroundItemsReader::hexValue("(0x1ffffffffffffffff)"), 0u);
}

TEST(BackgroundItems, ParsesSectionsAndRecords) {
    // A "Records for UID" heading sets the uid of the records below it until the next heading, and
    // "#n:" opens a record. The second, empty "Name:" in record 1 must not wipe out "Example
    // Helper".
    auto items = BackgroundItemsReader::parse(
        "========================\n Records for UID -2 : 00000000-0000\n========================\n"
        " ServiceManagement migrated: true\n"
        " #1:\n"
        "                 UUID: 8A1F\n"
        "                 Name: Example Helper\n"
        "       Developer Name: (null)\n"
        "      Team Identifier: ABCDE12345\n"
        "                 Type: legacy daemon (0x10010)\n"
        "          Disposition: [enabled, allowed, visible, notified] (0xb)\n"
        "           Identifier: com.example.helper\n"
        "                  URL: file:///Library/LaunchDaemons/com.example.helper.plist\n"
        "      Executable Path: /Library/Helpers/helper\n"
        "    Assoc. Bundle IDs: [com.example.a, com.example.b]\n"
        "                Flags: [ legacy ]\n"
        "                Name:\n"
        " #2:\n"
        " #3:\n"
        "                 Type: login item (0x4)\n"
        "          Disposition: [allowed] (0x2)\n"
        "    Assoc. Bundle IDs: []\n"
        "Records for UID 501 : x\n"
        " #4:\n"
        "                 Type: app\n"
        "          Disposition: [enabled] (0x1)\n");
    ASSERT_EQ(items.size(), 4u);
    const auto& helper = items[0];
    EXPECT_EQ(helper.uid, -2);
    EXPECT_EQ(helper.uuid, "8A1F");
    EXPECT_EQ(helper.name, "Example Helper");
    // The literal "(null)" in the dump means no value and must not be kept as text.
    EXPECT_FALSE(helper.developerName);
    EXPECT_EQ(helper.kind, BackgroundItemKind::daemon);
    EXPECT_TRUE(helper.isLegacy);
    // 0xb is 0x1 + 0x2 + 0x8, so it holds both the enabled bit 0x1 and the allowed bit 0x2. Record
    // 3 has 0x2 alone: allowed but not enabled.
    EXPECT_TRUE(helper.isEnabled);
    EXPECT_TRUE(helper.isAllowed);
    EXPECT_EQ(helper.executablePath, "/Library/Helpers/helper");
    EXPECT_EQ(helper.associatedBundleIdentifiers, (std::vector<std::string>{"com.example.a", "com.example.b"}));
    // Record 2 has no fields at all. It is still kept, with the uid of its section and defaults
    // elsewhere.
    EXPECT_EQ(items[1], (BackgroundItem{-2}));
    EXPECT_EQ(items[2].kind, BackgroundItemKind::loginItem);
    EXPECT_FALSE(items[2].isEnabled);
    EXPECT_TRUE(items[2].isAllowed);
    EXPECT_TRUE(items[2].associatedBundleIdentifiers.empty());
    EXPECT_EQ(items[3].uid, 501);
    // "Type: app" carries no number in parentheses, and the word alone does not select the app
    // kind.
    EXPECT_EQ(items[3].kind, BackgroundItemKind::other);
    EXPECT_FALSE(items[3].isLegacy);
    EXPECT_TRUE(items[3].isEnabled);
    // A field line before the first "#n:" has no record to belong to and is dropped.
    EXPECT_TRUE(BackgroundItemsReader::parse("Name: before any record\n").empty());
}

TEST(BackgroundItems, ReadOutcomes) {
    struct Case {
        CommandResult result;
        BackgroundItemsReadout::Kind kind;
    };
    // Availability needs both a successful run and recognisable records. Exit status 0 with other
    // text is unavailable, and so is a failed or timed-out run whose output does hold a heading.
    const Case cases[] = {
        {resultWith(0, "Records for UID 501 : x\n #1:\n Name: A\n"), BackgroundItemsReadout::Kind::available},
        {resultWith(0, "nothing recorded\n"), BackgroundItemsReadout::Kind::unavailable},
        {resultWith(1, "Records for UID 501\n"), BackgroundItemsReadout::Kind::unavailable},
        {resultWith(15, "Records for UID 501\n", "", true), BackgroundItemsReadout::Kind::unavailable},
    };
    for (const auto& c : cases) {
        ScriptedRunner runner([&](const ShellCommand&) { return c.result; });
        auto readout = BackgroundItemsReader(runner).read();
        EXPECT_EQ(readout.kind, c.kind);
        // The comparison includes the 30 second limit, so changing or dropping the time-out fails
        // here too.
        EXPECT_EQ(runner.calls.at(0), (ShellCommand{"/usr/bin/sfltool", {"dumpbtm"}, std::chrono::seconds(30)}));
        if (c.kind == BackgroundItemsReadout::Kind::unavailable) {
            // An unavailable readout carries the whole command result, which lets a caller show
            // why the read failed.
            EXPECT_EQ(readout.result, c.result);
        } else {
            EXPECT_EQ(readout.items.size(), 1u);
        }
    }
    // This machine has no sfltool.
    ProcessCommandRunner live;
    // Status -1 is how the live runner reports a tool it could not start, so this expectation
    // depends on the host having no /usr/bin/sfltool.
    EXPECT_EQ(BackgroundItemsReader(live).read().result.status, -1);
}
