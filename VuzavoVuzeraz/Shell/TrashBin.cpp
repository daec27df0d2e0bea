#include "VuzavoVuzeraz/Shell/TrashBin.h"

#include "DaziruPlatform/FileSystem.h"
#include "DaziruPlatform/Log.h"
#include "DaziruPlatform/PinnedFolder.h"
#include "DaziruPlatform/Trash.h"
#include "VuzavoVuzeraz/Shell/Sandbox.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace vuzavo {

using daziru::platform::logLine;

std::string TrashBin::folder() {
    if (!Sandbox::usesLivePlaces()) return Sandbox::homePath(".Trash");
    return daziru::platform::homeTrashPath() + "/files";
}

std::vector<std::string> TrashBin::entries() {
    std::string trash = folder();
    std::vector<std::string> paths;
    DIR* directory = ::opendir(trash.c_str());
    if (!directory) {
        int error = errno;
        if (error == ENOENT) return paths;
        throw std::system_error(error, std::generic_category(), "cannot list the Trash " + trash);
    }
    while (const dirent* entry = ::readdir(directory)) {
        std::string_view name = entry->d_name;
        if (name == "." || name == ".." || name == ".DS_Store") continue;
        paths.push_back(trash + "/" + std::string(name));
    }
    ::closedir(directory);
    return paths;
}

TrashBin::Contents TrashBin::contents() {
    try {
        Contents contents;
        for (const auto& path : entries()) {
            ++contents.count;
            contents.bytes += daziru::platform::allocatedSize(path);
        }
        return contents;
    } catch (const std::system_error&) {
        return {0, 0, false};
    }
}

TrashBin::Emptied TrashBin::empty(std::stop_token stop) {
    std::vector<std::string> paths;
    try {
        paths = entries();
    } catch (const std::system_error&) {
        return {};
    }
    Emptied emptied;
    if (paths.empty()) return emptied;
    // Every entry is deleted inside the one open Trash folder, never through a link in its place.
    auto trash = daziru::platform::PinnedFolder::open(folder());
    for (const auto& path : paths) {
        if (stop.stop_requested()) break;
        std::int64_t size = daziru::platform::allocatedSize(path);
        auto item = trash ? trash->find(path)
                          : daziru::platform::Expected<daziru::platform::PinnedItem, daziru::platform::RemovalError>(
                                daziru::platform::unexpected(trash.error()));
        std::string failure;
        if (!item) {
            failure = item.error().message;
        } else if (!Sandbox::admitsFolder(item->parent.get())) {
            logLine("sandbox", "write refused outside the fixture home: " + path);
            failure = "refused outside the fixture home";
        } else if (auto removed = daziru::platform::removePermanently(*item, stop); !removed) {
            failure = removed.error().message;
        }
        if (!failure.empty()) {
            ++emptied.failed;
            logLine("clean", "FAILED emptying trash: " + path + ": " + failure);
            continue;
        }
        emptied.freed += size;
        if (Sandbox::usesLivePlaces()) {
            if (auto info = daziru::platform::trashInfoPathFor(path)) {
                if (auto pinned = daziru::platform::pinPath(*info))
                    ::unlinkat(pinned->parent.get(), pinned->name.c_str(), 0);
            }
        }
    }
    logLine("clean", "trash emptied: " + std::to_string(emptied.freed) + " bytes, " + std::to_string(emptied.failed) +
                         " failed");
    return emptied;
}

} // namespace vuzavo
