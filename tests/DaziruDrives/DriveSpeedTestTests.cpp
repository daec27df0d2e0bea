/*
 * Runs the speed test on temporary folders that play the part of a mounted drive. It covers the
 * checks before the first write, the samples from preparing to done, and the cleanup after
 * success, cancellation and a full disk. Several tests count open descriptors and look for test
 * files before they accept a result, because a run must leave neither behind. SpeedMeter is tested
 * on its own with made-up times, so its figures are exact.
 */
#include "DaziruDrives/DriveSpeedTest.h"
#include "tests/DaziruDrives/ScriptedRunner.h"
#include "tests/Support/ChildProcess.h"
#include "tests/Support/TempDir.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace daziru::drives {
namespace {

namespace fs = std::filesystem;

// The iterator holds a descriptor of its own and counts it each time. The number is therefore only
// good for comparing two calls, not as an absolute count.
std::size_t openDescriptors() {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd")) ++count;
    return count;
}

bool leftovers(const fs::path& folder) {
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().filename().string().starts_with(DriveSpeedTest::filePrefix)) return true;
    return false;
}

// Builds the least a run needs: a mount point and permission to write. The free figure is left
// alone, since for an existing folder the space is measured.
DriveVolume mountedAt(const fs::path& folder) {
    DriveVolume volume;
    volume.id = "sdz1";
    volume.mountPoint = folder.string();
    volume.isWritable = true;
    return volume;
}

std::string outcomeOf(const DriveSpeedTest& test, const DriveVolume& volume, std::int64_t size) {
    try {
        test.run(volume, size, {});
        return "no error";
    } catch (const DriveError& error) {
        return test::describe(error);
    }
}

// The first three calls fix the order of the checks. A size of 0 on an unmounted drive complains
// about the size, so that check precedes the one for the mount point.
TEST(DriveSpeedTest, ChecksBeforeWriting) {
    daziru::test::TempDir folder;
    DriveSpeedTest test;
    DriveVolume unmounted;
    unmounted.isWritable = true;
    EXPECT_EQ(outcomeOf(test, unmounted, 0), "refused: The test size must be positive.");
    EXPECT_EQ(outcomeOf(test, unmounted, 1), "refused: The drive is not mounted.");
    DriveVolume readOnly = mountedAt(folder.path());
    readOnly.isWritable = false;
    EXPECT_EQ(outcomeOf(test, readOnly, 1), "refused: The drive is read-only.");
    // Where the free space cannot be measured the volume's own figure decides, to the byte.
    DriveVolume gone = mountedAt(folder / "gone");
    // The folder doesn't exist, so its space can't be measured. One byte plus the reserve is just
    // enough for a one-byte test, and the run gets as far as creating the file; one byte less ends
    // in notEnoughSpace.
    gone.free = 1 + test.requiredReserve;
    EXPECT_EQ(outcomeOf(test, gone, 1), "commandFailed: Cannot create the test file: No such file or directory");
    gone.free -= 1;
    EXPECT_EQ(outcomeOf(test, gone, 1), "notEnoughSpace");
    // Adding the reserve to a size of INT64_MAX would wrap to a negative number, which any free
    // space would seem to satisfy.
    gone.free = INT64_MAX - 1;
    EXPECT_EQ(outcomeOf(test, gone, INT64_MAX), "notEnoughSpace"); // no overflow into a pass
    std::stop_source stop;
    stop.request_stop();
    try {
        DriveSpeedTest quick;
        // Without a reserve the space check passes even on a small temporary disk, so the stop
        // request is what ends the run.
        quick.requiredReserve = 0;
        quick.run(mountedAt(folder.path()), 1, {}, stop.get_token());
        FAIL() << "no error";
    } catch (const DriveError& error) {
        EXPECT_EQ(error.kind(), DriveError::Kind::cancelled);
    }
    EXPECT_FALSE(leftovers(folder.path()));
}

TEST(DriveSpeedTest, MeasuresAndLeavesNothing) {
    daziru::test::TempDir folder;
    DriveSpeedTest test;
    test.requiredReserve = 0;
    const std::size_t before = openDescriptors();
    // One byte, one full chunk and a chunk plus one byte cover a short block alone, an exact fit
    // and a short block at the end.
    for (std::int64_t size : {std::int64_t{1}, DriveSpeedTest::chunkSize, DriveSpeedTest::chunkSize + 1}) {
        std::vector<SpeedSample> samples;
        SpeedResult result = test.run(mountedAt(folder.path()), size, [&](const SpeedSample& s) { samples.push_back(s); });
        EXPECT_EQ(result.testSize, size);
        EXPECT_GT(result.writeBytesPerSecond, 0);
        EXPECT_GT(result.readBytesPerSecond, 0);
        // Stops the test here if there are too few samples, which also keeps the size() - 2 index
        // below within the list.
        ASSERT_GE(samples.size(), 8u);
        EXPECT_EQ(samples.front().phase, SpeedPhase::preparing);
        EXPECT_EQ(samples[samples.size() - 2].phase, SpeedPhase::cleaningUp);
        EXPECT_EQ(samples.back(), (SpeedSample{SpeedPhase::done, result.readBytesPerSecond, 1}));
        EXPECT_FALSE(leftovers(folder.path())) << size;
        EXPECT_EQ(openDescriptors(), before) << size;
    }
}

TEST(DriveSpeedTest, StartupVolumeUsesItsFolder) {
    daziru::test::TempDir folder;
    DriveSpeedTest test;
    test.requiredReserve = 0;
    // The boot volume below has no mount point and would otherwise be refused as not mounted; for
    // it the run writes to this folder.
    test.startupFolder = folder.str();
    DriveVolume boot;
    boot.isBootVolume = true;
    boot.isWritable = true;
    EXPECT_EQ(test.run(boot, 4096, {}).testSize, 4096);
}

// The stop is requested from inside the progress callback, at the first sample of the chosen
// phase. Three chunks leave work to do at that moment, so the run has something to break off.
TEST(DriveSpeedTest, CancelWhileWritingOrReading) {
    for (SpeedPhase phase : {SpeedPhase::writing, SpeedPhase::reading}) {
        daziru::test::TempDir folder;
        DriveSpeedTest test;
        test.requiredReserve = 0;
        const std::size_t before = openDescriptors();
        std::stop_source stop;
        std::vector<SpeedPhase> phases;
        std::string outcome = "no error";
        try {
            test.run(
                mountedAt(folder.path()), 3 * DriveSpeedTest::chunkSize,
                [&](const SpeedSample& sample) {
                    phases.push_back(sample.phase);
                    if (sample.phase == phase) stop.request_stop();
                },
                stop.get_token());
        } catch (const DriveError& error) {
            outcome = test::describe(error);
        }
        EXPECT_EQ(outcome, "cancelled");
        // Cleaning up is still reported after a cancel, and it comes last: no done sample may
        // follow.
        EXPECT_EQ(phases.back(), SpeedPhase::cleaningUp);
        // A run cancelled while writing must never reach the reading phase.
        EXPECT_EQ(std::count(phases.begin(), phases.end(), SpeedPhase::reading) > 0, phase == SpeedPhase::reading);
        EXPECT_FALSE(leftovers(folder.path()));
        EXPECT_EQ(openDescriptors(), before);
    }
}

TEST(DriveSpeedTest, FullFileSystemFailsTheWrite) {
    // A one-megabyte tmpfs of our own, in a mount namespace of a child process.
    daziru::test::TempDir folder;
    // The child keeps the new namespaces away from the test process. It answers with text: "skip"
    // if the system forbids the setup, an empty string on success, otherwise what went wrong.
    std::string outcome = daziru::test::runInChild([&]() -> std::string {
        // Read before unshare, because inside a new user namespace the ids show as the overflow id
        // until they are mapped.
        const auto uid = ::getuid();
        const auto gid = ::getgid();
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return "skip";
        // Our own ids stay ours inside, so files can be created on the new mount.
        auto write = [](const char* file, const std::string& text) {
            std::ofstream out(file);
            out << text;
            return bool(out.flush());
        };
        // Linux lets an unprivileged process write gid_map only after setgroups has been denied,
        // so this line must come first.
        write("/proc/self/setgroups", "deny");
        if (!write("/proc/self/uid_map", std::to_string(uid) + " " + std::to_string(uid) + " 1\n") ||
            !write("/proc/self/gid_map", std::to_string(gid) + " " + std::to_string(gid) + " 1\n"))
            return "skip";
        if (::mount("tmpfs", folder.str().c_str(), "tmpfs", 0, "size=1m") != 0) return "skip";
        DriveSpeedTest test;
        test.requiredReserve = -64 * 1024 * 1024; // let the size past the free-space check
        std::string result = outcomeOf(test, mountedAt(folder.path()), DriveSpeedTest::chunkSize);
        if (result != "commandFailed: Write failed: No space left on device") return result;
        // The file was created before the write failed, so it has to be removed on this path too.
        if (leftovers(folder.path())) return "file left behind";
        return {};
    });
    if (outcome == "skip") GTEST_SKIP() << "no tmpfs mount in a user namespace here";
    EXPECT_EQ(outcome, "");
}

TEST(SpeedMeter, WindowSpansHalfASecond) {
    std::vector<SpeedSample> reports;
    SpeedMeter meter(SpeedPhase::writing, 1000, [&](const SpeedSample& s) { reports.push_back(s); });
    const double times[] = {0.0, 0.2, 0.4, 0.6, 0.8};
    for (int i = 0; i < 5; ++i) meter.advance(100 * (i + 1), times[i]);
    ASSERT_EQ(meter.window().size(), 4u);
    EXPECT_EQ(meter.window().front().time, 0.2);
    // Reports come at most every tenth of a second, and always at the total.
    meter.advance(600, 0.85);
    // The call at 0.85 comes 0.05 seconds after the one at 0.8, so it adds no report.
    EXPECT_EQ(reports.size(), 4u);
    meter.advance(1000, 0.86);
    ASSERT_EQ(reports.size(), 5u);
    EXPECT_EQ(reports.back().fraction, 1.0);
    // The rate covers the window, not the whole run: 800 bytes since the sample at 0.2, over 0.66
    // seconds, or about 1212 per second.
    EXPECT_DOUBLE_EQ(reports.back().bytesPerSecond, (1000 - 200) / (0.86 - 0.2));
}

} // namespace
} // namespace daziru::drives
