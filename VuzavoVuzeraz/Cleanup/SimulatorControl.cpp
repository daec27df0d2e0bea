/*
 * Asks the simulator tool which devices are unavailable and has it delete devices, waiting until
 * the command ends. Both calls go through run(), which sets the command line and the time limits;
 * under a fixture home neither starts a process. A list that can't be read gives an empty set, so
 * callers can't tell a failed listing from one without unavailable devices.
 */
#include "VuzavoVuzeraz/Cleanup/SimulatorControl.h"

#include "DaziruPlatform/Log.h"
#include "DaziruPlatform/OutsideFile.h"
#include "DaziruPlatform/ProcessRunner.h"
#include "VuzavoVuzeraz/Shell/Sandbox.h"

#include <nlohmann/json.hpp>

#include <fstream>
#include <iterator>
#include <optional>
#include <vector>

namespace vuzavo {

using daziru::platform::logLine;
using daziru::platform::ProcessOptions;
using daziru::platform::ProcessResult;
using daziru::platform::runProcess;

namespace {

ProcessResult run(const SimulatorCommand& tool, std::vector<std::string> arguments, double timeout) {
    // With the default tool, the arguments {"delete", id} become "/usr/bin/xcrun simctl delete
    // id".
    arguments.insert(arguments.begin(), {tool.executable, "simctl"});
    ProcessOptions options;
    options.captureError = false;
    options.timeout = timeout;
    options.killDelay = tool.killDelay;
    return runProcess(arguments, options);
}

std::optional<std::string> readWholeFile(const std::string& path) {
    auto contents = daziru::platform::readOutsideFile(path);
    if (!contents) return std::nullopt;
    return std::move(*contents);
}

bool isHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

} // namespace

bool SimulatorControl::isDeviceIdentifier(std::string_view text) {
    // Eight, four, four, four and twelve hexadecimal digits, joined by dashes.
    static constexpr int groups[] = {8, 4, 4, 4, 12};
    // One position runs through the whole text; a match takes 32 digits and 4 dashes, 36
    // characters in all.
    std::size_t at = 0;
    for (std::size_t group = 0; group < std::size(groups); ++group) {
        if (group > 0) {
            if (at >= text.size() || text[at] != '-') return false;
            ++at;
        }
        for (int digit = 0; digit < groups[group]; ++digit, ++at) {
            if (at >= text.size() || !isHex(text[at])) return false;
        }
    }
    // Anything after the last group makes the text fail, even when its start is a full identifier.
    return at == text.size();
}

std::set<std::string> SimulatorControl::parseDeviceList(std::string_view json) {
    std::set<std::string> unavailable;
    // Checked before parsing, so text nested too deeply never reaches the parser.
    if (!daziru::platform::jsonNestingWithin(json)) return unavailable;
    // The last argument turns exceptions off; malformed text comes back as a discarded value,
    // which the next check catches.
    auto document = nlohmann::json::parse(json, nullptr, false);
    if (document.is_discarded() || !document.is_object()) return unavailable;
    auto devices = document.find("devices");
    if (devices == document.end() || !devices->is_object()) return unavailable;
    for (const auto& [runtime, list] : devices->items()) {
        if (!list.is_array()) continue;
        for (const auto& device : list) {
            if (!device.is_object()) continue;
            auto available = device.find("isAvailable");
            auto udid = device.find("udid");
            // A device counts only when it states isAvailable as false itself. One whose flag is
            // missing or is a string such as "false" is left out, as is one without a text udid.
            if (available != device.end() && available->is_boolean() && !available->get<bool>() &&
                udid != device.end() && udid->is_string()) {
                unavailable.insert(udid->get<std::string>());
            }
        }
    }
    return unavailable;
}

std::set<std::string> SimulatorControl::unavailableDevices(const SimulatorCommand& tool) {
    if (Sandbox::isFixture()) {
        auto contents = readWholeFile(Sandbox::homePath(".daziru-fixture/simctl-list.json"));
        return contents ? parseDeviceList(*contents) : std::set<std::string>{};
    }
    auto result = run(tool, {"list", "devices", "-j"}, tool.listTimeout);
    if (!result.started) return {};
    // Whatever it printed is parsed, whatever its exit status.
    return parseDeviceList(result.output);
}

bool SimulatorControl::deleteDevice(std::string_view target, const SimulatorCommand& tool) {
    // Checked before anything is run or logged, in fixture mode too: only the word "unavailable"
    // or a full identifier can become an argument, so "all" or an option is refused.
    if (target != "unavailable" && !isDeviceIdentifier(target)) return false;
    std::string name(target);
    if (Sandbox::isFixture()) {
        logLine("clean", "simctl (fixture, not executed): xcrun simctl delete " + name);
        return true;
    }
    auto result = run(tool, {"delete", name}, tool.deleteTimeout);
    logLine("clean", "xcrun simctl delete " + name + " -> " +
                         (result.started ? std::to_string(result.status()) : std::string("not started")));
    return result.succeeded();
}

} // namespace vuzavo
