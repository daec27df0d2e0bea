#include "VuzavoVuzeraz/Drives/PreviewDrivesService.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>

namespace vuzavo {

namespace {

struct SampleSpeed {
    std::string_view id;
    double write = 0; // MB/s
    double read = 0;
};

constexpr std::array<SampleSpeed, 10> kSpeeds = {{
    {"disk3s1", 5240, 6110},
    {"disk4s1", 62, 91},
    {"disk5s2", 388, 421},
    {"disk6s1", 1840, 2470},
    {"disk8s2", 118, 131},
    {"nvme0n1p2", 4980, 6870},
    {"mmcblk0p1", 58, 88},
    {"sdb1", 142, 310},
    {"sdc1", 121, 134},
    {"loop3", 1450, 2210},
}};

SampleSpeed speeds(const std::string& id) {
    for (const auto& speed : kSpeeds)
        if (speed.id == id) return speed;
    return {id, 30, 40};
}

DriveItem sample(std::string id, std::string name, std::string media, std::string fileSystem, std::int64_t capacity,
                 std::int64_t free, DriveLink link, bool internal, bool boot, bool ejectable, bool writable,
                 bool canFormat, std::optional<std::string> block = std::nullopt) {
    DriveItem item;
    item.id = std::move(id);
    item.name = std::move(name);
    item.mediaName = std::move(media);
    item.fileSystemName = std::move(fileSystem);
    item.capacity = capacity;
    item.free = free;
    item.link = link;
    item.isInternal = internal;
    item.isBoot = boot;
    item.isEjectable = ejectable;
    item.isWritable = writable;
    item.canFormat = canFormat;
    item.formatBlock = std::move(block);
    return item;
}

void realSleep(double seconds, std::stop_token stop) {
    std::mutex lock;
    std::condition_variable_any wake;
    std::unique_lock guard(lock);
    wake.wait_for(guard, stop, std::chrono::duration<double>(seconds), [] { return false; });
    if (stop.stop_requested()) throw DrivesFailure::cancelled();
}

constexpr std::string_view kFileSystemNames[] = {"APFS", "Mac OS Extended", "ExFAT", "FAT32"};
// As the kernel names what an erase on a Linux PC makes.
constexpr std::string_view kLinuxFileSystemNames[] = {"apfs", "hfsplus", "exfat", "vfat"};

} // namespace

PreviewDrivesService::PreviewDrivesService(std::optional<std::string> hold, Sleep sleep, std::function<double()> now,
                                           DriveSampleSet set)
    : hold_(std::move(hold)), sleep_(sleep ? std::move(sleep) : Sleep(realSleep)),
      now_(now ? std::move(now) : std::function<double()>(nowSince2001)), set_(set), drives_(samples(set)) {}

const std::vector<DriveItem>& PreviewDrivesService::samples(DriveSampleSet set) {
    using L = DriveLink;
    // Named as a Linux PC lists them: block devices, file system types as the kernel calls them,
    // a label where the volume has one.
    static const std::vector<DriveItem> linuxDrives = [] {
        std::vector<DriveItem> drives = {
            sample("nvme0n1p2", "nvme0n1p2", "Samsung SSD 980 PRO 1TB", "ext4", 980'000'000'000, 402'000'000'000,
                   L::builtIn, true, true, false, true, false),
            sample("vda1", "data", "QEMU HARDDISK", "btrfs", 256'000'000'000, 190'000'000'000, L::builtIn, true, false,
                   false, true, false),
            sample("mmcblk0p1", "EOS_DIGITAL", "SD Card Reader", "exfat", 32'000'000'000, 9'000'000'000, L::sdCard,
                   false, false, true, true, true),
            sample("sdb1", "STICK", "SanDisk Ultra", "vfat", 64'000'000'000, 51'000'000'000, L::usb, false, false, true,
                   true, true),
            sample("sdc1", "Backup", "WD My Passport", "ext4", 4'000'000'000'000, 1'730'000'000'000, L::usb, false,
                   false, true, true, true),
            sample("loop3", "scratch", "scratch.img", "ext4", 64'000'000, 51'000'000, L::diskImage, false, false, false,
                   true, false, "workspaceImage"),
        };
        const std::array<std::string_view, 6> disks = {"nvme0n1", "vda", "mmcblk0", "sdb", "sdc", "loop3"};
        for (std::size_t n = 0; n < drives.size(); ++n) {
            drives[n].diskID = disks[n];
            drives[n].diskSize = drives[n].capacity;
            drives[n].diskVolumes = {drives[n].name};
        }
        return drives;
    }();
    if (set == DriveSampleSet::linuxPC) return linuxDrives;
    static const std::vector<DriveItem> drives = {
        sample("disk3s1", "Macintosh HD", "APPLE SSD AP1024Z", "APFS", 994'000'000'000, 412'000'000'000, L::builtIn,
               true, true, false, true, false),
        sample("disk4s1", "EOS_DIGITAL", "Apple SDXC Reader", "FAT32", 32'000'000'000, 9'000'000'000, L::sdCard, false,
               false, true, true, true),
        sample("disk5s2", "Extreme Pro", "SanDisk Extreme Pro", "ExFAT", 128'000'000'000, 71'000'000'000, L::usb, false,
               false, true, true, true),
        sample("disk6s1", "Studio", "Samsung T9 Thunderbolt", "APFS", 2'000'000'000'000, 1'318'000'000'000,
               L::thunderbolt, false, false, true, true, true),
        sample("disk7s1", "Xcode Installer", "Apple Disk Image", "Mac OS Extended", 12'000'000'000, 1'000'000'000,
               L::diskImage, false, false, true, false, false),
        sample("disk8s2", "Backup", "WD My Passport", "APFS", 4'000'000'000'000, 1'730'000'000'000, L::usb, false, false,
               true, true, false, "timeMachine"),
    };
    return drives;
}

std::vector<DriveItem> PreviewDrivesService::volumes() {
    std::lock_guard guard(lock_);
    return drives_;
}

std::vector<DriveFormatChoice> PreviewDrivesService::formatChoices() {
    if (set_ == DriveSampleSet::linuxPC) return {DriveFormatChoice::exfat, DriveFormatChoice::fat32};
    return DrivesService::formatChoices();
}

void PreviewDrivesService::eject(const DriveItem&) { sleep_(0.4, {}); }

DriveSpeedOutcome PreviewDrivesService::speedTest(const std::string& id, std::int64_t size,
                                                  const SpeedProgress& progress, std::stop_token stop) {
    auto report = [&](const DriveSpeedReading& reading) {
        if (progress) progress(reading);
    };
    SampleSpeed speed = speeds(id);
    report({DriveSpeedStep::preparing, 0, 0});
    sleep_(0.3, stop);
    struct Phase {
        DriveSpeedStep step;
        double megabytes;
        double limit;
    };
    const Phase phases[] = {
        {DriveSpeedStep::writing, speed.write, hold_ == "speed" ? 0.58 : 1.0},
        {DriveSpeedStep::reading, speed.read, hold_ == "read" ? 0.64 : 1.0},
    };
    for (const auto& phase : phases) {
        for (int n = 0;; ++n) {
            if (stop.stop_requested()) throw DrivesFailure::cancelled();
            double tick = n;
            double rate = std::min(1.0, (tick + 1) / 5) * phase.megabytes * 1'000'000 *
                          (1 + 0.045 * std::sin(0.9 * tick) + 0.02 * std::sin(2.3 * tick));
            double fraction = std::min(phase.limit, tick / 34);
            report({phase.step, rate, fraction});
            sleep_(0.1, stop);
            if (fraction >= 1) break;
        }
    }
    return {speed.write * 1'000'000, speed.read * 1'000'000, size, now_()};
}

DriveItem PreviewDrivesService::format(const DriveItem& drive, DriveFormatChoice choice, const std::string& name,
                                       const FormatProgress& progress, std::stop_token stop) {
    auto find = [this, &drive] {
        return std::find_if(drives_.begin(), drives_.end(), [&](const DriveItem& item) { return item.id == drive.id; });
    };
    DriveItem made;
    {
        std::lock_guard guard(lock_);
        auto found = find();
        const auto offered = formatChoices();
        if (found == drives_.end() || !found->canFormat ||
            std::find(offered.begin(), offered.end(), choice) == offered.end())
            throw DrivesFailure::refused();
        made = *found;
    }
    bool busy = hold_ == "formatbusy";
    double limit = hold_ == "format" ? 0.62 : 1.0;
    for (int n = 0;; ++n) {
        double fraction = std::min(limit, double(n) / 45);
        if (progress) progress(busy ? std::nullopt : std::optional<double>(fraction));
        sleep_(0.1, stop);
        if (fraction >= 1 && !busy) break;
    }
    made.name = name;
    const auto& names = set_ == DriveSampleSet::linuxPC ? kLinuxFileSystemNames : kFileSystemNames;
    made.fileSystemName = std::string(names[static_cast<int>(choice)]);
    made.free = made.capacity - 40'000'000;
    // The erase leaves one volume on the disk: the new one.
    if (!made.diskVolumes.empty()) made.diskVolumes = {made.name};
    std::lock_guard guard(lock_);
    if (auto found = find(); found != drives_.end()) *found = made;
    return made;
}

} // namespace vuzavo
