#pragma once

#include "DaziruSensors/GPUStats.h"
#include "DaziruSensors/HIDTemperatures.h"
#include "DaziruSensors/HwmonFans.h"
#include "DaziruSensors/SMCReader.h"
#include "DaziruSensors/SensorTypes.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace daziru::sensors {

// Temperatures, fans, graphics load and name and the thermal state in one call. Which sensors
// exist is found once, in the constructor (which also reads the first temperatures), so build
// it off the main thread. `sample()` never waits for the sensors: it returns the temperatures of
// the last finished refresh and starts the next one on the sampler's own thread unless one is
// still on its way (single flight), so temperatures lag one refresh behind.
//
// Sources: the controller (over its transport; closed on Linux), the Linux sensor chips and
// thermal zones under <root>/sys (the chips first: a zone whose group a chip or the controller
// already measures is dropped, as is a chip whose group the controller measures), fans from
// the controller when it is open, else from the chips; the thermal state from the zones' trip
// points.
class ThermalSampler {
public:
    explicit ThermalSampler(std::string root = {},
                            std::unique_ptr<SMCTransport> transport = std::make_unique<ClosedSMCTransport>(),
                            std::vector<std::string> pciIdLists = GPUStatsReader::defaultPciIdLists());
    ~ThermalSampler();
    ThermalSampler(const ThermalSampler&) = delete;
    ThermalSampler& operator=(const ThermalSampler&) = delete;

    // Safe from any thread; one caller at a time.
    ThermalSnapshot sample();

    // The controller keys read on every refresh and the number of controller fans.
    const std::vector<std::string>& smcTemperatureKeys() const { return smcTemperatureKeys_; }
    int fanCount() const { return fanCount_; }

private:
    std::vector<FanReading> readFans();
    std::vector<TemperatureReading> readTemperatures();
    void refreshTemperaturesInBackground();
    void refreshLoop();

    std::mutex lock_; // whole sample() calls
    std::string root_;
    SMCReader smc_;
    GPUStatsReader gpu_;
    HIDTemperatureReader hid_;
    HwmonFanReader chipFans_;
    std::vector<std::string> smcTemperatureKeys_;
    int fanCount_ = 0;

    std::mutex cacheLock_; // cachedTemperatures_, refreshRunning_, stopping_
    std::condition_variable refreshWanted_;
    std::vector<TemperatureReading> cachedTemperatures_;
    bool refreshRunning_ = false;
    bool stopping_ = false;
    std::thread refreshThread_;
};

} // namespace daziru::sensors
