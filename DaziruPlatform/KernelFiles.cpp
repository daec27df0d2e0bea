/*
 * Reads small kernel text files and turns them into numbers, words and structs. The work has two
 * steps: a read function loads a bounded text, then a parser that opens no file takes it apart, so
 * the parsers can be tried on any text. File reads come down to readKernelFileAt() and
 * readKernelDescriptor(), whole numbers to decimal(). A value that is missing or malformed mostly
 * travels as an empty optional, and the place that uses it picks the default.
 */
#include "DaziruPlatform/KernelFiles.h"

#include "DaziruPlatform/FileSystem.h"
#include "DaziruPlatform/FolderEntries.h"

#include <dirent.h>
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace daziru::platform {

namespace {

std::string_view trimmed(std::string_view text) {
    constexpr std::string_view blanks = " \t\r\n";
    auto first = text.find_first_not_of(blanks);
    // Blank text has to leave here, since substr() throws when its start is npos.
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

// Accepts the text only as a whole: "12kB", an empty text or a number too large for T gives
// nothing. from_chars takes no plus sign, so one is removed first and "++5" is still refused. A
// minus sign is read only when T is signed.
template <class T>
std::optional<T> decimal(std::string_view text) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty() || text.front() == '+') return std::nullopt;
    T value{};
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// For 2^54 times 1024 the product would be 2^64, one past the range, so the result is 2^64 - 1
// instead of a wrapped 0.
std::uint64_t clampedProduct(std::uint64_t a, std::uint64_t b) {
    std::uint64_t product = 0;
    return __builtin_mul_overflow(a, b, &product) ? std::numeric_limits<std::uint64_t>::max() : product;
}

// "avg10=<number>" of the line that starts with the word.
std::optional<double> pressureAverage(std::string_view text, std::string_view word) {
    std::optional<double> result;
    bool seen = false;
    forEachLine(text, [&](std::string_view line) {
        // The blank after the word keeps "something" from matching "some". Only the first matching
        // line counts: seen is set before the number is read, so a later line does not stand in
        // for a broken one.
        if (seen || !line.starts_with(word) || line.size() == word.size() || line[word.size()] != ' ') return;
        seen = true;
        auto at = line.find("avg10=");
        if (at == std::string_view::npos) return;
        // Skips the 6 characters of "avg10=" and stops at the next blank: "some avg10=12.50
        // avg60=3.10" leaves "12.50".
        auto value = line.substr(at + 6);
        value = value.substr(0, value.find(' '));
        double number = 0;
        auto [stop, error] = std::from_chars(value.data(), value.data() + value.size(), number);
        // from_chars also reads "inf" and "nan", which must not reach the threshold comparisons.
        if (!value.empty() && error == std::errc() && stop == value.data() + value.size() && std::isfinite(number))
            result = number;
    });
    return result;
}

} // namespace

void forEachLine(std::string_view text, const std::function<void(std::string_view)>& each) {
    std::size_t start = 0;
    // A line feed at the very end closes the last line and starts no new one: "a\n\nb\n" gives
    // "a", "" and "b".
    while (start < text.size()) {
        auto end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        each(text.substr(start, end - start));
        start = end + 1;
    }
}

std::optional<std::string> readKernelFile(const std::string& path, std::size_t limit) {
    return readKernelFileAt(AT_FDCWD, path, limit);
}

std::optional<std::string> readKernelFileAt(int folder, const std::string& name, std::size_t limit,
                                            KernelFileEnd end) {
    // With O_NONBLOCK a file that would make the reader wait can fail with EAGAIN, which ends as
    // nothing, instead of holding up the caller.
    FileDescriptor fd(::openat(folder, name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!fd) return std::nullopt;
    if (end == KernelFileEnd::emptyRead) return readKernelDescriptor(fd.get(), limit);
    char buffer[4096];
    ssize_t count = 0;
    // A record of 300 bytes comes back shorter than the 4096-byte buffer, so this one read is
    // enough and no second one has to confirm the end. Only an interrupted read is repeated.
    do {
        count = ::read(fd.get(), buffer, std::min(sizeof buffer, limit));
    } while (count < 0 && errno == EINTR);
    if (count < 0) return std::nullopt;
    std::string text(buffer, static_cast<std::size_t>(count));
    // A full buffer may not be the whole record.
    if (text.size() == sizeof buffer && text.size() < limit) {
        auto rest = readKernelDescriptor(fd.get(), limit - text.size());
        if (!rest) return std::nullopt;
        text += *rest;
    }
    return text;
}

std::optional<std::string> readKernelDescriptor(int fd, std::size_t limit) {
    std::string text;
    char buffer[16384];
    // Reaching the limit ends the loop like the end of the file does, so a longer file comes back
    // cut and still counts as read. An error drops the text gathered so far.
    while (text.size() < limit) {
        ssize_t count = ::read(fd, buffer, std::min(sizeof buffer, limit - text.size()));
        if (count > 0)
            text.append(buffer, static_cast<std::size_t>(count));
        else if (count == 0)
            break;
        else if (errno != EINTR)
            return std::nullopt;
    }
    return text;
}

std::optional<std::int64_t> readKernelNumber(const std::string& path) {
    auto text = readKernelFile(path, 4096);
    if (!text) return std::nullopt;
    return decimal<std::int64_t>(trimmed(*text));
}

// An empty file gives an empty string here, while readKernelNumber() gives nothing for it.
std::optional<std::string> readKernelWord(const std::string& path) {
    auto text = readKernelFile(path, 4096);
    if (!text) return std::nullopt;
    return std::string(trimmed(*text));
}

std::vector<std::int32_t> listProcessIds(const std::string& procFolder) {
    std::vector<std::int32_t> pids;
    DIR* dir = ::opendir(procFolder.c_str());
    if (!dir) return pids;
    while (auto entry = ::readdir(dir)) {
        std::string_view name = entry->d_name;
        // Drops names such as "self" or "meminfo" cheaply, and also "0" or a leading zero, which
        // decimal() would accept. A name such as "12abc" passes here and fails in decimal().
        if (name.empty() || name[0] < '1' || name[0] > '9') continue;
        if (auto pid = decimal<std::int32_t>(name); pid && *pid > 0) pids.push_back(*pid);
    }
    ::closedir(dir);
    return pids;
}

std::optional<std::string> processExecutable(const std::string& procFolder, std::int32_t pid) {
    return readKernelLinkAt(AT_FDCWD, procFolder + "/" + std::to_string(pid) + "/exe");
}

std::optional<std::string> readKernelLinkAt(int folder, const std::string& name) {
    char buffer[4096];
    auto length = ::readlinkat(folder, name.c_str(), buffer, sizeof buffer);
    // readlinkat() cuts a long target without saying so, so a full buffer is treated as cut. It
    // also writes no terminating zero, which is why the string is built from the length.
    if (length <= 0 || static_cast<std::size_t>(length) >= sizeof buffer) return std::nullopt;
    return std::string(buffer, static_cast<std::size_t>(length));
}

std::optional<ProcessStat> parseProcessStat(std::string_view text) {
    auto open = text.find('(');
    auto close = text.rfind(')');
    if (open == std::string_view::npos || close == std::string_view::npos || close < open) return std::nullopt;
    ProcessStat stat;
    stat.name = std::string(text.substr(open + 1, close - open - 1));
    // Field n of proc(5) (1-based) is fields[n - 3]: the state is field 3.
    std::array<std::string_view, 22> fields; // up to the resident pages
    // The 22 slots take fields 3 to 24, which puts the start time (field 22) at index 19 and the
    // resident pages (field 24) at index 21.
    std::size_t found = 0;
    auto rest = text.substr(close + 1);
    std::size_t i = 0;
    while (i < rest.size() && found < fields.size()) {
        while (i < rest.size() && (rest[i] == ' ' || rest[i] == '\n')) ++i;
        auto start = i;
        while (i < rest.size() && rest[i] != ' ' && rest[i] != '\n') ++i;
        if (i > start) fields[found++] = rest.substr(start, i - start);
    }
    // Index 19 must be filled for the start time, which takes at least 20 fields.
    if (found < 20) return std::nullopt;
    // A field that is there but is no plain number becomes 0 and does not make the whole line
    // fail.
    auto field = [&](std::size_t n) { return decimal<std::uint64_t>(fields[n - 3]).value_or(0); };
    stat.parentPid = decimal<std::int32_t>(fields[4 - 3]).value_or(0);
    stat.flags = decimal<std::uint32_t>(fields[9 - 3]).value_or(0);
    stat.userTicks = field(14);
    stat.systemTicks = field(15);
    stat.startTime = field(22);
    // Needs 22 fields, so that index 21 is filled; a shorter line leaves the member empty, which
    // differs from 0 pages.
    if (found > 24 - 3) stat.residentPages = field(24);
    return stat;
}

std::map<std::string, std::uint64_t> parseMemInfo(std::string_view text) {
    std::map<std::string, std::uint64_t> values;
    forEachLine(text, [&](std::string_view line) {
        auto colon = line.find(':');
        if (colon == std::string_view::npos || colon == 0) return;
        auto rest = trimmed(line.substr(colon + 1));
        std::uint64_t unit = 1;
        // "MemTotal: 2048 kB" is stored as 2097152, while "HugePages_Total: 4" has no unit and
        // stays 4. If a key comes twice, the last readable line wins.
        if (rest.ends_with(" kB")) {
            unit = 1024;
            rest = trimmed(rest.substr(0, rest.size() - 3));
        }
        auto number = decimal<std::uint64_t>(rest);
        if (number) values[std::string(line.substr(0, colon))] = clampedProduct(*number, unit);
    });
    return values;
}

std::optional<KernelMemoryPressure> parseMemoryPressure(std::string_view text) {
    auto some = pressureAverage(text, "some");
    auto full = pressureAverage(text, "full");
    if (!some) return std::nullopt;
    // "full" may be absent and only adds a second way to critical: "some" at 12 is a warning
    // alone, but critical together with "full" at 10.
    if ((full && *full >= 10.0) || *some >= 40.0) return KernelMemoryPressure::critical;
    if (*some >= 10.0) return KernelMemoryPressure::warning;
    return KernelMemoryPressure::normal;
}

std::optional<KernelMemoryPressure> readMemoryPressure(const std::string& root) {
    auto text = readKernelFile(root + "/proc/pressure/memory", 4096);
    if (!text) return std::nullopt;
    return parseMemoryPressure(*text);
}

std::optional<std::int64_t> readBootTime(const std::string& root) {
    auto text = readKernelFile(root + "/proc/stat");
    if (!text) return std::nullopt;
    // The leading line feed ties the match to the start of a line. The 7 added below is the length
    // of the searched text, line feed and blank included.
    auto at = text->find("\nbtime ");
    if (at == std::string::npos) return std::nullopt;
    auto start = at + 7;
    auto end = text->find('\n', start);
    return decimal<std::int64_t>(
        trimmed(std::string_view(*text).substr(start, end == std::string::npos ? std::string::npos : end - start)));
}

double bootClockSeconds() {
    timespec now{};
    // 0 stands for a clock that could not be read.
    if (::clock_gettime(CLOCK_BOOTTIME, &now) != 0) return 0;
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

PowerSupplies readPowerSupplies(const std::string& root) {
    std::string folder = root + "/sys/class/power_supply";
    PowerSupplies supplies;
    // The sorted order decides which battery is taken when there are several: BAT0 comes before
    // BAT1.
    for (const auto& name : sortedFolderEntries(folder)) {
        std::string supply = folder + "/" + name + "/";
        auto type = readKernelWord(supply + "type");
        if (!type) continue;
        if (*type == "Mains" || *type == "USB") {
            // One online supply is enough; a later one that is offline does not reset the flag.
            if (readKernelNumber(supply + "online").value_or(0) == 1) supplies.externalOnline = true;
            continue;
        }
        // Once a battery is found the others are passed over, but the loop goes on, because a
        // mains or USB supply may sort after it.
        if (*type != "Battery" || supplies.battery) continue;
        // A battery without a "present" file counts as present.
        if (readKernelNumber(supply + "present").value_or(1) == 0) continue;
        // Peripheral batteries (a mouse, a headset) say "Device" here; the machine's own say
        // "System" or nothing.
        if (readKernelWord(supply + "scope").value_or("System") == "Device") continue;
        PowerSupplyBattery battery;
        auto number = [&](const char* file) { return readKernelNumber(supply + file); };
        // A file that is missing or unreadable leaves its member empty, so a battery that reports
        // only charges has no energies, rather than zero ones.
        battery.capacity = number("capacity");
        battery.energyNow = number("energy_now");
        battery.energyFull = number("energy_full");
        battery.energyFullDesign = number("energy_full_design");
        battery.chargeNow = number("charge_now");
        battery.chargeFull = number("charge_full");
        battery.chargeFullDesign = number("charge_full_design");
        battery.cycleCount = number("cycle_count");
        battery.powerNow = number("power_now");
        battery.currentNow = number("current_now");
        battery.voltageNow = number("voltage_now");
        battery.status = readKernelWord(supply + "status").value_or("");
        supplies.battery = battery;
    }
    return supplies;
}

int readThermalTripLevel(const std::string& root) { return readMeasuredThermalTripLevel(root).value_or(0); }

std::optional<int> readMeasuredThermalTripLevel(const std::string& root) {
    std::string folder = root + "/sys/class/thermal";
    std::optional<int> worst;
    for (const auto& name : sortedFolderEntries(folder)) {
        if (!name.starts_with("thermal_zone")) continue;
        std::string zone = folder + "/" + name;
        auto temperature = readKernelNumber(zone + "/temp");
        if (!temperature) continue;
        // One readable temperature turns "nothing measured" into 0, even when the zone has no trip
        // points.
        if (!worst) worst = 0;
        for (int trip = 0; trip < 64; ++trip) {
            std::string prefix = zone + "/trip_point_" + std::to_string(trip);
            auto type = readKernelWord(prefix + "_type");
            // Trip points are taken to be numbered without gaps, so the first missing type ends
            // the zone.
            if (!type) break;
            auto limit = readKernelNumber(prefix + "_temp");
            // A trip at 0 or below counts as not set. At a temperature of 85000, a passive trip at
            // 80000 gives level 2, while a critical one at 100000 is passed over.
            if (!limit || *limit <= 0 || *temperature < *limit) continue;
            int level = 0;
            if (*type == "critical" || *type == "hot")
                level = 3;
            else if (*type == "passive")
                level = 2;
            else if (*type == "active")
                level = 1;
            // Keeps the highest level over all trips and zones, so neither their order nor a trip
            // type not listed above (level 0) matters.
            if (level > *worst) worst = level;
        }
    }
    return worst;
}

} // namespace daziru::platform
