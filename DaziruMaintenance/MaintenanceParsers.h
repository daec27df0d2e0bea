#pragma once

#include "DaziruMaintenance/CommandRunner.h"

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Readers of what the maintenance tools print. Pure functions: they never run a tool, never
// throw and never log; a line they cannot read is skipped, a value they cannot find is absent.
namespace daziru::maintenance {

// Memory statistics in bytes. Filled from vm_stat output or, on Linux, from /proc/meminfo.
struct MemoryStats {
    std::uint64_t pageSize = 0;
    std::uint64_t freeBytes = 0;
    std::uint64_t activeBytes = 0;
    std::uint64_t inactiveBytes = 0;
    std::uint64_t speculativeBytes = 0;
    std::uint64_t wiredBytes = 0;
    std::uint64_t purgeableBytes = 0;
    std::uint64_t compressedBytes = 0;
    std::uint64_t fileBackedBytes = 0;
    std::uint64_t anonymousBytes = 0;
    // Linux only: MemTotal and MemAvailable, when the kernel gives them.
    std::uint64_t totalBytes = 0;
    std::optional<std::uint64_t> availableBytes;

    // With MemAvailable: total - available (what `free` shows as used). Otherwise wired +
    // (anonymous - purgeable, or 0) + compressed; stops at the largest value.
    std::uint64_t usedBytes() const;

    // The used memory in parts that add up to no more than it: wired first, then the
    // applications' memory, compressed and the cached files that count as used.
    struct Parts {
        std::uint64_t wired = 0;
        std::uint64_t app = 0;
        std::uint64_t compressed = 0;
        std::uint64_t cached = 0;
        bool operator==(const Parts&) const = default;
    };
    Parts parts() const;
    // free + speculative; stops at the largest value.
    std::uint64_t immediatelyFreeBytes() const;

    bool operator==(const MemoryStats&) const = default;
};

enum class SpotlightStatus { enabled, disabled, indexing, unknown };

struct LocalSnapshot {
    std::string name;
    std::optional<std::string> dateString; // the "yyyy-MM-dd-HHmmss" stamp found in the name
    std::optional<std::chrono::system_clock::time_point> date;
    std::optional<bool> isPurgeable;
    bool operator==(const LocalSnapshot&) const = default;
};

struct DiskVerificationReport {
    bool isHealthy = false;
    std::string summary;

    // The verdict of a volume verification from its run.
    static DiskVerificationReport parse(const CommandResult& result);
    bool operator==(const DiskVerificationReport&) const = default;
};

namespace VMStatParser {
// Absent when the page size sentence or one of "Pages free", "Pages active", "Pages inactive",
// "Pages wired down" is missing or unreadable. Products stop at the largest value.
std::optional<MemoryStats> parse(std::string_view text);
} // namespace VMStatParser

namespace MdutilStatusParser {
SpotlightStatus parse(std::string_view text);
} // namespace MdutilStatusParser

namespace SnapshotParser {
// tmutil listlocalsnapshots: one snapshot per line without blanks, in line order.
std::vector<LocalSnapshot> parseTMUtil(std::string_view text);
// diskutil apfs listSnapshots: snapshot name to purgeable flag.
std::map<std::string, bool> parsePurgeable(std::string_view text);
// "yyyy-MM-dd-HHmmss" in the local time zone. Every field is checked (month 13, day 31 of a
// 30-day month, hour 24 give nothing) and anything but exactly that shape gives nothing.
std::optional<std::chrono::system_clock::time_point> date(std::string_view text);
} // namespace SnapshotParser

} // namespace daziru::maintenance

namespace daziru::maintenance {

// /proc/meminfo, the place of vm_stat on Linux.
namespace MemInfoParser {
// Every "Key:   <number> kB" line as key to bytes (a line without the kB unit keeps its plain
// number); unreadable lines are skipped. Products stop at the largest value.
std::map<std::string, std::uint64_t> values(std::string_view text);
// MemoryStats from those values; absent without MemTotal, MemFree, Active or Inactive.
// free = MemFree; active, inactive as named; wired = SUnreclaim + KernelStack + PageTables +
// Unevictable; compressed = Zswap; file-backed = Cached + Buffers; anonymous = AnonPages;
// speculative and purgeable 0; total = MemTotal, available = MemAvailable where the kernel has
// it (since 3.14), so `usedBytes` is MemTotal - MemAvailable.
std::optional<MemoryStats> stats(const std::map<std::string, std::uint64_t>& values, std::uint64_t pageSize);
} // namespace MemInfoParser

} // namespace daziru::maintenance
