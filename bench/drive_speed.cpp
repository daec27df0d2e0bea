// One run of the drives engine's speed test in a folder: prints the write and read speed in
// bytes per second.
//   drive_speed <folder> <bytes>
#include "DaziruDrives/DriveSpeedTest.h"

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: drive_speed <folder> <bytes>\n");
        return 2;
    }
    using namespace daziru::drives;
    DriveVolume volume;
    volume.id = "bench";
    volume.mountPoint = argv[1];
    volume.isWritable = true;
    DriveSpeedTest test;
    test.requiredReserve = 0;
    try {
        SpeedResult result = test.run(volume, std::strtoll(argv[2], nullptr, 10), {});
        std::printf("%.0f %.0f\n", result.writeBytesPerSecond, result.readBytesPerSecond);
    } catch (const DriveError& error) {
        std::fprintf(stderr, "drive_speed: %s\n", error.what());
        return 1;
    }
    return 0;
}
