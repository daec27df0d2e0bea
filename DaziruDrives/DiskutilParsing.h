#pragma once

#include "DaziruDrives/DriveTypes.h"
#include "DaziruPlatform/PropertyList.h"

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace daziru::drives {

// A property-list dictionary read from a tool's output, with the lenient accessors the disk
// tools' answers need: a value of the wrong type reads as absent.
class PlistDictionary {
public:
    explicit PlistDictionary(platform::PropertyDictionary raw) : raw_(std::move(raw)) {}

    // The dictionary in a tool's output (XML, with warnings before or text after it, or binary);
    // none when there is no readable dictionary.
    static std::optional<PlistDictionary> fromText(std::string_view text);

    // A string, trimmed of white space and newlines; empty counts as absent.
    std::optional<std::string> string(std::string_view key) const;
    // A number as a signed 64-bit integer; a value beyond that range is absent.
    std::optional<std::int64_t> int64(std::string_view key) const;
    // A number (true when not zero) or the string "yes" or "true" in any case.
    std::optional<bool> boolean(std::string_view key) const;
    bool flag(std::string_view key) const { return boolean(key).value_or(false); }
    // An array of dictionaries; anything else is empty.
    std::vector<PlistDictionary> dictionaries(std::string_view key) const;

    const platform::PropertyDictionary& raw() const { return raw_; }

private:
    platform::PropertyDictionary raw_;
};

struct ListedVolume {
    std::string identifier;
    std::optional<std::string> name;
    std::optional<std::string> mountPoint;
    bool osInternal = false;
    std::string physicalWholeDisk;
    std::optional<std::string> container;
    bool operator==(const ListedVolume&) const = default;
};

// The disk tool's "list -plist" answer.
struct DiskList {
    std::vector<std::string> physicalWholeDisks;
    std::set<std::string> osInternalDisks;
    std::vector<ListedVolume> volumes;
    std::optional<std::string> bootContainer;
    std::optional<std::string> bootVolume;
    std::optional<std::string> bootPhysicalDisk;
    // Every physical disk of each container's stores, in store order: a container over several
    // disks lives on all of them.
    std::map<std::string, std::vector<std::string>> containerDisks;
    // Every physical disk the startup volume's container spans (the boot physical disk first).
    std::vector<std::string> bootPhysicalDisks;

    DiskList() = default;
    explicit DiskList(const PlistDictionary& root);

    // "disk" and the digits after it (disk3s2s1 gives disk3); other text unchanged.
    static std::string wholeDisk(std::string_view identifier);
    // A snapshot's volume (disk3s1s1 gives disk3s1); anything shorter unchanged.
    static std::string parentVolume(std::string_view identifier);
    // The physical disk of the listed volume whose mount point holds the path (longest wins).
    std::optional<std::string> physicalDisk(std::string_view path) const;
    // Every physical disk of the volume that holds the path (all stores of its container).
    std::vector<std::string> physicalDisks(std::string_view path) const;
    // Every physical disk a listed volume lives on.
    std::vector<std::string> physicalDisks(const ListedVolume& volume) const;

    bool operator==(const DiskList&) const = default;

private:
    const ListedVolume* volumeHolding(std::string_view path) const;
};

// The disk tool's "info -plist" answer for one device.
struct DiskInfo {
    std::string identifier;
    std::optional<std::string> deviceNode;
    std::optional<std::string> volumeName;
    std::optional<std::string> mountPoint;
    std::optional<std::string> filesystemType;
    std::optional<std::string> filesystemName;
    std::int64_t totalSize = 0;
    std::int64_t free = 0;
    bool isInternal = false;
    bool isRemovable = false;
    bool isEjectable = false;
    std::optional<std::string> busProtocol;
    bool isWritableVolume = false;
    bool isWholeDisk = false;
    std::optional<std::string> parentWholeDisk;
    std::optional<std::string> mediaName;
    std::optional<std::string> ioRegistryName;
    std::vector<std::string> apfsPhysicalStores;
    bool osInternal = false;
    // The device's unique identifiers as "key=value" ("DiskUUID", "MediaUUID", "VolumeUUID").
    std::vector<std::string> uniqueIds;

    static std::optional<DiskInfo> fromText(std::string_view plistText);

    DriveFileSystem fileSystem() const;
    DriveConnection connection() const;
    // The media name, else the I/O registry name without a trailing " Media", else "".
    std::string displayMediaName() const;

    bool operator==(const DiskInfo&) const = default;
};

// Text without one trailing " Media".
std::string withoutMediaSuffix(std::string_view text);

} // namespace daziru::drives
