#pragma once

#include <QPixmap>

#include <string>

namespace vuzavo {

// The icon of the application a launch row or a consumer belongs to, by its path: a desktop
// entry's Icon from the icon theme (or the file it names), any other path as the file manager
// shows it. Each path is looked up once, when a row first shows it; the pictures are kept for
// the life of the process. Main thread only.
class PerformanceIcons {
public:
    // The icon at `side` points for the device pixel ratio; `dimmed` gives the faded, mostly grey
    // form of a row that is switched off. A null pixmap when the path has no icon.
    static QPixmap pixmap(const std::string& path, double side, double dpr, bool dimmed = false);
    // How many paths were looked up so far (each once).
    static int lookups();
};

} // namespace vuzavo
