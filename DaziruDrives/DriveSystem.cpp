/*
 * Holds the rules that decide whether a drive may be ejected or erased, and runs both acts through
 * calls that a backend supplies. format() checks the listed volume, has recheck() compare it with
 * fresh answers, hands the confirmed facts to eraseDisk() and then polls the listing until the
 * erased disk has a mounted volume. The order matters, since an erase cannot be taken back: each
 * check has to come before eraseDisk().
 */
#include "DaziruDrives/DriveSystem.h"

#include "DaziruDrives/BlockTopology.h"
#include "DaziruDrives/DriveCommandRunner.h"
#include "DaziruDrives/DriveText.h"
#include "DaziruDrives/FormatProgressParser.h"
#include "DaziruPlatform/Environment.h"

#include <algorithm>
#include <condition_variable>
#include <limits>
#include <mutex>

namespace daziru::drives {

namespace {

const std::string changedDrive = "The drive has changed since it was listed. Please refresh.";
const std::string cannotFormat = "This drive cannot be formatted.";

bool contains(const std::vector<std::string>& list, const std::string& value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

// Cuts at the first '=', so "a=b=1" gives "a"; text without one is its own key.
std::string keyOf(const std::string& id) { return id.substr(0, id.find('=')); }

// Two answers describe the same device: the same media name and size, and, where both give
// unique identifiers, agreement on every key they share and at least one shared key.
bool sameDevice(const DriveVolume& listed, const WholeDiskFacts& now) {
    if (now.mediaName != listed.mediaName) return false;
    if (listed.wholeDiskSize > 0 && now.size != listed.wholeDiskSize) return false;
    // With no identifiers listed, name and size have to do. Otherwise a listed a=1, b=2 matches a
    // current a=1, c=3 through a; a current b=9 fails on the conflict, and c=3 alone fails because
    // no key is shared.
    if (listed.wholeDiskIds.empty()) return true;
    bool shared = false;
    for (const auto& id : listed.wholeDiskIds) {
        for (const auto& current : now.uniqueIds) {
            if (keyOf(current) != keyOf(id)) continue;
            if (current != id) return false;
            shared = true;
        }
    }
    return shared;
}

// Sleeps for the interval unless the stop token fires; a stop is no error, the wait goes on.
void pause(std::chrono::milliseconds interval, std::stop_token stop) {
    std::mutex lock;
    std::condition_variable_any wake;
    std::unique_lock guard(lock);
    // The predicate stays false, so only the interval or a stop ends the wait. Once a stop is
    // requested, later calls return at once.
    wake.wait_for(guard, stop, interval, [] { return false; });
}

} // namespace

std::int64_t saturatingAdd(std::int64_t total, std::int64_t value) {
    std::int64_t sum = 0;
    if (__builtin_add_overflow(total, value, &sum))
        return value > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
    return sum;
}

// The first rule that applies gives the reason, so a boot volume on an internal disk reports boot.
// An absent blocked and an empty map differ: the former means the check could not be made and
// blocks the drive, the latter lets it through.
std::optional<std::string> DriveSystem::blockReason(const DriveVolume& volume, bool onBootDisk, bool diskIsInternal,
                                                    const std::optional<BlockedDisks>& blocked) {
    if (volume.isBootVolume || onBootDisk) return std::string(FormatBlockReason::boot);
    if (volume.isInternal || diskIsInternal) return std::string(FormatBlockReason::internal);
    if (volume.connection == DriveConnection::internal) return std::string(FormatBlockReason::internal);
    if (volume.connection == DriveConnection::diskImage) {
        if (!volume.mountPoint) return std::string(FormatBlockReason::unmountedImage);
        if (!inVolumesFolder(*volume.mountPoint)) return std::string(FormatBlockReason::workspaceImage);
    }
    if (volume.connection == DriveConnection::network) return std::string(FormatBlockReason::network);
    if (!blocked) return std::string(FormatBlockReason::checkFailed);
    if (auto entry = blocked->find(volume.wholeDisk); entry != blocked->end()) return entry->second;
    return std::nullopt;
}

// Each target has its own length limit, and a name with nothing left falls back to a fixed one.
// For exFAT and FAT32 trimming follows the cut, which can end on a space: "Holiday Photos 2024"
// cut at 15 characters ends in one and becomes "Holiday Photos". FAT32 folds first, so its 11
// characters are counted on the folded text.
std::string DriveSystem::sanitizedName(std::string_view name, FormatTarget target) {
    std::string wished = DriveText::trimWhitespaceAndNewlines(name);
    switch (target) {
    case FormatTarget::apfs:
    case FormatTarget::macExtended: {
        std::string cleaned = DriveText::cleanedName(wished);
        return cleaned.empty() ? "Untitled" : DriveText::firstCharacters(cleaned, 200);
    }
    case FormatTarget::exfat: {
        std::string cleaned = DriveText::cleanedName(wished);
        return cleaned.empty() ? "Untitled" : DriveText::trimSpacesAndTabs(DriveText::firstCharacters(cleaned, 15));
    }
    case FormatTarget::fat32: {
        std::string folded =
            DriveText::trimSpacesAndTabs(DriveText::firstCharacters(DriveText::fat32Folded(wished), 11));
        return folded.empty() ? "UNTITLED" : folded;
    }
    }
    return "Untitled";
}

void DriveSystem::sortVolumes(std::vector<DriveVolume>& volumes) {
    // Internal is compared before boot, so an external boot volume still comes after the internal
    // ones.
    std::stable_sort(volumes.begin(), volumes.end(), [](const DriveVolume& first, const DriveVolume& second) {
        if (first.isInternal != second.isInternal) return first.isInternal;
        if (first.isBootVolume != second.isBootVolume) return first.isBootVolume;
        return DriveText::localizedStandardLess(first.name, second.name);
    });
}

void DriveSystem::fixtureFilter(std::vector<DriveVolume>& volumes) {
    std::erase_if(volumes, [](const DriveVolume& volume) {
        return !volume.isInternal &&
               !(volume.connection == DriveConnection::diskImage && volume.name.find("ZIVURIZEDO") != std::string::npos);
    });
}

bool DriveSystem::environmentHasFixtureHome() {
    return platform::envValue("DAZIRU_HOME").has_value();
}

std::vector<DriveVolume> DriveSystem::volumes() {
    std::vector<DriveVolume> listed = listAll();
    if (fixtureHome_) fixtureFilter(listed);
    sortVolumes(listed);
    return listed;
}

void DriveSystem::eject(const DriveVolume& volume) {
    if (volume.isInternal || volume.isBootVolume)
        throw DriveError::refused("Internal and system disks cannot be ejected.");
    if (!isPlainWholeDisk(volume.wholeDisk)) throw DriveError::refused("Unexpected device " + volume.wholeDisk + ".");
    ejectDisk(volume);
}

DriveVolume DriveSystem::format(const DriveVolume& volume, FormatTarget target, const std::string& name,
                                std::optional<PartitionScheme> scheme, const Progress& progress, std::stop_token stop) {
    // The check against the volume as it was listed.
    if (!volume.canFormat || volume.isInternal || volume.isBootVolume ||
        volume.connection == DriveConnection::internal) {
        throw DriveError::refused(volume.formatBlockReason ? FormatBlockReason::explanation(*volume.formatBlockReason)
                                                           : cannotFormat);
    }
    const std::string& disk = volume.wholeDisk;
    if (!isPlainWholeDisk(disk)) throw DriveError::refused("Unexpected device " + disk + ".");
    std::string cleanName = sanitizedName(name, target);
    if (progress) progress({0.0, "Checking " + disk});

    WholeDiskFacts confirmed = recheck(volume);
    // The last place where a stop cancels the work: eraseDisk() gets no token, and after it a stop
    // only shortens the pauses.
    if (stop.stop_requested()) throw DriveError::cancelled();

    FormatProgressStream stream(progress);
    std::string output;
    int status = eraseDisk(disk, confirmed, target, cleanName, scheme.value_or(defaultScheme(target)),
                           [&](const std::string& piece) { stream.feed(piece); }, output);
    stream.finish();
    if (status != 0) throw DriveError::commandFailed(toolMessage(output));

    // The new volume is found on the erased disk by its identifier alone: the cleaned name may
    // no longer match any name filter of the listing.
    int attempts = std::max(1, mountWaitAttempts);
    // At least one listing is made, even with mountWaitAttempts at 0. The default 20 rounds have
    // 19 pauses of 250 ms between them, so 4.75 s plus the time of the listings pass before the
    // failure is thrown.
    for (int round = 1;; ++round) {
        std::vector<DriveVolume> listed;
        // A listing that fails with a DriveError counts as a round without a match, so a passing
        // error right after the erase does not end the wait.
        try {
            listed = listAll();
            sortVolumes(listed);
        } catch (const DriveError&) {
        }
        for (const auto& candidate : listed) {
            // An unmounted entry is passed over, as the caller is promised a mounted volume; with
            // several mounted, the sort order decides.
            if (candidate.wholeDisk == disk && candidate.mountPoint) {
                if (progress) progress({1.0, "Finished"});
                return candidate;
            }
        }
        if (round >= attempts) throw DriveError::commandFailed("The disk was erased but its new volume did not appear.");
        pause(mountWaitInterval, stop);
    }
}

const std::string& DriveSystem::changedDriveMessage() { return changedDrive; }

// Refuses unless fresh answers still describe the listed volume and nothing on its disk forbids
// the erase. A check that cannot be made counts as a refusal, not as a pass. The returned facts
// let eraseDisk() compare once more.
WholeDiskFacts DriveSystem::recheck(const DriveVolume& volume) {
    const std::string& disk = volume.wholeDisk;
    auto facts = freshFacts();
    if (contains(facts->listedStartupDisks(), disk)) throw DriveError::refused("This is the startup disk.");
    // A second source for the startup disk besides the listing. An empty answer refuses, since the
    // target could then be the startup disk without being recognised.
    std::vector<std::string> rootDisks = facts->rootDisks();
    if (rootDisks.empty()) throw DriveError::refused("The startup disk could not be determined.");
    if (contains(rootDisks, disk)) throw DriveError::refused("This is the startup disk.");

    WholeDiskFacts now = facts->wholeDisk(disk);
    if (now.isInternal || now.osInternal) throw DriveError::refused("This is an internal disk.");
    // An absent device node compares unequal and is refused, while an absent parent is accepted.
    // For disk4 the node must be exactly /dev/disk4, so /dev/disk4s1 fails.
    if (!now.isWholeDisk || now.deviceNode != "/dev/" + disk || (now.parentWholeDisk && *now.parentWholeDisk != disk))
        throw DriveError::refused("The device " + disk + " does not match.");
    if (!sameDevice(volume, now)) throw DriveError::refused(changedDrive);

    auto blocked = facts->blockedDisks();
    if (!blocked) throw DriveError::refused(FormatBlockReason::explanation(FormatBlockReason::checkFailed));
    if (auto entry = blocked->find(disk); entry != blocked->end())
        throw DriveError::refused(FormatBlockReason::explanation(entry->second));

    std::vector<DriveVolume> onDisk;
    // Goes through volumes(), so the fixture filter applies here too: a disk it hides leaves
    // onDisk empty and is refused.
    for (auto& listed : volumes())
        if (listed.wholeDisk == disk) onDisk.push_back(std::move(listed));
    for (const auto& listed : onDisk)
        if (listed.formatBlockReason) throw DriveError::refused(FormatBlockReason::explanation(*listed.formatBlockReason));
    if (onDisk.empty()) throw DriveError::refused(cannotFormat);
    // The erase takes the whole disk, so one volume that may not be formatted is enough to refuse,
    // even if the chosen one may.
    for (const auto& listed : onDisk)
        if (!listed.canFormat) throw DriveError::refused(cannotFormat);
    // The chosen volume must still be there, on this disk, under its name and mount point.
    bool stillThere = std::any_of(onDisk.begin(), onDisk.end(), [&](const DriveVolume& listed) {
        return listed.id == volume.id && listed.name == volume.name && listed.mountPoint == volume.mountPoint;
    });
    if (!stillThere) throw DriveError::refused(changedDrive);
    return now;
}

} // namespace daziru::drives
