#include "DaziruPlatform/PinnedFolder.h"
#include "DaziruUninstall/PackageApps.h"

#include "DaziruPlatform/Paths.h"
#include "DaziruUninstall/DesktopEntryFolder.h"
#include "DaziruUninstall/FileSystemHelpers.h"
#include "DaziruUninstall/Text.h"

#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <set>

namespace daziru::uninstall {

namespace {

// The folder dpkg's lists name for the system's desktop entries.
constexpr std::string_view kEntriesFolder = "/usr/share/applications";

// The entry that stands for its package: the one whose id (or its last dotted part) is the
// package's name, else one whose program is named after the package (xterm's "debian-xterm",
// not its "debian-uxterm"), else the first by id.
bool isMainEntryOf(const ApplicationEntry& entry, const std::string& package) {
    const std::string id = text::lowercased(entry.id);
    const auto dot = id.rfind('.');
    return id == package || (dot != std::string::npos && id.substr(dot + 1) == package);
}

bool runsProgramOf(const ApplicationEntry& entry, const std::string& package) {
    const auto program = entry.programWord();
    return program && text::lowercased(std::string(platform::lastPathComponent(*program))) == package;
}

// The file an entry's program is on the machine, as dpkg's lists spell it: a bare name found on
// the usual search path, links followed (Debian's alternatives among them) within the machine.
// Nothing when it is not there.
std::optional<std::string> programFile(const LinuxPlaces& places, const ApplicationEntry& entry) {
    const auto word = entry.programWord();
    if (!word || word->empty()) return std::nullopt;
    const std::string& root = places.systemRoot;
    const auto present = [&](const std::string& path) {
        struct stat info {};
        return ::lstat((root + path).c_str(), &info) == 0;
    };
    std::string path;
    if (word->front() == '/') {
        path = *word;
    } else if (word->find('/') == std::string::npos) {
        for (const char* folder : {"/usr/local/sbin", "/usr/local/bin", "/usr/sbin", "/usr/bin", "/sbin", "/bin", "/usr/games"}) {
            if (present(std::string(folder) + "/" + *word)) {
                path = std::string(folder) + "/" + *word;
                break;
            }
        }
    }
    if (path.empty() || !present(path)) return std::nullopt;
    // Each step's folder resolved first (a merged /bin leads into /usr/bin), then the file itself.
    for (int hops = 0; hops < 40; ++hops) {
        std::error_code error;
        const std::string folder = platform::parentPath(path);
        const auto resolvedFolder = std::filesystem::canonical(root + folder, error);
        if (!error && (root.empty() || platform::isSameOrInside(resolvedFolder.string(), root))) {
            path = resolvedFolder.string().substr(root.size()) + "/" + std::string(platform::lastPathComponent(path));
        }
        const auto target = std::filesystem::read_symlink(root + path, error);
        if (error) break;
        path = platform::withoutTrailingSlashes(FileSystemHelpers::standardized(
            target.is_absolute() ? target.string() : platform::parentPath(path) + "/" + target.string()));
    }
    return present(path) ? std::optional(path) : std::nullopt;
}

// The spellings dpkg may list a file under on a machine whose /bin, /sbin and /lib lead into /usr.
std::vector<std::string> listedSpellings(const std::string& path) {
    std::vector<std::string> spellings{path};
    for (const std::string_view merged : {"/bin/", "/sbin/", "/lib/", "/lib64/"}) {
        if (path.starts_with("/usr" + std::string(merged))) spellings.push_back(path.substr(4));
    }
    return spellings;
}

} // namespace

std::vector<InstalledApp> PackageApps::apps(const LinuxPlaces& places, bool, const IconThemes& icons) const {
    std::vector<InstalledApp> apps;
    if (places.dpkgDatabase.empty() || places.systemDesktopEntries.empty()) return apps;
    const DpkgDatabase database = DpkgDatabase::read(places.dpkgDatabase);
    if (database.packages.empty()) return apps;
    // The entries shown, and the files their programs are.
    std::vector<std::pair<ApplicationEntry, std::optional<std::string>>> shown;
    std::set<std::string, std::less<>> programs;
    for (const auto& folder : places.systemDesktopEntries) {
        for (auto& entry : readApplicationEntries(folder)) {
            if (!entry.isShown()) continue;
            auto program = programFile(places, entry);
            if (program) {
                for (auto& spelling : listedSpellings(*program)) programs.insert(std::move(spelling));
            }
            shown.emplace_back(std::move(entry), std::move(program));
        }
    }
    const auto owners = DpkgDatabase::owners(places.dpkgDatabase, std::string(kEntriesFolder), programs, database);

    // An entry stands for the package that owns the program it runs (vim-common ships vim.desktop,
    // whose "vim" is vim's /usr/bin/vim.basic), else for the package that ships it.
    std::map<std::string, std::vector<ApplicationEntry>> entriesByPackage;
    for (auto& [entry, program] : shown) {
        const auto owner = owners.inFolder.find(std::string(platform::lastPathComponent(entry.path)));
        if (owner == owners.inFolder.end() || !database.isInstalled(owner->second)) continue;
        std::string package = owner->second;
        if (program) {
            for (const auto& spelling : listedSpellings(*program)) {
                const auto runs = owners.ofFiles.find(spelling);
                if (runs == owners.ofFiles.end() || !database.isInstalled(runs->second)) continue;
                package = runs->second;
                break;
            }
        }
        entriesByPackage[package].push_back(std::move(entry));
    }
    if (entriesByPackage.empty()) return apps;

    const auto dependents = database.allDependents();
    for (auto& [package, entries] : entriesByPackage) {
        const ApplicationEntry* main = nullptr;
        for (const auto& entry : entries) {
            if (isMainEntryOf(entry, package)) {
                main = &entry;
                break;
            }
        }
        for (std::size_t i = 0; !main && i < entries.size(); ++i) {
            if (runsProgramOf(entries[i], package)) main = &entries[i];
        }
        if (!main) main = &entries.front();
        const auto& record = database.packages.at(package);
        InstalledApp app;
        app.source = AppSource::package;
        app.url = main->path;
        app.identity = platform::identityOf(app.url);
        app.name = main->name(places.locales);
        app.bundleIdentifier = package;
        app.executableName = package;
        if (!record.version.empty()) {
            app.version = DpkgDatabase::upstreamVersion(record.version);
            app.packageVersion = record.version;
        }
        app.sizeOnDisk = record.installedSize;
        app.iconFile = main->iconFile(icons, {platform::parentPath(platform::parentPath(main->path))});
        for (const auto& entry : entries) {
            if (auto program = entry.program()) app.programs.push_back(*program);
            entry.addIconName(app.iconNames);
        }
        if (!app.programs.empty()) app.lastUsedDate = lastAccess(app.programs.front());
        app.isSystemPackage = record.essential || record.priority == "required";
        if (auto found = dependents.find(package); found != dependents.end()) app.requiredBy = found->second;
        app.isSelf = isVuzavoVuzerazName(main->id);
        apps.push_back(std::move(app));
    }
    return apps;
}

} // namespace daziru::uninstall
