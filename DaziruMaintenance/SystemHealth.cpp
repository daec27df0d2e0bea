#include "DaziruMaintenance/SystemHealth.h"

#include "DaziruMaintenance/ToolText.h"
#include "DaziruPlatform/FolderEntries.h"
#include "DaziruPlatform/PropertyList.h"

#include <sys/statvfs.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>

namespace daziru::maintenance {

using namespace tooltext;

namespace {

std::optional<std::int64_t> fileNumber(const std::string& path) {
    auto text = readFile(path, 4096);
    if (!text) return std::nullopt;
    return parseInt64(trim(*text, " \t\n"));
}

std::optional<std::string> fileWord(const std::string& path) {
    auto text = readFile(path, 4096);
    if (!text) return std::nullopt;
    return std::string(trim(*text, " \t\n"));
}

std::optional<std::int64_t> firstNumber(const std::string& folder, std::initializer_list<const char*> names) {
    for (auto name : names)
        if (auto value = fileNumber(folder + "/" + name)) return value;
    return std::nullopt;
}

// "avg10=<number>" of the line that starts with the word.
std::optional<double> pressureAverage(std::string_view text, std::string_view word) {
    for (auto line : lines(text)) {
        if (!startsWith(line, word) || line.size() == word.size() || line[word.size()] != ' ') continue;
        auto at = line.find("avg10=");
        if (at == std::string_view::npos) return std::nullopt;
        auto start = at + 6;
        auto end = line.find(' ', start);
        std::string number(line.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        char* stop = nullptr;
        double value = std::strtod(number.c_str(), &stop);
        if (number.empty() || stop != number.c_str() + number.size() || !std::isfinite(value)) return std::nullopt;
        return value;
    }
    return std::nullopt;
}

std::optional<std::int64_t> propertyNumber(const platform::PropertyList* value) {
    if (!value) return std::nullopt;
    if (auto integer = value->integer()) return integer;
    if (value->type() == platform::PropertyType::real) {
        double real = *value->real();
        if (std::isfinite(real) && std::fabs(real) < 9.2e18) return static_cast<std::int64_t>(real);
    }
    return std::nullopt;
}

} // namespace

std::optional<double> BatteryHealth::healthPercent() const {
    if (!maxCapacity || !designCapacity || *designCapacity <= 0) return std::nullopt;
    return static_cast<double>(*maxCapacity) / static_cast<double>(*designCapacity) * 100.0;
}

std::optional<BatteryHealth> BatteryHealth::from(const platform::PropertyDictionary& properties) {
    const platform::PropertyDictionary* telemetry = nullptr;
    if (auto data = properties.find("BatteryData")) telemetry = data->dictionary();
    auto number = [&](std::string_view key) -> std::optional<std::int64_t> {
        if (auto top = properties.find(key)) return propertyNumber(top);
        if (telemetry) return propertyNumber(telemetry->find(key));
        return std::nullopt;
    };
    auto flag = [&](std::string_view key) {
        auto value = properties.find(key);
        return value && value->type() == platform::PropertyType::boolean && *value->boolean();
    };
    auto installed = properties.find("BatteryInstalled");
    if (installed && installed->type() == platform::PropertyType::boolean) {
        if (!*installed->boolean()) return std::nullopt;
    } else if (!number("DesignCapacity")) {
        return std::nullopt;
    }
    BatteryHealth health;
    health.maxCapacity = number("AppleRawMaxCapacity");
    if (!health.maxCapacity) health.maxCapacity = number("NominalChargeCapacity");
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
    return total == values.end() ? 0 : total->second;
}

MemoryPressure SystemHealthReader::memoryPressure() const {
    auto text = readFile(root_ + "/proc/pressure/memory");
    if (!text) return MemoryPressure::unknown;
    auto some = pressureAverage(*text, "some");
    auto full = pressureAverage(*text, "full");
    if (!some) return MemoryPressure::unknown;
    if ((full && *full >= 10.0) || *some >= 40.0) return MemoryPressure::critical;
    if (*some >= 10.0) return MemoryPressure::warning;
    return MemoryPressure::normal;
}

std::optional<SwapUsage> SystemHealthReader::swap() const {
    auto text = readFile(root_ + "/proc/meminfo");
    if (!text) return std::nullopt;
    auto values = MemInfoParser::values(*text);
    auto total = values.find("SwapTotal"), free = values.find("SwapFree");
    if (total == values.end() || free == values.end()) return std::nullopt;
    return SwapUsage{total->second, total->second > free->second ? total->second - free->second : 0};
}

std::optional<std::chrono::system_clock::time_point> SystemHealthReader::bootDate() const {
    auto text = readFile(root_ + "/proc/stat");
    if (!text) return std::nullopt;
    for (auto line : lines(*text)) {
        if (!startsWith(line, "btime ")) continue;
        auto seconds = parseInt64(trim(line.substr(6)));
        if (!seconds) return std::nullopt;
        return std::chrono::system_clock::time_point(std::chrono::seconds(*seconds));
    }
    return std::nullopt;
}

double SystemHealthReader::uptimeSeconds() {
    timespec now{};
    if (::clock_gettime(CLOCK_BOOTTIME, &now) != 0) return 0;
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

std::optional<BatteryHealth> SystemHealthReader::battery() const {
    std::string folder = root_ + "/sys/class/power_supply";
    std::optional<BatteryHealth> found;
    bool external = false;
    for (const auto& name : platform::sortedFolderEntries(folder)) {
        std::string supply = folder + "/" + name;
        auto type = fileWord(supply + "/type");
        if (!type) continue;
        if (*type == "Mains" || *type == "USB") {
            if (fileNumber(supply + "/online").value_or(0) == 1) external = true;
            continue;
        }
        if (*type != "Battery" || found) continue;
        if (fileNumber(supply + "/present").value_or(1) == 0) continue;
        BatteryHealth health;
        health.designCapacity = firstNumber(supply, {"energy_full_design", "charge_full_design"});
        health.maxCapacity = firstNumber(supply, {"energy_full", "charge_full"});
        health.chargePercent = fileNumber(supply + "/capacity");
        health.cycleCount = fileNumber(supply + "/cycle_count");
        health.isCharging = fileWord(supply + "/status").value_or("") == "Charging";
        found = health;
    }
    if (found) found->isOnExternalPower = external || found->isCharging;
    return found;
}

std::optional<ThermalLevel> SystemHealthReader::thermal() const {
    std::string folder = root_ + "/sys/class/thermal";
    std::optional<ThermalLevel> worst;
    for (const auto& name : platform::sortedFolderEntries(folder)) {
        if (!startsWith(name, "thermal_zone")) continue;
        std::string zone = folder + "/" + name;
        auto temperature = fileNumber(zone + "/temp");
        if (!temperature) continue;
        if (!worst) worst = ThermalLevel::nominal;
        for (int trip = 0; trip < 64; ++trip) {
            std::string prefix = zone + "/trip_point_" + std::to_string(trip);
            auto type = fileWord(prefix + "_type");
            if (!type) break;
            auto limit = fileNumber(prefix + "_temp");
            if (!limit || *limit <= 0 || *temperature < *limit) continue;
            ThermalLevel level = ThermalLevel::nominal;
            if (*type == "critical" || *type == "hot")
                level = ThermalLevel::critical;
            else if (*type == "passive")
                level = ThermalLevel::serious;
            else if (*type == "active")
                level = ThermalLevel::fair;
            if (level > *worst) worst = level;
        }
    }
    return worst;
}

PendingUpdatesResult PendingUpdatesChecker::check(std::chrono::duration<double> timeout) const {
    auto result = runner_.run({softwareUpdate, {"-l"}, timeout});
    bool fromApt = false;
    if (result.status == -1 && !result.timedOut) {
        // softwareupdate cannot start here: ask the package lists instead.
        result = runner_.run({apt, {"list", "--upgradable"}, timeout});
        fromApt = true;
    }
    if (result.timedOut) return {PendingUpdatesResult::Kind::timedOut};
    if (fromApt) {
        if (result.status != 0) return {PendingUpdatesResult::Kind::failed, {}, result};
        return {PendingUpdatesResult::Kind::updates, AptUpgradableParser::parse(result.standardOutput)};
    }
    std::string text = result.standardOutput + "\n" + result.standardError;
    if (result.status == 0 || contains(text, "No new software available"))
        return {PendingUpdatesResult::Kind::updates, SoftwareUpdateParser::parse(text)};
    return {PendingUpdatesResult::Kind::failed, {}, result};
}

} // namespace daziru::maintenance
