#include "DaziruPlatform/Volumes.h"
#include "tests/Support/TempDir.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <thread>

using namespace daziru::platform;

namespace {

// A container's view, a desktop's removable drives, and lines the parser must survive.
constexpr std::string_view sample =
    "21 1 0:20 / / rw,relatime - overlay overlay rw,lowerdir=/a,upperdir=/b\n"
    "22 21 0:21 / /proc rw,nosuid - proc proc rw\n"
    "23 21 0:22 / /sys ro - sysfs sysfs ro\n"
    "24 21 0:23 / /dev/shm rw shared:4 - tmpfs shm rw\n"
    "30 21 8:17 / /media/ann/My\\040Disk rw,nosuid shared:9 master:2 - vfat /dev/sdb1 rw,uid=1000\n"
    "31 21 8:33 / /run/media/ann/Back\\134up rw - exfat /dev/sdc1 rw\n"
    "32 21 8:49 / /mnt/data rw - ext4 /dev/sdd1 rw\n"
    "33 21 0:40 / /mnt/data rw - ext4 /dev/sde1 rw\n" // mounted over the previous one
    "34 21 0:41 / /mnt/ram rw - tmpfs tmpfs rw\n"
    "35 21 8:2 / /home rw - ext4 /dev/sda2 rw\n"
    "36 21 8:3 / /media rw - ext4 /dev/sda3 rw\n" // the folder itself, not a drive under it
    "garbage without fields\n"
    "40 21 8:4 / /mnt/broken rw no-separator ext4 /dev/sdf1 rw\n"
    "41 21 8:5 / /mnt/short rw - ext4\n"
    "42 21 8:6 / /mnt/tab\\011and\\012line rw - btrfs /dev/sdg1 rw";

} // namespace

TEST(Volumes, ParsesMountInfoLinesAndSkipsBrokenOnes) {
    auto entries = parseMountInfo(sample);
    ASSERT_EQ(entries.size(), 12u);
    EXPECT_EQ(entries[0], (MountEntry{"/", "overlay", "overlay"}));
    EXPECT_EQ(entries[4], (MountEntry{"/media/ann/My Disk", "vfat", "/dev/sdb1"}));
    EXPECT_EQ(entries[5].mountPoint, "/run/media/ann/Back\\up");
    EXPECT_EQ(entries[11].mountPoint, "/mnt/tab\tand\nline");
    EXPECT_TRUE(parseMountInfo("").empty());
}

// Whether a path is a mount point and lies on a read-only file system, as the table says: the
// mount's own options or its file system's make it read-only, the deepest mount decides, and a
// later mount at one place hides the earlier one.
TEST(Volumes, MountStatesSayWhereAPathIsMountedAndWhetherItIsReadOnly) {
    const std::string table = std::string(sample) + "\n50 21 8:7 / /srv/cache ro,relatime - ext4 /dev/sdh1 ro\n"
                                                    "51 50 8:8 / /srv/cache/inner rw - ext4 /dev/sdh2 rw\n"
                                                    "52 21 8:9 / /srv/image rw - iso9660 /dev/sr0 ro\n";
    const auto mounts = parseMountStates(table);
    ASSERT_EQ(mounts.size(), 15u);
    EXPECT_EQ(mounts[2], (MountState{"/sys", true}));
    EXPECT_EQ(mounts[4], (MountState{"/media/ann/My Disk", false}));
    struct Case {
        const char* path;
        PathMount expected;
    };
    const Case cases[] = {
        {"/srv/cache", {true, true}},
        {"/srv/cache/app/blob", {false, true}},
        {"/srv/cache/inner", {true, false}},
        {"/srv/cache/inner/x", {false, false}},
        {"/srv/cache-other", {false, false}},
        {"/srv/image/a", {false, true}},
        {"/sys/kernel", {false, true}},
        {"/mnt/data/file", {false, false}},
        {"/", {true, false}},
        {"/home/ann/.cache", {false, false}},
    };
    for (const Case& c : cases) EXPECT_EQ(mountOf(c.path, mounts), c.expected) << c.path;
    EXPECT_EQ(mountOf("/anything", {}), PathMount{});
}

// Tests put a mount table of their own in place of the machine's.
TEST(Volumes, TheCurrentMountTableCanBeAFixture) {
    setMountInfoForTesting("1 0 8:1 / / rw - ext4 /dev/sda1 rw\n2 1 8:2 / /fixture ro - ext4 /dev/sdb1 ro\n");
    EXPECT_EQ(*currentMountStates(), (std::vector<MountState>{{"/", false}, {"/fixture", true}}));
    setMountInfoForTesting(std::nullopt);
}

// A held table is read once, at the first look, and answers every later look on its thread: the
// newest one held answers, the table is read afresh once none is, and another thread reads its own.
TEST(Volumes, AHeldMountTableIsReadOnceForItsThread) {
    const std::string first = "1 0 8:1 / / rw - ext4 /dev/sda1 rw\n";
    const std::string second = "1 0 8:1 / / ro - ext4 /dev/sda1 ro\n";
    const std::vector<MountState> writable{{"/", false}}, readOnly{{"/", true}};
    setMountInfoForTesting(first);
    {
        const HeldMountTable held;
        const auto before = mountTableReadsForTesting();
        EXPECT_EQ(*currentMountStates(), writable);
        setMountInfoForTesting(second);
        EXPECT_EQ(*currentMountStates(), writable) << "the held table, not the text set since";
        EXPECT_EQ(mountTableReadsForTesting() - before, 1);
        std::vector<MountState> elsewhere;
        std::thread([&] { elsewhere = *currentMountStates(); }).join();
        EXPECT_EQ(elsewhere, readOnly) << "another thread holds nothing";
        {
            const HeldMountTable inner;
            EXPECT_EQ(*currentMountStates(), readOnly);
        }
        EXPECT_EQ(*currentMountStates(), writable);
    }
    EXPECT_EQ(*currentMountStates(), readOnly);
    setMountInfoForTesting(std::nullopt);
}

// Every look under a held table shares the one table instead of copying it, and a table handed
// out stays whole after its holder ends.
TEST(Volumes, AHeldMountTableIsSharedNotCopied) {
    setMountInfoForTesting("1 0 8:1 / / rw - ext4 /dev/sda1 rw\n");
    std::shared_ptr<const std::vector<MountState>> first;
    {
        const HeldMountTable held;
        first = currentMountStates();
        EXPECT_EQ(currentMountStates().get(), first.get());
    }
    setMountInfoForTesting(std::nullopt);
    EXPECT_EQ(*first, (std::vector<MountState>{{"/", false}}));
}

TEST(Volumes, UnescapesOnlyThreeOctalDigits) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"a\\040b", "a b"}, {"a\\\\b", "a\\\\b"}, {"end\\04", "end\\04"}, {"\\089", "\\089"}, {"\\1341", "\\1"},
    };
    for (auto [escaped, plain] : cases) EXPECT_EQ(unescapeMountField(escaped), plain) << escaped;
}

TEST(Volumes, UserVolumesAreTheRootAndRealDrivesUnderTheMountFolders) {
    auto volumes = userVolumes(parseMountInfo(sample));
    std::vector<std::string> points;
    for (const auto& volume : volumes) points.push_back(volume.mountPoint);
    // The root comes first even when it is a container's overlay; the hidden /mnt/data is gone.
    EXPECT_EQ(points, (std::vector<std::string>{"/", "/media/ann/My Disk", "/run/media/ann/Back\\up", "/mnt/data",
                                                "/mnt/tab\tand\nline"}));
    EXPECT_EQ(volumes[3].source, "/dev/sde1");
    EXPECT_TRUE(userVolumes({}).empty());
}

// Reads this machine's mount table and the root file system's capacity.
TEST(VolumesLive, ReadsTheTableAndCapacities) {
    auto entries = readMountInfo();
    EXPECT_FALSE(entries.empty());
    EXPECT_TRUE(readMountInfo("/nonexistent/mountinfo").empty());

    auto root = volumeCapacity("/");
    ASSERT_TRUE(root);
    EXPECT_GT(root->total, 0);
    EXPECT_LE(root->available, root->total);
    EXPECT_FALSE(volumeCapacity("/nonexistent/folder"));
}

TEST(Volumes, LabelsComeFromTheLabelFolder) {
    daziru::test::TempDir folder;
    auto device = folder.writeFile("dev/sdx1");
    folder.makeDir("by-label");
    std::filesystem::create_symlink(device, folder / "by-label/My\\x20Stick");
    std::filesystem::create_symlink(folder / "dev/other", folder / "by-label/Gone");
    auto labels = (folder / "by-label").string();

    EXPECT_EQ(volumeLabel(device.string(), labels), "My Stick");
    EXPECT_FALSE(volumeLabel(folder.writeFile("dev/sdy1").string(), labels));
    EXPECT_FALSE(volumeLabel("tmpfs", labels));
    EXPECT_FALSE(volumeLabel(device.string(), (folder / "missing").string()));
}
