#pragma once

#include "DaziruUninstall/Models.h"

#include <string>
#include <string_view>
#include <vector>

namespace daziru::uninstall {

// An application's lines in mimeapps.list: "type=a.desktop;b.desktop;" lines of its
// association groups that name only the application's own desktop entries. Only whole lines
// are ever taken out; a line that also names another application stays as it is.
struct MimeAppsList {
    // The desktop entry ids ("org.example.Editor.desktop") an application answers to.
    static std::vector<std::string> desktopIds(const InstalledApp& app);
    // The application's lines, as written.
    static std::vector<std::string> ownLines(std::string_view text, const std::vector<std::string>& ids);
    // The text without those lines; every other byte kept.
    static std::string withoutOwnLines(std::string_view text, const std::vector<std::string>& ids);
};

} // namespace daziru::uninstall
