#include "VuzavoVuzeraz/Shell/Theme.h"

#include <algorithm>

namespace vuzavo {

const std::vector<GradientStop>& Theme::spectrum() {
    static const std::vector<GradientStop> stops{{0.0, cyan}, {0.5, violet}, {1.0, magenta}};
    return stops;
}

const LinearGradient& Theme::spectrumLine() {
    static const LinearGradient gradient{spectrum(), 0, 0.5, 1, 0.5};
    return gradient;
}

const LinearGradient& Theme::spectrumDiagonal() {
    static const LinearGradient gradient{spectrum(), 0, 0, 1, 1};
    return gradient;
}

RGB Theme::spectrumRGB(double t) {
    // NaN compares false everywhere; treat it as the start rather than let it through.
    if (!(t > 0)) {
        t = 0;
    }
    t = std::min(t, 1.0);
    auto mix = [](const RGB& a, const RGB& b, double u) {
        return RGB{a.r + u * (b.r - a.r), a.g + u * (b.g - a.g), a.b + u * (b.b - a.b)};
    };
    if (t < 0.5) {
        return mix(magenta, violet, 2 * t);
    }
    return mix(violet, cyan, 2 * (t - 0.5));
}

} // namespace vuzavo
