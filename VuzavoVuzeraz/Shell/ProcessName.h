#pragma once

#include <QString>

#include <string_view>

namespace vuzavo {

// A process name as lists show it. Any program may name itself, so a name can hold a newline, a
// tab, an escape sequence or a right-to-left override; shown as they are, they split a row or
// make it read as something else. They are written out instead: "\n", "\t", "\r", "\e", other
// control characters as "\xNN", direction controls as "\u{NNNN}".
QString shownProcessName(std::string_view name);

} // namespace vuzavo
