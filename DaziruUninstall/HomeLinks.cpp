/*
 * Collects the symbolic links below the home by a depth-first walk over open folder descriptors.
 * HomeLinks::find prepares one LinkWalk with the paths to skip, the stop token and the limit,
 * notes the home's device and starts visit, which calls itself for each subfolder it accepts. All
 * levels share one result, so once its complete flag turns false the loops end at every depth. The
 * links are sorted afterwards, since readdir promises no order.
 */
#include "DaziruUninstall/HomeLinks.h"

#include "DaziruPlatform/AccessTimes.h"
#include "DaziruPlatform/Paths.h"
#include "DaziruUninstall/FileSystemHelpers.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <set>
#include <string_view>

namespace daziru::uninstall {

namespace {

// Folders of any name that machines fill: their links lead within them.
constexpr auto kMachineFolderNames =
    std::to_array<std::string_view>({".git", ".hg", ".svn", ".bzr", "node_modules", "__pycache__"});
// Below the home: stores of language tools and containers, as big as they are of no interest.
constexpr auto kMachineStoresBelowHome = std::to_array<std::string_view>(
    {".rustup/toolchains", ".cargo/registry", ".cargo/git", "go/pkg/mod", ".npm/_cacache", ".m2/repository",
     ".gradle/caches", ".gradle/wrapper", ".local/share/containers", ".local/share/Steam/steamapps", ".wine/drive_c",
     ".var/app", "snap"});

struct LinkWalk {
    // Compared as text with the child paths that visit builds, so these must be spelled from the
    // same standardized home.
    std::set<std::string> skipped;
    std::stop_token stop;
    std::size_t limit;
    dev_t device{};
    HomeLinks result;

    void visit(int fd, const std::string& path, int depth) {
        // On success the stream owns the descriptor and closedir closes it; only after a failure
        // must it be closed here.
        DIR* folder = ::fdopendir(fd);
        if (!folder) {
            ::close(fd);
            return;
        }
        while (result.complete) {
            const dirent* entry = ::readdir(folder);
            if (!entry) break;
            const std::string_view name = entry->d_name;
            if (name == "." || name == "..") continue;
            // Files count as well as folders and links: with a limit of 10 the eleventh entry ends
            // the walk. The stop token is asked only at every 4096th entry, so a stop can take
            // that long to be noticed.
            if (++result.entries > limit || (result.entries % 4096 == 0 && stop.stop_requested())) {
                result.complete = false;
                break;
            }
            unsigned char type = entry->d_type;
            // Some file systems leave the type unknown. The lookup must not follow links, or a
            // link would be taken for the folder or file it leads to.
            if (type == DT_UNKNOWN) {
                struct stat info {};
                if (::fstatat(::dirfd(folder), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
                type = S_ISLNK(info.st_mode) ? DT_LNK : S_ISDIR(info.st_mode) ? DT_DIR : DT_REG;
            }
            if (type == DT_LNK) {
                result.links.push_back(path + "/" + std::string(name));
                continue;
            }
            // The home is depth 0 and each level keeps its folder open while its subfolders are
            // walked, so at most 65 are open at once.
            if (type != DT_DIR || depth >= 64) continue;
            if (std::find(kMachineFolderNames.begin(), kMachineFolderNames.end(), name) != kMachineFolderNames.end() ||
                name.starts_with(".Trash")) {
                continue;
            }
            std::string child = path + "/" + std::string(name);
            if (skipped.contains(child)) continue;
            // Opened relative to its parent and without following links, so a folder replaced by a
            // link after it was listed is not entered.
            const int inner = platform::openLeavingAccessTime(::dirfd(folder), entry->d_name,
                                                              O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (inner < 0) continue;
            // Another file system mounted in the home (a share, a backup disk) is not walked.
            struct stat info {};
            if (::fstat(inner, &info) != 0 || info.st_dev != device) {
                ::close(inner);
                continue;
            }
            visit(inner, child, depth + 1);
        }
        ::closedir(folder);
    }
};

} // namespace

HomeLinks HomeLinks::find(const LinuxPlaces& places, std::stop_token stop, std::size_t limit) {
    using Fs = FileSystemHelpers;
    const std::string home = Fs::standardized(places.home);
    LinkWalk walk{{}, std::move(stop), limit, {}, {}};
    for (const auto name : kMachineStoresBelowHome) walk.skipped.insert(platform::joinPath(home, std::string(name)));
    for (const auto* place : {&places.cacheHome, &places.flatpakData, &places.snapData}) {
        if (!place->empty()) walk.skipped.insert(Fs::standardized(*place));
    }
    if (!places.dataHome.empty()) walk.skipped.insert(Fs::standardized(places.dataHome) + "/Trash");
    for (const auto& installation : places.flatpakInstallations)
        walk.skipped.insert(Fs::standardized(installation.path));
    // The home itself may be a link, so O_NOFOLLOW is left out here, unlike for the folders below
    // it.
    const int fd = platform::openLeavingAccessTime(home, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return walk.result;
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        ::close(fd);
        return walk.result;
    }
    // Must be set before the walk, as visit enters only folders on this device.
    walk.device = info.st_dev;
    walk.visit(fd, home, 0);
    std::sort(walk.result.links.begin(), walk.result.links.end());
    return walk.result;
}

} // namespace daziru::uninstall
