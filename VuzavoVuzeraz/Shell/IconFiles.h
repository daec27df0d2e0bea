#pragma once

#include <string>

namespace vuzavo {

// Whether an icon file named by another program (a desktop entry's Icon=, a browser's icon) may
// be handed to Qt's image readers. Qt's PNG reader leaves libpng's errors to libpng's default
// handler, which writes them raw to standard error, a line for every attempt to draw the icon.
// So a file that is a PNG by its first bytes is read quietly first, and one named ".png" that is
// not one is refused; either is logged once, by name ("icons: cannot read <file>: damaged PNG
// data", "...: not PNG data"), and not shown. Other files are left to Qt, which reads them
// quietly or not at all.
bool iconFileUsable(const std::string& path);

} // namespace vuzavo
