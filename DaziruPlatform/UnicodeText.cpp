/*
 * Converts between UTF-8 bytes and UTF-32 text, and answers case and letter questions about
 * characters. decodeUtf8Character does a single decoding step; decodeUtf8 and isValidUtf8 walk a
 * string with it, moving on by the length it returns. sanitizedUtf8 and lowercasedUtf8 handle
 * plain ASCII directly and go through decoding and encoding only when a byte of 0x80 or more turns
 * up. Characters beyond ASCII are looked up in one locale object, made on first use and shared by
 * later calls.
 */
#include "DaziruPlatform/UnicodeText.h"

#include <locale.h>

#include <algorithm>
#include <clocale>
#include <cwctype>

namespace daziru::platform {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// The built-in UTF-8 character tables, independent of the process's global locale.
locale_t utf8Locale() {
    // Made once, even when several threads arrive together, and never freed. If both spellings of
    // the name fail, the null is kept too, so callers must check for it before any *_l call.
    static const locale_t locale = [] {
        locale_t made = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
        if (!made) made = ::newlocale(LC_CTYPE_MASK, "C.utf8", static_cast<locale_t>(nullptr));
        return made;
    }();
    return locale;
}

bool isAscii(char32_t c) { return c < 0x80; }

} // namespace

// The lead byte gives the length, the first value bits and the smallest value that length may
// encode. E2 82 AC starts with 2, becomes 0x82, then 0x20AC. A stray continuation, 0xC0, 0xC1 or
// anything above 0xF4 leaves length at 0 and comes out as broken.
Utf8Character decodeUtf8Character(std::string_view bytes, std::size_t at) {
    auto byte = static_cast<unsigned char>(bytes[at]);
    if (byte < 0x80) return {byte, 1, true};
    int length = 0;
    char32_t value = 0;
    char32_t minimum = 0;
    if (byte >= 0xC2 && byte <= 0xDF) {
        length = 2, value = byte & 0x1F, minimum = 0x80;
    } else if (byte >= 0xE0 && byte <= 0xEF) {
        length = 3, value = byte & 0x0F, minimum = 0x800;
    } else if (byte >= 0xF0 && byte <= 0xF4) {
        length = 4, value = byte & 0x07, minimum = 0x10000;
    }
    int taken = 1;
    bool valid = length > 0;
    for (; valid && taken < length; ++taken) {
        if (at + taken >= bytes.size()) {
            valid = false;
            break;
        }
        auto next = static_cast<unsigned char>(bytes[at + taken]);
        // The byte that breaks the sequence is not counted in taken, so the caller reads it
        // afresh: E2 41 gives U+FFFD over one byte, then "A".
        if ((next & 0xC0) != 0x80) {
            valid = false;
            break;
        }
        value = (value << 6) | (next & 0x3F);
    }
    // The minimum rejects overlong forms: E0 80 80 decodes to 0, below 0x800. ED A0 80 gives
    // 0xD800, a surrogate, which UTF-8 does not allow. Both are replaced as a whole, three bytes
    // for one U+FFFD.
    if (valid && (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))) valid = false;
    // A broken sequence spans its lead and the continuations read so far.
    if (!valid) return {kReplacement, static_cast<std::size_t>(std::max(taken, 1)), false};
    return {value, static_cast<std::size_t>(length), true};
}

std::u32string decodeUtf8(std::string_view bytes) {
    std::u32string text;
    text.reserve(bytes.size());
    // The length is at least 1 even for a broken sequence, so the loop always moves forward.
    for (std::size_t i = 0; i < bytes.size();) {
        const Utf8Character character = decodeUtf8Character(bytes, i);
        text.push_back(character.value);
        i += character.length;
    }
    return text;
}

bool isValidUtf8(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size();) {
        const Utf8Character character = decodeUtf8Character(bytes, i);
        if (!character.valid) return false;
        i += character.length;
    }
    return true;
}

std::string encodeUtf8(std::u32string_view text) {
    std::string bytes;
    bytes.reserve(text.size());
    for (char32_t c : text) {
        // Surrogates and values past the Unicode range have no UTF-8 form; replacing them here
        // keeps the output valid for any input.
        if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = kReplacement;
        if (c < 0x80) {
            bytes.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            bytes.push_back(static_cast<char>(0xC0 | (c >> 6)));
            bytes.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            bytes.push_back(static_cast<char>(0xE0 | (c >> 12)));
            bytes.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            bytes.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            bytes.push_back(static_cast<char>(0xF0 | (c >> 18)));
            bytes.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            bytes.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            bytes.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return bytes;
}

std::string sanitizedUtf8(std::string_view bytes) {
    for (unsigned char c : bytes) {
        if (c >= 0x80) return encodeUtf8(decodeUtf8(bytes));
    }
    return std::string(bytes);
}

char32_t lowercased(char32_t character) {
    if (isAscii(character)) return (character >= 'A' && character <= 'Z') ? character + 32 : character;
    locale_t locale = utf8Locale();
    if (!locale) return character;
    return static_cast<char32_t>(::towlower_l(static_cast<wint_t>(character), locale));
}

std::u32string lowercased(std::u32string_view text) {
    std::u32string lower(text);
    for (char32_t& c : lower) c = lowercased(c);
    return lower;
}

std::string lowercasedUtf8(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) {
        // Starts again from the untouched text and drops the partly lowered copy, since one
        // character may span several bytes.
        if (static_cast<unsigned char>(c) >= 0x80) return encodeUtf8(lowercased(decodeUtf8(text)));
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    }
    return lower;
}

bool isUnicodeAlphanumeric(char32_t character) {
    if (isAscii(character)) {
        return (character >= '0' && character <= '9') || (character >= 'a' && character <= 'z') ||
               (character >= 'A' && character <= 'Z');
    }
    if (character == kReplacement) return false;
    locale_t locale = utf8Locale();
    // Without the tables every character beyond ASCII counts as neither letter nor digit; the null
    // check must come first.
    return locale && ::iswalnum_l(static_cast<wint_t>(character), locale);
}

} // namespace daziru::platform
