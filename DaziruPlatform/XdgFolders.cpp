/*
 * Turns the XDG environment variables into base folders, and the lines of user-dirs.dirs into the
 * user's own folders. The base folders go through two small readers, one for a single path and one
 * for a colon-separated list, both with a default to fall back on. The user folders come from one
 * line parser shared by both lookups, which takes the home and config folder from the caller
 * instead of the environment and reads the file anew at each call.
 */
#include "DaziruPlatform/XdgFolders.h"

#include "DaziruPlatform/Environment.h"
#include "DaziruPlatform/OutsideFile.h"
#include "DaziruPlatform/Paths.h"

#include <utility>

namespace daziru::platform {

namespace {

std::string home(const char* variable, const char* fallback) {
    auto value = envNonEmpty(variable);
    // The value is handed back as written, so a trailing slash stays on it.
    if (value && value->front() == '/') return *value;
    return userHomeFolder() + "/" + fallback;
}

std::vector<std::string> list(const char* variable, std::vector<std::string> fallback) {
    auto value = envNonEmpty(variable);
    if (!value) return fallback;
    std::vector<std::string> folders;
    std::size_t start = 0;
    while (start <= value->size()) {
        auto end = value->find(':', start);
        // The last entry has no colon after it and runs to the end of the text; start then passes
        // the size and ends the loop. "/a::rel:/b" gives /a and /b.
        if (end == std::string::npos) end = value->size();
        auto folder = withoutTrailingSlashes(std::string_view(*value).substr(start, end - start));
        if (!folder.empty() && folder.front() == '/') folders.push_back(folder);
        start = end + 1;
    }
    // A list without one usable entry counts as unset.
    return folders.empty() ? fallback : folders;
}

} // namespace

std::string xdgConfigHome() { return home("XDG_CONFIG_HOME", ".config"); }
std::string xdgDataHome() { return home("XDG_DATA_HOME", ".local/share"); }
std::string xdgCacheHome() { return home("XDG_CACHE_HOME", ".cache"); }
std::string xdgStateHome() { return home("XDG_STATE_HOME", ".local/state"); }
std::vector<std::string> xdgConfigDirs() { return list("XDG_CONFIG_DIRS", {"/etc/xdg"}); }
std::vector<std::string> xdgDataDirs() { return list("XDG_DATA_DIRS", {"/usr/local/share", "/usr/share"}); }

namespace {

// The folders user-dirs.dirs names, each with its key ("DESKTOP" of XDG_DESKTOP_DIR).
std::vector<std::pair<std::string, std::string>> userFolderLines(const std::string& home, const std::string& configHome) {
    std::vector<std::pair<std::string, std::string>> folders;
    auto text = readOutsideFile(joinPath(configHome, "user-dirs.dirs"), 64 * 1024, true);
    if (!text) return folders;
    // Lines of the form XDG_MUSIC_DIR="$HOME/Musik" (or an absolute path), as xdg-user-dirs
    // writes them; "#" starts a comment.
    std::string_view rest = *text;
    while (!rest.empty()) {
        const auto end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
        const auto equals = line.find('=');
        if (!line.starts_with("XDG_") || equals == std::string_view::npos) continue;
        if (!line.substr(0, equals).ends_with("_DIR")) continue;
        std::string_view value = line.substr(equals + 1);
        while (!value.empty() && (value.back() == ' ' || value.back() == '\t' || value.back() == '\r')) {
            value.remove_suffix(1);
        }
        if (value.size() < 2 || value.front() != '"' || value.back() != '"') continue;
        value = value.substr(1, value.size() - 2);
        std::string folder;
        if (value == "$HOME" || value.starts_with("$HOME/")) {
            // 5 is the length of "$HOME": with the home /home/u, "$HOME/Musik" gives
            // /home/u/Musik.
            folder = home + std::string(value.substr(5));
        } else if (value.starts_with('/')) {
            folder = value;
        } else {
            continue;
        }
        folder = withoutTrailingSlashes(folder);
        // xdg-user-dirs switches a folder off by pointing it at the home, so such a line names no
        // folder of its own.
        if (folder.empty() || folder == withoutTrailingSlashes(home)) continue;
        // The key lies between "XDG_" and "_DIR", 8 characters together: in XDG_DESKTOP_DIR the
        // "=" is at 15, so 7 characters from position 4 give DESKTOP.
        folders.emplace_back(std::string(line.substr(4, equals - 8)), std::move(folder));
    }
    return folders;
}

} // namespace

std::vector<std::string> xdgUserFolders(const std::string& home, const std::string& configHome) {
    std::vector<std::string> folders;
    for (auto& [key, folder] : userFolderLines(home, configHome)) folders.push_back(std::move(folder));
    return folders;
}

std::string xdgUserFolder(const std::string& home, const std::string& configHome, std::string_view key,
                          const std::string& fallback) {
    for (auto& [name, folder] : userFolderLines(home, configHome)) {
        // The first line with the key wins. The list belongs to this call, so its text can be
        // moved out.
        if (name == key) return std::move(folder);
    }
    return joinPath(home, fallback);
}

std::vector<std::string> ownFolders() {
    std::vector<std::string> folders;
    for (const std::string& base : {xdgConfigHome(), xdgCacheHome(), xdgDataHome(), xdgStateHome()})
        folders.push_back(withoutTrailingSlashes(base) + "/VuzavoVuzeraz");
    return folders;
}

} // namespace daziru::platform
