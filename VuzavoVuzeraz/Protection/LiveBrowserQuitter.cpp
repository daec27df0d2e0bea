/*
 * Finds the processes of the requested browsers and asks them to end. browserProcesses merges two
 * sources, the executables seen in /proc and the owners of profile locks, into one set of pids.
 * quit turns each pid into a process descriptor, checks the owner, signals through the descriptor
 * and keeps it. A repeating task on the main scheduler then polls the kept descriptors until all
 * have ended or the waits are used up. The shared Instances owns them and closes them when its
 * last holder goes.
 */
#include "VuzavoVuzeraz/Protection/LiveBrowserQuitter.h"

#include "DaziruPrivacy/BrowserLocator.h"
#include "DaziruPrivacy/Models.h"
#include "VuzavoVuzeraz/Shell/Scheduler.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <memory>
#include <set>

namespace vuzavo {

using namespace daziru::privacy;

namespace {

constexpr double waitInterval = 0.25;
// With the interval above this gives 40 × 0.25 = 10 seconds before quit reports failure.
constexpr int maximumWaits = 40;

// The whole text must be a positive number: "1234" passes, while "self", "12a", an empty text,
// "0", "-5" and a number too large for pid_t give nothing. This is also what filters the
// non-process entries out of /proc.
std::optional<pid_t> parsePid(std::string_view text) {
    pid_t pid = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), pid);
    if (error != std::errc() || end != text.data() + text.size() || pid <= 0) return std::nullopt;
    return pid;
}

// readlink writes no terminator, so the returned length sets the end of the string. A missing or
// unreadable link gives an empty string, and a target over 4095 bytes is cut.
std::string readLink(const std::string& path) {
    std::array<char, 4096> buffer{};
    ssize_t length = ::readlink(path.c_str(), buffer.data(), buffer.size() - 1);
    if (length <= 0) return {};
    return std::string(buffer.data(), static_cast<std::size_t>(length));
}

// The executable's bundle identifier when the process belongs to this user.
std::optional<std::string> identifierOf(pid_t pid) {
    std::string folder = "/proc/" + std::to_string(pid);
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0 || info.st_uid != ::getuid()) return std::nullopt;
    std::string executable = readLink(folder + "/exe");
    constexpr std::string_view deleted = " (deleted)";
    // Linux adds this suffix to the exe link once the file has been removed, as when an update
    // replaces a running browser. Without the cut, "/opt/b/browser (deleted)" would not be matched
    // by its path.
    if (executable.size() > deleted.size() && executable.ends_with(deleted))
        executable.resize(executable.size() - deleted.size());
    if (executable.empty()) return std::nullopt;
    return LiveRunningApplicationProbe::bundleIdentifierOfExecutable(executable);
}

// The pid after the last '-' (Chromium "host-1234") or '+' (Firefox "127.0.1.1:+1234").
std::optional<pid_t> lockPid(const std::string& target, char separator) {
    // The search runs from the end because a host name may contain the separator too:
    // "my-host-1234" with '-' gives 1234.
    auto at = target.rfind(separator);
    if (at == std::string::npos) return std::nullopt;
    return parsePid(std::string_view(target).substr(at + 1));
}

// The process holding an fcntl lock on the file, as this process sees it.
std::optional<pid_t> lockHolder(const std::string& path) {
    // There is no O_CREAT, so a missing lock file means no holder and is not created by the
    // question. O_NOFOLLOW refuses a link in its place.
    int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return std::nullopt;
    // Start and length stay zero, which covers the whole file. Asking about a write lock finds
    // readers as well as writers, and F_GETLK only asks, it takes no lock.
    struct flock probe {};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    std::optional<pid_t> holder;
    // F_UNLCK means that nobody is in the way. A lock can also be reported without a usable pid,
    // such as -1 for an open file description lock, so only positive values count.
    if (::fcntl(fd, F_GETLK, &probe) == 0 && probe.l_type != F_UNLCK && probe.l_pid > 0) holder = probe.l_pid;
    ::close(fd);
    return holder;
}

// The zero timeout makes this a check that does not wait. A failing poll is negative and counts as
// not ended.
bool hasEnded(int pidfd) {
    struct pollfd entry {
        pidfd, POLLIN, 0
    };
    return ::poll(&entry, 1, 0) > 0; // a process descriptor reads as ready once the process ended
}

// Owns its descriptors and closes them on destruction, so it is shared by pointer; a copy would
// close the same numbers twice.
struct Instances {
    std::vector<int> descriptors;
    ~Instances() {
        for (int fd : descriptors) ::close(fd);
    }
    bool allEnded() const {
        return std::all_of(descriptors.begin(), descriptors.end(), [](int fd) { return hasEnded(fd); });
    }
};

} // namespace

LiveBrowserQuitter::LiveBrowserQuitter(Finder finder) : finder_(std::move(finder)) {
    if (!finder_) {
        finder_ = [](const std::vector<std::string>& identifiers) {
            return browserProcesses(identifiers, PrivacyEnvironment::live());
        };
    }
}

std::vector<pid_t> LiveBrowserQuitter::browserProcesses(const std::vector<std::string>& bundleIdentifiers,
                                                        const PrivacyEnvironment& environment) {
    std::set<std::string> wanted(bundleIdentifiers.begin(), bundleIdentifiers.end());
    // A set, because the /proc walk and one or more locks can all name the same process, which
    // should be signalled once.
    std::set<pid_t> found;
    if (DIR* proc = ::opendir("/proc")) {
        while (const dirent* entry = ::readdir(proc)) {
            auto pid = parsePid(entry->d_name);
            if (!pid) continue;
            if (auto identifier = identifierOf(*pid); identifier && wanted.count(*identifier)) found.insert(*pid);
        }
        ::closedir(proc);
    }
    // Lock holders: a browser whose process we could not map still holds its profile lock.
    if (environment.linuxPlaces) {
        // The zeroed array and the size less one keep the name terminated even if it is cut; on
        // failure it becomes an empty string.
        std::array<char, 256> host{};
        if (::gethostname(host.data(), host.size() - 1) != 0) host[0] = 0;
        LiveAccessProbe access;
        BrowserLocator locator(environment, access);
        for (Browser browser : kAllBrowsers) {
            bool asked = false;
            for (std::string_view identifier : daziru::privacy::bundleIdentifiers(browser))
                asked |= wanted.count(std::string(identifier)) > 0;
            if (!asked) continue;
            if (engine(browser) == BrowserEngine::chromium) {
                auto dataPath = linuxDataPath(browser);
                if (!dataPath) continue;
                std::string target = readLink(
                    joinPath(joinPath(environment.linuxPlaces->configHome, std::string(*dataPath)), "SingletonLock"));
                // A lock left behind by a crash can name a pid that now belongs to another
                // program, so the pid is read only from a lock that passes this check.
                if (LiveRunningApplicationProbe::chromiumLockIsLive(target, host.data())) {
                    if (auto pid = lockPid(target, '-')) found.insert(*pid);
                }
            } else if (browser == Browser::firefox) {
                auto located = locator.profiles(Browser::firefox);
                if (!located) continue;
                // Firefox locks each profile separately, whereas the Chromium lock above is one
                // for the whole data folder.
                for (const BrowserProfile& profile : located->profiles) {
                    std::string target = readLink(joinPath(profile.directory, "lock"));
                    if (LiveRunningApplicationProbe::firefoxLockIsLive(target)) {
                        if (auto pid = lockPid(target, '+')) found.insert(*pid);
                    }
                    // Asked whatever the link said, so either of the two locks is enough to find
                    // the process.
                    if (auto pid = lockHolder(joinPath(profile.directory, ".parentlock"))) found.insert(*pid);
                }
            }
        }
    }
    return {found.begin(), found.end()};
}

void LiveBrowserQuitter::quit(std::vector<std::string> bundleIdentifiers, std::function<void(bool)> done) {
    auto instances = std::make_shared<Instances>();
    for (pid_t pid : finder_(bundleIdentifiers)) {
        int fd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
        if (fd < 0) continue; // already gone
        // Only a process that still belongs to this user gets the signal; the descriptor pins the
        // process, so what was checked is what is signalled.
        struct stat info {};
        std::string folder = "/proc/" + std::to_string(pid);
        if (::stat(folder.c_str(), &info) != 0 || info.st_uid != ::getuid()) {
            ::close(fd);
            continue;
        }
        if (::syscall(SYS_pidfd_send_signal, fd, SIGTERM, nullptr, 0) != 0) {
            ::close(fd);
            continue;
        }
        instances->descriptors.push_back(fd);
    }
    // Also true when there is nothing to wait for. In that case done runs before quit returns, so
    // callers must be ready for an immediate answer.
    if (instances->allEnded()) {
        done(true);
        return;
    }
    // The callback is not mutable, so the count it raises lives behind a pointer.
    auto waits = std::make_shared<int>(0);
    Scheduler::main().every(waitInterval, [instances, waits, done = std::move(done)] {
        ++*waits;
        bool ended = instances->allEnded();
        // The state is polled before the limit is tested, so browsers that end just before the
        // 40th check still give true.
        if (ended || *waits >= maximumWaits) {
            done(ended);
            return false;
        }
        return true;
    });
}

} // namespace vuzavo
