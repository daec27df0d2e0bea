#pragma once

#include "DaziruPlatform/StartupFile.h"

#include <QString>

namespace vuzavo {

// What a file of a start-up folder is in place of an entry, as a short phrase the Performance
// list and Protection's findings both show beside "not an entry": "a folder", "a link that leads
// nowhere".
QString startupFaultText(daziru::platform::StartupFileFault fault);
// The same in a sentence of its own: "Not an entry: a folder".
QString startupNotAnEntryText(daziru::platform::StartupFileFault fault);

} // namespace vuzavo
