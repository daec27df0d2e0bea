#pragma once

#include "VuzavoVuzeraz/Monitor/MonitorSection.h"

#include <functional>

namespace vuzavo {

// What the monitor panel can ask of the application.
struct MonitorActions {
    std::function<void()> fullCare; // shows the main window on Full Care and starts its scan
    std::function<void()> open;     // shows the main window
    std::function<void()> quit;     // the application's own quit, with its goodbye
    std::function<void(MonitorSection)> detail;  // closes the panel, then shows the detail window
    std::function<void()> runDetailHooks;         // the detail window's launch hooks, once at start
};

} // namespace vuzavo
