#include "DaziruClutter/FileHasher.h"

#include "DaziruPlatform/AccessTimes.h"
#include "DaziruPlatform/EventStream.h"
#include "DaziruPlatform/FileSystem.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <openssl/evp.h>
#include <vector>

namespace daziru::clutter {

namespace {

using platform::Expected;
using platform::FileDescriptor;
using platform::unexpected;

// What is read is given back to the cache in windows of this size, so a long file never fills it.
constexpr std::int64_t kDropWindow = 16 << 20;
constexpr std::size_t kBufferAlignment = 4096;

struct AlignedFree {
    void operator()(unsigned char* buffer) const { std::free(buffer); }
};

// Errors the C library reports with numbers it does not define become EIO.
int posixError(int number) { return number > 0 ? number : EIO; }

// Read-only, never through a final link, without blocking on a fifo put in the file's place, and
// without touching the access time where the system lets us (it refuses that for files of other
// users unless we hold the right to change their owner; those wait until the scan has its dates).
Expected<FileDescriptor, int> openForReading(const std::string& path) {
    constexpr int kFlags = O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK;
    int fd = platform::openKeepingAccessTime(path, kFlags);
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

// Which pages of a file were in the page cache before we read it. Reading a file for its hash
// should not leave it in the cache, but neither should it evict what the user's programs keep
// there: only the pages our reading brought in are given back.
class Residency {
public:
    Residency(int fd, std::int64_t size) : pageSize_(::sysconf(_SC_PAGESIZE)) {
        if (size <= 0 || pageSize_ <= 0) return;
        void* mapped = ::mmap(nullptr, static_cast<std::size_t>(size), PROT_READ, MAP_SHARED, fd, 0);
        if (mapped == MAP_FAILED) return;
        pages_.resize(static_cast<std::size_t>((size + pageSize_ - 1) / pageSize_));
        if (::mincore(mapped, static_cast<std::size_t>(size), pages_.data()) != 0) pages_.clear();
        ::munmap(mapped, static_cast<std::size_t>(size));
    }

    // Drops the pages of the range that were not cached before; where residency is unknown, all.
    void drop(int fd, std::int64_t offset, std::int64_t length) const {
        if (length <= 0) return;
        if (pages_.empty()) {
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
    long pageSize_;
    std::vector<unsigned char> pages_;
};

} // namespace

struct FileHasher::State {
    EVP_MD* sha256 = nullptr;
    EVP_MD_CTX* context = nullptr;
    std::unique_ptr<unsigned char, AlignedFree> buffer;
    std::size_t bufferSize = 0;

    State() : sha256(EVP_MD_fetch(nullptr, "SHA256", nullptr)), context(EVP_MD_CTX_new()) {
        if (!sha256 || !context) throw std::bad_alloc();
    }
    ~State() {
        EVP_MD_CTX_free(context);
        EVP_MD_free(sha256);
    }

    unsigned char* bufferOf(std::size_t size) {
        if (size > bufferSize) {
            std::size_t rounded = (size + kBufferAlignment - 1) / kBufferAlignment * kBufferAlignment;
            buffer.reset(static_cast<unsigned char*>(std::aligned_alloc(kBufferAlignment, rounded)));
            if (!buffer) {
                bufferSize = 0;
                throw std::bad_alloc();
            }
            bufferSize = rounded;
        }
        return buffer.get();
    }

    void begin() { EVP_DigestInit_ex(context, sha256, nullptr); }
    void feed(const void* bytes, std::size_t count) { EVP_DigestUpdate(context, bytes, count); }
    std::string finish() {
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        EVP_DigestFinal_ex(context, digest, &length);
        return hex({digest, length});
    }
};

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
    auto fd = openForReading(path);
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
    auto value = static_cast<std::uint64_t>(size);
    for (int i = 0; i < 8; ++i) sizeBytes[i] = static_cast<unsigned char>(value >> (8 * i));
    state_->feed(sizeBytes, sizeof sizeBytes);
    return FileFingerprint{state_->finish(), bytesRead};
}

Expected<FileFingerprint, int> FileHasher::fullHash(const std::string& path, std::stop_token stop,
                                                    const std::optional<FileIdentity>& expected) {
    auto fd = openForReading(path);
    if (!fd) return unexpected(fd.error());
    auto before = checkedStatus(fd->get(), expected);
    if (!before) return unexpected(before.error());

    const Residency cached(fd->get(), before->st_size);
    ::posix_fadvise(fd->get(), 0, 0, POSIX_FADV_SEQUENTIAL);
    unsigned char* buffer = state_->bufferOf(kFullReadSize);
    state_->begin();
    std::int64_t bytesRead = 0;
    std::int64_t dropped = 0;
    while (true) {
        // Read-ahead may have brought in more than was read: what follows goes too.
        if (stop.stop_requested()) cached.drop(fd->get(), dropped, before->st_size - dropped);
        platform::throwIfStopRequested(stop);
        ssize_t got = ::read(fd->get(), buffer, kFullReadSize);
        if (got < 0) {
            if (errno == EINTR) continue;
            int error = posixError(errno);
            cached.drop(fd->get(), dropped, std::max<std::int64_t>(bytesRead, before->st_size) - dropped);
            return unexpected(error);
        }
        if (got == 0) break;
        state_->feed(buffer, static_cast<std::size_t>(got));
        bytesRead += got;
        if (bytesRead - dropped >= kDropWindow) {
            cached.drop(fd->get(), dropped, bytesRead - dropped);
            dropped = bytesRead;
        }
    }
    cached.drop(fd->get(), dropped, bytesRead - dropped);

    // A file written to while it was read has no single content to compare.
    struct stat after {};
    if (::fstat(fd->get(), &after) != 0) return unexpected(posixError(errno));
    if (after.st_size != before->st_size || after.st_size != bytesRead ||
        after.st_mtim.tv_sec != before->st_mtim.tv_sec || after.st_mtim.tv_nsec != before->st_mtim.tv_nsec) {
        return unexpected(ESTALE);
    }
    return FileFingerprint{state_->finish(), bytesRead};
}

} // namespace daziru::clutter
