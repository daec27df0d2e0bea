/*
 * Lists, measures and permanently empties the Trash. contents() records the name, identity and
 * change time of each entry, and empty() works from that record alone, so an entry trashed after
 * the count stays. Before deleting anything, empty() checks the folders for links out of the home
 * and opens the Trash once; entries are then found through that open folder. A failure of one
 * entry is logged and counted, and the loop goes on with the next.
 */
#include "VuzavoVuzeraz/Shell/TrashBin.h"

#include "DaziruPlatform/FileSystem.h"
#include "DaziruPlatform/Log.h"
#include "DaziruPlatform/PinnedFolder.h"
#include "DaziruPlatform/Trash.h"
#include "VuzavoVuzeraz/Shell/Sandbox.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <system_error>

namespace vuzavo {

using daziru::platform::logLine;

namespace {

// Resolves every link in the path; a path that does not exist or cannot be resolved gives nullopt.
std::optional<std::string> realPath(const std::string& path) {
    char resolved[PATH_MAX];
    if (!::realpath(path.c_str(), resolved)) return std::nullopt;
    return std::string(resolved);
}

// Nanoseconds in one number, so 2 s and 5 ns become 2,000,000,005. The change time moves with
// writes and permission changes and, unlike the modification time, cannot be set through
// utimensat.
std::int64_t changeTime(const struct stat& status) {
    return static_cast<std::int64_t>(status.st_ctim.tv_sec) * 1'000'000'000 + status.st_ctim.tv_nsec;
}

// A path that cannot be examined counts as no link; a missing Trash is thus left for the later
// open to report.
bool isLink(const std::string& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0 && S_ISLNK(status.st_mode);
}

// A Trash folder (or the freedesktop Trash above it) that is a link must lead into the home: a
// link planted there would otherwise point the permanent removal anywhere.
std::optional<std::string> linkedOutOfHome(const std::vector<std::string>& folders) {
    // The home is resolved as well, because the targets are: a home reached through a link would
    // otherwise never match. A link whose target cannot be resolved is treated as leading out.
    auto home = realPath(Sandbox::home());
    for (const auto& folder : folders) {
        if (!isLink(folder)) continue;
        auto target = realPath(folder);
        if (!home || !target || !Sandbox::isInside(*target, *home)) return folder;
    }
    return std::nullopt;
}

// The Trash that holds the entries' info files, in the live places.
std::optional<std::string> infoTrash() {
    if (!Sandbox::usesLivePlaces()) return std::nullopt;
    return daziru::platform::homeTrashPath();
}

// For "a.txt" this removes "info/a.txt.trashinfo". A missing file or a failed removal is passed
// over silently, since the entry itself is already gone by then.
void removeInfoFile(const std::optional<daziru::platform::PinnedFolder>& trash, const std::string& name) {
    if (!trash) return;
    auto info = trash->find(trash->path() + "/info/" + name + ".trashinfo");
    if (!info || !Sandbox::admitsFolder(info->parent.get())) return;
    // Never a folder, never through a link: unlinkat removes a link itself.
    ::unlinkat(info->parent.get(), info->name.c_str(), 0);
}

void logSummary(const TrashBin::Emptied& emptied) {
    logLine("clean", "trash emptied: " + std::to_string(emptied.freed) + " bytes, " + std::to_string(emptied.failed) +
                         " failed");
}

} // namespace

std::string TrashBin::folder() {
    if (!Sandbox::usesLivePlaces()) return Sandbox::homePath(".Trash");
    return daziru::platform::homeTrashPath() + "/files";
}

std::vector<std::string> TrashBin::entries() {
    std::string trash = folder();
    std::vector<std::string> paths;
    DIR* directory = ::opendir(trash.c_str());
    if (!directory) {
        // Saved at once, because building the message below may overwrite errno.
        int error = errno;
        // No Trash folder yet simply means an empty Trash.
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
            struct stat status {};
            auto identity = daziru::platform::identityOf(path);
            if (!identity || ::lstat(path.c_str(), &status) != 0) continue; // gone while listing
            ++contents.count;
            contents.bytes += daziru::platform::allocatedSize(path);
            contents.entries.push_back({path.substr(path.rfind('/') + 1), *identity, changeTime(status)});
        }
        return contents;
    } catch (const std::system_error&) {
        // A Trash that cannot be listed comes back as zero totals with the flag false, so callers
        // get no exception for it.
        return {0, 0, false, {}};
    }
}

// A requested stop ends the loop between entries; those not reached count neither as freed nor as
// failed.
TrashBin::Emptied TrashBin::empty(const Contents& counted, std::stop_token stop) {
    Emptied emptied;
    if (counted.entries.empty()) {
        logSummary(emptied);
        return emptied;
    }
    std::string trashPath = folder();
    auto failAll = [&](const std::string& reason) {
        logLine("clean", "FAILED emptying trash: " + trashPath + ": " + reason);
        emptied.failed = static_cast<std::int64_t>(counted.entries.size());
        logSummary(emptied);
        return emptied;
    };
    std::vector<std::string> guarded{trashPath};
    // The Trash above "files" needs its own check: lstat examines only the last component of a
    // path, so a link one level higher would go unnoticed.
    if (auto root = infoTrash()) guarded.insert(guarded.begin(), *root);
    if (auto link = linkedOutOfHome(guarded)) return failAll("the Trash folder is a link out of the home (" + *link + ")");

    // Every entry is deleted inside the one open Trash folder, never through a link in its place.
    auto trash = daziru::platform::PinnedFolder::open(trashPath);
    if (!trash) {
        if (trash.error().kind == daziru::platform::RemovalErrorKind::missing) {
            logSummary(emptied); // the whole Trash went meanwhile: nothing left to remove
            return emptied;
        }
        return failAll(trash.error().message);
    }
    {
        // Opening the folder for reading up front reports an unreadable Trash once, with the
        // reason, before any entry is touched.
        daziru::platform::FileDescriptor listing(::openat(trash->fd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!listing) return failAll(std::strerror(errno));
    }
    // An info folder that cannot be opened does not stop the emptying; removeInfoFile() then does
    // nothing.
    std::optional<daziru::platform::PinnedFolder> infoFolder;
    if (auto root = infoTrash()) {
        if (auto opened = daziru::platform::PinnedFolder::open(*root)) infoFolder = std::move(*opened);
    }

    for (const auto& entry : counted.entries) {
        if (stop.stop_requested()) break;
        std::string path = trash->path() + "/" + entry.name;
        auto item = trash->find(path, entry.identity);
        std::string failure;
        std::int64_t size = 0;
        struct stat status {};
        // The same inode may have been altered since the count, which the identity alone would not
        // show, so the change time is compared too. The status is taken without following a link,
        // as it was in contents().
        if (item && (::fstatat(item->parent.get(), item->name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0 ||
                     changeTime(status) != entry.changed)) {
            failure = "it changed after the Trash was counted";
        } else if (!item) {
            if (item.error().kind == daziru::platform::RemovalErrorKind::missing) continue; // gone already
            failure = item.error().kind == daziru::platform::RemovalErrorKind::itemChanged
                          ? "it changed after the Trash was counted"
                          : item.error().message;
        } else if (!Sandbox::admitsFolder(item->parent.get())) {
            logLine("sandbox", "write refused outside the fixture home: " + path);
            failure = "refused outside the fixture home";
        } else {
            // Measured before the removal, since nothing is left to measure afterwards, and added
            // to the total only once the removal succeeds.
            size = daziru::platform::allocatedSize(path);
            if (auto removed = daziru::platform::removePermanently(*item, stop); !removed) failure = removed.error().message;
        }
        if (!failure.empty()) {
            ++emptied.failed;
            logLine("clean", "FAILED emptying trash: " + path + ": " + failure);
            continue;
        }
        emptied.freed += size;
        // Comes last, so an entry that could not be removed keeps its info file, which holds the
        // original path needed to restore it.
        removeInfoFile(infoFolder, entry.name);
    }
    logSummary(emptied);
    return emptied;
}

} // namespace vuzavo
