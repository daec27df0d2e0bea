/*
 * Reads processor, memory, disk, network, process, battery and load figures from the kernel's text
 * files under /proc and /sys. Each method reads afresh and keeps no earlier values, so counters
 * such as ticks and bytes are running totals, and a rate needs the difference of two calls. Small
 * parsers turn words into numbers and reject anything malformed, while sums stop at the largest
 * value instead of wrapping. What cannot be read comes back as an empty optional, an empty list or
 * a stated default.
 */
#include "DaziruSensors/SystemReader.h"

#include "DaziruPlatform/FolderEntries.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <limits>
#include <string_view>

namespace daziru::sensors {

namespace {

// The blank-separated words of a line.
std::vector<std::string_view> words(std::string_view line) {
    // The words are views into the line, so its text must outlive them. A newline is not treated
    // as a blank and would stay attached to the last word.
    std::vector<std::string_view> result;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        auto start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
        if (i > start) result.push_back(line.substr(start, i - start));
    }
    return result;
}

// The whole text must be one decimal number: empty text, a sign, a trailing unit as in "12kB" or a
// value beyond 64 bits gives nothing.
std::optional<std::uint64_t> unsignedNumber(std::string_view text) {
    std::uint64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::uint64_t sum(std::uint64_t a, std::uint64_t b) {
    std::uint64_t total = 0;
    // On overflow the result stays at the maximum, since a wrapped total would look like a small
    // valid one.
    return __builtin_add_overflow(a, b, &total) ? std::numeric_limits<std::uint64_t>::max() : total;
}

std::uint64_t sectorBytes(std::uint64_t sectors) {
    std::uint64_t bytes = 0;
    return __builtin_mul_overflow(sectors, 512u, &bytes) ? std::numeric_limits<std::uint64_t>::max() : bytes;
}

bool startsWithAny(std::string_view name, std::initializer_list<std::string_view> prefixes) {
    for (auto prefix : prefixes)
        if (name.starts_with(prefix)) return true;
    return false;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// A partition by its name alone: sda1, vdb2, hdc3, xvda1 (letters then digits); nvme0n1p2,
// mmcblk0p1 ("p" and digits after a digit).
bool looksLikePartition(std::string_view name) {
    // Strips the trailing digits and looks at what stands before them. "nvme0n1p2" leaves
    // "nvme0n1p", a "p" after a digit, so it is a partition; "nvme0n1" leaves "nvme0n", so it is a
    // whole disk.
    if (name.empty() || !isDigit(name.back())) return false;
    auto end = name.size();
    while (end > 0 && isDigit(name[end - 1])) --end;
    if (end == 0) return false;
    if (startsWithAny(name, {"sd", "hd", "vd", "xvd"})) return true;
    return end >= 2 && name[end - 1] == 'p' && isDigit(name[end - 2]);
}

bool exists(const std::string& path) {
    struct stat info {};
    // stat follows symbolic links, so a link whose target is gone counts as absent, as does any
    // other failure.
    return ::stat(path.c_str(), &info) == 0;
}

// "0-3,8-11" to 8; nothing for text that is no such list.
std::optional<int> cpuListCount(std::string_view list) {
    int count = 0;
    std::size_t start = 0;
    while (start <= list.size()) {
        auto end = list.find(',', start);
        if (end == std::string_view::npos) end = list.size();
        auto range = list.substr(start, end - start);
        // Steps past the comma. After the last range this is size + 1, which ends the loop.
        start = end + 1;
        if (range.empty()) continue;
        auto dash = range.find('-');
        auto first = unsignedNumber(range.substr(0, dash));
        // A single number such as "5" is a range of one: last equals first and the count grows by
        // 1.
        auto last = dash == std::string_view::npos ? first : unsignedNumber(range.substr(dash + 1));
        // The subtraction is unsigned, so the order is checked first. The limit also keeps each
        // range's count small enough for the cast to int.
        if (!first || !last || *last < *first || *last - *first > 65535) return std::nullopt;
        count += static_cast<int>(*last - *first + 1);
    }
    return count;
}

} // namespace

// Every path is this root followed by "/proc" or "/sys", so a folder with the same layout can take
// the place of the live system. The tick rate and the fallback boot clock take no root.
SystemReader::SystemReader(std::string root) : root_(std::move(root)) {}

long SystemReader::ticksPerSecond() {
    // Asked once and then kept for the life of the process; 100 is the fallback when sysconf gives
    // no usable value.
    static const long ticks = [] {
        long value = ::sysconf(_SC_CLK_TCK);
        return value > 0 ? value : 100L;
    }();
    return ticks;
}

std::vector<SystemReader::ProcessorTicks> SystemReader::processorTicks() const {
    std::vector<ProcessorTicks> processors;
    auto text = platform::readKernelFile(root_ + "/proc/stat");
    if (!text) return processors;
    // A return inside the lambda ends only that line, not the walk, so damage is remembered here
    // and judged at the end.
    bool complete = true;
    platform::forEachLine(*text, [&](std::string_view line) {
        // The digit test skips the summary line "cpu ", whose fourth character is a blank, and
        // keeps "cpu0" and onward.
        if (!line.starts_with("cpu") || line.size() < 4 || !isDigit(line[3])) return;
        auto fields = words(line);
        // cpuN user nice system idle iowait irq softirq steal: older kernels stop earlier.
        std::uint64_t values[8] = {};
        if (fields.size() < 5) {
            complete = false;
            return;
        }
        // Stops after eight columns. The guest columns that follow are already contained in user
        // and nice, so adding them would count that time twice. Columns a line lacks stay 0.
        for (std::size_t i = 1; i < fields.size() && i <= 8; ++i) {
            auto value = unsignedNumber(fields[i]);
            if (!value) {
                complete = false;
                return;
            }
            values[i - 1] = *value;
        }
        // The third figure joins system, irq, softirq and steal; the fourth joins idle and iowait,
        // so waiting for a disk counts as idle.
        processors.push_back({values[0], values[1], sum(sum(sum(values[2], values[5]), values[6]), values[7]),
                              sum(values[3], values[4])});
    });
    // A damaged line would shift every processor after it: no list rather than a wrong one.
    if (!complete) processors.clear();
    return processors;
}

std::optional<SystemReader::Memory> SystemReader::memory() const {
    auto text = platform::readKernelFile(root_ + "/proc/meminfo");
    if (!text) return std::nullopt;
    auto values = platform::parseMemInfo(*text);
    auto value = [&](const char* key) -> std::optional<std::uint64_t> {
        auto found = values.find(key);
        if (found == values.end()) return std::nullopt;
        return found->second;
    };
    auto total = value("MemTotal");
    if (!total) return std::nullopt;
    auto available = value("MemAvailable");
    if (!available) {
        // Kernels before 3.14: what is free or only caches files.
        auto free = value("MemFree");
        if (!free) return std::nullopt;
        available = sum(sum(*free, value("Buffers").value_or(0)), value("Cached").value_or(0));
    }
    Memory memory;
    memory.total = *total;
    // Unsigned, so an available figure above the total must give 0 rather than wrap.
    memory.used = *total > *available ? *total - *available : 0;
    std::uint64_t wired = 0;
    for (auto key : {"SUnreclaim", "KernelStack", "PageTables", "Unevictable"}) wired = sum(wired, value(key).value_or(0));
    // Each part is capped by what the earlier parts leave, so the three always add up to used and
    // the subtractions cannot wrap. With used 6, wired 2 and compressed 1, app is 3; if the wired
    // sources add up to 9, wired becomes 6 and the others 0.
    memory.wired = std::min(wired, memory.used);
    memory.compressed = std::min(value("Zswap").value_or(0), memory.used - memory.wired);
    memory.app = memory.used - memory.wired - memory.compressed;
    memory.cached = sum(value("Cached").value_or(0), value("Buffers").value_or(0));
    auto swapTotal = value("SwapTotal").value_or(0), swapFree = value("SwapFree").value_or(0);
    memory.swapUsed = swapTotal > swapFree ? swapTotal - swapFree : 0;
    memory.swapTotal = swapTotal;
    return memory;
}

platform::KernelMemoryPressure SystemReader::memoryPressure() const {
    // A machine whose pressure cannot be read is reported as normal.
    return platform::readMemoryPressure(root_).value_or(platform::KernelMemoryPressure::normal);
}

std::optional<SystemReader::ByteCounters> SystemReader::diskBytes() const {
    auto text = platform::readKernelFile(root_ + "/proc/diskstats");
    if (!text) return std::nullopt;
    std::string block = root_ + "/sys/block";
    // With /sys/block present, a name missing from it is not a whole disk and is skipped. Only
    // without that folder is the name itself used to guess.
    bool haveBlock = exists(block);
    ByteCounters counters;
    platform::forEachLine(*text, [&](std::string_view line) {
        // major minor name reads merged sectors-read ms writes merged sectors-written ...
        auto fields = words(line);
        if (fields.size() < 10) return;
        auto name = fields[2];
        // Mapped and RAID devices pass their traffic on to disks that have lines of their own, so
        // counting both would double the bytes.
        if (startsWithAny(name, {"loop", "ram", "zram", "dm-", "md", "sr", "fd", "nbd"})) return;
        if (haveBlock ? !exists(block + "/" + std::string(name)) : looksLikePartition(name)) return;
        // Both figures are checked before either is added, so a damaged line changes neither
        // total.
        auto read = unsignedNumber(fields[5]), written = unsignedNumber(fields[9]);
        if (!read || !written) return;
        // Sectors of /proc/diskstats are always 512 bytes.
        counters.in = sum(counters.in, sectorBytes(*read));
        counters.out = sum(counters.out, sectorBytes(*written));
    });
    return counters;
}

std::map<std::string, SystemReader::ByteCounters> SystemReader::networkBytes() const {
    std::map<std::string, ByteCounters> interfaces;
    std::string folder = root_ + "/sys/class/net";
    for (const auto& name : platform::sortedFolderEntries(folder)) {
        std::string base = folder + "/" + name;
        // Loopback, bridges, veth pairs and tunnels have no device behind them.
        if (!exists(base + "/device")) continue;
        auto received = platform::readKernelNumber(base + "/statistics/rx_bytes");
        auto sent = platform::readKernelNumber(base + "/statistics/tx_bytes");
        // An interface with an unreadable counter is left out rather than shown as 0. Negative
        // values are refused because the cast below would turn them into huge ones.
        if (!received || !sent || *received < 0 || *sent < 0) continue;
        interfaces[name] = {static_cast<std::uint64_t>(*received), static_cast<std::uint64_t>(*sent)};
    }
    return interfaces;
}

std::vector<SystemReader::ProcessTicks> SystemReader::processTicks() const {
    std::vector<ProcessTicks> processes;
    std::string proc = root_ + "/proc";
    for (auto pid : platform::listProcessIds(proc)) {
        auto text = platform::readKernelFile(proc + "/" + std::to_string(pid) + "/stat", 4096);
        if (!text) continue; // ended since the listing
        auto stat = platform::parseProcessStat(*text);
        if (!stat) continue;
        // The start time travels with the pid because the kernel reuses pids: only the two
        // together tell whether two samples belong to the same process.
        processes.push_back({pid, stat->startTime, sum(stat->userTicks, stat->systemTicks)});
    }
    return processes;
}

std::string SystemReader::processName(std::int32_t pid) const {
    std::string proc = root_ + "/proc";
    // The executable's path is tried first, since the kernel cuts comm to 15 characters.
    if (auto path = platform::processExecutable(proc, pid)) {
        std::string_view text = *path;
        // The kernel adds this ten-character ending when the running file has been removed or
        // replaced: "/usr/bin/foo (deleted)" gives "foo".
        if (text.ends_with(" (deleted)")) text.remove_suffix(10);
        auto slash = text.rfind('/');
        auto name = slash == std::string_view::npos ? text : text.substr(slash + 1);
        if (!name.empty()) return std::string(name);
    }
    auto comm = platform::readKernelFile(proc + "/" + std::to_string(pid) + "/comm", 256);
    if (!comm) return {};
    if (!comm->empty() && comm->back() == '\n') comm->pop_back();
    return *comm;
}

std::optional<SystemReader::Battery> SystemReader::battery() const {
    auto supplies = platform::readPowerSupplies(root_);
    if (!supplies.battery) return std::nullopt;
    const auto& raw = *supplies.battery;
    // The kernel's own percentage is preferred, then energy, then charge. Each ratio needs a full
    // value above zero; 45 of 60 gives 75. Without any of the three there is no battery result at
    // all.
    std::optional<double> percent;
    if (raw.capacity)
        percent = static_cast<double>(*raw.capacity);
    else if (raw.energyNow && raw.energyFull && *raw.energyFull > 0)
        percent = 100.0 * static_cast<double>(*raw.energyNow) / static_cast<double>(*raw.energyFull);
    else if (raw.chargeNow && raw.chargeFull && *raw.chargeFull > 0)
        percent = 100.0 * static_cast<double>(*raw.chargeNow) / static_cast<double>(*raw.chargeFull);
    if (!percent || !std::isfinite(*percent)) return std::nullopt;
    Battery battery;
    battery.percent = static_cast<int>(std::lround(std::clamp(*percent, 0.0, 100.0)));
    battery.isCharging = raw.status == "Charging";
    // Charging implies outside power even when no external supply reports itself online.
    battery.isPluggedIn = supplies.externalOnline || battery.isCharging;
    if (raw.cycleCount && *raw.cycleCount > 0 && *raw.cycleCount < 1'000'000) battery.cycleCount = static_cast<int>(*raw.cycleCount);
    auto full = raw.energyFull ? raw.energyFull : raw.chargeFull;
    auto design = raw.energyFullDesign ? raw.energyFullDesign : raw.chargeFullDesign;
    // Both values are at least 1, so the division is sound. A new battery can hold more than its
    // design value, hence the cap at 1.0; 45 of 50 gives 0.9.
    if (full && design && *full >= 1 && *design >= 1)
        battery.health = std::min(1.0, static_cast<double>(*full) / static_cast<double>(*design));
    // The kernel reports microwatts, microamperes and microvolts. 1,500,000 and 12,000,000 are 1.5
    // A and 12 V, which makes 18 W. The sign is dropped because drivers differ in it; the
    // direction is taken from the status.
    std::optional<double> watts;
    if (raw.powerNow)
        watts = std::fabs(static_cast<double>(*raw.powerNow)) / 1e6;
    else if (raw.currentNow && raw.voltageNow)
        watts = std::fabs(static_cast<double>(*raw.currentNow) / 1e6 * static_cast<double>(*raw.voltageNow) / 1e6);
    if (watts && std::isfinite(*watts)) {
        bool discharging = raw.status == "Discharging";
        battery.batteryPower = discharging ? -*watts : *watts;
        // Only while discharging does the battery's output stand for the machine's consumption;
        // otherwise systemPower keeps its default.
        if (discharging && *watts > 0) battery.systemPower = *watts;
    }
    return battery;
}

double SystemReader::uptime() const {
    if (auto boot = platform::readBootTime(root_); boot && *boot >= 1) {
        auto now = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
        // A wall clock set to before the boot time would give a negative uptime; the boot clock is
        // used then, as it is when no boot time can be read.
        if (now > static_cast<double>(*boot)) return now - static_cast<double>(*boot);
    }
    return platform::bootClockSeconds();
}

std::vector<double> SystemReader::loadAverage() const {
    std::vector<double> loads;
    auto text = platform::readKernelFile(root_ + "/proc/loadavg", 4096);
    if (!text) return loads;
    auto fields = words(*text);
    for (std::size_t i = 0; i < 3 && i < fields.size(); ++i) {
        double value = 0;
        auto [end, error] = std::from_chars(fields[i].data(), fields[i].data() + fields[i].size(), value);
        // One bad value discards the whole list, so a caller gets either three loads or none.
        if (error != std::errc() || end != fields[i].data() + fields[i].size() || !std::isfinite(value) || value < 0)
            return {};
        loads.push_back(value);
    }
    if (loads.size() != 3) loads.clear();
    return loads;
}

std::pair<int, int> SystemReader::coreKinds() const {
    auto count = [&](const char* kind) {
        auto list = platform::readKernelWord(root_ + "/sys/devices/" + kind + "/cpus");
        // Processors that do not have these two kinds of core lack the files, and each count is
        // then 0. A list "0-15" gives 16.
        return list ? cpuListCount(*list).value_or(0) : 0;
    };
    return {count("cpu_core"), count("cpu_atom")};
}

} // namespace daziru::sensors
