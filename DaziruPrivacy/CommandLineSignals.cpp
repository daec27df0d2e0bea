#include "DaziruPrivacy/CommandLineSignals.h"

#include <algorithm>
#include <array>
#include <optional>
#include <regex>
#include <string_view>

namespace daziru::privacy {

namespace {

std::string lowercased(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    return lower;
}

constexpr std::array<std::string_view, 12> minerMarkers = {
    "stratum+tcp://",         "stratum+ssl://", "stratum+tls://", "stratum2+tcp://", "--donate-level", "--randomx",
    "--cpu-max-threads-hint", "--coin=monero",  "cryptonight",    "--algo=rx/",      "-a rx/0",        "nicehash",
};

bool minerText(const std::string& lower) {
    if (std::any_of(minerMarkers.begin(), minerMarkers.end(),
                    [&](std::string_view marker) { return lower.find(marker) != std::string::npos; })) {
        return true;
    }
    // Miners' program names, as whole words (a path's last part, or a word of a command).
    static const std::regex name(R"((^|[\s/"'`;|&(=])(xmrig|xmr-stak|minerd|cpuminer|nanominer|t-rex|lolminer|)"
                                 R"(phoenixminer|nbminer|kdevtmpfsi|kinsing|ccminer)([\s"'`;|&).-]|$))");
    if (std::regex_search(lower, name)) return true;
    // A host name at one of the ports mining pools listen on.
    static const std::regex pool(
        R"([a-z0-9-]+(\.[a-z0-9-]+)*\.[a-z]{2,}:(3333|4444|5555|7777|14433|14444|45560|45700)\b)");
    return std::regex_search(lower, pool);
}

bool downloaderText(const std::string& lower) {
    static const std::regex fetch(R"((^|[\s/"'`;|&(])(curl|wget|fetch)\b)");
    static const std::regex intoShell(R"(\|\s*(sudo\s+)?(\S*/)?(ba|da|z|k)?sh\b)");
    static const std::regex substitution(R"((\$\(|`)\s*(\S*/)?(curl|wget)\b)");
    static const std::regex decode(R"(base64\s+(-d|--decode|-D)\b)");
    bool piped = std::regex_search(lower, intoShell);
    if (std::regex_search(lower, substitution)) return true;
    if (piped && std::regex_search(lower, fetch)) return true;
    return piped && std::regex_search(lower, decode);
}

std::optional<std::string> decodedBase64(std::string_view token) {
    auto value = [](char c) -> int {
        if (c >= 'A' && c <= 'Z') return c - 'A';
        if (c >= 'a' && c <= 'z') return c - 'a' + 26;
        if (c >= '0' && c <= '9') return c - '0' + 52;
        if (c == '+' || c == '-') return 62;
        if (c == '/' || c == '_') return 63;
        return -1;
    };
    while (!token.empty() && token.back() == '=') token.remove_suffix(1);
    if (token.size() < 16) return std::nullopt;
    std::string out;
    unsigned buffer = 0;
    int bits = 0;
    for (char c : token) {
        int v = value(c);
        if (v < 0) return std::nullopt;
        buffer = (buffer << 6) | static_cast<unsigned>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>((buffer >> bits) & 0xFF);
        }
    }
    // Only text is worth judging: a payload of commands, not an image or a key.
    std::size_t printable = static_cast<std::size_t>(std::count_if(
        out.begin(), out.end(), [](char c) { return (c >= 0x20 && c < 0x7F) || c == '\n' || c == '\t' || c == '\r'; }));
    if (printable * 10 < out.size() * 9) return std::nullopt;
    return out;
}

// The base64 pieces of a text: runs of its alphabet long enough to hold a command.
std::vector<std::string> base64Pieces(std::string_view text) {
    std::vector<std::string> pieces;
    std::size_t i = 0;
    auto inAlphabet = [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/' ||
               c == '=' || c == '-' || c == '_';
    };
    while (i < text.size()) {
        while (i < text.size() && !inAlphabet(text[i])) ++i;
        std::size_t start = i;
        while (i < text.size() && inAlphabet(text[i])) ++i;
        if (i - start >= 16) pieces.emplace_back(text.substr(start, i - start));
    }
    return pieces;
}

} // namespace

CommandLineSignals CommandLineSignals::of(const std::vector<std::string>& arguments) {
    std::string joined;
    for (const std::string& word : arguments) joined += (joined.empty() ? "" : " ") + word;
    CommandLineSignals signals;
    std::vector<std::string> texts = {lowercased(joined)};
    for (const std::string& piece : base64Pieces(joined)) {
        if (auto decoded = decodedBase64(piece)) texts.push_back(lowercased(*decoded));
    }
    for (const std::string& text : texts) {
        signals.miner = signals.miner || minerText(text);
        signals.downloader = signals.downloader || downloaderText(text);
    }
    return signals;
}

} // namespace daziru::privacy
