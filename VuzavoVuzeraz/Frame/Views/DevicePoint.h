#pragma once

#include <QPoint>

namespace vuzavo {

// A point in the screen's device pixels (as an X11 tray host reports a click) as the logical
// point that windows are placed by: found on the screen whose pixels hold it and scaled by that
// screen's own factor about its corner. A point on no screen takes the nearest one.
QPoint logicalFromDevicePixels(QPoint device);

} // namespace vuzavo
