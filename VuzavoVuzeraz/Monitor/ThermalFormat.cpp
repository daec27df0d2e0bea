/*
 * Turns a temperature into display text and a colour. Both text forms share one rounding helper,
 * so they show the same number, while the colour is interpolated from the unrounded value.
 */
#include "VuzavoVuzeraz/Monitor/ThermalFormat.h"

#include <algorithm>
#include <cmath>

namespace vuzavo::ThermalFormat {

namespace {

QString wholeDegrees(double celsius) {
    if (!std::isfinite(celsius)) return QStringLiteral("--");
    // Clamping comes before the cast because converting an out-of-range double to an integer is
    // undefined. The integer also drops the sign of a rounded -0.4, giving "0".
    return QString::number(static_cast<long long>(std::round(std::clamp(celsius, -9999.0, 9999.0))));
}

} // namespace

QString degrees(double celsius) { return wholeDegrees(celsius) + QStringLiteral(" \u00B0C"); }

QString shortForm(double celsius) { return wholeDegrees(celsius) + QStringLiteral("\u00B0"); }

RGB heat(double celsius) {
    struct Stop {
        double at;
        RGB colour;
    };
    static constexpr Stop stops[] = {
        {45, {0.22, 0.92, 1.00}}, {68, {0.56, 0.36, 1.00}}, {86, {1.00, 0.32, 0.80}}, {100, {1.00, 0.27, 0.33}}};
    if (celsius < stops[0].at) return stops[0].colour;
    for (int i = 0; i < 3; ++i) {
        const Stop &from = stops[i], &to = stops[i + 1];
        if (celsius < to.at) {
            // At 56.5, halfway from 45 to 68, t is 0.5 and red becomes 0.39.
            double t = (celsius - from.at) / (to.at - from.at);
            return {from.colour.r + t * (to.colour.r - from.colour.r), from.colour.g + t * (to.colour.g - from.colour.g),
                    from.colour.b + t * (to.colour.b - from.colour.b)};
        }
    }
    return stops[3].colour; // 100 and above, and what compares below nothing
}

} // namespace vuzavo::ThermalFormat
