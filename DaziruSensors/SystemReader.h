#pragma once

#include "DaziruPlatform/KernelFiles.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace daziru::sensors {

// The kernel's counters of a Linux machine, read afresh on every call and kept nowhere: the
// caller turns them into rates. Everything is looked up under the root folder given at
// construction ("" for the real /proc and /sys), so tests give fake trees. A file that cannot
// be read or parsed gives nothing (or leaves its entry out), never a guess.
class SystemReader {
public:
    // Ticks of one processor: user = user; nice; system = system + irq + softirq + steal;
    // idle = idle + iowait.
    struct ProcessorTicks {
        std::uint64_t user = 0, nice = 0, system = 0, idle = 0;
        bool operator==(const ProcessorTicks&) const = default;
    };
    // Bytes. used = total - available (at least 0) = app + wired + compressed, where wired is
    // the kernel's own memory (SUnreclaim, KernelStack, PageTables, Unevictable), compressed is
    // what zswap holds and app the rest; cached = Cached + Buffers.
    struct Memory {
        std::uint64_t total = 0, used = 0, app = 0, wired = 0, compressed = 0, cached = 0, swapUsed = 0, swapTotal = 0;
        bool operator==(const Memory&) const = default;
    };
    struct ByteCounters {
        std::uint64_t in = 0, out = 0; // read and written, or received and sent
        bool operator==(const ByteCounters&) const = default;
    };
    struct ProcessTicks {
        std::int32_t pid = 0;
        std::uint64_t startTime = 0; // with the pid, what makes a process the same one
        std::uint64_t ticks = 0;     // user + system
        bool operator==(const ProcessTicks&) const = default;
    };
    struct Battery {
        int percent = 0; // 0...100
        bool isCharging = false;
        bool isPluggedIn = false;
        std::optional<int> cycleCount;
        std::optional<double> health;       // full / design, at most 1
        std::optional<double> batteryPower; // watts, negative while discharging
        std::optional<double> systemPower;  // watts drawn from the battery while discharging
        bool operator==(const Battery&) const = default;
    };

    explicit SystemReader(std::string root = {});

    // The "cpuN" lines of /proc/stat in the kernel's order; empty when unreadable.
    std::vector<ProcessorTicks> processorTicks() const;
    std::optional<Memory> memory() const;
    // /proc/pressure/memory; normal without the file (kernels without pressure stall info).
    platform::KernelMemoryPressure memoryPressure() const;
    // Bytes read and written by the whole physical disks of /proc/diskstats (no partitions,
    // loop, ram, zram, dm- or md devices).
    std::optional<ByteCounters> diskBytes() const;
    // Received and sent bytes (64-bit counters) of every interface under /sys/class/net that
    // has a device behind it, by name.
    std::map<std::string, ByteCounters> networkBytes() const;
    // Every process of /proc whose stat line reads; one that ends during the walk is left out.
    std::vector<ProcessTicks> processTicks() const;
    // The executable's file name (" (deleted)" cut), else the comm name; empty when neither reads.
    std::string processName(std::int32_t pid) const;
    std::optional<Battery> battery() const;
    // Seconds since boot (from "btime" and the clock), else the boot clock.
    double uptime() const;
    // The three load averages of /proc/loadavg, or empty.
    std::vector<double> loadAverage() const;
    // Hybrid processors: the logical processors of the performance ("cpu_core") and efficiency
    // ("cpu_atom") kinds under /sys/devices; 0 where the kind does not exist.
    std::pair<int, int> coreKinds() const;

    static long ticksPerSecond();

private:
    std::string root_;
};

} // namespace daziru::sensors
