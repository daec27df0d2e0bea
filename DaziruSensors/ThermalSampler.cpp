/*
 * Settles at construction which temperature sensors are worth reading, then builds samples from
 * fresh fan and graphics readings and from temperatures a worker thread refreshes. The constructor
 * picks the controller keys, the fan count and the chips and zones to keep, fills the cache and
 * starts the thread. A sample copies the cache and then sets refreshRunning_, which wakes the
 * worker; the worker reads without the lock, stores its result and clears the flag. cacheLock_
 * guards the cache and both flags.
 */
#include "DaziruSensors/ThermalSampler.h"

#include "DaziruPlatform/KernelFiles.h"
#include "DaziruSensors/SensorCatalog.h"

#include <cmath>
#include <set>

namespace daziru::sensors {

namespace {

// Bounds the fan loop to the keys of F0 to F7, whatever count the controller reports.
constexpr int largestFanCount = 8;

std::set<SensorGroup> groupsOf(const std::vector<TemperatureReading>& readings) {
    std::set<SensorGroup> groups;
    for (const auto& reading : readings) groups.insert(reading.group);
    return groups;
}

std::vector<ChipTemperature> only(const std::vector<ChipTemperature>& values, bool zones) {
    std::vector<ChipTemperature> kept;
    for (const auto& value : values)
        if (value.zone == zones) kept.push_back(value);
    return kept;
}

// Controller readings first, then chip readings of groups it does not measure, then zone
// readings of groups neither measures.
std::vector<TemperatureReading> combined(const std::vector<TemperatureReading>& smc,
                                         const std::vector<ChipTemperature>& chips) {
    auto primary = SensorCatalog::merge(smc, SensorCatalog::linuxReadings(only(chips, false), {}));
    return SensorCatalog::merge(primary, SensorCatalog::linuxReadings(only(chips, true), {}));
}

} // namespace

ThermalSampler::ThermalSampler(std::string root, std::unique_ptr<SMCTransport> transport,
                               std::vector<std::string> pciIdLists)
    : root_(root), smc_(std::move(transport)), gpu_(root, std::move(pciIdLists)), hid_(root), chipFans_(root) {
    std::vector<std::pair<std::string, double>> candidates;
    if (smc_.isOpen()) {
        for (const auto& key : smc_.allKeys()) {
            if (!SensorCatalog::smcCategory(key)) continue;
            auto info = smc_.keyInfo(key);
            if (!info || !(info->type == "flt " || info->type.starts_with("sp") || info->type.starts_with("fp"))) continue;
            if (auto value = smc_.number(key)) candidates.emplace_back(key, *value);
        }
        if (auto fans = smc_.number("FNum")) {
            // Cut down before the conversion, so a count of 12 gives 8 fans; a value wholeNumber
            // turns down gives 0.
            double clamped = *fans > largestFanCount ? largestFanCount : *fans;
            fanCount_ = static_cast<int>(wholeNumber(clamped, 0, largestFanCount).value_or(0));
        }
    }
    auto smcReadings = SensorCatalog::smcReadings(candidates);
    // Keys whose value made no reading, matched by id, drop out here, so refreshes do not ask for
    // them again.
    for (const auto& [key, value] : candidates)
        for (const auto& reading : smcReadings)
            if (reading.id == key) {
                smcTemperatureKeys_.push_back(key);
                break;
            }
    // A sensor whose group a stronger source already measures is never read again.
    auto smcCovered = groupsOf(smcReadings);
    // A chip covers its group only with a plausible value, so a zone can still stand in for a chip
    // that reads nonsense at start.
    auto chipCovered = smcCovered;
    for (const auto& value : hid_.read())
        if (!value.zone && SensorCatalog::isPlausible(value.celsius))
            chipCovered.insert(SensorCatalog::linuxCategory(value.chip, value.label).group);
    hid_.removeServices([&](const ChipTemperature& sensor) {
        auto group = SensorCatalog::linuxCategory(sensor.chip, sensor.label).group;
        return (sensor.zone ? chipCovered : smcCovered).contains(group);
    });
    // The second read comes after the removal, so the first cache holds just the sensors that
    // stay.
    cachedTemperatures_ = combined(smcReadings, hid_.read());
    // Started last, because the loop uses the key list, the readers and the cache set up above.
    refreshThread_ = std::thread([this] { refreshLoop(); });
}

ThermalSampler::~ThermalSampler() {
    {
        // Set under the lock, or the worker could test the flag, miss the change and then sleep
        // through the notification.
        std::lock_guard hold(cacheLock_);
        stopping_ = true;
    }
    refreshWanted_.notify_all();
    refreshThread_.join();
}

ThermalSnapshot ThermalSampler::sample() {
    std::lock_guard hold(lock_);
    ThermalSnapshot snapshot;
    snapshot.fans = readFans();
    snapshot.gpuUtilization = gpu_.currentUtilization();
    {
        std::lock_guard cache(cacheLock_);
        snapshot.temperatures = cachedTemperatures_;
    }
    refreshTemperaturesInBackground();
    snapshot.gpuName = gpu_.name();
    snapshot.thermalState = platform::readMeasuredThermalTripLevel(root_);
    return snapshot;
}

std::vector<FanReading> ThermalSampler::readFans() {
    if (!smc_.isOpen()) return chipFans_.read();
    std::vector<FanReading> fans;
    for (int i = 0; i < fanCount_; ++i) {
        auto key = "F" + std::to_string(i);
        auto rpm = smc_.number(key + "Ac");
        // A fan that fails is left out while the others keep their index: without F1, fans 0 and 2
        // remain.
        if (!rpm || !std::isfinite(*rpm) || *rpm < 0) continue;
        fans.push_back({i, *rpm, smc_.number(key + "Mn"), smc_.number(key + "Mx")});
    }
    return fans;
}

std::vector<TemperatureReading> ThermalSampler::readTemperatures() {
    std::vector<std::pair<std::string, double>> values;
    for (const auto& key : smcTemperatureKeys_)
        if (auto value = smc_.number(key)) values.emplace_back(key, *value);
    return combined(SensorCatalog::smcReadings(values), hid_.read());
}

void ThermalSampler::refreshTemperaturesInBackground() {
    {
        std::lock_guard hold(cacheLock_);
        // The flag stays set until the result is stored, so calls in between start nothing.
        if (refreshRunning_) return;
        refreshRunning_ = true;
    }
    refreshWanted_.notify_one();
}

void ThermalSampler::refreshLoop() {
    std::unique_lock hold(cacheLock_);
    while (true) {
        refreshWanted_.wait(hold, [&] { return stopping_ || refreshRunning_; });
        // Stopping wins over a waiting refresh; one already reading finishes first, and the
        // destructor's join waits for it.
        if (stopping_) return;
        // Reading under the lock would make sample() wait for the sensors.
        hold.unlock();
        auto temperatures = readTemperatures();
        hold.lock();
        cachedTemperatures_ = std::move(temperatures);
        refreshRunning_ = false;
    }
}

} // namespace daziru::sensors
