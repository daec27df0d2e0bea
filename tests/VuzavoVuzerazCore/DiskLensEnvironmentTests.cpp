/*
 * Checks which volumes Disk Lens offers and which file operations it gets, depending on the home
 * it finds. LensEnvironment::make takes no arguments, so a test first creates a FixtureHome or
 * LiveHome, writes its files and then calls it. A fixture home lists folders described by a facts
 * file, a fixture home with the Linux layout lists a sample PC's mounts, and a live home lists the
 * machine's mount table. The rules for mounts are also tested directly through liveVolumes, with
 * functions passed in for capacity, label and device number.
 */
#include "DaziruPlatform/PinnedFolder.h"
#include "DaziruPlatform/Volumes.h"
#include "VuzavoVuzeraz/DiskLens/DiskLensEnvironment.h"
#include "VuzavoVuzeraz/Drives/PreviewDrivesService.h"
#include "tests/VuzavoVuzerazCore/FixtureHome.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <gtest/gtest.h>

using namespace vuzavo;
using namespace vuzavo::test;
namespace fs = std::filesystem;
using Kind = LensVolume::Kind;
using daziru::platform::MountEntry;
using daziru::platform::VolumeCapacity;

namespace {

// Keeps the listing order, so comparing the result checks the sorting as well.
std::vector<std::string> names(const std::vector<LensVolume>& volumes) {
    std::vector<std::string> list;
    for (const auto& volume : volumes) list.push_back(volume.name);
    return list;
}

} // namespace

TEST(LensEnvironment, FixtureVolumesFollowTheFactsFile) {
    FixtureHome home;
    // The odd entries are there on purpose: a kind on the home, "Startup" with a capital letter
    // and an unknown key "other". None of them makes the file malformed, as the capacities read
    // below show.
    home.writeFile(".daziru-fixture/lens.json", R"({
        "home": {"kind": "startup", "total": 1000, "free": 400},
        "volumes": {"Disk2": {"kind": "startup", "total": 50}, "Disk1": {"kind": "startup"},
                    "beta": {"total": 9, "free": 3}, "Shout": {"kind": "Startup"}},
        "cloudOnly": ["Documents/Cloud"], "unreadable": ["Private"], "other": [1, 2]})");
    // Six folders and one plain file, less the hidden one, leave six entries. With the home in
    // front that makes the seven volumes expected below.
    for (auto name : {"beta", "Alpha", "Disk1", "Disk2", "Shout", ".hidden"})
        home.makeDir(std::string(".daziru-fixture/volumes/") + name);
    home.writeFile(".daziru-fixture/volumes/plain.txt"); // a plain file counts like a folder

    auto environment = LensEnvironment::make();
    ASSERT_TRUE(environment.facts);
    EXPECT_EQ(environment.home, home.str());
    // The cast checks the concrete type behind the interface: a fixture home must get the
    // operations that stay inside the fixture.
    EXPECT_NE(dynamic_cast<LensFixtureOperations*>(environment.operations.get()), nullptr);
    // Paths in the facts are relative to the home and are joined to it here.
    EXPECT_EQ(environment.cloudOnlyPaths, std::set<std::string>{home.str() + "/Documents/Cloud"});
    EXPECT_EQ(environment.unreadablePaths, std::set<std::string>{home.str() + "/Private"});
    EXPECT_EQ(environment.excludedPaths, std::set<std::string>{home.str() + "/.daziru-fixture"});

    auto volumes = environment.volumes();
    ASSERT_EQ(volumes.size(), 7u);
    // The home's "kind" is not used; the startup folders keep listing order, so only their set is fixed.
    EXPECT_EQ(volumes[0], (LensVolume{Kind::home, home.path().filename().string(), home.str(), 1000, 400}));
    std::set<std::string> startup{volumes[1].name, volumes[2].name};
    EXPECT_EQ(startup, (std::set<std::string>{"Disk1", "Disk2"}));
    EXPECT_EQ(volumes[1].kind, Kind::startup);
    EXPECT_EQ(volumes[2].kind, Kind::startup);
    auto all = names(volumes);
    // External volumes are sorted without regard to case. Sorted by bytes, "Shout" would come
    // before "beta".
    EXPECT_EQ(std::vector<std::string>(all.begin() + 3, all.end()),
              (std::vector<std::string>{"Alpha", "beta", "plain.txt", "Shout"}));
    auto beta = volumes[4];
    EXPECT_EQ(beta, (LensVolume{Kind::external, "beta", home.str() + "/.daziru-fixture/volumes/beta", 9, 3}));
    EXPECT_EQ(volumes[6].kind, Kind::external); // "Startup" is not "startup"
    // "Alpha" has no entry in the facts, so it is listed as external and without a capacity.
    EXPECT_FALSE(volumes[3].total);
}

TEST(LensEnvironment, AnyMalformedFactMakesEveryFactAbsent) {
    const std::pair<const char*, const char*> cases[] = {
        {"a string total", R"({"home": {"total": 5}, "volumes": {"A": {"total": "5"}}})"},
        {"a fractional free", R"({"home": {"free": 1.5}})"},
        {"a number in a path list", R"({"cloudOnly": ["a", 2], "home": {"total": 5}})"},
        {"an integer beyond 64 bits", R"({"home": {"total": 18446744073709551615}})"},
        {"a list", "[]"},
        {"not JSON", "{home"},
    };
    // One wrong value drops the whole file, including the valid total of 5 next to it, so facts
    // are not half applied. 18446744073709551615 is 2^64 - 1, while a signed 64-bit integer ends
    // at 2^63 - 1.
    for (auto [label, json] : cases) EXPECT_EQ(LensFixtureFacts::decode(json), LensFixtureFacts{}) << label;

    // A null counts as an absent value and not as a wrong type, so the free figure beside it
    // survives.
    auto nulls = LensFixtureFacts::decode(R"({"home": {"total": null, "free": 7}, "volumes": null})");
    ASSERT_TRUE(nulls.home);
    EXPECT_EQ(nulls.home->free, 7);
    EXPECT_FALSE(nulls.home->total);
    EXPECT_FALSE(nulls.volumes);

    // Without a facts file the fixture folders are still offered, without capacities.
    FixtureHome home;
    home.makeDir(".daziru-fixture/volumes/Stick");
    auto environment = LensEnvironment::make();
    ASSERT_TRUE(environment.facts);
    // Facts are present but empty. That they are set marks the fixture way of listing, not that a
    // file was found, so callers must not take it for proof of a file.
    EXPECT_EQ(*environment.facts, LensFixtureFacts{});
    EXPECT_EQ(
        environment.volumes(),
        (std::vector<LensVolume>{{Kind::home, home.path().filename().string(), home.str(), {}, {}},
                                 {Kind::external, "Stick", home.str() + "/.daziru-fixture/volumes/Stick", {}, {}}}));
}

TEST(LensEnvironment, LiveListIsHomeStartupThenExternalByName) {
    LiveHome home;
    auto environment = LensEnvironment::make();
    EXPECT_FALSE(environment.facts);
    EXPECT_TRUE(environment.excludedPaths.empty());
    // A live home gets the operations that work on the real system, the counterpart of the cast in
    // the first test.
    EXPECT_NE(dynamic_cast<daziru::clutter::SystemClutterFileOperations*>(environment.operations.get()), nullptr);

    std::vector<MountEntry> mounts = {{"/", "ext4", "/dev/sda1"},
                                      {"/media/ann/beta", "vfat", "/dev/sdb1"},
                                      {"/media/ann/stick", "exfat", "/dev/sdc1"},
                                      {"/mnt/unreadable", "ext4", "/dev/sdd1"}};
    // Makes the figures from the length of the path, so a capacity asked for the wrong path would
    // show. "/home/ann" has 9 characters and gives 900 and 9.
    auto capacity = [](const std::string& path) -> std::optional<VolumeCapacity> {
        if (path == "/mnt/unreadable") return std::nullopt;
        return VolumeCapacity{static_cast<std::int64_t>(path.size()) * 100, static_cast<std::int64_t>(path.size())};
    };
    // Only one device has a label. The other external volumes fall back to the last part of their
    // mount point, such as "beta".
    auto label = [](const std::string& source) -> std::optional<std::string> {
        if (source == "/dev/sdc1") return "Alpha";
        return std::nullopt;
    };
    auto volumes = LensEnvironment::liveVolumes("/home/ann", mounts, capacity, label);
    // The stick is mounted after beta but comes before it, because the sorting uses its label
    // "Alpha". The volume whose capacity cannot be read stays in the list without figures.
    EXPECT_EQ(volumes, (std::vector<LensVolume>{{Kind::home, "ann", "/home/ann", 900, 9},
                                                {Kind::startup, "/", "/", 100, 1},
                                                {Kind::external, "Alpha", "/media/ann/stick", 1600, 16},
                                                {Kind::external, "beta", "/media/ann/beta", 1500, 15},
                                                {Kind::external, "unreadable", "/mnt/unreadable", {}, {}}}));

    auto labelled =
        LensEnvironment::liveVolumes("/home/ann", {{"/", "ext4", "/dev/sda1"}}, capacity,
                                     [](const std::string&) { return std::optional<std::string>("System"); });
    // The root's name also comes from its label, and "/" is used when there is none.
    EXPECT_EQ(labelled[1].name, "System");
}

// Reads this machine's mount table.
TEST(LensEnvironmentLive, TheMachinesTableBeginsWithTheHome) {
    LiveHome home;
    auto environment = LensEnvironment::make();
    EXPECT_TRUE(environment.mounts.ofMachine);
    // The real table begins with the home, "/" next, whether or not the home lies on it.
    auto real = environment.volumes();
    ASSERT_GE(real.size(), 2u);
    EXPECT_EQ(real[0].kind, Kind::home);
    EXPECT_EQ(real[0].url, home.str());
    EXPECT_TRUE(real[0].total);
    EXPECT_EQ(real[1].url, "/");
    EXPECT_EQ(real[1].kind, Kind::startup);
    // The root has its own place after the home and must not turn up a second time among the
    // external volumes.
    EXPECT_EQ(std::count_if(real.begin(), real.end(), [](const LensVolume& v) { return v.url == "/"; }), 1);
}

// A home in the Linux layout is listed the live way over a sample PC's mounts, so the list does
// not depend on the machine the test runs on: pseudo, EFI and snap mounts left out, labels as
// names, the sample's capacities.
TEST(LensEnvironment, ALinuxLayoutHomeListsTheSamplePCsVolumes) {
    FixtureHome home;
    // This one file switches the fixture home from the facts way of listing to the mounts way. It
    // has to be written before make() is called.
    home.writeFile(".daziru-fixture/layout", "linux");
    home.makeDir(".daziru-fixture/volumes/Stick"); // a macOS-layout stand-in, not read here
    auto environment = LensEnvironment::make();
    EXPECT_FALSE(environment.facts);
    EXPECT_FALSE(environment.mounts.ofMachine);
    auto volumes = environment.volumes();
    // Again sorted without regard to case, so "data" stands between "Backup" and "EOS_DIGITAL".
    // The "STICK" at the end is the sample's volume and not the folder "Stick" made above.
    EXPECT_EQ(names(volumes), (std::vector<std::string>{home.path().filename().string(), "/", "Backup", "data",
                                                        "EOS_DIGITAL", "scratch", "STICK"}));
    ASSERT_EQ(volumes.size(), 7u);
    EXPECT_EQ(volumes[0].url, home.str());
    EXPECT_EQ(volumes[0].kind, Kind::home);
    EXPECT_TRUE(volumes[0].total);
    EXPECT_EQ(volumes[1].kind, Kind::startup);
    EXPECT_EQ(volumes[6], (LensVolume{Kind::external, "STICK", "/media/user/STICK", 64'000'000'000, 51'000'000'000}));
    EXPECT_EQ(environment.volumes(), volumes) << "read again, the same list";
}

// Disk Lens and Drives show one sample PC: each of Drives' volumes is mounted in Disk Lens'
// table with its file system, label and figures, and Disk Lens lists no other.
TEST(LensEnvironment, TheSamplePCHasTheDrivesSamplesVolumes) {
    const auto mounts = LensEnvironment::Mounts::sample("/home/user");
    const auto volumes = daziru::platform::userVolumes(mounts.table());
    const auto& drives = vuzavo::PreviewDrivesService::samples(vuzavo::DriveSampleSet::linuxPC);
    // The loop below finds a mount for each drive. It takes the equal count as well to rule out a
    // volume that Drives does not show.
    EXPECT_EQ(volumes.size(), drives.size());
    for (const auto& drive : drives) {
        const auto mount = std::find_if(volumes.begin(), volumes.end(),
                                        [&](const auto& entry) { return entry.source == "/dev/" + drive.id; });
        // Stops the test here, because the lines below dereference the iterator.
        ASSERT_NE(mount, volumes.end()) << drive.id;
        EXPECT_EQ(mount->fileSystemType, drive.fileSystemName) << drive.id;
        EXPECT_EQ(mounts.label(mount->source).value_or(drive.id), drive.name) << "unlabelled, Drives names the device";
        const auto capacity = mounts.capacity(mount->mountPoint);
        ASSERT_TRUE(capacity) << drive.id;
        EXPECT_EQ(capacity->total, drive.capacity) << drive.id;
        EXPECT_EQ(capacity->available, drive.free) << drive.id;
    }
}

// One file system is one entry, found by its device, but for the root file system: with the home
// on it, both are offered (the home is one place on it); a volume mounted where it holds the home
// and a second mount of a device add nothing.
TEST(LensEnvironment, LiveListHasOneEntryPerFileSystem) {
    std::vector<MountEntry> mounts = {{"/", "ext4", "/dev/sda2"},
                                      {"/home", "ext4", "/dev/sda3"},
                                      {"/media/ann/stick", "vfat", "/dev/sdb1"},
                                      {"/srv/stick-again", "vfat", "/dev/sdb1"},
                                      {"/mnt/unknown", "nfs", "server:/x"}};
    auto capacity = [](const std::string&) -> std::optional<VolumeCapacity> { return VolumeCapacity{1000, 10}; };
    auto label = [](const std::string&) -> std::optional<std::string> { return std::nullopt; };
    struct Case {
        const char* name;
        // Maps a path to the number of the device it lies on. A path left out has no known device.
        std::map<std::string, std::uint64_t> devices;
        std::vector<std::string> urls;
    };
    // In the first two cases "/srv/stick-again" has no device number, so it is listed although its
    // source is the same /dev/sdb1. In the third it gets 5, like "/media/ann/stick", and the later
    // mount drops out. The number decides, not the source, and an entry without one, such as
    // "/mnt/unknown", is kept.
    const Case cases[] = {
        {"home on the root file system",
         {{"/home/ann", 2}, {"/", 2}, {"/home", 2}, {"/media/ann/stick", 5}},
         {"/home/ann", "/", "/media/ann/stick", "/srv/stick-again", "/mnt/unknown"}},
        {"home on a partition of its own",
         {{"/home/ann", 3}, {"/", 2}, {"/home", 3}, {"/media/ann/stick", 5}},
         {"/home/ann", "/", "/media/ann/stick", "/srv/stick-again", "/mnt/unknown"}},
        {"a device mounted twice",
         {{"/home/ann", 3}, {"/", 2}, {"/home", 3}, {"/media/ann/stick", 5}, {"/srv/stick-again", 5}},
         {"/home/ann", "/", "/media/ann/stick", "/mnt/unknown"}},
    };
    for (const auto& c : cases) {
        // Answers from the map of the current case. The lookup uses find, and an unknown path
        // gives no value instead of 0, since a shared 0 would make unrelated mounts look like one
        // device.
        auto device = [&c](const std::string& path) -> std::optional<std::uint64_t> {
            auto found = c.devices.find(path);
            if (found == c.devices.end()) return std::nullopt;
            return found->second;
        };
        std::vector<std::string> urls;
        for (const auto& volume : LensEnvironment::liveVolumes("/home/ann", mounts, capacity, label, device))
            urls.push_back(volume.url);
        EXPECT_EQ(urls, c.urls) << c.name;
    }
}

TEST(LensEnvironment, FixtureOperationsMoveIntoTheFixtureTrash) {
    FixtureHome home;
    home.writeFile("a/Folder/x.txt", "x");
    home.writeFile("b/Folder/y.txt", "y");
    fs::create_symlink(home / "missing", home / "dangling");
    auto environment = LensEnvironment::make();
    auto& operations = *environment.operations;

    // The link itself counts as an item, even though its target is missing, so a dangling link can
    // still be moved to the trash.
    EXPECT_TRUE(operations.itemExists((home / "dangling").string()));
    EXPECT_FALSE(operations.itemExists((home / "missing").string()));

    // moveToTrash takes a pinned item and not a path, so each call below first pins what it is
    // about to move.
    auto pin = [](const std::string& path) {
        auto item = daziru::platform::pinPath(path);
        return std::move(item.value());
    };
    // The trailing slash is on purpose: the name in the trash must still be "Folder" and not
    // empty.
    auto first = operations.moveToTrash(pin(home.str() + "/a/Folder/"));
    ASSERT_TRUE(first);
    // Two dereferences: the first opens the result of the call, the second the value inside it
    // that holds the new path.
    EXPECT_EQ(**first, home.str() + "/.Trash/Folder");
    // Pinned before the next line moves the same folder away. Pinning it afterwards would find
    // nothing there, and the last check would not test a stale pin.
    auto third = pin(home.str() + "/b/Folder");
    auto second = operations.moveToTrash(pin(home.str() + "/b/Folder"));
    ASSERT_TRUE(second);
    // The name is taken by the first folder, so the second gets a number. Its y.txt, checked next,
    // shows that it moved as a folder of its own and was not merged into the first.
    EXPECT_EQ(**second, home.str() + "/.Trash/Folder 2");
    EXPECT_TRUE(fs::exists(home / ".Trash/Folder 2/y.txt"));
    EXPECT_FALSE(operations.moveToTrash(third)) << "what was pinned is gone";
}
