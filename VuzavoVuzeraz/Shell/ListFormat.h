#pragma once

#include <QString>

#include <string>
#include <vector>

namespace vuzavo {

// Names joined the way the user's language writes a list ("a, b and c" in English), through
// ICU's list formatter for the default locale; plain ", " when ICU has no rules for it.
QString localizedList(const std::vector<std::string>& names);

} // namespace vuzavo
