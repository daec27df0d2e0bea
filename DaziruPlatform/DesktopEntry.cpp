/*
 * Reads, edits and interprets desktop entry text. Parsing splits the text into lines, keeps the
 * first [Desktop Entry] group and stores unescaped values, which the lookup methods then search.
 * The editing function works on the same lines with the same helpers, so it changes the very line
 * that the parser would take its value from. An Exec value goes through splitExec first, and its
 * first word can then be given to resolveProgram. Icon and program lookups probe the file system
 * in a fixed order and return the first hit.
 */
#include "DaziruPlatform/DesktopEntry.h"

#include "DaziruPlatform/Environment.h"
#include "DaziruPlatform/OutsideFile.h"

#include <unistd.h>


namespace daziru::platform {

namespace {

// A carriage return is removed at the end only, which lets files with CRLF line ends parse like
// those with plain newlines.
std::string_view trimmed(std::string_view text) {
    auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    auto last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

std::string unescape(std::string_view value) {
    std::string result;
    for (std::size_t i = 0; i < value.size(); ++i) {
        // A backslash that is the last character has nothing to escape and is kept.
        if (value[i] != '\\' || i + 1 == value.size()) {
            result += value[i];
            continue;
        }
        char next = value[++i];
        switch (next) {
        case 's':
            result += ' ';
            break;
        case 'n':
            result += '\n';
            break;
        case 't':
            result += '\t';
            break;
        case 'r':
            result += '\r';
            break;
        case '\\':
            result += '\\';
            break;
        default:
            // An unknown escape keeps its backslash, so "\;" stays "\;" and a later reader of the
            // value can still see it.
            result += '\\';
            result += next;
        }
    }
    return result;
}

// Only a space at the start needs "\s", because the parser trims blanks after the equals sign: "
// a" is written as "\s a" and reads back with both spaces.
std::string escape(std::string_view value) {
    std::string result;
    for (std::size_t i = 0; i < value.size(); ++i) {
        char c = value[i];
        if (c == '\\')
            result += "\\\\";
        else if (c == '\n')
            result += "\\n";
        else if (c == '\t')
            result += "\\t";
        else if (c == '\r')
            result += "\\r";
        else if (c == ' ' && i == 0)
            result += "\\s";
        else
            result += c;
    }
    return result;
}

// The views point into the text, which must outlive them. A final newline adds no empty line:
// "a\nb\n" gives two lines, while "a\n\nb" gives three.
std::vector<std::string_view> splitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        auto end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

bool isGroupHeader(std::string_view line) {
    auto t = trimmed(line);
    return !t.empty() && t.front() == '[' && t.back() == ']';
}

// The key of a "Key=Value" line (without localisation), or empty.
std::string_view keyOf(std::string_view line) {
    // Comments, blank lines and lines without an equals sign all yield the empty key, which
    // callers treat as no key at all.
    auto t = trimmed(line);
    if (t.empty() || t.front() == '#') return {};
    auto equals = t.find('=');
    if (equals == std::string_view::npos) return {};
    return trimmed(t.substr(0, equals));
}

bool isExecutableFile(const std::string& path) { return ::access(path.c_str(), X_OK) == 0; }

// access follows links, so a link whose target is gone counts as absent.
bool isFile(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

} // namespace

std::optional<std::string> DesktopEntry::value(std::string_view key) const {
    auto found = values.find(std::string(key));
    if (found == values.end()) return std::nullopt;
    return found->second;
}

std::optional<std::string> DesktopEntry::localizedValue(std::string_view key,
                                                       const std::vector<std::string>& locales) const {
    for (const auto& locale : locales) {
        // lang_COUNTRY.ENCODING@MODIFIER: the encoding never takes part in matching.
        std::string name = locale;
        std::string modifier;
        // The modifier is cut off before the encoding, since erasing from the dot would take it
        // along. "de_DE.UTF-8@euro" becomes name "de_DE", modifier "@euro" and language "de"; the
        // modifier keeps its "@" so it can be appended directly.
        if (auto at = name.find('@'); at != std::string::npos) {
            modifier = name.substr(at);
            name.erase(at);
        }
        if (auto dot = name.find('.'); dot != std::string::npos) name.erase(dot);
        std::string language = name.substr(0, name.find('_'));
        // Candidates run from most to least specific. The comparisons with name avoid trying the
        // same key twice when the locale has no country: plain "de" gives a single candidate.
        std::vector<std::string> tries;
        if (!modifier.empty()) tries.push_back(name + modifier);
        tries.push_back(name);
        if (!modifier.empty() && language != name) tries.push_back(language + modifier);
        if (language != name) tries.push_back(language);
        // One locale's candidates are all tried before the next locale, so for "de_DE" then "fr" a
        // Name[de] wins over a Name[fr].
        for (const auto& tried : tries) {
            auto found = localizedValues.find(std::string(key) + "[" + tried + "]");
            if (found != localizedValues.end()) return found->second;
        }
    }
    return value(key);
}

std::vector<std::string> messageLocales() {
    std::vector<std::string> locales;
    auto add = [&](std::string_view locale) {
        std::string name(locale);
        if (auto dot = name.find('.'); dot != std::string::npos) {
            // Only the part between the dot and the modifier goes: in "sr_RS.UTF-8@latin" the dot
            // is at 5 and the "@" at 11, so six characters are erased, leaving "sr_RS@latin".
            auto at = name.find('@', dot);
            name.erase(dot, at == std::string::npos ? std::string::npos : at - dot);
        }
        // Tested after the encoding is gone, so "C.UTF-8" is dropped as well. Empty items of the
        // LANGUAGE list end here too.
        if (name.empty() || name == "C" || name == "POSIX") return;
        // A repeated locale keeps its earlier, more wanted place.
        for (const auto& known : locales) {
            if (known == name) return;
        }
        locales.push_back(std::move(name));
    };
    if (auto list = envNonEmpty("LANGUAGE")) {
        std::string_view rest = *list;
        while (!rest.empty()) {
            auto colon = rest.find(':');
            add(rest.substr(0, colon));
            rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
        }
    }
    for (auto variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        if (auto value = envNonEmpty(variable)) {
            add(*value);
            // The first variable that is set decides even when add rejects its value: with
            // LC_ALL=C, LANG is not consulted.
            break;
        }
    }
    return locales;
}

std::optional<bool> DesktopEntry::boolean(std::string_view key) const {
    auto text = value(key);
    if (!text) return std::nullopt;
    if (*text == "true") return true;
    if (*text == "false") return false;
    return std::nullopt;
}

std::optional<DesktopEntry> parseDesktopEntry(std::string_view text) {
    DesktopEntry entry;
    bool inGroup = false, found = false;
    for (auto line : splitLines(text)) {
        if (isGroupHeader(line)) {
            // A header of any other group ends the current one, and a second [Desktop Entry] group
            // is ignored because found is already set.
            inGroup = trimmed(line) == "[Desktop Entry]" && !found;
            found = found || inGroup;
            continue;
        }
        if (!inGroup) continue;
        auto key = keyOf(line);
        if (key.empty()) continue;
        auto t = trimmed(line);
        // Splits at the first equals sign, so "Exec=env A=b app" has the value "env A=b app". A
        // key that is not empty guarantees that the sign is there.
        auto value = trimmed(t.substr(t.find('=') + 1));
        auto& table = key.find('[') != std::string_view::npos ? entry.localizedValues : entry.values;
        // emplace leaves an existing key alone, which is what makes the first of two equal keys
        // count.
        table.emplace(std::string(key), unescape(value));
    }
    if (!found) return std::nullopt;
    return entry;
}

std::optional<DesktopEntry> readDesktopEntry(const std::string& path) {
    // Autostart entries are often links to the installed entry.
    auto text = readOutsideFile(path, kMaximumOutsideFileSize, true);
    if (!text) return std::nullopt;
    return parseDesktopEntry(*text);
}

// Scans once, character by character, in one of three states: inside single quotes, inside double
// quotes, or outside both. Quotes do not end a word, so a"b c"d is the single word "ab cd".
std::optional<std::vector<std::string>> splitExec(std::string_view exec, bool singleQuotes) {
    std::vector<std::string> words;
    std::string word;
    bool inWord = false, quoted = false, literal = false, fieldCodeOnly = true;
    auto finish = [&] {
        // Drops a word that held nothing but field codes, while an explicit "" stays as an empty
        // argument because quotes clear fieldCodeOnly. So app %U "" gives "app" and an empty word,
        // and --file=%f gives "--file=".
        if (inWord && !(fieldCodeOnly && word.empty())) words.push_back(word);
        word.clear();
        inWord = false;
        fieldCodeOnly = true;
    };
    for (std::size_t i = 0; i < exec.size(); ++i) {
        char c = exec[i];
        // Must come before the other tests: backslashes, double quotes and percent signs have no
        // special meaning here.
        if (literal) {
            if (c == '\'') {
                literal = false;
            } else {
                word += c;
            }
            continue;
        }
        // Inside double quotes a backslash makes the next character literal, whichever it is, and
        // a percent sign is ordinary text, so field codes are not removed here.
        if (quoted) {
            if (c == '"') {
                quoted = false;
            } else if (c == '\\' && i + 1 < exec.size()) {
                word += exec[++i];
            } else {
                word += c;
            }
            continue;
        }
        // A newline can occur because the parser has already turned "\n" escapes into real ones.
        if (c == ' ' || c == '\t' || c == '\n') {
            finish();
            continue;
        }
        inWord = true;
        if (c == '"') {
            quoted = true;
            fieldCodeOnly = false;
        } else if (c == '\'' && singleQuotes) {
            literal = true;
            fieldCodeOnly = false;
        } else if (c == '%' && i + 1 < exec.size()) {
            // Consumes the code letter together with the percent sign, so it does not reach the
            // word. A percent sign that ends the text has no letter and is kept as it is by the
            // last branch.
            char code = exec[++i];
            if (code == '%') {
                word += '%';
                fieldCodeOnly = false;
            }
            // Every other field code stands for files, URLs, the icon or the name: dropped.
        } else {
            word += c;
            fieldCodeOnly = false;
        }
    }
    // An unclosed quote makes the whole result void, including words that were already complete.
    if (quoted || literal) return std::nullopt;
    // The last word has no blank after it to end it.
    finish();
    return words;
}

std::string withDesktopEntryValue(std::string_view text, std::string_view key, std::string_view value) {
    std::string line = std::string(key) + "=" + escape(value);
    auto lines = splitLines(text);
    // Copies the lines into strings, so that a new line can be put among them.
    std::vector<std::string> out(lines.begin(), lines.end());

    // The first [Desktop Entry] group: its header line and the line after its last line.
    std::size_t header = out.size();
    for (std::size_t i = 0; i < out.size(); ++i)
        if (isGroupHeader(out[i]) && trimmed(out[i]) == "[Desktop Entry]") {
            header = i;
            break;
        }
    if (header == out.size()) {
        out.push_back("[Desktop Entry]");
        out.push_back(line);
    } else {
        std::size_t end = header + 1;
        while (end < out.size() && !isGroupHeader(out[end])) ++end;
        bool replaced = false;
        // Stops at the first match, the one parseDesktopEntry uses. A commented-out "#Key=" line
        // does not match, since keyOf gives it no key.
        for (std::size_t i = header + 1; i < end && !replaced; ++i)
            if (keyOf(out[i]) == key) {
                out[i] = line;
                replaced = true;
            }
        if (!replaced) {
            // Steps back over blank lines so that the new line joins the group's keys and the gap
            // before the next header stays. With a header at 0, a key at 1, a blank at 2 and the
            // next header at 3, the line goes in at 2. The lower bound keeps it below the group's
            // own header.
            std::size_t at = end;
            while (at > header + 1 && trimmed(out[at - 1]).empty()) --at;
            out.insert(out.begin() + static_cast<std::ptrdiff_t>(at), line);
        }
    }
    // Each line gets a newline, so the result ends with one even if the text did not.
    std::string result;
    for (const auto& piece : out) {
        result += piece;
        result += '\n';
    }
    return result;
}

std::optional<std::string> resolveProgram(const std::string& word) {
    return resolveProgram(word, envNonEmpty("PATH").value_or("/usr/local/bin:/usr/bin:/bin"));
}

std::optional<std::string> resolveProgram(const std::string& word, const std::string& path) {
    if (word.empty()) return std::nullopt;
    // An absolute word is returned without checking that the file exists.
    if (word.front() == '/') return word;
    // A word such as "bin/app" would depend on a current folder, so it gives nothing.
    if (word.find('/') != std::string::npos) return std::nullopt;
    std::size_t start = 0;
    while (start <= path.size()) {
        auto end = path.find(':', start);
        if (end == std::string::npos) end = path.size();
        auto folder = path.substr(start, end - start);
        // Empty and relative items of the search path are skipped, so a hit is an absolute path.
        if (!folder.empty() && folder.front() == '/') {
            auto candidate = folder + "/" + word;
            if (isExecutableFile(candidate)) return candidate;
        }
        start = end + 1;
    }
    return std::nullopt;
}

std::optional<std::string> findIconFile(const std::string& icon, const std::vector<std::string>& dataDirs) {
    if (icon.empty()) return std::nullopt;
    if (icon.front() == '/') return isFile(icon) ? std::optional(icon) : std::nullopt;
    if (icon.find('/') != std::string::npos) return std::nullopt;
    static const char* sizes[] = {"scalable", "256x256", "128x128", "64x64", "48x48", "32x32"};
    for (const auto& dir : dataDirs) {
        // Within one data folder the listed sizes are all tried before pixmaps, with .svg ahead of
        // .png for each size. A pixmap in an earlier data folder therefore wins over a themed icon
        // in a later one.
        for (auto size : sizes)
            for (auto extension : {".svg", ".png"}) {
                auto candidate = dir + "/icons/hicolor/" + size + "/apps/" + icon + extension;
                if (isFile(candidate)) return candidate;
            }
        for (auto extension : {".png", ".svg", ".xpm"}) {
            auto candidate = dir + "/pixmaps/" + icon + extension;
            if (isFile(candidate)) return candidate;
        }
    }
    return std::nullopt;
}

} // namespace daziru::platform
