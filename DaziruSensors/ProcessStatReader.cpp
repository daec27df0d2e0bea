/*
 * Samples the CPU ticks of the running processes over and over while keeping the proc folder and
 * many stat files open. Each call to read lists the folder anew, raises the round number, fetches
 * a line per process through statLine, and finally closes files whose round was not refreshed. The
 * held files, the round counter and the single line buffer are shared between these steps, so
 * calls must not overlap.
 */
#include "DaziruSensors/ProcessStatReader.h"

#include "DaziruPlatform/KernelFiles.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstdint>

namespace daziru::sensors {

namespace {

std::size_t descriptorsToKeep() {
    rlimit limit{};
    // A soft limit of 1024 allows 512 held files; an unlimited or unreadable limit gives the same
    // 512.
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return 512;
    return static_cast<std::size_t>(limit.rlim_cur / 2);
}

std::optional<std::int32_t> processId(std::string_view name) {
    // Requiring a first digit from 1 to 9 turns away names such as "self" as well as signs and
    // leading zeros.
    if (name.empty() || name[0] < '1' || name[0] > '9') return std::nullopt;
    std::int32_t pid = 0;
    auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), pid);
    if (error != std::errc() || end != name.data() + name.size() || pid <= 0) return std::nullopt;
    return pid;
}

// One stat line from the start of an open file into the buffer; empty when it cannot be read (the
// process ended).
std::string_view readFromStart(int fd, std::array<char, 4096>& buffer) {
    for (;;) {
        // Reading at offset 0 leaves the file position alone, so a held file needs no seek. Only
        // an interrupted call is repeated.
        ssize_t count = ::pread(fd, buffer.data(), buffer.size(), 0);
        if (count > 0) return std::string_view(buffer.data(), static_cast<std::size_t>(count));
        if (count == 0 || errno != EINTR) return {};
    }
}

} // namespace

ProcessStatReader::ProcessStatReader(std::string root) : proc_(root + "/proc"), keep_(descriptorsToKeep()) {}

ProcessStatReader::~ProcessStatReader() {
    for (auto& [pid, stat] : open_) close(stat);
    if (folder_) ::closedir(folder_);
}

void ProcessStatReader::close(OpenStat& stat) {
    if (stat.fd >= 0) ::close(stat.fd);
    // Resetting the descriptor makes a second close of the same entry do nothing.
    stat.fd = -1;
}

// The returned view points into line_ and is overwritten by the next call, so the caller must
// parse it first. It also needs folder_ to be open, because new files are opened relative to it.
std::string_view ProcessStatReader::statLine(std::int32_t pid) {
    auto held = open_.find(pid);
    if (held != open_.end()) {
        // Stamping the current round keeps the sweep at the end of read from closing this file.
        held->second.round = round_;
        if (auto line = readFromStart(held->second.fd, line_); !line.empty()) return line;
        // Ended, or its id now names another process: drop the old file and look again.
        close(held->second);
        open_.erase(held);
    }
    std::string name = std::to_string(pid) + "/stat";
    int fd = ::openat(::dirfd(folder_), name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return {};
    std::string_view line = readFromStart(fd, line_);
    // Once keep_ files are held, further ones are closed after use and opened again next round.
    if (!line.empty() && open_.size() < keep_) {
        open_.emplace(pid, OpenStat{fd, round_});
    } else {
        ::close(fd);
    }
    return line;
}

std::vector<SystemReader::ProcessTicks> ProcessStatReader::read() {
    std::vector<SystemReader::ProcessTicks> processes;
    if (!folder_) folder_ = ::opendir(proc_.c_str());
    // A failed open leaves folder_ null, so the next call tries again.
    if (!folder_) return processes;
    ::rewinddir(folder_);
    // This must come before the statLine calls, which stamp entries with the new round.
    ++round_;
    std::vector<std::int32_t> pids;
    while (auto entry = ::readdir(folder_)) {
        if (auto pid = processId(entry->d_name)) pids.push_back(*pid);
    }
    for (auto pid : pids) {
        std::string_view line = statLine(pid);
        if (line.empty()) continue; // ended since the listing
        auto stat = platform::parseProcessStat(line);
        if (!stat) continue;
        std::uint64_t ticks = 0;
        // A sum too large for 64 bits sticks at the maximum instead of wrapping to a small count.
        if (__builtin_add_overflow(stat->userTicks, stat->systemTicks, &ticks)) ticks = UINT64_MAX;
        processes.push_back({pid, stat->startTime, ticks});
    }
    // Processes no longer listed let go of their files.
    for (auto held = open_.begin(); held != open_.end();) {
        if (held->second.round == round_) {
            ++held;
            continue;
        }
        close(held->second);
        // erase returns the following entry, so the loop goes on without touching the removed one.
        held = open_.erase(held);
    }
    return processes;
}

} // namespace daziru::sensors
