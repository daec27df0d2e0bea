#pragma once

#include "DaziruSensors/SensorTypes.h"

#include <functional>
#include <string>
#include <vector>

namespace daziru::sensors {

// The temperature sensors a Linux machine publishes: every temp<N>_input of the chips under
// <root>/sys/class/hwmon (with its temp<N>_label), and the zones of <root>/sys/class/thermal
// that no chip already shows (a zone with its own hwmon device is read there). Found once, at
// construction; a sensor that appears later is not seen by the same reader.
//
// Ids: "<chip>/temp<N>" (the second chip of one name is "<chip>-2/temp<N>", and so on) and
// "<zone type>/zone<N>".
class HIDTemperatureReader {
public:
    explicit HIDTemperatureReader(std::string root = {});

    // One value per sensor that could be read now, in discovery order (chips in hwmon order,
    // inputs by number, then zones). A file that fails (a sleeping disk, a suspended device)
    // leaves its sensor out of this read only.
    std::vector<ChipTemperature> read() const;
    // Drops every sensor whose description (celsius 0) passes the test, keeping the order.
    void removeServices(const std::function<bool(const ChipTemperature&)>& test);
    std::size_t serviceCount() const { return services_.size(); }

private:
    struct Service {
        ChipTemperature description;
        std::string path; // millidegrees Celsius
    };
    std::vector<Service> services_;
};

} // namespace daziru::sensors
