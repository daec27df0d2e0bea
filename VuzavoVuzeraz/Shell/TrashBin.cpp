#include "VuzavoVuzeraz/Shell/TrashBin.h"

#include "DaziruPlatform/FileSystem.h"
#include "DaziruPlatform/Log.h"
#include "DaziruPlatform/Trash.h"
#include "VuzavoVuzeraz/Shell/Sandbox.h"

#include <dirent.h>

#include <cerrno>
#include <system_error>

namespace vuzavo {

using daziru::platform::logLine;

std::string TrashBin::folder() {
    if (Sandbox::isFixture()) return Sandbox::homePath(".Trash");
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

TrashBin::Emptied TrashBin::empty() {
    std::vector<std::string> paths;
    try {
        paths = entries();
    } catch (const std::system_error&) {
        return {};
    }
    Emptied emptied;
    for (const auto& path : paths) {
        Sandbox::guardWrite(path);
        std::int64_t size = daziru::platform::allocatedSize(path);
        std::error_code error = daziru::platform::removeTree(path);
        if (!error && !Sandbox::isFixture()) {
            if (auto info = daziru::platform::trashInfoPathFor(path)) daziru::platform::removeTree(*info);
        }
        if (error) {
            ++emptied.failed;
            logLine("clean", "FAILED emptying trash: " + path + ": " + error.message());
        } else {
            emptied.freed += size;
        }
    }
    logLine("clean", "trash emptied: " + std::to_string(emptied.freed) + " bytes, " + std::to_string(emptied.failed) +
                         " failed");
    return emptied;
}

} // namespace vuzavo
