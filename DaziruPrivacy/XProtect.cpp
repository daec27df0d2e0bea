/*
 * Looks for the malware signature bundle in two fixed places under a system root and keeps the
 * newer of what it finds. Each candidate with a readable property list and a version becomes a
 * status, which ordersBefore ranks against the best so far, by version number first and file date
 * second.
 */
#include "DaziruPrivacy/XProtect.h"

#include "DaziruPlatform/FileTime.h"
#include "DaziruPlatform/PropertyList.h"
#include "DaziruPrivacy/Environment.h"

#include <sys/stat.h>

#include <charconv>

namespace daziru::privacy {

namespace {

// The version as a whole decimal number; anything else (a dotted version) counts 0.
long long versionNumber(const std::string& version) {
    std::string_view text = version;
    // from_chars accepts no leading plus sign, so it is removed first.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    long long value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be consumed: "5287" gives 5287, while "2.1" stops at the dot and gives
    // 0.
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) return 0;
    return value;
}

bool ordersBefore(const XProtectStatus& a, const XProtectStatus& b) {
    long long va = versionNumber(a.version);
    long long vb = versionNumber(b.version);
    if (va != vb) return va < vb;
    // At equal versions a status without a date ranks as the oldest possible, so a dated one wins.
    auto past = std::chrono::system_clock::time_point::min();
    return a.lastUpdated.value_or(past) < b.lastUpdated.value_or(past);
}

} // namespace

std::optional<XProtectStatus> XProtectStatus::read(const std::string& systemRoot) {
    std::optional<XProtectStatus> best;
    for (const char* candidate : {"Library/Apple/System/Library/CoreServices/XProtect.bundle",
                                  "private/var/protected/xprotect/XProtect.bundle"}) {
        std::string bundle = joinPath(systemRoot, candidate);
        std::string infoPath = joinPath(bundle, "Contents/Info.plist");
        auto info = platform::readPropertyList(infoPath);
        if (!info || !info->dictionary()) continue;
        auto version = info->stringAt("CFBundleShortVersionString");
        if (!version) continue;
        XProtectStatus status{*version, std::nullopt, bundle};
        struct stat attributes {};
        if (::stat(infoPath.c_str(), &attributes) == 0) {
            status.lastUpdated = platform::fileTime(attributes.st_mtim);
        }
        // A full tie keeps the earlier candidate, because the ordering is strict.
        if (!best || ordersBefore(*best, status)) best = status;
    }
    return best;
}

} // namespace daziru::privacy
