#pragma once

#include <QString>

#include <string_view>

namespace vuzavo {

// A name from outside (a process's, a file's) as lists show it. Any program may name itself and
// any file may be named with any bytes, so a name can hold a newline, a tab, an escape sequence,
// a right-to-left override or bytes that are not UTF-8; shown as they are, they split a row, make
// it read as something else or all look alike. They are written out instead: "\n", "\t", "\r",
// "\e", other control characters and each byte that is not UTF-8 as "\xNN", direction controls as
// "\u{NNNN}".
QString shownName(std::string_view name);

} // namespace vuzavo
