/*
 * Copies a full system snapshot into the smaller set of figures the Performance screen shows; used
 * memory is worked out only when the snapshot holds a memory reading, so a missing one stays empty
 * instead of turning into zero.
 */
#include "VuzavoVuzeraz/Performance/PerformanceHealth.h"

namespace vuzavo {

PerformanceHealth PerformanceHealth::from(const daziru::maintenance::SystemHealthSnapshot& snapshot) {
    PerformanceHealth health;
    health.disk = snapshot.disk;
    if (snapshot.memory) health.memoryUsedBytes = snapshot.memory->usedBytes();
    health.physicalMemoryBytes = snapshot.physicalMemoryBytes;
    health.pressure = snapshot.memoryPressure;
    health.swap = snapshot.swap;
    health.battery = snapshot.battery;
    health.thermal = snapshot.thermal;
    return health;
}

PerformanceHealth PerformanceHealth::live() { return from(daziru::maintenance::SystemHealthReader().snapshot("/")); }

} // namespace vuzavo
