/*
 * Reads property lists that describe macOS disks and volumes. PlistDictionary cuts the list out of
 * surrounding text and hands out typed values, absent when a key is missing or its type does not
 * fit; DiskList and DiskInfo are built on it. DiskList goes through the disks once, ties each APFS
 * container to the disks it is stored on and notes the boot volume, and its path queries then
 * search the collected volumes. DiskInfo describes a single disk or volume and maps its file
 * system and bus names to enums.
 */
#include "DaziruDrives/DiskutilParsing.h"

#include "DaziruDrives/DriveText.h"

#include <algorithm>
#include <cmath>

namespace daziru::drives {

namespace {

using platform::PropertyList;
using platform::PropertyType;

// How many "</plist>" ends are tried when the last one does not close a readable list (a
// warning printed after the list may contain the word, a string inside it too).
constexpr int mostEndsTried = 16;

std::optional<PlistDictionary> dictionaryOf(std::string_view bytes) {
    auto parsed = platform::parsePropertyList(bytes);
    if (!parsed || !parsed->dictionary()) return std::nullopt;
    return PlistDictionary(*parsed->dictionary());
}

std::string lowercasedAscii(std::string_view text) {
    std::string lower(text);
    for (auto& c : lower)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return lower;
}

} // namespace

// A binary list is passed on whole. In XML, what stands before "<?xml" or "<plist" and after the
// last "</plist>" is cut off, so messages printed around the list do not stop the parser.
std::optional<PlistDictionary> PlistDictionary::fromText(std::string_view text) {
    if (text.substr(0, 6) == "bplist") return dictionaryOf(text);
    std::size_t start = text.find("<?xml");
    if (start == std::string_view::npos) start = text.find("<plist");
    if (start == std::string_view::npos) start = 0;
    std::string_view rest = text.substr(start);
    constexpr std::string_view end = "</plist>";
    std::size_t last = rest.rfind(end);
    if (last == std::string_view::npos) return dictionaryOf(rest);
    if (auto read = dictionaryOf(rest.substr(0, last + end.size()))) return read;
    int tried = 0;
    // The last end did not work, so earlier ones are tried from the front: when a warning behind
    // the list quotes "</plist>", the first end is the one that closes it. The test at < last
    // leaves out the end already tried.
    for (std::size_t at = rest.find(end); at != std::string_view::npos && at < last && tried < mostEndsTried;
         at = rest.find(end, at + 1), ++tried) {
        if (auto read = dictionaryOf(rest.substr(0, at + end.size()))) return read;
    }
    return std::nullopt;
}

// Text of blanks alone counts as absent, so callers need no check for an empty string.
std::optional<std::string> PlistDictionary::string(std::string_view key) const {
    const PropertyList* value = raw_.find(key);
    if (!value || !value->string()) return std::nullopt;
    std::string trimmed = DriveText::trimWhitespaceAndNewlines(*value->string());
    if (trimmed.empty()) return std::nullopt;
    return trimmed;
}

std::optional<std::int64_t> PlistDictionary::int64(std::string_view key) const {
    const PropertyList* value = raw_.find(key);
    if (!value) return std::nullopt;
    if (auto integer = value->integer()) return integer;
    if (value->type() == PropertyType::real) {
        // The bounds are powers of two that a double holds exactly. The upper one is excluded
        // because the largest int64 is one less, and casting a value out of range is undefined. A
        // fraction is cut off: 2.9 gives 2.
        double real = *value->real();
        // An unsigned value above the signed range arrives as a real: out of range is absent.
        if (std::isfinite(real) && real >= -9223372036854775808.0 && real < 9223372036854775808.0)
            return static_cast<std::int64_t>(real);
    }
    return std::nullopt;
}

std::optional<bool> PlistDictionary::boolean(std::string_view key) const {
    const PropertyList* value = raw_.find(key);
    if (!value) return std::nullopt;
    switch (value->type()) {
    case PropertyType::boolean: return value->boolean();
    case PropertyType::integer: return *value->integer() != 0;
    case PropertyType::real: return *value->real() != 0;
    // Text other than "yes" or "true", in upper or lower case, is false rather than absent, "1"
    // included.
    case PropertyType::string: {
        std::string lower = lowercasedAscii(*value->string());
        return lower == "yes" || lower == "true";
    }
    default: return std::nullopt;
    }
}

std::vector<PlistDictionary> PlistDictionary::dictionaries(std::string_view key) const {
    const PropertyList* value = raw_.find(key);
    std::vector<PlistDictionary> result;
    if (!value || !value->array()) return result;
    for (const auto& entry : *value->array()) {
        // One entry of another type empties the whole result, so a caller never works on part of a
        // list.
        if (!entry.dictionary()) return {};
        result.emplace_back(*entry.dictionary());
    }
    return result;
}

// An entry with physical stores is an APFS container, one without is a physical disk. With disk3
// stored on disk0s2 and disk2s1, containerDisks holds disk0 and disk2 for disk3, while the volumes
// of disk3 carry disk0, the first.
DiskList::DiskList(const PlistDictionary& root) {
    for (const auto& entry : root.dictionaries("AllDisksAndPartitions")) {
        auto identifier = entry.string("DeviceIdentifier");
        if (!identifier) continue;
        if (entry.flag("OSInternal")) osInternalDisks.insert(*identifier);
        std::vector<std::string> stores;
        for (const auto& store : entry.dictionaries("APFSPhysicalStores"))
            if (auto id = store.string("DeviceIdentifier")) stores.push_back(*id);

        if (!stores.empty()) {
            std::string physical = wholeDisk(stores.front());
            auto& disks = containerDisks[*identifier];
            for (const auto& store : stores)
                if (std::find(disks.begin(), disks.end(), wholeDisk(store)) == disks.end()) disks.push_back(wholeDisk(store));
            for (const auto& volume : entry.dictionaries("APFSVolumes")) {
                auto volumeId = volume.string("DeviceIdentifier");
                if (!volumeId) continue;
                auto mount = volume.string("MountPoint");
                bool rootSnapshot = false;
                for (const auto& snapshot : volume.dictionaries("MountedSnapshots")) {
                    if (snapshot.string("SnapshotMountPoint") == "/") {
                        rootSnapshot = true;
                        break;
                    }
                }
                // The system may run from a snapshot. The volume that has one mounted at "/" is
                // then the boot volume, and its mount point is replaced so that path queries find
                // it.
                if (rootSnapshot) {
                    mount = "/";
                    bootVolume = *volumeId;
                    bootContainer = *identifier;
                    bootPhysicalDisk = physical;
                } else if (mount == "/") {
                    // The entry at "/" may itself be a snapshot, so disk3s1s1 is noted as disk3s1.
                    // A boot volume found earlier is kept.
                    if (!bootVolume) bootVolume = parentVolume(*volumeId);
                    bootContainer = *identifier;
                    bootPhysicalDisk = physical;
                }
                volumes.push_back({*volumeId, volume.string("VolumeName"), mount, volume.flag("OSInternal"), physical,
                                   *identifier});
            }
            continue;
        }

        physicalWholeDisks.push_back(*identifier);
        for (const auto& partition : entry.dictionaries("Partitions")) {
            auto partitionId = partition.string("DeviceIdentifier");
            if (!partitionId) continue;
            volumes.push_back({*partitionId, partition.string("VolumeName"), partition.string("MountPoint"),
                               partition.flag("OSInternal"), *identifier, std::nullopt});
        }
        // A disk can carry a file system directly, without partitions; it is then listed as a
        // volume of its own.
        if (auto mount = entry.string("MountPoint"))
            volumes.push_back({*identifier, entry.string("VolumeName"), mount, entry.flag("OSInternal"), *identifier,
                               std::nullopt});
    }
    if (bootContainer) bootPhysicalDisks = containerDisks[*bootContainer];
    if (bootVolume) {
        // Removes the boot volume's snapshots from the list. The closing "s" matters: "disk3s1s"
        // matches disk3s1s1 but not disk3s10.
        std::string snapshotPrefix = *bootVolume + "s";
        std::erase_if(volumes, [&](const ListedVolume& volume) {
            return volume.identifier != *bootVolume && volume.identifier.starts_with(snapshotPrefix);
        });
    }
}

// Cuts behind the first number: disk12s3 gives disk12. Names that do not start with "disk" come
// back unchanged.
std::string DiskList::wholeDisk(std::string_view identifier) {
    if (!identifier.starts_with("disk")) return std::string(identifier);
    std::size_t end = 4;
    while (end < identifier.size() && identifier[end] >= '0' && identifier[end] <= '9') ++end;
    return std::string(identifier.substr(0, end));
}

// Splitting at "s" also cuts the word disk: disk3s1s1 gives di, k3, 1 and 1, and these four pieces
// lose the last to become disk3s1. disk3s1 has three and comes back as it is.
std::string DiskList::parentVolume(std::string_view identifier) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    while (true) {
        std::size_t at = identifier.find('s', start);
        pieces.push_back(identifier.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
        if (at == std::string_view::npos) break;
        start = at + 1;
    }
    if (pieces.size() < 4) return std::string(identifier);
    std::string joined;
    for (std::size_t i = 0; i + 1 < pieces.size(); ++i) {
        if (i) joined += 's';
        joined.append(pieces[i]);
    }
    return joined;
}

// A container may span several disks, while physicalWholeDisk names just the first of them.
std::vector<std::string> DiskList::physicalDisks(const ListedVolume& volume) const {
    if (volume.container) {
        auto found = containerDisks.find(*volume.container);
        if (found != containerDisks.end() && !found->second.empty()) return found->second;
    }
    return {volume.physicalWholeDisk};
}

std::vector<std::string> DiskList::physicalDisks(std::string_view path) const {
    const ListedVolume* holder = volumeHolding(path);
    if (!holder) return {};
    return physicalDisks(*holder);
}

std::optional<std::string> DiskList::physicalDisk(std::string_view path) const {
    const ListedVolume* holder = volumeHolding(path);
    if (!holder) return std::nullopt;
    return holder->physicalWholeDisk;
}

// The longest mount point wins, so a path under "/Volumes/A" goes to that volume and not to "/".
// Paths are compared as text, without following links. The pointer leads into volumes and holds
// only while that list is unchanged.
const ListedVolume* DiskList::volumeHolding(std::string_view path) const {
    const ListedVolume* best = nullptr;
    std::size_t bestLength = 0;
    for (const auto& volume : volumes) {
        if (!volume.mountPoint) continue;
        const std::string& mount = *volume.mountPoint;
        bool inside = path == mount;
        if (!inside) {
            // The added slash keeps "/Volumes/A" from holding "/Volumes/AB"; "/" already ends in
            // one.
            std::string prefix = mount.ends_with('/') ? mount : mount + "/";
            inside = path.starts_with(prefix);
        }
        if (!inside) continue;
        std::size_t length = DriveText::characterCount(mount);
        if (!best || length > bestLength) {
            best = &volume;
            bestLength = length;
        }
    }
    return best;
}

std::optional<DiskInfo> DiskInfo::fromText(std::string_view plistText) {
    auto root = PlistDictionary::fromText(plistText);
    if (!root) return std::nullopt;
    auto identifier = root->string("DeviceIdentifier");
    if (!identifier) return std::nullopt;
    DiskInfo info;
    info.identifier = *identifier;
    info.deviceNode = root->string("DeviceNode");
    info.volumeName = root->string("VolumeName");
    info.mountPoint = root->string("MountPoint");
    info.filesystemType = root->string("FilesystemType");
    info.filesystemName = root->string("FilesystemUserVisibleName");
    if (!info.filesystemName) info.filesystemName = root->string("FilesystemName");
    // APFS volumes share the space of their container, so its figures come first, and a value of 0
    // or less counts as missing. After it come TotalSize, then Size, then 0.
    auto containerSize = root->int64("APFSContainerSize");
    if (containerSize && *containerSize > 0)
        info.totalSize = *containerSize;
    else
        info.totalSize = root->int64("TotalSize").value_or(root->int64("Size").value_or(0));
    auto containerFree = root->int64("APFSContainerFree");
    info.free = containerFree && *containerFree > 0 ? *containerFree : root->int64("FreeSpace").value_or(0);
    info.isInternal = root->flag("Internal");
    // RemovableMedia decides whenever it is present, even when it is false.
    auto removable = root->boolean("RemovableMedia");
    info.isRemovable = removable ? *removable : root->flag("Removable");
    info.isEjectable = root->flag("Ejectable");
    info.busProtocol = root->string("BusProtocol");
    info.isWritableVolume = root->flag("WritableVolume");
    info.isWholeDisk = root->flag("WholeDisk");
    info.parentWholeDisk = root->string("ParentWholeDisk");
    info.mediaName = root->string("MediaName");
    info.ioRegistryName = root->string("IORegistryEntryName");
    // The identifier stands under "APFSPhysicalStore" here, where DiskList reads
    // "DeviceIdentifier".
    for (const auto& store : root->dictionaries("APFSPhysicalStores"))
        if (auto id = store.string("APFSPhysicalStore")) info.apfsPhysicalStores.push_back(*id);
    info.osInternal = root->flag("OSInternalMedia");
    // The key stays in front of the value, so equal ids of different kinds do not compare equal.
    for (std::string_view key : {"DiskUUID", "MediaUUID", "VolumeUUID"})
        if (auto value = root->string(key)) info.uniqueIds.push_back(std::string(key) + "=" + *value);
    return info;
}

// A missing type becomes an empty string and ends at other. msdos is reported as fat32 without a
// look at the FAT width.
DriveFileSystem DiskInfo::fileSystem() const {
    std::string type = lowercasedAscii(filesystemType.value_or(""));
    if (type == "apfs") return DriveFileSystem::apfs;
    if (type == "hfs") return DriveFileSystem::hfsPlus;
    if (type == "exfat") return DriveFileSystem::exfat;
    if (type == "msdos") return DriveFileSystem::fat32;
    if (type == "ntfs" || type == "ufsd_ntfs" || type == "tuxera_ntfs") return DriveFileSystem::ntfs;
    return DriveFileSystem::other;
}

// The order decides: a disk image stays one even when marked internal, and an internal disk on
// PCI-Express must not reach the thunderbolt line.
DriveConnection DiskInfo::connection() const {
    std::string bus = lowercasedAscii(busProtocol.value_or(""));
    if (bus == "disk image") return DriveConnection::diskImage;
    if (isInternal) return DriveConnection::internal;
    if (bus == "usb") return DriveConnection::usb;
    if (bus == "thunderbolt" || bus == "pci-express" || bus == "pci") return DriveConnection::thunderbolt;
    if (bus == "secure digital" || bus == "sd") return DriveConnection::sdCard;
    return DriveConnection::other;
}

// The registry name is a fallback and loses its suffix: "Flash Disk Media" is shown as "Flash
// Disk".
std::string DiskInfo::displayMediaName() const {
    if (mediaName) return *mediaName;
    if (ioRegistryName) return withoutMediaSuffix(*ioRegistryName);
    return {};
}

std::string withoutMediaSuffix(std::string_view text) {
    if (text.ends_with(" Media")) text.remove_suffix(6);
    return std::string(text);
}

} // namespace daziru::drives
