#include "DaziruClutter/FileHasher.h"

#include "DaziruPlatform/EventStream.h"
#include "DaziruPlatform/FileSystem.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <openssl/evp.h>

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
// users unless we hold the right to change their owner).
Expected<FileDescriptor, int> openForReading(const std::string& path) {
    constexpr int kFlags = O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK;
    int fd = ::open(path.c_str(), kFlags | O_NOATIME);
    if (fd < 0 && errno == EPERM) fd = ::open(path.c_str(), kFlags);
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

void dropFromCache(int fd, std::int64_t offset, std::int64_t length) {
    if (length > 0) ::posix_fadvise(fd, offset, length, POSIX_FADV_DONTNEED);
}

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
    if (auto status = checkedStatus(fd->get(), expected); !status) return unexpected(status.error());

    unsigned char* buffer = state_->bufferOf(static_cast<std::size_t>(sampleSize));
    state_->begin();
    std::int64_t offsets[2] = {0, std::max(size - sampleSize, sampleSize)};
    int regions = sampleSize < size ? 2 : 1;
    std::int64_t bytesRead = 0;
    for (int region = 0; region < regions; ++region) {
        ssize_t got = ::pread(fd->get(), buffer, static_cast<std::size_t>(sampleSize), offsets[region]);
        if (got < 0) return unexpected(posixError(errno));
        state_->feed(buffer, static_cast<std::size_t>(got));
        bytesRead += got;
        dropFromCache(fd->get(), offsets[region], got);
    }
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

    ::posix_fadvise(fd->get(), 0, 0, POSIX_FADV_SEQUENTIAL);
    unsigned char* buffer = state_->bufferOf(kFullReadSize);
    state_->begin();
    std::int64_t bytesRead = 0;
    std::int64_t dropped = 0;
    while (true) {
        platform::throwIfStopRequested(stop);
        ssize_t got = ::read(fd->get(), buffer, kFullReadSize);
        if (got < 0) {
            if (errno == EINTR) continue;
            int error = posixError(errno);
            dropFromCache(fd->get(), dropped, bytesRead - dropped);
            return unexpected(error);
        }
        if (got == 0) break;
        state_->feed(buffer, static_cast<std::size_t>(got));
        bytesRead += got;
        if (bytesRead - dropped >= kDropWindow) {
            dropFromCache(fd->get(), dropped, bytesRead - dropped);
            dropped = bytesRead;
        }
    }
    dropFromCache(fd->get(), dropped, bytesRead - dropped);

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
