#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace daziru::uninstall {

struct LinuxPlaces;

// The application icons of the user's icon theme, of the themes it inherits and of hicolor, found
// as the freedesktop.org icon theme rules find them. Built once per catalogue read (each theme's
// application folders listed once), then read from any thread.
class IconThemes {
public:
    // The themes of the places: the one the desktop's settings name (KDE's kdeglobals, then
    // GTK's settings.ini), what it inherits, then hicolor; in ~/.local/share/icons, ~/.icons and
    // the system's data folders.
    static IconThemes load(const LinuxPlaces& places);
    // The same for a theme named here (nothing: hicolor alone) in the folders given.
    static IconThemes load(const std::optional<std::string>& theme, const std::vector<std::string>& themeFolders);

    // Whether the icons below a theme folder (<icons>/<theme>) are the theme's own rather than
    // an application's: every folder with an index.theme but hicolor's. hicolor is the fallback
    // theme installers put an application's own icons in (a home's copy usually has no
    // index.theme at all), so those go with their application; an icon theme the user installed
    // draws icons for many applications and belongs to none of them.
    static bool holdsThemesOwnIcons(const std::string& themeFolder);

    // The theme the settings in the configuration folder name; nothing when none does.
    static std::optional<std::string> userThemeName(const std::string& configHome);

    // The largest image of the icon in the first theme of the chain that has it; nothing when no
    // theme has it (pixmaps and absolute paths are the caller's).
    std::optional<std::string> find(const std::string& icon) const;
    // The themes looked in, in order.
    const std::vector<std::string>& chain() const { return chain_; }

private:
    struct Found {
        std::string path;
        int size = 0; // scalable images count as the largest
    };
    std::vector<std::string> chain_;
    std::vector<std::map<std::string, Found>> icons_; // per theme of the chain, by icon name
};

} // namespace daziru::uninstall
