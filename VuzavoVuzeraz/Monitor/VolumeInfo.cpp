/*
 * Turns the kernel's mount table into a sorted list of volumes. load() reads the whole table and
 * hands it to parse(), which filters it line by line, asks the given function for each remaining
 * mount's sizes and sorts the result by name. The tests on the text come before the measuring, so
 * mounts they drop are never measured.
 */
#include "VuzavoVuzeraz/Monitor/VolumeInfo.h"

#include <QCollator>
#include <QString>

#include <sys/statvfs.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <set>
#include <sstream>
#include <string_view>

namespace vuzavo {

namespace {

// File systems that hold no user data of their own.
constexpr std::array<std::string_view, 26> pseudoTypes = {
    "proc",       "sysfs",       "devtmpfs",   "devpts",   "tmpfs",     "ramfs",    "cgroup",
    "cgroup2",    "securityfs",  "debugfs",    "tracefs",  "pstore",    "bpf",      "configfs",
    "fusectl",    "mqueue",      "hugetlbfs",  "autofs",   "binfmt_misc", "efivarfs", "rpc_pipefs",
    "nsfs",       "selinuxfs",   "squashfs",   "fuse.gvfsd-fuse", "fuse.portal"};

// Matches a root itself or anything below it: "/dev/shm" is hidden, "/devices" is not.
bool hiddenPlace(const std::string& mountPoint) {
    for (std::string_view root : {"/proc", "/sys", "/dev", "/run", "/snap"})
        if (mountPoint == root || mountPoint.rfind(std::string(root) + "/", 0) == 0) return true;
    return false;
}

// mountinfo writes blanks, tabs, newlines and backslashes as \ooo.
std::string unescape(std::string_view text) {
    std::string out;
    for (std::size_t index = 0; index < text.size(); ++index) {
        // A backslash without three octal digits after it is kept as an ordinary character.
        if (text[index] == '\\' && index + 3 < text.size()) {
            auto octal = text.substr(index + 1, 3);
            if (std::all_of(octal.begin(), octal.end(), [](char c) { return c >= '0' && c <= '7'; })) {
                // "\040" gives 0 * 64 + 4 * 8 + 0 = 32, a blank.
                out.push_back(char((octal[0] - '0') * 64 + (octal[1] - '0') * 8 + (octal[2] - '0')));
                index += 3;
                continue;
            }
        }
        out.push_back(text[index]);
    }
    return out;
}

bool measureLive(const std::string& mountPoint, VolumeInfo::Capacity& capacity) {
    struct statvfs info {};
    if (statvfs(mountPoint.c_str(), &info) != 0) return false;
    // Block counts are in units of f_frsize; widening first keeps the product in 64 bits.
    capacity.total = std::uint64_t(info.f_blocks) * info.f_frsize;
    capacity.available = std::uint64_t(info.f_bavail) * info.f_frsize;
    // f_bfree includes blocks reserved for root and f_bavail does not, so used and available may
    // add up to less than total: of 100 blocks with 10 free and 5 available, 90 are used. The min
    // keeps the unsigned subtraction from wrapping.
    capacity.used = std::uint64_t(info.f_blocks - std::min(info.f_bfree, info.f_blocks)) * info.f_frsize;
    return true;
}

} // namespace

std::vector<VolumeInfo> VolumeInfo::parse(const std::string& mountInfo, Measure measure) {
    std::vector<VolumeInfo> volumes;
    std::set<std::string> devices;
    std::istringstream lines(mountInfo);
    std::string line;
    while (std::getline(lines, line)) {
        // "id parent major:minor root mountPoint options [optional...] - type source superOptions"
        std::istringstream fields(line);
        std::string id, parent, device, root, mountPoint, field;
        if (!(fields >> id >> parent >> device >> root >> mountPoint)) continue;
        std::string type;
        // The number of optional fields varies, so the type is found by the lone "-" before it. A
        // line without one leaves the type empty and is skipped.
        while (fields >> field)
            if (field == "-") {
                fields >> type;
                break;
            }
        if (type.empty()) continue;
        // Decoded only after the split at blanks, or a mount point with a blank in its name would
        // fall apart.
        mountPoint = unescape(mountPoint);
        if (std::find(pseudoTypes.begin(), pseudoTypes.end(), type) != pseudoTypes.end()) continue;
        if (root != "/" || hiddenPlace(mountPoint)) continue; // bind mounts show a folder again
        // Recorded only after the tests above, so a hidden mount or a bind mount does not use up
        // the device for a later visible one.
        if (!devices.insert(device).second) continue;
        Capacity capacity;
        if (!measure(mountPoint, capacity) || capacity.total == 0) continue;
        VolumeInfo volume;
        auto slash = mountPoint.find_last_of('/');
        // "/media/usb" becomes "usb"; the root keeps its "/", as nothing follows its slash.
        volume.name = mountPoint == "/" || slash == std::string::npos ? mountPoint : mountPoint.substr(slash + 1);
        volume.total = capacity.total;
        // free is signed, so a larger count is capped instead of turning negative.
        volume.free = std::int64_t(std::min<std::uint64_t>(capacity.available, INT64_MAX));
        volume.used = capacity.used;
        volumes.push_back(std::move(volume));
    }
    sortByName(volumes);
    return volumes;
}

std::vector<VolumeInfo> VolumeInfo::load() {
    std::ifstream file("/proc/self/mountinfo");
    // A table that cannot be opened gives an empty list, the same as no volumes.
    if (!file) return {};
    std::ostringstream text;
    text << file.rdbuf();
    return parse(text.str(), measureLive);
}

void VolumeInfo::sortByName(std::vector<VolumeInfo>& volumes) {
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(volumes.begin(), volumes.end(), [&](const VolumeInfo& a, const VolumeInfo& b) {
        return collator.compare(QString::fromStdString(a.name), QString::fromStdString(b.name)) < 0;
    });
}

} // namespace vuzavo
