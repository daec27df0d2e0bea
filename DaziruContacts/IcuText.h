#pragma once

// Conversions between our UTF-8 texts and ICU's; for the engine's own sources only.

#include <string>
#include <string_view>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

namespace daziru::contacts::icu {

inline ::icu::UnicodeString fromUtf8(std::string_view text) {
    return ::icu::UnicodeString::fromUTF8(::icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

inline std::string toUtf8(const ::icu::UnicodeString& text) {
    std::string result;
    text.toUTF8String(result);
    return result;
}

// The scalar at offset (U+FFFD for an invalid sequence); offset moves past it.
inline UChar32 decodeAt(std::string_view text, std::size_t& offset) {
    int32_t at = static_cast<int32_t>(offset);
    UChar32 c;
    U8_NEXT_OR_FFFD(reinterpret_cast<const uint8_t*>(text.data()), at, static_cast<int32_t>(text.size()), c);
    offset = static_cast<std::size_t>(at);
    return c;
}

// The start of the scalar that ends at offset.
inline std::size_t previousStart(std::string_view text, std::size_t offset) {
    int32_t at = static_cast<int32_t>(offset);
    UChar32 c;
    U8_PREV_OR_FFFD(reinterpret_cast<const uint8_t*>(text.data()), 0, at, c);
    (void)c;
    return static_cast<std::size_t>(at);
}

inline void append(std::string& out, UChar32 c) {
    char buffer[4];
    int32_t length = 0;
    UBool error = false;
    U8_APPEND(reinterpret_cast<uint8_t*>(buffer), length, 4, c, error);
    if (error) {
        out += "\xEF\xBF\xBD";
        return;
    }
    out.append(buffer, static_cast<std::size_t>(length));
}

} // namespace daziru::contacts::icu
