#include "VuzavoVuzeraz/Effects/Views/ShockRipple.h"

#include "DaziruPlatform/Log.h"

#include <algorithm>
#include <cmath>

namespace vuzavo {

bool ShaderLibrary::available() {
    static const bool found = [] {
        daziru::platform::logLine("shaders", "DaziruShaders.metallib not found, effects off");
        return false;
    }();
    return found;
}

double ShockRipple::progress(double now) const {
    if (!start) return 0;
    double t = (now - *start) / duration;
    if (!(t > 0)) return 0;
    return std::min(t, 1.0);
}

ShockRipple::Arguments ShockRipple::arguments(double now) const {
    double t = progress(now);
    double w = std::pow(1 - t, 2.4);
    return {40 + reach * (1 - w), 70 + 60 * t, 26 * std::pow(1 - t, 1.4)};
}

bool ShockRipple::isRunning(double now) const {
    if (!start || progress(now) >= 1) return false;
    return ShaderLibrary::available();
}

} // namespace vuzavo
