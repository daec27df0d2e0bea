/*
 * Reads icon themes from disk into one map per theme, from icon name to best image, so that find
 * needs only map lookups. load takes the theme name from the desktop's settings, walks that theme
 * and what it inherits depth first, and adds hicolor at the end. For each theme readTheme gathers
 * the image folders and indexTheme turns them into a map. chain_ and icons_ grow in step, one slot
 * per theme, and their order decides which theme wins.
 */
#include "DaziruUninstall/IconThemes.h"

#include "DaziruPlatform/OutsideFile.h"
#include "DaziruUninstall/FileSystemHelpers.h"
#include "DaziruUninstall/LinuxPlaces.h"

#include <sys/stat.h>

#include <set>
#include <string_view>

namespace daziru::uninstall {

namespace {

using Fs = FileSystemHelpers;
using Groups = std::map<std::string, std::map<std::string, std::string>>;

// Larger than any usual pixel size, yet small enough for indexTheme to double it and add one
// within an int (2097153).
constexpr int kScalableSize = 1 << 20;

// The result is a view into the caller's text and must not outlive it. A carriage return is cut at
// the end only, which copes with Windows line endings.
std::string_view stripped(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
    return text;
}

// The groups of an INI-style file (index.theme, kdeglobals, settings.ini); a key given twice
// keeps its first value.
Groups readGroups(const std::string& path) {
    Groups groups;
    const auto text = platform::readOutsideFile(path, 1 << 20);
    if (!text) return groups;
    std::string group;
    std::string_view rest = *text;
    while (!rest.empty()) {
        const auto end = rest.find('\n');
        const std::string_view line = stripped(rest.substr(0, end));
        // The last line may have no newline. Adding 1 to npos would wrap to 0 and read that line
        // again without end, so the rest is emptied instead.
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        if (line.empty() || line.front() == '#' || line.front() == ';') continue;
        if (line.front() == '[' && line.back() == ']') {
            group = std::string(line.substr(1, line.size() - 2));
            continue;
        }
        const auto equals = line.find('=');
        if (equals == std::string_view::npos) continue;
        // Keys before the first header go into the group with the empty name.
        groups[group].emplace(std::string(stripped(line.substr(0, equals))), std::string(stripped(line.substr(equals + 1))));
    }
    return groups;
}

std::optional<std::string> valueOf(const Groups& groups, const std::string& group, const std::string& key) {
    const auto found = groups.find(group);
    if (found == groups.end()) return std::nullopt;
    const auto value = found->second.find(key);
    // An empty value counts as a missing one, so a settings file with a bare "Theme=" does not
    // keep themeNameFrom from asking the next file.
    if (value == found->second.end() || value->second.empty()) return std::nullopt;
    return value->second;
}

std::vector<std::string> commaList(const std::string& text) {
    std::vector<std::string> items;
    std::size_t start = 0;
    // After the last piece start becomes the size plus one, which ends the loop. "a, b,,c" gives
    // a, b and c, as empty pieces are dropped.
    while (start <= text.size()) {
        auto end = text.find(',', start);
        if (end == std::string::npos) end = text.size();
        const auto item = stripped(std::string_view(text).substr(start, end - start));
        if (!item.empty()) items.emplace_back(item);
        start = end + 1;
    }
    return items;
}

// A theme or folder name read from settings: one path component, never "." or "..".
bool isPlainName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

// Application folders of a theme and the size of their images.
struct ThemeFolder {
    std::string relative;
    // The nominal size times the scale, or kScalableSize.
    int size = 0;
};

// hicolor's own folders, for a hicolor without its index.theme (a home's copy alone).
std::vector<ThemeFolder> hicolorDefaults() {
    std::vector<ThemeFolder> folders{{"scalable/apps", kScalableSize}};
    for (const int size : {512, 256, 192, 128, 96, 64, 48, 32, 24, 22, 16}) {
        folders.push_back({std::to_string(size) + "x" + std::to_string(size) + "/apps", size});
    }
    return folders;
}

struct Theme {
    std::vector<std::string> inherits;
    std::vector<ThemeFolder> folders;
    std::vector<std::string> roots; // <base>/<theme> that exist
};

// Merges a theme that is spread over several base folders. Each root with something in it is kept,
// but the first index.theme with an "Icon Theme" group describes them all. A theme without an
// index is refused, except hicolor, which gets its default folders.
std::optional<Theme> readTheme(const std::string& name, const std::vector<std::string>& themeFolders) {
    Theme theme;
    std::optional<Groups> index;
    for (const auto& base : themeFolders) {
        const std::string root = base + "/" + name;
        if (Fs::children(root).empty()) continue;
        theme.roots.push_back(root);
        if (!index) {
            auto groups = readGroups(root + "/index.theme");
            if (groups.contains("Icon Theme")) index = std::move(groups);
        }
    }
    if (theme.roots.empty()) return std::nullopt;
    if (!index) {
        if (name != "hicolor") return std::nullopt;
        theme.folders = hicolorDefaults();
        return theme;
    }
    if (auto inherits = valueOf(*index, "Icon Theme", "Inherits")) theme.inherits = commaList(*inherits);
    std::set<std::string> seen;
    for (const char* key : {"Directories", "ScaledDirectories"}) {
        const auto list = valueOf(*index, "Icon Theme", key);
        if (!list) continue;
        for (const auto& folder : commaList(*list)) {
            // A folder may stand under both keys and is taken once. One with ".." in its name is
            // dropped, as the name is appended to the theme's roots and would lead the listing out
            // of them.
            if (!seen.insert(folder).second || folder.find("..") != std::string::npos) continue;
            const auto context = valueOf(*index, folder, "Context");
            // A folder that gives no context is kept; only one that names a different context,
            // such as "MimeTypes", is left out.
            if (context && *context != "Applications" && *context != "apps") continue;
            const bool scalable = valueOf(*index, folder, "Type") == std::optional<std::string>("Scalable");
            int size = 0;
            if (auto text = valueOf(*index, folder, "Size")) size = std::atoi(text->c_str());
            // A folder of size 32 and scale 2 holds images 64 pixels wide and ranks as 64. atoi
            // gives 0 for text that is no number, which max turns into a factor of 1.
            if (auto scale = valueOf(*index, folder, "Scale")) size *= std::max(1, std::atoi(scale->c_str()));
            theme.folders.push_back({folder, scalable ? kScalableSize : size});
        }
    }
    return theme;
}

// Every application image of the theme by icon name, the largest kept (an SVG before a bitmap of
// its size, as it draws sharp at any).
template <class Found>
std::map<std::string, Found> indexTheme(const Theme& theme) {
    std::map<std::string, Found> icons;
    for (const auto& folder : theme.folders) {
        for (const auto& root : theme.roots) {
            for (const auto& file : Fs::children(root + "/" + folder.relative)) {
                const std::string fileName = Fs::lastPathComponent(file);
                const auto dot = fileName.rfind('.');
                if (dot == std::string::npos || dot == 0) continue;
                const std::string_view extension = std::string_view(fileName).substr(dot + 1);
                if (extension != "png" && extension != "svg" && extension != "xpm") continue;
                // Doubling leaves room for the tie-break: at size 48 a PNG scores 96 and an SVG
                // 97, while a PNG of size 64 scores 128. The SVG thus beats a bitmap of its own
                // size but not a larger one.
                const int size = folder.size * 2 + (extension == "svg" ? 1 : 0);
                auto [found, inserted] = icons.emplace(fileName.substr(0, dot), Found{file, size});
                // Equal scores keep the image found first, so of two roots that hold the same file
                // the earlier one wins.
                if (!inserted && size > found->second.size) found->second = {file, size};
            }
        }
    }
    return icons;
}

std::string themeNameFrom(const std::string& configHome) {
    if (configHome.empty()) return {};
    if (auto theme = valueOf(readGroups(configHome + "/kdeglobals"), "Icons", "Theme")) return *theme;
    for (const char* gtk : {"/gtk-3.0/settings.ini", "/gtk-4.0/settings.ini"}) {
        if (auto theme = valueOf(readGroups(configHome + gtk), "Settings", "gtk-icon-theme-name")) {
            // GTK writes the value as it is, or quoted.
            std::string name = *theme;
            if (name.size() >= 2 && name.front() == '"' && name.back() == '"') name = name.substr(1, name.size() - 2);
            return name;
        }
    }
    return {};
}

} // namespace

bool IconThemes::holdsThemesOwnIcons(const std::string& themeFolder) {
    if (Fs::lastPathComponent(themeFolder) == "hicolor") return false;
    struct stat info {};
    // stat follows links, so an index.theme that is a link to a regular file counts too.
    return ::stat((themeFolder + "/index.theme").c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::optional<std::string> IconThemes::userThemeName(const std::string& configHome) {
    const std::string name = themeNameFrom(configHome);
    // The name becomes part of a path in readTheme, so a value with a slash is treated as no theme
    // at all, like a missing one.
    if (!isPlainName(name)) return std::nullopt;
    return name;
}

IconThemes IconThemes::load(const LinuxPlaces& places) {
    // The order matters: the first index.theme found describes a theme, and the first of equally
    // large images is kept. The home's folders therefore stand before the system's.
    std::vector<std::string> folders;
    if (!places.dataHome.empty()) folders.push_back(places.homeIcons());
    if (!places.home.empty()) folders.push_back(places.home + "/.icons");
    for (const auto& data : places.systemDataFolders) folders.push_back(data + "/icons");
    return load(userThemeName(places.configHome), folders);
}

IconThemes IconThemes::load(const std::optional<std::string>& theme, const std::vector<std::string>& themeFolders) {
    IconThemes themes;
    std::set<std::string> visited;
    // The named theme, then what it inherits depth first, hicolor always last.
    const auto visit = [&](const auto& self, const std::string& name) -> void {
        // The visited set ends circles, such as two themes that inherit each other, and the bound
        // ends long chains: the 33rd different name is no longer read. hicolor is passed over here
        // and added after the walk, or a theme that inherits it early would put it before its
        // other parents.
        if (!isPlainName(name) || name == "hicolor" || !visited.insert(name).second || visited.size() > 32) return;
        const auto read = readTheme(name, themeFolders);
        if (!read) return;
        themes.chain_.push_back(name);
        themes.icons_.push_back(indexTheme<Found>(*read));
        for (const auto& parent : read->inherits) self(self, parent);
    };
    if (theme) visit(visit, *theme);
    if (const auto hicolor = readTheme("hicolor", themeFolders)) {
        themes.chain_.push_back("hicolor");
        themes.icons_.push_back(indexTheme<Found>(*hicolor));
    }
    return themes;
}

std::optional<std::string> IconThemes::find(const std::string& icon) const {
    if (!isPlainName(icon)) return std::nullopt;
    // The first theme that has the icon ends the search, whatever size a later one offers: 16
    // pixels in the user's theme win over 512 in hicolor.
    for (const auto& icons : icons_) {
        if (const auto found = icons.find(icon); found != icons.end()) return found->second.path;
    }
    return std::nullopt;
}

} // namespace daziru::uninstall
