#pragma once

#include <string>
#include <string_view>

// Unicode-aware text rules shared by the engine: names and identifiers are UTF-8 and are
// compared after lowercasing, as the bundles and Library folders write them in any case.
namespace daziru::uninstall::text {

// Code points of UTF-8 text; each invalid sequence becomes U+FFFD.
std::u32string decodeUtf8(std::string_view bytes);
std::string encodeUtf8(std::u32string_view scalars);
// The bytes as valid UTF-8, invalid sequences replaced by U+FFFD.
std::string replacingInvalidUtf8(std::string_view bytes);

// Lowercased by the Unicode case tables (not only ASCII).
std::string lowercased(std::string_view utf8);
char32_t lowercased(char32_t scalar);
// Letters, marks and digits of every script.
bool isAlphanumeric(char32_t scalar);

} // namespace daziru::uninstall::text
