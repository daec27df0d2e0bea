/*
 * Feeds the parsers fixed text of the kind that system tools and the Linux kernel print, and
 * checks the values they build from it: memory counts, indexing status, snapshots and disk check
 * verdicts. No tool is run, so the results don't hang on the state of the machine. Parsers with
 * required input return an empty optional when it is missing, which is why the tests assert a
 * result before reading through it. Both memory parsers are judged mainly by usedBytes(), the
 * figure in which their separate counts come together.
 */
#include "DaziruMaintenance/MaintenanceParsers.h"

#include <algorithm>
#include <ctime>
#include <gtest/gtest.h>

using namespace daziru::maintenance;

namespace {

// Counts are in pages, and the header gives the page size that turns them into bytes. The tests
// below also cut lines out of this text or change a number, so their search strings must keep
// matching it.
const char* vmStatText = R"(Mach Virtual Memory Statistics: (page size of 16384 bytes)
Pages free:                               10000.
Pages active:                            200000.
Pages inactive:                          190000.
Pages speculative:                         5000.
Pages throttled:                              0.
Pages wired down:                        100000.
Pages purgeable:                           3000.
"Translation faults":                 123456789.
Pages copy-on-write:                    1234567.
Pages occupied by compressor:             40000.
File-backed pages:                       150000.
Anonymous pages:                         245000.
)";

} // namespace

TEST(VMStatParser, ReadsTheCountsInBytes) {
    auto stats = VMStatParser::parse(vmStatText);
    ASSERT_TRUE(stats);
    EXPECT_EQ(stats->pageSize, 16384u);
    EXPECT_EQ(stats->freeBytes, 10000u * 16384);
    EXPECT_EQ(stats->wiredBytes, 100000u * 16384);
    EXPECT_EQ(stats->anonymousBytes, 245000u * 16384);
    // Used is wired plus anonymous less purgeable plus compressor: 100000 + 245000 - 3000 + 40000
    // = 382000 pages. The ull is needed because that many pages of 16384 bytes exceed 32 bits.
    EXPECT_EQ(stats->usedBytes(), (100000ull + 245000 - 3000 + 40000) * 16384);
    // Speculative pages count as free at once: 10000 + 5000 = 15000 pages.
    EXPECT_EQ(stats->immediatelyFreeBytes(), 15000u * 16384);
}

TEST(VMStatParser, MissingAndUnreadableValues) {
    std::string text = vmStatText;
    // Returns the text less one whole line, its line feed included. The argument must be the start
    // of a line that exists: for an absent one, find gives npos and erase throws.
    auto without = [&](const std::string& line) {
        std::string copy = text;
        copy.erase(copy.find(line), copy.find('\n', copy.find(line)) - copy.find(line) + 1);
        return copy;
    };
    // Without the header there is no page size, so no count could become bytes.
    EXPECT_FALSE(VMStatParser::parse(without("Mach Virtual")));
    EXPECT_FALSE(VMStatParser::parse(without("Pages wired down")));
    // Anonymous pages are optional: the result stays valid and the count reads as zero.
    auto optional = VMStatParser::parse(without("Anonymous pages"));
    ASSERT_TRUE(optional);
    EXPECT_EQ(optional->anonymousBytes, 0u);
    // A thousands separator is not a number: a required count missing.
    std::string separated = text;
    separated.replace(separated.find("10000."), 6, "10,000.");
    EXPECT_FALSE(VMStatParser::parse(separated));
    // Products and sums stop at the largest value instead of wrapping.
    auto huge = VMStatParser::parse("(page size of 18446744073709551615 bytes)\nPages free: 2.\nPages active: 1.\n"
                                    "Pages inactive: 1.\nPages wired down: 3.\nPages occupied by compressor: 1.\n");
    ASSERT_TRUE(huge);
    // Two pages of the largest 64-bit size would wrap; the product is held at UINT64_MAX, and so
    // is the sum for used memory.
    EXPECT_EQ(huge->freeBytes, UINT64_MAX);
    EXPECT_EQ(huge->usedBytes(), UINT64_MAX);
    // Purgeable beyond anonymous counts nothing for the anonymous part.
    MemoryStats stats;
    stats.wiredBytes = 10;
    stats.compressedBytes = 5;
    stats.anonymousBytes = 3;
    stats.purgeableBytes = 7;
    // 10 + 5 + 0 = 15. A plain unsigned 3 - 7 would wrap and bring the sum to 11.
    EXPECT_EQ(stats.usedBytes(), 15u);
}

TEST(MdutilStatusParser, FirstRowThatMatches) {
    struct Case {
        const char* text;
        SpotlightStatus status;
    };
    // Letter case is ignored, and the order of the parser's rules decides when several phrases
    // occur: an error outranks "enabled", and so does "disabled". "Indexing and searching
    // disabled." stays unknown although it holds both words of the disabled phrase.
    const Case cases[] = {
        {"/:\n\tIndexing enabled. \n", SpotlightStatus::enabled},
        {"/:\n\tINDEXING DISABLED.\n\tIndexing enabled.", SpotlightStatus::disabled},
        {"/:\n\tIndexing and searching disabled.", SpotlightStatus::unknown},
        {"Indexing in progress", SpotlightStatus::indexing},
        {"currently indexing /", SpotlightStatus::indexing},
        {"Error: unknown indexing state.", SpotlightStatus::unknown},
        {"Indexing enabled. Error talking to mds", SpotlightStatus::unknown},
        {"", SpotlightStatus::unknown},
    };
    for (const auto& c : cases) EXPECT_EQ(MdutilStatusParser::parse(c.text), c.status) << c.text;
}

TEST(SnapshotParser, TMUtilListing) {
    auto snapshots = SnapshotParser::parseTMUtil(
        "Snapshots for disk /:\ncom.apple.TimeMachine.2024-05-01-101500.local\r\n  no date  \nplain.snapshot\n"
        "com.apple.TimeMachine.2024-13-01-101500.local\n");
    // Five lines go in and three come out: the heading and the line with a blank inside its text
    // are passed over. The carriage return after the first name is trimmed.
    ASSERT_EQ(snapshots.size(), 3u);
    EXPECT_EQ(snapshots[0].name, "com.apple.TimeMachine.2024-05-01-101500.local");
    EXPECT_EQ(snapshots[0].dateString, "2024-05-01-101500");
    ASSERT_TRUE(snapshots[0].date);
    // The stamp is taken as local time, so it is turned back with localtime_r before comparing.
    // tm_year counts from 1900 and tm_mon from 0, so May 2024 is 124 and 4.
    std::time_t seconds = std::chrono::system_clock::to_time_t(*snapshots[0].date);
    std::tm local{};
    localtime_r(&seconds, &local);
    EXPECT_EQ(local.tm_year, 124);
    EXPECT_EQ(local.tm_mon, 4);
    EXPECT_EQ(local.tm_hour, 10);
    EXPECT_EQ(local.tm_min, 15);
    EXPECT_EQ(snapshots[1].name, "plain.snapshot");
    EXPECT_FALSE(snapshots[1].dateString);
    EXPECT_FALSE(snapshots[1].date);
    // Month 13 has the shape of a date, so the string is kept, but it names no real day and gives
    // no time point.
    EXPECT_EQ(snapshots[2].dateString, "2024-13-01-101500");
    EXPECT_FALSE(snapshots[2].date);
    EXPECT_FALSE(snapshots[0].isPurgeable);
}

TEST(SnapshotParser, DateChecksEveryField) {
    // 2000 is a leap year because 400 divides it; 1900, among the bad dates below, is not.
    for (const char* good : {"2024-02-29-000000", "2023-12-31-235959", "2000-02-29-120000"})
        EXPECT_TRUE(SnapshotParser::date(good)) << good;
    // Each entry breaks one rule: the length of the month, the range of a field (hour 24, minute
    // 60, second 60), the fixed width, or the demand that the stamp fill the whole string.
    for (const char* bad : {"2023-02-29-000000", "2024-13-01-000000", "2024-00-10-000000", "2024-04-31-000000",
                            "2024-01-00-000000", "2024-01-01-240000", "2024-01-01-236000", "2024-01-01-235960",
                            "1900-02-29-000000", "2024-1-01-000000", " 2024-01-01-000000", "2024-01-01-000000x"})
        EXPECT_FALSE(SnapshotParser::date(bad)) << bad;
}

TEST(SnapshotParser, PurgeableTree) {
    // A Purgeable line belongs to the last Name above it, so the one at the top, before any name,
    // is ignored. For "second" the later yes replaces the No, and a word other than yes, such as
    // "maybe", counts as false.
    auto map = SnapshotParser::parsePurgeable(R"(Purgeable: Yes
Snapshots for disk3s1s1 (2 found)
|
+-- 1A2B
|   Name:        com.apple.TimeMachine.2024-05-01-101500.local
|   XID:         12345
|   Purgeable:   YES
|
+-- 3C4D
    Name:        second
    Purgeable:   No
    Purgeable:   yes
+-- 5E6F
    Name:        third
    Purgeable:   maybe
)");
    EXPECT_EQ(map, (std::map<std::string, bool>{
                       {"com.apple.TimeMachine.2024-05-01-101500.local", true}, {"second", true}, {"third", false}}));
}

TEST(DiskVerificationReport, Verdicts) {
    struct Case {
        CommandResult result;
        bool healthy;
        std::string summary;
    };
    // Healthy needs status 0, no timeout and no mention of errors in the output. The summary is
    // the "appears to be OK" line if there is one, even with "Finished" after it, otherwise the
    // last line; standard error is used only when standard output is empty.
    const Case cases[] = {
        {{0, "Started\n  The volume Macintosh HD appears to be OK.  \nFinished\n", "", false},
         true,
         "The volume Macintosh HD appears to be OK."},
        {{0, "Checking\nAll good\n", "", false}, true, "All good"},
        {{0, "Checking\nNo Errors found? terrors\n", "", false}, false, "No Errors found? terrors"},
        {{0, "", "", false}, true, ""},
        {{1, "Volume appears to be ok", "Problem\n", false}, false, "Volume appears to be ok"},
        {{0, "Volume appears to be OK", "", true}, false, "Volume appears to be OK"},
        {{1, "", "Error: -69845\n", false}, false, "Error: -69845"},
    };
    for (const auto& c : cases) {
        auto report = DiskVerificationReport::parse(c.result);
        EXPECT_EQ(report.isHealthy, c.healthy) << c.result.standardOutput;
        EXPECT_EQ(report.summary, c.summary);
    }
}

TEST(MemInfoParser, LinuxMemoryStats) {
    auto values =
        MemInfoParser::values("MemTotal:       16000000 kB\nMemFree:         1000000 kB\nActive:          6000000 kB\n"
                              "Inactive:        5000000 kB\nAnonPages:       4000000 kB\nCached:          3000000 kB\n"
                              "Buffers:          100000 kB\nSUnreclaim:       200000 kB\nKernelStack:       20000 kB\n"
                              "PageTables:        30000 kB\nUnevictable:       50000 kB\nZswap:                 0 kB\n"
                              "HugePages_Total:       0\nbroken line\nBad: x kB\n");
    // Lines without a unit are kept too, while a value that isn't a number leaves its key out of
    // the map.
    EXPECT_EQ(values.at("HugePages_Total"), 0u);
    EXPECT_FALSE(values.count("Bad"));
    auto stats = MemInfoParser::stats(values, 4096);
    ASSERT_TRUE(stats);
    EXPECT_EQ(stats->pageSize, 4096u);
    EXPECT_EQ(stats->freeBytes, 1000000u * 1024);
    // File-backed memory is Cached plus Buffers: 3000000 + 100000 kB.
    EXPECT_EQ(stats->fileBackedBytes, 3100000u * 1024);
    // With no MemAvailable line, used memory is added up from its parts: 300000 kB that the kernel
    // holds or cannot evict, plus 4000000 kB anonymous.
    EXPECT_EQ(stats->usedBytes(), (200000ull + 20000 + 30000 + 50000 + 4000000) * 1024);
    values.erase("Active");
    EXPECT_FALSE(MemInfoParser::stats(values, 4096));
}

// Used memory is what `free` shows (MemTotal - MemAvailable), and the parts never add up to more.
TEST(MemInfoParser, UsedIsTotalLessAvailableWithThePartsUnderIt) {
    struct Case {
        const char* name;
        std::uint64_t total, available, anon, cached, shmem; // kB
        std::uint64_t used;                                  // kB
    };
    const Case cases[] = {
        // A desktop whose applications' pages are less than half of what is used.
        {"desktop", 3900000, 2561632, 420000, 1500000, 700000, 1338368},
        {"idle server", 16000000, 15200000, 300000, 200000, 1000, 800000},
        // More anonymous memory than the kernel counts as used (swapped-in pages reclaimable).
        {"parts larger than used", 2000000, 1900000, 400000, 50000, 0, 100000},
        {"available above total", 1000000, 1200000, 10000, 10000, 0, 0},
    };
    for (const auto& c : cases) {
        // The last three values are the same for each row and make up the wired part: 60000 +
        // 10000 + 20000 = 90000 kB.
        std::string text = "MemTotal: " + std::to_string(c.total) + " kB\nMemFree: 100000 kB\nMemAvailable: " +
                           std::to_string(c.available) + " kB\nActive: 1 kB\nInactive: 1 kB\nAnonPages: " +
                           std::to_string(c.anon) + " kB\nCached: " + std::to_string(c.cached) +
                           " kB\nShmem: " + std::to_string(c.shmem) +
                           " kB\nSUnreclaim: 60000 kB\nKernelStack: 10000 kB\nPageTables: 20000 kB\n";
        auto stats = MemInfoParser::stats(MemInfoParser::values(text), 4096);
        ASSERT_TRUE(stats) << c.name;
        EXPECT_EQ(stats->usedBytes(), c.used * 1024) << c.name;
        auto parts = stats->parts();
        // When available exceeds total, used is 0, and this check then forces all four parts to 0
        // as well.
        EXPECT_LE(parts.wired + parts.app + parts.compressed + parts.cached, stats->usedBytes()) << c.name;
        if (c.used > 0) {
            EXPECT_EQ(parts.wired, std::min<std::uint64_t>(90000 * 1024, c.used * 1024)) << c.name;
        }
    }
}
