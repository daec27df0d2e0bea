/*
 * Checks that files with equal content are grouped, that differing files are kept apart, and that
 * the right member of a group is suggested to stay. A search narrows candidates by size, then by a
 * sample of both edges, then by whole content and a direct comparison; progress reports expose
 * each phase, and one test uses them to change files between passes. The keeper tests hand made-up
 * candidates straight to the grouping step, so they need no files on disk. Other tests scan a
 * temporary directory first and pass the resulting tree to the finder.
 */
#include "DaziruClutter/DiskScanner.h"
#include "DaziruClutter/DuplicateFinder.h"
#include "DaziruClutter/FileHasher.h"
#include "DaziruPlatform/EventStream.h"
#include "tests/Support/TempDir.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>

using namespace daziru::clutter;
using daziru::test::TempDir;
using Phase = DuplicateProgress::Phase;
namespace fs = std::filesystem;

namespace {

// Bytes sampled at each end of a file. Files of up to 2 * 4096 = 8192 bytes are covered whole by
// their two edges, so many sizes below are chosen on either side of that limit.
constexpr std::int64_t kEdge = 4096;

// Gives the same bytes for the same size and seed. The i * 13 term alone would repeat after 256
// bytes; i / 509 shifts it slowly so that distant stretches differ. With seed 1, byte 0 is 1 and
// byte 509 is 219. Two seeds from 0 to 255 that differ give different bytes at each position.
std::string pattern(std::size_t size, char seed = 0) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 13 + i / 509 + seed) & 0xFF);
    return bytes;
}

DiskTree scan(const TempDir& temp) {
    DiskScanOptions options(false, true, {}, DirectoryReaderKind::bulkAttributes, 2, {});
    return DiskScanner(options).scan(temp.str());
}

// The temporary directory doubles as the home folder, so "Documents" and "Downloads" directly
// inside it get their location ranks.
DuplicateFinder finderFor(const TempDir& temp, std::int64_t minimumSize, std::vector<std::string> excluded = {}) {
    return DuplicateFinder(DuplicateOptions(minimumSize, kEdge, std::move(excluded), 3, temp.str()));
}

// Keeps the order of groups and members, so the suggested keeper stays first in each list.
// fs::relative resolves symbolic links, so a member that is a link would appear under its target's
// name.
std::vector<std::vector<std::string>> memberNames(const std::vector<DuplicateGroup>& groups, const TempDir& temp) {
    std::vector<std::vector<std::string>> names;
    for (const DuplicateGroup& group : groups) {
        std::vector<std::string> members;
        for (const DuplicateFile& file : group.files) members.push_back(fs::relative(file.path, temp.path()).string());
        names.push_back(members);
    }
    return names;
}

using Names = std::vector<std::vector<std::string>>;

// The callback holds a pointer to this object, so the recorder must outlive the search. Reports
// are added under the lock because workers may send them, but they are read without it, so read
// them only after the search has returned.
struct Recorder {
    std::mutex mutex;
    std::vector<DuplicateProgress> reports;
    DuplicateFinder::ProgressCallback callback() {
        return [this](const DuplicateProgress& progress) {
            std::lock_guard lock(mutex);
            reports.push_back(progress);
        };
    }
    // Returns all the reports of a phase in the order they arrived; the caller takes back() for
    // the final one.
    std::vector<DuplicateProgress> last(Phase phase) {
        std::vector<DuplicateProgress> matching;
        for (const auto& report : reports) {
            if (report.phase == phase) matching.push_back(report);
        }
        return matching;
    }
};

// A candidate of ten bytes whose identity comes from its path, created at `created`.
DuplicateFinder::Candidate candidate(std::string path, std::optional<DuplicateFinder::Date> created) {
    // Different paths get different identities, so they count as separate physical files and not
    // as hard links to one. The hash must be taken before the path is moved from in the next
    // statement.
    const std::size_t identity = std::hash<std::string>()(path);
    return DuplicateFinder::Candidate{std::move(path), 10, 10, {1, identity}, created, std::nullopt};
}

} // namespace

TEST(DuplicateFinder, GroupsBySizeEdgeAndFullHash) {
    TempDir temp;
    std::string report = pattern(20000, 1);
    std::string big = pattern(30000, 2);
    std::string oddBig = big;
    // The edges of this 30,000-byte file are bytes 0 to 4095 and 25,904 to 29,999, so sampling
    // cannot tell it from the others and only reading it whole can.
    oddBig[15000] ^= 1; // same edges, different middle
    std::string small = pattern(6000, 3);
    temp.writeFile("Documents/report.pdf", report);
    fs::create_hard_link(temp / "Documents/report.pdf", temp / "Documents/report-link.pdf");
    temp.writeFile("Downloads/report copy.pdf", report);
    temp.writeFile("big/x1", big);
    temp.writeFile("big/x2", big);
    temp.writeFile("big/x3", oddBig);
    temp.writeFile("Library/x4", big); // excluded
    temp.writeFile("small/s1", pattern(5000, 4));
    std::string almost = pattern(5000, 4);
    almost.back() ^= 1;
    temp.writeFile("small/s2", almost); // at most two edges long and different: never read whole
    temp.writeFile("small/t1", small);
    temp.writeFile("small/t2", small);
    temp.writeFile("LibraryOld/t3", small); // only shares the excluded folder's first letters
    temp.writeFile("tiny/a", "same");
    temp.writeFile("tiny/b", "same"); // below the minimum size

    Recorder recorder;
    // The excluded folder is given with a trailing slash. It has to cover Library/x4 but leave
    // LibraryOld/t3 in the search.
    auto groups = finderFor(temp, 1000, {(temp / "Library/").string()}).find(scan(temp), {}, recorder.callback());

    // Expected order by what removal would free: the big pair 30,000 bytes, the report pair
    // 20,000, and the small group 2 * 6,000 = 12,000.
    ASSERT_EQ(groups.size(), 3u);
    // Either of the two hard-linked names may stand for the file, depending on which the scan met
    // first, so only the common beginning is checked.
    std::vector<std::string> reportGroup = memberNames(groups, temp)[1];
    EXPECT_THAT(reportGroup,
                ::testing::ElementsAre(::testing::StartsWith("Documents/report"), "Downloads/report copy.pdf"))
        << "hard links to one file count once";
    EXPECT_EQ(memberNames(groups, temp)[0], (std::vector<std::string>{"big/x1", "big/x2"}));
    EXPECT_EQ(memberNames(groups, temp)[2], (std::vector<std::string>{"small/t1", "small/t2", "LibraryOld/t3"}));
    for (std::size_t i = 1; i < groups.size(); ++i) {
        EXPECT_GE(groups[i - 1].reclaimableSize(), groups[i].reclaimableSize()) << "largest reclaimable first";
    }

    FileHasher hasher;
    // The reported fingerprint depends on length: a whole-content hash for files longer than two
    // edges, the edge hash for shorter ones. Both are worked out again here with an independent
    // hasher.
    EXPECT_EQ(groups[0].contentHash, hasher.fullHash((temp / "big/x1").string())->hash);
    EXPECT_EQ(groups[2].contentHash, hasher.edgeHash((temp / "small/t1").string(), 6000, kEdge)->hash)
        << "short files are covered whole by their edges";
    EXPECT_EQ(groups[0].fileSize, 30000);
    EXPECT_EQ(groups[1].keepReasons.front(), KeepReason::preferredLocation);
    EXPECT_EQ(groups[1].suggestedRemovals, (std::vector<std::string>{(temp / "Downloads/report copy.pdf").string()}));

    ASSERT_FALSE(recorder.reports.empty());
    // Ten candidates remain from the fourteen files and one extra link: the link, the excluded x4
    // and the two tiny files are gone before anything is read.
    EXPECT_EQ(recorder.reports.front(), (DuplicateProgress{Phase::sizing, 10, 10, 0}));
    auto sampling = recorder.last(Phase::sampling);
    ASSERT_EQ(sampling.size(), 8u) << "the short pair s1, s2 is compared directly, without sampling";
    EXPECT_EQ(sampling.back().filesDone, 8);
    // Two reports and three big files at 8,192 bytes each, plus three small files read whole at
    // 6,000: 16,384 + 24,576 + 18,000 = 58,960 bytes.
    EXPECT_EQ(sampling.back().bytesHashed, 2 * 2 * kEdge + 3 * 2 * kEdge + 3 * 6000);
    auto hashing = recorder.last(Phase::hashing);
    ASSERT_EQ(hashing.size(), 3u + 4u) << "the three long files that still match, then each group compared";
    // Twelve reads: the three big files hashed whole, then 2 + 2 + 2 + 3 files compared. Bytes
    // start again from zero in this phase and add up to 90,000 + 10,000 + 60,000 + 40,000 + 18,000
    // = 218,000.
    EXPECT_EQ(hashing.back(),
              (DuplicateProgress{Phase::hashing, 12, 12, 3 * 30000 + 2 * 5000 + 2 * 30000 + 2 * 20000 + 3 * 6000}))
        << "each file read once more at most; the short pair that differs only once in all";
}

TEST(DuplicateFinder, FileListsCountEachPhysicalFileOnce) {
    TempDir temp;
    std::string content = pattern(10000);
    fs::path file = temp.writeFile("a", content);
    fs::create_hard_link(file, temp / "a-link");
    fs::create_symlink(file, temp / "a-symlink");
    auto finder = finderFor(temp, 1);
    // The same path twice, a hard link and a symbolic link all lead to one file on disk. Reporting
    // them as copies would suggest a removal that frees no space, or one that deletes the only
    // content.
    EXPECT_TRUE(finder
                    .find(std::vector<std::string>{file.string(), file.string(), (temp / "a-link").string(),
                                                   (temp / "a-symlink").string()})
                    .empty());
    fs::path copy = temp.writeFile("b", content);
    // A real second file makes a group, and of the two names for the first file the one listed
    // earlier is used.
    auto groups = finder.find(std::vector<std::string>{file.string(), (temp / "a-link").string(), copy.string()});
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(memberNames(groups, temp)[0], (std::vector<std::string>{"a", "b"}));
}

// Files that change between the passes must not be reported as copies of what they were.
TEST(DuplicateFinder, FilesChangedOrReplacedBetweenPassesDropOut) {
    TempDir temp;
    // Exactly 8,192 bytes, the longest content that the two edges cover whole. One more byte,
    // added below, leaves a gap between the edges and the real length.
    std::string twoEdges = pattern(2 * kEdge, 1);
    temp.writeFile("a1", twoEdges);
    temp.writeFile("a2", twoEdges);
    for (const char* name : {"b1", "b2"}) temp.writeFile(name, pattern(20000, 2));
    for (const char* name : {"c1", "c2"}) temp.writeFile(name, pattern(20001, 3));
    // Three files instead of two, so that a true pair is left after the third is swapped and the
    // test can tell "dropped out" from "group lost". The b, c and d sets have different lengths to
    // keep them in separate size groups.
    for (const char* name : {"d1", "d2", "d3"}) temp.writeFile(name, pattern(20002, 4));
    // Taken before the changes, so the tree still holds the old sizes and identities while the
    // disk moves on.
    DiskTree tree = scan(temp);

    bool sized = false;
    bool sampled = false;
    auto change = [&](const DuplicateProgress& progress) {
        // The sizing report arrives before content is read, so a2 grows after its size was
        // recorded but before it is compared.
        if (progress.phase == Phase::sizing && !sized) {
            sized = true;
            std::ofstream(temp / "a2", std::ios::app) << "x"; // grows past what the edges cover
        }
        // When all the files to be sampled are done, the swaps fall exactly between sampling and
        // the later reads. The flags make each change happen once, however many reports follow.
        if (progress.phase == Phase::sampling && progress.filesDone == progress.filesTotal && !sampled) {
            sampled = true;
            fs::remove(temp / "b2");
            // Opening b2 through the link would read b1 a second time and find a perfect match, so
            // identity has to be checked and not only content.
            fs::create_symlink(temp / "b1", temp / "b2"); // a link to its twin
            fs::create_hard_link(temp / "c1", temp / "c-tmp");
            // After the rename, c2 is a hard link to c1. The bytes are equal, but deleting one of
            // the names would free nothing.
            fs::rename(temp / "c-tmp", temp / "c2"); // the twin itself under the name
            fs::remove(temp / "d3");
            fs::create_symlink(temp / "d1", temp / "d3");
        }
    };
    auto groups = finderFor(temp, 1).find(tree, {}, change);
    ASSERT_TRUE(sized && sampled);
    EXPECT_EQ(memberNames(groups, temp), (Names{{"d1", "d2"}}));
}

// Many files of one length that differ only in their last byte, short and long, among real
// copies: only the copies group, whether one worker or several read them.
TEST(DuplicateFinder, SameLengthFilesDifferingAtTheEnd) {
    TempDir temp;
    struct Row {
        std::size_t size;
        int distinct;
    };
    // Sizes sit around the limits: a single byte that is also the last one, less than one edge,
    // exactly two edges (8,192), one byte more, and clearly longer. The distinct counts stay below
    // 256 because the last byte alone has to tell the files apart.
    const Row rows[] = {{1, 40}, {3000, 250}, {2 * kEdge, 40}, {2 * kEdge + 1, 40}, {20000, 60}};
    Names expected;
    for (const Row& row : rows) {
        std::string base = pattern(row.size, 7);
        for (int i = 0; i < row.distinct; ++i) {
            std::string bytes = base;
            bytes.back() = static_cast<char>(i);
            std::string name = std::to_string(row.size) + "/" + std::to_string(i % 9) + "/f" + std::to_string(i);
            temp.writeFile(name, bytes);
            // Picks i = 3, 10, 17 and so on for a real copy. Of 40 files that gives 6 pairs, of
            // 250 it gives 36 and of 60 it gives 9, each expected as a group of exactly two.
            if (i % 7 == 3) {
                temp.writeFile(std::to_string(row.size) + "/copies/f" + std::to_string(i), bytes);
                expected.push_back({name, std::to_string(row.size) + "/copies/f" + std::to_string(i)});
            }
        }
    }
    std::sort(expected.begin(), expected.end());
    DiskTree tree = scan(temp);
    // One worker and three must find the same groups; both runs use the same tree.
    for (int concurrency : {1, 3}) {
        DuplicateFinder finder(DuplicateOptions(1, kEdge, {}, concurrency, temp.str()));
        Names found = memberNames(finder.find(tree), temp);
        // Member order depends on the keeper choice and group order on the reclaimable size,
        // neither of which is tested here, so both sides are sorted before comparing.
        for (auto& group : found) std::sort(group.begin(), group.end()); // "copies" after the digits
        std::sort(found.begin(), found.end());
        EXPECT_EQ(found, expected) << concurrency << " workers";
    }
}

// Quick values only pick candidates: files whose values are made to collide but whose bytes
// differ are never grouped, while real copies among them still are, with their true fingerprint.
TEST(DuplicateFinder, CollidingQuickValuesAreComparedByteForByte) {
    // The forced value is static and affects the whole process. Clearing it in a destructor also
    // covers an early return from a failed ASSERT, which would otherwise leave later tests with
    // colliding values.
    struct Forced {
        Forced() { FileHasher::forceQuickDigest(QuickDigest{1, 2}); }
        ~Forced() { FileHasher::forceQuickDigest(std::nullopt); }
    };
    TempDir temp;
    // Three full reads and a last piece of 11 bytes. A difference at longSize - 1 is found only if
    // the short final piece is compared too.
    const std::size_t longSize = 3 * FileHasher::kFullReadSize + 11; // compared in several pieces
    struct Row {
        const char* what;
        std::size_t size;
        std::size_t changedAt; // where the second file differs from the first
        int copies;            // further exact copies of the first
    };
    // No two rows share a size, because the size names the folder and later finds the row's group
    // again. Rows without copies must produce no group at all.
    const Row rows[] = {
        {"a short pair differing at the end", 5000, 4999, 0},
        {"a short pair differing at the start", 5001, 0, 0},
        {"a long pair differing in the middle", 20000, 10000, 0},
        {"a long pair differing in the last piece", longSize, longSize - 1, 0},
        {"three long files, one differing in the middle", 20001, 10000, 1},
        {"a short file among copies", 6000, 3000, 2},
        {"a long file among copies, read in pieces", longSize + 1, FileHasher::kFullReadSize + 5, 1},
    };
    for (const Row& row : rows) {
        std::string bytes = pattern(row.size, static_cast<char>(row.size));
        std::string folder = std::to_string(row.size);
        temp.writeFile(folder + "/first", bytes);
        for (int copy = 0; copy < row.copies; ++copy) temp.writeFile(folder + "/copy" + std::to_string(copy), bytes);
        // Flips one bit after the exact copies were written, so "second" is the only file that
        // differs.
        bytes[row.changedAt] ^= 0x40;
        temp.writeFile(folder + "/second", bytes);
    }
    DiskTree tree = scan(temp);
    // Declared after the scan and kept to the end of the test, so both searches run with colliding
    // quick values.
    Forced forced;
    for (int concurrency : {1, 3}) {
        DuplicateFinder finder(DuplicateOptions(1, kEdge, {}, concurrency, temp.str()));
        std::vector<DuplicateGroup> groups = finder.find(tree);
        for (const Row& row : rows) {
            std::string folder = std::to_string(row.size);
            auto found = std::find_if(groups.begin(), groups.end(), [&](const DuplicateGroup& group) {
                return group.fileSize == std::int64_t(row.size);
            });
            if (row.copies == 0) {
                EXPECT_EQ(found, groups.end()) << row.what << ", " << concurrency << " workers";
                continue;
            }
            ASSERT_NE(found, groups.end()) << row.what;
            // With two copies the group holds three files: the first and its copies. The names are
            // then checked as well, because the right count alone could hide "second" standing in
            // for a copy.
            EXPECT_EQ(found->files.size(), std::size_t(row.copies) + 1) << row.what << ": the differing one left out";
            for (const DuplicateFile& file : found->files)
                EXPECT_EQ(fs::path(file.path).filename().string().find("second"), std::string::npos) << row.what;
            FileHasher hasher;
            std::string first = (temp / (folder + "/first")).string();
            // Forced values must not leak into the reported fingerprint. The 6,000-byte row is
            // checked against the edge hash, the 20,001-byte row against the whole-content hash.
            EXPECT_EQ(found->contentHash, std::int64_t(row.size) > 2 * kEdge
                                              ? hasher.fullHash(first)->hash
                                              : hasher.edgeHash(first, std::int64_t(row.size), kEdge)->hash)
                << row.what;
        }
    }
}

TEST(DuplicateFinder, KeeperOrderAndReasons) {
    using Date = DuplicateFinder::Date;
    const Date early = Date(std::chrono::seconds(1'000'000));
    const Date late = Date(std::chrono::seconds(2'000'000));
    // The candidates need not exist on disk. The home folder is what gives paths such as
    // /home/ann/Documents their rank.
    DuplicateFinder finder(DuplicateOptions(1, kEdge, {}, 4, "/home/ann"));
    struct Row {
        const char* what;
        std::vector<DuplicateFinder::Candidate> members;
        std::string keeper;
        std::vector<KeepReason> reasons;
    };
    using R = KeepReason;
    // A reason is listed only if it holds against all other members. In the last row Pictures ties
    // with Documents on rank, Desktop is older, and Desktop also has the shorter path, so no
    // single reason covers both and tieBreak is left.
    const Row rows[] = {
        {"Documents beats Downloads whatever the dates and lengths",
         {candidate("/home/ann/Downloads/a", early), candidate("/home/ann/Documents/longer/a", late)},
         "/home/ann/Documents/longer/a",
         {R::preferredLocation}},
        {"all equal but the path text",
         {candidate("/home/ann/x/b", early), candidate("/home/ann/x/a", early)},
         "/home/ann/x/a",
         {R::tieBreak}},
        {"older of one rank, longer path",
         {candidate("/home/ann/p/a", late), candidate("/home/ann/pp/a", early)},
         "/home/ann/pp/a",
         {R::olderCreationDate}},
        {"older and shorter",
         {candidate("/home/ann/pp/a", late), candidate("/home/ann/p/a", early)},
         "/home/ann/p/a",
         {R::olderCreationDate, R::shorterPath}},
        {"a missing creation date never wins over a real one",
         {candidate("/home/ann/a", std::nullopt), candidate("/home/ann/longer/a", late)},
         "/home/ann/longer/a",
         {R::olderCreationDate}},
        {"two of the best rank: not preferred over all",
         {candidate("/home/ann/Desktop/a", early), candidate("/home/ann/Pictures/a", late),
          candidate("/home/ann/Documents/a", late)},
         "/home/ann/Pictures/a",
         {R::tieBreak}},
    };
    for (const Row& row : rows) {
        DuplicateGroup group = finder.makeGroup("hash", row.members);
        EXPECT_EQ(group.suggestedKeep, row.keeper) << row.what;
        EXPECT_EQ(group.keepReasons, row.reasons) << row.what;
        EXPECT_EQ(group.files.front().path, row.keeper) << row.what;
        EXPECT_EQ(group.suggestedRemovals.size(), row.members.size() - 1) << row.what;
    }
    DuplicateGroup three = finder.makeGroup("hash", rows[5].members);
    // Removals follow the same ranking as the keeper: Documents, of the best rank, comes before
    // Desktop in spite of Desktop's older date. Removing two files of 10 bytes frees 20.
    EXPECT_EQ(three.suggestedRemovals, (std::vector<std::string>{"/home/ann/Documents/a", "/home/ann/Desktop/a"}));
    EXPECT_EQ(three.reclaimableSize(), 20);
    EXPECT_EQ(three.fileSize, 10);
}

TEST(DuplicateFinder, ANameThatSaysCopyLosesToTheNameWithoutIt) {
    using Date = DuplicateFinder::Date;
    const Date early = Date(std::chrono::seconds(1'000'000));
    const Date late = Date(std::chrono::seconds(2'000'000));
    DuplicateFinder finder(DuplicateOptions(1, kEdge, {}, 4, "/home/ann"));
    using R = KeepReason;
    struct Row {
        const char* copy; // created first (a backup restored, a folder copied with its dates)
        const char* original;
        std::vector<KeepReason> reasons;
    };
    // In each row the first path is the older one, so without the name rule the date would decide
    // for it. "Report - Copy (2)" against "Report - Copy" shows that marks are counted: two lose
    // to one.
    const Row rows[] = {
        {"/home/ann/Pictures/IMG_1000 (copy).jpg", "/home/ann/Pictures/Holiday/IMG_1000.jpg", {R::originalName}},
        {"/home/ann/Pictures/IMG_1000 (1).jpg", "/home/ann/Pictures/IMG_1000.jpg", {R::originalName, R::shorterPath}},
        {"/home/ann/a/Report - Copy.pdf", "/home/ann/a/Report.pdf", {R::originalName, R::shorterPath}},
        {"/home/ann/a/Report - Copy (2).pdf", "/home/ann/b/Report - Copy.pdf", {R::originalName, R::shorterPath}},
        {"/home/ann/a/Bericht - Kopie.pdf", "/home/ann/much/longer/folder/Bericht.pdf", {R::originalName}},
        {"/home/ann/a/Bild Kopie.jpg", "/home/ann/much/longer/folder/Bild.jpg", {R::originalName}},
        {"/home/ann/a/notes copy 2.txt", "/home/ann/much/longer/folder/notes.txt", {R::originalName}},
        {"/home/ann/a/IMG (another copy).jpg", "/home/ann/much/longer/folder/IMG.jpg", {R::originalName}},
        {"/home/ann/a/IMG (3rd copy).jpg", "/home/ann/much/longer/folder/IMG.jpg", {R::originalName}},
        {"/home/ann/a/Copy of plan.odt", "/home/ann/much/longer/folder/plan.odt", {R::originalName}},
        {"/home/ann/a/Kopie von Plan.odt", "/home/ann/much/longer/folder/Plan.odt", {R::originalName}},
        {"/home/ann/a/song (2).mp3", "/home/ann/longer/song (1).mp3", {R::olderCreationDate, R::shorterPath}},
    };
    for (const Row& row : rows) {
        // The first name gets the early date and the second the late one, so olderCreationDate can
        // appear among the reasons only when the first name wins.
        DuplicateGroup group = finder.makeGroup("hash", {candidate(row.copy, early), candidate(row.original, late)});
        // Equal marks ("(1)" against "(2)") tell nothing: the older one stays.
        const bool marksTell = std::string(row.copy).find("song") == std::string::npos;
        EXPECT_EQ(group.suggestedKeep, marksTell ? row.original : row.copy) << row.copy;
        EXPECT_EQ(group.keepReasons, row.reasons) << row.copy;
    }
    // A better place still comes first; names that merely differ say nothing.
    EXPECT_EQ(finder
                  .makeGroup("hash", {candidate("/home/ann/Documents/x (1).pdf", late),
                                      candidate("/home/ann/Downloads/x.pdf", early)})
                  .suggestedKeep,
              "/home/ann/Documents/x (1).pdf");
    // The mark counts only between names with the same root. "holiday" and "beach" are unrelated,
    // so "(1)" is ignored and the older file stays.
    EXPECT_EQ(finder
                  .makeGroup("hash", {candidate("/home/ann/a/holiday (1).jpg", early),
                                      candidate("/home/ann/a/beach.jpg", late)})
                  .suggestedKeep,
              "/home/ann/a/holiday (1).jpg");
    // Each row gives the name without its marks and the number of marks removed. A mark with
    // nothing in front of it is the name itself and stays, and the leading dot of ".bashrc" does
    // not start an extension.
    const std::pair<const char*, std::pair<const char*, int>> roots[] = {
        {"IMG_1000 (copy) (1).jpg", {"IMG_1000.jpg", 2}},
        {"IMG (12).jpeg", {"IMG.jpeg", 1}},
        {"Photocopy.jpg", {"Photocopy.jpg", 0}},
        {"(1).jpg", {"(1).jpg", 0}},
        {"copy.txt", {"copy.txt", 0}},
        {".bashrc (1)", {".bashrc", 1}},
    };
    for (const auto& [name, root] : roots) {
        EXPECT_EQ(DuplicateFinder::copyNameRoot(name), (std::pair<std::string, int>(root.first, root.second))) << name;
    }
}

// The names file managers give a copy in their translations (Windows Explorer "name - Copie",
// Finder "name copia 2", Nautilus and Nemo "name (copia)", "(otra copia)", "(3.ª copia)", older
// ones "Copie de name"): the copy is older, the original still stays.
TEST(DuplicateFinder, ATranslatedCopyNameLosesToTheNameWithoutIt) {
    using Date = DuplicateFinder::Date;
    const Date early = Date(std::chrono::seconds(1'000'000));
    const Date late = Date(std::chrono::seconds(2'000'000));
    DuplicateFinder finder(DuplicateOptions(1, kEdge, {}, 4, "/home/ann"));
    struct Row {
        const char* language;
        std::vector<std::string> copies; // each of them against the original
        std::string original;
    };
    // Names must compare equal whether an accent is part of the letter or a separate combining
    // character, or a copy would be missed depending on how the disk stores its name.
    const std::string nfdCopia = "foto (co\u0301pia).jpg"; // "ó" decomposed, as some disks keep names
    const std::string nfdCopy = "\u30E1\u30E2 - \u30B3\u30D2\u309A\u30FC.txt"; // "コピー" decomposed
    const Row rows[] = {
        {"German", {"Bericht (weitere Kopie).pdf", "Bericht (3. Kopie).pdf"}, "Bericht.pdf"},
        {"French",
         {"Rapport - Copie.txt", "Rapport - Copie (2).txt", "Rapport copie.txt", "Rapport copie 2.txt",
          "Rapport (copie).txt", "Rapport (autre copie).txt", "Rapport (3e copie).txt", "Copie de Rapport.txt"},
         "Rapport.txt"},
        {"Spanish",
         {"informe - copia.txt", "informe - copia (2).txt", "informe copia.txt", "informe (copia).txt",
          "informe (copia 2).txt", "informe (otra copia).txt", "informe (3.ª copia).txt", "informe (3ª copia).txt",
          "Copia de informe.txt"},
         "informe.txt"},
        {"Italian",
         {"relazione - Copia.txt", "relazione copia 2.txt", "relazione (copia).txt", "relazione (altra copia).txt",
          "relazione (3a copia).txt", "Copia di relazione.txt"},
         "relazione.txt"},
        {"Polish",
         {"raport - kopia.txt", "raport \u2014 kopia.txt", "raport \u2014 kopia (2).txt", "raport kopia.txt",
          "raport (kopia).txt", "raport (inna kopia).txt", "raport (3. kopia).txt"},
         "raport.txt"},
        {"Russian",
         {"отчёт (копия).txt", "отчёт — копия.txt", "отчёт — Копия (2).txt", "отчёт копия 2.txt",
          "отчёт (другая копия).txt", "отчёт (3-я копия).txt", "Копия отчёт.txt"},
         "отчёт.txt"},
        {"Japanese",
         {"メモ - コピー.txt", "メモ - コピー (2).txt", "メモ のコピー.txt", "メモ (コピー).txt",
          "メモ (別のコピー).txt", "メモ (3 番目のコピー).txt", nfdCopy},
         "メモ.txt"},
        {"Portuguese",
         {"foto (cópia).jpg", "foto (Cópia 2).jpg", "foto - Cópia.jpg", "foto - Copia.jpg", "foto cópia.jpg",
          "foto (outra cópia).jpg", "foto (3ª cópia).jpg", "Cópia de foto.jpg", nfdCopia},
         "foto.jpg"},
        {"Dutch", {"verslag (andere kopie).txt", "verslag (3e kopie).txt", "Kopie van verslag.txt"}, "verslag.txt"},
        {"Chinese",
         {"文档 - 副本.txt", "文档 - 副本 (2).txt", "文档 副本.txt", "文档 副本 2.txt", "文档 (副本).txt",
          "文档 (另一个副本).txt", "文档 (第 3 个副本).txt", "复件 文档.txt"},
         "文档.txt"},
    };
    for (const Row& row : rows) {
        for (const std::string& copy : row.copies) {
            // Only the root is compared, since the number of marks varies between the names in a
            // row: "Rapport copie" carries less than "Rapport - Copie (2)".
            EXPECT_EQ(DuplicateFinder::copyNameRoot(copy).first, row.original) << row.language << ": " << copy;
            // The copy is older and has the shorter path, so both of the weaker rules speak for
            // it. The original can win only through its name, which is why originalName has to be
            // the sole reason.
            DuplicateGroup group =
                finder.makeGroup("hash", {candidate("/home/ann/a/" + copy, early),
                                          candidate("/home/ann/much/longer/folder/" + row.original, late)});
            EXPECT_EQ(group.suggestedKeep, "/home/ann/much/longer/folder/" + row.original)
                << row.language << ": " << copy;
            EXPECT_EQ(group.keepReasons, std::vector<KeepReason>{KeepReason::originalName})
                << row.language << ": " << copy;
        }
    }
    // Words that merely contain a mark, or a mark with nothing before it, name no copy.
    for (const char* name : {"Kopiarka.txt", "copias.txt", "Photocopie.txt", "(copia).txt", "Copia de .txt", "副本.txt",
                             "co\u0301pia.txt", "informe (copia de).txt"}) {
        // "Copia de .txt" is the reverse case: a leading mark with no name after it. "(copia de)"
        // holds the words of a leading mark inside brackets, where they do not count.
        EXPECT_EQ(DuplicateFinder::copyNameRoot(name).second, 0) << name;
    }
}

// A copy made within the same second as its original: the tree keeps whole seconds, the keeper
// choice reads the rest.
TEST(DuplicateFinder, TheOriginalIsKeptOverACopyMadeInTheSameSecond) {
    TempDir temp;
    const std::string content = pattern(20000, 7);
    // The returned mask has to be checked because a file system without birth times leaves the
    // field unset, and the zero there would read as a real date. A failed call leaves the mask
    // zero and so also gives no value.
    auto birth = [](const fs::path& path) {
        struct statx status {};
        statx(AT_FDCWD, path.c_str(), 0, STATX_BTIME, &status);
        return std::optional<statx_timestamp>((status.stx_mask & STATX_BTIME) ? std::optional(status.stx_btime)
                                                                              : std::nullopt);
    };
    // Pairs of (original, copy): the copy's path is the shorter one, or its name says copy.
    const std::pair<const char*, const char*> pairs[] = {
        {"Pictures/Holiday/IMG_1000.jpg", "Pictures/IMG_1000 (copy).jpg"},
        {"Pictures/Holiday/IMG_2000.jpg", "Pictures/IMG_2000.jpg"},
    };
    // Has no end condition of its own: it ends when all the files share a second, when the file
    // system gives no birth times, or when the sixth try fails.
    for (int attempt = 0;; ++attempt) {
        // Start just after a second begins, so that 26 ms later is the same second.
        const auto now = std::chrono::system_clock::now().time_since_epoch();
        // Sleeps to the next full second plus 5 ms. At 0.700 s into a second that is 300 + 5 = 305
        // ms.
        std::this_thread::sleep_for(std::chrono::seconds(1) - (now % std::chrono::seconds(1)) +
                                    std::chrono::milliseconds(5));
        // Files left from an earlier try must go: writing over them would keep their old birth
        // times, and copy_file fails if its target exists. Removing a file that is not there is no
        // error.
        for (const auto& [original, copy] : pairs) {
            fs::remove(temp / original);
            fs::remove(temp / copy);
        }
        for (std::size_t i = 0; i < std::size(pairs); ++i) {
            // The added letter gives each pair its own content, so the result is two groups and
            // not one group of four.
            temp.writeFile(pairs[i].first, content + char('a' + i));
        }
        // File times advance in clock ticks of several milliseconds. The pause spans more than
        // one, so each original is strictly older than its copy.
        std::this_thread::sleep_for(std::chrono::milliseconds(26));
        for (std::size_t i = 0; i < std::size(pairs); ++i) {
            fs::copy_file(temp / pairs[i].first, temp / pairs[i].second);
        }
        // The first file written and the last one copied mark the ends of the span, so if these
        // two share a second, the files between them do as well.
        const auto first = birth(temp / pairs[0].first), last = birth(temp / pairs[1].second);
        if (!first) GTEST_SKIP() << "no birth times on this file system";
        if (first->tv_sec == last->tv_sec) break;
        ASSERT_LT(attempt, 5) << "could not make the files within one second";
    }
    auto groups = finderFor(temp, 1).find(scan(temp));
    ASSERT_EQ(groups.size(), std::size(pairs));
    for (const DuplicateGroup& group : groups) {
        const std::string keeper = fs::relative(group.suggestedKeep, temp.path()).string();
        // In the second pair the names are equal and the copy has the shorter path. If both dates
        // were cut to whole seconds, the copy would win there.
        EXPECT_NE(keeper.find("Holiday/"), std::string::npos) << keeper;
        EXPECT_TRUE(std::find(group.keepReasons.begin(), group.keepReasons.end(), KeepReason::olderCreationDate) !=
                    group.keepReasons.end())
            << keeper;
    }
}

TEST(DuplicateFinder, LocationRanks) {
    // A concurrency of 0 is raised to 1, since no worker would mean no progress, and the slash at
    // the end of the home folder must not disturb the ranks below.
    DuplicateFinder finder(DuplicateOptions(1, kEdge, {}, 0, "/home/ann/"));
    EXPECT_EQ(finder.options.concurrency, 1);
    // Rank 0 is best, 1 is any other place and 2 is worst. Folder names match whole, so
    // "Documentsx" gets 1, and ".." is resolved first, so the last path counts as Downloads
    // although it mentions Documents.
    const std::pair<const char*, int> rows[] = {
        {"/home/ann/Documents/a", 0},   {"/home/ann/Pictures", 0},
        {"/home/ann/Downloads/x/y", 2}, {"/home/ann/Desktop/a", 2},
        {"/home/ann/Documentsx/a", 1},  {"/home/ann/a", 1},
        {"/srv/Documents/a", 1},        {"/home/ann/./Documents/../Downloads/a", 2},
    };
    for (const auto& [path, rank] : rows) EXPECT_EQ(finder.locationRank(path), rank) << path;
}

TEST(DuplicateFinder, NothingToCompareAndStopping) {
    TempDir temp;
    Recorder recorder;
    EXPECT_TRUE(finderFor(temp, 1).find(std::vector<std::string>{}, {}, recorder.callback()).empty());
    // Even an empty search sends one sizing report with zero counts, so a listener sees that it
    // began.
    EXPECT_EQ(recorder.reports, (std::vector<DuplicateProgress>{{Phase::sizing, 0, 0, 0}}));

    for (const char* name : {"a", "b"}) temp.writeFile(name, pattern(20000));
    DiskTree tree = scan(temp);
    std::stop_source stop;
    stop.request_stop();
    EXPECT_THROW(finderFor(temp, 1).find(tree, stop.get_token()), daziru::platform::CancellationError);

    auto events = finderFor(temp, 1).events(tree);
    std::vector<Phase> phases;
    std::vector<DuplicateGroup> groups;
    // Reads until the stream ends. An event carries either progress or the result, and the groups
    // come from the result event.
    while (auto event = events.next()) {
        if (auto* progress = event->progressValue()) phases.push_back(progress->phase);
        if (auto* result = event->result()) groups = *result;
    }
    // Two sampling reports, one for each file, then a single hashing report for the pair. Three or
    // more long files that match would add a report for each whole-content hash, as in the first
    // test.
    EXPECT_EQ(phases, (std::vector<Phase>{Phase::sizing, Phase::sampling, Phase::sampling, Phase::hashing}))
        << "a pair is compared directly, without a whole-content value first";
    // The stream and the direct call must agree on the whole result, including the order and the
    // suggested keeper.
    EXPECT_EQ(groups, finderFor(temp, 1).find(tree));
}
