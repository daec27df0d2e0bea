/*
 * Cuts, trims and compares text, parses decimal numbers strictly and does saturating arithmetic,
 * all without shared state. The line cutter and trim() return views, so the source text must
 * outlive their results. The three number parsers are one template with different types and sign
 * rules, and file reading is passed on to the platform layer.
 */
#include "DaziruMaintenance/ToolText.h"

#include "DaziruPlatform/KernelFiles.h"

#include <charconv>
#include <limits>

namespace daziru::maintenance::tooltext {

std::vector<std::string_view> lines(std::string_view text) {
    std::vector<std::string_view> result;
    std::size_t start = 0;
    // Ends the piece at a break, keeping it only when it is not empty, and moves start past the
    // break. "a\r\n\nb" therefore gives "a" and "b".
    auto cut = [&](std::size_t end, std::size_t breakLength) {
        if (end > start) result.push_back(text.substr(start, end - start));
        start = end + breakLength;
    };
    std::size_t i = 0;
    while (i < text.size()) {
        // char may be signed, in which case a byte such as 0xC2 would be negative and never match
        // the comparisons below.
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '\n' || c == '\v' || c == '\f') {
            cut(i, 1);
            i += 1;
        } else if (c == '\r') {
            std::size_t length = (i + 1 < text.size() && text[i + 1] == '\n') ? 2 : 1;
            cut(i, length);
            i += length;
        } else if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x85) {
            // U+0085 is the byte pair C2 85 in UTF-8. The length checks leave a sequence cut off
            // at the end of the text as ordinary characters.
            cut(i, 2);
            i += 2;
        } else if (c == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
                   (static_cast<unsigned char>(text[i + 2]) == 0xA8 ||
                    static_cast<unsigned char>(text[i + 2]) == 0xA9)) {
            cut(i, 3);
            i += 3;
        } else {
            ++i;
        }
    }
    // A last line without a break is still a line.
    if (start < text.size()) result.push_back(text.substr(start));
    return result;
}

std::string_view trim(std::string_view text, std::string_view set) {
    auto first = text.find_first_not_of(set);
    if (first == std::string_view::npos) return {};
    auto last = text.find_last_not_of(set);
    return text.substr(first, last - first + 1);
}

bool startsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }
bool endsWith(std::string_view text, std::string_view suffix) {
    // The size test must come first: with a longer suffix the subtraction would wrap and substr
    // would throw.
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}
bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

bool isDigit(char c) { return c >= '0' && c <= '9'; }

std::optional<std::string> readFile(const std::string& path, std::size_t limit) {
    return platform::readKernelFile(path, limit);
}

std::optional<std::string> readDescriptor(int fd, std::size_t limit) { return platform::readKernelDescriptor(fd, limit); }

namespace {

// std::from_chars takes no leading "+", so the sign is removed by hand and the rest must be digits
// only; "+-5", "-" and " 5" all give nothing. An out-of-range value gives nothing rather than a
// clamped one: as int32, "2147483648" is absent while "-2147483648" parses.
template <class T>
std::optional<T> parseDecimal(std::string_view text, bool allowMinus) {
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || (allowMinus && text.front() == '-'))) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) return std::nullopt;
    for (char c : text)
        if (!isDigit(c)) return std::nullopt;
    if (negative) {
        // Parse with the sign so the most negative value still fits.
        std::string withSign = "-" + std::string(text);
        T value{};
        auto [end, error] = std::from_chars(withSign.data(), withSign.data() + withSign.size(), value);
        if (error != std::errc() || end != withSign.data() + withSign.size()) return std::nullopt;
        return value;
    }
    T value{};
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

} // namespace

std::optional<std::int64_t> parseInt64(std::string_view text) { return parseDecimal<std::int64_t>(text, true); }
std::optional<std::int32_t> parseInt32(std::string_view text) { return parseDecimal<std::int32_t>(text, true); }
std::optional<std::uint64_t> parseUInt64(std::string_view text) { return parseDecimal<std::uint64_t>(text, false); }

std::uint64_t saturatingAdd(std::uint64_t a, std::uint64_t b) {
    std::uint64_t sum = 0;
    return __builtin_add_overflow(a, b, &sum) ? std::numeric_limits<std::uint64_t>::max() : sum;
}

std::uint64_t saturatingMultiply(std::uint64_t a, std::uint64_t b) {
    std::uint64_t product = 0;
    // The builtin reports overflow and leaves the wrapped product behind, which is discarded: 2^63
    // times 2 gives 2^64 - 1, not 0.
    return __builtin_mul_overflow(a, b, &product) ? std::numeric_limits<std::uint64_t>::max() : product;
}

} // namespace daziru::maintenance::tooltext
