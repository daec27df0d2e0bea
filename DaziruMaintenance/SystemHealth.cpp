/*
 * Gathers disk, memory, swap, battery and thermal state from statvfs and the kernel's files, and
 * asks an update tool for pending updates. The platform functions read the raw values; the code
 * here chooses between alternative sources, guards the arithmetic and maps the results to the
 * engine's own types. The readers behind a snapshot do not depend on each other, and root_ is the
 * only state they share. The update check runs a command through the runner, judges how it ended
 * and only then hands its output to the matching parser.
 */
#include "DaziruMaintenance/SystemHealth.h"

#include "DaziruMaintenance/ToolText.h"
#include "DaziruPlatform/KernelFiles.h"
#include "DaziruPlatform/PropertyList.h"

#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>

namespace daziru::maintenance {

using namespace tooltext;

namespace {

// Accepts an integer as it is and a finite real cut towards zero, so 99.9 gives 99. A null pointer
// or another property type gives nothing, which lets callers pass a lookup result straight in.
std::optional<std::int64_t> propertyNumber(const platform::PropertyList* value) {
    if (!value) return std::nullopt;
    if (auto integer = value->integer()) return integer;
    if (value->type() == platform::PropertyType::real) {
        double real = *value->real();
        // Converting a double outside the 64-bit range is undefined behaviour, so the bound sits
        // just under the largest value, about 9.22e18. NaN and infinities are turned away too.
        if (std::isfinite(real) && std::fabs(real) < 9.2e18) return static_cast<std::int64_t>(real);
    }
    return std::nullopt;
}

} // namespace

std::optional<double> BatteryHealth::healthPercent() const {
    if (!maxCapacity || !designCapacity || *designCapacity <= 0) return std::nullopt;
    // The result is not capped: 4500 of 5000 gives 90, while 5100 of 5000 gives 102.
    return static_cast<double>(*maxCapacity) / static_cast<double>(*designCapacity) * 100.0;
}

std::optional<BatteryHealth> BatteryHealth::from(const platform::PropertyDictionary& properties) {
    const platform::PropertyDictionary* telemetry = nullptr;
    if (auto data = properties.find("BatteryData")) telemetry = data->dictionary();
    auto number = [&](std::string_view key) -> std::optional<std::int64_t> {
        // A key present at the top level settles the matter even when its value is not a number;
        // "BatteryData" is consulted only when the key is missing there.
        if (auto top = properties.find(key)) return propertyNumber(top);
        if (telemetry) return propertyNumber(telemetry->find(key));
        return std::nullopt;
    };
    auto flag = [&](std::string_view key) {
        auto value = properties.find(key);
        return value && value->type() == platform::PropertyType::boolean && *value->boolean();
    };
    // An explicit boolean decides. Without one, a readable design capacity is taken as the sign
    // that a battery exists.
    auto installed = properties.find("BatteryInstalled");
    if (installed && installed->type() == platform::PropertyType::boolean) {
        if (!*installed->boolean()) return std::nullopt;
    } else if (!number("DesignCapacity")) {
        return std::nullopt;
    }
    BatteryHealth health;
    health.maxCapacity = number("AppleRawMaxCapacity");
    if (!health.maxCapacity) health.maxCapacity = number("NominalChargeCapacity");
    // The charge is the ratio of the two values rounded to a whole percent: 2999 of 4000 is 74.975
    // and becomes 75. The check on max keeps the division away from zero.
    auto current = number("CurrentCapacity"), max = number("MaxCapacity");
    if (current && max && *max > 0)
        health.chargePercent =
            static_cast<std::int64_t>(std::round(static_cast<double>(*current) / static_cast<double>(*max) * 100.0));
    health.cycleCount = number("CycleCount");
    health.designCapacity = number("DesignCapacity");
    health.isCharging = flag("IsCharging");
    health.isOnExternalPower = flag("ExternalConnected");
    return health;
}

// Disk space and uptime come from static readers that ignore root_, so a fake tree changes the
// other fields but not these two. The meminfo file is read afresh by three of the readers, so
// their figures can be moments apart.
SystemHealthSnapshot SystemHealthReader::snapshot(const std::string& volume) const {
    SystemHealthSnapshot snapshot;
    snapshot.disk = diskSpace(volume);
    snapshot.memory = memoryStats();
    snapshot.physicalMemoryBytes = physicalMemoryBytes();
    snapshot.memoryPressure = memoryPressure();
    snapshot.swap = swap();
    snapshot.bootDate = bootDate();
    snapshot.uptimeSeconds = uptimeSeconds();
    snapshot.battery = battery();
    snapshot.thermal = thermal();
    return snapshot;
}

std::optional<DiskSpace> SystemHealthReader::diskSpace(const std::string& volume) {
    struct statvfs info {};
    if (::statvfs(volume.c_str(), &info) != 0) return std::nullopt;
    auto bytes = [&](std::uint64_t blocks) {
        // statvfs counts blocks in units of f_frsize: 1000 blocks of 4096 bytes are 4096000 bytes.
        // The product saturates instead of wrapping, and is then capped again because the result
        // is signed.
        auto product = saturatingMultiply(blocks, info.f_frsize);
        return static_cast<std::int64_t>(product > INT64_MAX ? INT64_MAX : product);
    };
    return DiskSpace{bytes(info.f_blocks), bytes(info.f_bavail), bytes(info.f_bfree)};
}

std::optional<MemoryStats> SystemHealthReader::memoryStats() const {
    auto text = readFile(root_ + "/proc/meminfo");
    if (!text) return std::nullopt;
    return MemInfoParser::stats(MemInfoParser::values(*text), static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE)));
}

std::uint64_t SystemHealthReader::physicalMemoryBytes() const {
    auto text = readFile(root_ + "/proc/meminfo");
    if (!text) return 0;
    auto values = MemInfoParser::values(*text);
    auto total = values.find("MemTotal");
    // 0 also stands for a file that was read but has no "MemTotal" entry.
    return total == values.end() ? 0 : total->second;
}

MemoryPressure SystemHealthReader::memoryPressure() const {
    auto level = platform::readMemoryPressure(root_);
    if (!level) return MemoryPressure::unknown;
    switch (*level) {
    case platform::KernelMemoryPressure::critical: return MemoryPressure::critical;
    case platform::KernelMemoryPressure::warning: return MemoryPressure::warning;
    case platform::KernelMemoryPressure::normal: break;
    }
    return MemoryPressure::normal;
}

std::optional<SwapUsage> SystemHealthReader::swap() const {
    auto text = readFile(root_ + "/proc/meminfo");
    if (!text) return std::nullopt;
    auto values = MemInfoParser::values(*text);
    auto total = values.find("SwapTotal"), free = values.find("SwapFree");
    if (total == values.end() || free == values.end()) return std::nullopt;
    // The subtraction is unsigned, so a free value above the total must give 0 used instead of
    // wrapping to a huge number. A total of 2000 with 500 free gives 1500.
    return SwapUsage{total->second, total->second > free->second ? total->second - free->second : 0};
}

std::optional<std::chrono::system_clock::time_point> SystemHealthReader::bootDate() const {
    auto seconds = platform::readBootTime(root_);
    if (!seconds) return std::nullopt;
    return std::chrono::system_clock::time_point(std::chrono::seconds(*seconds));
}

double SystemHealthReader::uptimeSeconds() { return platform::bootClockSeconds(); }

std::optional<BatteryHealth> SystemHealthReader::battery() const {
    auto supplies = platform::readPowerSupplies(root_);
    if (!supplies.battery) return std::nullopt;
    const auto& battery = *supplies.battery;
    BatteryHealth health;
    // The energy figures are preferred and the charge figures fill in when they are absent.
    // healthPercent() needs only the ratio, so the unit does not matter as long as both values
    // share it.
    health.designCapacity = battery.energyFullDesign ? battery.energyFullDesign : battery.chargeFullDesign;
    health.maxCapacity = battery.energyFull ? battery.energyFull : battery.chargeFull;
    health.chargePercent = battery.capacity;
    health.cycleCount = battery.cycleCount;
    health.isCharging = battery.status == "Charging";
    // A charging battery implies external power, even when no supply reports itself online.
    health.isOnExternalPower = supplies.externalOnline || health.isCharging;
    return health;
}

std::optional<ThermalLevel> SystemHealthReader::thermal() const {
    auto level = platform::readMeasuredThermalTripLevel(root_);
    if (!level) return std::nullopt;
    // The clamp keeps the cast within the four enumerators: 0 is nominal, and 3 or anything higher
    // is critical.
    return static_cast<ThermalLevel>(std::clamp(*level, 0, 3));
}

PendingUpdatesResult PendingUpdatesChecker::check(std::chrono::duration<double> timeout) const {
    bool fromApt = source_ == Source::packageLists;
    CommandResult result = fromApt ? runner_.run({apt, {"list", "--upgradable"}, timeout})
                                   : runner_.run({softwareUpdate, {"-l"}, timeout});
    if (!fromApt && result.status == -1 && !result.timedOut) {
        // softwareupdate cannot start here: ask the package lists instead.
        result = runner_.run({apt, {"list", "--upgradable"}, timeout});
        // From here on the result belongs to apt, so it must be judged by apt's rules and read by
        // apt's parser.
        fromApt = true;
    }
    // Tested before the status and the output, so a partial listing is never parsed as a full one.
    if (result.timedOut) return {PendingUpdatesResult::Kind::timedOut};
    if (fromApt) {
        if (result.status != 0) return {PendingUpdatesResult::Kind::failed, {}, result};
        return {PendingUpdatesResult::Kind::updates, AptUpgradableParser::parse(result.standardOutput)};
    }
    // The message looked for may be on either stream, so both are searched and parsed. The line
    // break keeps the last line of one from joining the first line of the other.
    std::string text = result.standardOutput + "\n" + result.standardError;
    // The "No new software available" message counts as success whatever the exit status.
    if (result.status == 0 || contains(text, "No new software available"))
        return {PendingUpdatesResult::Kind::updates, SoftwareUpdateParser::parse(text)};
    return {PendingUpdatesResult::Kind::failed, {}, result};
}

} // namespace daziru::maintenance
