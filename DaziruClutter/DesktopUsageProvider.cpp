/*
 * Tells when a file was last used, from the desktop's bookmark list first and the file's access
 * time second. load checks and reads the list file and passes its text to parseList, which walks
 * the tags with a small XML reader, decodes each bookmark's link and times, and builds a map from
 * resolved path to date. lastUsedDate then answers from that map without reading the list again. A
 * list that cannot be used gives an empty provider and a reason, so lookups still work from access
 * times.
 */
#include "DaziruClutter/DesktopUsageProvider.h"

#include "DaziruClutter/SystemPaths.h"
#include "DaziruPlatform/FileTime.h"
#include "DaziruPlatform/OutsideFile.h"
#include "DaziruPlatform/Trash.h"

#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <iterator>
#include <vector>

namespace daziru::clutter {

namespace {

using Date = FileUsageProvider::Date;

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Looser than XML's own rule for names: what matters is where a name ends. The slash ends one, so
// that a tag such as "<x/>" gives the name "x", and the bytes of non-ASCII letters pass.
bool isNameChar(char c) {
    return c != '\0' && !isSpace(c) && c != '=' && c != '>' && c != '/' && c != '<' && c != '"' && c != '\'';
}

// Appends the code point as UTF-8; false for one that cannot stand in a document.
bool appendUtf8(std::string& out, unsigned long code) {
    // Zero, the surrogate range and numbers past the last Unicode code point are refused before
    // anything is appended, so a false result leaves `out` as it was.
    if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        // Three bytes carry 4, 6 and 6 bits: 0x20AC gives 0xE2 (2 from the top bits), 0x82 (2 from
        // the middle) and 0xAC (0x2C from the low ones).
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
    return true;
}

// An attribute value with its entity and character references replaced; absent when one is broken.
std::optional<std::string> unescape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A raw "<" is not allowed in an XML attribute value; it has to be written as "&lt;".
        if (text[i] == '<') return std::nullopt;
        if (text[i] != '&') {
            out += text[i];
            continue;
        }
        auto end = text.find(';', i);
        if (end == std::string_view::npos) return std::nullopt;
        std::string_view name = text.substr(i + 1, end - i - 1);
        if (name == "amp")
            out += '&';
        else if (name == "lt")
            out += '<';
        else if (name == "gt")
            out += '>';
        else if (name == "quot")
            out += '"';
        else if (name == "apos")
            out += '\'';
        else if (name.size() >= 2 && name[0] == '#') {
            bool hex = name[1] == 'x';
            std::string digits(name.substr(hex ? 2 : 1));
            // Eight digits are at most 0xFFFFFFFF, which fits an unsigned long, so strtoul cannot
            // overflow here and appendUtf8 gets the number as written.
            if (digits.empty() || digits.size() > 8) return std::nullopt;
            char* stop = nullptr;
            unsigned long code = std::strtoul(digits.c_str(), &stop, hex ? 16 : 10);
            if (*stop != '\0' || !appendUtf8(out, code)) return std::nullopt;
        } else {
            return std::nullopt;
        }
        // Moves to the semicolon; the loop's own step then goes past it, so a replaced character
        // is not looked at again: "&amp;lt;" gives "&lt;", not "<".
        i = end;
    }
    return out;
}

// The local path of a "file:" URI, percent-decoded; absent for other schemes and remote hosts.
std::optional<std::string> localPath(std::string_view uri) {
    constexpr std::string_view scheme = "file://";
    if (uri.size() < scheme.size()) return std::nullopt;
    for (std::size_t i = 0; i < scheme.size(); ++i) {
        char c = uri[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != scheme[i]) return std::nullopt;
    }
    uri.remove_prefix(scheme.size());
    auto slash = uri.find('/');
    if (slash == std::string_view::npos) return std::nullopt;
    std::string_view host = uri.substr(0, slash);
    if (!host.empty() && host != "localhost") return std::nullopt;
    std::string path = platform::decodeTrashPath(uri.substr(slash));
    // A decoded "%00" would end the string early in realpath, which would then look up a
    // different, shorter path.
    if (path.find('\0') != std::string::npos) return std::nullopt;
    return path;
}

// The existing file's path with links resolved, normalized; absent when it is gone.
std::optional<std::string> resolved(const std::string& path) {
    char buffer[PATH_MAX];
    // realpath needs a buffer of PATH_MAX bytes. It fails for a missing file, but also for one
    // whose folders may not be searched, and both leave the bookmark out.
    if (!::realpath(path.c_str(), buffer)) return std::nullopt;
    return normalizePath(buffer);
}

// The name and the values are views into the list's text, so an element must not outlive it.
struct Element {
    std::string_view name;
    std::vector<std::pair<std::string_view, std::string_view>> attributes; // raw values
    bool closing = false;
    bool empty = false;
};

// Reads one tag starting just after its "<"; advances `at` past its ">".
std::optional<Element> readTag(std::string_view xml, std::size_t& at) {
    Element element;
    if (at < xml.size() && xml[at] == '/') {
        element.closing = true;
        ++at;
    }
    std::size_t start = at;
    while (at < xml.size() && isNameChar(xml[at])) ++at;
    if (at == start) return std::nullopt;
    element.name = xml.substr(start, at - start);
    for (;;) {
        std::size_t before = at;
        while (at < xml.size() && isSpace(xml[at])) ++at;
        if (at >= xml.size()) return std::nullopt;
        if (xml[at] == '>') {
            ++at;
            return element;
        }
        if (xml[at] == '/' && !element.closing) {
            if (at + 1 >= xml.size() || xml[at + 1] != '>') return std::nullopt;
            at += 2;
            element.empty = true;
            return element;
        }
        // A closing tag may hold white space after its name but no attributes.
        if (element.closing || at == before) return std::nullopt; // attributes need space before them
        std::size_t nameStart = at;
        while (at < xml.size() && isNameChar(xml[at])) ++at;
        if (at == nameStart) return std::nullopt;
        std::string_view name = xml.substr(nameStart, at - nameStart);
        while (at < xml.size() && isSpace(xml[at])) ++at;
        if (at >= xml.size() || xml[at] != '=') return std::nullopt;
        ++at;
        while (at < xml.size() && isSpace(xml[at])) ++at;
        if (at >= xml.size() || (xml[at] != '"' && xml[at] != '\'')) return std::nullopt;
        char quote = xml[at++];
        // The value runs to the same kind of quote that opened it, so a ">" or the other quote
        // inside it does not end the tag.
        auto end = xml.find(quote, at);
        if (end == std::string_view::npos) return std::nullopt;
        element.attributes.emplace_back(name, xml.substr(at, end - at));
        at = end + 1;
    }
}

// Leaves `at` unchanged when the terminator is missing; parseList then gives up on the whole list.
bool skipPast(std::string_view xml, std::size_t& at, std::string_view terminator) {
    auto end = xml.find(terminator, at);
    if (end == std::string_view::npos) return false;
    at = end + terminator.size();
    return true;
}

std::optional<Date> later(std::optional<Date> a, std::optional<Date> b) {
    if (!a) return b;
    if (!b) return a;
    return std::max(*a, *b);
}

// Exactly `count` digits as a number, or -1 when the text is too short or holds anything else. No
// valid field is negative, so parseTime can test for failure and range together.
int digitsAt(std::string_view text, std::size_t at, std::size_t count) {
    if (at + count > text.size()) return -1;
    int value = 0;
    for (std::size_t i = 0; i < count; ++i) {
        char c = text[at + i];
        if (c < '0' || c > '9') return -1;
        value = value * 10 + (c - '0');
    }
    return value;
}

} // namespace

std::optional<Date> DesktopUsageProvider::parseTime(std::string_view text) {
    // YYYY-MM-DDTHH:MM:SS[.fraction](Z|+HH:MM|-HH:MM)
    int year = digitsAt(text, 0, 4), month = digitsAt(text, 5, 2), day = digitsAt(text, 8, 2);
    int hour = digitsAt(text, 11, 2), minute = digitsAt(text, 14, 2), second = digitsAt(text, 17, 2);
    // The numbers are tested before the separators on purpose: a second that is not negative
    // proves the text has at least 19 characters, so text[4] to text[16] are in range.
    if (year < 0 || month < 1 || month > 12 || day < 1 || day > 31 || hour < 0 || hour > 23 || minute < 0 ||
        minute > 59 || second < 0 || second > 60 || text[4] != '-' || text[7] != '-' ||
        (text[10] != 'T' && text[10] != 't' && text[10] != ' ') || text[13] != ':' || text[16] != ':') {
        return std::nullopt;
    }
    std::size_t at = 19;
    long long micros = 0;
    if (at < text.size() && text[at] == '.') {
        ++at;
        std::size_t start = at;
        // The first digit counts 100,000 microseconds and each next one a tenth of that: ".25"
        // gives 200,000 + 50,000. After six digits the scale is 0, so finer digits are read but
        // add nothing.
        long long scale = 100'000;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
            micros += (text[at] - '0') * scale;
            scale /= 10;
            ++at;
        }
        if (at == start) return std::nullopt;
    }
    long long offset = 0;
    if (at < text.size() && (text[at] == 'Z' || text[at] == 'z')) {
        ++at;
    } else if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
        int hours = digitsAt(text, at + 1, 2), minutes = digitsAt(text, at + 4, 2);
        if (hours < 0 || minutes < 0 || hours > 23 || minutes > 59 || text[at + 3] != ':') return std::nullopt;
        // The offset is how far local time is ahead of UTC and is subtracted at the end:
        // 12:00+02:00 has the offset 7200 and becomes 10:00 UTC.
        offset = (text[at] == '+' ? 1 : -1) * (hours * 3600LL + minutes * 60LL);
        at += 6;
    } else {
        return std::nullopt;
    }
    if (at != text.size()) return std::nullopt;
    std::tm parts{};
    parts.tm_year = year - 1900;
    parts.tm_mon = month - 1;
    parts.tm_mday = day;
    parts.tm_hour = hour;
    parts.tm_min = minute;
    parts.tm_sec = second;
    // timegm takes the fields as UTC whatever the process's time zone, and normalizes them in
    // place, which the next test relies on: 30 February 2024 comes back as 1 March.
    std::time_t seconds = ::timegm(&parts);
    if (parts.tm_mday != day) return std::nullopt; // 31 February rolled over
    return std::chrono::system_clock::from_time_t(seconds - offset) + std::chrono::microseconds(micros);
}

std::optional<std::unordered_map<std::string, Date>> DesktopUsageProvider::parseList(std::string_view xml) {
    std::unordered_map<std::string, Date> visits;
    // Names of the elements not yet closed, innermost last; each closing tag must match the last
    // one.
    std::vector<std::string_view> open;
    bool sawRoot = false;
    std::size_t at = 0;
    while (at < xml.size()) {
        // Text between tags is skipped unread, since the link and the times are all in attributes.
        auto tag = xml.find('<', at);
        if (tag == std::string_view::npos) {
            at = xml.size();
            break;
        }
        at = tag + 1;
        std::string_view rest = xml.substr(at);
        if (rest.starts_with("?")) {
            if (!skipPast(xml, at, "?>")) return std::nullopt;
            continue;
        }
        if (rest.starts_with("!--")) {
            if (!skipPast(xml, at, "-->")) return std::nullopt;
            continue;
        }
        if (rest.starts_with("![CDATA[")) {
            if (open.empty() || !skipPast(xml, at, "]]>")) return std::nullopt;
            continue;
        }
        // Has to come after the tests for comments and CDATA, which start with "!" too.
        if (rest.starts_with("!")) {
            if (sawRoot || !skipPast(xml, at, ">")) return std::nullopt; // a document type declaration
            continue;
        }
        auto element = readTag(xml, at);
        if (!element) return std::nullopt;
        if (element->closing) {
            if (open.empty() || open.back() != element->name) return std::nullopt;
            open.pop_back();
            continue;
        }
        if (open.empty()) {
            if (sawRoot || element->name != "xbel") return std::nullopt; // one root, and it is the list
            sawRoot = true;
        }
        if (element->name == "bookmark") {
            std::optional<std::string> href;
            std::optional<Date> added, modified, visited;
            for (const auto& [name, raw] : element->attributes) {
                // Every attribute of a bookmark is decoded, even unused ones, so one broken
                // reference rejects the list. A time that does not parse only counts as missing.
                auto value = unescape(raw);
                if (!value) return std::nullopt;
                if (name == "href")
                    href = std::move(value);
                else if (name == "added")
                    added = parseTime(*value);
                else if (name == "modified")
                    modified = parseTime(*value);
                else if (name == "visited")
                    visited = parseTime(*value);
            }
            // Visited on 10 March and modified on 12 March gives 12 March; the added time counts
            // only when neither of the two is there.
            std::optional<Date> used = later(visited, modified);
            if (!used) used = added;
            if (href && used) {
                // Bookmarks of remote or missing files are left out without making the list
                // invalid.
                if (auto path = localPath(*href)) {
                    if (auto key = resolved(*path)) {
                        auto [slot, inserted] = visits.emplace(*key, *used);
                        // Two links can lead to the same file once resolved; the latest use is
                        // kept.
                        if (!inserted) slot->second = std::max(slot->second, *used);
                    }
                }
            }
        }
        if (!element->empty) open.push_back(element->name);
    }
    // Empty text, or a list cut off before its last closing tag, is refused as a whole, so no
    // partial record is returned.
    if (!sawRoot || !open.empty()) return std::nullopt;
    return visits;
}

DesktopUsageProvider::Loaded DesktopUsageProvider::load(const std::string& listPath) {
    struct stat info {};
    if (::stat(listPath.c_str(), &info) != 0) {
        // No list means that nothing was recorded, which is not a problem to report.
        if (errno == ENOENT || errno == ENOTDIR) return {};
        return {{}, "cannot be read"};
    }
    if (!S_ISREG(info.st_mode)) return {{}, "is not a regular file"};
    if (info.st_size > kMaximumListSize) return {{}, "is larger than " + std::to_string(kMaximumListSize) + " bytes"};
    auto contents = platform::readOutsideFile(listPath, kMaximumListSize, true);
    if (!contents) {
        // The file can grow or be replaced after the stat call, so the read's errors are given the
        // same wording as the checks above.
        if (contents.error() == EFBIG) return {{}, "is larger than " + std::to_string(kMaximumListSize) + " bytes"};
        if (contents.error() == EINVAL) return {{}, "is not a regular file"};
        return {{}, "cannot be read"};
    }
    auto visits = parseList(*contents);
    if (!visits) return {{}, "is not a well-formed bookmark list"};
    return {DesktopUsageProvider(std::move(*visits)), {}};
}

std::optional<Date> DesktopUsageProvider::lastUsedDate(const std::string& path) const {
    if (!visits_.empty()) {
        // A recorded date wins even when the file's access time is later.
        if (auto found = visits_.find(normalizePath(path)); found != visits_.end()) return found->second;
    }
    // Only regular files: listing a folder (our own scan does) moves its access time.
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    auto accessed = platform::fileTime(info.st_atim);
    // Equal times count as no use, since they do not show a read after the last write. Modified at
    // 10:00 and read at 10:05 gives 10:05; read at 09:55 gives no date.
    if (accessed <= platform::fileTime(info.st_mtim)) return std::nullopt;
    return accessed;
}

} // namespace daziru::clutter
