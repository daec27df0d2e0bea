#include "VuzavoVuzeraz/Shell/FullDiskAccess.h"

#include "DaziruPlatform/Environment.h"
#include "DaziruPlatform/Log.h"
#include "VuzavoVuzeraz/Shell/Sandbox.h"

#include <dirent.h>
#include <sys/stat.h>

#include <array>
#include <cerrno>
#include <string>

namespace vuzavo {

namespace {

bool exists(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0; // follows links, as the probe should
}

// A shallow listing: the folder opens and its entries read to the end without an error.
bool canList(const std::string& path) {
    DIR* folder = ::opendir(path.c_str());
    if (!folder) return false;
    errno = 0;
    while (::readdir(folder)) {}
    bool ok = errno == 0;
    ::closedir(folder);
    return ok;
}

constexpr const char* settingsLink = "x-apple.systempreferences:com.apple.preference.security?Privacy_AllFiles";

} // namespace

bool FullDiskAccess::isGranted() {
    if (auto hook = daziru::platform::envValue("DAZIRU_TEST_FDA")) return *hook != "missing";
    if (Sandbox::isFixture()) return true;
    return unreadableFolder().empty();
}

std::string FullDiskAccess::unreadableFolder() {
    if (daziru::platform::envValue("DAZIRU_TEST_FDA") || Sandbox::isFixture()) return {};
    // In live mode Sandbox::home() is the real home.
    for (const char* relative : std::array{"Library/Safari", "Library/Mail", ".Trash"}) {
        std::string probe = Sandbox::homePath(relative);
        if (exists(probe)) return canList(probe) ? std::string() : probe;
    }
    return {};
}

void FullDiskAccess::openSettings() {
    daziru::platform::logLine("access", std::string("would open ") + settingsLink + " (no such settings pane here)");
}

} // namespace vuzavo
