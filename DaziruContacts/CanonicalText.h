#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Text rules shared by every part of the contacts engine. Texts are UTF-8; invalid bytes are
// read as U+FFFD.
namespace daziru::contacts::text {

// Removes leading and trailing space separators, tab, line feed, vertical tab, form feed,
// carriage return, U+0085, U+2028 and U+2029.
std::string trimmed(std::string_view text);
bool isBlank(std::string_view text);
// Removes leading and trailing space separators and tabs only (newlines stay).
std::string trimmedSpacesAndTabs(std::string_view text);

// Whether the bytes are well-formed UTF-8 (no overlong forms, surrogates or values past U+10FFFF).
bool isUtf8(std::string_view bytes);

// The canonically composed form (NFC). Bytes that are not UTF-8 (a file name from a Latin-1
// system) are returned as they are, so that two such names never become one.
std::string composed(std::string_view text);
// Canonical equivalence, without case folding.
bool same(std::string_view a, std::string_view b);
// Agrees with same(): equal texts have equal hashes.
std::size_t hash(std::string_view text);
// Order of the Unicode scalar values of the composed forms: negative, 0 or positive.
int compare(std::string_view a, std::string_view b);

// ASCII letters upper-cased, everything else as it is (vCard names and parameters).
std::string asciiUppercased(std::string_view text);

// Locale-independent full lower-casing.
std::string lowercased(std::string_view text);

// Number of user-perceived characters (extended grapheme clusters).
std::size_t characterCount(std::string_view text);

inline void hashCombine(std::size_t& seed, std::size_t value) {
    seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}

} // namespace daziru::contacts::text
