/*
 * Builds the list of drives from the answers of macOS command-line tools and works out for each
 * one whether it may be erased. A listing begins with diskList, derives the blocked disks from it,
 * then asks diskInfo about each candidate volume and its whole disk before blockReason gives the
 * verdict. An unanswered query about backups or disk images leaves the blocked table absent rather
 * than empty, which keeps "unknown" apart from "nothing blocked". The same queries also serve
 * DriveSystem through DiskutilFacts, which asks them anew, and eraseDisk runs the erase command
 * itself.
 */
#include "DaziruDrives/DriveInventory.h"

#include "DaziruDrives/DriveCommandRunner.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <map>

namespace daziru::drives {

namespace {

const std::string diskutil = "/usr/sbin/diskutil";
const std::string tmutil = "/usr/bin/tmutil";
const std::string hdiutil = "/usr/bin/hdiutil";

// The path with its links resolved when it exists, else as given (a path of another machine's
// answer, a recorded fixture).
std::string resolved(const std::string& path) {
    char buffer[PATH_MAX];
    if (::realpath(path.c_str(), buffer)) return buffer;
    return path;
}

// Only the text is lowered, and only its ASCII letters, so the needle must already be in lower
// case to match.
bool containsText(std::string_view text, std::string_view lowerNeedle) {
    std::string lower(text);
    for (auto& c : lower)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return lower.find(lowerNeedle) != std::string::npos;
}

} // namespace

DriveInventory::DriveInventory(std::shared_ptr<DriveCommandRunner> runner)
    : runner_(std::move(runner)), fixtureHome_(DriveSystem::environmentHasFixtureHome()) {}

const std::set<std::string>& DriveInventory::hiddenVolumeNames() {
    static const std::set<std::string> names = {"Preboot", "VM",       "Recovery",   "Update",
                                                "xART",    "Hardware", "iSCPreboot"};
    return names;
}

std::string DriveInventory::message(std::string_view output) { return toolMessage(output); }

// Accepts "disk3" but not "disk3s1". The size test is needed because all_of is true for an empty
// range, which would let a bare "disk" through.
bool DriveInventory::isPlainWholeDisk(std::string_view identifier) {
    if (!identifier.starts_with("disk") || identifier.size() == 4) return false;
    return std::all_of(identifier.begin() + 4, identifier.end(), [](char c) { return c >= '0' && c <= '9'; });
}

DiskList DriveInventory::diskList() const {
    DriveCommandResult result = runner_->run(diskutil, {"list", "-plist"}, driveQueryTimeout);
    // A zero status is not enough: output without a readable dictionary also ends in the throw
    // below, so callers never get an empty list in place of a failure.
    if (result.status == 0)
        if (auto root = PlistDictionary::fromText(result.output)) return DiskList(*root);
    throw DriveError::commandFailed(message(result.output));
}

DiskInfo DriveInventory::diskInfo(const std::string& identifier) const {
    DriveCommandResult result = runner_->run(diskutil, {"info", "-plist", identifier}, driveQueryTimeout);
    if (result.status == 0)
        if (auto info = DiskInfo::fromText(result.output)) return *info;
    throw DriveError::commandFailed(message(result.output));
}

// An absent result means the tools gave no usable answer, while an empty table means they answered
// and nothing is blocked. A disk that is both a backup destination and the home of a disk image
// keeps the later reason, hostsDiskImage, because mark overwrites.
std::optional<BlockedDisks> DriveInventory::blockedDisks(const DiskList& list) const {
    BlockedDisks table;
    auto mark = [&](const std::vector<std::string>& disks, std::string_view reason) {
        for (const auto& disk : disks) table[disk] = std::string(reason);
    };

    // A backup disk must never become erasable because the query failed: only an answer that
    // says there are no destinations counts as an empty table.
    std::optional<PlistDictionary> destinations;
    try {
        DriveCommandResult result = runner_->run(tmutil, {"destinationinfo", "-X"}, driveQueryTimeout);
        if (result.status == 0) destinations = PlistDictionary::fromText(result.output);
        // The text is searched whatever the exit status, since having no destinations may be
        // reported in words instead of a dictionary. Any other unreadable answer makes the whole
        // table unknown.
        if (!destinations && !containsText(result.output, "no destinations")) return std::nullopt;
    } catch (const DriveError&) {
        return std::nullopt;
    }
    if (destinations) {
        for (const auto& destination : destinations->dictionaries("Destinations")) {
            if (auto mount = destination.string("MountPoint")) {
                // Links are resolved first because the path is matched against the mount points in
                // the listing, and a path through a link would match the wrong volume.
                mark(list.physicalDisks(resolved(*mount)), FormatBlockReason::timeMachine);
            } else if (auto name = destination.string("Name")) {
                // Not mounted: every listed volume of that name marks its disk.
                for (const auto& volume : list.volumes)
                    if (volume.name == *name) mark(list.physicalDisks(volume), FormatBlockReason::timeMachine);
            }
        }
    }

    std::optional<PlistDictionary> images;
    try {
        DriveCommandResult result = runner_->run(hdiutil, {"info", "-plist"}, driveQueryTimeout);
        if (result.status == 0) images = PlistDictionary::fromText(result.output);
    } catch (const DriveError&) {
    }
    // Both a thrown error and a failing status end here, so the backup marks gathered above are
    // dropped too: a partial table would look like a complete one.
    if (!images) return std::nullopt;
    // The path is that of the image file, so the disk marked is the one that stores it, not the
    // device the image is attached as.
    for (const auto& image : images->dictionaries("images"))
        if (auto path = image.string("image-path")) mark(list.physicalDisks(resolved(*path)), FormatBlockReason::hostsDiskImage);
    return table;
}

std::vector<DriveVolume> DriveInventory::volumes() const {
    std::vector<DriveVolume> listed = unfilteredVolumes();
    if (fixtureHome_) DriveSystem::fixtureFilter(listed);
    DriveSystem::sortVolumes(listed);
    return listed;
}

// Works in two passes: mounted volumes first, then physical disks without a mounted volume, which
// appear as one entry for the whole disk. A failed listing throws, while a failed query about one
// device only drops or weakens that entry.
std::vector<DriveVolume> DriveInventory::unfilteredVolumes() const {
    DiskList list = diskList();
    std::optional<BlockedDisks> blocked = blockedDisks(list);

    // Collected before any filtering, so a disk whose mounted volumes are all hidden does not come
    // back in the second pass as an unmounted one.
    std::set<std::string> mountedDisks;
    for (const auto& volume : list.volumes)
        if (volume.mountPoint)
            for (const auto& disk : list.physicalDisks(volume)) mountedDisks.insert(disk);

    std::map<std::string, DiskInfo> cache;
    // Volumes on the same disk share one answer about it. Failures are not cached, so a later
    // request for the same identifier runs the tool again.
    auto info = [&](const std::string& identifier) -> std::optional<DiskInfo> {
        if (auto found = cache.find(identifier); found != cache.end()) return found->second;
        try {
            DiskInfo read = diskInfo(identifier);
            cache.emplace(identifier, read);
            return read;
        } catch (const DriveError&) {
            return std::nullopt;
        }
    };
    auto onBootDisks = [&](const std::vector<std::string>& disks) {
        return std::any_of(disks.begin(), disks.end(), [&](const std::string& disk) {
            return std::find(list.bootPhysicalDisks.begin(), list.bootPhysicalDisks.end(), disk) !=
                       list.bootPhysicalDisks.end() ||
                   disk == list.bootPhysicalDisk;
        });
    };
    static const std::vector<std::string_view> systemPlaces = {"/System/Volumes/", "/private/var/",
                                                               "/Library/Developer/CoreSimulator/"};

    std::vector<DriveVolume> result;
    for (const auto& listed : list.volumes) {
        if (!listed.mountPoint) continue;
        const std::string& mount = *listed.mountPoint;
        bool isBoot = list.bootVolume && *list.bootVolume == listed.identifier;
        // The startup volume skips these filters, because it lies in the boot container itself and
        // the container test would remove it.
        if (!isBoot) {
            if (listed.osInternal || list.osInternalDisks.contains(listed.physicalWholeDisk)) continue;
            if (listed.name && hiddenVolumeNames().contains(*listed.name)) continue;
            if (listed.container && list.bootContainer && *listed.container == *list.bootContainer) continue;
            if (std::any_of(systemPlaces.begin(), systemPlaces.end(),
                            [&](std::string_view place) { return mount.starts_with(place); }))
                continue;
        }
        auto details = info(listed.identifier);
        if (!details) continue;

        std::string whole;
        // The disks the volume lives on: its whole disk, the listing's view of it, and every
        // store of its container.
        std::vector<std::string> disks = list.physicalDisks(listed);
        if (!details->apfsPhysicalStores.empty()) {
            const std::string& store = details->apfsPhysicalStores.front();
            auto storeInfo = info(store);
            // For a store "disk0s2" the parent named by the tool is used, and if that query fails
            // the name is cut to "disk0". With several stores the first one decides the whole
            // disk, while the others are still added to disks for the boot and block checks.
            whole = storeInfo && storeInfo->parentWholeDisk ? *storeInfo->parentWholeDisk : DiskList::wholeDisk(store);
            for (const auto& other : details->apfsPhysicalStores) disks.push_back(DiskList::wholeDisk(other));
        } else {
            whole = details->parentWholeDisk ? *details->parentWholeDisk : listed.physicalWholeDisk;
        }
        disks.push_back(whole);
        auto wholeInfo = info(whole);
        // Connection and media name describe the hardware, so the whole disk's answer is preferred
        // and the volume's own is the fallback.
        const DiskInfo& chosen = wholeInfo ? *wholeInfo : *details;
        DriveConnection detected = chosen.connection();
        bool matchesBoot = onBootDisks(disks);

        bool internal = false;
        bool onBoot = false;
        // An attached image never counts as internal here, whatever the tool reports for it.
        if (detected == DriveConnection::diskImage) {
            if (isBoot) {
                onBoot = true;
            } else {
                // Read-only images mounted outside /Volumes/ are left out; a writable image is
                // listed wherever it is mounted.
                if (!details->isWritableVolume && !mount.starts_with("/Volumes/")) continue;
                onBoot = matchesBoot;
            }
        } else {
            internal = details->isInternal || (wholeInfo && wholeInfo->isInternal);
            onBoot = isBoot || matchesBoot;
        }

        DriveVolume volume;
        volume.id = listed.identifier;
        volume.wholeDisk = whole;
        volume.name = details->volumeName ? *details->volumeName : listed.name ? *listed.name : listed.identifier;
        volume.mediaName = chosen.displayMediaName();
        volume.mountPoint = mount;
        volume.fileSystem = details->fileSystem();
        volume.fileSystemDescription = details->filesystemName   ? *details->filesystemName
                                       : details->filesystemType ? *details->filesystemType
                                                                 : std::string();
        volume.capacity = details->totalSize;
        volume.free = details->free;
        volume.connection = internal ? DriveConnection::internal : detected;
        volume.isInternal = internal;
        volume.isBootVolume = isBoot;
        // A startup or internal disk is never ejectable, even when the tool says it is; otherwise
        // one of the three signs is enough.
        volume.isEjectable = !(onBoot || internal) && (details->isEjectable || detected == DriveConnection::diskImage ||
                                                       (wholeInfo && wholeInfo->isEjectable));
        volume.isWritable = details->isWritableVolume || isBoot;
        if (wholeInfo) {
            volume.wholeDiskSize = wholeInfo->totalSize;
            volume.wholeDiskIds = wholeInfo->uniqueIds;
        }
        // A disk blocked under any of the names it goes by is blocked under its whole-disk key.
        std::optional<BlockedDisks> effective = blocked;
        // Works on a copy, so an entry added for this volume does not leak into the next one. If
        // whole is "disk4" and the table blocks only "disk5", another of its disks, the reason is
        // copied to "disk4". An absent table stays absent.
        if (effective && !effective->contains(whole)) {
            for (const auto& disk : disks) {
                if (auto entry = effective->find(disk); entry != effective->end()) {
                    (*effective)[whole] = entry->second;
                    break;
                }
            }
        }
        // Without an answer about the whole disk it is passed as internal, so missing facts do not
        // make a drive look external.
        volume.formatBlockReason = blockReason(volume, onBoot, wholeInfo ? wholeInfo->isInternal : true, effective);
        volume.canFormat = !volume.formatBlockReason;
        result.push_back(std::move(volume));
    }

    for (const auto& disk : list.physicalWholeDisks) {
        // Both boot fields are checked, since the single boot disk is stored separately from the
        // list of all disks the startup container spans.
        if (mountedDisks.contains(disk) || list.osInternalDisks.contains(disk) || disk == list.bootPhysicalDisk ||
            std::find(list.bootPhysicalDisks.begin(), list.bootPhysicalDisks.end(), disk) != list.bootPhysicalDisks.end())
            continue;
        auto details = info(disk);
        // Unlike in the first pass, internal disks are dropped entirely here, so the entries below
        // can be passed to blockReason as neither boot nor internal.
        if (!details || details->isInternal || details->osInternal) continue;
        std::string display = details->displayMediaName();
        DriveVolume volume;
        volume.id = disk;
        volume.wholeDisk = disk;
        volume.name = display.empty() ? disk : display;
        volume.mediaName = display;
        volume.fileSystem = DriveFileSystem::other;
        volume.capacity = details->totalSize;
        volume.free = 0;
        volume.connection = details->connection();
        volume.isEjectable = true;
        volume.wholeDiskSize = details->totalSize;
        volume.wholeDiskIds = details->uniqueIds;
        // No alias search is needed, because the entry is the physical disk itself and is looked
        // up under its own name.
        volume.formatBlockReason = blockReason(volume, false, false, blocked);
        volume.canFormat = !volume.formatBlockReason;
        result.push_back(std::move(volume));
    }
    return result;
}

void DriveInventory::eject(const DriveVolume& volume) const {
    DiskutilDriveSystem system(*this);
    system.eject(volume);
}

// Sends the command for the whole disk, not the volume, so the drive's other volumes go with it.
// Disk images are detached by the image tool, other drives by the disk tool.
void DriveInventory::runEject(const DriveVolume& volume) const {
    std::string device = "/dev/" + volume.wholeDisk;
    DriveCommandResult result = volume.connection == DriveConnection::diskImage
                                    ? runner_->run(hdiutil, {"detach", device}, driveQueryTimeout)
                                    : runner_->run(diskutil, {"eject", device}, driveQueryTimeout);
    if (result.status != 0) throw DriveError::commandFailed(message(result.output));
}

// ---- the drive system over the disk tools ----

namespace {

// Answers each question with a new query instead of a cache. It holds the inventory by reference,
// so it must not outlive the drive system that created it.
class DiskutilFacts : public DiskFacts {
public:
    explicit DiskutilFacts(const DriveInventory& inventory) : inventory_(inventory) {}

    // Must be called before blockedDisks, which matches backup and image paths against the list
    // stored here; with the initial empty list no path would find its disk.
    std::vector<std::string> listedStartupDisks() override {
        list_ = inventory_.diskList();
        std::vector<std::string> disks = list_.bootPhysicalDisks;
        if (list_.bootPhysicalDisk &&
            std::find(disks.begin(), disks.end(), *list_.bootPhysicalDisk) == disks.end())
            disks.push_back(*list_.bootPhysicalDisk);
        return disks;
    }

    // Asks about the mounted root directly, as a second source beside the listing. A failed query
    // for "/" throws, and the result is empty when the answer names neither stores nor a parent.
    std::vector<std::string> rootDisks() override {
        DiskInfo root = inventory_.diskInfo("/");
        std::vector<std::string> disks;
        if (!root.apfsPhysicalStores.empty()) {
            // Every store of the root's container is the startup disk.
            for (const auto& store : root.apfsPhysicalStores) {
                std::optional<std::string> parent;
                // A store that cannot be queried still counts as a startup disk: its name is cut
                // to the whole disk instead of being left out.
                try {
                    parent = inventory_.diskInfo(store).parentWholeDisk;
                } catch (const DriveError&) {
                }
                disks.push_back(parent ? *parent : DiskList::wholeDisk(store));
            }
        } else if (root.parentWholeDisk) {
            disks.push_back(DiskList::wholeDisk(*root.parentWholeDisk));
        }
        return disks;
    }

    WholeDiskFacts wholeDisk(const std::string& identifier) override {
        DiskInfo info = inventory_.diskInfo(identifier);
        WholeDiskFacts facts;
        facts.isInternal = info.isInternal;
        facts.osInternal = info.osInternal;
        facts.isWholeDisk = info.isWholeDisk;
        facts.deviceNode = info.deviceNode;
        facts.parentWholeDisk = info.parentWholeDisk;
        facts.mediaName = info.displayMediaName();
        facts.size = info.totalSize;
        facts.uniqueIds = info.uniqueIds;
        return facts;
    }

    std::optional<BlockedDisks> blockedDisks() override { return inventory_.blockedDisks(list_); }

private:
    const DriveInventory& inventory_;
    DiskList list_;
};

} // namespace

DiskutilDriveSystem::DiskutilDriveSystem(std::shared_ptr<DriveCommandRunner> runner)
    : DiskutilDriveSystem(DriveInventory(std::move(runner))) {}

// The base class is initialised first, so fixtureHome is read before the inventory is moved into
// the member.
DiskutilDriveSystem::DiskutilDriveSystem(DriveInventory inventory)
    : DriveSystem(inventory.fixtureHome()), inventory_(std::move(inventory)) {}

// A new object for each call means that no list from an earlier check is carried over.
std::unique_ptr<DiskFacts> DiskutilDriveSystem::freshFacts() { return std::make_unique<DiskutilFacts>(inventory_); }

// The disk tool is handed the device node itself; it reads no other answer to act on.
int DiskutilDriveSystem::eraseDisk(const std::string& wholeDisk, const WholeDiskFacts& /*confirmed*/,
                                   FormatTarget target, const std::string& name, PartitionScheme scheme,
                                   const std::function<void(const std::string&)>& onOutput, std::string& output) {
    // The order is fixed by the tool: file system, name, partition scheme, device. The name is an
    // argument of its own and passes no shell, so spaces in it need no quoting.
    std::vector<std::string> arguments = {"eraseDisk", std::string(diskutilName(target)), name,
                                          std::string(rawValue(scheme)), "/dev/" + wholeDisk};
    DriveCommandRunner& runner = inventory_.runner();
    DriveCommandResult result;
    // A runner without streaming support still works: the callback then gets the whole text once,
    // after the tool has ended. In both cases a failing status is returned to the caller, not
    // thrown.
    if (auto* streaming = dynamic_cast<DriveStreamingCommandRunner*>(&runner)) {
        result = streaming->run(diskutil, arguments, std::nullopt, onOutput);
    } else {
        result = runner.run(diskutil, arguments, std::nullopt);
        onOutput(result.output);
    }
    output = result.output;
    return result.status;
}

} // namespace daziru::drives
