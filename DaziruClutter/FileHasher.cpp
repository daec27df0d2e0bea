#include "DaziruClutter/FileHasher.h"

#include "DaziruPlatform/AccessTimes.h"
#include "DaziruPlatform/EventStream.h"
#include "DaziruPlatform/FileSystem.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <unistd.h>
#include <xxhash.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <openssl/evp.h>
#include <string_view>
#include <vector>

namespace daziru::clutter {

namespace {

using platform::Expected;
using platform::FileDescriptor;
using platform::unexpected;

// What is read is given back to the cache in windows of this size, so a long file never fills it.
constexpr std::int64_t kDropWindow = 16 << 20;
constexpr std::size_t kBufferAlignment = 4096;

std::atomic<bool> quickForced{false};
QuickDigest forcedDigest;

struct AlignedFree {
    void operator()(unsigned char* buffer) const { std::free(buffer); }
};

// An aligned buffer that only ever grows.
struct Buffer {
    std::unique_ptr<unsigned char, AlignedFree> bytes;
    std::size_t size = 0;

    unsigned char* of(std::size_t wanted) {
        if (wanted > size) {
            std::size_t rounded = (wanted + kBufferAlignment - 1) / kBufferAlignment * kBufferAlignment;
            bytes.reset(static_cast<unsigned char*>(std::aligned_alloc(kBufferAlignment, rounded)));
            if (!bytes) {
                size = 0;
                throw std::bad_alloc();
            }
            size = rounded;
        }
        return bytes.get();
    }
};

// Errors the C library reports with numbers it does not define become EIO.
int posixError(int number) { return number > 0 ? number : EIO; }

// The last folder a file was opened in, held open so the next file beside it is opened by name.
struct Folder {
    std::string path;
    FileDescriptor fd;
};

// Read-only, never through a final link, without blocking on a fifo put in the file's place, and
// without touching the access time where the system lets us (it refuses that for files of other
// users unless we hold the right to change their owner; those wait until the scan has its dates).
Expected<FileDescriptor, int> openForReading(const std::string& path, Folder& folder) {
    constexpr int kFlags = O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK;
    int directory = AT_FDCWD;
    const char* name = path.c_str();
    std::size_t slash = path.rfind('/');
    if (slash != std::string::npos && slash > 0 && slash + 1 < path.size()) {
        std::string_view parent(path.data(), slash);
        if (!folder.fd || folder.path != parent) {
            folder.path.assign(parent);
            folder.fd.reset(::open(folder.path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        }
        if (folder.fd) {
            directory = folder.fd.get();
            name += slash + 1;
        }
    }
    int fd = platform::openKeepingAccessTime(directory, name, kFlags);
    if (fd < 0) return unexpected(posixError(errno));
    return FileDescriptor(fd);
}

// The status of what was opened: a regular file, and the one the caller listed.
Expected<struct stat, int> checkedStatus(int fd, const std::optional<FileIdentity>& expected) {
    struct stat status {};
    if (::fstat(fd, &status) != 0) return unexpected(posixError(errno));
    if (!S_ISREG(status.st_mode)) return unexpected(expected ? ESTALE : EINVAL);
    if (expected &&
        (static_cast<std::uint64_t>(status.st_dev) != expected->device ||
         static_cast<std::uint64_t>(status.st_ino) != expected->fileID || status.st_size != expected->size)) {
        return unexpected(ESTALE);
    }
    return status;
}

bool sameVersion(const struct stat& before, const struct stat& after) {
    return after.st_size == before.st_size && after.st_mtim.tv_sec == before.st_mtim.tv_sec &&
           after.st_mtim.tv_nsec == before.st_mtim.tv_nsec;
}

// cachestat(2) (Linux 6.5): how many pages of a range are cached, in one call and without mapping
// the file. Older kernels answer ENOSYS; then residency is read page by page through mincore.
struct CacheStatRange {
    std::uint64_t offset;
    std::uint64_t length;
};
struct CacheStat {
    std::uint64_t cached, dirty, writeback, evicted, recentlyEvicted;
};
constexpr long kCacheStatCall = 451;
std::atomic<bool> cacheStatMissing{false};

// Which pages of a file were in the page cache before we read it. Reading a file for its hash
// should not leave it in the cache, but neither should it evict what the user's programs keep
// there: only the pages our reading brought in are given back.
class Residency {
public:
    Residency(int fd, std::int64_t size) : pageSize_(::sysconf(_SC_PAGESIZE)) {
        if (size <= 0 || pageSize_ <= 0) {
            mode_ = Mode::keep;
            return;
        }
        auto pages = static_cast<std::uint64_t>((size + pageSize_ - 1) / pageSize_);
        if (!cacheStatMissing.load(std::memory_order_relaxed)) {
            CacheStatRange range{0, static_cast<std::uint64_t>(size)};
            CacheStat counts{};
            if (::syscall(kCacheStatCall, fd, &range, &counts, 0) == 0) {
                if (counts.cached >= pages) {
                    mode_ = Mode::keep;
                    return;
                }
                if (counts.cached == 0) return; // drop everything read
            } else if (errno == ENOSYS) {
                cacheStatMissing.store(true, std::memory_order_relaxed);
            }
        }
        void* mapped = ::mmap(nullptr, static_cast<std::size_t>(size), PROT_READ, MAP_SHARED, fd, 0);
        if (mapped == MAP_FAILED) return;
        pages_.resize(static_cast<std::size_t>(pages));
        if (::mincore(mapped, static_cast<std::size_t>(size), pages_.data()) == 0) mode_ = Mode::pages;
        ::munmap(mapped, static_cast<std::size_t>(size));
    }

    // Drops the pages of the range that were not cached before; where residency is unknown, all.
    void drop(int fd, std::int64_t offset, std::int64_t length) const {
        if (length <= 0 || mode_ == Mode::keep) return;
        if (mode_ == Mode::all) {
            ::posix_fadvise(fd, offset, length, POSIX_FADV_DONTNEED);
            return;
        }
        std::int64_t first = offset / pageSize_;
        std::int64_t last = std::min<std::int64_t>((offset + length + pageSize_ - 1) / pageSize_,
                                                   static_cast<std::int64_t>(pages_.size()));
        std::int64_t runStart = -1;
        for (std::int64_t page = first; page <= last; ++page) {
            bool ours = page < last && !(pages_[static_cast<std::size_t>(page)] & 1);
            if (ours && runStart < 0) runStart = page;
            if (!ours && runStart >= 0) {
                ::posix_fadvise(fd, runStart * pageSize_, (page - runStart) * pageSize_, POSIX_FADV_DONTNEED);
                runStart = -1;
            }
        }
    }

private:
    enum class Mode { keep, all, pages };
    long pageSize_;
    Mode mode_ = Mode::all;
    std::vector<unsigned char> pages_;
};

// One file being read for a comparison: gives back its pages when it goes.
struct OpenFile {
    FileDescriptor fd;
    struct stat status {};
    Residency cached;
    std::int64_t dropped = 0;

    OpenFile(FileDescriptor descriptor, const struct stat& checked)
        : fd(std::move(descriptor)), status(checked), cached(fd.get(), checked.st_size) {}
    OpenFile(OpenFile&&) = default;
    ~OpenFile() {
        if (fd) cached.drop(fd.get(), dropped, status.st_size - dropped);
    }
    // Gives back what was read up to `offset` once a whole window has gathered.
    void readUpTo(std::int64_t offset) {
        if (offset - dropped >= kDropWindow) {
            cached.drop(fd.get(), dropped, offset - dropped);
            dropped = offset;
        }
    }
    bool unchanged() const {
        struct stat now {};
        return ::fstat(fd.get(), &now) == 0 && sameVersion(status, now);
    }
};

// Reads exactly `length` bytes at `offset`: a shorter file was changed while we looked at it.
Expected<std::size_t, int> readFully(int fd, unsigned char* into, std::size_t length, std::int64_t offset) {
    std::size_t done = 0;
    while (done < length) {
        ssize_t got = ::pread(fd, into + done, length - done, offset + static_cast<std::int64_t>(done));
        if (got < 0) {
            if (errno == EINTR) continue;
            return unexpected(posixError(errno));
        }
        if (got == 0) return unexpected(ESTALE);
        done += static_cast<std::size_t>(got);
    }
    return done;
}

// A whole small file in one read that leaves the page cache as it was, without asking the cache
// first: a read that must not wait succeeds only for what is cached, and when it covers the file
// nothing was brought in. When it stops short, the rest is read as usual and given back from the
// first page that was missing on (with the read-ahead that first attempt may have started), so
// the parts of a file cached beyond a gap are given back too. Bytes read, or -errno; empty where
// such reads are not supported, for the caller's own way.
std::optional<std::int64_t> readSmallKeepingCache(int fd, unsigned char* into, std::size_t length,
                                                  std::int64_t fileLength) {
    iovec piece{into, length};
    ssize_t got = ::preadv2(fd, &piece, 1, 0, RWF_NOWAIT);
    if (got < 0 && errno != EAGAIN) return std::nullopt;
    std::size_t cached = got < 0 ? 0 : static_cast<std::size_t>(got);
    if (cached == length) return static_cast<std::int64_t>(cached);
    static const long pageSize = ::sysconf(_SC_PAGESIZE);
    const auto from = static_cast<std::int64_t>(cached) / pageSize * pageSize;
    auto giveBack = [&](std::size_t done) {
        ::posix_fadvise(fd, from, std::max<std::int64_t>(fileLength, static_cast<std::int64_t>(done)) - from,
                        POSIX_FADV_DONTNEED);
    };
    std::size_t done = cached;
    while (done < length) {
        ssize_t more = ::pread(fd, into + done, length - done, static_cast<off_t>(done));
        if (more < 0 && errno == EINTR) continue;
        if (more < 0) {
            int error = posixError(errno);
            giveBack(done);
            return -static_cast<std::int64_t>(error);
        }
        if (more == 0) break; // shorter than listed: nothing was missing
        done += static_cast<std::size_t>(more);
    }
    if (done > cached) giveBack(done);
    return static_cast<std::int64_t>(done);
}

QuickDigest quickOf(XXH128_hash_t value) {
    if (quickForced.load(std::memory_order_relaxed)) return forcedDigest;
    return QuickDigest{value.low64, value.high64};
}

void littleEndianSize(std::int64_t size, unsigned char (&bytes)[8]) {
    auto value = static_cast<std::uint64_t>(size);
    for (int i = 0; i < 8; ++i) bytes[i] = static_cast<unsigned char>(value >> (8 * i));
}

} // namespace

struct FileHasher::State {
    EVP_MD* sha256 = nullptr;
    EVP_MD_CTX* context = nullptr;
    XXH3_state_t* quick = nullptr;
    Buffer buffer;
    Buffer second;
    Folder folder;

    State() : sha256(EVP_MD_fetch(nullptr, "SHA256", nullptr)), context(EVP_MD_CTX_new()), quick(XXH3_createState()) {
        if (!sha256 || !context || !quick) {
            release();
            throw std::bad_alloc();
        }
    }
    ~State() { release(); }
    void release() {
        XXH3_freeState(quick);
        EVP_MD_CTX_free(context);
        EVP_MD_free(sha256);
    }

    unsigned char* bufferOf(std::size_t size) { return buffer.of(size); }

    void begin() { EVP_DigestInit_ex(context, sha256, nullptr); }
    void feed(const void* bytes, std::size_t count) { EVP_DigestUpdate(context, bytes, count); }
    std::string finish() {
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        EVP_DigestFinal_ex(context, digest, &length);
        return hex({digest, length});
    }

    Expected<FileDescriptor, int> open(const std::string& path) { return openForReading(path, folder); }

    // Reads the whole file sequentially, handing each piece to `feed`; refused when the file
    // changed while it was read.
    template <class Feed>
    Expected<std::int64_t, int> readWhole(int fd, const struct stat& before, std::stop_token stop, Feed&& feed);
};

template <class Feed>
Expected<std::int64_t, int> FileHasher::State::readWhole(int fd, const struct stat& before, std::stop_token stop,
                                                         Feed&& feed) {
    const Residency cached(fd, before.st_size);
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    unsigned char* bytes = bufferOf(kFullReadSize);
    std::int64_t bytesRead = 0;
    std::int64_t dropped = 0;
    while (true) {
        // Read-ahead may have brought in more than was read: what follows goes too.
        if (stop.stop_requested()) cached.drop(fd, dropped, before.st_size - dropped);
        platform::throwIfStopRequested(stop);
        ssize_t got = ::read(fd, bytes, kFullReadSize);
        if (got < 0) {
            if (errno == EINTR) continue;
            int error = posixError(errno);
            cached.drop(fd, dropped, std::max<std::int64_t>(bytesRead, before.st_size) - dropped);
            return unexpected(error);
        }
        if (got == 0) break;
        feed(bytes, static_cast<std::size_t>(got));
        bytesRead += got;
        if (bytesRead - dropped >= kDropWindow) {
            cached.drop(fd, dropped, bytesRead - dropped);
            dropped = bytesRead;
        }
    }
    cached.drop(fd, dropped, bytesRead - dropped);

    // A file written to while it was read has no single content to compare.
    struct stat after {};
    if (::fstat(fd, &after) != 0) return unexpected(posixError(errno));
    if (!sameVersion(before, after) || after.st_size != bytesRead) return unexpected(ESTALE);
    return bytesRead;
}

FileHasher::FileHasher() : state_(std::make_unique<State>()) {}
FileHasher::~FileHasher() = default;

std::string FileHasher::hex(std::span<const unsigned char> digest) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text(digest.size() * 2, '0');
    for (std::size_t i = 0; i < digest.size(); ++i) {
        text[2 * i] = kDigits[digest[i] >> 4];
        text[2 * i + 1] = kDigits[digest[i] & 0xF];
    }
    return text;
}

Expected<FileFingerprint, int> FileHasher::edgeHash(const std::string& path, std::int64_t size, std::int64_t sampleSize,
                                                    const std::optional<FileIdentity>& expected) {
    if (sampleSize <= 0) return unexpected(EINVAL);
    auto fd = state_->open(path);
    if (!fd) return unexpected(fd.error());
    auto status = checkedStatus(fd->get(), expected);
    if (!status) return unexpected(status.error());

    unsigned char* buffer = state_->bufferOf(static_cast<std::size_t>(sampleSize));
    const Residency cached(fd->get(), status->st_size);
    // Two small regions: read-ahead around them would only be read in to be given back.
    ::posix_fadvise(fd->get(), 0, 0, POSIX_FADV_RANDOM);
    state_->begin();
    std::int64_t offsets[2] = {0, std::max(size - sampleSize, sampleSize)};
    int regions = sampleSize < size ? 2 : 1;
    std::int64_t bytesRead = 0;
    int error = 0;
    for (int region = 0; region < regions && error == 0; ++region) {
        ssize_t got = ::pread(fd->get(), buffer, static_cast<std::size_t>(sampleSize), offsets[region]);
        if (got < 0) {
            error = posixError(errno);
            break;
        }
        state_->feed(buffer, static_cast<std::size_t>(got));
        bytesRead += got;
    }
    // The whole file: whatever the system read beyond the regions goes as well.
    cached.drop(fd->get(), 0, status->st_size);
    if (error != 0) return unexpected(error);
    unsigned char sizeBytes[8];
    littleEndianSize(size, sizeBytes);
    state_->feed(sizeBytes, sizeof sizeBytes);
    return FileFingerprint{state_->finish(), bytesRead};
}

Expected<FileFingerprint, int> FileHasher::fullHash(const std::string& path, std::stop_token stop,
                                                    const std::optional<FileIdentity>& expected) {
    auto fd = state_->open(path);
    if (!fd) return unexpected(fd.error());
    auto before = checkedStatus(fd->get(), expected);
    if (!before) return unexpected(before.error());
    state_->begin();
    auto bytesRead = state_->readWhole(
        fd->get(), *before, stop, [&](const unsigned char* bytes, std::size_t count) { state_->feed(bytes, count); });
    if (!bytesRead) return unexpected(bytesRead.error());
    return FileFingerprint{state_->finish(), *bytesRead};
}

Expected<QuickFingerprint, int> FileHasher::quickEdgeHash(const std::string& path, std::int64_t size,
                                                          std::int64_t sampleSize,
                                                          const std::optional<FileIdentity>& expected) {
    if (sampleSize <= 0) return unexpected(EINVAL);
    auto fd = state_->open(path);
    if (!fd) return unexpected(fd.error());
    std::int64_t length = size;
    if (expected) {
        auto status = checkedStatus(fd->get(), expected);
        if (!status) return unexpected(status.error());
        length = status->st_size;
    }

    std::int64_t bytesRead = 0;
    int error = 0;
    unsigned char* buffer = state_->bufferOf(static_cast<std::size_t>(2 * sampleSize));
    if (size <= 2 * sampleSize) {
        if (auto read = readSmallKeepingCache(fd->get(), buffer, static_cast<std::size_t>(std::max<std::int64_t>(size, 1)),
                                              length)) {
            if (*read < 0) return unexpected(static_cast<int>(-*read));
            return QuickFingerprint{quickOf(XXH3_128bits(buffer, static_cast<std::size_t>(*read))), *read};
        }
    }
    const Residency cached(fd->get(), length);
    if (size <= 2 * sampleSize) {
        // Covered whole: one read, and nothing left for a later pass.
        ssize_t got = ::pread(fd->get(), buffer, static_cast<std::size_t>(std::max<std::int64_t>(size, 1)), 0);
        if (got < 0) {
            error = posixError(errno);
        } else {
            bytesRead = got;
        }
    } else {
        ::posix_fadvise(fd->get(), 0, 0, POSIX_FADV_RANDOM);
        const std::int64_t offsets[2] = {0, size - sampleSize};
        for (std::int64_t offset : offsets) {
            ssize_t got = ::pread(fd->get(), buffer + bytesRead, static_cast<std::size_t>(sampleSize), offset);
            if (got < 0) {
                error = posixError(errno);
                break;
            }
            bytesRead += got;
        }
    }
    cached.drop(fd->get(), 0, length);
    if (error != 0) return unexpected(error);
    return QuickFingerprint{quickOf(XXH3_128bits(buffer, static_cast<std::size_t>(bytesRead))), bytesRead};
}

Expected<QuickFingerprint, int> FileHasher::quickFullHash(const std::string& path, std::stop_token stop,
                                                          const std::optional<FileIdentity>& expected) {
    auto fd = state_->open(path);
    if (!fd) return unexpected(fd.error());
    auto before = checkedStatus(fd->get(), expected);
    if (!before) return unexpected(before.error());
    XXH3_128bits_reset(state_->quick);
    auto bytesRead = state_->readWhole(fd->get(), *before, stop, [&](const unsigned char* bytes, std::size_t count) {
        XXH3_128bits_update(state_->quick, bytes, count);
    });
    if (!bytesRead) return unexpected(bytesRead.error());
    return QuickFingerprint{quickOf(XXH3_128bits_digest(state_->quick)), *bytesRead};
}

std::vector<ContentMatch> FileHasher::matchContent(const std::vector<ContentFile>& files, std::int64_t size,
                                                   std::int64_t sampleSize, std::stop_token stop,
                                                   std::int64_t& bytesRead) {
    auto open = [&](std::size_t index) -> std::optional<OpenFile> {
        auto fd = state_->open(files[index].path);
        if (!fd) return std::nullopt;
        auto status = checkedStatus(fd->get(), files[index].identity);
        if (!status) return std::nullopt;
        return OpenFile(std::move(*fd), *status);
    };
    // The fingerprint of the content being streamed, in the form the finder reports.
    auto fingerprintBegin = [&] { state_->begin(); };
    auto fingerprintEnd = [&] {
        if (size <= 2 * sampleSize) {
            unsigned char sizeBytes[8];
            littleEndianSize(size, sizeBytes);
            state_->feed(sizeBytes, sizeof sizeBytes);
        }
        return state_->finish();
    };
    const auto length = static_cast<std::size_t>(size);
    const bool inOnePiece = length <= kFullReadSize;

    std::vector<ContentMatch> matches;
    std::vector<std::size_t> pending(files.size());
    for (std::size_t i = 0; i < pending.size(); ++i) pending[i] = i;
    while (pending.size() >= 2) {
        platform::throwIfStopRequested(stop);
        std::optional<OpenFile> first = open(pending.front());
        if (!first) {
            pending.erase(pending.begin());
            continue;
        }
        ContentMatch match{{pending.front()}, {}};
        std::vector<std::size_t> others;
        unsigned char* firstBytes = state_->buffer.of(std::min(length, kFullReadSize) + 1);
        unsigned char* otherBytes = state_->second.of(std::min(length, kFullReadSize) + 1);
        bool firstFailed = false;
        if (inOnePiece) {
            // Read once, compared with every other member.
            auto got = readFully(first->fd.get(), firstBytes, length, 0);
            if (!got) {
                firstFailed = true;
            } else {
                bytesRead += static_cast<std::int64_t>(length);
                fingerprintBegin();
                state_->feed(firstBytes, length);
                match.fingerprint = fingerprintEnd();
            }
        }
        for (std::size_t position = 1; position < pending.size() && !firstFailed; ++position) {
            platform::throwIfStopRequested(stop);
            std::size_t index = pending[position];
            std::optional<OpenFile> other = open(index);
            if (!other) continue;
            bool equal = true;
            bool otherFailed = false;
            if (inOnePiece) {
                auto got = readFully(other->fd.get(), otherBytes, length, 0);
                if (!got) {
                    otherFailed = true;
                } else {
                    bytesRead += static_cast<std::int64_t>(length);
                    equal = std::memcmp(firstBytes, otherBytes, length) == 0;
                }
            } else {
                // Both streamed side by side; the first member's fingerprint is taken on the way
                // the first time it is read to its end.
                bool fingerprinting = match.fingerprint.empty();
                if (fingerprinting) fingerprintBegin();
                first->dropped = 0;
                for (std::int64_t offset = 0; offset < size && equal;) {
                    platform::throwIfStopRequested(stop);
                    std::size_t piece = static_cast<std::size_t>(std::min<std::int64_t>(kFullReadSize, size - offset));
                    auto one = readFully(first->fd.get(), firstBytes, piece, offset);
                    if (!one) {
                        firstFailed = true;
                        break;
                    }
                    auto two = readFully(other->fd.get(), otherBytes, piece, offset);
                    if (!two) {
                        otherFailed = true;
                        break;
                    }
                    bytesRead += 2 * static_cast<std::int64_t>(piece);
                    if (fingerprinting) state_->feed(firstBytes, piece);
                    equal = std::memcmp(firstBytes, otherBytes, piece) == 0;
                    offset += static_cast<std::int64_t>(piece);
                    first->readUpTo(offset);
                    other->readUpTo(offset);
                }
                first->cached.drop(first->fd.get(), first->dropped, size - first->dropped);
                first->dropped = 0;
                if (fingerprinting && equal && !firstFailed && !otherFailed) match.fingerprint = fingerprintEnd();
            }
            if (firstFailed) break;
            if (otherFailed || !other->unchanged()) continue;
            (equal ? match.members : others).push_back(index);
        }
        if (firstFailed || !first->unchanged()) {
            // Nothing was learned from a first member that could not be read to the end.
            pending.erase(pending.begin());
            continue;
        }
        if (match.members.size() >= 2) matches.push_back(std::move(match));
        pending = std::move(others);
    }
    return matches;
}

void FileHasher::forceQuickDigest(std::optional<QuickDigest> digest) {
    if (digest) forcedDigest = *digest;
    quickForced.store(digest.has_value());
}

} // namespace daziru::clutter
