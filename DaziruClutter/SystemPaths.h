#pragma once

#include <span>
#include <string>
#include <string_view>

namespace daziru::clutter {

// Which paths belong to the operating system, per platform.
struct SystemPathTable {
    std::span<const std::string_view> systemPrefixes;
    // Paths below a prefix that are still the user's (checked first).
    std::span<const std::string_view> systemExceptions;
    // Folders a scan of "/" never enters (pseudo file systems, second views of the same data).
    std::span<const std::string_view> rootScanExclusions;
    // A volume whose folders a scan of "/" enters although it is mounted separately; empty for none.
    std::string_view rootDataVolume;
};

struct SystemPaths {
    static const SystemPathTable& macOSTable();
    static const SystemPathTable& linuxTable();
    // The table of the platform this runs on.
    static const SystemPathTable& current();

    static std::span<const std::string_view> systemPrefixes() { return current().systemPrefixes; }
    static std::span<const std::string_view> systemExceptions() { return current().systemExceptions; }

    // Plain case-sensitive comparison on the text given; callers pass normalized paths.
    static bool isSystemPath(std::string_view path) { return isSystemPath(path, current()); }
    static bool isSystemPath(std::string_view path, const SystemPathTable& table);

    // The path equals the root or lies below it; a mere textual prefix does not count.
    static bool isSameOrInside(std::string_view path, std::string_view root);

    // Some component ends in ".photoslibrary", whatever its case; the library itself counts.
    static bool isInsidePhotosLibrary(std::string_view path);
};

// Lexical normalization every path comparison of the engine goes through: "/" plus the pieces
// left after dropping empty pieces and ".", and letting ".." remove the piece before it. A
// relative path is read as if it began at "/". No file system access.
std::string normalizePath(std::string_view path);

} // namespace daziru::clutter
