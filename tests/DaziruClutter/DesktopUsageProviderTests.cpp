/*
 * Checks that a file's last-used date comes from the desktop's list of recent files, or failing
 * that from its access time, and that an unusable list is ignored with a stated reason. The
 * helpers build the list's XML and set file times; the tests then load or parse a list and ask for
 * dates by path. Files have to exist before their list is loaded, because entries for absent files
 * are dropped. Times are set by hand so that the answers do not depend on when the test runs.
 */
#include "DaziruClutter/DesktopUsageProvider.h"
#include "DaziruClutter/LargeOldFileFinder.h"
#include "tests/Support/FileTimes.h"
#include "tests/Support/TempDir.h"

#include <filesystem>
#include <gtest/gtest.h>

using namespace daziru::clutter;
using daziru::test::TempDir;
using Date = FileUsageProvider::Date;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Whole seconds only; the expected values add fractions themselves, as in "+ 250ms".
Date at(std::time_t seconds) { return std::chrono::system_clock::from_time_t(seconds); }

// Sets both times of a file.
void setTimes(const fs::path& path, Date accessed, Date modified) {
    // A failed ASSERT leaves only this helper. The calling test is marked as failed but carries
    // on.
    ASSERT_TRUE(daziru::test::setFileTimes(path, accessed, modified));
}

// Both arguments are pasted in as they are, so the caller must percent-encode the address. This
// also lets a test leave out any of the dates.
std::string bookmark(const std::string& href, const std::string& attributes) {
    return "  <bookmark href=\"" + href + "\" " + attributes +
           ">\n    <info><metadata owner=\"http://freedesktop.org\">"
           "<mime:mime-type type=\"application/pdf\"/></metadata></info>\n  </bookmark>\n";
}

// The mime prefix used inside each bookmark is declared on this root element; without that the
// prefix would be undefined.
std::string list(const std::string& bookmarks) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<xbel version=\"1.0\"\n"
           "      xmlns:bookmark=\"http://www.freedesktop.org/standards/desktop-bookmarks\"\n"
           "      xmlns:mime=\"http://www.freedesktop.org/standards/shared-mime-info\">\n" +
           bookmarks + "</xbel>\n";
}

} // namespace

TEST(DesktopUsageProvider, ReadsTheTimes) {
    // 12:20:30 at +02:00 is the same instant as 10:20:30Z. A time without a zone is refused
    // because it names no single instant, and 31 February is refused instead of rolling over into
    // March. Text after the zone also spoils the value.
    const std::pair<std::string, std::optional<Date>> cases[] = {
        {"2024-03-01T10:20:30Z", at(1709288430)},
        {"2024-03-01T10:20:30.250000Z", at(1709288430) + 250ms},
        {"2024-03-01T12:20:30+02:00", at(1709288430)},
        {"2024-03-01T10:20:30", std::nullopt},
        {"2024-02-31T10:20:30Z", std::nullopt},
        {"2024-03-01T10:20:30Zjunk", std::nullopt},
        {"yesterday", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(DesktopUsageProvider::parseTime(text), expected) << text;
}

TEST(DesktopUsageProvider, AnswersFromTheListThenFromTheAccessTime) {
    TempDir temp;
    const Date base = at(1'700'000'000);
    auto visited = temp.writeFile("Documents/visited.pdf", "v");
    auto onlyModified = temp.writeFile("Documents/modified.pdf", "m");
    auto encoded = temp.writeFile("Documents/Ünïcode name ü.pdf", "e");
    auto opened = temp.writeFile("Movies/opened.mov", "o");
    auto untouched = temp.writeFile("Movies/untouched.mov", "u");
    // With access and change times equal, the access time tells nothing about use, so any date
    // found for these files must come from the list.
    for (const auto& path : {visited, onlyModified, encoded, opened, untouched}) setTimes(path, base, base);
    // Read 48 hours after its last change and absent from the list, this file exercises the
    // fallback to the access time.
    setTimes(opened, base + 48h, base);

    std::string uri = "file://" + temp.str();
    temp.writeFile(
        ".local/share/recently-used.xbel",
        list(
            bookmark(
                uri + "/Documents/visited.pdf",
                "added=\"2023-01-01T00:00:00Z\" modified=\"2023-02-01T00:00:00Z\" visited=\"2023-03-01T00:00:00.5Z\"") +
            bookmark(uri + "/Documents/modified.pdf",
                     "added=\"2023-01-01T00:00:00Z\" modified=\"2023-04-01T00:00:00Z\"") +
            bookmark(uri + "/Documents/%C3%9Cn%C3%AFcode%20name%20%C3%BC.pdf",
                     "visited=\"2023-05-01T00:00:00Z\" modified=\"2023-05-01T00:00:00Z\"") +
            bookmark(uri + "/Documents/gone.pdf", "visited=\"2023-06-01T00:00:00Z\"") +
            bookmark("https://example.com/x.pdf", "visited=\"2023-06-01T00:00:00Z\"")));
    auto loaded = DesktopUsageProvider::load(temp.str() + "/.local/share/recently-used.xbel");
    EXPECT_EQ(loaded.problem, "");
    EXPECT_EQ(loaded.provider.recordCount(), 3u); // the gone file and the web page are not kept
    const auto& usage = loaded.provider;
    // The visited time is answered with its half second kept, not the earlier added or modified
    // times.
    EXPECT_EQ(usage.lastUsedDate(visited.string()), at(1677628800) + 500ms);
    // Without a visited time the entry's modified time is used, here 1 April 2023, and not the
    // older added time.
    EXPECT_EQ(usage.lastUsedDate(onlyModified.string()), at(1680307200));
    // The address is percent-decoded as UTF-8 before the lookup: %C3%9C becomes "Ü" and %20 a
    // space.
    EXPECT_EQ(usage.lastUsedDate(encoded.string()), at(1682899200));
    EXPECT_EQ(usage.lastUsedDate(temp.str() + "/Documents/gone.pdf"), std::nullopt);
    EXPECT_EQ(usage.lastUsedDate(opened.string()), base + 48h); // read after its last change
    EXPECT_EQ(usage.lastUsedDate(untouched.string()), std::nullopt);
    EXPECT_EQ(usage.lastUsedDate(temp.str() + "/Movies"), std::nullopt); // a folder's access time is our own listing

    // The list's date is the one the finder reports, labelled as a usage date; so is a later access.
    LargeOldOptions options(1, 180, 1, true, true, {}, base + 24h * 400);
    // The finder gets its own copy of the provider, so the one checked above stays as it was.
    LargeOldFileFinder finder(options, std::make_shared<DesktopUsageProvider>(usage));
    auto report = finder.scan(temp.str() + "/Documents", DiskScanner(DiskScanOptions::defaults()));
    // The folder holds exactly the three files written there, all of them dated by the list. The
    // ASSERT keeps the loop below from passing on an empty report.
    ASSERT_EQ(report.files.size(), 3u);
    for (const auto& file : report.files) {
        // The enumerator is called spotlight, but it also marks dates that come from the bookmark
        // list, as they do here.
        EXPECT_EQ(file.lastUsedSource, UsageDateSource::spotlight) << file.path;
        EXPECT_TRUE(file.reasons.contains(ClutterReason::old)) << file.path;
    }
}

TEST(DesktopUsageProvider, AListThatCannotBeUsedIsIgnored) {
    TempDir temp;
    auto file = temp.writeFile("a.pdf", "a");
    std::string entry = bookmark("file://" + file.string(), "visited=\"2023-03-01T00:00:00Z\"");
    // The flag says whether the text must parse. A root without bookmarks is a valid, empty list,
    // while empty text is not a list at all. The cut at 120 characters falls inside the root's
    // start tag, and &bogus; is refused because no such entity is declared.
    const std::pair<std::string, bool> texts[] = {
        {list(entry), true},
        {"<xbel version=\"1.0\"/>", true},
        {list(entry).substr(0, 120), false},     // cut off
        {"<xbel>" + entry + "</xbal>", false},   // mismatched end
        {"<other>" + entry + "</other>", false}, // not a bookmark list
        {list(entry) + "<xbel/>", false},        // two roots
        {"<xbel><bookmark href=\"file://" + file.string() + "&bogus;\"/></xbel>", false},
        {"<xbel><bookmark href=file:///a/></xbel>", false}, // unquoted
        {"", false},
    };
    for (const auto& [text, wellFormed] : texts) {
        EXPECT_EQ(DesktopUsageProvider::parseList(text).has_value(), wellFormed) << text;
    }

    temp.writeFile("broken.xbel", list(entry).substr(0, 120));
    // Even with a problem reported, load() hands back a provider that can be used and holds no
    // records.
    auto broken = DesktopUsageProvider::load(temp.str() + "/broken.xbel");
    EXPECT_EQ(broken.problem, "is not a well-formed bookmark list");
    EXPECT_EQ(broken.provider.recordCount(), 0u);

    // A list that does not exist is no problem, unlike one that is there but cannot be read as a
    // list.
    auto missing = DesktopUsageProvider::load(temp.str() + "/missing.xbel");
    EXPECT_EQ(missing.problem, "");

    auto huge = temp.writeFile("huge.xbel");
    // Growing the empty file puts it one byte over the limit without writing 16 MiB of data. The
    // message below spells out the limit, so it must change along with the constant.
    fs::resize_file(huge, DesktopUsageProvider::kMaximumListSize + 1);
    EXPECT_EQ(DesktopUsageProvider::load(huge.string()).problem, "is larger than 16777216 bytes");
    EXPECT_EQ(DesktopUsageProvider::load(temp.str()).problem, "is not a regular file");
}

TEST(DesktopUsageProvider, AListWrittenThroughALinkedHomeFindsTheResolvedPath) {
    TempDir temp;
    auto file = temp.writeFile("real/Documents/a.pdf", "a");
    fs::create_directory_symlink(temp / "real", temp / "link");
    // The list names the file through the link while the question below uses the real folder. Both
    // must lead to the same record, so the link has to exist before the list is parsed.
    auto parsed = DesktopUsageProvider::parseList(
        list(bookmark("file://" + temp.str() + "/link/Documents/a.pdf", "visited=\"2023-03-01T00:00:00Z\"")));
    ASSERT_TRUE(parsed);
    DesktopUsageProvider usage(std::move(*parsed));
    EXPECT_EQ(usage.lastUsedDate(file.string()), at(1677628800));
}
