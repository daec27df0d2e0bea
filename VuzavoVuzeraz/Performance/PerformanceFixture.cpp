/*
 * Plays the machine that a fixture home pretends to be. The constructor decodes the facts JSON,
 * seeds the changeable state from it and replays the journal of disabled labels. Health, process
 * lists and tool output are then worked out from the fixed facts plus that state, which is reached
 * through withState once the object is built. answer() is the entry point for commands: it tries a
 * configured failure first, then picks a reply by the tool's name, and hands launchctl to its own
 * method. Label changes made by launchctl's disable and enable go into the state and, through
 * remember(), into the journal that the next fixture reads.
 */
#include "VuzavoVuzeraz/Performance/PerformanceFixture.h"

#include "DaziruPlatform/Environment.h"
#include "DaziruPlatform/FileSystem.h"
#include "DaziruPlatform/Log.h"
#include "DaziruPlatform/Paths.h"
#include "DaziruPlatform/PropertyList.h"
#include "VuzavoVuzeraz/Shell/Sandbox.h"

#include <nlohmann/json.hpp>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace vuzavo {

using daziru::maintenance::CommandResult;
using daziru::maintenance::ShellCommand;
using nlohmann::json;

namespace {

// Disk figures are decimal and memory and swap figures binary, so 500 on disk is 500,000,000,000
// bytes while 16 of memory is 17,179,869,184. Swapping the two shifts a figure by about 7 percent.
constexpr double gigabyte = 1e9;
constexpr double gibibyte = 1073741824.0;

// An empty file gives an empty string, not an absent one: inserting an empty buffer puts `text` in
// a failed state, and that state is not tested.
std::optional<std::string> readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) return std::nullopt;
    return text.str();
}

// Being noreturn, it lets the readers use the value straight after their type check. The key goes
// into the message because the constructor logs it.
[[noreturn]] void wrongType(const std::string& key, const char* expected) {
    throw std::runtime_error("the key \"" + key + "\" is not " + expected);
}

// Each reader: absent for a missing or null key, else the value or an exception.
const json* entry(const json& object, const std::string& key) {
    // The pointer returned points into the parsed tree, so it must not outlive decode()'s root.
    auto found = object.find(key);
    if (found == object.end() || found->is_null()) return nullptr;
    return &*found;
}

std::optional<double> number(const json& object, const std::string& key) {
    const json* value = entry(object, key);
    if (!value) return std::nullopt;
    if (!value->is_number()) wrongType(key, "a number");
    return value->get<double>();
}

// Zero passes. The test is written as "not at least zero" so that a NaN would be refused along
// with negative numbers.
std::optional<double> nonNegative(const json& object, const std::string& key) {
    auto value = number(object, key);
    if (value && !(*value >= 0)) throw std::runtime_error("the key \"" + key + "\" is negative");
    return value;
}

// Both bounds are inclusive, and `high` must not be negative: the unsigned comparison below would
// turn it into a huge limit.
std::optional<std::int64_t> integer(const json& object, const std::string& key, std::int64_t low, std::int64_t high) {
    const json* value = entry(object, key);
    if (!value) return std::nullopt;
    // The test is on how the number is written: 5 passes, 5.0 is parsed as a floating-point value
    // and refused.
    if (!value->is_number_integer()) wrongType(key, "a whole number");
    // Must come before the signed read. 9223372036854775808 is held as unsigned and would wrap to
    // the lowest signed value, which the range test below accepts when `low` is that same value.
    if (value->is_number_unsigned() && value->get<std::uint64_t>() > static_cast<std::uint64_t>(high)) {
        throw std::runtime_error("the key \"" + key + "\" does not fit");
    }
    auto number = value->get<std::int64_t>();
    if (number < low || number > high) throw std::runtime_error("the key \"" + key + "\" does not fit");
    return number;
}

std::optional<std::string> text(const json& object, const std::string& key) {
    const json* value = entry(object, key);
    if (!value) return std::nullopt;
    if (!value->is_string()) wrongType(key, "a string");
    return value->get<std::string>();
}

std::optional<bool> boolean(const json& object, const std::string& key) {
    const json* value = entry(object, key);
    if (!value) return std::nullopt;
    if (!value->is_boolean()) wrongType(key, "a boolean");
    return value->get<bool>();
}

std::optional<std::vector<std::string>> strings(const json& object, const std::string& key) {
    const json* value = entry(object, key);
    if (!value) return std::nullopt;
    if (!value->is_array()) wrongType(key, "an array");
    std::vector<std::string> list;
    for (const auto& item : *value) {
        if (!item.is_string()) wrongType(key, "an array of strings");
        list.push_back(item.get<std::string>());
    }
    return list;
}

const json* object(const json& parent, const std::string& key) {
    const json* value = entry(parent, key);
    if (value && !value->is_object()) wrongType(key, "an object");
    return value;
}

// A size in units that must give a byte count inside the field's range.
std::optional<double> size(const json& parent, const std::string& key, double unit, bool unsignedField) {
    // The result stays in the file's unit; the callers multiply later. As doubles the two limits
    // round up to 2^64 and 2^63, the first values that do not fit, hence the >= below. With the
    // gigabyte unit 9223372036 passes and 9223372037 is refused. The absolute value covers
    // negative signed sizes.
    auto value = unsignedField ? nonNegative(parent, key) : number(parent, key);
    double limit = unsignedField ? 18446744073709551615.0 : 9223372036854775807.0;
    if (value && std::fabs(*value * unit) >= limit) throw std::runtime_error("the key \"" + key + "\" does not fit");
    return value;
}

// Converting a double outside the integer's range is undefined, so these two rely on size() having
// checked the facts. Fractions of a byte are cut off.
std::int64_t signedBytes(double value) { return static_cast<std::int64_t>(value); }
std::uint64_t unsignedBytes(double value) { return value <= 0 ? 0 : static_cast<std::uint64_t>(value); }

// Stands in when the constructor is given an empty Sleep; a wait of zero or less returns at once.
void realSleep(double seconds) {
    if (seconds > 0) std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

} // namespace

// The first bad entry throws and nothing partial is returned. Keys that are not read here are
// ignored, and absent ones stay empty so that the accessors can put in their own defaults.
PerformanceFixtureFacts PerformanceFixtureFacts::decode(const std::string& data) {
    json root = json::parse(data); // throws its own description
    if (!root.is_object()) throw std::runtime_error("the facts are not an object");
    PerformanceFixtureFacts facts;
    if (const json* health = object(root, "health")) {
        Health h;
        // The disk sizes are read as signed, so a negative one is accepted; the memory and swap
        // sizes below refuse it.
        h.diskTotalGB = size(*health, "diskTotalGB", gigabyte, false);
        h.diskAvailableGB = size(*health, "diskAvailableGB", gigabyte, false);
        h.diskFreeGB = size(*health, "diskFreeGB", gigabyte, false);
        h.diskAvailableAfterThinningGB = size(*health, "diskAvailableAfterThinningGB", gigabyte, false);
        h.physicalMemoryGB = size(*health, "physicalMemoryGB", gibibyte, true);
        h.memoryUsedGB = size(*health, "memoryUsedGB", gibibyte, true);
        // The words for pressure and thermal are not checked here. health() maps one it does not
        // know to the normal level.
        h.pressure = text(*health, "pressure");
        h.swapTotalGB = size(*health, "swapTotalGB", gibibyte, true);
        h.swapUsedGB = size(*health, "swapUsedGB", gibibyte, true);
        h.thermal = text(*health, "thermal");
        if (const json* battery = object(*health, "battery")) {
            // The full 64-bit range leaves integer() with just two refusals: a value that is not
            // whole, and one too large to be signed.
            constexpr auto high = std::numeric_limits<std::int64_t>::max();
            constexpr auto low = std::numeric_limits<std::int64_t>::min();
            Battery b;
            b.cycles = integer(*battery, "cycles", low, high);
            b.designCapacity = integer(*battery, "designCapacity", low, high);
            b.maxCapacity = integer(*battery, "maxCapacity", low, high);
            b.charge = integer(*battery, "charge", low, high);
            b.charging = boolean(*battery, "charging");
            h.battery = b;
        }
        facts.health = h;
    }
    // Read with entry() and not object(), as this section is an array. An empty array is kept as a
    // present, empty list.
    if (const json* list = entry(root, "processes")) {
        if (!list->is_array()) wrongType("processes", "an array");
        std::vector<Process> processes;
        for (const auto& item : *list) {
            if (!item.is_object()) wrongType("processes", "an array of objects");
            Process process;
            auto pid = integer(item, "pid", std::numeric_limits<std::int32_t>::min(),
                               std::numeric_limits<std::int32_t>::max());
            auto name = text(item, "name");
            auto cpu = nonNegative(item, "cpu");
            // The unit here widens the range check by 1.2 percent over plain mebibytes, so a
            // memory figure scaled up by that much still fits 64 bits. The figure stored is the
            // file's own, unscaled.
            auto memory = size(item, "memoryMB", 1048576.0 * 1.012, true);
            // A key set to null counts as lacking. An entry marked isSelf needs a pid as well,
            // although processes() replaces it.
            if (!pid || !name || !cpu || !memory)
                throw std::runtime_error("a process lacks pid, name, cpu or memoryMB");
            // The bounds passed to integer() make this narrowing lossless.
            process.pid = static_cast<std::int32_t>(*pid);
            process.name = *name;
            process.cpu = *cpu;
            process.memoryMB = *memory;
            process.app = text(item, "app");
            process.regular = boolean(item, "regular");
            process.isSelf = boolean(item, "isSelf");
            processes.push_back(std::move(process));
        }
        facts.processes = std::move(processes);
    }
    facts.runningLabels = strings(root, "runningLabels");
    facts.loadedLabels = strings(root, "loadedLabels");
    facts.disabledLabels = strings(root, "disabledLabels");
    if (const json* teams = object(root, "teams")) {
        std::map<std::string, std::string> map;
        // The values are taken without entry(), so a null team is refused here instead of being
        // treated as absent. The same holds for lastRunDaysAgo and failures below.
        for (const auto& [key, value] : teams->items()) {
            if (!value.is_string()) wrongType("teams", "an object of strings");
            map[key] = value.get<std::string>();
        }
        facts.teams = std::move(map);
    }
    facts.updates = text(root, "updates");
    facts.backgroundItems = text(root, "backgroundItems");
    facts.snapshots = strings(root, "snapshots");
    facts.freeMemoryBeforeMB = size(root, "freeMemoryBeforeMB", 1048576.0, true);
    facts.freeMemoryAfterMB = size(root, "freeMemoryAfterMB", 1048576.0, true);
    if (const json* days = object(root, "lastRunDaysAgo")) {
        std::map<std::string, double> map;
        for (const auto& [key, value] : days->items()) {
            if (!value.is_number()) wrongType("lastRunDaysAgo", "an object of numbers");
            // Fractions are allowed: fixtureWiring turns 0.5 days into a last run 43,200 seconds
            // before now.
            map[key] = value.get<double>();
        }
        facts.lastRunDaysAgo = std::move(map);
    }
    if (const json* failures = object(root, "failures")) {
        std::map<std::string, Failure> map;
        // The key must be the bare program name, such as "tmutil", because failure() looks up the
        // last component of the executable's path.
        for (const auto& [program, value] : failures->items()) {
            if (!value.is_object()) wrongType("failures", "an object of objects");
            Failure failure;
            auto status = integer(value, "status", std::numeric_limits<std::int32_t>::min(),
                                  std::numeric_limits<std::int32_t>::max());
            // The status is required but may be 0, which makes the tool report success with no
            // standard output.
            if (!status) throw std::runtime_error("a failure lacks its status");
            failure.status = static_cast<std::int32_t>(*status);
            failure.firstLine = text(value, "firstLine").value_or("");
            map[program] = std::move(failure);
        }
        facts.failures = std::move(map);
    }
    return facts;
}

// home_ has to be declared before fontCache_ in the class, since members are initialised in
// declaration order and the cache path is built from it. The body's order matters too: facts,
// disabled labels, journal, then the running and loaded sets, which depend on the final disabled
// set. The state is touched directly here because no other thread can hold the object yet.
PerformanceFixture::PerformanceFixture(std::string home, Sleep sleep)
    : home_(std::move(home)), fontCache_(home_ + "/.daziru-fixture/fontcache/com.apple.FontRegistry"),
      sleep_(sleep ? std::move(sleep) : Sleep(realSleep)) {
    // A home without this file is not an error: the facts stay empty and the accessors' defaults
    // apply.
    if (auto data = readText(home_ + "/.daziru-fixture/performance.json")) {
        try {
            facts_ = PerformanceFixtureFacts::decode(*data);
        } catch (const std::exception& error) {
            // One bad key costs the whole file, not just its own entry.
            daziru::platform::logLine("performance", std::string("fixture facts unreadable (") + error.what() + ")");
            facts_ = {};
        }
    }
    if (facts_.disabledLabels) state_.disabled.insert(facts_.disabledLabels->begin(), facts_.disabledLabels->end());
    // Lines are replayed in the order remember() added them, so the last one for a label wins:
    // "com.example.agent" followed by "-com.example.agent" ends up enabled. This also overrides
    // the facts' own disabled list, inserted just before.
    if (auto journal = readText(home_ + "/.daziru-fixture/performance-disabled.txt")) {
        std::istringstream lines(*journal);
        for (std::string line; std::getline(lines, line);) {
            if (line.empty()) continue;
            if (line[0] == '-') {
                state_.disabled.erase(line.substr(1));
            } else {
                state_.disabled.insert(line);
            }
        }
    }
    // A label disabled in an earlier run is left out even though the facts still list it, as a
    // disabled service would not come back after a restart.
    for (const auto& label : facts_.runningLabels.value_or(std::vector<std::string>{})) {
        if (!state_.disabled.contains(label)) state_.running.insert(label);
    }
    for (const auto& label : facts_.loadedLabels.value_or(std::vector<std::string>{})) {
        if (!state_.disabled.contains(label)) state_.loaded.insert(label);
    }
}

// health() and the snapshot-thinning task both read this, so they agree on the space freed. With
// diskAvailableGB 40 and diskAvailableAfterThinningGB 55 it gives 40,000,000,000 bytes, then
// 55,000,000,000 once thinned. Without the second figure thinning frees nothing.
std::int64_t PerformanceFixture::availableBytes() const {
    double before = 90, after = 90;
    if (facts_.health) {
        before = facts_.health->diskAvailableGB.value_or(90);
        after = facts_.health->diskAvailableAfterThinningGB.value_or(before);
    }
    bool thinned = withState([](const State& state) { return state.thinned; });
    return signedBytes((thinned ? after : before) * gigabyte);
}

// Built afresh on each call, so a thinned disk shows at the next read. Without facts it describes
// 90 GB available of 500 and 9 GB of memory used of 16, with no swap in use.
PerformanceHealth PerformanceFixture::health() const {
    using namespace daziru::maintenance;
    PerformanceFixtureFacts::Health facts = facts_.health.value_or(PerformanceFixtureFacts::Health{});
    PerformanceHealth health;
    health.disk = DiskSpace{signedBytes(facts.diskTotalGB.value_or(500) * gigabyte), availableBytes(),
                            signedBytes(facts.diskFreeGB.value_or(80) * gigabyte)};
    health.memoryUsedBytes = unsignedBytes(facts.memoryUsedGB.value_or(9) * gibibyte);
    health.physicalMemoryBytes = unsignedBytes(facts.physicalMemoryGB.value_or(16) * gibibyte);
    std::string pressure = facts.pressure.value_or("");
    // The match is exact and case-sensitive.
    health.pressure = pressure == "warning"    ? MemoryPressure::warning
                      : pressure == "critical" ? MemoryPressure::critical
                                               : MemoryPressure::normal;
    health.swap = SwapUsage{unsignedBytes(facts.swapTotalGB.value_or(0) * gibibyte),
                            unsignedBytes(facts.swapUsedGB.value_or(0) * gibibyte)};
    if (facts.battery) {
        BatteryHealth battery;
        battery.cycleCount = facts.battery->cycles;
        battery.designCapacity = facts.battery->designCapacity;
        battery.maxCapacity = facts.battery->maxCapacity;
        battery.chargePercent = facts.battery->charge;
        // One fact drives both flags, so a battery that is plugged in but not charging cannot be
        // described.
        battery.isCharging = battery.isOnExternalPower = facts.battery->charging.value_or(false);
        health.battery = battery;
    }
    std::string thermal = facts.thermal.value_or("");
    // "none" differs from a missing key: the first leaves no thermal level, the second gives
    // nominal.
    if (thermal == "none") {
        health.thermal.reset(); // a machine without temperature sensors
    } else {
        health.thermal = thermal == "fair"       ? ThermalLevel::fair
                         : thermal == "serious"  ? ThermalLevel::serious
                         : thermal == "critical" ? ThermalLevel::critical
                                                 : ThermalLevel::nominal;
    }
    return health;
}

std::vector<PerformanceFixtureFacts::Process> PerformanceFixture::processes() const {
    auto quit = withState([](const State& state) { return state.quitPIDs; });
    std::vector<PerformanceFixtureFacts::Process> list;
    auto self = static_cast<std::int32_t>(::getpid());
    for (auto process : facts_.processes.value_or(std::vector<PerformanceFixtureFacts::Process>{})) {
        // The pid must be replaced before the quit test below, so that the app's own entry is
        // compared under its real pid and not the file's.
        if (process.isSelf.value_or(false)) process.pid = self;
        if (!quit.contains(process.pid)) list.push_back(std::move(process));
    }
    return list;
}

std::string PerformanceFixture::vmStat() const {
    bool purged = withState([](const State& state) { return state.purged; });
    // A 16384-byte page makes 64 pages to the mebibyte, so 800 in the facts prints 51200. The
    // defaults are 640 MiB free before the purge (40960 pages) and 5200 MiB after it (332800).
    double pages = purged ? (facts_.freeMemoryAfterMB ? *facts_.freeMemoryAfterMB * 64 : 332800)
                          : (facts_.freeMemoryBeforeMB ? *facts_.freeMemoryBeforeMB * 64 : 40960);
    std::string out = "Mach Virtual Memory Statistics: (page size of 16384 bytes)\n";
    out += "Pages free:" + std::string(31, ' ') + std::to_string(static_cast<std::uint64_t>(pages)) + ".\n";
    // These counts are fixed, so the free pages are the one figure that a purge changes.
    out += "Pages active:                            402113.\n"
           "Pages inactive:                          380021.\n"
           "Pages speculative:                            0.\n"
           "Pages wired down:                        151002.\n"
           "Pages purgeable:                          21034.\n"
           "Anonymous pages:                         612004.\n"
           "File-backed pages:                       170130.\n"
           "Pages occupied by compressor:            120441.\n";
    return out;
}

// Serves both the tmutil and diskutil replies, which therefore list the same names. After
// thinning, a, b and c become just c, the last in the file's order; a list of one or none is
// returned as it is.
std::vector<std::string> PerformanceFixture::snapshotNames() const {
    auto names = facts_.snapshots.value_or(std::vector<std::string>{});
    bool thinned = withState([](const State& state) { return state.thinned; });
    if (thinned && names.size() > 1) return {names.back()};
    return names;
}

void PerformanceFixture::emptyFontCache() const {
    // With a trailing slash a symbolic link would be followed to its target. The link itself is
    // what is tested and moved, so a dangling one counts as present too.
    std::string path = daziru::platform::withoutTrailingSlashes(fontCache_);
    std::error_code error;
    if (!std::filesystem::exists(std::filesystem::symlink_status(path, error))) return;
    try {
        Sandbox::moveToFixtureTrash(path);
    } catch (const std::exception&) {
        // The cache stays where it is.
    }
}

std::optional<CommandResult> PerformanceFixture::failure(const ShellCommand& command) const {
    if (!facts_.failures) return std::nullopt;
    auto found = facts_.failures->find(std::string(daziru::platform::lastPathComponent(command.executable)));
    if (found == facts_.failures->end()) return std::nullopt;
    CommandResult result;
    result.status = found->second.status;
    // An empty first line leaves standard error empty instead of holding a lone newline.
    if (!found->second.firstLine.empty()) result.standardError = found->second.firstLine + "\n";
    return result;
}

// The failure check comes first, so a tool set to fail does not wait, change state or write the
// journal. A tool not named below gets a default result with no output. Some branches block in
// sleep_; with schedulerSleep as the wait, this must run off the main thread, which has to turn
// for the wait to end on time.
CommandResult PerformanceFixture::answer(const ShellCommand& command) {
    if (auto failed = failure(command)) return *failed;
    std::string tool = std::string(daziru::platform::lastPathComponent(command.executable));
    const auto& arguments = command.arguments;
    CommandResult result;
    if (tool == "vm_stat") {
        result.standardOutput = vmStat();
    } else if (tool == "mdutil") {
        bool reindexed = withState([](const State& state) { return state.reindexed; });
        result.standardOutput =
            std::string("/:\n\tIndexing enabled. ") + (reindexed ? "Indexing in progress.\n" : "\n");
    } else if (tool == "tmutil") {
        std::string out = "Snapshots for disk /:";
        for (const auto& name : snapshotNames()) out += "\n" + name;
        result.standardOutput = out + "\n";
    } else if (tool == "diskutil" && !arguments.empty() && arguments[0] == "verifyVolume") {
        sleep_(0.5);
        result.standardOutput = "Started file system verification on disk3s1 (Macintosh HD)\n"
                                "Verifying file system\n"
                                "The volume /dev/rdisk3s1 appears to be OK\n"
                                "Finished file system verification on disk3s1 (Macintosh HD)\n";
    } else if (tool == "diskutil") {
        // Reached for diskutil with a verb other than verifyVolume, so the more specific test has
        // to stay above. Without snapshots the output is empty.
        for (const auto& name : snapshotNames()) {
            result.standardOutput += "+-- 0000\n|   Name:        " + name + "\n|   Purgeable:   Yes\n";
        }
    } else if (tool == "atsutil") {
        // A cache that could not be moved is not reported: the result is the same either way.
        emptyFontCache();
    } else if (tool == "softwareupdate") {
        sleep_(1.8);
        // The hook wins over the facts' listing; a value other than the three tested here falls
        // through to it.
        const auto& mode = hooks_.updates;
        if (mode == "none") {
            result.standardOutput = "Software Update Tool\n\nFinding available software\n";
            result.standardError = "No new software available.\n";
        } else if (mode == "fail") {
            result.status = 1;
            result.standardError = "Can't connect to the Apple Software Update server.\n";
        } else if (mode == "timeout") {
            result.status = 15;
            result.timedOut = true;
        } else if (facts_.updates) {
            result.standardOutput = *facts_.updates;
        } else {
            result.standardError = "No new software available.\n";
        }
    } else if (tool == "apt") {
        // The package lists of a home in the Linux layout; its facts' listing is apt's.
        sleep_(0.4);
        // Unlike softwareupdate, having no updates is not a message on standard error but the
        // "Listing..." header alone.
        const auto& mode = hooks_.updates;
        if (mode == "fail") {
            result.status = 100;
            result.standardError = "E: The package lists could not be read.\n";
        } else if (mode == "timeout") {
            result.status = 15;
            result.timedOut = true;
        } else {
            result.standardOutput = "Listing...\n" + (mode == "none" ? std::string() : facts_.updates.value_or(""));
        }
    } else if (tool == "sfltool") {
        // The reply is the same whatever the arguments, so the log line is what shows which
        // request was made.
        std::string joined;
        for (const auto& argument : arguments) joined += (joined.empty() ? "" : " ") + argument;
        daziru::platform::logLine("perf", "sfltool " + joined);
        result.standardOutput = facts_.backgroundItems.value_or("");
    } else if (tool == "launchctl") {
        result = launchctl(arguments);
    }
    return result;
}

// Plays the service manager on the running, loaded and disabled sets. Just disable and enable
// reach the journal; the effects of bootout and bootstrap end with this object. A subcommand not
// handled here returns a default result with no output.
CommandResult PerformanceFixture::launchctl(const std::vector<std::string>& arguments) {
    CommandResult result;
    if (arguments.empty()) {
        result.status = 64;
        return result;
    }
    const std::string& subcommand = arguments[0];
    // Targets look like "gui/501/com.example.agent", of which "com.example.agent" is kept. The
    // domain is dropped, so state is held by label alone.
    std::string label =
        arguments.size() > 1 ? std::string(daziru::platform::lastPathComponent(arguments[1])) : std::string();
    if (subcommand == "print-disabled") {
        auto labels = withState([](const State& state) { return state.disabled; }); // a set: sorted
        std::string body;
        for (const auto& entry : labels) body += (body.empty() ? "" : "\n") + ("\t\"" + entry + "\" => disabled");
        result.standardOutput = "disabled services = {\n" + body + "\n}\n";
    } else if (subcommand == "print") {
        withState([&](const State& state) {
            // Running is tested first, so a label in both sets reads as running.
            if (state.running.contains(label)) {
                // Derived from the label so that repeated prints agree on one pid, between 4000
                // and 4899. The hash depends on the standard library, so the exact number should
                // not be relied on.
                int pid = 4000 + static_cast<int>(std::hash<std::string>{}(label) % 900);
                result.standardOutput = label + " = {\n\tstate = running\n\tpid = " + std::to_string(pid) + "\n}\n";
            } else if (state.loaded.contains(label)) {
                result.standardOutput = label + " = {\n\tstate = not running\n}\n";
            } else {
                result.status = 113;
                result.standardError = "Could not find service \"" + label + "\" in domain\n";
            }
            return 0;
        });
    } else if (subcommand == "bootout") {
        bool removed =
            withState([&](State& state) { return state.running.erase(label) > 0 || state.loaded.erase(label) > 0; });
        // A label in neither set gives 3. The disabled set is left alone.
        result.status = removed ? 0 : 3;
    } else if (subcommand == "disable" || subcommand == "enable") {
        bool disable = subcommand == "disable";
        // Disabling does not stop a service: it still prints as running until bootout, or until a
        // new fixture leaves it out.
        withState([&](State& state) {
            return disable ? state.disabled.insert(label).second : state.disabled.erase(label) > 0;
        });
        // Recorded even when the set did not change. A repeated line is harmless, as replaying it
        // gives the same set.
        remember(label, disable);
    } else if (subcommand == "bootstrap") {
        // The argument is a property list's path, so the label comes from the file. back() is
        // valid because an empty argument list has already returned.
        auto list = daziru::platform::readPropertyList(arguments.back());
        // Points into `list`, which must stay alive until the insert below.
        const std::string* name = nullptr;
        if (list && list->dictionary()) {
            if (const auto* value = list->dictionary()->find("Label")) name = value->string();
        }
        if (name) {
            withState([&](State& state) { return state.running.insert(*name).second; });
        } else {
            // Covers an unreadable file, one whose root is not a dictionary, and a Label that is
            // missing or not a string.
            result.status = 5;
            result.standardError = "Bootstrap failed: 5: Input/output error\n";
        }
    }
    return result;
}

// Adds one line to the journal that the constructor replays: the bare label for disable, the label
// after "-" for enable.
void PerformanceFixture::remember(const std::string& label, bool disabled) {
    std::string folder = home_ + "/.daziru-fixture";
    std::string path = folder + "/performance-disabled.txt";
    // Overlapping disables would otherwise lose lines between the read and the write.
    std::lock_guard lock(journalMutex_);
    // With an error code the check does not throw; a folder that cannot be examined is treated as
    // absent.
    std::error_code error;
    if (!std::filesystem::is_directory(folder, error)) {
        // A fixture home without facts has no such folder yet.
        Sandbox::guardCreate(folder);
        // Giving up here loses just the record: the change still holds in this object's state, but
        // a new fixture will not see it.
        if (daziru::platform::makeFolders(folder)) return;
    }
    Sandbox::guardWrite(path);
    // The file is read and rewritten whole so that the atomic write can replace it in one step,
    // leaving no half-written line for a reader. A missing journal starts empty.
    std::string journal = readText(path).value_or("");
    journal += (disabled ? "" : "-") + label + "\n";
    (void)daziru::platform::writeFileAtomically(path, journal, 0644);
}

} // namespace vuzavo
