#pragma once

#include <string>
#include <string_view>

namespace vuzavo {

// Whether an icon file named by another program (a desktop entry's Icon=, a browser's icon) may
// be handed to Qt's image readers. Qt's PNG reader leaves libpng's errors to libpng's default
// handler, which writes them raw to standard error, a line for every attempt to draw the icon.
// So a file that is a PNG by its first bytes is read quietly first, and one named ".png" that is
// not one is refused; either is logged once, by name ("icons: cannot read <file>: damaged PNG
// data", "...: not PNG data"), and not shown. Other files are left to Qt, which reads them
// quietly or not at all.
bool iconFileUsable(const std::string& path);

// The same for a picture the application reads through Qt on its own account (a photo's
// thumbnail, an entry of the desktop's thumbnail cache): a file that is a PNG by its first bytes
// and that libpng cannot read is refused and logged once under `topic` ("thumbnails: cannot read
// <file>: damaged PNG data"); a file of any other content is left to Qt, whatever its name.
bool pictureFileUsable(const std::string& path, std::string_view topic);

// Keeps libpng's warnings that Qt's PNG reader passes on (a damaged text chunk, a profile libpng
// dislikes in a picture it reads all the same) out of the error stream; they say nothing about
// the picture shown. Installed once; the first check of a file above does it.
void quietenImageReaders();

} // namespace vuzavo
