/*
 * Checks that the drives service acts only on the drive the user picked, without touching real
 * hardware. `FakeDriveSystem` replaces the layer that lists, ejects and erases: tests set
 * `listed`, take an item from `volumes()`, often change `listed` to play a swapped or unplugged
 * stick, and then call the service. The lists `ejected` and `erased` show whether a request got
 * through. Because the fake's own facts follow `listed`, a refusal in the swap tests has to come
 * from comparing the chosen item with the drive now present.
 */
#include "DrivesRig.h"

#include "DaziruDrives/DriveSystem.h"
#include "VuzavoVuzeraz/Drives/LiveDrivesService.h"

#include <gtest/gtest.h>

#include <mutex>

namespace vuzavo::test {
namespace {

using daziru::drives::DiskFacts;
using daziru::drives::DriveConnection;
using daziru::drives::DriveVolume;
using daziru::drives::WholeDiskFacts;

// The identifiers `sdb1` and `sdb` are fixed, so two sticks made here differ only in name, model
// and serial, just like a stick replugged under the same device name.
DriveVolume usbVolume(std::string name, std::string media, std::string serial) {
    DriveVolume volume;
    volume.id = "sdb1";
    volume.wholeDisk = "sdb";
    volume.name = std::move(name);
    volume.mediaName = std::move(media);
    // Reads `volume.name`, because the parameter `name` has already been moved from.
    volume.mountPoint = "/media/user/" + volume.name;
    volume.fileSystemDescription = "ExFAT";
    volume.capacity = 64'000'000'000;
    volume.free = 20'000'000'000;
    volume.connection = DriveConnection::usb;
    volume.isEjectable = true;
    volume.isWritable = true;
    volume.canFormat = true;
    volume.wholeDiskSize = 64'000'000'000;
    volume.wholeDiskIds = {"serial=" + std::move(serial)};
    return volume;
}

// A drive system whose listing the test sets. Its fresh answers describe whatever is listed now,
// so the engine's own re-check passes for any drive it is handed; it records every eject and
// erase.
class FakeDriveSystem : public daziru::drives::DriveSystem {
public:
    FakeDriveSystem() : DriveSystem(false) { mountWaitAttempts = 1; }

    // Tests change this between choosing a drive and acting on it; the fake reads it again on
    // every call.
    std::vector<DriveVolume> listed;
    std::vector<std::string> ejected;
    std::vector<std::string> erased;

protected:
    std::vector<DriveVolume> listAll() override { return listed; }
    // `rfind` with position 0 is a test for the prefix: `sdb` and `sdz` pass, `nvme0n1` does not.
    bool isPlainWholeDisk(const std::string& identifier) const override { return identifier.rfind("sd", 0) == 0; }
    std::unique_ptr<DiskFacts> freshFacts() override {
        struct Facts : DiskFacts {
            // A reference, not a copy: `wholeDisk` sees the list as it is when asked. The facts
            // must therefore not outlive the system that made them.
            FakeDriveSystem& system;
            explicit Facts(FakeDriveSystem& owner) : system(owner) {}
            // The startup disk is one that the tests never list, so no refusal here can come from
            // protecting it.
            std::vector<std::string> listedStartupDisks() override { return {"nvme0n1"}; }
            std::vector<std::string> rootDisks() override { return {"nvme0n1"}; }
            // Takes model, size and ids from the listed volumes on that disk. If none is listed,
            // the answer is still a whole disk, but without these values.
            WholeDiskFacts wholeDisk(const std::string& identifier) override {
                WholeDiskFacts facts;
                facts.isWholeDisk = true;
                facts.deviceNode = "/dev/" + identifier;
                for (const auto& volume : system.listed) {
                    if (volume.wholeDisk != identifier) continue;
                    facts.mediaName = volume.mediaName;
                    facts.size = volume.wholeDiskSize;
                    facts.uniqueIds = volume.wholeDiskIds;
                }
                return facts;
            }
            // An empty set of blocked disks, which says that nothing is blocked; an empty optional
            // would mean that there is no answer.
            std::optional<daziru::drives::BlockedDisks> blockedDisks() override {
                return daziru::drives::BlockedDisks{};
            }
        };
        return std::make_unique<Facts>(*this);
    }
    void ejectDisk(const DriveVolume& volume) override { ejected.push_back(volume.wholeDisk); }
    // Records the request as "sdb as Backup" and returns 0, with which `format` completes
    // normally.
    int eraseDisk(const std::string& wholeDisk, const WholeDiskFacts&, daziru::drives::FormatTarget,
                  const std::string& name,
                  daziru::drives::PartitionScheme, const std::function<void(const std::string&)>&,
                  std::string&) override {
        erased.push_back(wholeDisk + " as " + name);
        return 0;
    }
};

// `system` is declared first because `service` is built from it. Both share the object, so a test
// can change the listing after the service exists.
struct LiveRig {
    std::shared_ptr<FakeDriveSystem> system = std::make_shared<FakeDriveSystem>();
    LiveDrivesService service{system, {.markedImagesOnly = false, .now = [] { return 5.0; }}};
};

// Work that does not throw is a test failure in itself; the value returned then only satisfies the
// signature. Exceptions of another type pass through to the test framework.
DrivesFailure::Kind failureOf(const std::function<void()>& work) {
    try {
        work();
    } catch (const DrivesFailure& failure) {
        return failure.kind();
    }
    ADD_FAILURE() << "no failure";
    return DrivesFailure::Kind::unavailable;
}

TEST(LiveDrivesService, ErasesTheDriveThatWasChosen) {
    LiveRig rig;
    rig.system->listed = {usbVolume("Backup", "SanDisk Ultra", "AA01")};
    // `chosen` is a copy made at this moment, which later changes to `listed` do not touch.
    DriveItem chosen = rig.service.volumes().at(0);
    EXPECT_EQ(chosen.diskID, "sdb");
    DriveItem made = rig.service.format(chosen, DriveFormatChoice::exfat, "Backup", {}, {});
    EXPECT_EQ(rig.system->erased, std::vector<std::string>{"sdb as Backup"});
    EXPECT_EQ(made.id, "sdb1");
}

// The erase sheet names the whole disk: its size and every volume on it, mounted or not.
TEST(LiveDrivesService, ItemsCarryTheWholeDisk) {
    DriveVolume volume = usbVolume("STICK", "SanDisk Ultra", "AA01");
    // Smaller than the whole disk, so an item that passed the volume's capacity off as the disk's
    // size would fail.
    volume.capacity = 125'800'000;
    volume.wholeDiskSize = 268'435'456;
    volume.wholeDiskVolumes = {"STICK", "sdb2"};
    DriveItem item = LiveDrivesService::item(volume);
    EXPECT_EQ(item.diskSize, 268'435'456);
    EXPECT_EQ(item.diskVolumes, (std::vector<std::string>{"STICK", "sdb2"}));
    EXPECT_TRUE(item.isMounted);
    // Without a mount point the volume still makes an item, only one that is not mounted.
    volume.mountPoint.reset();
    EXPECT_FALSE(LiveDrivesService::item(volume).isMounted);
}

TEST(LiveDrivesService, RefusesADriveSwappedOrGoneBehindTheSameIdentifier) {
    // Each stick differs from the chosen one in a single trait, so each of the three comparisons
    // is tested alone. The last has the same name and model and is told apart only by its serial,
    // BB02 instead of AA01.
    const DriveVolume swaps[] = {
        usbVolume("Holiday", "SanDisk Ultra", "AA01"), // another name
        usbVolume("Backup", "Kingston", "AA01"),       // another model
        usbVolume("Backup", "SanDisk Ultra", "BB02"),  // the same model, another stick
    };
    for (const auto& swapped : swaps) {
        LiveRig rig;
        rig.system->listed = {usbVolume("Backup", "SanDisk Ultra", "AA01")};
        DriveItem chosen = rig.service.volumes().at(0);
        // The swap comes after the choice and before the action, under the same identifier `sdb`,
        // so the identifier alone proves nothing.
        rig.system->listed = {swapped};
        EXPECT_EQ(failureOf([&] { rig.service.format(chosen, DriveFormatChoice::exfat, "Backup", {}, {}); }),
                  DrivesFailure::Kind::refused)
            << swapped.name << " " << swapped.mediaName;
        EXPECT_EQ(failureOf([&] { rig.service.eject(chosen); }), DrivesFailure::Kind::refused);
        // A thrown refusal is not enough: the empty lists show that nothing reached the drive
        // system before it.
        EXPECT_TRUE(rig.system->erased.empty());
        EXPECT_TRUE(rig.system->ejected.empty());
    }
    LiveRig rig;
    rig.system->listed = {usbVolume("Backup", "SanDisk Ultra", "AA01")};
    DriveItem chosen = rig.service.volumes().at(0);
    rig.system->listed.clear();
    EXPECT_EQ(failureOf([&] { rig.service.format(chosen, DriveFormatChoice::exfat, "Backup", {}, {}); }),
              DrivesFailure::Kind::refused);
    // The speed test is given only an id, not the whole item, and must refuse an id that is no
    // longer listed.
    EXPECT_EQ(failureOf([&] { rig.service.speedTest(chosen.id, 1000, {}, {}); }), DrivesFailure::Kind::refused);
    EXPECT_TRUE(rig.system->erased.empty());
}

TEST(LiveDrivesService, ModelEndsASwappedEraseRefused) {
    auto system = std::make_shared<FakeDriveSystem>();
    system->listed = {usbVolume("Backup", "SanDisk Ultra", "AA01")};
    DrivesRig rig;
    // The service is put in before `started()` makes the model. `system` stays in the test's hands
    // for the later swap.
    rig.service = std::make_shared<LiveDrivesService>(system, LiveDrivesService::Options{});
    auto model = rig.started();
    model->requestFormat(model->volumes().at(0));
    model->confirmFormat();
    // The typed name matches the volume's name, so the erase is not held up by the confirmation
    // and gets as far as the check of the drive.
    model->setDraftTypedName("Backup");
    system->listed = {usbVolume("Backup", "SanDisk Ultra", "BB02")}; // replugged: another stick
    model->erase();
    // The result is read only after the rig has settled, when the erase has ended.
    rig.settle();
    ASSERT_TRUE(model->formatResult());
    EXPECT_EQ(model->formatResult()->message, text("drives.refused").toStdString());
    EXPECT_TRUE(system->erased.empty());
}

TEST(LiveDrivesService, ScriptedRunsActOnMarkedImagesOnly) {
    auto system = std::make_shared<FakeDriveSystem>();
    LiveDrivesService service(system, {.markedImagesOnly = true, .now = {}});
    // Carries the marked name but is a USB stick: with `markedImagesOnly` set, the name alone does
    // not open the way to an erase.
    system->listed = {usbVolume("ZIVURIZEDO stick", "SanDisk Ultra", "AA01")};
    DriveItem stick = service.volumes().at(0);
    EXPECT_EQ(failureOf([&] { service.format(stick, DriveFormatChoice::exfat, "X", {}, {}); }),
              DrivesFailure::Kind::refused);
    EXPECT_TRUE(system->erased.empty());

    // The counterpart that is let through: a marked name and a disk image connection. Its disk is
    // `sdz`, so the record below cannot be mistaken for the stick's.
    DriveVolume image = usbVolume("ZIVURIZEDO image", "test.img", "AA01");
    image.id = "sdz1";
    image.wholeDisk = "sdz";
    image.connection = DriveConnection::diskImage;
    image.mountPoint = "/media/user/ZIVURIZEDO image";
    system->listed = {image};
    service.format(service.volumes().at(0), DriveFormatChoice::fat32, "T", {}, {});
    EXPECT_EQ(system->erased, std::vector<std::string>{"sdz as T"});
}

TEST(LiveDrivesService, ItemFlags) {
    // `usbVolume` sets `canFormat`, so the false below comes from the drive being internal.
    DriveVolume internal = usbVolume("Data", "Samsung", "1");
    internal.isInternal = true;
    EXPECT_FALSE(LiveDrivesService::item(internal).canFormat);
    DriveVolume image = usbVolume("Image", "a.img", "1");
    // The volume itself still says it can be ejected; either block reason is enough to turn that
    // off in the item.
    image.formatBlockReason = "workspaceImage";
    EXPECT_FALSE(LiveDrivesService::item(image).isEjectable);
    image.formatBlockReason = "hostsDiskImage";
    EXPECT_FALSE(LiveDrivesService::item(image).isEjectable);
    // The link kind follows the connection, whatever block reason is still set.
    image.connection = DriveConnection::sdCard;
    EXPECT_EQ(LiveDrivesService::item(image).link, DriveLink::sdCard);
}

} // namespace
} // namespace vuzavo::test
