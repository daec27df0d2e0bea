#pragma once

#include <set>
#include <string>
#include <string_view>

namespace vuzavo {

// Where the simulator command lives and how long it may take. At its time-out the command gets
// SIGTERM, and SIGKILL `killDelay` seconds later if it is still there.
struct SimulatorCommand {
    std::string executable = "/usr/bin/xcrun";
    double listTimeout = 20;
    double deleteTimeout = 120;
    double killDelay = 2;
};

// The developer tools' simulator command ("xcrun simctl"): lists the devices it reports as
// unavailable and deletes devices, so the simulator service forgets them too. Under a fixture
// home the list comes from ".daziru-fixture/simctl-list.json" and deletions are only logged.
// Calls block while the command runs.
class SimulatorControl {
public:
    // Identifiers of the devices reported unavailable; empty on any failure.
    static std::set<std::string> unavailableDevices(const SimulatorCommand& command = {});
    // Deletes one device (its identifier) or, with "unavailable", every unavailable device. True
    // when the command ran and succeeded (under a fixture home: when it was logged).
    static bool deleteDevice(std::string_view target, const SimulatorCommand& command = {});

    // The unavailable devices named in a device list ("devices": runtime to device objects).
    static std::set<std::string> parseDeviceList(std::string_view json);
    static bool isDeviceIdentifier(std::string_view text);
};

} // namespace vuzavo
