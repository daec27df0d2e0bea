/*
 * Runs the UDisks2 drive system against a recorded machine made of a temporary folder and scripted
 * answers for busctl and lsblk. A test usually builds a Machine, changes its JSON or its files,
 * records the JSON again and then lists, formats or ejects. Results are compared as short text
 * lines or error texts, and the command lines kept by the runner show what was or was not sent to
 * the disk service. Changes to the JSON count only after record(), while changed files are on disk
 * at once. The system shares the runner with its Machine, so a later record() also reaches a
 * system built earlier.
 */
#include "DaziruDrives/UDisksDriveSystem.h"
#include "tests/DaziruDrives/ScriptedRunner.h"
#include "tests/Support/TempDir.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>

namespace daziru::drives {
namespace {

using nlohmann::json;
using test::fixture;
using test::ScriptedRunner;

// Has to be defined before managedObjects, which is built from it when the constants of this file
// are initialized in order.
const std::string busctl = "/usr/bin/busctl --system --json=short";
// The question from which drives are listed. Its answer holds the objects of UDisks2 in one reply,
// so a test changes the machine by changing this single answer.
const std::string managedObjects =
    busctl +
    " -- call org.freedesktop.UDisks2 /org/freedesktop/UDisks2 org.freedesktop.DBus.ObjectManager GetManagedObjects";
const std::string blockPath = "/org/freedesktop/UDisks2/block_devices/";
const std::string stickDrive = "/org/freedesktop/UDisks2/drives/SanDisk_Ultra_4C5300011";

// Builds the exact key under which the runner looks up a method call; one blank more or less and
// the call has no answer. The unlimited form is the one expected for the unmounting, formatting
// and partitioning steps of an erase, while mounting afterwards and ejecting keep the normal time
// limit.
std::string call(const std::string& object, const std::string& interface, const std::string& method,
                 const std::string& arguments, bool unlimited = false) {
    // The option must stand before the "--", since what follows it is taken as arguments even if
    // it begins with a dash.
    return busctl + (unlimited ? " --timeout=infinity" : "") + " -- call org.freedesktop.UDisks2 " + object +
           " org.freedesktop.UDisks2." + interface + " " + method + " " + arguments;
}

// A recorded machine: sysfs and /dev under a temporary folder, the recorded mount table, the
// recorded answers of UDisks2 (an internal SSD sda with "/" on sda1, a USB stick sdb with STICK
// on sdb1, an ISO image on loop0).
struct Machine {
    daziru::test::TempDir root;
    // Shared with the systems built from this machine, so a test can read the calls after the
    // system has made them.
    std::shared_ptr<ScriptedRunner> runner = std::make_shared<ScriptedRunner>();
    // Parsed anew for each machine, so changes of one case do not leak into the next.
    json objects = json::parse(fixture("managed-objects.json"));

    Machine() {
        root.makeDir("sys/class/block");
        for (const char* disk : {"sda", "sdb", "loop0"}) {
            root.makeDir(std::string("sys/block/") + disk);
            // As in the real sysfs, the class folder holds links into the device tree. For a
            // partition the link leads to a folder inside that of its disk, so sdb1 resolves to
            // sys/block/sdb/sdb1 and its parent names the whole disk.
            std::filesystem::create_directory_symlink(root / "sys/block" / disk, root / "sys/class/block" / disk);
        }
        for (const char* part : {"sda/sda1", "sdb/sdb1", "sdb/sdb2"}) {
            auto folder = root.makeDir(std::string("sys/block/") + part);
            // This file is what sets a partition apart from a whole disk in sysfs; the disks above
            // get none.
            root.writeFile(std::string("sys/block/") + part + "/partition", "1\n");
            std::filesystem::create_directory_symlink(folder, root / "sys/class/block" / folder.filename());
        }
        root.makeDir("dev");
        root.writeFile("mountinfo", fixture("mountinfo"));
        // The heading alone means that no swap is active.
        root.writeFile("swaps", "Filename\t\t\t\tType\t\tSize\t\tUsed\t\tPriority\n");
        // Only "/" is named, by a UUID without a link under the temporary dev folder, so the table
        // says nothing about the stick.
        root.writeFile("fstab", "# <file system> <mount point> <type> <options> <dump> <pass>\n"
                                "UUID=11aa / ext4 errors=remount-ro 0 1\n");
        record();
    }

    // The file systems' space as recorded, never the machine's: 4 GB free of 32 GB each.
    static MountSpaceReader space() {
        return [](const std::string&) {
            return std::optional<MountSpace>(MountSpace{32'000'000'000, 4'000'000'000, false});
        };
    }
    // The reply wraps its single result in an array, hence the index 0. The result is a reference
    // into objects, and a name that does not exist is added as a null value, so the names must
    // match the recording exactly.
    json& block(const std::string& name) { return objects["data"][0][blockPath + name]; }
    json& drive(const std::string& path) { return objects["data"][0][path]["org.freedesktop.UDisks2.Drive"]; }
    // Stores a dump and not a reference, so it must be called again after each change to objects.
    // It also throws away a sequence of answers queued for the same question.
    void record() { runner->answer(managedObjects, 0, objects.dump()); }

    // Points every place the system reads at the temporary folder or at fixed values, so the disks
    // of the real machine play no part.
    UDisksDriveSystem system(bool fixtureHome = false) {
        UDisksPlaces places;
        places.sysRoot = (root / "sys").string();
        places.devRoot = (root / "dev").string();
        places.mountInfo = (root / "mountinfo").string();
        places.swaps = (root / "swaps").string();
        places.fstab = (root / "fstab").string();
        places.home = "/home/user";
        places.space = space();
        UDisksDriveSystem made(runner, places, fixtureHome);
        // Keeps the wait for a mount short, so the tests do not spend real time on it.
        made.mountWaitInterval = std::chrono::milliseconds(1);
        return made;
    }
};

// Puts a volume on one line as identifier, whole disk, quoted name, connection and block reason,
// with "erasable" where there is no reason. The order is kept, so comparing the whole list checks
// the sorting too.
std::vector<std::string> volumeLines(const std::vector<DriveVolume>& volumes) {
    std::vector<std::string> out;
    for (const auto& volume : volumes)
        out.push_back(volume.id + " " + volume.wholeDisk + " \"" + volume.name + "\" " +
                      std::string(rawValue(volume.connection)) + " " + volume.formatBlockReason.value_or("erasable"));
    return out;
}

// Makes a full listing, which asks the bus once; tests that count the questions or queue answers
// have to reckon with it.
DriveVolume stick(UDisksDriveSystem& system) {
    for (const auto& volume : system.volumes())
        if (volume.id == "sdb1") return volume;
    ADD_FAILURE() << "no sdb1 listed";
    return {};
}

TEST(UDisksDriveSystem, ListsTheRecordedMachine) {
    Machine machine;
    auto system = machine.system();
    // The internal startup disk leads, and the two others follow by name, IMAGE before STICK.
    EXPECT_EQ(volumeLines(system.volumes()), (std::vector<std::string>{
                                                 "sda1 sda \"sda1\" internal boot",
                                                 "loop0 loop0 \"IMAGE\" diskImage erasable",
                                                 "sdb1 sdb \"STICK\" usb erasable",
                                             }));
    DriveVolume volume = stick(system);
    EXPECT_EQ(volume.mediaName, "SanDisk Ultra");
    EXPECT_EQ(volume.fileSystem, DriveFileSystem::fat32);
    EXPECT_TRUE(volume.isEjectable);
    // These identifiers tell two sticks of the same model and size apart, which the erase tests
    // further down depend on.
    EXPECT_EQ(volume.wholeDiskIds, (std::vector<std::string>{"Id=SanDisk-Ultra-4C5300011", "Serial=4C5300011"}));
}

// Each case changes one thing on a fresh machine and gives the complete list expected, so side
// effects on the other drives show as well.
TEST(UDisksDriveSystem, ReasonsFromTheMachine) {
    struct Case {
        const char* name;
        std::function<void(Machine&)> change;
        std::vector<std::string> expected;
    } cases[] = {
        {"image file on the stick",
         [](Machine& m) {
             // UDisks2 gives paths as bytes ending in NUL. The block falls on the stick that holds
             // the image file, while the image itself stays erasable.
             m.block("loop0")["org.freedesktop.UDisks2.Loop"]["BackingFile"]["data"] =
                 json::array({47, 109, 101, 100, 105, 97, 47, 117, 115, 101, 114, 47, 83, 84, 73, 67, 75, 47, 97, 0});
         },
         {"sda1 sda \"sda1\" internal boot", "loop0 loop0 \"IMAGE\" diskImage erasable",
          "sdb1 sdb \"STICK\" usb hostsDiskImage"}},
        {"image file that cannot be placed",
         [](Machine& m) {
             // If the file behind an image cannot be traced to a disk, any other drive might hold
             // it, so the stick and the image both get checkFailed. The startup disk keeps its own
             // reason.
             m.block("loop0")["org.freedesktop.UDisks2.Loop"]["BackingFile"]["data"] = json::array({97, 0});
         },
         {"sda1 sda \"sda1\" internal boot", "loop0 loop0 \"IMAGE\" diskImage checkFailed",
          "sdb1 sdb \"STICK\" usb checkFailed"}},
        {"stick without a removable flag on no known bus",
         [](Machine& m) {
             // Without a removable flag and without a known bus the stick is taken as internal.
             // That blocks it and also moves it ahead of the image in the order.
             m.drive(stickDrive)["Removable"]["data"] = false;
             m.drive(stickDrive)["ConnectionBus"]["data"] = "";
         },
         {"sda1 sda \"sda1\" internal boot", "sdb1 sdb \"STICK\" internal internal",
          "loop0 loop0 \"IMAGE\" diskImage erasable"}},
        {"image mounted read-only outside the volumes folders",
         [](Machine& m) {
             // The image is left out of the list altogether here and not merely blocked.
             m.block("loop0")["org.freedesktop.UDisks2.Filesystem"]["MountPoints"]["data"] =
                 json::array({json::array({47, 115, 110, 97, 112, 0})});
         },
         {"sda1 sda \"sda1\" internal boot", "sdb1 sdb \"STICK\" usb erasable"}},
        {"stick unmounted",
         [](Machine& m) {
             // With nothing mounted the stick is still offered, but as the whole disk sdb under
             // its product name instead of the volume label.
             m.block("sdb1")["org.freedesktop.UDisks2.Filesystem"]["MountPoints"]["data"] = json::array();
         },
         {"sda1 sda \"sda1\" internal boot", "loop0 loop0 \"IMAGE\" diskImage erasable",
          "sdb sdb \"SanDisk Ultra\" usb erasable"}},
    };
    for (const auto& c : cases) {
        Machine machine;
        c.change(machine);
        // The constructor has already recorded the unchanged objects, so the change needs a second
        // record() to be seen.
        machine.record();
        EXPECT_EQ(volumeLines(machine.system().volumes()), c.expected) << c.name;
    }
}

TEST(UDisksDriveSystem, HomeOnTheStickMakesItTheStartupDisk) {
    Machine machine;
    // The same machine with the home folder on the stick.
    UDisksPlaces onStick;
    onStick.sysRoot = (machine.root / "sys").string();
    onStick.devRoot = (machine.root / "dev").string();
    onStick.mountInfo = (machine.root / "mountinfo").string();
    onStick.swaps = (machine.root / "swaps").string();
    onStick.fstab = (machine.root / "fstab").string();
    onStick.space = Machine::space();
    // The path lies below the mount point of the stick. "/" stays on sda1, so this shows that the
    // home folder alone is enough to give a disk the boot reason.
    onStick.home = "/media/user/STICK/home";
    UDisksDriveSystem homeSystem(machine.runner, onStick, false);
    for (const auto& volume : homeSystem.volumes())
        if (volume.id == "sdb1") {
            EXPECT_EQ(volume.formatBlockReason, "boot");
        }
}

// A mount point as UDisks2 writes it: bytes ending in NUL.
json mountBytes(const std::string& point) {
    json bytes = json::array();
    // Going through unsigned char keeps bytes above 127 positive where char is signed.
    for (unsigned char c : point) bytes.push_back(c);
    bytes.push_back(0);
    // The property is a list of mount points, so the single one is wrapped once more: "/usr"
    // becomes [[47,117,115,114,0]].
    return json::array({bytes});
}

// Moves the stick's volume to a mount point, on the bus and in the mount table alike.
void mountStickAt(Machine& m, const std::string& point) {
    // Changes only the JSON, so the caller has to record() afterwards; the mount table below is
    // written at once.
    m.block("sdb1")["org.freedesktop.UDisks2.Filesystem"]["MountPoints"]["data"] = mountBytes(point);
    // Starts from the recorded table and not from the current file, so a second call moves the
    // volume again instead of searching for a mount point that is gone.
    m.root.writeFile("mountinfo", test::replaced(fixture("mountinfo"), "/media/user/STICK", point));
}

// Covers the ways a disk can belong to the running system: mount points, active swap and entries
// in fstab. The home case expects boot, which wins over systemMount, and the last case is the
// counterpart that must stay erasable, so the rule does not simply block any unusual mount point.
TEST(UDisksDriveSystem, ADiskHoldingAnySystemMountIsNeverErased) {
    const std::string stickLine = "sdb1 sdb \"STICK\" usb systemMount";
    struct Case {
        const char* name;
        std::function<void(Machine&)> change;
        std::string expected; // the stick's line
    } cases[] = {
        {"/boot/efi", [](Machine& m) { mountStickAt(m, "/boot/efi"); }, stickLine},
        {"/boot", [](Machine& m) { mountStickAt(m, "/boot"); }, stickLine},
        {"/usr", [](Machine& m) { mountStickAt(m, "/usr"); }, stickLine},
        {"/var", [](Machine& m) { mountStickAt(m, "/var"); }, stickLine},
        {"/home", [](Machine& m) { mountStickAt(m, "/home"); }, "sdb1 sdb \"STICK\" usb boot"}, // the home is there
        {"swap partition beside the volume",
         [](Machine& m) {
             // The swap is on sdb2, yet the line of sdb1 is blocked, because an erase always takes
             // the whole disk.
             m.root.writeFile("swaps", "Filename\tType\tSize\tUsed\tPriority\n/dev/sdb2 partition 1048572 0 -2\n");
         },
         stickLine},
        {"swap file on the volume",
         [](Machine& m) {
             // The swap table writes a blank in a path as \040, so the path has to be decoded
             // before it can be matched to the mount point.
             m.root.writeFile("swaps", "Filename\tType\tSize\tUsed\tPriority\n/media/user/STICK/swap\\040file file "
                                       "1048572 0 -2\n");
         },
         stickLine},
        {"fstab names the mount point",
         [](Machine& m) { m.root.writeFile("fstab", "LABEL=STICK /media/user/STICK vfat noauto,user 0 0\n"); },
         stickLine},
        {"fstab names an unmounted partition by its UUID",
         [](Machine& m) {
             // Gives the fstab entry something to resolve to: the link leads from dev/disk/by-uuid
             // two folders up to dev/sdb2, a partition of the stick. It is not mounted, so only
             // fstab ties it to the system.
             m.root.writeFile("dev/sdb2");
             m.root.makeDir("dev/disk/by-uuid");
             std::filesystem::create_symlink("../../sdb2", m.root / "dev/disk/by-uuid/9f2c-11");
             m.root.writeFile("fstab", "UUID=9f2c-11 /srv/data ext4 defaults,nofail 0 2\n");
         },
         stickLine},
        {"unmounted stick with active swap",
         [](Machine& m) {
             // The stick now appears as the whole disk, and the swap on its second partition must
             // block that entry as well.
             m.block("sdb1")["org.freedesktop.UDisks2.Filesystem"]["MountPoints"]["data"] = json::array();
             m.root.writeFile("swaps", "Filename\tType\tSize\tUsed\tPriority\n/dev/sdb2 partition 1048572 0 -2\n");
         },
         "sdb sdb \"SanDisk Ultra\" usb systemMount"},
        {"a mount elsewhere that no table names", [](Machine& m) { mountStickAt(m, "/srv/stick"); },
         "sdb1 sdb \"STICK\" usb erasable"},
    };
    for (const auto& c : cases) {
        Machine machine;
        c.change(machine);
        machine.record();
        auto system = machine.system();
        auto volumes = system.volumes();
        auto lines = volumeLines(volumes);
        // Only the line of the stick matters here, so it is searched for and the rest of the list
        // is left open.
        EXPECT_NE(std::find(lines.begin(), lines.end(), c.expected), lines.end())
            << c.name << ": " << testing::PrintToString(lines);
        for (const auto& volume : volumes) {
            // Drives other than the stick and the erasable counterpart are skipped; what remains
            // must refuse both ways of acting on it.
            if (volume.wholeDisk != "sdb" || volume.canFormat) continue;
            EXPECT_FALSE(volume.isEjectable) << c.name;
            EXPECT_THROW(system.format(volume, FormatTarget::exfat, "New", std::nullopt, {}), DriveError) << c.name;
        }
        // The text also matches CanFormat and CreatePartitionAndFormat, so this demands that the
        // refusal comes before any question about file systems.
        EXPECT_TRUE(machine.runner->callsWith("Format").empty()) << c.name;
    }
}

// Shows the fallback: when the bus question fails, the drives come from lsblk, and the system
// remembers why nothing can be done with them until a listing succeeds again.
TEST(UDisksDriveSystem, WithoutTheBusListsReadOnlyFromLsblk) {
    Machine machine;
    machine.runner->answer(managedObjects, 1, "Failed to connect to bus: No such file or directory");
    // Beside the recorded disks: an attached loop device without a mounted file system.
    json listed = json::parse(fixture("lsblk.json"));
    // It has no mount point, so it must come out as an unmounted image with no free space.
    listed["blockdevices"].push_back({{"name", "loop1"}, {"kname", "loop1"}, {"type", "loop"}, {"size", 268435456},
                                      {"rm", false}, {"ro", false}});
    // The column list is part of the key, so a change to the columns the system asks for needs the
    // same change here.
    machine.runner->answer("/usr/bin/lsblk --json -b --list -o "
                           "NAME,KNAME,PKNAME,TYPE,SIZE,RM,TRAN,RO,MODEL,VENDOR,SERIAL,WWN,LABEL,FSTYPE,MOUNTPOINT",
                           0, listed.dump());
    auto system = machine.system();
    // Nothing has been asked yet, so there is no reason so far; the listing below sets it.
    EXPECT_FALSE(system.readOnlyReason());
    auto volumes = system.volumes();
    // Nothing can be checked without the disk service: said once by the screen, not as a
    // failed check of each drive; nothing is offered for an eject either.
    EXPECT_EQ(volumeLines(volumes), (std::vector<std::string>{"sda1 sda \"sda1\" internal boot",
                                                              "loop1 loop1 \"loop1\" diskImage unmountedImage",
                                                              "sdb1 sdb \"STICK\" usb noService"}));
    EXPECT_EQ(system.readOnlyReason(), "The disk service (UDisks2) does not answer, so drives can only be listed.");
    for (const auto& volume : volumes) EXPECT_FALSE(volume.isEjectable) << volume.id;
    EXPECT_FALSE(volumes[1].mountPoint);
    EXPECT_EQ(volumes[1].free, 0);
    // Free and total of the file system, as df tells them; the partition keeps its own size.
    EXPECT_EQ(volumes[0].free, 4'000'000'000);
    // Comes from Machine::space(), while the capacity below is the partition size from lsblk; the
    // two must not be mixed up.
    EXPECT_EQ(volumes[0].fileSystemSize, 32'000'000'000);
    EXPECT_EQ(volumes[0].capacity, 511'000'000'000);
    try {
        // The third entry is the stick. The error repeats the text of readOnlyReason.
        system.eject(volumes[2]);
        FAIL() << "no error";
    } catch (const DriveError& error) {
        EXPECT_EQ(test::describe(error),
                  "refused: The disk service (UDisks2) does not answer, so drives can only be listed.");
    }
    EXPECT_TRUE(machine.runner->callsWith("PowerOff").empty());
    // With the service back, the listing says so.
    machine.record();
    // Called only for its effect of clearing the reason.
    system.volumes();
    EXPECT_FALSE(system.readOnlyReason());
}

TEST(UDisksDriveSystem, ProductNamesLeaveOutBareIds) {
    // A part made of 0x and hex digits counts as a bare id and is dropped, in either case of
    // letters. "0x" without digits stays, the vendor ATA is left out, and the padding blanks of
    // the vendor are trimmed before both parts are joined.
    const struct {
        const char* vendor;
        const char* model;
        const char* expected;
    } cases[] = {
        {"0x1af4", "", ""}, // a virtio disk: its PCI vendor id is no name
        {"0x1af4", "QEMU HARDDISK", "QEMU HARDDISK"},
        {"ATA     ", "Samsung SSD 860", "Samsung SSD 860"},
        {"SanDisk ", "Ultra", "SanDisk Ultra"},
        {"", "0X1AF4", ""},
        {"0x", "Disk", "0x Disk"},
        {"Kingston", "", "Kingston"},
    };
    for (const auto& c : cases) EXPECT_EQ(productName(c.vendor, c.model), c.expected) << c.vendor << "|" << c.model;
    // As the listing shows it: a virtio drive without a name goes by its kernel name.
    Machine machine;
    machine.drive(stickDrive)["Vendor"]["data"] = "0x1af4";
    machine.drive(stickDrive)["Model"]["data"] = "";
    // Unmounting makes the stick appear as a whole disk, the entry that takes its name from the
    // product. With no product name left, the kernel name sdb steps in.
    machine.block("sdb1")["org.freedesktop.UDisks2.Filesystem"]["MountPoints"]["data"] = json::array();
    machine.record();
    auto lines = volumeLines(machine.system().volumes());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "sdb sdb \"sdb\" usb erasable"), lines.end())
        << testing::PrintToString(lines);
}

TEST(UDisksDriveSystem, OffersOnlyTheFileSystemsThisMachineCanMake) {
    Machine machine;
    auto& runner = *machine.runner;
    const std::string manager = "/org/freedesktop/UDisks2/Manager";
    // A call that fails for an unknown type counts as "cannot be made" and does not spoil the
    // answers for the other types.
    runner.answer(call(manager, "Manager", "CanFormat", "s apfs"), 1, "Call failed: Unknown file system type apfs");
    // The reply is a pair of a yes or no and the name of the missing tool.
    runner.answer(call(manager, "Manager", "CanFormat", "s hfsplus"), 0,
                  R"json({"type":"(bs)","data":[[false,"mkfs.hfsplus"]]})json");
    runner.answer(call(manager, "Manager", "CanFormat", "s exfat"), 0, R"json({"type":"(bs)","data":[[true,""]]})json");
    runner.answer(call(manager, "Manager", "CanFormat", "s vfat"), 0, R"json({"type":"(bs)","data":[[true,""]]})json");
    auto system = machine.system();
    const std::vector<FormatTarget> made = {FormatTarget::exfat, FormatTarget::fat32};
    EXPECT_EQ(system.formatTargets(), made);
    EXPECT_EQ(system.formatTargets(), made);
    // One question for each of the four types, although formatTargets was called twice; the failed
    // apfs call is not repeated either.
    EXPECT_EQ(runner.callsWith("CanFormat").size(), 4u); // asked once

    // Without an answer nothing is offered, and the service is asked again later.
    Machine down;
    auto quiet = down.system();
    EXPECT_TRUE(quiet.formatTargets().empty());
    EXPECT_TRUE(quiet.formatTargets().empty());
    // Four questions times two calls: a round without a single usable answer is not kept.
    EXPECT_EQ(down.runner->callsWith("CanFormat").size(), 8u);
}

TEST(UDisksDriveSystem, FixtureHomeKeepsOnlyInternalAndTestImages) {
    Machine machine;
    // With fixtureHome set, the image with this label stays in the list and the USB stick is left
    // out.
    machine.block("loop0")["org.freedesktop.UDisks2.Block"]["IdLabel"]["data"] = "Test ZIVURIZEDO";
    machine.record();
    EXPECT_EQ(volumeLines(machine.system(true).volumes()),
              (std::vector<std::string>{"sda1 sda \"sda1\" internal boot",
                                        "loop0 loop0 \"Test ZIVURIZEDO\" diskImage erasable"}));
}

// One attempt that has to be refused. change alters the machine after the listing and volume
// alters the listed entry handed to format; either may be empty and is then skipped.
struct UDisksRefusal {
    const char* name;
    std::function<void(Machine&)> change;
    std::function<void(DriveVolume&)> volume;
    const char* expected;
};

TEST(UDisksDriveSystem, RefusesEveryUnsafeErase) {
    // Some rows point into this string through c_str(), so it has to live as long as the table.
    const std::string changed = "refused: The drive has changed since it was listed. Please refresh.";
    // The lambda copies the pointer, which is enough because only string literals are passed in.
    auto wholeDisk = [](const char* id) { return [=](DriveVolume& volume) { volume.wholeDisk = id; }; };
    // The rows fall into three groups: the drive is of a kind that must not be erased, it is no
    // longer the one that was listed, or the identifier is not a plain whole disk name. Such names
    // must be refused as they end up in object paths and command arguments.
    const UDisksRefusal rows[] = {
        {"boot physical disk", {}, wholeDisk("sda"), "refused: This is the startup disk."},
        {"root on no disk",
         [](Machine& m) { m.root.writeFile("mountinfo", "23 1 0:31 / / rw - overlay overlay rw\n"); },
         {},
         "refused: The startup disk could not be determined."},
        {"internal whole disk",
         [](Machine& m) {
             m.drive(stickDrive)["Removable"]["data"] = false;
             m.drive(stickDrive)["ConnectionBus"]["data"] = "";
         },
         {},
         "refused: This is an internal disk."},
        {"system hint on the whole disk",
         [](Machine& m) { m.block("sdb")["org.freedesktop.UDisks2.Block"]["HintSystem"]["data"] = true; },
         {},
         "refused: This is an internal disk."},
        {"not a whole disk",
         [](Machine& m) {
             // A device with the Partition interface is no whole disk, whatever its name looks
             // like.
             m.block("sdb")["org.freedesktop.UDisks2.Partition"] = {{"Table", {{"type", "o"}, {"data", "/"}}}};
         },
         {},
         "refused: The device sdb does not match."},
        {"disk gone",
         [](Machine& m) { m.objects["data"][0].erase(blockPath + "sdb"); },
         {},
         "refused: The device sdb does not match."},
        {"other media name", [](Machine& m) { m.drive(stickDrive)["Model"]["data"] = "Extreme"; }, {}, changed.c_str()},
        {"same media, other size",
         [](Machine& m) { m.block("sdb")["org.freedesktop.UDisks2.Block"]["Size"]["data"] = 64023257088ull; },
         {},
         changed.c_str()},
        {"same media, other serial",
         [](Machine& m) {
             // Model and size stay the same, so only the identifiers reveal that another stick of
             // the same kind was plugged in.
             m.drive(stickDrive)["Serial"]["data"] = "4C5300012";
             m.drive(stickDrive)["Id"]["data"] = "SanDisk-Ultra-4C5300012";
         },
         {},
         changed.c_str()},
        {"chosen volume gone",
         [](Machine& m) { m.block("sdb1")["org.freedesktop.UDisks2.Block"]["IdLabel"]["data"] = "OTHER"; },
         {},
         changed.c_str()},
        {"image check fails",
         [](Machine& m) {
             // A failed image check stops the erase too, so an unknown answer counts as a refusal
             // and not as a go-ahead.
             m.block("loop0")["org.freedesktop.UDisks2.Loop"]["BackingFile"]["data"] = json::array({97, 0});
         },
         {},
         "refused: The drive could not be checked safely."},
        {"stick mounted at /boot after the listing", [](Machine& m) { mountStickAt(m, "/boot"); }, {},
         "refused: This drive holds a part of the running system."},
        {"swap turned on after the listing",
         [](Machine& m) {
             // The listing saw no swap, so this passes only if the swap table is read again for
             // the erase.
             m.root.writeFile("swaps", "Filename\tType\tSize\tUsed\tPriority\n/dev/sdb2 partition 1048572 0 -2\n");
         },
         {},
         "refused: This drive holds a part of the running system."},
        {"no volumes left",
         [](Machine& m) { m.block("sdb1")["org.freedesktop.UDisks2.Block"]["HintIgnore"]["data"] = true; },
         {},
         "refused: This drive cannot be formatted."},
        {"partition identifier", {}, wholeDisk("sdb1"), "refused: Unexpected device sdb1."},
        {"empty identifier", {}, wholeDisk(""), "refused: Unexpected device ."},
        {"leading dash", {}, wholeDisk("-sdb"), "refused: Unexpected device -sdb."},
        {"non-ASCII digit", {}, wholeDisk("sd\u0664"), "refused: Unexpected device sd\u0664."},
        {"line break", {}, wholeDisk("sdb\n"), "refused: Unexpected device sdb\n."},
        {"path", {}, wholeDisk("../sdb"), "refused: Unexpected device ../sdb."},
    };
    for (const auto& row : rows) {
        Machine machine;
        auto system = machine.system();
        // Listed before the change is applied, which puts the change in the gap between the
        // listing and the erase.
        DriveVolume volume = stick(system);
        // Makes sure the refusal comes from the row and not from the starting state.
        ASSERT_TRUE(volume.canFormat) << row.name;
        if (row.change) {
            row.change(machine);
            machine.record();
        }
        if (row.volume) row.volume(volume);
        std::string outcome = "no error";
        try {
            system.format(volume, FormatTarget::exfat, "New", std::nullopt, {});
        } catch (const DriveError& error) {
            outcome = test::describe(error);
        }
        EXPECT_EQ(outcome, row.expected) << row.name;
        // Also rules out a CanFormat question, whose name contains the same text, so the checks on
        // the drive have to come first.
        EXPECT_TRUE(machine.runner->callsWith("Format").empty()) << row.name;
        EXPECT_TRUE(machine.runner->callsWith("Unmount").empty()) << row.name;
    }
}

TEST(UDisksDriveSystem, ErasesThroughTheBus) {
    Machine machine;
    auto system = machine.system();
    DriveVolume volume = stick(system);
    auto& runner = *machine.runner;
    runner.answer(call("/org/freedesktop/UDisks2/Manager", "Manager", "CanFormat", "s exfat"), 0,
                  R"json({"type":"(bs)","data":[[true,""]]})json");
    runner.answer(call(blockPath + "sdb1", "Filesystem", "Unmount", "a{sv} 0", true), 0, "");
    // No scheme is passed to format, so the table type follows from the default for exFAT, which
    // is MBR, called dos by UDisks2.
    runner.answer(call(blockPath + "sdb", "Block", "Format", "sa{sv} dos 0", true), 0, "");
    // The name of the partition is an empty argument and shows as two blanks in the joined command
    // line. The label " -my/stick: " loses its outer blanks, and the slash and the colon become
    // dashes, which gives "-my-stick-".
    const std::string create = call(blockPath + "sdb", "PartitionTable", "CreatePartitionAndFormat",
                                    "ttssa{sv}sa{sv} 0 0 0x07  0 exfat 1 label s -my-stick-", true);
    runner.answer(create, 0, R"json({"type":"o","data":["/org/freedesktop/UDisks2/block_devices/sdb1"]})json");
    runner.answer(call(blockPath + "sdb1", "Filesystem", "Mount", "a{sv} 0"), 0,
                  R"json({"type":"s","data":["/media/user/STICK"]})json");
    std::vector<FormatProgress> reports;
    DriveVolume made = system.format(volume, FormatTarget::exfat, " -my/stick: ", std::nullopt,
                                     [&](const FormatProgress& report) { reports.push_back(report); });
    // The identifier matches the object path that the creating call returned.
    EXPECT_EQ(made.id, "sdb1");
    auto acts = runner.callsWith("org.freedesktop.UDisks2.");
    std::erase_if(acts, [](const std::string& c) { return c.find("GetManagedObjects") != std::string::npos; });
    // The order matters: asking whether the file system can be made comes before anything is
    // touched, and the volume has to be unmounted before the disk gets its new table. Partitioning
    // and mounting follow.
    ASSERT_EQ(acts.size(), 5u);
    EXPECT_NE(acts[0].find("CanFormat"), std::string::npos);
    EXPECT_NE(acts[1].find("Unmount"), std::string::npos);
    // The text with Block in front keeps the CanFormat call from matching.
    EXPECT_NE(acts[2].find("Block Format"), std::string::npos);
    EXPECT_EQ(acts[3], create);
    // The search is case-sensitive, so an Unmount call would not pass here.
    EXPECT_NE(acts[4].find("Mount"), std::string::npos);
    // The first report is left open; the erase itself starts with the second one, at zero.
    ASSERT_GE(reports.size(), 3u);
    EXPECT_EQ(reports[1].message, "Started erase on sdb");
    EXPECT_EQ(reports[1].fraction, 0.0);
    EXPECT_EQ(reports.back().message, "Finished");
}

// The bus answers the listing and the re-check as recorded, then, for the answer the erase acts
// on, describes another device under the kernel name "sdb".
TEST(UDisksDriveSystem, TheEraseActsOnlyOnTheDriveTheRecheckConfirmed) {
    const std::string changed = "refused: The drive has changed since it was listed. Please refresh.";
    const std::string internalDrive = "/org/freedesktop/UDisks2/drives/Samsung_SSD_970_S1";
    struct Case {
        const char* name;
        std::function<void(Machine&)> change;
    } cases[] = {
        {"another stick of the same model",
         [](Machine& m) {
             m.drive(stickDrive)["Serial"]["data"] = "4C5300012";
             m.drive(stickDrive)["Id"]["data"] = "SanDisk-Ultra-4C5300012";
         }},
        {"the name now belongs to the internal disk",
         [&](Machine& m) { m.block("sdb")["org.freedesktop.UDisks2.Block"]["Drive"]["data"] = internalDrive; }},
        {"another size", [](Machine& m) { m.block("sdb")["org.freedesktop.UDisks2.Block"]["Size"]["data"] = 1000; }},
        {"another media name", [](Machine& m) { m.drive(stickDrive)["Model"]["data"] = "Ultra Fit"; }},
        {"another object",
         [](Machine& m) {
             auto& all = m.objects["data"][0];
             // The same device appears under another object path. The kernel name and the drive
             // still fit, so only the path shows that this is not the object confirmed before.
             all[blockPath + "sdb_2"] = all[blockPath + "sdb"];
             all.erase(blockPath + "sdb");
         }},
        {"the disk is gone", [](Machine& m) { m.objects["data"][0].erase(blockPath + "sdb"); }},
    };
    for (const auto& c : cases) {
        Machine machine;
        auto system = machine.system();
        DriveVolume volume = stick(system);
        auto& runner = *machine.runner;
        // The recorded answer serves the listing above and the re-check's first question; the
        // re-check's listing takes the next, the erase the changed one.
        runner.then(managedObjects, 0, machine.objects.dump());
        c.change(machine);
        // Queued with then, because record() would replace the sequence. The queue is now
        // unchanged, unchanged, changed, and the changed answer repeats from there on.
        runner.then(managedObjects, 0, machine.objects.dump());
        runner.answer(call("/org/freedesktop/UDisks2/Manager", "Manager", "CanFormat", "s exfat"), 0,
                      R"json({"type":"(bs)","data":[[true,""]]})json");
        // The acts would succeed if they were tried, so a wrong erase shows up in the outcome and
        // in the calls instead of being stopped by a missing answer. Both object paths are covered
        // for the case with sdb_2.
        for (const char* path : {"sdb", "sdb_2"}) {
            runner.answer(call(blockPath + path, "Block", "Format", "sa{sv} dos 0", true), 0, "");
            runner.answer(call(blockPath + path + "1", "Filesystem", "Unmount", "a{sv} 0", true), 0, "");
        }
        std::string outcome = "no error";
        try {
            system.format(volume, FormatTarget::exfat, "New", std::nullopt, {});
        } catch (const DriveError& error) {
            outcome = test::describe(error);
        }
        EXPECT_EQ(outcome, changed) << c.name;
        // One question for the listing, two for the re-check and one for the erase. Another number
        // would mean that the changed answer reached a different step than this test is about.
        EXPECT_EQ(runner.callsWith("GetManagedObjects").size(), 4u) << c.name;
        EXPECT_TRUE(runner.callsWith("Unmount").empty()) << c.name;
        // CanFormat may have been asked by now, so the search names the interface as well.
        EXPECT_TRUE(runner.callsWith("Block Format").empty()) << c.name;
        EXPECT_TRUE(runner.callsWith("CreatePartitionAndFormat").empty()) << c.name;
    }
}

// The first case is refused before anything is touched; the second fails at the service after the
// unmount, and the partition must then not be created.
TEST(UDisksDriveSystem, EraseRefusalsAndFailuresOfTheService) {
    struct Case {
        const char* name;
        FormatTarget target;
        std::string canFormat;
        int formatStatus;
        const char* expected;
    } cases[] = {
        {"file system not made here", FormatTarget::apfs, R"json({"type":"(bs)","data":[[false,"mkfs.apfs"]]})json", 0,
         "refused: APFS volumes cannot be made on this system (mkfs.apfs is missing)."},
        {"polkit says no", FormatTarget::fat32, R"json({"type":"(bs)","data":[[true,""]]})json", 1,
         "commandFailed: Call failed: Not authorized to perform operation."},
    };
    for (const auto& c : cases) {
        Machine machine;
        auto system = machine.system();
        DriveVolume volume = stick(system);
        auto& runner = *machine.runner;
        // UDisks2 knows FAT32 under the type name vfat, while the tests name the target fat32.
        std::string type = c.target == FormatTarget::apfs ? "apfs" : "vfat";
        runner.answer(call("/org/freedesktop/UDisks2/Manager", "Manager", "CanFormat", "s " + type), 0, c.canFormat);
        runner.answer(call(blockPath + "sdb1", "Filesystem", "Unmount", "a{sv} 0", true), 0, "");
        // On a failed status this text becomes the message of the commandFailed error word for
        // word.
        runner.answer(call(blockPath + "sdb", "Block", "Format", "sa{sv} dos 0", true), c.formatStatus,
                      "Call failed: Not authorized to perform operation.");
        std::string outcome = "no error";
        try {
            system.format(volume, c.target, "x", std::nullopt, {});
        } catch (const DriveError& error) {
            outcome = test::describe(error);
        }
        EXPECT_EQ(outcome, c.expected) << c.name;
        EXPECT_TRUE(runner.callsWith("CreatePartitionAndFormat").empty()) << c.name;
        // A missing tool has to be noticed before the unmount, so the stick stays usable after the
        // refusal.
        if (c.target == FormatTarget::apfs) {
            EXPECT_TRUE(runner.callsWith("Unmount").empty());
        }
    }
}

// A stick is unmounted and its drive powered off, whereas an image is unmounted and its loop
// device deleted. These calls use the normal time limit, unlike the unmount of an erase.
TEST(UDisksDriveSystem, EjectsTheWholeDrive) {
    Machine machine;
    auto system = machine.system();
    auto volumes = system.volumes();
    auto& runner = *machine.runner;
    runner.answer(call(blockPath + "sdb1", "Filesystem", "Unmount", "a{sv} 0"), 0, "");
    runner.answer(call(stickDrive, "Drive", "PowerOff", "a{sv} 0"), 0, "");
    runner.answer(call(blockPath + "loop0", "Filesystem", "Unmount", "a{sv} 0"), 0, "");
    runner.answer(call(blockPath + "loop0", "Loop", "Delete", "a{sv} 0"), 0, "");
    for (const auto& volume : volumes) {
        // The startup disk must throw, and the check further down that no command names sda1 shows
        // that nothing was sent for it.
        if (volume.id == "sda1") {
            EXPECT_THROW(system.eject(volume), DriveError);
            continue;
        }
        system.eject(volume);
    }
    // These arguments end each of the four acts, two for the stick and two for the image, but not
    // the question for the listing.
    auto acts = runner.callsWith("a{sv} 0");
    EXPECT_EQ(acts.size(), 4u);
    EXPECT_TRUE(runner.callsWith("sda1").empty());
    // The last entry is the stick. Naming a partition as its whole disk must be refused, just as
    // format refuses it.
    DriveVolume odd = volumes.back();
    odd.wholeDisk = "sdb1";
    try {
        system.eject(odd);
        FAIL() << "no error";
    } catch (const DriveError& error) {
        EXPECT_EQ(test::describe(error), "refused: Unexpected device sdb1.");
    }
}

} // namespace
} // namespace daziru::drives
