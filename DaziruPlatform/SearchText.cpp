#include "DaziruPlatform/SearchText.h"

#include "DaziruPlatform/UnicodeText.h"

#include <algorithm>

namespace daziru::platform {

namespace {

char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

} // namespace

std::string_view SearchText::trimmed(std::string_view query) {
    auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!query.empty() && blank(query.front())) query.remove_prefix(1);
    while (!query.empty() && blank(query.back())) query.remove_suffix(1);
    return query;
}

SearchText::SearchText(std::string_view query) : needle_(lowercasedUtf8(trimmed(query))) {
    ascii_ = std::all_of(needle_.begin(), needle_.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

bool SearchText::matches(std::string_view text) const {
    if (needle_.empty()) return true;
    if (ascii_) {
        // An ASCII needle is looked for byte by byte: bytes of multi-byte characters never equal
        // an ASCII byte, so no false match starts inside one, and long lists stay quick.
        if (needle_.size() > text.size()) return false;
        auto found = std::search(text.begin(), text.end(), needle_.begin(), needle_.end(),
                                 [](char a, char b) { return lowerAscii(a) == b; });
        if (found != text.end()) return true;
        // Only text outside ASCII can still match through its case mapping.
        if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
            return false;
    }
    return lowercasedUtf8(text).find(needle_) != std::string::npos;
}

} // namespace daziru::platform
