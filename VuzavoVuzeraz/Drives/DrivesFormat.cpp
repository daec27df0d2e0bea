/*
 * Turns measured rates into text for display, in decimal megabytes, and sorts a result into a
 * speed class.
 */
#include "VuzavoVuzeraz/Drives/DrivesFormat.h"

#include "VuzavoVuzeraz/Shell/Texts.h"

#include <array>
#include <utility>

namespace vuzavo::DrivesFormat {

QString megabytes(double bytesPerSecond, const QLocale& locale) {
    // The comparison also turns a NaN rate into 0.
    double value = bytesPerSecond > 0 ? bytesPerSecond / 1'000'000 : 0;
    return locale.toString(value, 'f', value < 100 ? 1 : 0);
}

const char* speedClassKey(const DriveSpeedOutcome& outcome) {
    static constexpr std::array<std::pair<double, const char*>, 6> classes = {{
        {2000, "drives.classInternal"},
        {700, "drives.classFastSSD"},
        {300, "drives.classSSD"},
        {120, "drives.classDisk"},
        {50, "drives.classStick"},
        {15, "drives.classUSB2"},
    }};
    double read = outcome.read / 1'000'000;
    // The floors must stay in falling order, as the first one reached wins: 550 passes over 2000
    // and 700 and stops at 300.
    for (const auto& [floor, key] : classes)
        if (read >= floor) return key;
    return "drives.classSlow";
}

QString speedClass(const DriveSpeedOutcome& outcome) { return text(QString::fromLatin1(speedClassKey(outcome))); }

} // namespace vuzavo::DrivesFormat
