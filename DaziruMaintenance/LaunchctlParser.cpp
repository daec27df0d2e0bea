/*
 * Turns the text that launchctl prints into values, without running anything or keeping state
 * between calls. One function picks a job's own properties out of its indented description, the
 * other scans the disabled table for quoted labels followed by an arrow and a word. Text that does
 * not fit is passed over rather than reported, so an empty result can also mean unrecognised
 * input.
 */
#include "DaziruMaintenance/LaunchctlParser.h"

#include "DaziruMaintenance/ToolText.h"
#include "DaziruPlatform/UnicodeText.h"

namespace daziru::maintenance {

using namespace tooltext;

LaunchctlServiceInfo LaunchctlParser::parseService(std::string_view text) {
    LaunchctlServiceInfo info;
    for (auto line : lines(text)) {
        // Deeper lines belong to nested blocks, whose own "state" or "pid" would otherwise
        // overwrite the job's.
        if (line.empty() || line[0] != '\t' || (line.size() > 1 && line[1] == '\t')) continue;
        auto at = line.find(" = ");
        if (at == std::string_view::npos) continue;
        auto key = trim(line.substr(0, at));
        auto value = std::string(trim(line.substr(at + 3)));
        if (key == "state")
            info.state = value;
        else if (key == "pid")
            info.pid = parseInt32(value);
        else if (key == "program")
            info.program = value;
        else if (key == "last exit code")
            info.lastExitCode = value;
    }
    return info;
}

namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }
// \w of the regular expression: letters, digits and "_" (ASCII here, and any byte of a
// multi-byte UTF-8 character, as the word characters of other scripts).
bool isWord(char c) {
    // The cast matters where char is signed: a UTF-8 lead byte would be negative there and never
    // reach 0x80.
    auto u = static_cast<unsigned char>(c);
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || isDigit(c) || c == '_' || u >= 0x80;
}

} // namespace

std::map<std::string, bool> LaunchctlParser::parseDisabled(std::string_view text) {
    // "([^"]+)"\s*=>\s*(\w+), leftmost matches from left to right.
    std::map<std::string, bool> disabled;
    std::size_t at = 0;
    while ((at = text.find('"', at)) != std::string_view::npos) {
        auto close = text.find('"', at + 1);
        if (close == std::string_view::npos) break;
        if (close == at + 1) { // an empty label: the closing quote may open the next match
            at = close;
            continue;
        }
        auto label = text.substr(at + 1, close - at - 1);
        auto i = close + 1;
        while (i < text.size() && isSpace(text[i])) ++i;
        if (text.substr(i, 2) != "=>") {
            // Resuming just past the opening quote lets the closing one open the next try: in "a"
            // "b" => true the labels tried are a, then the space between, then b, which matches.
            at = at + 1;
            continue;
        }
        i += 2;
        while (i < text.size() && isSpace(text[i])) ++i;
        auto wordStart = i;
        while (i < text.size() && isWord(text[i])) ++i;
        if (i == wordStart) {
            at = at + 1;
            continue;
        }
        auto word = platform::lowercasedUtf8(text.substr(wordStart, i - wordStart));
        disabled[std::string(label)] = word == "disabled" || word == "true";
        at = i;
    }
    return disabled;
}

} // namespace daziru::maintenance
