#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Small text helpers shared by the readers of tool output. Not part of the engine's interface.
namespace daziru::maintenance::tooltext {

// The text cut at every line break (LF, CR, CR LF as one, VT, FF, U+0085, U+2028, U+2029), empty
// pieces dropped.
std::vector<std::string_view> lines(std::string_view text);

// The text without leading and trailing characters of the set.
std::string_view trim(std::string_view text, std::string_view set = " \t");

bool startsWith(std::string_view text, std::string_view prefix);
bool endsWith(std::string_view text, std::string_view suffix);
bool contains(std::string_view text, std::string_view part);

// An optional sign and ASCII decimal digits only, within the type's range.
std::optional<std::int64_t> parseInt64(std::string_view text);
std::optional<std::int32_t> parseInt32(std::string_view text);
// An optional "+" and ASCII decimal digits only.
std::optional<std::uint64_t> parseUInt64(std::string_view text);

bool isDigit(char c);

// The whole file (at most `limit` bytes: /proc and /sys files are small); nothing when it
// cannot be opened or read.
std::optional<std::string> readFile(const std::string& path, std::size_t limit = 4u << 20);
// The same from an open file, read from where it stands.
std::optional<std::string> readDescriptor(int fd, std::size_t limit = 4u << 20);

// Unsigned arithmetic that stops at the largest value instead of wrapping.
std::uint64_t saturatingAdd(std::uint64_t a, std::uint64_t b);
std::uint64_t saturatingMultiply(std::uint64_t a, std::uint64_t b);

} // namespace daziru::maintenance::tooltext
