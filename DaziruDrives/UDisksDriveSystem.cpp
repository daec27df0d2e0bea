/*
 * Lists drives, works out which may be erased, and ejects or erases them through UDisks2, called
 * with busctl. busState() turns one answer of the service into maps of blocks and drives;
 * listingOf() joins it with the mount table, fstab and the swap list, and volumesOf() turns that
 * listing into the volumes shown. If the service does not answer, listAll() falls back to lsblk,
 * whose listing permits neither ejecting nor erasing. eraseDisk() reads a fresh state of its own
 * and compares it with the facts confirmed earlier before it changes the disk.
 */
#include "DaziruDrives/UDisksDriveSystem.h"

#include "DaziruDrives/DriveCommandRunner.h"
#include "DaziruDrives/DriveText.h"
#include "DaziruPlatform/Environment.h"

#include <nlohmann/json.hpp>
#include <sys/statvfs.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <limits>
#include <set>
#include <sstream>
#include <utility>

namespace daziru::drives {

using nlohmann::json;

namespace {

const std::string service = "org.freedesktop.UDisks2";
const std::string blockInterface = "org.freedesktop.UDisks2.Block";
const std::string driveInterface = "org.freedesktop.UDisks2.Drive";
const std::string filesystemInterface = "org.freedesktop.UDisks2.Filesystem";
const std::string partitionInterface = "org.freedesktop.UDisks2.Partition";
const std::string tableInterface = "org.freedesktop.UDisks2.PartitionTable";
const std::string loopInterface = "org.freedesktop.UDisks2.Loop";
// The same sentence stands in DriveTypes.cpp as the explanation of noService; change both
// together.
const std::string serviceDown = "The disk service (UDisks2) does not answer, so drives can only be listed.";

// The value of a property as busctl writes it: {"type": ..., "data": ...}.
const json* property(const json& interface, const std::string& key) {
    auto found = interface.find(key);
    if (found == interface.end() || !found->is_object()) return nullptr;
    auto data = found->find("data");
    return data == found->end() ? nullptr : &*data;
}

// An interface of an object in the managed objects, or null.
const json* interfaceOf(const json& interfaces, const std::string& name) {
    auto found = interfaces.find(name);
    return found != interfaces.end() && found->is_object() ? &*found : nullptr;
}

// The first value a method call returned, as busctl writes it: {"type": ..., "data": [value]}.
const json* firstResult(const json& answer) {
    if (!answer.is_object()) return nullptr;
    auto data = answer.find("data");
    if (data == answer.end() || !data->is_array() || data->empty()) return nullptr;
    return &(*data)[0];
}

std::string text(const json* value) { return value && value->is_string() ? value->get<std::string>() : std::string(); }
bool flag(const json* value) { return value && value->is_boolean() && value->get<bool>(); }

std::int64_t number(const json* value) {
    if (!value) return 0;
    // Unsigned values are tested first because the library counts them as integers too. One above
    // the signed maximum is clamped to it instead of turning negative.
    if (value->is_number_unsigned()) {
        auto raw = value->get<std::uint64_t>();
        return raw > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
                   ? std::numeric_limits<std::int64_t>::max()
                   : static_cast<std::int64_t>(raw);
    }
    if (value->is_number_integer()) return value->get<std::int64_t>();
    return 0;
}

// A byte string ("ay") up to its terminating NUL.
std::string bytes(const json* value) {
    std::string out;
    if (!value || !value->is_array()) return out;
    for (const auto& byte : *value) {
        // A wrong element voids the whole string: half a path could name another file. [47, 97, 0,
        // 98] gives "/a", as reading stops at the zero.
        if (!byte.is_number_unsigned() && !byte.is_number_integer()) return {};
        auto code = byte.get<std::int64_t>();
        if (code == 0) break;
        if (code < 0 || code > 255) return {};
        out += static_cast<char>(code);
    }
    return out;
}

bool isHexId(std::string_view text) {
    // At least one digit must follow the prefix, so "0x" alone is not an identifier while "0x1d6b"
    // is.
    if (text.size() < 3 || (text.substr(0, 2) != "0x" && text.substr(0, 2) != "0X")) return false;
    return std::all_of(text.begin() + 2, text.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
}

} // namespace

std::string productName(std::string_view vendor, std::string_view model) {
    std::string maker = DriveText::trimWhitespaceAndNewlines(vendor);
    std::string product = DriveText::trimWhitespaceAndNewlines(model);
    // A bare hexadecimal number or the bus name "ATA" says nothing to a user. Vendor "0x1d6b" with
    // model "Flash Disk" therefore gives "Flash Disk".
    if (isHexId(maker) || maker == "ATA") maker.clear();
    if (isHexId(product)) product.clear();
    // With one part empty this returns the other without a stray space; with both empty it returns
    // an empty string, and callers fall back to the device name.
    if (maker.empty() || product.empty()) return maker + product;
    return maker + " " + product;
}

namespace {

std::string baseName(const std::string& path) { return std::filesystem::path(path).filename().string(); }

bool removableBus(const std::string& bus) { return bus == "usb" || bus == "sdio" || bus == "ieee1394"; }

bool diskIsInternal(const LinuxDisk& disk) {
    if (disk.isLoop) return false;
    // Errs towards internal: a fixed disk on an unknown or empty bus counts as internal, and the
    // service's system hint wins even over a USB bus.
    return disk.hintSystem || (!disk.removable && !removableBus(disk.bus));
}

// The order of the tests matters. A loop device comes first because diskIsInternal() denies it,
// and internal comes before the bus because a USB disk with the system hint must not show as a
// plain USB drive.
DriveConnection connectionOf(const LinuxDisk& disk) {
    if (disk.isLoop) return DriveConnection::diskImage;
    if (diskIsInternal(disk)) return DriveConnection::internal;
    if (disk.bus == "usb") return DriveConnection::usb;
    if (disk.bus == "sdio") return DriveConnection::sdCard;
    return DriveConnection::other;
}

DriveFileSystem fileSystemOf(const std::string& type) {
    if (type == "apfs") return DriveFileSystem::apfs;
    if (type == "hfsplus") return DriveFileSystem::hfsPlus;
    if (type == "exfat") return DriveFileSystem::exfat;
    // vfat is the driver's name for the whole FAT family, so smaller FAT variants show as fat32
    // too.
    if (type == "vfat") return DriveFileSystem::fat32;
    if (type == "ntfs" || type == "ntfs3") return DriveFileSystem::ntfs;
    return DriveFileSystem::other;
}

std::string udisksType(FormatTarget target) {
    switch (target) {
    case FormatTarget::apfs: return "apfs";
    case FormatTarget::macExtended: return "hfsplus";
    case FormatTarget::exfat: return "exfat";
    case FormatTarget::fat32: return "vfat";
    }
    // Reached only for a value outside the enum, since the switch covers every target.
    return "vfat";
}

// The partition type a new volume's partition gets, so other systems recognise it.
std::string partitionType(FormatTarget target, PartitionScheme scheme) {
    bool hfs = target == FormatTarget::macExtended || target == FormatTarget::apfs;
    // MBR tells fat32 ("0x0c") from exfat ("0x07"); under GPT both get the same type. macExtended
    // and apfs share one type under either scheme.
    if (scheme == PartitionScheme::mbr) return hfs ? "0xaf" : target == FormatTarget::fat32 ? "0x0c" : "0x07";
    return hfs ? "48465300-0000-11aa-aa11-00306543ecac" : "ebd0a0a2-b9e5-4433-87c0-68b6b72699c7";
}

template <class T>
bool contains(const std::vector<T>& list, const T& value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

// The whitespace-separated fields of each line of a file that is not blank or a comment; an
// unreadable file gives none.
std::vector<std::vector<std::string>> tableLines(const std::string& file) {
    std::vector<std::vector<std::string>> lines;
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::vector<std::string> words;
        for (std::string word; fields >> word;) words.push_back(word);
        // A stored line has at least one word, so callers may read front() without a check, but
        // they have to test the size before reading a second field.
        if (!words.empty() && !words.front().starts_with('#')) lines.push_back(std::move(words));
    }
    return lines;
}

// Where the system's own file systems are mounted; a disk holding any of them is never erased.
const std::set<std::string>& systemPlaces() {
    // "/" is among them, so the startup disk is marked as a system disk as well; volumesOf() lets
    // the boot reason win there.
    static const std::set<std::string> places = {"/", "/boot", "/boot/efi", "/efi", "/usr", "/var", "/home"};
    return places;
}

// The device an fstab entry names ("/dev/sdb1", "UUID=...", "LABEL=..."), as a path under /dev;
// empty for anything else (network shares, pseudo file systems).
std::string fstabDevice(const std::string& source) {
    if (source.starts_with("/dev/")) return source;
    for (auto [prefix, folder] : {std::pair{"UUID=", "by-uuid"}, {"LABEL=", "by-label"}, {"PARTUUID=", "by-partuuid"},
                                  {"PARTLABEL=", "by-partlabel"}}) {
        std::string_view key(prefix);
        // The prefix must stand at the very start, so "PARTLABEL=x" is not taken for "LABEL=".
        // "UUID=1234-ABCD" becomes "/dev/disk/by-uuid/1234-ABCD"; a value with a slash is passed
        // over because it would lead out of that folder.
        std::string value = source.starts_with(key) ? source.substr(key.size()) : std::string();
        if (value.empty() || value.find('/') != std::string::npos) continue;
        return "/dev/disk/" + std::string(folder) + "/" + value;
    }
    return {};
}

} // namespace

// One snapshot of the service's objects. Both maps are keyed by object path, and blocks refer to
// their drive, partition table and encrypted backing device by such paths, so links are followed
// by lookup. Pointers handed out by byDevice() live only as long as the snapshot.
struct UDisksDriveSystem::BusState {
    struct Block {
        std::string path;
        std::string device; // kernel name
        std::string deviceNode;
        std::string drive;
        std::int64_t size = 0;
        std::string label;
        std::string idType;
        bool hintSystem = false;
        bool hintIgnore = false;
        bool readOnly = false;
        // The object path of the locked device beneath an unlocked one; empty for a block that is
        // not one, since busState() clears the "/" the service sends then.
        std::string cryptoBacking;
        bool hasFilesystem = false;
        std::vector<std::string> mountPoints;
        bool isPartition = false;
        // The object path of the block that carries the partition table, which wholeDiskOf()
        // follows from a partition.
        std::string table;
        bool isLoop = false;
        std::string backingFile;
    };
    struct Drive {
        std::string path;
        std::string vendor, model, serial, wwn, id, bus;
        bool removable = false;
        // Tells whether the medium leaves the drive; ejectDisk() chooses between "Eject" and
        // "PowerOff" by it.
        bool mediaRemovable = false;
        bool ejectable = false;
        bool canPowerOff = false;
    };
    std::map<std::string, Block> blocks;
    std::map<std::string, Drive> drives;

    // Two passes: a plain disk of that name wins, and only without one does a partition or an
    // unlocked device match. A caller can thus get a block that is no whole disk, which factsOf()
    // shows in isWholeDisk.
    const Block* byDevice(const std::string& name) const {
        for (const auto& [path, block] : blocks)
            if (block.device == name && !block.isPartition && block.cryptoBacking.empty()) return &block;
        for (const auto& [path, block] : blocks)
            if (block.device == name) return &block;
        return nullptr;
    }

    // Climbs from a partition to its table and from an unlocked device to its backing block until
    // neither link applies. An unlocked dm-0 backed by sdb1, whose table is on sdb, gives "sdb".
    // The depth limit of 8 ends the climb if the links form a circle.
    std::string wholeDiskOf(const Block& block, const BlockTopology& topology, int depth = 0) const {
        if (depth < 8 && block.isPartition) {
            if (auto table = blocks.find(block.table); table != blocks.end())
                return wholeDiskOf(table->second, topology, depth + 1);
        }
        if (depth < 8 && !block.cryptoBacking.empty() && block.cryptoBacking != "/") {
            if (auto backing = blocks.find(block.cryptoBacking); backing != blocks.end())
                return wholeDiskOf(backing->second, topology, depth + 1);
        }
        // "/" is the path D-Bus uses for no object, so a drive of "/" means the block belongs to
        // no drive.
        if (block.isLoop || (!block.drive.empty() && block.drive != "/")) return block.device;
        // LVM, RAID: the physical disks beneath, from sysfs.
        auto disks = topology.physicalDisks(block.device);
        return disks.empty() ? block.device : disks.front();
    }

    // What one answer tells about a whole disk, for the re-check and again for the erase.
    WholeDiskFacts factsOf(const std::string& identifier, const BlockTopology& topology) const {
        WholeDiskFacts facts;
        const auto* block = byDevice(identifier);
        // A name not found gives default facts with an empty objectPath, which eraseDisk()
        // refuses.
        if (!block) return facts;
        LinuxDisk disk = diskOf(*block);
        // A block without a drive that is not an image counts as internal, so a device whose
        // hardware is unknown is not treated as external.
        facts.isInternal = diskIsInternal(disk) || (!block->isLoop && (block->drive.empty() || block->drive == "/"));
        facts.isWholeDisk = !block->isPartition && block->cryptoBacking.empty() && topology.isWholeDisk(identifier);
        facts.deviceNode = block->deviceNode;
        facts.mediaName = disk.mediaName;
        facts.size = disk.size;
        facts.uniqueIds = disk.uniqueIds;
        // The two object paths together tell a replugged device apart even if it came back under
        // the same kernel name.
        facts.objectPath = block->path + " " + block->drive;
        return facts;
    }

    LinuxDisk diskOf(const Block& block) const {
        LinuxDisk disk;
        disk.name = block.device;
        disk.size = block.size;
        disk.hintSystem = block.hintSystem;
        // An image has no drive record, so it is described by the name of its file:
        // "/data/photos.img" gives "photos.img". Bus, identifiers and the removable flag keep
        // their defaults.
        if (block.isLoop) {
            disk.isLoop = true;
            disk.mediaName = baseName(block.backingFile);
            return disk;
        }
        // Without a matching drive the disk stays not removable and its bus empty, which
        // diskIsInternal() reads as internal.
        if (auto found = drives.find(block.drive); found != drives.end()) {
            const Drive& drive = found->second;
            disk.mediaName = productName(drive.vendor, drive.model);
            disk.removable = drive.removable || drive.mediaRemovable;
            disk.ejectable = drive.ejectable || drive.canPowerOff;
            disk.bus = drive.bus;
            // Empty identifiers are left out and the order is fixed, so two readings of the same
            // disk give equal lists, such as "Id=..." followed by "Serial=...".
            for (const auto& [key, value] : {std::pair{"Id", drive.id}, {"Serial", drive.serial}, {"WWN", drive.wwn}})
                if (!value.empty()) disk.uniqueIds.push_back(std::string(key) + "=" + value);
        }
        return disk;
    }
};

UDisksDriveSystem::UDisksDriveSystem(std::shared_ptr<DriveCommandRunner> runner, UDisksPlaces places)
    : UDisksDriveSystem(std::move(runner), std::move(places), DriveSystem::environmentHasFixtureHome()) {}

// topology_ reads from places_, which has just been moved into. Members are initialised in the
// order of their declaration, so places_ has to be declared before topology_.
UDisksDriveSystem::UDisksDriveSystem(std::shared_ptr<DriveCommandRunner> runner, UDisksPlaces places, bool fixtureHome)
    : DriveSystem(fixtureHome), runner_(std::move(runner)), places_(std::move(places)),
      topology_(places_.sysRoot, places_.devRoot) {}

std::string UDisksDriveSystem::home() const { return places_.home.empty() ? platform::userHomeFolder() : places_.home; }

namespace {

// One method call through busctl; `extra` options go before the call (a longer time-out).
DriveCommandResult busCall(DriveCommandRunner& runner, const std::string& busctl, const std::string& object,
                           const std::string& interface, const std::string& method,
                           const std::vector<std::string>& arguments, std::optional<double> timeout,
                           const std::vector<std::string>& extra = {}) {
    std::vector<std::string> command = {"--system", "--json=short"};
    command.insert(command.end(), extra.begin(), extra.end());
    // "--" ends busctl's options, so the extra options must come before it, and a value that
    // starts with a dash, such as a volume named "-x", is not read as an option.
    command.insert(command.end(), {"--", "call", service, object, interface, method});
    command.insert(command.end(), arguments.begin(), arguments.end());
    return runner.run(busctl, command, timeout);
}

DriveCommandResult canFormat(DriveCommandRunner& runner, const std::string& busctl, const std::string& type) {
    // busctl wants the signature before the values: "s" announces one string. Elsewhere "a{sv}"
    // followed by "0" is an options dictionary without entries.
    return busCall(runner, busctl, "/org/freedesktop/UDisks2/Manager", "org.freedesktop.UDisks2.Manager", "CanFormat",
                   {"s", type}, driveQueryTimeout);
}

// CanFormat's answer: whether the file system can be made, and the tool that is missing if not.
std::pair<bool, std::string> canFormatAnswer(const std::string& output) {
    // Parsing without exceptions turns broken text into a value that firstResult() rejects, so an
    // unreadable answer counts as not available, with no tool named.
    json answer = json::parse(output, nullptr, false);
    if (const json* pair = firstResult(answer); pair && pair->is_array() && pair->size() == 2)
        return {flag(&(*pair)[0]), text(&(*pair)[1])};
    return {false, {}};
}

} // namespace

std::vector<FormatTarget> UDisksDriveSystem::formatTargets() {
    // The lock is held while the service is asked, so a second caller waits and then reads the
    // remembered list instead of asking again. An empty list is remembered too if the service
    // answered but can make none of the targets.
    std::lock_guard guard(memo_->lock);
    if (memo_->targets) return *memo_->targets;
    std::vector<FormatTarget> found;
    bool answered = false;
    for (FormatTarget target : allFormatTargets()) {
        // A type the service does not know at all is refused with an error: not offered.
        DriveCommandResult can = canFormat(*runner_, places_.busctl, udisksType(target));
        if (can.status != 0) continue;
        answered = true;
        if (canFormatAnswer(can.output).first) found.push_back(target);
    }
    // No answer at all: nothing is offered now, and the service is asked again next time.
    if (answered) memo_->targets = found;
    return found;
}

// Throws commandFailed when the call fails or its answer has the wrong shape; listAll() takes that
// as the sign to use lsblk. Single malformed objects are skipped and do not spoil the rest.
UDisksDriveSystem::BusState UDisksDriveSystem::busState() const {
    DriveCommandResult result = busCall(*runner_, places_.busctl, "/org/freedesktop/UDisks2",
                                        "org.freedesktop.DBus.ObjectManager", "GetManagedObjects", {}, driveQueryTimeout);
    if (result.status != 0) throw DriveError::commandFailed(toolMessage(result.output));
    json answer = json::parse(result.output, nullptr, false);
    const json* objects = firstResult(answer);
    if (!objects || !objects->is_object()) throw DriveError::commandFailed("UDisks2 gave an answer that cannot be read.");

    BusState state;
    for (const auto& [path, interfaces] : objects->items()) {
        if (!interfaces.is_object()) continue;
        if (const json* found = interfaceOf(interfaces, blockInterface)) {
            const json& block = *found;
            BusState::Block entry;
            entry.path = path;
            entry.deviceNode = bytes(property(block, "Device"));
            entry.device = topology_.kernelName(entry.deviceNode);
            // Disks are matched by kernel name everywhere else, so a block without one could not
            // be tied to anything and is left out.
            if (entry.device.empty()) continue;
            entry.drive = text(property(block, "Drive"));
            entry.size = number(property(block, "Size"));
            entry.label = text(property(block, "IdLabel"));
            entry.idType = text(property(block, "IdType"));
            entry.hintSystem = flag(property(block, "HintSystem"));
            entry.hintIgnore = flag(property(block, "HintIgnore"));
            entry.readOnly = flag(property(block, "ReadOnly"));
            entry.cryptoBacking = text(property(block, "CryptoBackingDevice"));
            // Cleared here so that an empty string alone means no backing device. The drive path
            // is kept as sent, which is why later tests compare it with "/" as well.
            if (entry.cryptoBacking == "/") entry.cryptoBacking.clear();
            if (const json* fs = interfaceOf(interfaces, filesystemInterface)) {
                // Set even if nothing is mounted: an unmounted file system is not listed as a
                // volume, but its name must appear among those an erase would take.
                entry.hasFilesystem = true;
                if (const json* mounts = property(*fs, "MountPoints"); mounts && mounts->is_array())
                    for (const auto& mount : *mounts)
                        if (auto point = bytes(&mount); !point.empty()) entry.mountPoints.push_back(point);
            }
            if (const json* part = interfaceOf(interfaces, partitionInterface)) {
                entry.isPartition = true;
                entry.table = text(property(*part, "Table"));
            }
            if (const json* loop = interfaceOf(interfaces, loopInterface)) {
                entry.isLoop = true;
                entry.backingFile = bytes(property(*loop, "BackingFile"));
            }
            state.blocks.emplace(path, std::move(entry));
        }
        if (const json* found = interfaceOf(interfaces, driveInterface)) {
            const json& drive = *found;
            BusState::Drive entry;
            entry.path = path;
            entry.vendor = text(property(drive, "Vendor"));
            entry.model = text(property(drive, "Model"));
            entry.serial = text(property(drive, "Serial"));
            entry.wwn = text(property(drive, "WWN"));
            entry.id = text(property(drive, "Id"));
            entry.bus = text(property(drive, "ConnectionBus"));
            entry.removable = flag(property(drive, "Removable"));
            entry.mediaRemovable = flag(property(drive, "MediaRemovable"));
            entry.ejectable = flag(property(drive, "Ejectable"));
            entry.canPowerOff = flag(property(drive, "CanPowerOff"));
            state.drives.emplace(path, std::move(entry));
        }
    }
    return state;
}

std::vector<std::string> UDisksDriveSystem::rootDisks(const std::vector<platform::MountEntry>& mounts) const {
    return topology_.disksHolding("/", mounts);
}

// Puts the disks of "/" first and adds those holding the home folder unless they are already
// there. With "/" on sda and the home on sdb the result is sda, sdb, so the home's disk is
// protected like the startup disk.
std::vector<std::string> UDisksDriveSystem::bootDisks(const std::vector<platform::MountEntry>& mounts) const {
    std::vector<std::string> disks = rootDisks(mounts);
    for (auto& disk : topology_.disksHolding(home(), mounts))
        if (!contains(disks, disk)) disks.push_back(disk);
    return disks;
}

std::map<std::string, std::string> UDisksDriveSystem::systemDisks(const std::vector<platform::MountEntry>& mounts) const {
    std::map<std::string, std::string> disks;
    auto mark = [&](const std::vector<std::string>& found, const std::string& what) {
        // emplace keeps the first entry, so a disk found several times carries what was found
        // first: fstab, then mounts, then swap.
        for (const auto& disk : found) disks.emplace(disk, what);
    };
    std::set<std::string> places = systemPlaces();
    for (const auto& fields : tableLines(places_.fstab)) {
        if (fields.size() < 2) continue;
        // Spaces in these tables are written as \040, so a field has to be unescaped before it can
        // match a mount point.
        std::string mountPoint = platform::unescapeMountField(fields[1]);
        // Swap entries carry "none" or "swap" in this field, which is no place in the file tree
        // and must not join the list.
        if (mountPoint.starts_with('/')) places.insert(mountPoint);
        // An entry names its device even while it is not mounted (noauto, or mounted later).
        if (std::string device = fstabDevice(platform::unescapeMountField(fields[0])); !device.empty())
            mark(topology_.physicalDisks(device), fields[1] == "none" || fields[1] == "swap" ? "swap " + device : mountPoint);
    }
    // Has to follow the fstab loop, which adds mount points to places. Sources outside /dev/, such
    // as tmpfs, have no disk to mark.
    for (const auto& mount : mounts)
        if (places.contains(mount.mountPoint) && mount.source.starts_with("/dev/"))
            mark(topology_.physicalDisks(mount.source), mount.mountPoint);
    // Active swap: a partition, or a file on some mounted file system.
    bool header = true;
    for (const auto& fields : tableLines(places_.swaps)) {
        // The exchange clears the flag on the first row, so only that row can be taken for the
        // heading.
        if (std::exchange(header, false) && fields.front() == "Filename") continue;
        std::string area = platform::unescapeMountField(fields.front());
        bool file = fields.size() > 1 && fields[1] == "file";
        // A swap file is a path, so its disk is found through the mount that holds it; a swap
        // partition is itself a device and is resolved directly.
        mark(file ? topology_.disksHolding(area, mounts) : topology_.physicalDisks(area), "swap " + area);
    }
    return disks;
}

LinuxListing UDisksDriveSystem::listingOf(const BusState& state) const {
    LinuxListing listing;
    std::vector<platform::MountEntry> mounts = platform::readMountInfo(places_.mountInfo);
    listing.bootDisks = bootDisks(mounts);
    listing.systemDisks = systemDisks(mounts);
    // Kept apart from bootDisks, which also holds the home's disks and so could be filled although
    // the disk of "/" was not found.
    std::vector<std::string> rootOnly = rootDisks(mounts);

    for (const auto& [path, block] : state.blocks) {
        bool wholeDrive = !block.drive.empty() && block.drive != "/" && !block.isPartition && block.cryptoBacking.empty();
        // A loop device with no file attached has size 0 and is not a disk to list. A partition
        // inside an image is left out here and shows up through its file system below.
        bool attachedImage = block.isLoop && !block.isPartition && block.size > 0;
        if (wholeDrive || attachedImage) listing.disks.push_back(state.diskOf(block));
    }
    for (const auto& [path, block] : state.blocks) {
        if (!block.hasFilesystem) continue;
        LinuxVolume volume;
        volume.name = block.device;
        volume.wholeDisk = state.wholeDiskOf(block, topology_);
        // A file system mounted in several places appears once, under the first mount point.
        if (!block.mountPoints.empty()) volume.mountPoint = block.mountPoints.front();
        volume.label = block.label;
        volume.fileSystemType = block.idType;
        volume.size = block.size;
        volume.readOnly = block.readOnly;
        volume.hidden = block.hintIgnore;
        listing.volumes.push_back(std::move(volume));
    }

    // Without the disk of "/" nothing can be told apart from the startup disk, and an image
    // whose file cannot be placed may lie on any drive: both fail closed.
    if (rootOnly.empty()) return listing;
    BlockedDisks blocked;
    for (const auto& [path, block] : state.blocks) {
        if (!block.isLoop || block.backingFile.empty()) continue;
        // An image at /media/stick/disk.img marks the disk behind /media/stick, because erasing
        // that disk would destroy the file of an attached image.
        auto holders = topology_.disksHolding(block.backingFile, mounts);
        if (holders.empty()) return listing;
        for (const auto& disk : holders) blocked[disk] = std::string(FormatBlockReason::hostsDiskImage);
    }
    // Assigned only after every image file has been placed, so the two early returns leave it
    // empty, which means the check failed and not that nothing is blocked.
    listing.blocked = std::move(blocked);
    return listing;
}

LinuxListing UDisksDriveSystem::lsblkListing() const {
    // "-b" asks for sizes in bytes, and "--list" gives flat rows instead of nested children, so
    // one loop can index them all. PKNAME then provides the link to the parent that nesting would
    // have shown.
    DriveCommandResult result = runner_->run(
        places_.lsblk,
        {"--json", "-b", "--list", "-o", "NAME,KNAME,PKNAME,TYPE,SIZE,RM,TRAN,RO,MODEL,VENDOR,SERIAL,WWN,LABEL,FSTYPE,MOUNTPOINT"},
        driveQueryTimeout);
    if (result.status != 0) throw DriveError::commandFailed(toolMessage(result.output));
    json answer = json::parse(result.output, nullptr, false);
    if (!answer.is_object() || !answer.contains("blockdevices") || !answer["blockdevices"].is_array())
        throw DriveError::commandFailed("lsblk gave an answer that cannot be read.");

    // A null or missing column reads as an empty string, and padding around names is trimmed away.
    auto field = [](const json& entry, const char* key) -> std::string {
        auto found = entry.find(key);
        if (found == entry.end() || !found->is_string()) return {};
        return DriveText::trimWhitespaceAndNewlines(found->get<std::string>());
    };
    // A flag may arrive as true, as "1" or as a number; all three forms are read, and a missing
    // key is false.
    auto truth = [](const json& entry, const char* key) {
        auto found = entry.find(key);
        if (found == entry.end()) return false;
        if (found->is_boolean()) return found->get<bool>();
        if (found->is_string()) return found->get<std::string>() == "1";
        return found->is_number() && found->get<double>() != 0;
    };
    auto size = [](const json& entry) -> std::int64_t {
        auto found = entry.find("size");
        if (found == entry.end()) return 0;
        return number(&*found);
    };

    // The pointers lead into answer, which must stay unchanged while the map is in use. Of several
    // rows with one kernel name the first is kept.
    std::map<std::string, const json*> byName;
    for (const auto& entry : answer["blockdevices"])
        if (entry.is_object() && !field(entry, "kname").empty()) byName.emplace(field(entry, "kname"), &entry);
    // Climbs by parent name until a row is a disk of its own: "sdb1" of type "part" leads to "sdb"
    // of type "disk". If a parent is not listed, the topmost row reached stands for the disk.
    auto wholeDiskOf = [&](const json& entry) {
        const json* at = &entry;
        for (int depth = 0; depth < 8; ++depth) {
            std::string type = field(*at, "type");
            if (type == "disk" || type == "loop" || type == "rom") break;
            auto parent = byName.find(field(*at, "pkname"));
            if (parent == byName.end()) break;
            at = parent->second;
        }
        return field(*at, "kname");
    };

    LinuxListing listing;
    // Makes volumesOf() withhold ejecting and replace a failed check by the reason that the
    // service is absent.
    listing.readOnly = true;
    std::vector<platform::MountEntry> mounts = platform::readMountInfo(places_.mountInfo);
    listing.bootDisks = bootDisks(mounts);
    listing.systemDisks = systemDisks(mounts);
    std::set<std::string> seen;
    for (const auto& [name, entry] : byName) {
        std::string type = field(*entry, "type");
        if (type == "disk" || type == "loop" || type == "rom") {
            LinuxDisk disk;
            disk.name = name;
            disk.isLoop = type == "loop";
            disk.mediaName = productName(field(*entry, "vendor"), field(*entry, "model"));
            disk.size = size(*entry);
            disk.removable = truth(*entry, "rm");
            disk.bus = field(*entry, "tran");
            // No column tells whether the drive can be ejected, so the removable flag stands in
            // for it.
            disk.ejectable = disk.removable;
            if (auto serial = field(*entry, "serial"); !serial.empty()) disk.uniqueIds.push_back("Serial=" + serial);
            if (auto wwn = field(*entry, "wwn"); !wwn.empty()) disk.uniqueIds.push_back("WWN=" + wwn);
            if (!disk.isLoop || disk.size > 0) listing.disks.push_back(std::move(disk));
        }
        std::string fsType = field(*entry, "fstype");
        std::string mount = field(*entry, "mountpoint");
        // Active swap shows "[SWAP]" in this column, which is not a path.
        if (mount.empty() || mount.front() != '/') mount.clear();
        // Without the udev database lsblk knows no file system types; the mount table does.
        if (fsType.empty() && !mount.empty()) {
            // No break on a match: a later mount on the same place covers the earlier one, so the
            // last type found is the one in use.
            for (const auto& mounted : mounts)
                if (mounted.mountPoint == mount) fsType = mounted.fileSystemType;
        }
        if (fsType.empty() || fsType == "swap" || !seen.insert(name).second) continue;
        LinuxVolume volume;
        volume.name = name;
        volume.wholeDisk = wholeDiskOf(*entry);
        if (!mount.empty()) volume.mountPoint = mount;
        volume.label = field(*entry, "label");
        volume.fileSystemType = fsType;
        volume.size = size(*entry);
        volume.readOnly = truth(*entry, "ro");
        listing.volumes.push_back(std::move(volume));
    }
    // Read only: nothing here can be checked safely enough to act on.
    listing.blocked = std::nullopt;
    return listing;
}

std::optional<MountSpace> statMountSpace(const std::string& mountPoint) {
    struct statvfs stats {};
    if (::statvfs(mountPoint.c_str(), &stats) != 0) return std::nullopt;
    // Both counts are in units of f_frsize, so 1000 blocks of 4096 give 4096000 bytes. f_bavail
    // leaves out the blocks reserved for root, so the result is what a normal user can fill.
    auto bytes = [&](unsigned long long blocks) {
        return static_cast<std::int64_t>(
            std::min<unsigned long long>(blocks * stats.f_frsize,
                                         static_cast<unsigned long long>(std::numeric_limits<std::int64_t>::max())));
    };
    return MountSpace{bytes(stats.f_blocks), bytes(stats.f_bavail), (stats.f_flag & ST_RDONLY) != 0};
}

// Works in two passes: first the mounted file systems, then the external disks with nothing
// mounted, which stand for themselves. The lookups are built beforehand because both passes need
// to know what else lies on the same disk.
std::vector<DriveVolume> UDisksDriveSystem::volumesOf(const LinuxListing& listing, const MountSpaceReader& space) {
    // Without the disk service nothing could be checked: say why once, not as a failed check.
    auto settle = [&](DriveVolume& volume) {
        if (listing.readOnly && volume.formatBlockReason == FormatBlockReason::checkFailed)
            volume.formatBlockReason = std::string(FormatBlockReason::noService);
        // Derived from the reason, so settle() has to run after the last change to
        // formatBlockReason.
        volume.canFormat = !volume.formatBlockReason;
    };
    std::map<std::string, const LinuxDisk*> disks;
    for (const auto& disk : listing.disks) disks.emplace(disk.name, &disk);
    std::set<std::string> mounted;
    std::map<std::string, std::vector<std::string>> onDisk;
    // Unmounted file systems are counted here too, as an erase of the whole disk takes them along.
    // One without a label is listed by its device name.
    for (const auto& volume : listing.volumes) {
        if (volume.mountPoint) mounted.insert(volume.wholeDisk);
        onDisk[volume.wholeDisk].push_back(volume.label.empty() ? volume.name : volume.label);
    }

    std::vector<DriveVolume> result;
    for (const auto& listed : listing.volumes) {
        if (!listed.mountPoint) continue;
        const std::string& mount = *listed.mountPoint;
        bool isBoot = mount == "/";
        // The startup volume is shown even if the service asks to hide it.
        if (!isBoot && listed.hidden) continue;
        auto found = disks.find(listed.wholeDisk);
        const LinuxDisk* disk = found == disks.end() ? nullptr : found->second;
        bool isImage = disk && disk->isLoop;

        // The reader may be absent, and it may fail for a single mount; free and fileSystemSize
        // then stay 0.
        std::optional<MountSpace> stats = space ? space(mount) : std::nullopt;
        // Either side can forbid writing: the device itself or the way it was mounted.
        bool readOnly = listed.readOnly || (stats && stats->readOnly);
        bool matchesBoot = contains(listing.bootDisks, listed.wholeDisk);
        bool systemDisk = listing.systemDisks.contains(listed.wholeDisk);
        bool internal = false;
        bool onBoot = false;
        if (isImage) {
            // The system itself can run from an image, which then counts as the startup disk
            // although it is not internal.
            if (isBoot) {
                onBoot = true;
            } else {
                // A read-only image mounted outside the volumes folders is part of the system
                // (snap packages and the like).
                if (readOnly && !inVolumesFolder(mount)) continue;
                onBoot = matchesBoot;
            }
        } else {
            // A volume whose disk was not found in the listing is treated as internal.
            internal = !disk || diskIsInternal(*disk);
            onBoot = isBoot || matchesBoot;
        }

        DriveVolume volume;
        volume.id = listed.name;
        volume.wholeDisk = listed.wholeDisk;
        volume.name = listed.label.empty() ? listed.name : listed.label;
        volume.mediaName = disk ? disk->mediaName : std::string();
        volume.mountPoint = mount;
        volume.fileSystem = fileSystemOf(listed.fileSystemType);
        volume.fileSystemDescription = listed.fileSystemType;
        volume.capacity = listed.size;
        if (stats) {
            volume.free = stats->available;
            volume.fileSystemSize = stats->total;
            if (volume.capacity == 0) volume.capacity = stats->total;
        }
        volume.connection = internal ? DriveConnection::internal : disk ? connectionOf(*disk) : DriveConnection::other;
        volume.isInternal = internal;
        volume.isBootVolume = isBoot;
        // Needs the disk service and a disk that is neither internal nor in use for startup. An
        // image qualifies by itself, a real drive only if it is ejectable or removable.
        volume.isEjectable = !listing.readOnly && !(onBoot || internal) &&
                             (isImage || (disk && (disk->ejectable || disk->removable)));
        volume.isWritable = !readOnly || isBoot;
        if (disk) {
            volume.wholeDiskSize = disk->size;
            volume.wholeDiskIds = disk->uniqueIds;
        }
        volume.wholeDiskVolumes = onDisk[listed.wholeDisk];
        volume.formatBlockReason = DriveSystem::blockReason(volume, onBoot, disk ? internal : true, listing.blocked);
        // A system disk gets this reason in place of what blockReason() chose, boot excepted. In a
        // read-only listing this also replaces a failed check before settle() could turn it into
        // noService.
        if (systemDisk && volume.formatBlockReason != FormatBlockReason::boot) {
            volume.formatBlockReason = std::string(FormatBlockReason::systemMount);
            volume.isEjectable = false;
        }
        settle(volume);
        result.push_back(std::move(volume));
    }

    for (const auto& disk : listing.disks) {
        // Disks with a mounted volume were dealt with in the first pass. Hidden volumes and system
        // images skipped there still count as mounted, so their disks do not reappear here as
        // empty ones.
        if (mounted.contains(disk.name) || contains(listing.bootDisks, disk.name) || diskIsInternal(disk)) continue;
        bool systemDisk = listing.systemDisks.contains(disk.name);
        DriveVolume volume;
        volume.id = disk.name;
        volume.wholeDisk = disk.name;
        volume.name = disk.mediaName.empty() ? disk.name : disk.mediaName;
        volume.mediaName = disk.mediaName;
        volume.capacity = disk.size;
        volume.connection = connectionOf(disk);
        // Only the disk service ejects.
        volume.isEjectable = !listing.readOnly && !systemDisk;
        volume.wholeDiskSize = disk.size;
        volume.wholeDiskIds = disk.uniqueIds;
        // A disk without a recognised file system has no entry, and the lookup then gives an empty
        // list.
        volume.wholeDiskVolumes = onDisk[disk.name];
        volume.formatBlockReason = systemDisk ? std::string(FormatBlockReason::systemMount)
                                              : DriveSystem::blockReason(volume, false, false, listing.blocked);
        settle(volume);
        result.push_back(std::move(volume));
    }
    return result;
}

// Only the bus query is guarded: if lsblk fails as well, its error reaches the caller and the
// remembered read-only flag keeps its previous value.
std::vector<DriveVolume> UDisksDriveSystem::listAll() {
    std::optional<BusState> state;
    try {
        state = busState();
    } catch (const DriveError&) {
        auto volumes = volumesOf(lsblkListing(), places_.space);
        memo_->listedReadOnly = true;
        return volumes;
    }
    memo_->listedReadOnly = false;
    return volumesOf(listingOf(*state), places_.space);
}

std::optional<std::string> UDisksDriveSystem::readOnlyReason() const {
    // Reflects the last listing and does not ask the service again.
    if (!memo_->listedReadOnly) return std::nullopt;
    return serviceDown;
}

bool UDisksDriveSystem::isPlainWholeDisk(const std::string& identifier) const {
    return topology_.isWholeDisk(identifier);
}

// ---- fresh answers for the re-check ----

class UDisksFacts : public DiskFacts {
public:
    // Keeps a reference, so the facts must not outlive the system that made them.
    explicit UDisksFacts(const UDisksDriveSystem& system) : system_(system) {}

    // Has to be called first: it fetches the state that wholeDisk() and blockedDisks() read
    // without checking that it is there. A failed query is thrown on to the caller.
    std::vector<std::string> listedStartupDisks() override {
        state_ = system_.busState();
        // The bus's own view: the disks of the file systems mounted at "/" and holding the home.
        std::vector<std::string> disks;
        std::string home = system_.home();
        const UDisksDriveSystem::BusState::Block* homeBlock = nullptr;
        std::size_t homeLength = 0;
        for (const auto& [path, block] : state_->blocks) {
            for (const auto& mount : block.mountPoints) {
                if (mount == "/") disks.push_back(state_->wholeDiskOf(block, system_.topology_));
                // The home lies on the mount with the longest matching path: for /home/user,
                // "/home" beats "/". The added slash keeps a mount at /home/us from matching; "/"
                // already ends in one.
                bool holdsHome = home == mount || home.starts_with(mount == "/" ? mount : mount + "/");
                if (holdsHome && mount.size() >= homeLength) {
                    homeBlock = &block;
                    homeLength = mount.size();
                }
            }
        }
        if (homeBlock) disks.push_back(state_->wholeDiskOf(*homeBlock, system_.topology_));
        return disks;
    }

    std::vector<std::string> rootDisks() override {
        // Reads the mount table instead of the bus state, so the startup disk is determined a
        // second time from another source.
        return system_.rootDisks(platform::readMountInfo(system_.places_.mountInfo));
    }

    WholeDiskFacts wholeDisk(const std::string& identifier) override {
        return state_->factsOf(identifier, system_.topology_);
    }

    // Uses the same state as wholeDisk(), so both answers describe one moment, while the mount
    // table and fstab are read anew.
    std::optional<BlockedDisks> blockedDisks() override { return system_.listingOf(*state_).blocked; }

private:
    const UDisksDriveSystem& system_;
    std::optional<UDisksDriveSystem::BusState> state_;
};

std::unique_ptr<DiskFacts> UDisksDriveSystem::freshFacts() { return std::make_unique<UDisksFacts>(*this); }

// Looks the disk up in a fresh state, unmounts what is mounted from it, then detaches or ejects
// it. A failed unmount throws and stops before the eject; file systems already unmounted stay so.
void UDisksDriveSystem::ejectDisk(const DriveVolume& volume) {
    std::optional<BusState> state;
    try {
        state = busState();
    } catch (const DriveError&) {
        throw DriveError::refused(serviceDown);
    }
    const BusState::Block* disk = state->byDevice(volume.wholeDisk);
    if (!disk) throw DriveError::commandFailed("The drive " + volume.wholeDisk + " is no longer attached.");
    auto check = [](const DriveCommandResult& result) {
        if (result.status != 0) throw DriveError::commandFailed(toolMessage(result.output));
    };
    // Comparing whole disks also catches partitions and unlocked encrypted volumes, which are
    // separate blocks with paths of their own.
    for (const auto& [path, block] : state->blocks) {
        if (block.mountPoints.empty() || state->wholeDiskOf(block, topology_) != volume.wholeDisk) continue;
        check(busCall(*runner_, places_.busctl, path, filesystemInterface, "Unmount", {"a{sv}", "0"}, driveQueryTimeout));
    }
    if (disk->isLoop) {
        check(busCall(*runner_, places_.busctl, disk->path, loopInterface, "Delete", {"a{sv}", "0"}, driveQueryTimeout));
        // An image has no drive object, so it must not go on to the lookup below.
        return;
    }
    auto drive = state->drives.find(disk->drive);
    if (drive == state->drives.end()) throw DriveError::commandFailed("The drive " + volume.wholeDisk + " cannot be ejected.");
    // A drive with a removable medium, such as a card reader, gives out the medium and stays
    // attached; any other is switched off as a whole.
    std::string method = drive->second.mediaRemovable ? "Eject" : "PowerOff";
    check(busCall(*runner_, places_.busctl, drive->first, driveInterface, method, {"a{sv}", "0"}, driveQueryTimeout));
}

// Returns 0 when the disk is erased and 1 when a step failed, with the tool's message as the last
// line of output. The exceptions thrown here come before the first step that changes the disk.
int UDisksDriveSystem::eraseDisk(const std::string& wholeDisk, const WholeDiskFacts& confirmed, FormatTarget target,
                                 const std::string& name, PartitionScheme scheme,
                                 const std::function<void(const std::string&)>& onOutput, std::string& output) {
    // output collects the whole transcript while onOutput gets each line as it happens. The line
    // break lets a line parser treat the message as finished at once.
    auto say = [&](const std::string& line) {
        output += line + "\n";
        onOutput(line + "\n");
    };
    // No time-out on the steps that write: a format stopped halfway leaves a broken disk.
    const std::vector<std::string> noLimit = {"--timeout=infinity"};
    std::string type = udisksType(target);

    // Whether this machine can make the file system at all, before anything is touched.
    DriveCommandResult can = canFormat(*runner_, places_.busctl, type);
    if (can.status != 0) throw DriveError::commandFailed(toolMessage(can.output));
    auto [available, missing] = canFormatAnswer(can.output);
    if (!available) {
        // With a tool named this reads, for example, "ExFAT volumes cannot be made on this system
        // (mkfs.exfat is missing)."
        throw DriveError::refused(std::string(diskutilName(target)) + " volumes cannot be made on this system" +
                                  (missing.empty() ? "." : " (" + missing + " is missing)."));
    }

    // The answer whose object paths the calls below act on must still describe the confirmed
    // disk: a replug between the re-check and now may have given its name to another device.
    BusState state = busState();
    const BusState::Block* disk = state.byDevice(wholeDisk);
    // An empty objectPath means the disk was not found when it was confirmed, so there is nothing
    // to compare. The system disks are worked out again too, as something may have been mounted or
    // used for swap since.
    if (!disk || confirmed.objectPath.empty() || state.factsOf(wholeDisk, topology_) != confirmed ||
        systemDisks(platform::readMountInfo(places_.mountInfo)).contains(wholeDisk))
        throw DriveError::refused(changedDriveMessage());
    const std::string diskPath = disk->path;

    // From here on a failure becomes a line of output and a return value, not an exception.
    auto step = [&](const DriveCommandResult& result) {
        if (result.status != 0) {
            say(toolMessage(result.output));
            return false;
        }
        return true;
    };
    // FormatProgressParser recognises "Started erase" and "Finished erase" at the start of a line
    // as 0 and 1, so the wording must stay in step with it.
    say("Started erase on " + wholeDisk);
    // Mounted file systems go first; if one is busy, the erase ends before the partition table is
    // touched.
    for (const auto& [path, block] : state.blocks) {
        if (block.mountPoints.empty() || state.wholeDiskOf(block, topology_) != wholeDisk) continue;
        say("Unmounting " + block.device);
        if (!step(busCall(*runner_, places_.busctl, path, filesystemInterface, "Unmount", {"a{sv}", "0"}, std::nullopt,
                          noLimit)))
            return 1;
    }
    // UDisks2 calls the MBR scheme "dos".
    std::string table = scheme == PartitionScheme::gpt ? "gpt" : "dos";
    say("Creating the partition table");
    if (!step(busCall(*runner_, places_.busctl, diskPath, blockInterface, "Format", {"sa{sv}", table, "0"},
                      std::nullopt, noLimit)))
        return 1;
    say("Formatting " + std::string(diskutilName(target)) + " " + name);
    // Works on the table interface, which exists on this object only once the table above has been
    // written. The values follow the signature: start 0, size 0 for all the space, partition type,
    // an empty partition name, no options, then the file system type with one option, the label.
    DriveCommandResult created =
        busCall(*runner_, places_.busctl, diskPath, tableInterface, "CreatePartitionAndFormat",
                {"ttssa{sv}sa{sv}", "0", "0", partitionType(target, scheme), "", "0", type, "1", "label", "s", name},
                std::nullopt, noLimit);
    if (!step(created)) return 1;
    json partition = json::parse(created.output, nullptr, false);
    // The answer holds the object path of the new partition. If it cannot be read, mounting is
    // skipped and the erase still counts as finished.
    std::string newPath = text(firstResult(partition));
    if (!newPath.empty()) {
        say("Mounting");
        // A volume that cannot be mounted is still erased; the mount wait reports it missing.
        busCall(*runner_, places_.busctl, newPath, filesystemInterface, "Mount", {"a{sv}", "0"}, driveQueryTimeout);
    }
    say("Finished erase on " + wholeDisk);
    return 0;
}

} // namespace daziru::drives
