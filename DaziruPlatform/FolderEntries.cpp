/*
 * Collects a folder's names first and sorts them once the folder is closed, so the order readdir
 * happens to give, which differs between file systems, does not reach the caller.
 */
#include "DaziruPlatform/FolderEntries.h"

#include "DaziruPlatform/AccessTimes.h"

#include <dirent.h>

#include <algorithm>

namespace daziru::platform {

std::vector<std::string> sortedFolderEntries(const std::string& folder) {
    std::vector<std::string> names;
    DIR* dir = openFolderLeavingAccessTime(folder);
    if (!dir) return names;
    while (auto entry = ::readdir(dir)) {
        std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(std::move(name));
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace daziru::platform
