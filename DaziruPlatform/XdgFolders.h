#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace daziru::platform {

// The XDG base folders of the current environment. A variable that is unset, empty or not an
// absolute path counts as unset (as the XDG base directory rules say).
std::string xdgConfigHome(); // $XDG_CONFIG_HOME, else ~/.config
std::string xdgDataHome();   // $XDG_DATA_HOME, else ~/.local/share
std::string xdgCacheHome();  // $XDG_CACHE_HOME, else ~/.cache
std::string xdgStateHome();  // $XDG_STATE_HOME, else ~/.local/state
// $XDG_CONFIG_DIRS, else /etc/xdg; relative entries dropped, in order of preference.
std::vector<std::string> xdgConfigDirs();
// $XDG_DATA_DIRS, else /usr/local/share and /usr/share.
std::vector<std::string> xdgDataDirs();

// The user's folders (Desktop, Documents, Music, Pictures, Videos and the rest, under whatever
// names the desktop's language gave them) that `configHome`/user-dirs.dirs names, "$HOME" read as
// `home`; the home itself and entries that are neither absolute nor under "$HOME" left out.
std::vector<std::string> xdgUserFolders(const std::string& home, const std::string& configHome);
// One of them by its key ("DESKTOP" of XDG_DESKTOP_DIR); `fallback` below the home when
// user-dirs.dirs names none.
std::string xdgUserFolder(const std::string& home, const std::string& configHome, std::string_view key,
                          const std::string& fallback);

// The folders the application keeps its own files in (settings, scratch copies, the Trash
// ledger, its log): "VuzavoVuzeraz" in the config, cache, data and state homes.
std::vector<std::string> ownFolders();

} // namespace daziru::platform
