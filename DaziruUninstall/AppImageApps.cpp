#include "DaziruPlatform/PinnedFolder.h"
#include "DaziruUninstall/AppImageApps.h"

#include "DaziruPlatform/AccessTimes.h"
#include "DaziruPlatform/Paths.h"
#include "DaziruUninstall/DesktopEntryFolder.h"
#include "DaziruUninstall/FileSystemHelpers.h"
#include "DaziruUninstall/IconThemes.h"
#include "DaziruUninstall/Text.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <algorithm>
#include <array>

namespace daziru::uninstall {

namespace {

using Fs = FileSystemHelpers;

bool isRegularFile(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// A folder itself, not a link to one.

bool isAppImageFile(const std::string& path) {
    return AppImageApps::isAppImageName(Fs::lastPathComponent(path)) && AppImageApps::hasAppImageMagic(path);
}

} // namespace

bool AppImageApps::isAppImageName(std::string_view fileName) {
    return fileName.size() > 9 && text::lowercased(std::string(fileName.substr(fileName.size() - 9))) == ".appimage";
}

namespace {

// A file name split into the program's name and the version that follows it, the extension and
// the architecture left out.
struct NameAndVersion {
    std::string name;
    std::optional<std::string> version;
};

NameAndVersion splitFileName(std::string_view fileName) {
    std::string name(fileName);
    if (AppImageApps::isAppImageName(name)) name.resize(name.size() - 9);
    static constexpr std::array<std::string_view, 6> kArchitectures = {"x86_64", "amd64", "aarch64",
                                                                       "arm64",  "i386",  "i686"};
    for (const auto architecture : kArchitectures) {
        for (const char separator : {'-', '_', '.'}) {
            const std::string suffix = std::string(1, separator) + std::string(architecture);
            if (name.size() > suffix.size() && text::lowercased(name).ends_with(suffix)) {
                name.resize(name.size() - suffix.size());
            }
        }
    }
    // The version: from the first separator followed by a digit (or "v" and a digit).
    std::optional<std::string> version;
    for (std::size_t i = 1; i + 1 < name.size(); ++i) {
        if (name[i] != '-' && name[i] != '_' && name[i] != ' ' && name[i] != '.') continue;
        const char next = name[i + 1];
        const bool lettered = (next == 'v' || next == 'V') && i + 2 < name.size() && isDigit(name[i + 2]);
        if (isDigit(next) || lettered) {
            version = name.substr(i + (lettered ? 2 : 1));
            name.resize(i);
            break;
        }
    }
    if (name.empty()) return {std::string(fileName), std::nullopt};
    return {name, version};
}

} // namespace

std::string AppImageApps::displayName(std::string_view fileName) { return splitFileName(fileName).name; }

std::optional<std::string> AppImageApps::fileNameVersion(std::string_view fileName) {
    return splitFileName(fileName).version;
}

bool AppImageApps::hasAppImageMagic(const std::string& path) {
    // The access time stands for the program's last use, so looking must not move it.
    int descriptor = platform::openLeavingAccessTime(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0) return false;
    struct stat info {};
    unsigned char head[11] = {};
    const bool read = ::fstat(descriptor, &info) == 0 && S_ISREG(info.st_mode) &&
                      ::pread(descriptor, head, sizeof head, 0) == static_cast<ssize_t>(sizeof head);
    ::close(descriptor);
    return read && head[0] == 0x7f && head[1] == 'E' && head[2] == 'L' && head[3] == 'F' && head[8] == 'A' &&
           head[9] == 'I' && (head[10] == 1 || head[10] == 2);
}

namespace {

// Whether an icon named by its path lies where a program installs its own icons in the home:
// the hicolor theme of ~/.local/share/icons, or ~/.local/share/pixmaps. A picture anywhere else
// (the user's Pictures, a folder of picked icons, another theme) is the user's, not the program's.
bool inProgramIconPlace(const LinuxPlaces& places, const std::string& file) {
    const std::string resolved = Fs::resolvingSymlinks(file);
    // Directly in ~/.local/share/icons, with no theme folder: where installers put one picture.
    if (!places.homeIcons().empty() && platform::parentPath(resolved) == Fs::resolvingSymlinks(places.homeIcons())) {
        return true;
    }
    for (const auto& folder : {places.homeIcons() + "/hicolor", places.dataHome + "/pixmaps"}) {
        if (platform::isStrictlyInside(resolved, Fs::resolvingSymlinks(folder))) return true;
    }
    return false;
}

} // namespace

std::vector<std::string> homeIconFiles(const LinuxPlaces& places, const std::string& icon) {
    std::vector<std::string> files;
    if (icon.empty() || places.dataHome.empty()) return files;
    if (icon.front() == '/') {
        if (inProgramIconPlace(places, icon) && isRegularFile(icon)) {
            files.push_back(icon);
        }
        return files;
    }
    if (icon.find('/') != std::string::npos) return files;
    const auto take = [&](const std::string& folder) {
        for (const auto& file : Fs::children(folder)) {
            const std::string name = Fs::lastPathComponent(file);
            const auto dot = name.rfind('.');
            if (dot != std::string::npos && name.substr(0, dot) == icon) files.push_back(file);
        }
    };
    // <theme>/<size>/<context>/<icon>.<ext>; an installed icon theme's are its own.
    for (const auto& theme : Fs::children(places.homeIcons())) {
        if (IconThemes::holdsThemesOwnIcons(theme)) continue;
        for (const auto& size : Fs::children(theme)) {
            for (const auto& context : Fs::children(size)) take(context);
        }
    }
    take(places.dataHome + "/pixmaps");
    std::sort(files.begin(), files.end());
    return files;
}

std::optional<std::string> homeEntryIconFile(const LinuxPlaces& places, const IconThemes& icons,
                                             const ApplicationEntry& entry, const std::vector<std::string>& homeFiles) {
    std::vector<std::string> dataFolders;
    if (!places.dataHome.empty()) dataFolders.push_back(places.dataHome);
    dataFolders.insert(dataFolders.end(), places.systemDataFolders.begin(), places.systemDataFolders.end());
    if (auto file = entry.iconFile(icons, dataFolders)) return file;
    if (homeFiles.empty()) return std::nullopt;
    return homeFiles.front();
}

namespace {

// The files that could be AppImages: those in the AppImage folders and in their visible
// sub-folders ("~/Applications/Graphics"), each once.
std::vector<std::string> candidates(const LinuxPlaces& places) {
    std::vector<std::string> files;
    for (const auto& folder : places.appImageFolders) {
        for (const auto& path : Fs::children(folder)) {
            if (isAppImageFile(path)) {
                files.push_back(path);
            } else if (!Fs::lastPathComponent(path).starts_with(".") && Fs::isOwnFolder(path)) {
                for (const auto& nested : Fs::children(path)) {
                    if (isAppImageFile(nested)) files.push_back(nested);
                }
            }
        }
    }
    std::sort(files.begin(), files.end());
    files.erase(std::unique(files.begin(), files.end()), files.end());
    return files;
}

} // namespace

std::vector<InstalledApp> AppImageApps::apps(const LinuxPlaces& places, bool computeSizes, const IconThemes& icons) const {
    const auto homeEntries = readApplicationEntries(places.homeDesktopEntries());
    std::vector<InstalledApp> apps;
    for (const auto& path : candidates(places)) {
        const std::string fileName = Fs::lastPathComponent(path);
        InstalledApp app;
        app.source = AppSource::appImage;
        app.url = path;
        app.identity = platform::identityOf(path);
        app.name = displayName(fileName);
        app.executableName = app.name;
        app.bundleIdentifier = text::lowercased(app.name);
        app.programs = {path};
        // Its desktop integration: entries in the home that run this file, and their icons.
        bool named = false;
        for (const auto& entry : homeEntries) {
            if (entry.program(places.home) != path) continue;
            app.homeEntries.push_back(entry.path);
            entry.addIconName(app.iconNames);
            if (!named) {
                named = true;
                app.name = entry.name(places.locales);
                app.bundleIdentifier = entry.id;
                // appimaged and AppImageLauncher copy the embedded entry, version included.
                if (auto version = entry.entry.value("X-AppImage-Version"); version && !version->empty()) {
                    app.version = *version;
                }
            }
            std::vector<std::string> iconFiles;
            if (auto icon = entry.entry.value("Icon")) iconFiles = homeIconFiles(places, *icon);
            if (!app.iconFile) app.iconFile = homeEntryIconFile(places, icons, entry, iconFiles);
            for (auto& file : iconFiles) app.homeEntries.push_back(std::move(file));
        }
        if (!app.version) app.version = fileNameVersion(fileName);
        app.lastUsedDate = lastAccess(path);
        if (computeSizes) app.sizeOnDisk = Fs::allocatedSize(path);
        apps.push_back(std::move(app));
    }
    return apps;
}

} // namespace daziru::uninstall
