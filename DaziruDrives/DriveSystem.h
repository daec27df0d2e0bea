#pragma once

#include "DaziruDrives/DriveTypes.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace daziru::drives {

// Physical whole disk to the reason it may not be erased (a backup destination, the file of an
// attached disk image). Absent as a whole when the check could not be made.
using BlockedDisks = std::map<std::string, std::string>;

// What a fresh answer tells about one whole disk right before an erase.
struct WholeDiskFacts {
    bool isInternal = false;
    bool osInternal = false;
    bool isWholeDisk = false;
    std::optional<std::string> deviceNode;
    std::optional<std::string> parentWholeDisk;
    std::string mediaName;
    std::int64_t size = 0;
    // "key=value" identifiers that tell one device from another of the same model.
    std::vector<std::string> uniqueIds;
    // Where the backend reaches the device (UDisks2's object paths); empty where it names it by
    // its identifier alone.
    std::string objectPath;
    bool operator==(const WholeDiskFacts&) const = default;
};

// Fresh answers for one re-check; each call runs the tools again. Tool failures throw the
// backend's commandFailed error.
class DiskFacts {
public:
    virtual ~DiskFacts() = default;
    // The startup disks as the disk listing names them (several for a container over several
    // stores).
    virtual std::vector<std::string> listedStartupDisks() = 0;
    // The disks the mounted root lives on, found from the root's own details; empty when they
    // cannot be determined.
    virtual std::vector<std::string> rootDisks() = 0;
    virtual WholeDiskFacts wholeDisk(const std::string& identifier) = 0;
    virtual std::optional<BlockedDisks> blockedDisks() = 0;
};

// One way of reaching the machine's drives: list, eject, erase. The safety rules (why a drive
// may not be erased, the check against the listed volume and the re-check against fresh
// answers) live here once; a backend supplies the answers and the acts.
class DriveSystem {
public:
    using Progress = std::function<void(const FormatProgress&)>;

    // Under a fixture home the listing keeps only internal entries and test images (see
    // fixtureFilter).
    explicit DriveSystem(bool fixtureHome) : fixtureHome_(fixtureHome) {}
    virtual ~DriveSystem() = default;

    // The volumes and unmounted drives, sorted, each with its reason not to be erased.
    std::vector<DriveVolume> volumes();
    // Why the latest listing offers no eject or erase at all (the disk service does not
    // answer); none when it may.
    virtual std::optional<std::string> readOnlyReason() const { return std::nullopt; }
    // The file systems an erase can make on this machine.
    virtual std::vector<FormatTarget> formatTargets() { return allFormatTargets(); }
    // Ejects the whole disk of the volume.
    void eject(const DriveVolume& volume);
    // Erases the whole disk of the volume and returns the new volume once it is mounted.
    // Cancellation is honoured up to the moment the erase starts.
    DriveVolume format(const DriveVolume& volume, FormatTarget target, const std::string& name,
                       std::optional<PartitionScheme> scheme, const Progress& progress, std::stop_token stop = {});

    static std::optional<std::string> blockReason(const DriveVolume& volume, bool onBootDisk, bool diskIsInternal,
                                                  const std::optional<BlockedDisks>& blocked);
    static std::string sanitizedName(std::string_view name, FormatTarget target);
    // Sorting of a listing: internal first, the boot volume first, then the file manager's name
    // order; ties keep their order.
    static void sortVolumes(std::vector<DriveVolume>& volumes);
    // Keeps the internal entries and the disk images whose name contains "ZIVURIZEDO".
    static void fixtureFilter(std::vector<DriveVolume>& volumes);
    // Whether a process environment holds DAZIRU_HOME (an empty value counts).
    static bool environmentHasFixtureHome();

    int mountWaitAttempts = 20;
    std::chrono::milliseconds mountWaitInterval{250};

protected:
    // Every volume and unmounted drive, unsorted and unfiltered. Throws when the listing fails.
    virtual std::vector<DriveVolume> listAll() = 0;
    // Whether the text names a whole disk in the backend's own form.
    virtual bool isPlainWholeDisk(const std::string& identifier) const = 0;
    virtual std::unique_ptr<DiskFacts> freshFacts() = 0;
    virtual void ejectDisk(const DriveVolume& volume) = 0;
    // Runs the erase on the disk the re-check confirmed; every piece of text it gives goes to
    // `onOutput` as it comes. A backend that reads the disk afresh to act on it refuses unless
    // that answer still describes `confirmed`. A refusal thrown here must come before anything on
    // the disk was changed.
    virtual int eraseDisk(const std::string& wholeDisk, const WholeDiskFacts& confirmed, FormatTarget target,
                          const std::string& name, PartitionScheme scheme,
                          const std::function<void(const std::string&)>& onOutput, std::string& output) = 0;

    static const std::string& changedDriveMessage();

private:
    // The whole disk's facts as the re-check confirmed them.
    WholeDiskFacts recheck(const DriveVolume& volume);

    bool fixtureHome_ = false;
};

// Adds `value` to `total` without overflowing: the result stops at the largest value.
std::int64_t saturatingAdd(std::int64_t total, std::int64_t value);

} // namespace daziru::drives
