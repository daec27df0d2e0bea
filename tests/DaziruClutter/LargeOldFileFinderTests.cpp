/*
 * Checks which scanned files are reported as large or old, with what reasons, kind and last-used
 * date, and how the report is ordered and totalled. The fixture writes files of chosen length and
 * times into a temporary folder, scans it into a tree and builds finders that share its clock and
 * usage records. The scan reads the disk when tree() is called, so files must be written before
 * it, and usage dates must be in the map before find() runs. The day count is tested by itself,
 * without any files.
 */
#include "DaziruClutter/LargeOldFileFinder.h"
#include "DaziruPlatform/EventStream.h"
#include "tests/Support/FileTimes.h"
#include "tests/Support/TempDir.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <map>

using namespace daziru::clutter;
using daziru::test::TempDir;
using Date = ClutterFile::Date;
namespace fs = std::filesystem;

namespace {

constexpr auto kDay = std::chrono::hours(24);

// Answers from a map keyed by full path. A path without an entry gives no date, and the finder
// then goes by the file's own times.
class LargeOldUsage final : public FileUsageProvider {
public:
    std::map<std::string, Date> dates;
    std::optional<Date> lastUsedDate(const std::string& path) const override {
        auto found = dates.find(path);
        return found == dates.end() ? std::nullopt : std::optional<Date>(found->second);
    }
};

struct LargeOldFixture {
    TempDir temp;
    // Whole seconds, so that a date set on a file and read back can be compared for equality with
    // one computed here.
    Date now = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
    Date cutOff = now - 180 * kDay;
    std::shared_ptr<LargeOldUsage> usage = std::make_shared<LargeOldUsage>();

    // A file of that length, last accessed and modified at the given times.
    void file(const std::string& name, std::size_t size, Date accessed, Date modified) {
        fs::path path = temp.writeFile(name, std::string(size, 'x'));
        daziru::test::setFileTimes(path, accessed, modified);
    }

    // Large starts at 100'000 bytes. Old takes more than 180 days without use, and files under the
    // 10'000-byte floor are left out however old they are. The temporary folder's "Library" is
    // excluded.
    LargeOldFileFinder finder(bool large = true, bool old = true) const {
        return LargeOldFileFinder(LargeOldOptions(100'000, 180, 10'000, large, old, {(temp / "Library").string()}, now),
                                  usage);
    }

    DiskTree tree() const {
        DiskScanOptions options(false, true, {}, DirectoryReaderKind::bulkAttributes, 2, {});
        return DiskScanner(options).scan(temp.str());
    }

    std::string relative(const std::string& path) const { return fs::relative(path, temp.path()).string(); }
};

} // namespace

TEST(LargeOldFileFinder, FindsLargeAndOldFilesGroupedByKind) {
    LargeOldFixture f;
    const Date epoch{};
    f.file("movie.mp4", 100'000, f.now, f.now); // exactly large
    f.file("almost.mp3", 99'999, f.now, f.now); // one byte short, though more is allocated
    f.file("old.png", 20'000, f.now - 200 * kDay, f.now - 200 * kDay);
    f.file("cutoff.zip", 20'000, f.cutOff, f.cutOff); // used exactly at the cut-off: not old
    f.file("cutoff-1.zip", 20'000, f.cutOff - std::chrono::seconds(1), f.cutOff - std::chrono::seconds(1));
    // A day after the epoch counts as a real date, so only the length, 5'000 against the floor of
    // 10'000, keeps this file out.
    f.file("tiny-old.txt", 5'000, epoch + kDay, epoch + kDay);
    f.file("spot.pdf", 20'000, f.now, f.now - 300 * kDay); // recent access, but the usage record rules
    f.file("epoch.mov", 150'000, epoch, epoch);            // no dates at all: never old
    // Large enough, but inside an app bundle, so it is not listed by itself.
    f.file("Kit.app/Contents/big.mov", 200'000, f.now, f.now);
    f.file("Library/big.mkv", 200'000, f.now, f.now);
    // Shares only the leading text of the excluded "Library" path, so it must still be found.
    f.file("LibraryOld/big.mkv", 200'000, f.now, f.now);
    f.usage->dates[(f.temp / "spot.pdf").string()] = f.now - 400 * kDay;
    f.usage->dates[(f.temp / "movie.mp4").string()] = f.now - 400 * kDay; // older than the modification

    LargeOldReport report = f.finder().find(f.tree());

    std::vector<std::string> names;
    for (const ClutterFile& file : report.files) names.push_back(f.relative(file.path));
    // Largest first: 200'000, 150'000, 100'000, then the three files of 20'000 bytes, which follow
    // in path order.
    EXPECT_EQ(names, (std::vector<std::string>{"LibraryOld/big.mkv", "epoch.mov", "movie.mp4", "cutoff-1.zip",
                                               "old.png", "spot.pdf"}));
    std::vector<std::pair<FileKind, std::size_t>> groups;
    for (const FileKindGroup& group : report.groups) groups.emplace_back(group.kind, group.files.size());
    EXPECT_EQ(groups,
              (std::vector<std::pair<FileKind, std::size_t>>{
                  {FileKind::video, 3}, {FileKind::image, 1}, {FileKind::archive, 1}, {FileKind::document, 1}}));
    // Sizes are summed as allocated on disk. The three files outside the video group have the same
    // length, so one allocated size stands for each of them.
    EXPECT_EQ(report.totalSize(), report.groups[0].totalSize() + 3 * report.files[3].allocatedSize);

    using Reasons = std::set<ClutterReason>;
    const ClutterFile& movie = report.files[2];
    EXPECT_EQ(movie.reasons, (Reasons{ClutterReason::large}));
    EXPECT_EQ(movie.lastUsedSource, UsageDateSource::spotlight);
    EXPECT_EQ(movie.lastUsedDate, f.now) << "a usage date older than the modification gives way to it";
    const ClutterFile& spot = report.files[5];
    EXPECT_EQ(spot.reasons, (Reasons{ClutterReason::old}));
    EXPECT_EQ(spot.lastUsedDate, f.now - 300 * kDay) << "the access time plays no part beside a usage date";
    EXPECT_EQ(spot.daysUnused(f.now), 300);
    const ClutterFile& old = report.files[4];
    EXPECT_EQ(old.lastUsedSource, UsageDateSource::fileSystem);
    EXPECT_EQ(old.lastUsedDate, f.now - 200 * kDay);
    EXPECT_EQ(old.modificationDate, f.now - 200 * kDay);
    EXPECT_EQ(old.kind, FileKind::image);
    EXPECT_EQ(report.files[1].lastUsedDate, std::nullopt);
    EXPECT_EQ(report.files[1].reasons, (Reasons{ClutterReason::large}));
}

TEST(LargeOldFileFinder, SwitchesStreamAndStopping) {
    LargeOldFixture f;
    f.file("old.png", 20'000, f.now - 200 * kDay, f.now - 200 * kDay);
    f.file("big.mp4", 100'000, f.now, f.now);
    DiskTree tree = f.tree();

    LargeOldReport none = f.finder(false, false).find(tree);
    EXPECT_TRUE(none.files.empty() && none.groups.empty());
    EXPECT_EQ(none.totalSize(), 0);
    // old.png has 20'000 bytes, so with the old switch off nothing else lists it.
    LargeOldReport onlyLarge = f.finder(true, false).find(tree);
    ASSERT_EQ(onlyLarge.files.size(), 1u);
    EXPECT_EQ(f.relative(onlyLarge.files[0].path), "big.mp4");

    std::stop_source stop;
    stop.request_stop();
    EXPECT_THROW(f.finder().find(tree, stop.get_token()), daziru::platform::CancellationError);

    DiskScanOptions options(false, true, {}, DirectoryReaderKind::bulkAttributes, 2, {});
    // The finder and scanner are temporaries that are gone before the loop reads, so the stream
    // must work without them. It scans the folder itself, and its report must equal the one made
    // from the earlier tree.
    auto events = f.finder().events(f.temp.str(), DiskScanner(options));
    std::optional<LargeOldReport> streamed;
    while (auto event = events.next()) {
        if (auto* result = event->result()) streamed = *result;
    }
    EXPECT_EQ(streamed, f.finder().find(tree));
    EXPECT_THROW(f.finder().scan((f.temp / "missing").string(), DiskScanner(options)), DiskScanError);
}

TEST(LargeOldFileFinder, DaysUnused) {
    const Date at = Date(std::chrono::hours(24 * 1000));
    // Only full days count: 47 hours 54 minutes is still 1, and 48 hours is 2. A last use in the
    // future gives 0, not a negative number, and no date gives no count.
    const std::pair<std::optional<Date>, std::optional<std::int64_t>> rows[] = {
        {std::nullopt, std::nullopt},
        {at - std::chrono::hours(36), 1},
        {at - std::chrono::minutes(47 * 60 + 54), 1},
        {at + std::chrono::hours(12), 0},
        {at - std::chrono::hours(48), 2},
    };
    for (const auto& [lastUsed, days] : rows) {
        ClutterFile file;
        file.lastUsedDate = lastUsed;
        EXPECT_EQ(file.daysUnused(at), days);
    }
}
