#pragma once

#include <QLocale>
#include <QString>

namespace vuzavo {

// The time texts of the detail charts; they begin with the minus sign U+2212.
namespace ChartTime {
// An axis label: "now" within half a second of 0, seconds up to a one-minute range ("−45 s"),
// minutes beyond it ("−2 min", "−7.5 min").
QString label(double value, double range, const QLocale& locale = QLocale());
// The crosshair's read-out to the second: "−45 s", and "−1:05" from a minute on.
QString exact(double value);
// The read-out's stand-in while nothing is hovered (drawn transparent, so the row keeps its width).
QString placeholder();
} // namespace ChartTime

} // namespace vuzavo
