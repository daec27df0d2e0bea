#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace daziru::drives {

// The text rules of the drives engine, UTF-8 throughout. "Spaces and tabs" are the space
// separators and the tab; "white space and newlines" add the line and paragraph breaks.
namespace DriveText {

std::string trimSpacesAndTabs(std::string_view text);
std::string trimWhitespaceAndNewlines(std::string_view text);

// Pieces between line breaks (line feed, vertical tab, form feed, carriage return, next line,
// line and paragraph separators), empty pieces dropped.
std::vector<std::string> splitLines(std::string_view text);

// Lengths count user-perceived characters (grapheme clusters).
std::size_t characterCount(std::string_view text);
std::string firstCharacters(std::string_view text, std::size_t count);

// "/" and ":" become "-", a character made only of control or format code points becomes a
// space, then spaces and tabs are trimmed.
std::string cleanedName(std::string_view text);

// The FAT32 label rule: diacritics and widths folded away, "ß" as "SS", upper case, every
// character outside A-Z, 0-9, "_", "-" and the space as "_". Not yet cut to length.
std::string fat32Folded(std::string_view text);

// The file manager's name order: case-insensitive, runs of digits by their numeric value.
bool localizedStandardLess(std::string_view first, std::string_view second);

} // namespace DriveText

} // namespace daziru::drives
