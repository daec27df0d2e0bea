#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace daziru::platform {

// Mounted file systems as the kernel lists them in /proc/self/mountinfo, and the ones among them
// a user would call volumes (the startup disk and removable or external drives).

struct MountEntry {
    std::string mountPoint;     // unescaped ("\040" is a blank)
    std::string fileSystemType; // "ext4", "vfat", "proc", ...
    std::string source;         // the device or what stands for it ("/dev/sdb1", "tmpfs")
    bool operator==(const MountEntry&) const = default;
};

// The escapes the kernel writes into mountinfo fields: "\" followed by three octal digits
// (blank, tab, newline, backslash). Anything else is kept as it stands.
std::string unescapeMountField(std::string_view field);

// Every well-formed line of mountinfo text, in order; lines that cannot be read are skipped.
std::vector<MountEntry> parseMountInfo(std::string_view text);

// File systems that hold no user data of their own (proc, sysfs, tmpfs, cgroups, overlays of
// containers, ...).
bool isPseudoFileSystem(std::string_view type);

// The volumes among the entries: the root file system, then every real file system mounted
// under /media, /mnt or /run/media (each mount point once, a later mount hiding an earlier one
// at the same place), in listing order.
std::vector<MountEntry> userVolumes(const std::vector<MountEntry>& entries);

// The current process's mount table; empty when it cannot be read.
std::vector<MountEntry> readMountInfo(const std::string& file = "/proc/self/mountinfo");

// A mount as the removals see it: where it is and whether it may be written.
struct MountState {
    std::string mountPoint; // unescaped
    bool readOnly = false;  // "ro" among the mount's own options or its file system's
    bool operator==(const MountState&) const = default;
};

// Every well-formed line of mountinfo text, in order.
std::vector<MountState> parseMountStates(std::string_view text);

// The mount table the moves to the Trash consult: the process's own, or the mountinfo text a test
// put in its place (a test never reads the machine's mounts). While a `HeldMountTable` lives on
// the calling thread, the table it holds, shared rather than copied for each move; a table handed
// out stays whole after its holder ends.
std::shared_ptr<const std::vector<MountState>> currentMountStates();
// Replaces the mountinfo text for `currentMountStates`; none restores the process's own.
void setMountInfoForTesting(std::optional<std::string> text);
// How often the mount table has been read, the process's own or a test's text, by any thread.
std::int64_t mountTableReadsForTesting();

// The mount table for the moves to the Trash the creating thread makes while it lives: a run of
// many moves reads it once, at its first move, instead of once per item. What changes during the
// run is still caught where it matters: each move also asks the item's own file system whether it
// is read-only, and the system refuses to move a mount point. The newest one on a thread answers.
class HeldMountTable {
public:
    HeldMountTable();
    ~HeldMountTable();
    HeldMountTable(const HeldMountTable&) = delete;
    HeldMountTable& operator=(const HeldMountTable&) = delete;

private:
    friend std::shared_ptr<const std::vector<MountState>> currentMountStates();
    std::shared_ptr<const std::vector<MountState>> table_; // read at the first move
    HeldMountTable* outer_;
};

// What the mount table says about an absolute path: whether a mount sits exactly there, and
// whether the file system it lies on (the one mounted there, for a mount point) is read-only. The
// latest mount at a place hides the earlier ones.
struct PathMount {
    bool mountPoint = false;
    bool readOnly = false;
    bool operator==(const PathMount&) const = default;
};
PathMount mountOf(std::string_view path, const std::vector<MountState>& mounts);

struct VolumeCapacity {
    std::int64_t total = 0;     // bytes
    std::int64_t available = 0; // bytes an unprivileged user may still write
    std::int64_t used = 0;      // bytes in use: every block but the free ones (as df counts)
    bool operator==(const VolumeCapacity&) const = default;
};

// The capacity of the file system holding the path (statvfs); none when it cannot be read.
std::optional<VolumeCapacity> volumeCapacity(const std::string& path);

// The label of a block device (from /dev/disk/by-label); none when it has none or is no device.
std::optional<std::string> volumeLabel(const std::string& source, const std::string& labels = "/dev/disk/by-label");

} // namespace daziru::platform
