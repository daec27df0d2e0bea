#pragma once

#include <QString>
#include <QStringList>

namespace vuzavo {

// Writes the application icon as "icon_<n>x<n>.png" and "icon_<n>x<n>@2x.png" for n = 16, 32,
// 128, 256 and 512 (n and 2n pixels square) into `folder`, creating it; a relative folder resolves
// against the current one. A file that cannot be drawn or written is skipped silently.
void exportApplicationIcons(const QString& folder);

// Writes the drawn icons into an existing folder as new files: "dock.png" (the application icon,
// 512 pixels), "dock-progress.png" (with its ring at 0.62) and "menubar.png" (the tray glyph
// turned by 0.6 radians, black on clear, 36 pixels). A file that exists already is left as it is
// and named in the log; a missing folder gets nothing. Returns the paths written.
QStringList dumpIcons(const QString& folder);

} // namespace vuzavo
