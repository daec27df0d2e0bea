/*
 * Builds the sets of folders to search for three settings: the running system, a fixture tree
 * below a home, and Linux. Each builder starts from an empty set and fills only the fields its
 * setting needs, leaving the others at their defaults. The macOS-style paths are put together
 * without checking that they exist.
 */
#include "DaziruUninstall/SearchRoots.h"

#include "DaziruPlatform/Environment.h"
#include "DaziruPlatform/Paths.h"

#include <unistd.h>

#include <optional>

namespace daziru::uninstall {

namespace {

// The C library's names of the per-user temporary and cache folders on systems that have them.
constexpr int kUserTemporaryFolderName = 65537;
constexpr int kUserCacheFolderName = 65538;

using daziru::platform::joinPath;
using daziru::platform::withoutTrailingSlashes;

// A folder the C library names, or nothing when it has no such name (as on Linux).
std::optional<std::string> confstrFolder(int name) {
    // The first call only asks for the size, which counts the terminating NUL; zero means the name
    // is unknown. For "/a/b/" it gives 6, the cut at the NUL leaves 5 characters, and dropping the
    // slash gives "/a/b".
    const std::size_t needed = confstr(name, nullptr, 0);
    if (needed == 0) return std::nullopt;
    std::string buffer(needed, '\0');
    if (confstr(name, buffer.data(), buffer.size()) == 0) return std::nullopt;
    buffer.resize(buffer.find('\0') == std::string::npos ? buffer.size() : buffer.find('\0'));
    if (buffer.empty()) return std::nullopt;
    return withoutTrailingSlashes(buffer);
}

} // namespace

SearchRoots SearchRoots::live(const std::string& home) {
    SearchRoots roots;
    roots.applicationDirectories = {"/Applications", "/Applications/Utilities", joinPath(home, "Applications")};
    roots.userLibrary = joinPath(home, "Library");
    roots.localLibrary = "/Library";
    roots.systemRoots = {"/System"};
    // A name without a folder adds nothing, so the list may stay empty.
    for (int name : {kUserCacheFolderName, kUserTemporaryFolderName}) {
        if (auto folder = confstrFolder(name)) roots.darwinUserDirectories.push_back(*folder);
    }
    roots.packageReceiptsDirectory = "/var/db/receipts";
    return roots;
}

SearchRoots SearchRoots::live() { return live(platform::userHomeFolder()); }

// Every path lies below the given home, and the per-user temporary and cache folders are left out,
// since confstr would name the real machine's.
SearchRoots SearchRoots::fixture(const std::string& home) {
    const std::string system = joinPath(home, ".daziru-fixture/system");
    SearchRoots roots;
    roots.applicationDirectories = {joinPath(home, "Applications"), joinPath(system, "System/Applications")};
    roots.userLibrary = joinPath(home, "Library");
    roots.localLibrary = joinPath(system, "Library");
    roots.systemRoots = {joinPath(system, "System")};
    roots.packageReceiptsDirectory = joinPath(system, "receipts");
    return roots;
}

SearchRoots SearchRoots::forLinux(const std::string& home, const std::string& system) {
    SearchRoots roots;
    roots.linuxPlaces = LinuxPlaces::of(home, system);
    return roots;
}

} // namespace daziru::uninstall
