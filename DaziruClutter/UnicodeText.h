#pragma once

#include "DaziruPlatform/UnicodeText.h"

namespace daziru::clutter {

using platform::decodeUtf8;
using platform::encodeUtf8;
using platform::lowercased;
using platform::lowercasedUtf8;
using platform::sanitizedUtf8;

// A letter or a number in the Unicode sense.
inline bool isLetterOrNumber(char32_t character) { return platform::isUnicodeAlphanumeric(character); }
// A decimal digit of ASCII or of the scripts download names are likely to use.
bool isNumber(char32_t character);

} // namespace daziru::clutter
