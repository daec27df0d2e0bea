/*
 * Measures how fast a volume writes and reads by putting a temporary file of random bytes on it,
 * syncing it, dropping it from the page cache, reading it back and deleting it.
 * DriveSpeedTest::run takes these steps in that order: its refusals come before the file exists,
 * and a DriveError raised later is held until the file has been unlinked. A SpeedMeter per step
 * turns byte counts into live samples, while the final figures come from the whole time of each
 * step.
 */
#include "DaziruDrives/DriveSpeedTest.h"

#include "DaziruDrives/DriveSystem.h"
#include "DaziruPlatform/Environment.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <uuid/uuid.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>

namespace daziru::drives {

namespace {

using Clock = std::chrono::steady_clock; // CLOCK_MONOTONIC

// Owns one descriptor and closes it once; copying is deleted because two owners would close the
// same number twice. A failed open leaves -1 here, which reset() skips.
class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() { reset(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    void reset() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_ = -1;
};

struct FreeBuffer {
    void operator()(void* buffer) const { std::free(buffer); }
};

std::string systemError(const char* what, int error) { return std::string(what) + ": " + std::strerror(error); }

// The floor of one nanosecond keeps the divisions by this value in run() finite.
double secondsSince(Clock::time_point start) {
    double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return std::max(seconds, 1e-9);
}

// Bypassing the page cache where the file system allows it; false when it refuses.
bool setDirect(int fd, bool on) {
    int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0) return false;
    int wanted = on ? (flags | O_DIRECT) : (flags & ~O_DIRECT);
    return wanted == flags || ::fcntl(fd, F_SETFL, wanted) == 0;
}

// Direct transfers need lengths in whole blocks, and 4096 is the unit used here. With a size of
// 10,000,000 the first chunk is 8,388,608 bytes and passes; the tail of 1,611,392 leaves a
// remainder of 1,664 and does not.
bool aligned(std::int64_t length) { return length % 4096 == 0; }

// Random bytes give a compressing drive nothing to shrink, which would make writing look faster.
// getrandom may return fewer bytes than asked or be interrupted by a signal, so the loop goes on
// from where it stopped.
void fillRandom(unsigned char* buffer, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        ssize_t got = ::getrandom(buffer + done, size - done, 0);
        if (got > 0)
            done += static_cast<std::size_t>(got);
        else if (got < 0 && errno != EINTR)
            break;
    }
}

std::string newFileName() {
    uuid_t id;
    uuid_generate_random(id);
    char text[37];
    uuid_unparse_upper(id, text);
    return std::string(DriveSpeedTest::filePrefix) + text;
}

bool sameFileSystem(const std::string& first, const std::string& second) {
    struct stat a {}, b {};
    return ::stat(first.c_str(), &a) == 0 && ::stat(second.c_str(), &b) == 0 && a.st_dev == b.st_dev;
}

} // namespace

SpeedMeter::SpeedMeter(SpeedPhase phase, std::int64_t total, std::function<void(const SpeedSample&)> progress)
    : phase_(phase), total_(total), progress_(std::move(progress)), start_(Clock::now()) {}

void SpeedMeter::advance(std::int64_t bytes) {
    advance(bytes, std::chrono::duration<double>(Clock::now() - start_).count());
}

// Drops old samples until the second one is less than half a second old. With samples at 0.1, 0.3,
// 0.6 and 0.9 s, the last call removes 0.1 and keeps 0.3, so the speed is taken over 0.6 s. A
// single sample gives speed 0, which is what a test of one chunk shows until run() reports the
// step's average.
void SpeedMeter::advance(std::int64_t bytes, double time) {
    window_.push_back({time, bytes});
    while (window_.size() > 2 && time - window_[1].time >= 0.5) window_.pop_front();
    if (time - lastReport_ >= 0.1 || bytes >= total_) {
        lastReport_ = time;
        double speed = 0;
        if (!window_.empty() && window_.front().time < window_.back().time)
            speed = double(window_.back().bytes - window_.front().bytes) / (window_.back().time - window_.front().time);
        if (progress_) progress_({phase_, speed, total_ > 0 ? double(bytes) / double(total_) : 1.0});
    }
}

// /tmp is often held in memory, and a test there would measure RAM instead of the startup drive;
// hence the comparison with the root's device. A relative XDG_CACHE_HOME is ignored.
std::string DriveSpeedTest::liveStartupFolder() {
    std::string temporary = platform::envNonEmpty("TMPDIR").value_or("/tmp");
    if (sameFileSystem(temporary, "/")) return temporary;
    if (auto cache = platform::envNonEmpty("XDG_CACHE_HOME"); cache && cache->starts_with("/")) return *cache;
    return platform::userHomeFolder() + "/.cache";
}

SpeedResult DriveSpeedTest::run(const DriveVolume& volume, std::int64_t size,
                                const std::function<void(const SpeedSample&)>& progress, std::stop_token stop) const {
    auto report = [&](SpeedPhase phase, double speed, double fraction) {
        if (progress) progress({phase, speed, fraction});
    };
    if (size <= 0) throw DriveError::refused("The test size must be positive.");
    std::string folder;
    if (volume.isBootVolume)
        folder = startupFolder ? *startupFolder : liveStartupFolder();
    else if (volume.mountPoint)
        folder = *volume.mountPoint;
    else
        throw DriveError::refused("The drive is not mounted.");
    if (!volume.isWritable) throw DriveError::refused("The drive is read-only.");
    std::int64_t available = volume.free;
    struct statvfs stats {};
    if (::statvfs(folder.c_str(), &stats) == 0) {
        unsigned long long bytes = static_cast<unsigned long long>(stats.f_bavail) * stats.f_frsize;
        available = bytes > static_cast<unsigned long long>(INT64_MAX) ? INT64_MAX : static_cast<std::int64_t>(bytes);
    }
    // The sum stops at the largest value, so a huge size cannot wrap to a negative number and
    // pass. A test of 1,000,000,000 bytes with the default reserve needs 2,000,000,000 free.
    if (available < saturatingAdd(size, requiredReserve)) throw DriveError::notEnoughSpace();
    if (stop.stop_requested()) throw DriveError::cancelled();

    std::string path = folder + (folder.ends_with('/') ? "" : "/") + newFileName();
    bool created = false;
    std::optional<DriveError> failure;
    SpeedResult result;
    try {
        report(SpeedPhase::preparing, 0, 0);
        const long page = ::sysconf(_SC_PAGESIZE) > 0 ? ::sysconf(_SC_PAGESIZE) : 4096;
        // O_DIRECT needs an aligned buffer, and aligned_alloc wants a size that is a multiple of
        // the alignment, which 8 MiB is for the usual page sizes.
        std::unique_ptr<unsigned char, FreeBuffer> buffer(
            static_cast<unsigned char*>(std::aligned_alloc(static_cast<std::size_t>(page), chunkSize)));
        if (!buffer) throw DriveError::commandFailed(systemError("Cannot create the test file", ENOMEM));
        fillRandom(buffer.get(), chunkSize);

        // O_EXCL makes the open fail on an existing path, and created is set only after it
        // succeeds, so the cleanup removes just the file made here.
        Fd file(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_TRUNC | O_CLOEXEC, 0600));
        if (file.get() < 0) throw DriveError::commandFailed(systemError("Cannot create the test file", errno));
        created = true;
        bool direct = setDirect(file.get(), true);

        auto writeStart = Clock::now();
        report(SpeedPhase::writing, 0, 0);
        SpeedMeter writing(SpeedPhase::writing, size, progress);
        std::int64_t written = 0;
        while (written < size) {
            if (stop.stop_requested()) throw DriveError::cancelled();
            std::int64_t chunk = std::min(chunkSize, size - written);
            // The unaligned tail goes through the cache; the sync and the drop below cover it.
            if (direct && !aligned(chunk)) direct = !setDirect(file.get(), false);
            std::int64_t done = 0;
            while (done < chunk) {
                ssize_t count = ::write(file.get(), buffer.get() + done, static_cast<std::size_t>(chunk - done));
                if (count > 0) {
                    done += count;
                    continue;
                }
                if (count < 0 && errno == EINTR) continue;
                // A file system that takes the flag but not the transfer: go on through the cache.
                if (count < 0 && errno == EINVAL && direct && done == 0) {
                    direct = !setDirect(file.get(), false);
                    if (!direct) continue;
                }
                throw DriveError::commandFailed(systemError("Write failed", count < 0 ? errno : ENOSPC));
            }
            written += chunk;
            writing.advance(written);
        }
        // Part of the timed span: without the sync, data still in the cache would count as
        // written. It must also come before POSIX_FADV_DONTNEED, which leaves dirty pages in
        // place.
        if (::fdatasync(file.get()) != 0) throw DriveError::commandFailed(systemError("fsync failed", errno));
        double writeTime = secondsSince(writeStart);
        report(SpeedPhase::writing, double(size) / writeTime, 1);
        ::posix_fadvise(file.get(), 0, 0, POSIX_FADV_DONTNEED);
        file.reset();

        Fd reader(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
        if (reader.get() < 0) throw DriveError::commandFailed(systemError("Cannot open the test file", errno));
        // Pages of a buffered write are dropped before the read, so the read reaches the device.
        ::posix_fadvise(reader.get(), 0, 0, POSIX_FADV_DONTNEED);
        direct = setDirect(reader.get(), true);
        auto readStart = Clock::now();
        report(SpeedPhase::reading, 0, 0);
        SpeedMeter reading(SpeedPhase::reading, size, progress);
        std::int64_t read = 0;
        // A short read needs no inner loop as the write does: the next round asks for what is
        // left, and the bytes read are not looked at.
        while (read < size) {
            if (stop.stop_requested()) throw DriveError::cancelled();
            std::int64_t want = std::min(chunkSize, size - read);
            if (direct && !aligned(want)) direct = !setDirect(reader.get(), false);
            ssize_t count = ::read(reader.get(), buffer.get(), static_cast<std::size_t>(want));
            if (count < 0 && errno == EINTR) continue;
            if (count < 0 && errno == EINVAL && direct) {
                direct = !setDirect(reader.get(), false);
                if (!direct) continue;
            }
            if (count < 0) throw DriveError::commandFailed(systemError("Read failed", errno));
            if (count == 0) throw DriveError::commandFailed("The test file is shorter than expected.");
            read += count;
            reading.advance(read);
        }
        double readTime = secondsSince(readStart);
        report(SpeedPhase::reading, double(size) / readTime, 1);
        result = {double(size) / writeTime, double(size) / readTime, size};
    } catch (const DriveError& error) {
        // Held rather than rethrown, so that the cleanup below is shared with the success path.
        // Both descriptors are closed by now, as they belong to the try block.
        failure = error;
    } catch (...) {
        // Anything else still leaves no file behind.
        report(SpeedPhase::cleaningUp, 0, 0);
        if (created) ::unlink(path.c_str());
        throw;
    }
    report(SpeedPhase::cleaningUp, 0, 0);
    if (created) ::unlink(path.c_str());
    if (failure) throw *failure;
    report(SpeedPhase::done, result.readBytesPerSecond, 1);
    return result;
}

} // namespace daziru::drives
