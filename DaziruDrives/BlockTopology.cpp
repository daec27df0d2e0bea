/*
 * Finds the physical disks under a device or a path on Linux. kernelName reduces a device path to
 * its sysfs name, collect follows partitions and slaves from there down to the disks, and
 * disksHolding reaches the same walk through the mount table. A lookup that fails leaves the
 * result empty or shorter and is not reported.
 */
#include "DaziruDrives/BlockTopology.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace daziru::drives {

namespace fs = std::filesystem;

namespace {

bool asciiAlphanumeric(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    });
}

std::string resolvedPath(std::string_view path) {
    char buffer[PATH_MAX];
    std::string text(path);
    // realpath fails for a path that does not exist; the path is then used as given.
    if (::realpath(text.c_str(), buffer)) return buffer;
    return text;
}

bool holds(std::string_view mount, std::string_view path) {
    if (path == mount) return true;
    if (mount == "/") return path.starts_with("/");
    // The slash test keeps "/mnt/a" from holding "/mnt/ab".
    return path.starts_with(mount) && path.size() > mount.size() && path[mount.size()] == '/';
}

} // namespace

bool inVolumesFolder(std::string_view mountPoint) {
    for (std::string_view place : {"/Volumes/", "/media/", "/run/media/", "/mnt/"})
        if (mountPoint.starts_with(place)) return true;
    return false;
}

std::string BlockTopology::kernelName(std::string_view device) const {
    if (device.find('/') == std::string_view::npos) return std::string(device);
    std::string path(device);
    // Paths under our own /dev root (a fixture tree) resolve inside it.
    if (devRoot_ != "/dev" && path.starts_with("/dev/")) path = devRoot_ + path.substr(4);
    // Names under /dev/mapper are usually links, and following them gives the name sysfs knows,
    // such as dm-0.
    return fs::path(resolvedPath(path)).filename().string();
}

bool BlockTopology::isWholeDisk(std::string_view name) const {
    // Letters and digits alone cannot form a path, so the name cannot lead out of the block
    // folder.
    if (!asciiAlphanumeric(name)) return false;
    std::error_code error;
    fs::path block = fs::path(sysRoot_) / "block" / std::string(name);
    return fs::exists(block, error) && !fs::exists(block / "partition", error);
}

std::vector<std::string> BlockTopology::physicalDisks(std::string_view device) const {
    std::vector<std::string> disks;
    collect(kernelName(device), disks, 0);
    return disks;
}

void BlockTopology::collect(const std::string& name, std::vector<std::string>& into, int depth) const {
    // The depth bound ends a chain of slaves that loops; the name checks keep the lookup inside
    // class/block.
    if (depth > 16 || name.empty() || name.find('/') != std::string::npos || name == "." || name == "..") return;
    std::error_code error;
    fs::path entry = fs::path(sysRoot_) / "class" / "block" / name;
    if (!fs::exists(entry, error)) return;
    if (fs::exists(entry / "partition", error)) {
        // A partition's sysfs folder lies inside its disk's folder.
        fs::path real = fs::canonical(entry, error);
        if (error) return;
        collect(real.parent_path().filename().string(), into, depth + 1);
        return;
    }
    fs::path slaves = entry / "slaves";
    bool stacked = false;
    if (fs::is_directory(slaves, error)) {
        for (const auto& slave : fs::directory_iterator(slaves, error)) {
            stacked = true;
            collect(slave.path().filename().string(), into, depth + 1);
        }
    }
    // A device without slaves counts as a disk itself; two slaves on the same disk add it once.
    if (!stacked && std::find(into.begin(), into.end(), name) == into.end()) into.push_back(name);
}

std::vector<std::string> BlockTopology::disksHolding(std::string_view path,
                                                     const std::vector<platform::MountEntry>& mounts) const {
    std::string resolved = resolvedPath(path);
    const platform::MountEntry* best = nullptr;
    for (const auto& mount : mounts) {
        // A later mount at the same place hides an earlier one.
        if (holds(mount.mountPoint, resolved) && (!best || mount.mountPoint.size() >= best->mountPoint.size()))
            best = &mount;
    }
    // Sources outside /dev, such as tmpfs or a network share, have no disk to name.
    if (!best || !best->source.starts_with("/dev/")) return {};
    return physicalDisks(best->source);
}

} // namespace daziru::drives
