/*
 * Maps the drive enums to their raw names and back, picks the defaults of a format target and
 * turns a block reason into its sentence. Both directions of an enum read the same name table, so
 * a raw name written by one function is found again by its counterpart. The tables are constants
 * and the two lists are built once, so the functions can be called in any order.
 */
#include "DaziruDrives/DriveTypes.h"

#include "DaziruPlatform/EnumNames.h"

#include <array>

namespace daziru::drives {

namespace {

using platform::enumFromName;
using platform::enumName;

// The names stand in the order in which the enum declares its values, as do those in the tables
// below. A value added to or moved in an enum needs the same change here.
constexpr std::array<std::string_view, 6> fileSystemNames = {"apfs", "hfsPlus", "exfat", "fat32", "ntfs", "other"};
constexpr std::array<std::string_view, 7> connectionNames = {"internal",  "usb",     "thunderbolt", "sdCard",
                                                             "diskImage", "network", "other"};
constexpr std::array<std::string_view, 4> targetNames = {"apfs", "macExtended", "exfat", "fat32"};
constexpr std::array<std::string_view, 2> schemeNames = {"GPT", "MBR"};
constexpr std::array<std::string_view, 5> phaseNames = {"preparing", "writing", "reading", "cleaningUp", "done"};
// A second table over FormatTarget, for the disk tool instead of the raw names: macExtended is
// "JHFS+" here and "macExtended" in targetNames.
constexpr std::array<std::string_view, 4> diskutilNames = {"APFS", "JHFS+", "ExFAT", "MS-DOS FAT32"};

struct Explanation {
    std::string_view reason;
    std::string_view text;
};
// checkFailed has to stay last, because explanation() answers an unknown reason with the last
// entry.
constexpr std::array<Explanation, 10> explanations = {{
    {FormatBlockReason::internal, "This is an internal disk."},
    {FormatBlockReason::boot, "This is the startup disk."},
    {FormatBlockReason::systemMount, "This drive holds a part of the running system."},
    {FormatBlockReason::network, "Network volumes cannot be formatted."},
    {FormatBlockReason::workspaceImage, "This disk image is mounted as a folder and may hold your work."},
    {FormatBlockReason::unmountedImage, "This disk image is not mounted."},
    {FormatBlockReason::hostsDiskImage, "This drive holds the file of an attached disk image."},
    {FormatBlockReason::timeMachine, "This drive is a Time Machine backup destination."},
    {FormatBlockReason::noService, "The disk service (UDisks2) does not answer, so drives can only be listed."},
    {FormatBlockReason::checkFailed, "The drive could not be checked safely."},
}};

} // namespace

std::string_view rawValue(DriveFileSystem value) { return enumName(fileSystemNames, value); }
std::string_view rawValue(DriveConnection value) { return enumName(connectionNames, value); }
std::string_view rawValue(FormatTarget value) { return enumName(targetNames, value); }
std::string_view rawValue(PartitionScheme value) { return enumName(schemeNames, value); }
std::string_view rawValue(SpeedPhase value) { return enumName(phaseNames, value); }
std::optional<DriveFileSystem> driveFileSystem(std::string_view raw) {
    return enumFromName<DriveFileSystem>(fileSystemNames, raw);
}
std::optional<DriveConnection> driveConnection(std::string_view raw) {
    return enumFromName<DriveConnection>(connectionNames, raw);
}
std::optional<FormatTarget> formatTarget(std::string_view raw) { return enumFromName<FormatTarget>(targetNames, raw); }
std::optional<PartitionScheme> partitionScheme(std::string_view raw) {
    return enumFromName<PartitionScheme>(schemeNames, raw);
}
std::optional<SpeedPhase> speedPhase(std::string_view raw) { return enumFromName<SpeedPhase>(phaseNames, raw); }

const std::vector<DriveFileSystem>& allDriveFileSystems() {
    static const std::vector<DriveFileSystem> all = {DriveFileSystem::apfs,  DriveFileSystem::hfsPlus,
                                                     DriveFileSystem::exfat, DriveFileSystem::fat32,
                                                     DriveFileSystem::ntfs,  DriveFileSystem::other};
    return all;
}

// UDisksDriveSystem::formatTargets asks for the targets in this order and keeps it in its result.
const std::vector<FormatTarget>& allFormatTargets() {
    static const std::vector<FormatTarget> all = {FormatTarget::apfs, FormatTarget::macExtended, FormatTarget::exfat,
                                                  FormatTarget::fat32};
    return all;
}

std::string_view diskutilName(FormatTarget target) { return enumName(diskutilNames, target); }

PartitionScheme defaultScheme(FormatTarget target) {
    // The two FAT-family targets get MBR, apfs and macExtended get GPT.
    return target == FormatTarget::exfat || target == FormatTarget::fat32 ? PartitionScheme::mbr : PartitionScheme::gpt;
}

std::string FormatBlockReason::explanation(std::string_view reason) {
    for (const auto& entry : explanations)
        if (entry.reason == reason) return std::string(entry.text);
    // Reached for a reason without an entry, so a caller gets a sentence in every case.
    return std::string(explanations.back().text);
}

const char* DriveError::what() const noexcept {
    // The pointer leads into this object's own message, so it is valid only as long as the error
    // lives. Without a message the two kinds that carry none answer with their name, as a literal.
    if (!message_.empty()) return message_.c_str();
    return kind_ == Kind::notEnoughSpace ? "notEnoughSpace" : kind_ == Kind::cancelled ? "cancelled" : "";
}

} // namespace daziru::drives
