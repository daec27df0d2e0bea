#include "VuzavoVuzeraz/Cleanup/CategoryScanner.h"

#include "DaziruClutter/DirectoryReader.h"
#include "DaziruClutter/ZipAppInspector.h"
#include "DaziruPlatform/AccessTimes.h"
#include "DaziruPlatform/FileSystem.h"
#include "DaziruPlatform/FileTime.h"
#include "DaziruPlatform/Log.h"
#include "DaziruPlatform/Paths.h"
#include "DaziruPlatform/PinnedFolder.h"
#include "DaziruPlatform/PropertyList.h"
#include "DaziruPlatform/Trash.h"
#include "DaziruPlatform/XdgFolders.h"
#include "VuzavoVuzeraz/Cleanup/OllamaLibrary.h"
#include "VuzavoVuzeraz/Cleanup/SimulatorControl.h"
#include "VuzavoVuzeraz/Shell/Sandbox.h"

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <set>

namespace vuzavo {

namespace {

using daziru::clutter::DirectoryEntry;
using daziru::clutter::EntryType;
using daziru::platform::FileDescriptor;
using daziru::platform::openFolderLeavingAccessTime;
using daziru::platform::lastPathComponent;
using daziru::platform::PropertyList;
using daziru::platform::readPropertyList;
using SteadyClock = std::chrono::steady_clock;
using SystemClock = std::chrono::system_clock;

// Progress is looked at after this many entries and reported at most this often.
constexpr std::size_t progressBatch = 2500;
constexpr auto progressInterval = std::chrono::milliseconds(90);
// Folders deeper than this are summed by the platform's tree walk, which does not keep a
// descriptor open per level; item keys are settled long before this depth.
constexpr int walkedLevels = 64;
constexpr std::int64_t installerAge = 1'209'600; // 14 days, in seconds
// Disk images, packages and application archives, and the installers of Linux desktops.
constexpr std::array<std::string_view, 10> installerKinds{"dmg",      "pkg",     "zip",        "deb",  "rpm",
                                                          "appimage", "flatpak", "flatpakref", "snap", "run"};

bool existsFollowingLinks(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

// A kept folder as a scan may meet it: where it leads, and (when it is a link) the link itself
// with the folders above it resolved, since trashing the link would take the folder from its owner.
void addKept(std::vector<std::string>& kept, const std::string& folder) {
    const auto resolved = daziru::platform::realPath(folder);
    kept.push_back(resolved.value_or(folder));
    if (auto parent = daziru::platform::realPath(daziru::platform::parentPath(folder))) {
        std::string named = daziru::platform::joinPath(*parent, lastPathComponent(folder));
        if (named != kept.back()) kept.push_back(std::move(named));
    }
}

// The application's own folders.
std::vector<std::string> ownFolders() {
    std::vector<std::string> kept;
    for (const std::string& folder : daziru::platform::ownFolders()) addKept(kept, folder);
    return kept;
}

// The user's own folders that user-dirs.dirs names (Downloads, Music, ... under whatever name and
// wherever the user put them, ~/.cache/Downloads too).
std::vector<std::string> userFolders() {
    std::vector<std::string> kept;
    const std::string config =
        Sandbox::usesLivePlaces() ? daziru::platform::xdgConfigHome() : Sandbox::homePath(".config");
    for (const std::string& folder : daziru::platform::xdgUserFolders(Sandbox::home(), config))
        addKept(kept, folder);
    return kept;
}

// An item inside a kept folder, or one that would take such a folder with it, is never offered.
bool touchesKeptFolder(const std::string& path, const std::vector<std::string>& kept) {
    return std::any_of(kept.begin(), kept.end(), [&](const std::string& folder) {
        return daziru::platform::isSameOrInside(path, folder) || daziru::platform::isSameOrInside(folder, path);
    });
}

// ".Trash" (a drive's shared Trash, the fixture home's) or ".Trash-<uid>" (a drive's Trash of one user).
bool isTrashFolderName(std::string_view name) {
    if (name == ".Trash") return true;
    constexpr std::string_view prefix = ".Trash-";
    if (!name.starts_with(prefix) || name.size() == prefix.size()) return false;
    name.remove_prefix(prefix.size());
    return std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The user's Trash folders are the deleted files of the user, never a cache or a log: the home
// Trash, and a drive's Trash wherever one lies below a place (a cache folder on a drive of its
// own has the drive's Trash at its top).
bool isTrashFolder(const ScanItem& item, const std::vector<std::string>& homeTrash) {
    if (touchesKeptFolder(item.path, homeTrash)) return true;
    std::string_view relative = item.path;
    if (daziru::platform::isStrictlyInside(relative, item.root)) relative.remove_prefix(item.root.size() + 1);
    while (!relative.empty()) {
        const auto slash = relative.find('/');
        if (isTrashFolderName(relative.substr(0, slash))) return true;
        if (slash == std::string_view::npos) break;
        relative.remove_prefix(slash + 1);
    }
    return false;
}

std::vector<std::string> homeTrashFolders() {
    std::vector<std::string> kept;
    addKept(kept, Sandbox::usesLivePlaces() ? daziru::platform::homeTrashPath() : Sandbox::homePath(".Trash"));
    return kept;
}

std::vector<std::string_view> split(std::string_view text, std::string_view separator) {
    std::vector<std::string_view> parts;
    while (true) {
        auto at = text.find(separator);
        parts.push_back(text.substr(0, at));
        if (at == std::string_view::npos) break;
        text.remove_prefix(at + separator.size());
    }
    return parts;
}

// A property list file whose top level is a dictionary.
std::optional<PropertyList> readDictionary(const std::string& path) {
    auto read = readPropertyList(path);
    if (!read || !read->dictionary()) return std::nullopt;
    return std::move(*read);
}

std::optional<SystemClock::time_point> dateAt(const PropertyList& list, std::string_view key) {
    const PropertyList* value = list.find(key);
    return value ? value->date() : std::nullopt;
}

std::string formatDate(SystemClock::time_point when, bool withTime) {
    std::time_t seconds = SystemClock::to_time_t(when);
    std::tm local{};
    if (!::localtime_r(&seconds, &local)) return {};
    // "May 1, 2024" and "May 1, 2024, 10:00".
    std::string format = "%b " + std::to_string(local.tm_mday) + (withTime ? ", %Y, %H:%M" : ", %Y");
    char buffer[64];
    std::size_t length = std::strftime(buffer, sizeof buffer, format.c_str(), &local);
    return std::string(buffer, length);
}

// One pass over a root with the engine's directory reader: every entry's allocated bytes go to
// the item key of its nearest ancestor within the rule's depth. Folders themselves count nothing.
class Walker {
public:
    Walker(const ScanCategory& category, const std::string& root, const CategoryScanner::Progress& progress,
           std::int64_t base, std::stop_token stop)
        : category_(category), path_(root), progress_(progress), base_(base), stop_(std::move(stop)),
          lastReport_(SteadyClock::now()) {}

    // Walks the open root folder (its descriptor stays the caller's).
    void walk(int fd) { walkFolder(fd, ".", 1, noKey, 1, false); }

    std::vector<std::string> keys;
    std::vector<std::int64_t> totals;
    std::set<std::size_t> unreadable; // keys whose own folder could not be listed
    bool denied = false;

private:
    static constexpr std::size_t noKey = static_cast<std::size_t>(-1);

    struct Subfolder {
        std::string name;
        std::size_t key;
        int depth;
        bool itemFolder; // the folder is its key's item itself
    };

    // How many levels shape the item key below a first-level entry of this name.
    int depthFor(std::string_view firstComponent) const {
        switch (category_.rule) {
        case ItemRule::secondLevel:
            return 2;
        case ItemRule::pubPackages:
            return firstComponent == "hosted" ? 3 : 1;
        default:
            return 1;
        }
    }

    void noteError(int error) {
        if (CategoryScanner::isPermissionError(error)) denied = true;
    }

    void counted(std::int64_t bytes) {
        walked_ += bytes;
        if (++entries_ % progressBatch != 0 || !progress_) return;
        auto now = SteadyClock::now();
        if (now - lastReport_ > progressInterval) {
            progress_(base_ + walked_);
            lastReport_ = now;
        }
    }

    std::size_t addKey(std::string key) {
        keys.push_back(std::move(key));
        totals.push_back(0);
        return keys.size() - 1;
    }

    // Lists the folder `name` of the open folder `parentFd` and walks what it holds; the folder
    // stays open while its subfolders are walked, so each is opened from its parent.
    void walkFolder(int parentFd, const char* name, int level, std::size_t key, int depth, bool itemFolder) {
        std::vector<DirectoryEntry> entries;
        int fd = -1;
        auto status = reader_.read(daziru::clutter::DirectoryLocation{path_, parentFd, name}, {}, entries, &fd);
        FileDescriptor folder(fd);
        if (status.code == daziru::clutter::DirectoryReadStatus::Code::failure) {
            noteError(status.error);
            if (itemFolder && CategoryScanner::isPermissionError(status.error)) unreadable.insert(key);
        }

        std::vector<Subfolder> subfolders;
        std::int64_t inherited = 0;
        for (DirectoryEntry& entry : entries) {
            if (stop_.stop_requested()) return;
            const bool isFolder = entry.type == EntryType::directory;
            if (entry.error != 0) {
                noteError(entry.error);
                if (!isFolder) continue;
            }
            int entryDepth = level == 1 ? depthFor(entry.name) : depth;
            std::size_t entryKey = key;
            if (level <= entryDepth) entryKey = addKey(level == 1 ? entry.name : keys[key] + "/" + entry.name);
            if (isFolder) {
                subfolders.push_back({std::move(entry.name), entryKey, entryDepth, entryKey != key});
                continue;
            }
            std::int64_t bytes = entry.allocatedSize;
            if (entryKey == key)
                inherited += bytes;
            else
                totals[entryKey] += bytes;
            counted(bytes);
        }
        if (key != noKey) totals[key] += inherited;
        if (!folder) return;

        for (const auto& subfolder : subfolders) {
            if (stop_.stop_requested()) return;
            std::size_t pathLength = path_.size();
            path_.append("/").append(subfolder.name);
            if (level >= walkedLevels) {
                bool unreadable = false;
                std::int64_t bytes = daziru::platform::allocatedSize(path_, &unreadable);
                if (unreadable) denied = true;
                totals[subfolder.key] += bytes;
                counted(bytes);
            } else {
                walkFolder(folder.get(), subfolder.name.c_str(), level + 1, subfolder.key, subfolder.depth,
                           subfolder.itemFolder);
            }
            path_.resize(pathLength);
        }
    }

    const ScanCategory& category_;
    std::string path_;
    const CategoryScanner::Progress& progress_;
    std::int64_t base_;
    std::stop_token stop_;
    daziru::clutter::BulkAttributeReader reader_;
    std::int64_t walked_ = 0;
    std::size_t entries_ = 0;
    SteadyClock::time_point lastReport_;
};

MeasureResult unreadableRoot() {
    MeasureResult result;
    result.denied = true;
    result.unreadable = true;
    return result;
}

// Simulator devices the simulator command reports unavailable go to the derived category.
void markUnavailable(std::vector<ScanItem>& items) {
    if (items.empty()) return;
    auto unavailable = SimulatorControl::unavailableDevices();
    for (auto& item : items) {
        if (unavailable.count(std::string(lastPathComponent(item.path)))) item.group = "simulatorsUnavailable";
    }
}

// "Name-abcdefghijklmnopqrstu" (a build folder's hash) gives "Name".
std::string withoutBuildHash(const std::string& name) {
    auto dash = name.rfind('-');
    if (dash == std::string::npos) return name;
    std::string_view tail = std::string_view(name).substr(dash + 1);
    if (tail.size() < 20 || !std::all_of(tail.begin(), tail.end(), [](char c) { return c >= 'a' && c <= 'z'; }))
        return name;
    return name.substr(0, dash);
}

std::optional<std::string> onlyEntryOf(const std::string& folder) {
    DIR* listing = openFolderLeavingAccessTime(folder);
    if (!listing) return std::nullopt;
    std::optional<std::string> only;
    int count = 0;
    while (dirent* entry = ::readdir(listing)) {
        std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        if (++count > 1) break;
        only = std::string(name);
    }
    ::closedir(listing);
    if (count != 1) return std::nullopt;
    return only;
}

std::string lowercased(std::string_view text) {
    std::string result(text);
    for (char& c : result) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return result;
}

bool matchesAny(const std::vector<std::string>& patterns, const char* name) {
    return std::any_of(patterns.begin(), patterns.end(),
                       [&](const std::string& pattern) { return ::fnmatch(pattern.c_str(), name, 0) == 0; });
}

// A Chromium-based browser's data folder holds profiles ("Default", "Profile 1") or is one; its
// caches are the browser's, never an application's.
bool isBrowserData(const std::string& folder) {
    return existsFollowingLinks(folder + "/Default/Preferences") || existsFollowingLinks(folder + "/History");
}

// The folders a picked place stands for, home-relative: a "*" component becomes each real
// folder at that level (links and browser data folders left out).
std::vector<std::string> expandedFolders(const PickedPlace& place) {
    const std::string& folder = place.folder;
    auto star = folder.find('*');
    if (star == std::string::npos) return {folder};
    const std::string parent = place.shownFolder();
    const std::string rest = folder.substr(star + 1); // "" or "/..."
    std::vector<std::string> found;
    const std::string parentPath = placePath(parent);
    DIR* listing = openFolderLeavingAccessTime(parentPath);
    if (!listing) return found;
    while (dirent* entry = ::readdir(listing)) {
        std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        const std::string path = parentPath + "/" + entry->d_name;
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || isBrowserData(path)) continue;
        found.push_back((parent.empty() ? std::string() : parent + "/") + entry->d_name + rest);
    }
    ::closedir(listing);
    std::sort(found.begin(), found.end());
    return found;
}

// Finds the entries of a picked place below its resolved folder; keys are relative to it.
class Picker {
public:
    Picker(const PickedPlace& place, std::stop_token stop) : place_(place), stop_(std::move(stop)) {}

    void pick(int parentFd, const std::string& path, const char* name, const std::string& key, int level) {
        DIR* listing = openFolderLeavingAccessTime(parentFd, name);
        if (!listing) {
            if (CategoryScanner::isPermissionError(errno)) denied = true;
            if (level == 0) unreadable = true;
            return;
        }
        int folder = ::dirfd(listing);
        std::vector<std::string> below;
        while (dirent* entry = ::readdir(listing)) {
            if (stop_.stop_requested()) break;
            std::string_view entryName = entry->d_name;
            if (entryName == "." || entryName == "..") continue;
            struct stat info {};
            if (::fstatat(folder, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
                if (CategoryScanner::isPermissionError(errno)) denied = true;
                continue;
            }
            const std::string entryKey = key.empty() ? std::string(entryName) : key + "/" + entry->d_name;
            const bool isFolder = S_ISDIR(info.st_mode);
            const bool wanted = place_.kind == PickedPlace::Kind::folders ? isFolder : S_ISREG(info.st_mode);
            if (wanted && matchesAny(place_.names, entry->d_name)) {
                std::int64_t bytes = static_cast<std::int64_t>(info.st_blocks) * 512;
                if (isFolder) {
                    bool unreadableBelow = false;
                    bytes = daziru::platform::allocatedSize(path + "/" + entryKey, &unreadableBelow);
                    if (unreadableBelow) denied = true;
                }
                found.emplace_back(entryKey, bytes);
            } else if (isFolder && place_.anyDepth && level < walkedLevels) {
                below.push_back(entryKey);
            }
        }
        for (const auto& folderKey : below) {
            if (stop_.stop_requested()) break;
            pick(folder, path, std::string(lastPathComponent(folderKey)).c_str(), folderKey, level + 1);
        }
        ::closedir(listing);
    }

    std::vector<std::pair<std::string, std::int64_t>> found;
    bool denied = false;
    bool unreadable = false;

private:
    const PickedPlace& place_;
    std::stop_token stop_;
};

} // namespace

bool CategoryScanner::isPermissionError(int errorNumber) { return daziru::platform::isPermissionError(errorNumber); }

bool CategoryScanner::isPermissionError(const std::error_code& error) {
    return daziru::platform::isPermissionError(error);
}

bool CategoryScanner::exists(const ScanCategory& category) {
    for (const auto& url : category.urls()) {
        if (existsFollowingLinks(url)) return true;
    }
    return std::any_of(category.picked.begin(), category.picked.end(),
                       [](const PickedPlace& place) { return place.exists(); });
}

std::optional<MeasureResult> CategoryScanner::scan(const ScanCategory& category, const Progress& progress,
                                                   std::stop_token stop) {
    MeasureResult result;
    int existing = 0;
    int read = 0;
    const auto& fixture = Sandbox::fixtureHome();
    const std::vector<std::string> own = ownFolders();
    // The installers are chosen files of the downloads folder by design; every other category
    // takes nothing that lies in a user's folder.
    const std::vector<std::string> user =
        category.rule == ItemRule::installers ? std::vector<std::string>() : userFolders();
    // Only the Trash's own row offers what lies in a Trash.
    const bool trashRow = category.id == "trash";
    const std::vector<std::string> trashes = trashRow ? std::vector<std::string>() : homeTrashFolders();
    // Measures one place (a root or a picked folder) with `how`, given its resolved path.
    auto measurePlace = [&](const std::string& relative, const auto& how) {
        std::string path = placePath(relative);
        if (!existsFollowingLinks(path)) return;
        ++existing;
        auto resolved = daziru::platform::realPath(path);
        if (!resolved) {
            result.denied = true;
            return;
        }
        // The home itself is a place only where the catalogue names it (the files lying directly
        // in it), never as where a link leads.
        const bool homeItself = relative.empty() && fixture && *resolved == *fixture;
        if (fixture && !homeItself && !daziru::platform::isStrictlyInside(*resolved, *fixture)) {
            daziru::platform::logLine("clean", "skipped, leads out of the fixture: " + path + " -> " + *resolved);
            return;
        }

        // What the root is now: the removal later acts only inside this very folder.
        auto rootIdentity = daziru::platform::identityFollowing(*resolved);

        MeasureResult measured = how(*resolved);
        if (!measured.unreadable) ++read;
        result.denied = result.denied || measured.denied;
        for (auto& item : measured.items) {
            if (touchesKeptFolder(item.path, own) || touchesKeptFolder(item.path, user)) continue;
            if (!trashRow && isTrashFolder(item, trashes)) {
                daziru::platform::logLine("clean", "skipped, a Trash folder: " + item.path);
                continue;
            }
            result.bytes += item.bytes;
            item.rootIdentity = rootIdentity;
            if (item.path.starts_with(*resolved + "/")) item.identity = daziru::platform::identityOf(item.path);
            result.items.push_back(std::move(item));
        }
    };
    for (const auto& root : category.roots) {
        if (stop.stop_requested()) break;
        measurePlace(root, [&](const std::string& resolved) {
            if (category.rule == ItemRule::ollama) {
                if (auto library = OllamaLibrary::scan(resolved, root)) return std::move(*library);
            } else if (category.rule == ItemRule::installers) {
                return installers(resolved, root);
            }
            return measure(resolved, root, category, progress, result.bytes, stop);
        });
    }
    for (const auto& place : category.picked) {
        if (stop.stop_requested() || !place.exists()) continue;
        for (const auto& folder : expandedFolders(place)) {
            if (stop.stop_requested()) break;
            measurePlace(folder, [&](const std::string& resolved) {
                auto measured = picked(resolved, folder, place, category, stop);
                if (progress) progress(result.bytes + measured.bytes);
                return measured;
            });
        }
    }
    if (existing == 0) return std::nullopt;

    if (category.rule == ItemRule::simulators) markUnavailable(result.items);
    std::sort(result.items.begin(), result.items.end(), [](const ScanItem& a, const ScanItem& b) {
        if (a.bytes != b.bytes) return a.bytes > b.bytes;
        return a.id < b.id;
    });
    result.bytes = 0;
    for (const auto& item : result.items) result.bytes += item.bytes;
    result.unreadable = read == 0;
    return result;
}

MeasureResult CategoryScanner::measure(const std::string& root, const std::string& relative,
                                       const ScanCategory& category, const Progress& progress, std::int64_t base,
                                       std::stop_token stop) {
    FileDescriptor rootFd(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!rootFd) return unreadableRoot();
    // The probe: a folder that cannot be listed is unreadable as a whole.
    {
        DIR* listing = openFolderLeavingAccessTime(rootFd.get(), ".");
        if (!listing) return unreadableRoot();
        errno = 0;
        bool listed = ::readdir(listing) != nullptr || errno == 0;
        ::closedir(listing);
        if (!listed) return unreadableRoot();
    }

    Walker walker(category, root, progress, base, std::move(stop));
    walker.walk(rootFd.get());

    MeasureResult result;
    result.denied = walker.denied;
    // A folder's own key never holds bytes when keys below it exist, so keys with bytes are
    // exactly the items.
    for (std::size_t index = 0; index < walker.keys.size(); ++index) {
        // A folder that could not be listed is still shown, as one the user cannot read.
        const bool unreadable = walker.unreadable.count(index) > 0;
        if (walker.totals[index] <= 0 && !unreadable) continue;
        if (auto item = describe(walker.keys[index], walker.totals[index], category, root, relative)) {
            item->unreadable = unreadable;
            result.bytes += item->bytes;
            result.items.push_back(std::move(*item));
        }
    }
    return result;
}

MeasureResult CategoryScanner::picked(const std::string& root, const std::string& relative, const PickedPlace& place,
                                      const ScanCategory& category, std::stop_token stop) {
    Picker picker(place, std::move(stop));
    picker.pick(AT_FDCWD, root, root.c_str(), "", 0);
    MeasureResult result;
    result.denied = picker.denied;
    result.unreadable = picker.unreadable;
    const bool perApplication = place.folder.find('*') != std::string::npos;
    for (const auto& [key, bytes] : picker.found) {
        if (bytes <= 0) continue;
        auto item = describe(key, bytes, category, root, relative);
        if (!item) continue;
        // "~/.config/Code/GPUCache" is the application's cache: named after the application.
        if (perApplication) {
            item->title = std::string(lastPathComponent(relative));
            item->subtitle = key;
        } else if (auto slash = key.rfind('/'); slash != std::string::npos) {
            item->subtitle = key.substr(0, slash);
        }
        result.bytes += item->bytes;
        result.items.push_back(std::move(*item));
    }
    return result;
}

std::optional<ScanItem> CategoryScanner::describe(const std::string& key, std::int64_t bytes,
                                                  const ScanCategory& category, const std::string& root,
                                                  const std::string& relative) {
    if (category.excluded.count(key)) return std::nullopt;
    const std::string name(lastPathComponent(key));
    const std::string folder = root + "/" + key;
    std::string title = name;
    std::string subtitle;
    const std::string& id = category.id;

    if (id == "simulators" || id == "simulatorsUnavailable") {
        auto device = readDictionary(folder + "/device.plist");
        if (!device) return std::nullopt; // not a device folder
        title = device->stringAt("name").value_or(name);
        if (auto runtime = device->stringAt("runtime")) subtitle = runtimeLabel(*runtime);
    } else if (id == "derivedData") {
        title = withoutBuildHash(name);
    } else if (id == "archives") {
        constexpr std::string_view extension = ".xcarchive";
        if (name.size() > extension.size() && name.ends_with(extension)) {
            title = name.substr(0, name.size() - extension.size());
            if (auto info = readDictionary(folder + "/Info.plist")) {
                if (auto archiveName = info->stringAt("Name")) title = *archiveName;
                if (auto created = dateAt(*info, "CreationDate")) subtitle = formatDate(*created, true);
            }
        }
    } else if (id == "deviceSupport") {
        std::string platform(lastPathComponent(root));
        constexpr std::string_view suffix = " DeviceSupport";
        if (auto at = platform.find(suffix); at != std::string::npos) platform.erase(at, suffix.size());
        subtitle = platform;
    } else if (id == "backups") {
        if (auto info = readDictionary(folder + "/Info.plist")) {
            title = info->stringAt("Device Name").value_or(info->stringAt("Display Name").value_or(name));
            std::vector<std::string> parts;
            if (auto product = info->stringAt("Product Name")) parts.push_back(*product);
            if (auto last = dateAt(*info, "Last Backup Date")) parts.push_back(formatDate(*last, true));
            for (std::size_t index = 0; index < parts.size(); ++index) {
                if (index > 0) subtitle += " \u00b7 ";
                subtitle += parts[index];
            }
        }
    } else if (id == "pub") {
        auto parts = split(key, "/");
        if (parts.size() == 3) subtitle = std::string(parts[1]);
    } else if (id == "lmstudio") {
        title = key;
    } else if (id == "huggingface") {
        auto parts = split(name, "--");
        if (parts.size() >= 2 && (parts[0] == "models" || parts[0] == "datasets" || parts[0] == "spaces")) {
            title.clear();
            for (std::size_t index = 1; index < parts.size(); ++index) {
                if (index > 1) title += "/";
                title += parts[index];
            }
            subtitle = std::string(parts[0]);
        }
    } else if (id == "mailDownloads") {
        if (auto only = onlyEntryOf(folder)) title = *only;
    }
    // Cache folders named like a bundle identifier would be titled after the application that
    // owns it; applications are not looked up by bundle identifier here, so the name stays.

    ScanItem item;
    item.id = relative.empty() ? key : relative + "/" + key;
    item.title = std::move(title);
    if (!subtitle.empty()) item.subtitle = std::move(subtitle);
    item.bytes = bytes;
    item.root = root;
    item.path = folder;
    return item;
}

std::string CategoryScanner::runtimeLabel(std::string_view runtime) {
    auto dot = runtime.rfind('.');
    std::string_view part = dot == std::string_view::npos ? runtime : runtime.substr(dot + 1);
    auto dash = part.find('-');
    if (dash == std::string_view::npos) return std::string(part);
    std::string version(part.substr(dash + 1));
    std::replace(version.begin(), version.end(), '-', '.');
    return std::string(part.substr(0, dash)) + " " + version;
}

MeasureResult CategoryScanner::installers(const std::string& root, const std::string& relative,
                                          SystemClock::time_point now) {
    DIR* listing = openFolderLeavingAccessTime(root);
    if (!listing) return unreadableRoot();
    int fd = ::dirfd(listing);

    const bool fixture = Sandbox::isFixture();
    const auto cutoff = now - std::chrono::seconds(installerAge);
    MeasureResult result;
    while (dirent* entry = ::readdir(listing)) {
        std::string name = entry->d_name;
        if (name.empty() || name.front() == '.') continue; // hidden files, "." and ".."
        auto dot = name.rfind('.');
        if (dot == std::string::npos) continue;
        std::string extension = lowercased(std::string_view(name).substr(dot + 1));
        if (std::find(installerKinds.begin(), installerKinds.end(), extension) == installerKinds.end()) continue;

        struct statx info {};
        if (::statx(fd, name.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS | STATX_BTIME, &info) != 0) continue;
        if (!S_ISREG(info.stx_mode)) continue;
        std::int64_t bytes = static_cast<std::int64_t>(info.stx_blocks) * 512;
        if (bytes < 1) continue;

        SystemClock::time_point newest = daziru::platform::fileTime(info.stx_mtime);
        if (info.stx_mask & STATX_BTIME) newest = std::max(newest, daziru::platform::fileTime(info.stx_btime));
        // The inode change time stands for the date the file was added to the folder.
        if (!fixture) newest = std::max(newest, daziru::platform::fileTime(info.stx_ctime));
        if (newest >= cutoff) continue;

        std::string path = root + "/" + name;
        if (extension == "zip" && !zipContainsApp(path)) continue;

        ScanItem item;
        item.id = relative + "/" + name;
        item.title = name;
        item.subtitle = formatDate(newest, false);
        item.bytes = bytes;
        item.root = root;
        item.path = path;
        result.bytes += bytes;
        result.items.push_back(std::move(item));
    }
    ::closedir(listing);
    return result;
}

bool CategoryScanner::zipContainsApp(const std::string& path) {
    // The archive's own directory decides, not bytes that merely look like a bundle path.
    return daziru::clutter::ZipAppInspector::app(path).has_value();
}

} // namespace vuzavo
