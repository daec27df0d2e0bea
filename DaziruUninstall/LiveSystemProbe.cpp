/*
 * Answers the engine's questions about the running system from file status calls and from the
 * output of command-line tools. Tool output is split into lines or parsed as a property list by
 * two static helpers that need no system access. A question that cannot be answered yields an
 * empty, absent or false result instead of an error, so callers cannot tell a failed tool from one
 * that found nothing.
 */
#include "DaziruUninstall/LiveSystemProbe.h"

#include "DaziruPlatform/Paths.h"
#include "DaziruPlatform/PropertyList.h"
#include "DaziruUninstall/FileSystemHelpers.h"
#include "DaziruUninstall/ProcessRunner.h"

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <filesystem>

namespace daziru::uninstall {

namespace {

// Length in bytes of the line break at the position, 0 when there is none: U+000A to U+000D,
// U+0085, U+2028 and U+2029 (UTF-8), a carriage return with a line feed as one.
std::size_t lineBreakLength(std::string_view text, std::size_t i) {
    // Plain char may be signed, and then bytes such as 0xC2 would be negative and never equal the
    // constants below.
    const auto c = static_cast<unsigned char>(text[i]);
    // Tested before the range below, which also contains the carriage return and would count
    // "\r\n" as two breaks.
    if (c == '\r') return (i + 1 < text.size() && text[i + 1] == '\n') ? 2 : 1;
    if (c >= 0x0A && c <= 0x0D) return 1;
    if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x85) return 2;
    if (c == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80) {
        const auto third = static_cast<unsigned char>(text[i + 2]);
        if (third == 0xA8 || third == 0xA9) return 3;
    }
    return 0;
}

// Output is used only when the tool ran and exited with 0, so partial output of a failed run is
// discarded.
std::vector<std::string> toolLines(const std::string& tool, const std::vector<std::string>& arguments) {
    const auto result = ProcessRunner::run(tool, arguments);
    if (!result || result->status != 0) return {};
    return LiveSystemProbe::splitLines(result->output);
}

} // namespace

uid_t LiveSystemProbe::currentUserID() const { return getuid(); }

// Code signatures cannot be read on this system.
std::optional<std::string> LiveSystemProbe::teamIdentifier(const std::string&) const { return std::nullopt; }

// There is no record of when an application was last used.
std::optional<Date> LiveSystemProbe::lastUsedDate(const std::string&) const { return std::nullopt; }

// No running process here carries a bundle identifier.
std::set<std::string> LiveSystemProbe::runningBundleIdentifiers() const { return {}; }

bool LiveSystemProbe::isOnSealedSystemVolume(const std::string& path) const {
    // A link is judged by what it points to, so the prefix test and the status calls all see the
    // target.
    const std::string resolved = FileSystemHelpers::resolvingSymlinks(path);
    if (resolved.starts_with("/System/")) return true;
    struct statvfs volume {};
    struct stat item {};
    struct stat root {};
    if (statvfs(resolved.c_str(), &volume) != 0 || stat(resolved.c_str(), &item) != 0 || stat("/", &root) != 0) {
        return false;
    }
    const bool readOnly = (volume.f_flag & ST_RDONLY) != 0;
    const bool onRootFileSystem = item.st_dev == root.st_dev;
    // Both conditions are needed. A read-only disk mounted elsewhere has a different device number
    // from "/" and gives false, as does a writable root file system.
    return readOnly && onRootFileSystem;
}

// Only the exit status counts; the printed description is ignored. If the tool cannot be run, the
// job is reported as not loaded.
bool LiveSystemProbe::isLaunchJobLoaded(const std::string& label, const LaunchDomain& domain) const {
    const auto result = ProcessRunner::run(tools_.launchctl, {"print", domain.target() + "/" + label});
    return result && result->status == 0;
}

std::vector<std::string> LiveSystemProbe::installedPackageIdentifiers() const {
    return toolLines(tools_.pkgutil, {"--pkgs"});
}

std::vector<std::string> LiveSystemProbe::packageFiles(const std::string& identifier) const {
    return toolLines(tools_.pkgutil, {"--files", identifier});
}

std::optional<std::string> LiveSystemProbe::packageInstallRoot(const std::string& identifier) const {
    const auto result = ProcessRunner::run(tools_.pkgutil, {"--pkg-info-plist", identifier});
    if (!result || result->status != 0) return std::nullopt;
    return installRoot(result->output);
}

// There is no registry of applications by bundle identifier on this system.
bool LiveSystemProbe::applicationExists(const std::string&) const { return false; }

// Blank lines are dropped, and a last line without a break is kept. "a\r\n\nb" gives "a" and "b":
// the first break takes two bytes, the second starts where the line does and adds nothing.
std::vector<std::string> LiveSystemProbe::splitLines(std::string_view output) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    std::size_t i = 0;
    while (i < output.size()) {
        const std::size_t length = lineBreakLength(output, i);
        if (length == 0) {
            ++i;
            continue;
        }
        if (i > start) lines.emplace_back(output.substr(start, i - start));
        i += length;
        start = i;
    }
    if (start < output.size()) lines.emplace_back(output.substr(start));
    return lines;
}

std::optional<std::string> LiveSystemProbe::installRoot(std::string_view packageInfo) {
    const auto list = platform::parsePropertyList(packageInfo);
    if (!list || list->dictionary() == nullptr) return std::nullopt;
    const std::string volume = list->stringAt("volume").value_or("/");
    const std::string location = list->stringAt("install-location").value_or("");
    // The path is tidied as text, without looking at the disk. Volume "/Volumes/Data" and location
    // "Applications/" give "/Volumes/Data/Applications"; doubled slashes from the join disappear
    // too.
    return platform::withoutTrailingSlashes(std::filesystem::path(volume + "/" + location).lexically_normal().string());
}

} // namespace daziru::uninstall
