#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The kernel's small text files under /proc and /sys, shared by every reader of them. Each
// function that takes `root` looks under <root>/proc or <root>/sys ("" for the real ones), so
// tests give fake trees.
namespace daziru::platform {

// The whole file (at most `limit` bytes); nothing when it cannot be opened or read. A read that
// fails part-way (EIO from a sleeping disk, ENODATA, EAGAIN or EBUSY from a suspended device)
// gives nothing, never a piece.
std::optional<std::string> readKernelFile(const std::string& path, std::size_t limit = 4u << 20);
// How a read of a kernel file knows it has the whole file. Most files are read until a read
// gives nothing; a one-record file of a process (stat, statm, cgroup) is handed over whole by the
// first read that leaves room, so that read ends it: with a thousand processes, a thousand calls
// fewer.
enum class KernelFileEnd { emptyRead, shortRead };
// The same for `name` in the open folder `folder` (or AT_FDCWD), such as a held /proc.
std::optional<std::string> readKernelFileAt(int folder, const std::string& name, std::size_t limit = 4u << 20,
                                            KernelFileEnd end = KernelFileEnd::emptyRead);
// The same from an open file, read from where it stands.
std::optional<std::string> readKernelDescriptor(int fd, std::size_t limit = 4u << 20);
// The file's text as one decimal integer (an optional sign, blanks and line breaks around it).
std::optional<std::int64_t> readKernelNumber(const std::string& path);
// The file's text without blanks and line breaks around it; nothing when unreadable.
std::optional<std::string> readKernelWord(const std::string& path);

// Calls `each` with every line of the text (without its line feed), empty ones included.
void forEachLine(std::string_view text, const std::function<void(std::string_view)>& each);

// The numeric entries of a /proc folder (1 to 2^31 - 1), in listing order.
std::vector<std::int32_t> listProcessIds(const std::string& procFolder);
// The target of <procFolder>/<pid>/exe (" (deleted)" kept as the kernel writes it).
std::optional<std::string> processExecutable(const std::string& procFolder, std::int32_t pid);
// The target of the link `name` in the open folder `folder` (or AT_FDCWD), such as "<pid>/exe"
// in a held /proc; nothing when it is no link or its target is longer than a path may be.
std::optional<std::string> readKernelLinkAt(int folder, const std::string& name);

// One <pid>/stat line. The name is what lies between the first "(" and the last ")", so a
// name holding blanks or ")" reads whole; the numbered fields come after the last ")".
struct ProcessStat {
    std::string name;
    std::int32_t parentPid = 0;
    std::uint64_t userTicks = 0;
    std::uint64_t systemTicks = 0;
    std::uint64_t startTime = 0; // clock ticks after boot
    std::uint32_t flags = 0;     // the kernel's PF_* bits
    std::optional<std::uint64_t> residentPages; // absent when the line ends before it
    bool operator==(const ProcessStat&) const = default;
};
// Nothing without the parentheses or with fewer fields than the start time needs.
std::optional<ProcessStat> parseProcessStat(std::string_view text);
// PF_KTHREAD: a kernel thread, which has no executable, command line or memory of its own.
inline constexpr std::uint32_t kKernelThreadFlag = 0x00200000;

// Every "Key:   <number> kB" line of /proc/meminfo as key to bytes (a line without the unit
// keeps its plain number); unreadable lines are skipped. Products stop at the largest value.
std::map<std::string, std::uint64_t> parseMemInfo(std::string_view text);

// The memory pressure of /proc/pressure/memory: critical when "full" avg10 >= 10 or "some"
// avg10 >= 40, warning when "some" avg10 >= 10, else normal; nothing without a readable "some".
enum class KernelMemoryPressure { normal, warning, critical };
std::optional<KernelMemoryPressure> parseMemoryPressure(std::string_view text);
std::optional<KernelMemoryPressure> readMemoryPressure(const std::string& root);

// "btime" of /proc/stat, seconds since 1970.
std::optional<std::int64_t> readBootTime(const std::string& root);
// CLOCK_BOOTTIME in seconds (suspended time included).
double bootClockSeconds();

// The first present supply of type Battery under <root>/sys/class/power_supply, its files as
// the kernel gives them (energies in µWh, charges in µAh, power in µW, current in µA, voltage
// in µV), and whether a supply of type Mains or USB is online.
struct PowerSupplyBattery {
    std::optional<std::int64_t> capacity; // percent
    std::optional<std::int64_t> energyNow, energyFull, energyFullDesign;
    std::optional<std::int64_t> chargeNow, chargeFull, chargeFullDesign;
    std::optional<std::int64_t> cycleCount;
    std::optional<std::int64_t> powerNow, currentNow, voltageNow;
    std::string status; // "Charging", "Discharging", "Full", "Not charging", "Unknown" or empty
    bool operator==(const PowerSupplyBattery&) const = default;
};
struct PowerSupplies {
    std::optional<PowerSupplyBattery> battery;
    bool externalOnline = false;
    bool operator==(const PowerSupplies&) const = default;
};
PowerSupplies readPowerSupplies(const std::string& root);

// The hottest zone of <root>/sys/class/thermal against its trip points: 3 at or above a
// critical or hot trip, 2 at a passive trip (the kernel throttles), 1 at an active trip (fans),
// 0 when no zone has reached a trip.
int readThermalTripLevel(const std::string& root);
// The same, absent when no zone gives a temperature: nothing is measured, which is not normal.
std::optional<int> readMeasuredThermalTripLevel(const std::string& root);

} // namespace daziru::platform
