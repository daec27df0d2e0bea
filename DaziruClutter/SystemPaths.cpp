/*
 * Decides from the text of a path alone whether it belongs to the operating system, lies inside a
 * photo library, or equals or sits below a given root. The system check walks a constant table
 * chosen per platform, exceptions before prefixes, so a folder such as /usr/local stays the user's
 * although /usr is listed. Comparisons are on exact spelling, so a path has to go through
 * normalizePath first or a stray "//" or ".." can change the answer.
 */
#include "DaziruClutter/SystemPaths.h"

#include "DaziruPlatform/Paths.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <vector>

namespace daziru::clutter {

namespace {

using namespace std::string_view_literals;

// Matching is by spelling: "/var/folders/x" falls under "/var", while "/private/var/folders/x"
// matches no entry, because only some folders of /private/var are listed.
constexpr std::array kMacPrefixes = {
    "/System"sv,
    "/bin"sv,
    "/sbin"sv,
    "/usr"sv,
    "/Library"sv,
    "/private/etc"sv,
    "/private/var/db"sv,
    "/private/var/root"sv,
    "/private/var/vm"sv,
    "/private/var/log"sv,
    "/private/var/protected"sv,
    "/etc"sv,
    "/var"sv,
    "/dev"sv,
    "/cores"sv,
    "/Network"sv,
    "/net"sv,
    "/home"sv,
};
constexpr std::array kMacExceptions = {"/usr/local"sv};
constexpr std::array kMacRootExclusions = {
    "/System/Volumes/Data"sv,
    "/net"sv,
    "/home"sv,
    "/Network/Servers"sv,
};

// On Linux "/home", "/media" and "/mnt" hold user data and are never system paths.
constexpr std::array kLinuxPrefixes = {
    "/bin"sv, "/sbin"sv, "/usr"sv, "/lib"sv,  "/lib32"sv, "/lib64"sv, "/libx32"sv, "/boot"sv,
    "/etc"sv, "/var"sv,  "/dev"sv, "/proc"sv, "/sys"sv,   "/run"sv,   "/snap"sv,
};
constexpr std::array kLinuxExceptions = {"/usr/local"sv};
constexpr std::array kLinuxRootExclusions = {"/proc"sv, "/sys"sv, "/dev"sv, "/run"sv};

// The tables hold spans over the arrays above, not copies, so those arrays must keep static
// storage. "/System/Volumes/Data" is both excluded and named as data volume: its folders also
// appear under "/", and entering it as well would meet the same files twice.
const SystemPathTable kMacTable{kMacPrefixes, kMacExceptions, kMacRootExclusions, "/System/Volumes/Data"};
const SystemPathTable kLinuxTable{kLinuxPrefixes, kLinuxExceptions, kLinuxRootExclusions, {}};

bool startsAsChild(std::string_view path, std::string_view root) {
    return daziru::platform::isStrictlyInside(path, root);
}

} // namespace

const SystemPathTable& SystemPaths::macOSTable() { return kMacTable; }
const SystemPathTable& SystemPaths::linuxTable() { return kLinuxTable; }

// Any platform other than Apple's gets the Linux table.
const SystemPathTable& SystemPaths::current() {
#if defined(__APPLE__)
    return kMacTable;
#else
    return kLinuxTable;
#endif
}

// With the Linux table "/usr/local/bin" stops at the exception and gives false, "/usr/lib" reaches
// the prefix "/usr" and gives true, and "/home/a" matches nothing.
bool SystemPaths::isSystemPath(std::string_view path, const SystemPathTable& table) {
    for (std::string_view exception : table.systemExceptions) {
        if (path == exception || startsAsChild(path, exception)) return false;
    }
    for (std::string_view prefix : table.systemPrefixes) {
        if (path == prefix || startsAsChild(path, prefix)) return true;
    }
    return false;
}

bool SystemPaths::isSameOrInside(std::string_view path, std::string_view root) {
    return path == root || daziru::platform::isSameOrInside(path, root);
}

bool SystemPaths::isInsidePhotosLibrary(std::string_view path) {
    constexpr std::string_view suffix = ".photoslibrary";
    std::size_t start = 0;
    // The bound is inclusive so that an empty last piece is still a valid substr; after the last
    // piece start becomes size + 1 and the loop ends.
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        std::string_view piece = path.substr(start, end - start);
        if (piece.size() >= suffix.size()) {
            std::string_view tail = piece.substr(piece.size() - suffix.size());
            // Only the path's side is lowercased, so suffix itself must stay lowercase. The cast
            // matters because tolower is undefined for negative char values, which UTF-8 bytes can
            // be.
            bool matches = std::equal(tail.begin(), tail.end(), suffix.begin(),
                                      [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
            if (matches) return true;
        }
        start = end + 1;
    }
    return false;
}

std::string normalizePath(std::string_view path) {
    // The kept pieces are views into path and are copied only when joined. "/a/./b/../c//" keeps a
    // and b, drops b at "..", then keeps c, giving "/a/c".
    std::vector<std::string_view> kept;
    std::size_t start = 0;
    while (start < path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        std::string_view piece = path.substr(start, end - start);
        if (piece.empty() || piece == ".") {
        } else if (piece == "..") {
            // A ".." with nothing before it is dropped, so the result can't climb above "/".
            if (!kept.empty()) kept.pop_back();
        } else {
            kept.push_back(piece);
        }
        start = end + 1;
    }
    if (kept.empty()) return "/";
    std::string result;
    // The extra byte is for the leading slash a relative path gains: "a/b" becomes "/a/b".
    result.reserve(path.size() + 1);
    for (std::string_view piece : kept) {
        result += '/';
        result += piece;
    }
    return result;
}

} // namespace daziru::clutter
