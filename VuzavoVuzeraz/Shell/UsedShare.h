#pragma once

#include <algorithm>

namespace vuzavo {

// The share of a file system in use as df shows it: used / (used + available), so the blocks
// reserved for the administrator count neither as used nor as free; 0 for an empty one. Every
// screen that tells how full a disk is uses it, so one disk reads one figure everywhere.
inline double usedShare(double used, double available) {
    const double whole = used + available;
    return whole > 0 ? std::clamp(used / whole, 0.0, 1.0) : 0;
}

} // namespace vuzavo
