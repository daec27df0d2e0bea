#pragma once

#include <QString>

namespace vuzavo {

// Writes the application icon as "icon_<n>x<n>.png" and "icon_<n>x<n>@2x.png" for n = 16, 32,
// 128, 256 and 512 (n and 2n pixels square) into `folder`, creating it; a relative folder resolves
// against the current one. A file that cannot be drawn or written is skipped silently.
void exportApplicationIcons(const QString& folder);

} // namespace vuzavo
