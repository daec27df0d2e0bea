#include "VuzavoVuzeraz/Drives/LiveDrivesService.h"

#include "DaziruDrives/DriveCommandRunner.h"
#include "DaziruDrives/DriveSpeedTest.h"
#include "DaziruDrives/UDisksDriveSystem.h"

#include <algorithm>
#include <array>

namespace vuzavo {

namespace {

using daziru::drives::DriveConnection;
using daziru::drives::DriveError;
using daziru::drives::DriveVolume;

// The name part that marks a test image a scripted run may act on.
constexpr std::string_view kTestMarker = "ZIVURIZEDO";

constexpr std::array<DriveLink, 7> kLinkOfConnection = {DriveLink::builtIn,   DriveLink::usb,     DriveLink::thunderbolt,
                                                       DriveLink::sdCard,    DriveLink::diskImage, DriveLink::network,
                                                       DriveLink::other};

DrivesFailure translated(const DriveError& error) {
    switch (error.kind()) {
    case DriveError::Kind::refused: return DrivesFailure::refused();
    case DriveError::Kind::commandFailed: return DrivesFailure::failed(error.message());
    case DriveError::Kind::notEnoughSpace: return DrivesFailure::notEnoughSpace();
    case DriveError::Kind::cancelled: return DrivesFailure::cancelled();
    }
    return DrivesFailure::failed(error.message());
}

// Runs an engine call with its errors translated.
template <typename Work>
auto translating(Work&& work) {
    try {
        return work();
    } catch (const DriveError& error) {
        throw translated(error);
    }
}

bool isMarkedImage(const DriveVolume& volume) {
    return volume.connection == DriveConnection::diskImage &&
           (volume.name.find(kTestMarker) != std::string::npos || volume.mediaName.find(kTestMarker) != std::string::npos);
}

std::vector<std::string> sorted(std::vector<std::string> values) {
    std::sort(values.begin(), values.end());
    return values;
}

daziru::drives::FormatTarget targetOf(DriveFormatChoice choice) {
    return static_cast<daziru::drives::FormatTarget>(static_cast<int>(choice));
}

} // namespace

LiveDrivesService::LiveDrivesService(std::shared_ptr<daziru::drives::DriveSystem> system, Options options)
    : system_(std::move(system)), options_(std::move(options)) {
    if (!options_.now) options_.now = nowSince2001;
}

std::unique_ptr<LiveDrivesService> LiveDrivesService::make(Options options) {
    auto system =
        std::make_shared<daziru::drives::UDisksDriveSystem>(std::make_shared<daziru::drives::SystemDriveCommandRunner>());
    return std::make_unique<LiveDrivesService>(std::move(system), std::move(options));
}

DriveItem LiveDrivesService::item(const DriveVolume& volume) {
    DriveItem item;
    item.id = volume.id;
    item.name = volume.name;
    item.mediaName = volume.mediaName;
    item.fileSystemName = volume.fileSystemDescription;
    item.capacity = volume.capacity;
    item.free = volume.free;
    item.fileSystemSize = volume.fileSystemSize;
    item.link = kLinkOfConnection[static_cast<std::size_t>(volume.connection)];
    item.isInternal = volume.isInternal;
    item.isBoot = volume.isBootVolume;
    std::string reason = volume.formatBlockReason.value_or("");
    item.isEjectable = volume.isEjectable && reason != "workspaceImage" && reason != "hostsDiskImage";
    item.isWritable = volume.isWritable;
    item.isMounted = volume.mountPoint.has_value();
    item.canFormat = volume.canFormat && !volume.isInternal && !volume.isBootVolume;
    item.formatBlock = volume.formatBlockReason;
    item.diskID = volume.wholeDisk;
    item.deviceIds = volume.wholeDiskIds;
    item.diskSize = volume.wholeDiskSize;
    item.diskVolumes = volume.wholeDiskVolumes;
    return item;
}

bool LiveDrivesService::matches(const DriveVolume& volume, const DriveItem& drive) {
    if (volume.id != drive.id || volume.wholeDisk != drive.diskID || volume.name != drive.name ||
        volume.mediaName != drive.mediaName || volume.capacity != drive.capacity)
        return false;
    return drive.deviceIds.empty() || sorted(volume.wholeDiskIds) == sorted(drive.deviceIds);
}

std::vector<DriveItem> LiveDrivesService::volumes() {
    std::vector<DriveItem> items;
    for (const auto& volume : system_->volumes()) items.push_back(item(volume));
    return items;
}

std::optional<std::string> LiveDrivesService::readOnlyReason() { return system_->readOnlyReason(); }

std::vector<DriveFormatChoice> LiveDrivesService::formatChoices() {
    std::vector<DriveFormatChoice> choices;
    try {
        for (auto target : system_->formatTargets())
            choices.push_back(static_cast<DriveFormatChoice>(static_cast<int>(target)));
    } catch (const DriveError&) {
        // The disk service cannot be asked: nothing can be made.
    }
    return choices;
}

DriveVolume LiveDrivesService::volume(const std::string& id) {
    for (auto& volume : translating([&] { return system_->volumes(); }))
        if (volume.id == id) return volume;
    throw DrivesFailure::refused();
}

DriveVolume LiveDrivesService::sameVolume(const DriveItem& drive) {
    DriveVolume fresh = volume(drive.id);
    if (!matches(fresh, drive)) throw DrivesFailure::refused();
    if (options_.markedImagesOnly && !isMarkedImage(fresh)) throw DrivesFailure::refused();
    return fresh;
}

void LiveDrivesService::eject(const DriveItem& drive) {
    DriveVolume fresh = sameVolume(drive);
    translating([&] { system_->eject(fresh); });
}

DriveSpeedOutcome LiveDrivesService::speedTest(const std::string& id, std::int64_t size, const SpeedProgress& progress,
                                               std::stop_token stop) {
    DriveVolume fresh = volume(id);
    daziru::drives::DriveSpeedTest test;
    test.requiredReserve = 1'000'000'000;
    auto result = translating([&] {
        return test.run(
            fresh, size,
            [&](const daziru::drives::SpeedSample& sample) {
                if (!progress) return;
                using daziru::drives::SpeedPhase;
                DriveSpeedStep step = DriveSpeedStep::cleaningUp;
                switch (sample.phase) {
                case SpeedPhase::preparing: step = DriveSpeedStep::preparing; break;
                case SpeedPhase::writing: step = DriveSpeedStep::writing; break;
                case SpeedPhase::reading: step = DriveSpeedStep::reading; break;
                case SpeedPhase::cleaningUp:
                case SpeedPhase::done: step = DriveSpeedStep::cleaningUp; break;
                }
                progress({step, sample.bytesPerSecond, sample.fraction});
            },
            stop);
    });
    return {result.writeBytesPerSecond, result.readBytesPerSecond, result.testSize, options_.now()};
}

DriveItem LiveDrivesService::format(const DriveItem& drive, DriveFormatChoice choice, const std::string& name,
                                    const FormatProgress& progress, std::stop_token stop) {
    DriveVolume fresh = sameVolume(drive);
    DriveVolume made = translating([&] {
        return system_->format(
            fresh, targetOf(choice), name, std::nullopt,
            [&](const daziru::drives::FormatProgress& report) {
                if (progress) progress(report.fraction);
            },
            stop);
    });
    return item(made);
}

} // namespace vuzavo
