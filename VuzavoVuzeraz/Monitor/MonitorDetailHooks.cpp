/*
 * Turns a hook's delay in seconds into whole milliseconds that fit an int, whatever double comes
 * in, infinity included.
 */
#include "VuzavoVuzeraz/Monitor/MonitorDetailHooks.h"

#include <cmath>
#include <limits>

namespace vuzavo {

int MonitorDetailHooks::delayMilliseconds(double seconds) {
    constexpr double longest = std::numeric_limits<int>::max();
    if (!(seconds > 0)) return 0; // negative and NaN: at once
    return static_cast<int>(std::min(std::floor(seconds * 1000), longest));
}

} // namespace vuzavo
