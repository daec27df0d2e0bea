/*
 * Pure rules over a drive list handed in by the caller: grouping and ordering, looking up a
 * selection, choosing a fallback, fitting the test size and naming what blocks a test. Nothing is
 * kept between calls. The fallback builds on the sorted groups, and size fitting and the blocker
 * share one test for room, so they agree on what fits.
 */
#include "VuzavoVuzeraz/Drives/DrivesSelection.h"

#include "DaziruDrives/DriveSystem.h"

#include <QCollator>
#include <QString>

#include <algorithm>

namespace vuzavo {

namespace {

std::vector<DriveItem> byName(const std::vector<DriveItem>& volumes, bool internal) {
    std::vector<DriveItem> group;
    for (const auto& drive : volumes)
        if (drive.isInternal == internal) group.push_back(drive);
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(group.begin(), group.end(), [&](const DriveItem& first, const DriveItem& second) {
        return collator.compare(QString::fromStdString(first.name), QString::fromStdString(second.name)) < 0;
    });
    return group;
}

// The reserve comes on top of the test file: a 1 GB test needs 2 GB free, and exactly 2 GB is
// enough.
bool fits(std::int64_t free, std::int64_t size) {
    return free >= daziru::drives::saturatingAdd(size, DrivesSelection::reserve);
}

} // namespace

std::vector<DriveItem> DrivesSelection::internalDrives(const std::vector<DriveItem>& volumes) {
    return byName(volumes, true);
}

std::vector<DriveItem> DrivesSelection::externalDrives(const std::vector<DriveItem>& volumes) {
    return byName(volumes, false);
}

// The result points into the caller's vector and is valid only until that vector changes.
const DriveItem* DrivesSelection::find(const std::vector<DriveItem>& volumes, const std::optional<std::string>& id) {
    if (!id) return nullptr;
    auto found = std::find_if(volumes.begin(), volumes.end(), [&](const DriveItem& drive) { return drive.id == *id; });
    return found == volumes.end() ? nullptr : &*found;
}

std::optional<std::string> DrivesSelection::afterListing(const std::vector<DriveItem>& volumes,
                                                         const std::optional<std::string>& selected) {
    if (find(volumes, selected)) return selected;
    auto external = externalDrives(volumes);
    if (!external.empty()) return external.front().id;
    auto internal = internalDrives(volumes);
    // Looked for before taking the first by name, which could be an internal drive other than the
    // startup volume.
    for (const auto& drive : internal)
        if (drive.isBoot) return drive.id;
    if (!internal.empty()) return internal.front().id;
    return std::nullopt;
}

std::int64_t DrivesSelection::fittedTestSize(const DriveItem& drive, std::int64_t testSize) {
    if (!drive.isWritable || fits(drive.free, testSize)) return testSize;
    // Sizes are stored in ascending order, so walking backwards finds the largest fit: with 7 GB
    // free, 10 needs 11 and fails, 5 needs 6 and is chosen. Below 2 GB nothing fits and the size
    // stays, leaving blockerKey to report the lack of room.
    for (auto size = sizes.rbegin(); size != sizes.rend(); ++size)
        if (fits(drive.free, *size)) return *size;
    return testSize;
}

std::optional<std::string> DrivesSelection::blockerKey(const std::vector<DriveItem>& volumes,
                                                       const std::optional<std::string>& selected,
                                                       std::int64_t testSize) {
    // The first obstacle wins, so an unmounted drive is reported as such before its write access
    // or free space is considered.
    const DriveItem* drive = find(volumes, selected);
    if (!drive) return "drives.pickDrive";
    if (!drive->isMounted) return "drives.notMountedHint";
    if (!drive->isWritable) return "drives.readOnlyHint";
    if (!fits(drive->free, testSize)) return "drives.noSpaceHint";
    return std::nullopt;
}

} // namespace vuzavo
