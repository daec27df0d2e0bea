#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vuzavo {

// A mounted volume of the disk page, named and sized as the user knows it.
struct VolumeInfo {
    std::string name;
    std::uint64_t total = 0;
    std::int64_t free = 0;
    std::uint64_t used = 0; // every block but the free ones
    bool operator==(const VolumeInfo&) const = default;

    // The mounted file systems of /proc/self/mountinfo that hold data (pseudo and kernel file
    // systems, read-only package images, places under /proc, /sys, /dev and /run, bind mounts and
    // a second mount of the same device are passed over), measured with statvfs (the blocks an
    // unprivileged user may still fill count as free), named by the mount point's last part ("/"
    // for the root),
    // sorted by name in the user's language ignoring case. Blocks on the file systems: call it
    // off the main thread.
    static std::vector<VolumeInfo> load();
    // The same over a mount table's text, with `measure` standing in for statvfs.
    struct Capacity {
        std::uint64_t total = 0;
        std::uint64_t available = 0;
        std::uint64_t used = 0;
    };
    using Measure = std::function<bool(const std::string& mountPoint, Capacity& capacity)>;
    static std::vector<VolumeInfo> parse(const std::string& mountInfo, Measure measure);
    // Ascending by name, case-insensitive in the user's locale; equal names keep their order.
    static void sortByName(std::vector<VolumeInfo>& volumes);
};

} // namespace vuzavo
