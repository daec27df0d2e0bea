#pragma once

#include "DaziruPlatform/Expected.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace daziru::clutter {

// Tells which application a zip archive carries without unpacking it: reads the end record and
// the central directory, finds the first application bundle and inflates at most its Info.plist.
struct ZipAppInspector {
    struct AppInfo {
        std::string name;                            // the bundle's name without ".app"
        std::optional<std::string> bundleIdentifier; // from its Info.plist, when that could be read
        bool operator==(const AppInfo&) const = default;
    };

    enum class ErrorKind {
        unreadable,        // cannot be opened or read, or is no regular file
        notZip,            // too short, or no end-of-central-directory record
        zip64,             // needs the 64-bit extension, which is not read
        directoryTooLarge, // the central directory is at least maximumDirectorySize
        corrupt,           // offsets or lengths point outside the archive
        noApplication,     // a readable archive without an application bundle
    };

    struct Error {
        ErrorKind kind = ErrorKind::corrupt;
        std::string message;
        bool operator==(const Error&) const = default;
    };

    // The archive is never read whole: the tail that can hold the end record and its comment,
    // a directory below 64 MiB, and one Info.plist of at most 1 MiB either way.
    static constexpr std::int64_t kEndRecordSize = 22;
    static constexpr std::int64_t kMaximumTailSize = kEndRecordSize + 65'535;
    static constexpr std::int64_t kMaximumDirectorySize = 64LL * 1024 * 1024;
    static constexpr std::int64_t kMaximumInfoSize = 1024 * 1024;

    // The application in the archive, or why there is none. An Info.plist that cannot be read
    // (too large, encrypted, another method, broken data, not a dictionary) leaves the name
    // without an identifier rather than failing.
    static platform::Expected<AppInfo, Error> inspect(const std::string& zipPath);
    // The same without the reason.
    static std::optional<AppInfo> app(const std::string& zipPath);
};

std::string_view rawValue(ZipAppInspector::ErrorKind kind);

} // namespace daziru::clutter
