#pragma once

#include <QLocale>
#include <QString>

#include <cstdint>

namespace vuzavo {

// Byte counts and rates as the monitor's short texts: a number of at most three significant
// digits, a space and the unit ("1.5 KB", "0.977 KB", "999 bytes"). Pure; any thread.
namespace MonitorFormat {
// In steps of 1024 named KiB, MiB... (memory) when `binary`, else of 1000 named KB, MB... (files
// and disks); a negative count reads as zero bytes, and counts past 999.5 terabytes stay in
// terabytes.
QString compact(std::int64_t bytes, bool binary, const QLocale& locale = QLocale());
// Bytes per second rounded to whole bytes (halves away from zero), in steps of 1000, with "/s".
// A rate that is no finite number, or lies beyond the signed 64-bit range, is held at its end.
QString rate(double bytesPerSecond, const QLocale& locale = QLocale());
} // namespace MonitorFormat

} // namespace vuzavo
