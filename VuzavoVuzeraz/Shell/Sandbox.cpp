/*
 * Decides once per process whether the home is the real one or a fixture folder, and holds
 * fixture-mode writes to that folder. Every query goes through one locked state that is filled on
 * first use. The guards resolve links and then compare paths, ending the process on a breach, and
 * do nothing in live mode. The move to the fixture Trash works on open folder descriptors instead
 * and reports refusals as exceptions; it goes either to the platform's Trash (Linux layout) or to
 * a ".Trash" folder filled here.
 */
#include "VuzavoVuzeraz/Shell/Sandbox.h"

#include "DaziruPlatform/Environment.h"
#include "DaziruPlatform/Log.h"
#include "DaziruPlatform/OutsideFile.h"
#include "DaziruPlatform/Paths.h"
#include "DaziruPlatform/PinnedFolder.h"
#include "DaziruPlatform/Trash.h"
#include "DaziruPlatform/WriteFence.h"
#include "VuzavoVuzeraz/Shell/FixtureTrashRefusal.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <mutex>

namespace vuzavo {

namespace fs = std::filesystem;
using daziru::platform::envValue;
using daziru::platform::fatalError;
using daziru::platform::logLine;

namespace {

// The fields are filled and cleared with the mutex held. The accessors hand out references to them
// that outlive the lock, so the object must stay at one address.
struct Homes {
    std::mutex mutex;
    bool resolved = false;
    std::optional<std::string> fixtureHome;
    bool linuxLayout = false;
    std::string home;
};

Homes& homes() {
    // Never deleted, so the references stay valid even while static objects are being destroyed at
    // exit.
    static auto* state = new Homes;
    return *state;
}

// Absent when any part of the path is missing or a link dangles, since realpath needs the whole
// path to exist. The guards treat that as a refusal.
std::optional<std::string> resolve(const std::string& path) {
    char buffer[PATH_MAX];
    if (!::realpath(path.c_str(), buffer)) return std::nullopt;
    return std::string(buffer);
}

bool isFolder(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Uses lstat, so a dangling link counts as existing; guardCreate depends on that.
bool existsNoFollow(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

// An empty HOME counts as unset. The account's entry comes next, and "/" is the last resort, so
// the result is never empty.
std::string realHome() {
    if (auto home = envValue("HOME"); home && !home->empty()) return *home;
    if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_dir) return entry->pw_dir;
    return "/";
}

std::string absolute(std::string_view path) {
    if (!path.empty() && path.front() == '/') return std::string(path);
    std::error_code error;
    return (fs::current_path(error) / std::string(path)).string();
}

// A DAZIRU_HOME that names no folder is the caller's mistake, not a fault of the program: one
// line with the value as set and the path it came to (a relative value counts from the working
// folder), then exit status 2 without a core dump.
[[noreturn]] void refuseFixtureHome(const std::string& raw, const std::optional<std::string>& resolved) {
    std::string path = daziru::platform::withoutTrailingSlashes(
        resolved ? *resolved : fs::path(absolute(raw)).lexically_normal().string());
    logLine("fatal", "DAZIRU_HOME does not point to an existing folder: " + raw + " (resolved to " + path + ")");
    // Skips exit handlers and static destructors, which matters because the caller still holds the
    // homes mutex.
    std::_Exit(2);
}

// The layout marker: ".daziru-fixture/layout" holding the word "linux" (surrounding white space
// and case aside). Anything else, or no file, keeps the macOS layout.
bool marksLinuxLayout(const std::string& home) {
    // The marker needs only a few bytes, hence the small limit. An unreadable file counts as no
    // marker.
    auto contents = daziru::platform::readOutsideFile(home + "/.daziru-fixture/layout", 256);
    if (!contents) return false;
    std::string word;
    for (char c : *contents) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r') continue;
        // Lower-cases ASCII letters only, so "Linux" followed by a newline compares as "linux".
        word.push_back(c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c);
    }
    return word == "linux";
}

// The caller must hold the state's mutex. The resolved flag is set last, after every field has its
// value.
void resolveHomes(Homes& state) {
    if (state.resolved) return;
    auto raw = envValue("DAZIRU_HOME");
    if (raw && !raw->empty()) {
        auto resolved = resolve(*raw);
        // "/" is refused because every path lies inside it, which would leave the guards nothing
        // to refuse.
        if (!resolved || *resolved == "/" || !isFolder(*resolved)) refuseFixtureHome(*raw, resolved);
        state.fixtureHome = resolved;
        state.home = *resolved;
        state.linuxLayout = marksLinuxLayout(*resolved);
        logLine("sandbox", "fixture home " + *resolved + (state.linuxLayout ? " (Linux layout)" : ""));
        if (state.linuxLayout) {
            // Both settings reach beyond this class into the platform layer; forgetHomes must lift
            // them again under the same condition.
            daziru::platform::setHomeOverride(*resolved);
            daziru::platform::fenceWritesTo(*resolved);
        }
    } else {
        state.fixtureHome.reset();
        state.home = realHome();
        state.home = daziru::platform::withoutTrailingSlashes(state.home);
    }
    state.resolved = true;
}

// A breach of a guard is a programming error, so it ends the process rather than throwing
// something a caller could swallow.
[[noreturn]] void violation(std::string_view guard, std::string_view path) {
    fatalError(std::string("sandbox: ") + std::string(guard) +
               " refused outside the fixture home: " + std::string(path));
}

// A guarded path must name an item: not empty, not "/", and not ending in "." or "..", which
// would let the fixture home itself (or its parent) pass.
void requireNamedItem(std::string_view guard, std::string_view path) {
    auto name = daziru::platform::lastPathComponent(path);
    if (path.empty() || name.empty() || name == "." || name == "..") violation(guard, path);
}

} // namespace

const std::optional<std::string>& Sandbox::fixtureHome() {
    Homes& state = homes();
    std::lock_guard lock(state.mutex);
    resolveHomes(state);
    return state.fixtureHome;
}

bool Sandbox::isLinuxLayout() {
    Homes& state = homes();
    std::lock_guard lock(state.mutex);
    resolveHomes(state);
    return state.linuxLayout;
}

const std::string& Sandbox::home() {
    Homes& state = homes();
    std::lock_guard lock(state.mutex);
    resolveHomes(state);
    return state.home;
}

std::string Sandbox::homePath(std::string_view relative) {
    std::string result = home();
    // With "/" as home, adding a slash would give "//x". Leading slashes of the relative part are
    // dropped below, so "/a" and "a" give the same path.
    if (result != "/") result.push_back('/');
    while (!relative.empty() && relative.front() == '/') relative.remove_prefix(1);
    result.append(relative);
    return result;
}

// Compares text only and follows no links, so the guards resolve their paths before calling it.
bool Sandbox::isInside(std::string_view path, std::string_view folder) {
    return daziru::platform::isSameOrInside(path, folder);
}

void Sandbox::guardWrite(std::string_view path) {
    const auto& fixture = fixtureHome();
    if (!fixture) return;
    requireNamedItem("write", path);
    // Only the parent is resolved. Resolving the item would judge a link by its target, although
    // moving or removing acts on the link itself.
    auto parent = resolve(daziru::platform::parentPath(path));
    if (!parent || !isInside(*parent, *fixture)) violation("write", path);
}

void Sandbox::guardRewrite(std::string_view path) {
    const auto& fixture = fixtureHome();
    if (!fixture) return;
    requireNamedItem("rewrite", path);
    // Here the item itself is resolved, as writing through a link changes its target. The fixture
    // home is excluded too: it is a folder, not contents to rewrite.
    auto resolved = resolve(std::string(path));
    if (!resolved || *resolved == *fixture || !isInside(*resolved, *fixture)) violation("rewrite", path);
}

void Sandbox::guardCreate(std::string_view path) {
    const auto& fixture = fixtureHome();
    if (!fixture) return;
    requireNamedItem("create", path);
    // Walk up to the nearest entry that exists as itself; a dangling link stops the walk and then
    // fails to resolve, because creating through it would write wherever it points.
    std::string current = fs::path(absolute(path)).lexically_normal().string();
    // With only /fix/a present, /fix/a/b/c walks up through /fix/a/b to /fix/a, and that folder is
    // what gets resolved and compared.
    current = daziru::platform::withoutTrailingSlashes(current);
    while (current != "/" && !existsNoFollow(current)) current = daziru::platform::parentPath(current);
    auto resolved = resolve(current);
    if (!resolved || !isInside(*resolved, *fixture)) violation("create", path);
}

bool Sandbox::admitsFolder(int folder) {
    const auto& fixture = fixtureHome();
    if (!fixture) return true;
    // Asks for the path of the open descriptor, not of a name that could since point elsewhere. A
    // folder whose path cannot be found is refused.
    auto path = daziru::platform::pathOfDescriptor(folder);
    return path && isInside(*path, *fixture);
}

std::string Sandbox::moveToFixtureTrash(std::string_view path) {
    const auto& fixture = fixtureHome();
    if (!fixture) fatalError("sandbox: move to the fixture Trash without a fixture home: " + std::string(path));
    requireNamedItem("write", path);
    auto item = daziru::platform::pinPath(absolute(path));
    if (!item) {
        // An error code of 0 would read as success inside the exception, so a failure without a
        // system error number becomes EINVAL.
        int error = item.error().errorNumber ? item.error().errorNumber : EINVAL;
        throw fs::filesystem_error("cannot move to the fixture Trash", std::string(path),
                                   std::error_code(error, std::generic_category()));
    }
    return moveToFixtureTrash(*item);
}

std::string Sandbox::moveToFixtureTrash(const daziru::platform::PinnedItem& item) {
    namespace platform = daziru::platform;
    const auto& fixture = fixtureHome();
    if (!fixture) fatalError("sandbox: move to the fixture Trash without a fixture home: " + item.path);
    auto fail = [&](std::string_view what, int error) -> std::string {
        throw fs::filesystem_error(std::string(what), item.path, std::error_code(error, std::generic_category()));
    };

    // This branch returns before any ".Trash" folder is made; the freedesktop Trash picks its own
    // place and name.
    if (isLinuxLayout()) {
        // The platform's Trash keeps its own fence at the fixture home.
        if (!admitsFolder(item.parent.get())) {
            logLine("sandbox", "write refused outside the fixture home: " + item.path);
            fail("refused outside the fixture home", EPERM);
        }
        auto moved = platform::moveToTrash(item);
        if (!moved) throw FixtureTrashRefusal(moved.error(), item.path);
        return *moved;
    }

    // The descriptor serves only as the starting point for the two calls below, for which O_PATH
    // is enough.
    platform::FileDescriptor home(::open(fixture->c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!home) fail("cannot open the fixture home", errno);
    // A Trash left by an earlier move is the normal case, so EEXIST is accepted. Whether it really
    // is a folder is settled by the open that follows.
    if (::mkdirat(home.get(), ".Trash", 0700) != 0 && errno != EEXIST) fail("cannot make the fixture Trash", errno);
    // O_NOFOLLOW makes a ".Trash" that is a link fail to open, so items cannot be led to wherever
    // it points.
    platform::FileDescriptor trash(::openat(home.get(), ".Trash", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!trash) {
        throw fs::filesystem_error("fixture Trash is not a folder", *fixture + "/.Trash",
                                   std::make_error_code(std::errc::not_a_directory));
    }
    std::string trashPath = *fixture + "/.Trash";

    // The folder the item is moved out of is the one checked: a link swapped in above it
    // afterwards changes nothing.
    if (!admitsFolder(item.parent.get())) {
        logLine("sandbox", "write refused outside the fixture home: " + item.path);
        fail("refused outside the fixture home", EPERM);
    }
    auto trashIdentity = platform::identityOf(trash.get());
    // Compares identities rather than names, so the Trash is recognised however its path was
    // written.
    if (trashIdentity && item.identity == *trashIdentity) fail("cannot move the fixture Trash into itself", EINVAL);

    // Tries names until one is free: with "notes.txt" and "notes.txt 2" taken, the third turn
    // moves the item to "notes.txt 3". The number goes after the whole name, extension included.
    for (int counter = 1;; ++counter) {
        std::string name = counter == 1 ? item.name : item.name + " " + std::to_string(counter);
        struct stat taken {};
        // A dangling link blocks its name as well.
        if (::fstatat(trash.get(), name.c_str(), &taken, AT_SYMLINK_NOFOLLOW) == 0) continue;
        // Repeated on each turn, right before the move, so that the entry moved is still the one
        // that was pinned. A mismatch without a system error number is reported as ESTALE.
        if (auto checked = platform::recheck(item); !checked) {
            fail("cannot move to the fixture Trash",
                 checked.error().errorNumber ? checked.error().errorNumber : ESTALE);
        }
        int error = 0;
        // RENAME_NOREPLACE makes the kernel refuse a taken name instead of overwriting an item
        // already in the Trash.
        if (::renameat2(item.parent.get(), item.name.c_str(), trash.get(), name.c_str(), RENAME_NOREPLACE) != 0) {
            error = errno;
            // Some file systems and kernels do not support the flag. The plain rename has no such
            // refusal of its own and relies on the name test above.
            if (error == EINVAL || error == ENOSYS) {
                error = ::renameat(item.parent.get(), item.name.c_str(), trash.get(), name.c_str()) == 0 ? 0 : errno;
            }
        }
        // The name was taken between the test and the rename, so the next number is tried.
        if (error == EEXIST) continue;
        if (error == EXDEV) {
            // Another volume: copy, links as links, then remove the source.
            if (int copied = platform::copyItem(item, trash.get(), name)) {
                // The copy can lose the same race for the name and then also moves on to the next
                // number.
                if (copied == EEXIST) continue;
                fail("cannot copy to the fixture Trash", copied);
            }
            // Failing to remove the source is logged but not thrown: the copy already lies in the
            // Trash and its path is returned, so the item then exists in both places.
            if (auto removed = platform::removePermanently(item); !removed) {
                logLine("sandbox", "copied to the fixture Trash but could not remove " + item.path + ": " +
                                       removed.error().message);
            }
        } else if (error) {
            fail("cannot move to the fixture Trash", error);
        }
        return trashPath + "/" + name;
    }
}

bool Sandbox::allowsTestHook(std::string_view what) {
    if (isFixture()) return true;
    logLine("test", std::string(what) + " ignored, it only works together with DAZIRU_HOME");
    return false;
}

// Clears the fields in place, so references handed out earlier see the emptied values and, after
// the next use, the newly resolved ones.
void Sandbox::forgetHomes() {
    Homes& state = homes();
    std::lock_guard lock(state.mutex);
    state.resolved = false;
    // Must run before linuxLayout is cleared below, since the flag records whether the platform
    // settings were made.
    if (state.linuxLayout) {
        daziru::platform::setHomeOverride(std::nullopt);
        daziru::platform::fenceWritesTo(std::nullopt);
    }
    state.linuxLayout = false;
    state.fixtureHome.reset();
    state.home.clear();
}

} // namespace vuzavo
