#pragma once

#include <functional>

namespace vuzavo {

// The pages of the monitor's detail window, in order.
enum class MonitorSection { cpu, memory, disk, network, temperature, gpu, battery };

// What the monitor panel can ask of the application.
struct MonitorActions {
    std::function<void()> fullCare; // shows the main window on Full Care and starts its scan
    std::function<void()> open;     // shows the main window
    std::function<void()> quit;     // the application's own quit, with its goodbye
    std::function<void(MonitorSection)> detail;
};

} // namespace vuzavo
