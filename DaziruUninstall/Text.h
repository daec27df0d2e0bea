#pragma once

#include "DaziruPlatform/UnicodeText.h"

#include <string>
#include <string_view>

// Unicode-aware text rules shared by the engine: names and identifiers are UTF-8 and are
// compared after lowercasing, as the bundles and Library folders write them in any case.
namespace daziru::uninstall::text {

using platform::decodeUtf8;
using platform::encodeUtf8;
using platform::lowercased;

// The bytes as valid UTF-8, invalid sequences replaced by U+FFFD.
inline std::string replacingInvalidUtf8(std::string_view bytes) { return platform::sanitizedUtf8(bytes); }
// Lowercased by the Unicode case tables (not only ASCII).
inline std::string lowercased(std::string_view utf8) { return platform::lowercasedUtf8(utf8); }
// Letters, marks and digits of every script.
bool isAlphanumeric(char32_t scalar);

} // namespace daziru::uninstall::text
