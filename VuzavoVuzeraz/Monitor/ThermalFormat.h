#pragma once

#include "VuzavoVuzeraz/Shell/Theme.h"

#include <QString>

namespace vuzavo {

// The monitor's temperature texts and colours.
namespace ThermalFormat {
// Rounded to a whole degree, halves away from zero: "37 °C". A value that is no finite number
// reads "-- °C"; values beyond ±9999 are held there.
QString degrees(double celsius);
// The same number with "°" alone ("short" in other words, which C++ keeps for itself).
QString shortForm(double celsius);
// The heat ramp: cyan up to 45 °C, violet at 68, magenta at 86, red from 100 (and for NaN).
RGB heat(double celsius);
} // namespace ThermalFormat

} // namespace vuzavo
