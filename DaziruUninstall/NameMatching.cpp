/*
 * Breaks file names and identifiers into parts that can be compared. stem cuts a file name down to
 * its identifier or plain name, normalized folds a name for loose comparison, and the vendor and
 * group functions pull out the piece that points to a maker or team. The functions work on text
 * alone and keep no state beyond constant word sets built on first use.
 */
#include "DaziruUninstall/NameMatching.h"

#include "DaziruUninstall/Text.h"

#include <vector>

namespace daziru::uninstall {

namespace {

// Empty pieces are dropped, so "com..Example." gives "com" and "example"; the vendor functions
// count pieces after this.
std::vector<std::string> lowercasedPieces(std::string_view identifier) {
    std::vector<std::string> pieces;
    const std::string lower = text::lowercased(identifier);
    std::size_t start = 0;
    while (start <= lower.size()) {
        const auto dot = lower.find('.', start);
        const auto end = dot == std::string::npos ? lower.size() : dot;
        if (end > start) pieces.push_back(lower.substr(start, end - start));
        if (dot == std::string::npos) break;
        start = dot + 1;
    }
    return pieces;
}

// Folds ASCII capitals in the text but not in the prefix, which must therefore be passed in
// lowercase.
bool startsWithCaseless(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
        if (c != prefix[i]) return false;
    }
    return true;
}

} // namespace

// Entries are lowercase letters without spaces or punctuation, the form normalized gives: "Crash
// Reporter" is found once folded to "crashreporter".
const std::unordered_set<std::string>& NameMatching::genericNames() {
    static const std::unordered_set<std::string> names = {
        "google",        "microsoft", "adobe",     "apple",    "jetbrains", "mozilla",  "oracle",     "shared",
        "common",        "cache",     "caches",    "logs",     "log",       "data",     "temp",       "tmp",
        "support",       "plugins",   "plugin",    "helper",   "helpers",   "update",   "updater",    "updates",
        "crashreporter", "crashpad",  "sentry",    "default",  "user",      "users",    "library",    "application",
        "applications",  "app",       "apps",      "files",    "documents", "settings", "config",     "preferences",
        "backup",        "backups",   "downloads", "licenses", "license",   "fonts",    "components", "frameworks",
        "webkit",        "electron",  "chromium",  "squirrel", "sparkle",   "java",     "python",     "node",
    };
    return names;
}

const std::unordered_set<std::string>& NameMatching::fileExtensions() {
    static const std::unordered_set<std::string> extensions = {
        "plist", "savedstate", "binarycookies", "log", "txt", "bom", "db", "sqlite", "lock",
    };
    return extensions;
}

// Kept apart from fileExtensions because an identifier may itself end in such a word; stem strips
// these on request only.
const std::unordered_set<std::string>& NameMatching::bundleExtensions() {
    static const std::unordered_set<std::string> extensions = {
        "pkg",     "kext",     "plugin", "bundle", "qlgenerator", "mdimporter",      "prefpane",
        "service", "workflow", "appex",  "app",    "webplugin",   "systemextension", "dext",
    };
    return extensions;
}

// Works on whole code points, so letters outside ASCII survive: "My-App 2" becomes "myapp2". A
// name with no letter or digit becomes empty, and two such names would compare equal.
std::string NameMatching::normalized(std::string_view s) {
    std::u32string kept;
    for (char32_t c : text::decodeUtf8(s)) {
        c = text::lowercased(c);
        if (text::isAlphanumeric(c)) kept.push_back(c);
    }
    return text::encodeUtf8(kept);
}

// "com.example.My-App" passes. "com.example" has too few pieces, "com..app" has an empty one, and
// "Com.example.app" fails because the first piece must be lowercase ASCII.
bool NameMatching::looksLikeBundleIdentifier(std::string_view s) {
    std::vector<std::u32string> pieces(1);
    for (char32_t c : text::decodeUtf8(s)) {
        if (c == U'.') {
            pieces.emplace_back();
        } else {
            pieces.back().push_back(c);
        }
    }
    if (pieces.size() < 3) return false;
    for (const auto& piece : pieces) {
        if (piece.empty()) return false;
        for (char32_t c : piece) {
            if (!text::isAlphanumeric(c) && c != U'-' && c != U'_') return false;
        }
    }
    const auto& first = pieces.front();
    if (first.size() < 2 || first.size() > 6) return false;
    for (char32_t c : first) {
        if (c < U'a' || c > U'z') return false;
    }
    return true;
}

// Accepts the length and dash count of a UUID (32 hex digits and 4 dashes make 36) or 12 bare hex
// digits; where the dashes stand is not checked.
bool NameMatching::isHostIdentifier(std::string_view s) {
    std::size_t dashes = 0;
    for (char c : s) {
        const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (!hex && c != '-') return false;
        if (c == '-') ++dashes;
    }
    return (s.size() == 36 && dashes == 4) || (s.size() == 12 && dashes == 0);
}

// Removes at most one known extension, then a host identifier:
// "com.example.App.00163e0a1b2c.plist" loses ".plist", then ".00163e0a1b2c", leaving
// "com.example.App". The order matters, since the host part is last only once the extension is
// gone.
std::string NameMatching::stem(std::string_view name, bool stripBundleExtensions) {
    std::string rest(name);
    const auto dot = rest.rfind('.');
    // A leading dot marks a hidden name, not an extension, so ".log" stays whole; a trailing dot
    // has nothing after it to look up.
    if (dot != std::string::npos && dot != 0 && dot + 1 < rest.size()) {
        const std::string extension = text::lowercased(std::string_view(rest).substr(dot + 1));
        if (fileExtensions().contains(extension) || (stripBundleExtensions && bundleExtensions().contains(extension))) {
            rest.erase(dot);
        }
    }
    const auto hostDot = rest.rfind('.');
    if (hostDot != std::string::npos && isHostIdentifier(std::string_view(rest).substr(hostDot + 1))) {
        return rest.substr(0, hostDot);
    }
    return rest;
}

// Needs a third piece, so that something is left to name the product: "com.Example.App" gives
// "com.example", while "com.example" gives nothing.
std::optional<std::string> NameMatching::vendorPrefix(std::string_view identifier) {
    const auto pieces = lowercasedPieces(identifier);
    if (pieces.size() < 3) return std::nullopt;
    return pieces[0] + "." + pieces[1];
}

std::optional<std::string> NameMatching::vendorToken(std::string_view identifier) {
    const auto pieces = lowercasedPieces(identifier);
    if (pieces.size() < 3) return std::nullopt;
    return pieces[1];
}

NameMatching::GroupName NameMatching::splitGroupName(std::string_view name) {
    GroupName result{std::nullopt, std::string(name)};
    const auto dot = name.find('.');
    // A team identifier is ten capitals or digits before the first dot. A dot at index 10 also
    // means the name has at least 11 characters, so substr(11) below stays in range.
    if (dot == 10) {
        bool team = true;
        for (char c : name.substr(0, 10)) {
            if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) team = false;
        }
        if (team) {
            result.team = std::string(name.substr(0, 10));
            result.rest = std::string(name.substr(11));
        }
    }
    // Runs after the team is cut off, so "AB12CD34EF.group.com.example.App" ends as team
    // "AB12CD34EF" and rest "com.example.App".
    if (startsWithCaseless(result.rest, "group.")) result.rest.erase(0, 6);
    if (startsWithCaseless(result.rest, "systemgroup.")) result.rest.erase(0, 12);
    return result;
}

} // namespace daziru::uninstall
