#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace daziru::platform {

// Bytes read as UTF-8; every invalid or truncated sequence becomes U+FFFD, so names taken from
// outside data are always valid text.
std::u32string decodeUtf8(std::string_view bytes);
// One step of that reading at a byte offset (below the size): the character and the bytes it
// spans, or for a broken sequence U+FFFD, not valid, over its lead and the continuations read.
struct Utf8Character {
    char32_t value = 0;
    std::size_t length = 1;
    bool valid = true;
};
Utf8Character decodeUtf8Character(std::string_view bytes, std::size_t at);
bool isValidUtf8(std::string_view bytes);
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
