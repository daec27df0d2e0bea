/*
 * Reads the kernel's mount table to tell which volumes to show a user and whether a path lies on a
 * read-only mount, and looks up a volume's capacity and label. parseMountInfo and parseMountStates
 * both run over forEachMountLine, which skips malformed lines, and differ in what they keep from
 * each. currentMountStates reads the table anew on each call unless the calling thread has a
 * HeldMountTable, which then keeps the first result. The text set for testing and the read counter
 * are shared by the whole process, while the held table belongs to one thread.
 */
#include "DaziruPlatform/Volumes.h"

#include "DaziruPlatform/FileSystem.h"
#include "DaziruPlatform/Paths.h"

#include <sys/statvfs.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <mutex>
#include <system_error>

namespace daziru::platform {

namespace {

bool isOctal(char c) { return c >= '0' && c <= '7'; }

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// udev writes labels with "\xNN" for blanks and other unsafe bytes.
std::string unescapeLabel(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // "My\x20Disk" becomes "My Disk", since 2 * 16 + 0 is 32. An escape that is cut short or
        // has other digits is copied as it stands.
        if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] == 'x' && hexValue(text[i + 2]) >= 0 &&
            hexValue(text[i + 3]) >= 0) {
            out += static_cast<char>(hexValue(text[i + 2]) * 16 + hexValue(text[i + 3]));
            i += 3;
        } else {
            out += text[i];
        }
    }
    return out;
}

// A run of blanks separates only once, so no field is empty. The fields are views into the line
// and must not outlive its text.
std::vector<std::string_view> splitBlanks(std::string_view line) {
    std::vector<std::string_view> fields;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && line[i] == ' ') ++i;
        std::size_t start = i;
        while (i < line.size() && line[i] != ' ') ++i;
        if (i > start) fields.push_back(line.substr(start, i - start));
    }
    return fields;
}

bool isUnder(std::string_view path, std::string_view folder) { return isStrictlyInside(path, folder); }

// Compares whole options between commas, so "ro" is found in "ro,relatime" but not in
// "rw,errors=remount-ro".
bool hasOption(std::string_view options, std::string_view wanted) {
    while (!options.empty()) {
        auto comma = options.find(',');
        if (options.substr(0, comma) == wanted) return true;
        if (comma == std::string_view::npos) break;
        options.remove_prefix(comma + 1);
    }
    return false;
}

std::mutex mountInfoLock;
std::optional<std::string> mountInfoForTesting; // guarded by mountInfoLock

std::int64_t clampedProduct(unsigned long long count, unsigned long long unit) {
    constexpr auto limit = static_cast<unsigned long long>(std::numeric_limits<std::int64_t>::max());
    // Dividing first finds an overflow without causing one. With a unit of 4096, a count of 2^51
    // would give 2^63, one past the limit, and is held at the largest value instead. The zero test
    // guards the division.
    if (unit != 0 && count > limit / unit) return std::numeric_limits<std::int64_t>::max();
    return static_cast<std::int64_t>(count * unit);
}

} // namespace

// The kernel writes a blank inside a field as "\040", which is 4 * 8 = 32 here. Lines must
// therefore be split into fields before this runs, or the restored blank would split a path.
std::string unescapeMountField(std::string_view field) {
    std::string out;
    out.reserve(field.size());
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size() && isOctal(field[i + 1]) && isOctal(field[i + 2]) &&
            isOctal(field[i + 3])) {
            int value = (field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0');
            // Three octal digits reach 511, more than a byte holds; such a sequence, like an
            // incomplete one, keeps its backslash and is copied literally.
            if (value <= 0xFF) {
                out += static_cast<char>(value);
                i += 3;
                continue;
            }
        }
        out += field[i];
    }
    return out;
}

// Calls `line` with the fields of each well-formed mountinfo line, the "-" that ends its optional
// fields, and its mount point, unescaped and absolute:
// id parent major:minor root mount-point options [optional fields...] - type source super-options
template <class Line>
void forEachMountLine(std::string_view text, Line&& line) {
    while (!text.empty()) {
        auto end = text.find('\n');
        std::string_view current = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        auto fields = splitBlanks(current);
        // The number of optional fields varies, so what follows them can only be found from the
        // dash. Six fixed fields must come before it, and a type and a source after it; the
        // super-options may be missing, so a callback that wants them has to check.
        auto separator = std::find(fields.begin(), fields.end(), std::string_view("-"));
        if (fields.size() < 6 || separator == fields.end() || separator - fields.begin() < 6 ||
            fields.end() - separator < 3) {
            continue;
        }
        std::string mountPoint = unescapeMountField(fields[4]);
        if (!mountPoint.starts_with('/')) continue;
        line(fields, separator, std::move(mountPoint));
    }
}

std::vector<MountEntry> parseMountInfo(std::string_view text) {
    std::vector<MountEntry> entries;
    forEachMountLine(text, [&](const auto&, auto separator, std::string mountPoint) {
        entries.push_back({std::move(mountPoint), unescapeMountField(separator[1]), unescapeMountField(separator[2])});
    });
    return entries;
}

// Matches the whole type name, so "fuse.portal" is filtered while a type such as "fuse.sshfs" is
// not.
bool isPseudoFileSystem(std::string_view type) {
    static constexpr std::string_view pseudo[] = {
        "autofs",   "binfmt_misc",     "bpf",         "cgroup",     "cgroup2",   "configfs", "debugfs", "devpts",
        "devtmpfs", "efivarfs",        "fusectl",     "hugetlbfs",  "mqueue",    "nsfs",     "overlay", "proc",
        "pstore",   "ramfs",           "rpc_pipefs",  "securityfs", "selinuxfs", "squashfs", "sysfs",   "tmpfs",
        "tracefs",  "fuse.gvfsd-fuse", "fuse.portal", "fuse.lxcfs", "nfsd",      "rootfs",   "devfs",   "shm"};
    return std::find(std::begin(pseudo), std::end(pseudo), type) != std::end(pseudo);
}

std::vector<MountEntry> userVolumes(const std::vector<MountEntry>& entries) {
    // A later mount at the same place hides the earlier one.
    std::vector<MountEntry> visible;
    for (const auto& entry : entries) {
        auto same = std::find_if(visible.begin(), visible.end(),
                                 [&](const MountEntry& other) { return other.mountPoint == entry.mountPoint; });
        // The earlier entry is erased and the new one appended, so the list follows the order of
        // the mounts that are still visible.
        if (same != visible.end()) visible.erase(same);
        visible.push_back(entry);
    }
    std::vector<MountEntry> volumes;
    // The root goes first and skips the type check below, so a system whose root is an overlay
    // still shows it.
    auto root = std::find_if(visible.begin(), visible.end(), [](const MountEntry& e) { return e.mountPoint == "/"; });
    if (root != visible.end()) volumes.push_back(*root);
    for (const auto& entry : visible) {
        if (isPseudoFileSystem(entry.fileSystemType)) continue;
        const auto& point = entry.mountPoint;
        if (isUnder(point, "/media") || isUnder(point, "/mnt") || isUnder(point, "/run/media"))
            volumes.push_back(entry);
    }
    return volumes;
}

std::vector<MountEntry> readMountInfo(const std::string& file) {
    std::ifstream stream(file, std::ios::binary);
    // A file that cannot be opened gives the same empty list as an empty table; callers cannot
    // tell the two apart.
    if (!stream) return {};
    std::string text{std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
    return parseMountInfo(text);
}

std::vector<MountState> parseMountStates(std::string_view text) {
    std::vector<MountState> states;
    forEachMountLine(text, [&](const auto& fields, auto separator, std::string mountPoint) {
        // Field 5 holds the options of this mount, the third word after the dash those of the file
        // system itself. Either one being "ro" blocks writes, so "rw" on the mount with "ro" on
        // the file system counts as read-only.
        const bool readOnly =
            hasOption(fields[5], "ro") || (fields.end() - separator > 3 && hasOption(separator[3], "ro"));
        states.push_back({std::move(mountPoint), readOnly});
    });
    return states;
}

namespace {

std::atomic<std::int64_t> mountTableReads{0};
thread_local HeldMountTable* heldMountTable = nullptr; // the newest on this thread

std::vector<MountState> readMountStates() {
    // Counts each attempt, also one served from the test text or one that fails to open the file.
    // Relaxed order is enough, as no other data depends on the count.
    mountTableReads.fetch_add(1, std::memory_order_relaxed);
    {
        // The text is parsed under the lock because another thread may replace it meanwhile; the
        // inner scope releases the lock before the real file is read.
        std::lock_guard lock(mountInfoLock);
        if (mountInfoForTesting) return parseMountStates(*mountInfoForTesting);
    }
    std::ifstream stream("/proc/self/mountinfo", std::ios::binary);
    if (!stream) return {};
    std::string text{std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
    return parseMountStates(text);
}

} // namespace

// Only the newest holder on this thread is asked, so a nested one reads its own table even when an
// outer one already has it. The held table is filled on the first call, not when the holder is
// made, and later mounts do not show in it. The shared pointer keeps the table usable after its
// holder is gone.
std::shared_ptr<const std::vector<MountState>> currentMountStates() {
    HeldMountTable* held = heldMountTable;
    if (!held) return std::make_shared<const std::vector<MountState>>(readMountStates());
    if (!held->table_) held->table_ = std::make_shared<const std::vector<MountState>>(readMountStates());
    return held->table_;
}

void setMountInfoForTesting(std::optional<std::string> text) {
    std::lock_guard lock(mountInfoLock);
    mountInfoForTesting = std::move(text);
}

std::int64_t mountTableReadsForTesting() { return mountTableReads.load(std::memory_order_relaxed); }

// Holders form a stack through outer_. They must be destroyed on the thread that made them and in
// reverse order, as local objects are; otherwise heldMountTable would be left pointing at a dead
// holder.
HeldMountTable::HeldMountTable() : outer_(heldMountTable) { heldMountTable = this; }

HeldMountTable::~HeldMountTable() { heldMountTable = outer_; }

// Picks the deepest mount that contains the path. All matches are ancestors of the same path, so
// the longer mount point is the deeper one: for "/media/usb/a", "/media/usb" with 10 characters
// beats "/" with 1. With no match the result keeps its default values.
PathMount mountOf(std::string_view path, const std::vector<MountState>& mounts) {
    PathMount found;
    std::size_t deepest = 0;
    bool any = false;
    // Later lines win at equal depth: a later mount at the same place hides the earlier one.
    for (const auto& mount : mounts) {
        if (!isSameOrInside(path, mount.mountPoint)) continue;
        const std::size_t depth = mount.mountPoint.size();
        if (any && depth < deepest) continue;
        any = true;
        deepest = depth;
        found.readOnly = mount.readOnly;
        // True only when the path is the mount point itself; trimming makes "/mnt/usb/" equal to
        // "/mnt/usb".
        found.mountPoint = trimmedTrailingSlashes(path) == trimmedTrailingSlashes(mount.mountPoint);
    }
    return found;
}

std::optional<VolumeCapacity> volumeCapacity(const std::string& path) {
    struct statvfs facts {};
    if (::statvfs(path.c_str(), &facts) != 0) return std::nullopt;
    // statvfs counts blocks in units of f_frsize; f_bsize stands in when a file system reports
    // that as zero.
    unsigned long long unit = facts.f_frsize ? facts.f_frsize : facts.f_bsize;
    // f_bfree includes blocks reserved for root, f_bavail does not, so used and available need not
    // add up to the total: of 100 blocks with 20 free and 15 available, 80 are in use and 95
    // accounted for. The comparison keeps the unsigned subtraction from wrapping.
    unsigned long long inUse = facts.f_blocks > facts.f_bfree ? facts.f_blocks - facts.f_bfree : 0;
    return VolumeCapacity{clampedProduct(facts.f_blocks, unit), clampedProduct(facts.f_bavail, unit),
                          clampedProduct(inUse, unit)};
}

std::optional<std::string> volumeLabel(const std::string& source, const std::string& labels) {
    // Sources such as "tmpfs" or "host:/share" name no device node and so have no label to look
    // up.
    if (!source.starts_with('/')) return std::nullopt;
    auto device = realPath(source);
    if (!device) return std::nullopt;
    std::error_code error;
    // Entries in the labels folder are links named after the label, so both sides are resolved and
    // compared as real paths. The error_code forms keep a missing or unreadable folder from
    // throwing: the loop ends and the volume has no label.
    for (std::filesystem::directory_iterator it(labels, error), end; !error && it != end; it.increment(error)) {
        auto target = realPath(it->path().string());
        if (target && *target == *device) return unescapeLabel(it->path().filename().string());
    }
    return std::nullopt;
}

} // namespace daziru::platform
