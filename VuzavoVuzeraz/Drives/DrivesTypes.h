#pragma once

#include <array>
#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vuzavo {

// How a drive is attached, as every Drives view draws it.
enum class DriveLink { builtIn, usb, thunderbolt, sdCard, diskImage, network, other };
inline constexpr std::array<std::string_view, 7> kDriveLinkNames = {"builtIn",   "usb",     "thunderbolt", "sdCard",
                                                                   "diskImage", "network", "other"};
std::string_view rawValue(DriveLink link);
std::optional<DriveLink> driveLink(std::string_view raw);
// The symbol name drawn for a connection.
std::string_view symbol(DriveLink link);

// One mounted volume (or a whole drive without one) as the screen shows it.
struct DriveItem {
    std::string id;
    std::string name;
    std::string mediaName;
    std::string fileSystemName;
    std::int64_t capacity = 0;
    std::int64_t free = 0;
    std::int64_t fileSystemSize = 0; // the mounted file system's, as df tells it; 0 when unknown
    DriveLink link = DriveLink::other;
    bool isInternal = false;
    bool isBoot = false;
    bool isEjectable = false;
    bool isWritable = false;
    // A whole drive listed without a mounted volume has no free space to tell and cannot be
    // measured.
    bool isMounted = true;
    bool canFormat = false;
    std::optional<std::string> formatBlock;
    // The whole disk the volume lies on, and the identifiers that tell that disk apart from
    // another of the same model (serial numbers, WWN). An erase or eject acts on the whole disk,
    // so the service refuses one that no longer answers with them.
    std::string diskID;
    std::vector<std::string> deviceIds;
    // The whole disk's size (0 when unknown) and the names of every volume on it, mounted or not
    // (empty when unknown): an erase takes them all.
    std::int64_t diskSize = 0;
    std::vector<std::string> diskVolumes;

    // The size `free` is of: the file system's where known, else the volume's capacity. The words
    // ("free of") and the bar both come from this and `free`.
    std::int64_t spaceTotal() const { return fileSystemSize > 0 ? fileSystemSize : capacity; }

    bool operator==(const DriveItem&) const = default;
};

// The localisation key of why the drive may not be erased; none when it may be, or when it is
// internal or the startup volume (the screen says so otherwise).
std::optional<std::string> formatBlockKey(const DriveItem& drive);
// The same as text.
std::optional<std::string> formatBlockText(const DriveItem& drive);

// The file system an erase writes.
enum class DriveFormatChoice { apfs, macExtended, exfat, fat32 };
inline constexpr std::array<std::string_view, 4> kDriveFormatChoiceNames = {"apfs", "macExtended", "exfat", "fat32"};
inline constexpr std::array<DriveFormatChoice, 4> kAllDriveFormatChoices = {
    DriveFormatChoice::apfs, DriveFormatChoice::macExtended, DriveFormatChoice::exfat, DriveFormatChoice::fat32};
std::string_view rawValue(DriveFormatChoice choice);
std::optional<DriveFormatChoice> driveFormatChoice(std::string_view raw);
// The name the new volume gets: trimmed of spaces and tabs; for FAT32 upper case, only ASCII
// letters, digits, "_", "-" and spaces, at most 11 of them. The text is taken in its composed
// form (NFC) first, so an accent typed as a separate mark goes with its letter.
std::string cleaned(DriveFormatChoice choice, std::string_view name);
// Whether a typed name repeats a drive's name: trimmed of spaces and tabs, the same characters
// in the same case, canonically equivalent forms counting as one.
bool sameName(std::string_view typed, std::string_view name);

enum class DriveSpeedStep { preparing, writing, reading, cleaningUp };

struct DriveSpeedReading {
    DriveSpeedStep step = DriveSpeedStep::preparing;
    double bytesPerSecond = 0;
    double fraction = 0;
    bool operator==(const DriveSpeedReading&) const = default;
};

// Seconds from 1 January 1970 to 1 January 2001 (UTC), the origin of the module's dates.
inline constexpr double kSecondsFrom1970To2001 = 978'307'200.0;
// The wall clock now, in seconds since 1 January 2001.
double nowSince2001();

// A finished measurement; `date` in seconds since 1 January 2001 (UTC).
struct DriveSpeedOutcome {
    double write = 0;
    double read = 0;
    std::int64_t size = 0;
    double date = 0;
    bool operator==(const DriveSpeedOutcome&) const = default;
};

// What went wrong in a service operation.
class DrivesFailure : public std::exception {
public:
    enum class Kind { failed, refused, notEnoughSpace, cancelled, unavailable };

    static DrivesFailure failed(std::string message) { return {Kind::failed, std::move(message)}; }
    static DrivesFailure refused() { return {Kind::refused, {}}; }
    static DrivesFailure notEnoughSpace() { return {Kind::notEnoughSpace, {}}; }
    static DrivesFailure cancelled() { return {Kind::cancelled, {}}; }
    static DrivesFailure unavailable() { return {Kind::unavailable, {}}; }

    Kind kind() const { return kind_; }
    const std::string& message() const { return message_; }
    const char* what() const noexcept override;

private:
    DrivesFailure(Kind kind, std::string message) : kind_(kind), message_(std::move(message)) {}
    Kind kind_;
    std::string message_;
};

// The module's stage.
enum class DrivesStage { idle, speed, result, formatting };

// The live state of a running speed test.
struct DriveSpeedRun {
    std::string driveID;
    DriveSpeedStep step = DriveSpeedStep::preparing;
    double bytesPerSecond = 0;
    double fraction = 0;
    double writeAverage = 0; // mean of the positive write rates so far
    std::int64_t writeSamples = 0;
    bool operator==(const DriveSpeedRun&) const = default;
};

// The state of an open format sheet.
struct DriveFormatDraft {
    DriveItem drive; // as it was when the flow started
    std::string name;
    DriveFormatChoice choice = DriveFormatChoice::exfat;
    bool isConfirming = false;
    std::string typedName;
    // Every volume of the drive's disk as listed when the flow started (the drive among them):
    // the erase takes them all.
    std::vector<DriveItem> diskVolumes;
    bool operator==(const DriveFormatDraft&) const = default;
};

// What the result sheet shows.
struct DriveFormatResult {
    enum class Kind { done, failed };
    Kind kind = Kind::done;
    DriveItem item;                                      // done
    DriveFormatChoice choice = DriveFormatChoice::exfat; // done
    std::string message;                                 // failed

    static DriveFormatResult done(DriveItem item, DriveFormatChoice choice) {
        return {Kind::done, std::move(item), choice, {}};
    }
    static DriveFormatResult failed(std::string message) { return {Kind::failed, {}, {}, std::move(message)}; }
    bool operator==(const DriveFormatResult&) const = default;
};

} // namespace vuzavo
