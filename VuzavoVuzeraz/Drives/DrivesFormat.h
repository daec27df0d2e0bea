#pragma once

#include "VuzavoVuzeraz/Drives/DrivesTypes.h"

#include <QLocale>
#include <QString>

namespace vuzavo {

// How every Drives view writes a rate and names a speed class. Pure, usable from any thread.
namespace DrivesFormat {

// Megabytes per second in the locale's digits: one decimal below 100, none from 100 up (chosen
// from the unrounded value); 0 and below read as 0. Without the unit.
QString megabytes(double bytesPerSecond, const QLocale& locale = QLocale());

// The key of the speed class of a result, by its read rate.
const char* speedClassKey(const DriveSpeedOutcome& outcome);
// The same as text.
QString speedClass(const DriveSpeedOutcome& outcome);

} // namespace DrivesFormat

} // namespace vuzavo
