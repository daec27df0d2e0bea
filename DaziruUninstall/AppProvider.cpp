/*
 * Creates the set of providers, each a fresh object owned by the caller, and holds two small
 * helpers: one reads a program's access time, the other tests for one particular name.
 */
#include "DaziruUninstall/AppProvider.h"

#include "DaziruUninstall/AppImageApps.h"
#include "DaziruUninstall/FileSystemHelpers.h"
#include "DaziruUninstall/FlatpakApps.h"
#include "DaziruUninstall/HomeEntryApps.h"
#include "DaziruUninstall/PackageApps.h"
#include "DaziruUninstall/SnapApps.h"
#include "DaziruUninstall/Text.h"

#include <sys/stat.h>

namespace daziru::uninstall {

std::vector<std::unique_ptr<AppProvider>> AppProvider::all() {
    std::vector<std::unique_ptr<AppProvider>> providers;
    providers.push_back(std::make_unique<FlatpakApps>());
    providers.push_back(std::make_unique<SnapApps>());
    providers.push_back(std::make_unique<AppImageApps>());
    providers.push_back(std::make_unique<PackageApps>());
    providers.push_back(std::make_unique<HomeEntryApps>());
    return providers;
}

std::optional<Date> lastAccess(const std::string& program) {
    struct stat info {};
    // Links are followed, so the time is that of the file a link leads to; a path that cannot be
    // examined gives nothing.
    if (::stat(program.c_str(), &info) != 0) return std::nullopt;
    return Date(std::chrono::duration_cast<Date::duration>(std::chrono::seconds(info.st_atim.tv_sec) +
                                                           std::chrono::nanoseconds(info.st_atim.tv_nsec)));
}

bool isVuzavoVuzerazName(std::string_view idOrProgram) {
    // Reduced to its last component in lower case, so "/usr/bin/VuzavoVuzeraz" matches just as the
    // bare name does.
    const std::string name = text::lowercased(FileSystemHelpers::lastPathComponent(std::string(idOrProgram)));
    return name == "vuzavovuzeraz" || name == vuzavoVuzerazBundleIdentifier;
}

} // namespace daziru::uninstall
