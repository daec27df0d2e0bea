#pragma once

#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace daziru::drives {

enum class DriveFileSystem { apfs, hfsPlus, exfat, fat32, ntfs, other };
enum class DriveConnection { internal, usb, thunderbolt, sdCard, diskImage, network, other };
enum class FormatTarget { apfs, macExtended, exfat, fat32 };
enum class PartitionScheme { gpt, mbr };
enum class SpeedPhase { preparing, writing, reading, cleaningUp, done };

std::string_view rawValue(DriveFileSystem value);
std::string_view rawValue(DriveConnection value);
std::string_view rawValue(FormatTarget value);
std::string_view rawValue(PartitionScheme value);
std::string_view rawValue(SpeedPhase value);
std::optional<DriveFileSystem> driveFileSystem(std::string_view raw);
std::optional<DriveConnection> driveConnection(std::string_view raw);
std::optional<FormatTarget> formatTarget(std::string_view raw);
std::optional<PartitionScheme> partitionScheme(std::string_view raw);
std::optional<SpeedPhase> speedPhase(std::string_view raw);

const std::vector<DriveFileSystem>& allDriveFileSystems();
const std::vector<FormatTarget>& allFormatTargets();

// The disk tool's format argument and the partition scheme a target gets unless one is given.
std::string_view diskutilName(FormatTarget target);
PartitionScheme defaultScheme(FormatTarget target);

// Why a drive may not be erased. The strings reach the screens, which compare against them.
namespace FormatBlockReason {
inline constexpr std::string_view internal = "internal";
inline constexpr std::string_view boot = "boot";
// The disk holds a file system the running system uses (/boot, /usr, an active swap, an fstab
// entry), though not the startup volume itself.
inline constexpr std::string_view systemMount = "systemMount";
inline constexpr std::string_view network = "network";
inline constexpr std::string_view workspaceImage = "workspaceImage";
inline constexpr std::string_view unmountedImage = "unmountedImage";
inline constexpr std::string_view hostsDiskImage = "hostsDiskImage";
inline constexpr std::string_view timeMachine = "timeMachine";
inline constexpr std::string_view checkFailed = "checkFailed";
// Listed without the disk service, which alone ejects and erases.
inline constexpr std::string_view noService = "noService";
// The sentence for a reason; anything unknown (also "") reads as a failed check.
std::string explanation(std::string_view reason);
} // namespace FormatBlockReason

// One mountable volume, or a whole disk standing for itself, as a listing saw it.
struct DriveVolume {
    std::string id;
    std::string wholeDisk;
    std::string name;
    std::string mediaName;
    std::optional<std::string> mountPoint;
    DriveFileSystem fileSystem = DriveFileSystem::other;
    std::string fileSystemDescription;
    std::int64_t capacity = 0;
    std::int64_t free = 0;
    // The mounted file system's size as df tells it (smaller than the partition's `capacity`);
    // 0 when the listing does not tell. `free` is of it.
    std::int64_t fileSystemSize = 0;
    DriveConnection connection = DriveConnection::other;
    bool isInternal = false;
    bool isBootVolume = false;
    bool isEjectable = false;
    bool isWritable = false;
    bool canFormat = false;
    std::optional<std::string> formatBlockReason;
    // What told the whole disk apart when it was listed: its size in bytes (0 when unknown) and
    // the unique identifiers its tool gave ("key=value"). An erase refuses a disk that no longer
    // answers with them.
    std::int64_t wholeDiskSize = 0;
    std::vector<std::string> wholeDiskIds;
    // The names of every file system on the whole disk, mounted or not (an erase takes them all);
    // empty where the backend does not tell.
    std::vector<std::string> wholeDiskVolumes;
    bool operator==(const DriveVolume&) const = default;
};

struct FormatProgress {
    std::optional<double> fraction;
    std::string message;
    bool operator==(const FormatProgress&) const = default;
};

struct SpeedSample {
    SpeedPhase phase = SpeedPhase::preparing;
    double bytesPerSecond = 0;
    double fraction = 0;
    bool operator==(const SpeedSample&) const = default;
};

struct SpeedResult {
    double writeBytesPerSecond = 0;
    double readBytesPerSecond = 0;
    std::int64_t testSize = 0;
    bool operator==(const SpeedResult&) const = default;
};

// The engine's only error. `refused` means nothing on any disk was changed; `refused` and
// `commandFailed` carry a finished English sentence.
class DriveError : public std::exception {
public:
    enum class Kind { refused, commandFailed, notEnoughSpace, cancelled };

    static DriveError refused(std::string message) { return {Kind::refused, std::move(message)}; }
    static DriveError commandFailed(std::string message) { return {Kind::commandFailed, std::move(message)}; }
    static DriveError notEnoughSpace() { return {Kind::notEnoughSpace, {}}; }
    static DriveError cancelled() { return {Kind::cancelled, {}}; }

    Kind kind() const { return kind_; }
    const std::string& message() const { return message_; }
    const char* what() const noexcept override;
    bool operator==(const DriveError& other) const { return kind_ == other.kind_ && message_ == other.message_; }

private:
    DriveError(Kind kind, std::string message) : kind_(kind), message_(std::move(message)) {}
    Kind kind_;
    std::string message_;
};

} // namespace daziru::drives
