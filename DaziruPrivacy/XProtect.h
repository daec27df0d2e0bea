#pragma once

#include <chrono>
#include <optional>
#include <string>

namespace daziru::privacy {

// The version and date of the system's built-in malware signatures, read from the XProtect
// bundle under a system root. Linux has no such bundle, so live reads give nothing.
struct XProtectStatus {
    std::string version;
    std::optional<std::chrono::system_clock::time_point> lastUpdated;
    std::string bundleURL;
    bool operator==(const XProtectStatus&) const = default;

    static std::optional<XProtectStatus> read(const std::string& systemRoot);
};

} // namespace daziru::privacy
