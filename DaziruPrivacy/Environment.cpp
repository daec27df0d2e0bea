/*
 * Says where a user's browser data lies, wraps the platform layer's path helpers, and asks the
 * live system whether a path can be read and which browsers run. PrivacyEnvironment::live()
 * gathers the places, and the running-browser probe keeps its own environment from construction
 * on. That probe collects three kinds of evidence in one set: executables under /proc, Chromium
 * lock links and Firefox profile locks. A source that fails is skipped, so the others still count.
 * The lock checks need the Linux places; without them only /proc is consulted.
 */
#include "DaziruPrivacy/Environment.h"

#include "DaziruPlatform/AccessTimes.h"
#include "DaziruPlatform/Environment.h"
#include "DaziruPlatform/Paths.h"
#include "DaziruPlatform/XdgFolders.h"
#include "DaziruPrivacy/BrowserLocator.h"
#include "DaziruPrivacy/Models.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <vector>

namespace daziru::privacy {

namespace {

// An empty result stands for every failure, such as a missing path or one that is no link. The
// lock checks read it as "not live", so callers need no separate test.
std::string readLink(const std::string& path) {
    std::array<char, 4096> buffer{};
    ssize_t length = ::readlink(path.c_str(), buffer.data(), buffer.size() - 1);
    if (length <= 0) return {};
    // readlink writes no terminating zero, so the returned length alone marks the end.
    return std::string(buffer.data(), static_cast<std::size_t>(length));
}

// The whole text must be a number above zero: "12x", "+12" and "" give nothing. Zero and negative
// values must not get through, because kill() takes them to mean process groups, not one process.
std::optional<pid_t> parsePid(std::string_view text) {
    if (text.empty()) return std::nullopt;
    long value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value <= 0) return std::nullopt;
    return static_cast<pid_t>(value);
}

// Signal 0 delivers nothing and only tests whether the process exists. EPERM means that it does
// but belongs to another user, so it counts as alive.
bool processIsAlive(pid_t pid) { return ::kill(pid, 0) == 0 || errno == EPERM; }

} // namespace

std::string PrivacyEnvironment::applicationSupport() const { return joinPath(home, "Library/Application Support"); }
std::string PrivacyEnvironment::caches() const { return joinPath(home, "Library/Caches"); }

PrivacyEnvironment PrivacyEnvironment::live() {
    PrivacyEnvironment environment;
    environment.home = platform::userHomeFolder();
    environment.systemRoot = "/";
    auto temporary = platform::envNonEmpty("TMPDIR");
    // A relative TMPDIR is passed over for /tmp, since the paths here must be absolute. front()
    // relies on envNonEmpty never handing out an empty string.
    environment.userTemporaryDirectory = temporary && temporary->front() == '/' ? standardizedPath(*temporary) : "/tmp";
    // Must be set before the scratch folder below, which is built from its cacheHome.
    environment.linuxPlaces =
        LinuxPlaces{standardizedPath(platform::xdgConfigHome()), standardizedPath(platform::xdgCacheHome()),
                    standardizedPath(platform::xdgDataHome())};
    // Not in the shared temporary folder: another user could make or link it first, and the
    // copies of cookie and history databases must stay private.
    environment.scratchDirectory = joinPath(environment.linuxPlaces->cacheHome, "VuzavoVuzeraz/DaziruPrivacy");
    environment.userID = ::getuid();
    return environment;
}

std::string PrivacyEnvironment::logicalURL(const std::string& path) const {
    std::string root = standardizedPath(systemRoot);
    if (root == "/") return path;
    std::string cleanHome = standardizedPath(home);
    std::array<std::pair<std::string, std::string>, 2> mappings = {
        std::pair{root, std::string()}, std::pair{cleanHome, "/Users/" + lastPathComponent(cleanHome)}};
    // The longer prefix goes first because a fixture home may lie inside the fixture root. With
    // root "/tmp/fx" and home "/tmp/fx/home/ann", "/tmp/fx/home/ann/Library" must become
    // "/Users/ann/Library"; tried first, the root would make it "/home/ann/Library".
    std::stable_sort(mappings.begin(), mappings.end(),
                     [](const auto& a, const auto& b) { return a.first.size() > b.first.size(); });
    std::string clean = standardizedPath(path);
    for (const auto& [prefix, replacement] : mappings) {
        // The slash keeps the match on whole components, so "/tmp/fx2/a" is not taken to lie under
        // "/tmp/fx".
        std::string withSlash = prefix == "/" ? prefix : prefix + "/";
        if (clean.size() > withSlash.size() && clean.compare(0, withSlash.size(), withSlash) == 0) {
            return replacement + clean.substr(prefix == "/" ? 0 : prefix.size());
        }
    }
    // A path under neither prefix is returned as it was given, not in its standardised form.
    return path;
}

std::string joinPath(const std::string& folder, const std::string& relative) {
    // An empty relative part returns the folder untouched, trailing slashes included.
    if (relative.empty()) return folder;
    std::string_view rest = relative;
    while (!rest.empty() && rest.front() == '/') rest.remove_prefix(1);
    return platform::withoutTrailingSlashes(platform::joinPath(platform::trimmedTrailingSlashes(folder), rest));
}

std::string standardizedPath(const std::string& path) { return platform::lexicallyNormal(path); }

std::string lastPathComponent(const std::string& path) { return std::string(platform::lastPathComponent(path)); }

// Standardises first, so that a trailing slash or a ".." is not mistaken for the last component.
std::string parentPath(const std::string& path) { return platform::parentPath(standardizedPath(path)); }

bool isInside(const std::string& path, const std::string& root) { return platform::isSameOrInside(path, root); }

AccessState LiveAccessProbe::access(const std::string& path) const {
    struct stat own {};
    // lstat looks at the item itself, so a link whose target is gone is not reported as missing.
    if (::lstat(path.c_str(), &own) != 0) return AccessState::missing;
    struct stat target {};
    if (::stat(path.c_str(), &target) == 0 && S_ISDIR(target.st_mode)) {
        DIR* folder = platform::openFolderLeavingAccessTime(path);
        if (!folder) return AccessState::denied;
        // readdir returns null both at the end of a folder and on an error, and only errno tells
        // them apart. It is cleared first so that an empty folder counts as readable, and saved
        // before closedir, which may change it.
        errno = 0;
        (void)::readdir(folder);
        int error = errno;
        ::closedir(folder);
        return error == EPERM || error == EACCES ? AccessState::denied : AccessState::readable;
    }
    // Non-blocking, so that a named pipe does not hold the probe.
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    // A failed open counts as denied whatever the reason. A dangling link ends here as well.
    if (fd < 0) return AccessState::denied;
    ::close(fd);
    return AccessState::readable;
}

LiveRunningApplicationProbe::LiveRunningApplicationProbe(PrivacyEnvironment environment)
    : environment_(std::move(environment)) {}

std::optional<std::string> LiveRunningApplicationProbe::bundleIdentifierOfExecutable(const std::string& path) {
    std::string name = lastPathComponent(path);
    constexpr std::string_view deleted = " (deleted)"; // the binary was replaced by an update
    // The name must be longer than the suffix, so something is left after the cut: "firefox
    // (deleted)" becomes "firefox".
    if (name.size() > deleted.size() && name.compare(name.size() - deleted.size(), deleted.size(), deleted) == 0) {
        name.resize(name.size() - deleted.size());
    }
    auto first = [](Browser browser) { return std::string(bundleIdentifiers(browser).front()); };
    if (name == "firefox" || name == "firefox-esr" || name == "firefox-bin") return first(Browser::firefox);
    // The stable and the beta program are both called "chrome", so the folder decides:
    // "/opt/google/chrome-beta/chrome" is the beta.
    if (name == "chrome") {
        return path.find("chrome-beta") != std::string::npos ? first(Browser::chromeBeta) : first(Browser::chrome);
    }
    if (name == "chromium" || name == "chromium-browser") return first(Browser::chromium);
    if (name == "brave") return first(Browser::brave);
    if (name == "msedge") return first(Browser::edge);
    if (name == "vivaldi-bin") return first(Browser::vivaldi);
    if (name == "opera") return first(Browser::opera);
    return std::nullopt;
}

bool LiveRunningApplicationProbe::chromiumLockIsLive(const std::string& target, const std::string& hostName) {
    // The last dash is the separator, as host names may hold dashes too: "my-host-1234" is process
    // 1234 on "my-host". With another host the number says nothing about the processes here.
    auto dash = target.rfind('-');
    if (dash == std::string::npos || target.substr(0, dash) != hostName) return false;
    auto pid = parsePid(std::string_view(target).substr(dash + 1));
    return pid && processIsAlive(*pid);
}

bool LiveRunningApplicationProbe::firefoxLockIsLive(const std::string& target) {
    auto plus = target.rfind(":+");
    if (plus == std::string::npos) return false;
    // Skips both characters of ":+", since parsePid refuses a leading plus. The address before
    // them is not compared.
    auto pid = parsePid(std::string_view(target).substr(plus + 2));
    return pid && processIsAlive(*pid);
}

bool LiveRunningApplicationProbe::firefoxParentLockIsHeld(const std::string& profileDirectory) {
    int fd = ::open(joinPath(profileDirectory, ".parentlock").c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return false;
    struct flock lock {};
    // Asks whether a write lock could be placed, which a read lock or a write lock of another
    // process would prevent; nothing is locked by asking. Start and length stay zero, which covers
    // the whole file. F_GETLK does not report the calling process's own locks.
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    bool held = ::fcntl(fd, F_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
    ::close(fd);
    return held;
}

std::set<std::string> LiveRunningApplicationProbe::runningBundleIdentifiers() const {
    std::set<std::string> running;
    uid_t user = ::getuid();
    if (DIR* proc = ::opendir("/proc")) {
        while (const dirent* entry = ::readdir(proc)) {
            // Only the numeric names under /proc are processes.
            if (!parsePid(entry->d_name)) continue;
            std::string folder = std::string("/proc/") + entry->d_name;
            struct stat info {};
            // A process may end between the listing and this call; it is then skipped like one of
            // another user.
            if (::stat(folder.c_str(), &info) != 0 || info.st_uid != user) continue;
            std::string executable = readLink(folder + "/exe");
            if (executable.empty()) continue;
            if (auto identifier = bundleIdentifierOfExecutable(executable)) running.insert(*identifier);
        }
        ::closedir(proc);
    }
    if (!environment_.linuxPlaces) return running;
    // Zero-filled with one byte held back, so the name is terminated even if it was cut short.
    std::array<char, 256> host{};
    if (::gethostname(host.data(), host.size() - 1) != 0) host[0] = 0;
    for (Browser browser : kAllBrowsers) {
        auto dataPath = linuxDataPath(browser);
        if (engine(browser) != BrowserEngine::chromium || !dataPath) continue;
        // This lock lies in the data folder above the profiles, so one look per browser is enough.
        std::string lock =
            joinPath(joinPath(environment_.linuxPlaces->configHome, std::string(*dataPath)), "SingletonLock");
        if (chromiumLockIsLive(readLink(lock), host.data()))
            running.insert(std::string(bundleIdentifiers(browser).front()));
    }
    LiveAccessProbe access;
    if (auto firefox = BrowserLocator(environment_, access).profiles(Browser::firefox)) {
        for (const BrowserProfile& profile : firefox->profiles) {
            // Firefox locks each profile separately, so all of them are tried and either sign is
            // enough. Repeated inserts change nothing in a set.
            if (firefoxLockIsLive(readLink(joinPath(profile.directory, "lock"))) ||
                firefoxParentLockIsHeld(profile.directory)) {
                running.insert(std::string(bundleIdentifiers(Browser::firefox).front()));
            }
        }
    }
    return running;
}

} // namespace daziru::privacy
