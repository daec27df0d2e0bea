/*
 * Tests the file hasher on real files in a temporary folder: the digests it gives, the bytes it
 * reads for them, the files it refuses and the traces its reads leave behind. The helpers build
 * content, take a file's identity with stat, and set up or inspect the page cache. Expected edge
 * and match fingerprints come from the hasher's own hashes, and the full hash is pinned to known
 * SHA-256 digests in a test of its own, so look at that one first when several fail. One hasher
 * object serves many calls within a test, so state left over from one call would show in the next.
 */
#include "DaziruClutter/FileHasher.h"
#include "DaziruPlatform/EventStream.h"
#include "tests/Support/ChildProcess.h"
#include "tests/Support/TempDir.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>

using namespace daziru::clutter;
using daziru::test::TempDir;
namespace fs = std::filesystem;

namespace {

constexpr const char* kEmptySha256 = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";

std::string patternBytes(std::size_t size) {
    std::string bytes(size, '\0');
    // Without the i / 251 term the bytes would repeat every 256, and a read at an offset wrong by
    // 256 would go unnoticed. With it, byte 0 is 0, byte 1 is 7 and byte 251 is (1757 + 1) & 0xFF
    // = 222.
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    return bytes;
}

// Lays the length out lowest byte first whatever the machine's own byte order: 100 becomes 0x64
// followed by seven zero bytes. This is the form in which the edge fingerprint takes in the
// length.
std::string littleEndian(std::int64_t value) {
    std::string bytes(8, '\0');
    for (int i = 0; i < 8; ++i) bytes[i] = static_cast<char>((static_cast<std::uint64_t>(value) >> (8 * i)) & 0xFF);
    return bytes;
}

// Device, inode and size together say which file was listed and how long it was. A rename over the
// path changes the inode, and an append changes the size. The path must exist, since the result of
// stat is not checked and a failure would leave zeros.
FileIdentity identity(const fs::path& path) {
    struct stat status {};
    ::stat(path.c_str(), &status);
    return FileIdentity{status.st_dev, status.st_ino, status.st_size};
}

} // namespace

TEST(FileHasher, FullHashIsPlainSha256) {
    TempDir temp;
    FileHasher hasher;
    auto empty = hasher.fullHash(temp.writeFile("empty").string());
    ASSERT_TRUE(empty);
    EXPECT_EQ(*empty, (FileFingerprint{kEmptySha256, 0}));
    auto abc = hasher.fullHash(temp.writeFile("abc", "abc").string());
    ASSERT_TRUE(abc);
    EXPECT_EQ(*abc, (FileFingerprint{"ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad", 3}));
}

// The edge fingerprint of a file equals the plain SHA-256 of the regions it should read followed
// by the length, which the full hash of a file holding exactly those bytes gives us.
TEST(FileHasher, EdgeRegionsAndLength) {
    TempDir temp;
    FileHasher hasher;
    constexpr std::int64_t sample = 8;
    struct Row {
        std::size_t size;
        std::string expectedRegions; // offsets into the pattern
        std::int64_t bytesRead;
    };
    std::string bytes = patternBytes(100);
    // The sizes sit around the limits of an 8-byte sample. Between 8 and 16 bytes the two samples
    // would overlap, yet each byte may count only once: 9 bytes give 9 read, not 16. At 100 bytes
    // the regions are 0 to 7 and 92 to 99, and the middle is left out.
    const Row rows[] = {
        {0, "", 0},
        {8, bytes.substr(0, 8), 8},    // exactly one sample: one region
        {9, bytes.substr(0, 9), 9},    // one byte more: a second region of 1 byte
        {12, bytes.substr(0, 12), 12}, // one and a half samples: read once, in order
        {16, bytes.substr(0, 16), 16},
        {100, bytes.substr(0, 8) + bytes.substr(92, 8), 16}, // first and last sample
    };
    for (const Row& row : rows) {
        std::string name = "f" + std::to_string(row.size);
        fs::path file = temp.writeFile(name, bytes.substr(0, row.size));
        auto edge = hasher.edgeHash(file.string(), static_cast<std::int64_t>(row.size), sample);
        ASSERT_TRUE(edge) << row.size;
        auto reference =
            hasher.fullHash(temp.writeFile(name + ".ref", row.expectedRegions + littleEndian(row.size)).string());
        ASSERT_TRUE(reference);
        EXPECT_EQ(edge->hash, reference->hash) << row.size;
        EXPECT_EQ(edge->bytesRead, row.bytesRead) << row.size;
    }
    // Reuses f0, the empty file written by the first row above. The full hash digests nothing at
    // all, while the edge hash digests eight zero bytes for the length, so the two must differ.
    auto empty = hasher.fullHash(temp.writeFile("e").string());
    auto emptyEdge = hasher.edgeHash((temp / "f0").string(), 0, sample);
    EXPECT_NE(empty->hash, emptyEdge->hash) << "the edge fingerprint also digests the length";
}

TEST(FileHasher, MiddleChangeIsSeenOnlyByTheFullHash) {
    TempDir temp;
    // The 5 extra bytes keep the length from being a multiple of the read size, so the full hash
    // also has to deal with a short last piece.
    std::string bytes = patternBytes(3 * FileHasher::kFullReadSize + 5);
    fs::path first = temp.writeFile("first", bytes);
    // Flips one bit in the middle and leaves the length alone. The edge hash takes in the length
    // too, so a change of size would tell the files apart and spoil the comparison below.
    bytes[bytes.size() / 2] ^= 1;
    fs::path second = temp.writeFile("second", bytes);
    FileHasher hasher;
    auto size = static_cast<std::int64_t>(bytes.size());
    auto edgeA = hasher.edgeHash(first.string(), size, 65536, identity(first));
    auto edgeB = hasher.edgeHash(second.string(), size, 65536, identity(second));
    ASSERT_TRUE(edgeA && edgeB);
    EXPECT_EQ(edgeA->hash, edgeB->hash);
    EXPECT_EQ(edgeA->bytesRead, 2 * 65536);
    auto fullA = hasher.fullHash(first.string(), {}, identity(first));
    auto fullB = hasher.fullHash(second.string(), {}, identity(second));
    ASSERT_TRUE(fullA && fullB);
    EXPECT_NE(fullA->hash, fullB->hash);
    EXPECT_EQ(fullA->bytesRead, size);
}

// The quick values see what the SHA-256 fingerprints see: edges (short files whole) and the whole
// content; files of one length are told apart by them.
TEST(FileHasher, QuickValuesCoverWhatTheyRead) {
    TempDir temp;
    constexpr std::int64_t sample = 4096;
    std::string bytes = patternBytes(3 * sample);
    struct Row {
        const char* what;
        std::size_t size;
        std::size_t changedAt;
        bool edgeSees;
        std::int64_t edgeRead;
    };
    // With a sample of 4096, the short file has 8192 bytes and its change at 4096 is the first
    // byte of the second sample. The long one has 12288 bytes: offset 12287 is its last byte, and
    // offset 4101 falls between the samples, which cover 0 to 4095 and 8192 to 12287.
    const Row rows[] = {
        {"short: read whole", 2 * sample, sample, true, 2 * sample},
        {"long: the end", 3 * sample, 3 * sample - 1, true, 2 * sample},
        {"long: the middle", 3 * sample, sample + 5, false, 2 * sample},
    };
    FileHasher hasher;
    for (const Row& row : rows) {
        std::string changed = bytes.substr(0, row.size);
        fs::path first = temp.writeFile(std::string(row.what) + "1", changed);
        changed[row.changedAt] ^= 1;
        fs::path second = temp.writeFile(std::string(row.what) + "2", changed);
        auto size = static_cast<std::int64_t>(row.size);
        auto edgeA = hasher.quickEdgeHash(first.string(), size, sample, identity(first));
        auto edgeB = hasher.quickEdgeHash(second.string(), size, sample, identity(second));
        ASSERT_TRUE(edgeA && edgeB) << row.what;
        EXPECT_EQ(edgeA->digest != edgeB->digest, row.edgeSees) << row.what;
        EXPECT_EQ(edgeA->bytesRead, row.edgeRead) << row.what;
        auto fullA = hasher.quickFullHash(first.string(), {}, identity(first));
        auto fullB = hasher.quickFullHash(second.string(), {}, identity(second));
        ASSERT_TRUE(fullA && fullB) << row.what;
        EXPECT_NE(fullA->digest, fullB->digest) << row.what;
        EXPECT_EQ(fullA->bytesRead, size) << row.what;
        // The identity only guards which file is read and is not part of the digest, so leaving it
        // out must give the same value.
        EXPECT_EQ(hasher.quickFullHash(first.string())->digest, fullA->digest) << row.what;
    }
    EXPECT_EQ(hasher.quickEdgeHash((temp / "missing").string(), 1, sample).error(), ENOENT);
}

// Byte-for-byte matching splits a list into sets of equal content, whatever its order, and names
// each set with the fingerprint the finder reports for it.
TEST(FileHasher, MatchContentSplitsByBytes) {
    TempDir temp;
    constexpr std::int64_t sample = 4096;
    FileHasher hasher;
    // The sizes fall on either side of two samples, 8192 bytes. At 3000 bytes the edges cover the
    // whole file and the set is named by the edge hash; the larger size is named by the full hash.
    for (std::size_t size : {std::size_t(3000), std::size_t(2 * FileHasher::kFullReadSize + 3)}) {
        std::string a = patternBytes(size);
        std::string b = a;
        b[size / 2] ^= 1;
        std::string tag = std::to_string(size);
        // The equal files are interleaved on purpose, so grouping neighbours would not be enough.
        // By index, b is at 0 and 3, a at 1, 2 and 5, and c at 4 has no partner.
        std::vector<fs::path> paths = {temp.writeFile(tag + "b1", b),
                                       temp.writeFile(tag + "a1", a),
                                       temp.writeFile(tag + "a2", a),
                                       temp.writeFile(tag + "b2", b),
                                       temp.writeFile(tag + "c", std::string(size, 'c')),
                                       temp.writeFile(tag + "a3", a)};
        std::vector<ContentFile> files;
        for (const fs::path& path : paths) files.push_back({path.string(), identity(path)});
        // A file that does not exist has no identity of its own, so it borrows one. It must drop
        // out without spoiling the sets of the other files.
        files.push_back({(temp / "missing").string(), identity(paths[0])});
        std::int64_t bytesRead = 0;
        auto matches = hasher.matchContent(files, std::int64_t(size), sample, {}, bytesRead);
        // Only sets with at least two members come back, so neither c nor the missing file forms
        // one. The sets follow their lowest index, and members refer to positions in the input
        // list.
        ASSERT_EQ(matches.size(), 2u) << size;
        EXPECT_EQ(matches[0].members, (std::vector<std::size_t>{0, 3})) << size;
        EXPECT_EQ(matches[1].members, (std::vector<std::size_t>{1, 2, 5})) << size;
        // Picks the fingerprint by the same size rule the matching must follow. Up to two samples
        // the edge hash has already seen every byte, so no full hash is needed to name the set.
        auto expected = [&](const fs::path& path) {
            return std::int64_t(size) > 2 * sample ? hasher.fullHash(path.string())->hash
                                                   : hasher.edgeHash(path.string(), std::int64_t(size), sample)->hash;
        };
        EXPECT_EQ(matches[0].fingerprint, expected(paths[0])) << size;
        EXPECT_EQ(matches[1].fingerprint, expected(paths[1])) << size;
        // This is a lower bound: the six files that exist must each be counted in full, and
        // reading some parts twice is allowed.
        EXPECT_GE(bytesRead, std::int64_t(6 * size)) << size;
    }
}

TEST(FileHasher, RefusesLinksOtherFilesAndWhatChanged) {
    TempDir temp;
    fs::path file = temp.writeFile("file", "content");
    fs::create_symlink(file, temp / "link");
    temp.makeDir("folder");
    FileIdentity listed = identity(file);
    FileHasher hasher;

    // Each refusal has its own errno: a link is not followed even though its target is a good
    // file, and a folder is reported as EINVAL, not as missing.
    EXPECT_EQ(hasher.fullHash((temp / "link").string()).error(), ELOOP);
    EXPECT_EQ(hasher.edgeHash((temp / "link").string(), 7, 4).error(), ELOOP);
    EXPECT_EQ(hasher.fullHash((temp / "missing").string()).error(), ENOENT);
    EXPECT_EQ(hasher.fullHash((temp / "folder").string()).error(), EINVAL);

    // Device and inode still match; only the size differs, 8 instead of the real 7. The size
    // argument is raised along with it so that the two agree with each other and only the file on
    // disk disagrees.
    FileIdentity longer = listed;
    longer.size += 1;
    EXPECT_EQ(hasher.edgeHash(file.string(), longer.size, 4, longer).error(), ESTALE) << "length changed since listing";
    // The new file is created while the old one still exists, so the two cannot share an inode
    // number. Deleting the old file first could let the system reuse its number, and the
    // replacement might then look like the listed file.
    fs::path other = temp.writeFile("other", "content");
    fs::rename(other, file); // same content, but another file now
    EXPECT_EQ(hasher.fullHash(file.string(), {}, listed).error(), ESTALE);
    EXPECT_TRUE(hasher.fullHash(file.string(), {}, identity(file)));
}

TEST(FileHasher, ReadingKeepsTheAccessTime) {
    TempDir temp;
    fs::path file = temp.writeFile("old", patternBytes(200000));
    ::chmod(file.c_str(), 0644);
    // Access long ago, after the modification: a plain read would move it on relatime mounts too.
    const struct timespec times[2] = {{1'000'000'000, 0}, {900'000'000, 0}};
    // The first entry is the access time and the second the modification time. An access time this
    // old lies more than a day back, which is when relatime updates it on a read. If setting it
    // failed, the check below would prove nothing, hence the assertion.
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
    auto accessTime = [&] {
        struct stat status {};
        ::stat(file.c_str(), &status);
        return status.st_atim.tv_sec;
    };
    FileHasher hasher;
    ASSERT_TRUE(hasher.fullHash(file.string()));
    ASSERT_TRUE(hasher.edgeHash(file.string(), 200000, 4096));
    EXPECT_EQ(accessTime(), 1'000'000'000);

    // Another user's file: the system refuses to keep the access time, the hash still works.
    fs::permissions(temp.path(), fs::perms::others_exec, fs::perm_options::add);
    // The user is switched in a child process so the tests that follow keep their own. The file's
    // 0644 mode and the execute bit just added to the folder let the other user reach it. An empty
    // string means success, so a failed switch and a failed hash both appear in the comparison
    // below.
    std::string failure = daziru::test::runInChild([&]() -> std::string {
        if (auto error = daziru::test::becomeNobody(); !error.empty()) return error;
        FileHasher childHasher;
        auto hash = childHasher.fullHash(file.string());
        return hash ? std::string() : "hash failed: " + std::to_string(hash.error());
    });
    EXPECT_EQ(failure, "");
}

TEST(FileHasher, FullHashStops) {
    TempDir temp;
    fs::path file = temp.writeFile("file", "content");
    std::stop_source stop;
    // Stop is requested before hashing begins, so even a 7-byte file must be checked for it at
    // least once. Stopping is reported by an exception, unlike the errno values that file errors
    // return.
    stop.request_stop();
    FileHasher hasher;
    EXPECT_THROW(hasher.fullHash(file.string(), stop.get_token()), daziru::platform::CancellationError);
    EXPECT_TRUE(hasher.fullHash(file.string())) << "the hasher is usable after a stop";
}

namespace {

// Per page of the file, whether it is in the page cache now.
std::vector<bool> residentPages(const fs::path& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat status {};
    ::fstat(fd, &status);
    const long page = ::sysconf(_SC_PAGESIZE);
    // Rounds up so a partly filled last page gets an entry: 200000 bytes in pages of 4096 give 49.
    // The file must not be empty, because mmap refuses a length of 0.
    std::vector<unsigned char> raw(static_cast<std::size_t>((status.st_size + page - 1) / page));
    // Mapping the file and asking mincore does not load its pages. Reading the file to find out
    // would change the very state being measured.
    void* mapped = ::mmap(nullptr, static_cast<std::size_t>(status.st_size), PROT_READ, MAP_SHARED, fd, 0);
    ::mincore(mapped, static_cast<std::size_t>(status.st_size), raw.data());
    ::munmap(mapped, static_cast<std::size_t>(status.st_size));
    ::close(fd);
    std::vector<bool> pages;
    // Only the lowest bit of each byte says whether the page is resident; the other bits are
    // reserved and must be masked out.
    for (unsigned char entry : raw) pages.push_back(entry & 1);
    return pages;
}

// Leaves the file with only its first quarter cached, as a user's program that read it would.
void cacheFirstQuarterOnly(const fs::path& path, long page) {
    // The order of calls matters. Dirty pages are not dropped by POSIX_FADV_DONTNEED, so the
    // freshly written data goes to disk first. Read-ahead is turned off before the read, or the
    // kernel could cache pages beyond the ones asked for.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ::fdatasync(fd);
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    // Read without read-ahead.
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_RANDOM);
    // Sixteen pages are a quarter only of the 64-page file this test uses; a file of another
    // length would need another count.
    std::string head(std::size_t(16 * page), '\0');
    EXPECT_EQ(::pread(fd, head.data(), head.size(), 0), ssize_t(head.size()));
    ::close(fd);
}

void dropAll(const fs::path& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ::fdatasync(fd);
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    ::close(fd);
}

} // namespace

// Hashing gives back the pages it read into the cache and keeps those that were there before.
// Giving back is advice the kernel may pass over for a page it holds at that moment (reclaim,
// a busy machine), so each way of reading starts from the same state and gets a second try.
TEST(FileHasher, LeavesThePageCacheAsItFoundIt) {
    TempDir temp;
    const long page = ::sysconf(_SC_PAGESIZE);
    fs::path file = temp.writeFile("file", patternBytes(std::size_t(64 * page)));
    fs::path copy = temp.writeFile("copy", patternBytes(std::size_t(64 * page)));
    dropAll(copy);
    cacheFirstQuarterOnly(file, page);
    const std::vector<bool> before = residentPages(file);
    // Page 63 is the last one and was never read after the drop. If it is still resident, as on
    // tmpfs, dropping pages has no effect here and the test could not tell a tidy read from an
    // untidy one.
    if (before[63]) GTEST_SKIP() << "this file system keeps every page cached";
    ASSERT_TRUE(before[0] && before[15]);

    FileHasher hasher;
    // Each entry returns whether the read succeeded, and the loop checks the cache afterwards.
    // Edges of 2 pages cover pages 0 and 1, which are cached beforehand, and pages 62 and 63,
    // which are not, so one call has to treat both kinds correctly.
    const struct {
        const char* name;
        std::function<bool()> read;
    } reads[] = {
        {"edge", [&] { return bool(hasher.edgeHash(file.string(), 64 * page, 2 * page)); }},
        {"full", [&] { return bool(hasher.fullHash(file.string())); }},
        {"quick edge", [&] { return bool(hasher.quickEdgeHash(file.string(), 64 * page, 2 * page)); }},
        {"quick full", [&] { return bool(hasher.quickFullHash(file.string())); }},
        // Covered by the two edges: read whole in one go, partly cached or not at all.
        {"quick edge, whole", [&] { return bool(hasher.quickEdgeHash(file.string(), 64 * page, 32 * page)); }},
        {"quick edge, whole, uncached",
         [&] { return bool(hasher.quickEdgeHash(copy.string(), 64 * page, 32 * page)); }},
        {"match",
         [&] {
             std::int64_t bytesRead = 0;
             return hasher
                        .matchContent({{file.string(), identity(file)}, {copy.string(), identity(copy)}}, 64 * page,
                                      2 * page, {}, bytesRead)
                        .size() == 1u;
         }},
    };
    for (const auto& read : reads) {
        bool same = false;
        // Stops at the first attempt that leaves the cache as expected and gives up after three.
        // Both files are reset each time, because pages left by a failed attempt would otherwise
        // count against the next one.
        for (int attempt = 0; attempt < 3 && !same; ++attempt) {
            dropAll(copy);
            cacheFirstQuarterOnly(file, page);
            ASSERT_TRUE(read.read()) << read.name;
            // Page 10 stands in for the whole copy, which starts out uncached. It lies outside the
            // 2-page edges, so it is loaded only when the content is read beyond them.
            same = residentPages(file) == before && !residentPages(copy)[10];
        }
        EXPECT_TRUE(same) << read.name << ": the file's cached pages changed, or the copy's";
    }

    // A small file the user's program has cached whole stays cached.
    fs::path warm = temp.writeFile("warm", patternBytes(std::size_t(8 * page)));
    {
        std::string all(std::size_t(8 * page), '\0');
        int fd = ::open(warm.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_EQ(::pread(fd, all.data(), all.size(), 0), ssize_t(all.size()));
        ::close(fd);
    }
    // A sample of 32 pages is larger than the 8-page file, so the file is read whole as one
    // region. All its pages were resident before, so none may be given back.
    ASSERT_TRUE(hasher.quickEdgeHash(warm.string(), 8 * page, 32 * page));
    EXPECT_EQ(residentPages(warm), std::vector<bool>(8, true));
}
