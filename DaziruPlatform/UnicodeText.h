#pragma once

#include <string>
#include <string_view>

namespace daziru::platform {

// Bytes read as UTF-8; every invalid or truncated sequence becomes U+FFFD, so names taken from
// outside data are always valid text.
std::u32string decodeUtf8(std::string_view bytes);
std::string encodeUtf8(std::u32string_view text);
std::string sanitizedUtf8(std::string_view bytes);

// Unicode lowercase mapping of every character (one to one), from the C library's UTF-8 tables
// independent of the process's locale (ASCII only when the system has no such tables).
char32_t lowercased(char32_t character);
std::u32string lowercased(std::u32string_view text);
std::string lowercasedUtf8(std::string_view text);

// A letter or a digit by the same tables; U+FFFD is neither.
bool isUnicodeAlphanumeric(char32_t character);

} // namespace daziru::platform
