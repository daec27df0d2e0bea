#pragma once

#include "DaziruClutter/DirectoryReader.h"

#include <chrono>
#include <set>
#include <string>

namespace daziru::clutter {

struct DiskScanOptions {
    bool crossesVolumes = false;         // enter folders on other devices
    bool packagesAsLeaves = true;        // fold bundles into leaves when the tree is built
    std::set<std::string> excludedPaths; // absolute paths whose folders are not entered
    DirectoryReaderKind reader = DirectoryReaderKind::bulkAttributes;
    int parallelism = 2;                                    // worker threads
    std::chrono::nanoseconds progressInterval{100'000'000}; // least time between two snapshots

    DiskScanOptions(bool crossesVolumes, bool packagesAsLeaves, std::set<std::string> excludedPaths,
                    DirectoryReaderKind reader, int parallelism, std::chrono::nanoseconds progressInterval);

    // Computed anew on each call: one volume, bundles as leaves, nothing excluded, the bulk
    // reader, the default worker count and a tenth of a second between snapshots.
    static DiskScanOptions defaults();
    // 2 workers below 4 processors, otherwise half of them but at most 6.
    static int defaultParallelism(int activeProcessors);
    static int activeProcessors();

    bool operator==(const DiskScanOptions&) const = default;
};

} // namespace daziru::clutter
