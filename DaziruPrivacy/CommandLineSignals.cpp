/*
 * Judges a command line by its text alone and sets two independent flags, one for mining and one
 * for fetched or decoded code that reaches a shell. The arguments are joined with blanks, and runs
 * that look like base64 are decoded from the joined line into further texts. Each text is
 * lower-cased and passes through the same two judges, and a hit in one text is enough to set a
 * flag. The judges expect lower-case text, while the base64 step needs the original case. Nothing
 * is kept between calls.
 */
#include "DaziruPrivacy/CommandLineSignals.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>

namespace daziru::privacy {

namespace {

// Changes ASCII letters only and leaves other bytes alone, so the result does not depend on the
// locale and UTF-8 text stays intact.
std::string lowercased(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    return lower;
}

// Searched for in the whole text, not word by word: several hold "/", "=" or a blank, where
// tokens() would cut them. New entries must be lower case, because the text is.
constexpr std::array<std::string_view, 12> minerMarkers = {
    "stratum+tcp://",         "stratum+ssl://", "stratum+tls://", "stratum2+tcp://", "--donate-level", "--randomx",
    "--cpu-max-threads-hint", "--coin=monero",  "cryptonight",    "--algo=rx/",      "-a rx/0",        "nicehash",
};

// Dots, hyphens and colons are not delimiters, so "xmrig-6.21.0" and "--decode" each stay one
// token.
bool isDelimiter(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '/' || c == '"' || c == '\'' || c == '`' || c == ';' ||
           c == '|' || c == '&' || c == '(' || c == ')' || c == '=' || c == '$' || c == '<' || c == '>';
}

// The words of a text split at blanks, path separators, quotes and shell punctuation.
std::vector<std::string_view> tokens(std::string_view text) {
    // The views point into the given text, which must outlive them. A run of delimiters yields no
    // empty token.
    std::vector<std::string_view> result;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && isDelimiter(text[i])) ++i;
        std::size_t start = i;
        while (i < text.size() && !isDelimiter(text[i])) ++i;
        if (i > start) result.push_back(text.substr(start, i - start));
    }
    return result;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isLetter(char c) { return c >= 'a' && c <= 'z'; }

// A host name ("pool.example.net") right before text[colon], at one of the ports mining pools
// listen on.
bool poolAddress(std::string_view text) {
    static constexpr std::array<std::string_view, 8> ports = {"3333",  "4444",  "5555",  "7777",
                                                              "14433", "14444", "45560", "45700"};
    for (std::size_t colon = text.find(':'); colon != std::string_view::npos; colon = text.find(':', colon + 1)) {
        std::size_t end = colon + 1;
        while (end < text.size() && isDigit(text[end])) ++end;
        // The whole run of digits is compared, so ":33330" does not pass for 3333. A colon without
        // digits gives an empty port, which matches nothing.
        std::string_view port = text.substr(colon + 1, end - colon - 1);
        if (std::find(ports.begin(), ports.end(), port) == ports.end()) continue;
        std::size_t start = colon;
        // Walks back from the colon to the start of the host. isLetter knows lower case only, so
        // an upper-case letter would end the host early.
        while (start > 0 && (isLetter(text[start - 1]) || isDigit(text[start - 1]) || text[start - 1] == '.' ||
                             text[start - 1] == '-')) {
            --start;
        }
        std::string_view host = text.substr(start, colon - start);
        auto dot = host.rfind('.');
        if (dot == std::string_view::npos || host.size() - dot - 1 < 2) continue;
        std::string_view top = host.substr(dot + 1);
        if (std::all_of(top.begin(), top.end(), isLetter)) return true;
    }
    return false;
}

bool minerText(const std::string& lower) {
    if (std::any_of(minerMarkers.begin(), minerMarkers.end(),
                    [&](std::string_view marker) { return lower.find(marker) != std::string::npos; })) {
        return true;
    }
    // Miners' program names, as whole words (a path's last part, or a word of a command).
    static constexpr std::array<std::string_view, 12> names = {
        "xmrig",    "xmr-stak",     "minerd",  "cpuminer",   "nanominer", "t-rex",
        "lolminer", "phoenixminer", "nbminer", "kdevtmpfsi", "kinsing",   "ccminer",
    };
    for (std::string_view token : tokens(lower)) {
        for (std::string_view name : names) {
            // A name also counts with a version or an extension after it: "xmrig-6.21.0" and
            // "xmrig.exe" match, "xmrigger" does not. The size check keeps token[name.size()] in
            // range.
            if (token == name || (token.starts_with(name) && token.size() > name.size() &&
                                  (token[name.size()] == '-' || token[name.size()] == '.'))) {
                return true;
            }
        }
    }
    return poolAddress(lower);
}

// Folders are cut off first, so "/bin/bash" counts as bash. An empty word is no shell.
bool isShell(std::string_view word) {
    auto slash = word.rfind('/');
    if (slash != std::string_view::npos) word.remove_prefix(slash + 1);
    return word == "sh" || word == "bash" || word == "dash" || word == "zsh" || word == "ksh";
}

// Whether what follows a "|" (blanks, perhaps "sudo") is a shell.
bool pipesIntoShell(std::string_view text) {
    // Every bar is tried, as the shell may stand at the end of a longer pipe: in "curl x | tee y |
    // sh" the first bar leads to tee, the second to sh.
    for (std::size_t bar = text.find('|'); bar != std::string_view::npos; bar = text.find('|', bar + 1)) {
        std::string_view rest = text.substr(bar + 1);
        // Takes the next word off the front of rest, so that a second call returns the word after
        // it. This is how "| sudo bash" is read past sudo.
        auto word = [&rest]() {
            while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t')) rest.remove_prefix(1);
            std::size_t end = 0;
            while (end < rest.size() && rest[end] != ' ' && rest[end] != '\t' && rest[end] != ';' && rest[end] != '|' &&
                   rest[end] != '"' && rest[end] != '\'' && rest[end] != ')')
                ++end;
            std::string_view found = rest.substr(0, end);
            rest.remove_prefix(end);
            return found;
        };
        std::string_view first = word();
        if (first == "sudo") first = word();
        if (isShell(first)) return true;
    }
    return false;
}

// There are two ways to a hit. A command substitution that begins with curl or wget is enough by
// itself, while a pipe into a shell counts only if the text also holds a fetching word or a base64
// decode.
bool downloaderText(const std::string& lower) {
    auto words = tokens(lower);
    bool fetches = std::any_of(words.begin(), words.end(),
                               [](std::string_view w) { return w == "curl" || w == "wget" || w == "fetch"; });
    bool decodes = false;
    // Written as i + 1 < size() because size() - 1 would wrap round to a huge number for an empty
    // list.
    for (std::size_t i = 0; i + 1 < words.size(); ++i) {
        if (words[i] == "base64" && (words[i + 1] == "-d" || words[i + 1] == "--decode" || words[i + 1] == "-D"))
            decodes = true;
    }
    // "$(curl ...)" or "`wget ...`": what is fetched becomes a command.
    for (std::string_view opener : {std::string_view("$("), std::string_view("`")}) {
        for (std::size_t at = lower.find(opener); at != std::string::npos; at = lower.find(opener, at + 1)) {
            // The first word inside, its folders passed over ("/usr/bin/curl" is curl).
            std::size_t skipped = 0;
            std::string_view text = std::string_view(lower).substr(at + opener.size());
            while (skipped < text.size() && (text[skipped] == ' ' || text[skipped] == '\t')) ++skipped;
            std::size_t end = skipped;
            while (end < text.size() && text[end] != ' ' && text[end] != '\t' && text[end] != ')' && text[end] != '`')
                ++end;
            std::string_view first = text.substr(skipped, end - skipped);
            auto slash = first.rfind('/');
            if (slash != std::string_view::npos) first.remove_prefix(slash + 1);
            if (first == "curl" || first == "wget") return true;
        }
    }
    bool piped = pipesIntoShell(lower);
    return piped && (fetches || decodes);
}

// Takes the standard and the URL-safe alphabet alike. Returns nothing for a token that is too
// short, holds a foreign character or does not decode to text; a "=" before the end is such a
// character, since only trailing ones are stripped.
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
    // Counted without the padding: 16 characters carry 12 bytes, so the text judged below is never
    // empty.
    if (token.size() < 16) return std::nullopt;
    std::string out;
    unsigned buffer = 0;
    int bits = 0;
    for (char c : token) {
        int v = value(c);
        if (v < 0) return std::nullopt;
        // Six bits come in per character and eight go out per byte. For "Y3" the values 24 and 55
        // make 24 * 64 + 55 = 1591 with 12 bits held; shifting out the 4 spare bits gives 99, the
        // letter c. High bits that fall off the unsigned buffer were already written out.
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
    // At least nine tenths must be printable, reckoned in whole numbers: of 20 bytes, 18 pass (180
    // against 180) and 17 do not (170 against 180).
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
        // Paths and long options can form such runs too, since "/", "-" and "_" belong to the
        // alphabet. decodedBase64 turns away those that do not decode to text.
        if (i - start >= 16) pieces.emplace_back(text.substr(start, i - start));
    }
    return pieces;
}

} // namespace

CommandLineSignals CommandLineSignals::of(const std::vector<std::string>& arguments) {
    std::string joined;
    // Joining lets a marker with a blank in it, such as "-a rx/0", match even when it arrives as
    // two arguments.
    for (const std::string& word : arguments) joined += (joined.empty() ? "" : " ") + word;
    CommandLineSignals signals;
    std::vector<std::string> texts = {lowercased(joined)};
    // Reads the joined line and not its lowered copy, because in base64 "A" and "a" stand for
    // different values.
    for (const std::string& piece : base64Pieces(joined)) {
        if (auto decoded = decodedBase64(piece)) texts.push_back(lowercased(*decoded));
    }
    for (const std::string& text : texts) {
        // A flag once set stays set, and the later texts are then not searched for it.
        signals.miner = signals.miner || minerText(text);
        signals.downloader = signals.downloader || downloaderText(text);
    }
    return signals;
}

} // namespace daziru::privacy
