#pragma once

#include <string>
#include <string_view>

namespace daziru::clutter {

// Bytes read as UTF-8; every invalid or truncated sequence becomes U+FFFD, so names taken from
// outside data are always valid text.
std::u32string decodeUtf8(std::string_view bytes);
std::string encodeUtf8(std::u32string_view text);
std::string sanitizedUtf8(std::string_view bytes);

// Unicode lowercase mapping of every character (one to one; ASCII only when the system has no
// UTF-8 character tables).
char32_t lowercased(char32_t character);
std::u32string lowercased(std::u32string_view text);
std::string lowercasedUtf8(std::string_view text);

// A letter or a number in the Unicode sense.
bool isLetterOrNumber(char32_t character);
bool isNumber(char32_t character);

} // namespace daziru::clutter
