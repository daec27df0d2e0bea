/*
 * Follows privileged commands from request to result. A PrivilegedCommand is validated and turned
 * into a ShellCommand by the table of one platform; PrivilegedBatch joins such commands into one
 * script in which a numbered marker line reports each exit status; a runner hands the script to
 * osascript or pkexec, and the output is cut back into one result per command. ScriptedRunner
 * stands in for the process start in the runner tests that need a chosen answer, and records the
 * calls, so a test can prove that nothing was started. The shell round trip and the last two tests
 * start real processes.
 */
#include "DaziruMaintenance/PrivilegedRunner.h"
#include "DaziruPlatform/ProcessRunner.h"
#include "tests/DaziruMaintenance/FakeRunners.h"

#include <unistd.h>

#include <gtest/gtest.h>

using namespace daziru::maintenance;
using namespace daziru::maintenance::test;
using ValidationKind = PrivilegedCommand::ValidationError::Kind;

namespace {

// An empty result means the command is valid. The macOS table is the default because several
// commands have no Linux line and would end in unavailableHere instead of the parameter error
// under test.
std::optional<ValidationKind> errorOf(const PrivilegedCommand& command, CommandTable table = CommandTable::macOS) {
    auto validated = command.validatedCommand(table);
    if (validated) return std::nullopt;
    return validated.error().kind;
}

} // namespace

TEST(PrivilegedCommand, VolumeRule) {
    struct Case {
        std::string volume;
        bool valid;
    };
    // A volume is "/" or "/Volumes/" followed by exactly one name in valid UTF-8, free of control
    // and format characters. The entry with a NUL gives its length, 14, since a plain literal
    // would end at the NUL and become the valid "/Volumes/nul". The overlong bytes matter because
    // a lenient decoder would read them as a second slash.
    const Case cases[] = {
        {"/", true},
        {"/Volumes/Backup Disk", true},
        {"/Volumes/it's", true},
        {"/Volumes/caf\xc3\xa9", true},
        {"/Volumes", false},
        {"/Volumes/", false},
        {"/Volumes/.", false},
        {"/Volumes/..", false},
        {"/Volumes/a/b", false},
        {"/Volumes/a/", false},
        {"/System", false},
        {"Volumes/a", false},
        {"//Volumes/a", false},
        {"/Volumes/line\nfeed", false},
        {"/Volumes/tab\there", false},
        {std::string("/Volumes/nul\0x", 14), false},
        {"/Volumes/del\x7f", false},
        {"/Volumes/c1\xc2\x85", false},          // U+0085, a C1 control
        {"/Volumes/rlo\xe2\x80\xae", false},     // U+202E, right-to-left override (Cf)
        {"/Volumes/zw\xe2\x80\x8b", false},      // U+200B, zero width space (Cf)
        {"/Volumes/bom\xef\xbb\xbf", false},     // U+FEFF (Cf)
        {"/Volumes/tag\xf3\xa0\x80\x81", false}, // U+E0001 (Cf)
        {"/Volumes/bad\xff", false},             // invalid UTF-8
        {"/Volumes/over\xc0\xaf", false},        // overlong "/"
    };
    for (const auto& c : cases) {
        auto kind = errorOf(PrivilegedCommand::eraseSpotlightIndex(c.volume));
        EXPECT_EQ(!kind, c.valid) << c.volume;
        if (kind) {
            EXPECT_EQ(*kind, ValidationKind::invalidVolume);
            // The error hands back the refused text unchanged, control characters and broken bytes
            // included.
            EXPECT_EQ(PrivilegedCommand::eraseSpotlightIndex(c.volume).validatedCommand().error().text, c.volume);
        }
    }
}

TEST(PrivilegedCommand, ParametersAndTheirOrder) {
    // The byte count must be at least 1 and the urgency from 1 to 4. Where the volume is wrong
    // too, as in "/x" with 0 and 9, the volume is the error reported.
    EXPECT_EQ(errorOf(PrivilegedCommand::thinLocalSnapshots("/", 0, 4)), ValidationKind::invalidByteCount);
    EXPECT_EQ(PrivilegedCommand::thinLocalSnapshots("/", 0, 4).validatedCommand().error().number, 0);
    EXPECT_EQ(errorOf(PrivilegedCommand::thinLocalSnapshots("/", 1, 0)), ValidationKind::invalidUrgency);
    EXPECT_EQ(errorOf(PrivilegedCommand::thinLocalSnapshots("/", 1, 5)), ValidationKind::invalidUrgency);
    EXPECT_EQ(errorOf(PrivilegedCommand::thinLocalSnapshots("/x", 0, 9)), ValidationKind::invalidVolume);
    EXPECT_EQ(errorOf(PrivilegedCommand::thinLocalSnapshots("/", 1, 1)), std::nullopt);

    EXPECT_EQ(errorOf(PrivilegedCommand::deleteLocalSnapshot("2024-05-01-101500")), std::nullopt);
    // Only the bare stamp is accepted, not the full snapshot name, and it must match to the last
    // character. The bytes d9 a3 encode a digit outside ASCII, which is refused although Unicode
    // classes it as a digit.
    for (std::string date : {"2024-5-01-101500", "com.apple.TimeMachine.2024-05-01-101500.local", "2024-05-01-101500 ",
                             "2024-05-01-1015000", "", "2024-05-01-10150\xd9\xa3", "2024-05-01-10150;"})
        EXPECT_EQ(errorOf(PrivilegedCommand::deleteLocalSnapshot(date)), ValidationKind::invalidSnapshotDate) << date;
}

TEST(PrivilegedCommand, CommandTables) {
    struct Case {
        PrivilegedCommand command;
        std::string macOS;
        std::string linux; // empty: none on Linux
    };
    // Words are quoted only where the shell needs it, as in '/Volumes/A B'. The byte count
    // 1125899906842624 is 2 to the power of 50, so it also shows that large values are not cut to
    // 32 bits.
    const Case cases[] = {
        {PrivilegedCommand::flushDirectoryServiceCache(), "/usr/bin/dscacheutil -flushcache",
         "/usr/bin/resolvectl flush-caches"},
        {PrivilegedCommand::reloadMDNSResponder(), "/usr/bin/killall -HUP mDNSResponder", ""},
        {PrivilegedCommand::purgeMemory(), "/usr/sbin/purge", "/usr/sbin/sysctl -w vm.drop_caches=1"},
        {PrivilegedCommand::eraseSpotlightIndex("/Volumes/A B"), "/usr/bin/mdutil -E '/Volumes/A B'", ""},
        {PrivilegedCommand::thinLocalSnapshots("/", 1125899906842624, 4),
         "/usr/bin/tmutil thinlocalsnapshots / 1125899906842624 4", ""},
        {PrivilegedCommand::deleteLocalSnapshot("2024-05-01-101500"),
         "/usr/bin/tmutil deletelocalsnapshots 2024-05-01-101500", ""},
        {PrivilegedCommand::removeSystemFontCaches(), "/usr/bin/atsutil databases -remove", "/usr/bin/fc-cache -r -s"},
    };
    for (const auto& c : cases) {
        auto macOS = c.command.validatedCommand(CommandTable::macOS);
        ASSERT_TRUE(macOS);
        EXPECT_EQ(macOS->shellLine(), c.macOS);
        // Validation sets no time limit on the command.
        EXPECT_FALSE(macOS->timeout);
        auto linux = c.command.validatedCommand(CommandTable::linux);
        if (c.linux.empty()) {
            ASSERT_FALSE(linux);
            // An empty Linux column is an error of its own kind, so a caller can tell a missing
            // command from a bad parameter.
            EXPECT_EQ(linux.error().kind, ValidationKind::unavailableHere);
        } else {
            ASSERT_TRUE(linux);
            EXPECT_EQ(linux->shellLine(), c.linux);
        }
    }
}

TEST(PrivilegedBatch, ScriptShape) {
    std::vector<ShellCommand> commands{{"/usr/bin/dscacheutil", {"-flushcache"}, std::nullopt},
                                       {"/usr/bin/killall", {"-HUP", "mDNSResponder"}, std::nullopt}};
    // Commands are joined with semicolons, so a failing one doesn't stop those after it. The
    // printf must directly follow its command, because "$?" holds the status of the last command
    // only. Its leading line feed puts the marker on a line of its own even if the output before
    // it ended without one.
    EXPECT_EQ(PrivilegedBatch::shellScript(commands),
              "/usr/bin/dscacheutil -flushcache 2>&1; printf '\\n__DAZIRU_STEP__0:%s\\n' \"$?\"; "
              "/usr/bin/killall -HUP mDNSResponder 2>&1; printf '\\n__DAZIRU_STEP__1:%s\\n' \"$?\"");
    EXPECT_EQ(PrivilegedBatch::shellScript({}), "");
}

// Hostile words go through the script, /bin/sh runs it, and each comes back exactly as given,
// one result per command.
TEST(PrivilegedBatch, HostileArgumentsRoundTripThroughTheShell) {
    // The words cover quotes, substitutions, separators, wildcards, line feeds, invalid UTF-8 and
    // text that looks like a printf option or format. None ends in a line feed, because the parser
    // would drop it and the comparison below would fail.
    const std::vector<std::string> words = {
        "plain",
        "it's",
        "''",
        "\"double\" quotes",
        "back\\slash\\n\\\\",
        "$(touch /tmp/daziru-pwned) $HOME ${PATH}",
        "`id` ; rm -rf / && echo | cat",
        "multi\nline\ntext",
        "\xff\xfe invalid \xc3",
        "-n",
        "%s %d",
        "*",
        "~",
        "a;b|c&d>e<f",
        "!",
        " leading and trailing ",
    };
    std::vector<ShellCommand> commands;
    // With "%s" as the format, the word is printed as data, so "%s %d" and "-n" come out as they
    // are.
    for (const auto& word : words) commands.push_back({"/usr/bin/printf", {"%s", word}, std::nullopt});
    // A last command with a status other than 0 shows that statuses reach the right result and
    // that the script carries on to its end.
    commands.push_back({"/bin/sh", {"-c", "exit 7"}, std::nullopt});
    auto script = PrivilegedBatch::shellScript(commands);

    // Runs as the current user: only the quoting and the markers are under test here, not the gain
    // of privileges.
    auto run = daziru::platform::runProcess({"/bin/sh", "-c", script});
    ASSERT_TRUE(run.succeeded()) << run.error;
    auto results = PrivilegedBatch::parseBatchOutput(run.output, commands.size());
    ASSERT_TRUE(results);
    for (std::size_t i = 0; i < words.size(); ++i) {
        EXPECT_EQ((*results)[i].standardOutput, words[i]) << i;
        EXPECT_EQ((*results)[i].status, 0);
    }
    EXPECT_EQ(results->back().status, 7);
    // The file would exist if the shell had carried out the substitution in one of the words.
    EXPECT_EQ(::access("/tmp/daziru-pwned", F_OK), -1);
}

TEST(PrivilegedBatch, ParseOutput) {
    struct Case {
        std::string name, output;
        std::size_t count;
        // Empty means that the whole output must be refused, not just the step at fault.
        std::optional<std::vector<std::pair<int, std::string>>> expected;
    };
    using R = std::vector<std::pair<int, std::string>>;
    // Markers must run from 0 to count - 1 in order. The lines before a marker form its output,
    // less one empty line at the end: "a", "" and "" become "a\n". A line numbered 5 ahead of step
    // 0 stays output, but a second marker where one step is expected refuses everything. The
    // status 4294967296 is 2 to the power of 32 and doesn't fit.
    const Case cases[] = {
        {"two steps", "flushed\n\n__DAZIRU_STEP__0:0\n\n__DAZIRU_STEP__1:1\n", 2, R{{0, "flushed"}, {1, ""}}},
        {"output ending in a line feed loses it", "a\nb\n\n__DAZIRU_STEP__0:0\n", 1, R{{0, "a\nb"}}},
        {"only one empty line dropped", "a\n\n\n__DAZIRU_STEP__0:0\n", 1, R{{0, "a\n"}}},
        {"negative status", "\n__DAZIRU_STEP__0:-1\n", 1, R{{-1, ""}}},
        {"trailing text dropped", "\n__DAZIRU_STEP__0:0\nnoise", 1, R{{0, ""}}},
        {"missing middle marker", "\n__DAZIRU_STEP__0:0\n\n__DAZIRU_STEP__2:0\n", 3, std::nullopt},
        {"out of order", "\n__DAZIRU_STEP__1:0\n\n__DAZIRU_STEP__0:0\n", 2, std::nullopt},
        {"repeated marker", "\n__DAZIRU_STEP__0:0\n\n__DAZIRU_STEP__0:0\n", 2, std::nullopt},
        {"too many", "\n__DAZIRU_STEP__0:0\n\n__DAZIRU_STEP__1:0\n", 1, std::nullopt},
        {"too few", "\n__DAZIRU_STEP__0:0\n", 2, std::nullopt},
        {"CRLF markers are not markers", "x\r\n\r\n__DAZIRU_STEP__0:0\r\n", 1, std::nullopt},
        {"status not a number", "\n__DAZIRU_STEP__0:zero\n", 1, std::nullopt},
        {"status beyond 32 bits", "\n__DAZIRU_STEP__0:4294967296\n", 1, std::nullopt},
        {"empty status", "\n__DAZIRU_STEP__0:\n", 1, std::nullopt},
        {"empty index", "\n__DAZIRU_STEP__:0\n", 1, std::nullopt},
        {"marker-like lines are output", "__DAZIRU_STEP__5:0\n\n__DAZIRU_STEP__0:0\n", 1, R{{0, "__DAZIRU_STEP__5:0"}}},
        {"nothing for nothing", "", 0, R{}},
    };
    for (const auto& c : cases) {
        auto results = PrivilegedBatch::parseBatchOutput(c.output, c.count);
        ASSERT_EQ(results.has_value(), c.expected.has_value()) << c.name;
        if (!results) continue;
        ASSERT_EQ(results->size(), c.expected->size()) << c.name;
        for (std::size_t i = 0; i < results->size(); ++i) {
            EXPECT_EQ((*results)[i].status, (*c.expected)[i].first) << c.name;
            EXPECT_EQ((*results)[i].standardOutput, (*c.expected)[i].second) << c.name;
            // The script sends standard error into standard output, so nothing is left to report
            // separately.
            EXPECT_EQ((*results)[i].standardError, "");
            EXPECT_FALSE((*results)[i].timedOut);
        }
    }
}

TEST(AppleScriptPrivilegedRunner, EscapesTheScriptForAnAppleScriptString) {
    auto command =
        AppleScriptPrivilegedRunner::osascriptCommand({{"/usr/bin/mdutil", {"-E", "/Volumes/it's"}, std::nullopt}});
    EXPECT_EQ(command.executable, "/usr/bin/osascript");
    ASSERT_EQ(command.arguments.size(), 2u);
    EXPECT_EQ(command.arguments[0], "-e");
    // Two layers of quoting meet here. The shell layer writes the apostrophe as '\'' by closing
    // the quotes, adding an escaped apostrophe and opening them again; the AppleScript layer then
    // doubles each backslash and escapes each double quote. The closing clause is needed because
    // do shell script otherwise turns line feeds into carriage returns, and the parser would find
    // no markers.
    EXPECT_EQ(command.arguments[1],
              "do shell script \"/usr/bin/mdutil -E '/Volumes/it'\\\\''s' 2>&1; printf '\\\\n__DAZIRU_STEP__0:%s\\\\n' "
              "\\\"$?\\\"\" with administrator privileges without altering line endings");
}

TEST(AppleScriptPrivilegedRunner, OutcomesFromTheToolRun) {
    auto batch = std::vector{PrivilegedCommand::purgeMemory(), PrivilegedCommand::removeSystemFontCaches()};
    struct Case {
        CommandResult tool;
        PrivilegedBatchOutcome::Kind kind;
        bool batchRan;
    };
    // A step that ends with status 3 still leaves the batch completed; failure here means that the
    // tool failed or its output couldn't be read. Cancelling is told from a wrong password by the
    // -128 in the message, as both end with status 1. In the last row the tool succeeded but one
    // of two markers is absent, so batchRan warns that commands may have taken effect.
    const Case cases[] = {
        {resultWith(0, "x\n__DAZIRU_STEP__0:0\n\n__DAZIRU_STEP__1:3\n"), PrivilegedBatchOutcome::Kind::completed,
         false},
        {resultWith(1, "", "execution error: User canceled. (-128)"), PrivilegedBatchOutcome::Kind::cancelled, false},
        {resultWith(1, "", "execution error: wrong password"), PrivilegedBatchOutcome::Kind::failed, false},
        {resultWith(-1, "", "could not be started"), PrivilegedBatchOutcome::Kind::failed, false},
        {resultWith(0, "\n__DAZIRU_STEP__0:0\n"), PrivilegedBatchOutcome::Kind::failed, true},
    };
    for (const auto& c : cases) {
        ScriptedRunner runner([&](const ShellCommand&) { return c.tool; });
        auto outcome = AppleScriptPrivilegedRunner(runner).runBatch(batch);
        EXPECT_EQ(outcome.kind, c.kind) << c.tool.standardError;
        EXPECT_EQ(outcome.batchRan, c.batchRan);
        // One call per batch: neither a failure nor a cancelled prompt leads to a second try.
        EXPECT_EQ(runner.calls.size(), 1u);
        if (c.kind == PrivilegedBatchOutcome::Kind::failed) {
            EXPECT_EQ(outcome.toolResult, c.tool);
        }
        if (c.kind == PrivilegedBatchOutcome::Kind::completed) {
            ASSERT_EQ(outcome.results.size(), 2u);
            EXPECT_EQ(outcome.results[0], resultWith(0, "x"));
            EXPECT_EQ(outcome.results[1].status, 3);
        }
    }
}

TEST(AppleScriptPrivilegedRunner, EmptyAndInvalidBatchesRunNothing) {
    ScriptedRunner runner;
    AppleScriptPrivilegedRunner privileged(runner);
    // An empty batch counts as completed with no results, and no prompt appears for it.
    EXPECT_EQ(privileged.runBatch({}), PrivilegedBatchOutcome::completed({}));
    // One invalid command refuses the batch as a whole, including the two valid ones ahead of it.
    // The error is that of the first invalid command in order, so the byte count of 0 in the last
    // one is not reported.
    auto outcome =
        privileged.runBatch({PrivilegedCommand::purgeMemory(), PrivilegedCommand::flushDirectoryServiceCache(),
                             PrivilegedCommand::eraseSpotlightIndex("/Volumes/x\n; reboot"),
                             PrivilegedCommand::thinLocalSnapshots("/", 0, 9)});
    EXPECT_EQ(outcome.kind, PrivilegedBatchOutcome::Kind::rejected);
    EXPECT_EQ(outcome.error.kind, ValidationKind::invalidVolume);
    EXPECT_EQ(outcome.error.text, "/Volumes/x\n; reboot");
    EXPECT_TRUE(runner.calls.empty());
}

TEST(PkexecPrivilegedRunner, RunsTheScriptAsOneArgumentWithoutATerminalAgent) {
    ScriptedRunner runner([](const ShellCommand&) { return resultWith(0, "\n__DAZIRU_STEP__0:0\n"); });
    auto outcome = PkexecPrivilegedRunner(runner).runBatch({PrivilegedCommand::purgeMemory()});
    EXPECT_EQ(outcome.kind, PrivilegedBatchOutcome::Kind::completed);
    ASSERT_EQ(runner.calls.size(), 1u);
    const auto& call = runner.calls.front();
    EXPECT_EQ(call.executable, "/usr/bin/pkexec");
    // The script is a single element of the argument list, so it needs no further quoting on top
    // of the shell's. The first option keeps pkexec from falling back to its own text prompt.
    EXPECT_EQ(call.arguments,
              (std::vector<std::string>{
                  "--disable-internal-agent", "/bin/sh", "-c",
                  "/usr/sbin/sysctl -w vm.drop_caches=1 2>&1; printf '\\n__DAZIRU_STEP__0:%s\\n' \"$?\""}));
    // A limit would also run while the password dialog waits for the user.
    EXPECT_FALSE(call.timeout);
}

TEST(PkexecPrivilegedRunner, DismissedFailedAndUnavailable) {
    auto batch = std::vector{PrivilegedCommand::flushDirectoryServiceCache()};
    // pkexec ends with 126 when the dialog is dismissed and with 127 when authorization fails or
    // an error occurs. The message is the same in each case, so the status alone must decide.
    for (auto [status, kind] : {std::pair{126, PrivilegedBatchOutcome::Kind::cancelled},
                                {127, PrivilegedBatchOutcome::Kind::failed},
                                {1, PrivilegedBatchOutcome::Kind::failed}}) {
        // The init-capture is needed because C++17 doesn't let a lambda capture a structured
        // binding by its name alone.
        ScriptedRunner runner(
            [status = status](const ShellCommand&) { return resultWith(status, "", "Error executing command"); });
        EXPECT_EQ(PkexecPrivilegedRunner(runner).runBatch(batch).kind, kind) << status;
    }
    // A command without a Linux line is refused before any prompt.
    ScriptedRunner runner;
    auto outcome = PkexecPrivilegedRunner(runner).runBatch(
        {PrivilegedCommand::purgeMemory(), PrivilegedCommand::reloadMDNSResponder()});
    EXPECT_EQ(outcome.kind, PrivilegedBatchOutcome::Kind::rejected);
    EXPECT_EQ(outcome.error.kind, ValidationKind::unavailableHere);
    EXPECT_TRUE(runner.calls.empty());
}

TEST(PkexecPrivilegedRunner, WithoutPkexecTheBatchFails) {
    // Where pkexec exists, the batch would really ask for a password and could purge memory, so
    // the test runs only without it.
    if (::access("/usr/bin/pkexec", X_OK) == 0) GTEST_SKIP() << "pkexec is installed here";
    ProcessCommandRunner runner;
    auto outcome = PkexecPrivilegedRunner(runner).runBatch({PrivilegedCommand::purgeMemory()});
    EXPECT_EQ(outcome.kind, PrivilegedBatchOutcome::Kind::failed);
    EXPECT_FALSE(outcome.batchRan);
    // Status -1 is how a tool that couldn't be started shows up, distinct from exit codes, which
    // are not negative.
    EXPECT_EQ(outcome.toolResult.status, -1);
}

TEST(AppleScriptPrivilegedRunner, WithoutOsascriptTheBatchFails) {
    ProcessCommandRunner runner;
    // Uses the real process runner, so the outcome rests on /usr/bin/osascript being absent. The
    // failed start must come back as a failed batch with the tool's result attached, not as a
    // cancelled one.
    auto outcome = AppleScriptPrivilegedRunner(runner).runBatch({PrivilegedCommand::purgeMemory()});
    EXPECT_EQ(outcome.kind, PrivilegedBatchOutcome::Kind::failed);
    EXPECT_EQ(outcome.toolResult.status, -1);
}
