#include "DaziruPlatform/XdgFolders.h"

#include "DaziruPlatform/Environment.h"
#include "DaziruPlatform/Paths.h"

namespace daziru::platform {

namespace {

std::string home(const char* variable, const char* fallback) {
    auto value = envNonEmpty(variable);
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
        if (end == std::string::npos) end = value->size();
        auto folder = withoutTrailingSlashes(std::string_view(*value).substr(start, end - start));
        if (!folder.empty() && folder.front() == '/') folders.push_back(folder);
        start = end + 1;
    }
    return folders.empty() ? fallback : folders;
}

} // namespace

std::string xdgConfigHome() { return home("XDG_CONFIG_HOME", ".config"); }
std::string xdgDataHome() { return home("XDG_DATA_HOME", ".local/share"); }
std::string xdgCacheHome() { return home("XDG_CACHE_HOME", ".cache"); }
std::string xdgStateHome() { return home("XDG_STATE_HOME", ".local/state"); }
std::vector<std::string> xdgConfigDirs() { return list("XDG_CONFIG_DIRS", {"/etc/xdg"}); }
std::vector<std::string> xdgDataDirs() { return list("XDG_DATA_DIRS", {"/usr/local/share", "/usr/share"}); }

std::vector<std::string> ownFolders() {
    std::vector<std::string> folders;
    for (const std::string& base : {xdgConfigHome(), xdgCacheHome(), xdgDataHome(), xdgStateHome()})
        folders.push_back(withoutTrailingSlashes(base) + "/VuzavoVuzeraz");
    return folders;
}

} // namespace daziru::platform
