// Scans one folder and runs the duplicate finder on its tree, then prints one line of key=value
// pairs: groups, files in them, reclaimable bytes, wall seconds (scan and search), bytes read.
// With --groups FILE the groups are written there, one path a line and a blank line after each
// group (the layout of fdupes and jdupes), so other tools' answers can be compared with ours.
//
// --status forces how the scan asks for file status (see disk_scan); status_path= tells which one
// it ended on.
//
//   duplicate_find [--min-size N] [--edge N] [--concurrency N] [--workers N] [--groups FILE]
//                  [--status automatic|ring|direct] FOLDER

#include "DaziruClutter/DiskScanner.h"
#include "DaziruClutter/DuplicateFinder.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

using namespace daziru::clutter;

namespace {

[[noreturn]] void usage() {
    std::fprintf(stderr, "usage: duplicate_find [--min-size N] [--edge N] [--concurrency N] [--workers N] "
                         "[--groups FILE] [--status automatic|ring|direct] FOLDER\n");
    std::exit(2);
}

} // namespace

int main(int argc, char** argv) {
    // The Clutter screens' settings, except the minimum size, which benchmarks choose.
    std::int64_t minimumSize = 1'000'000;
    std::int64_t edge = 65'536;
    int concurrency = 4;
    DiskScanOptions scanOptions = DiskScanOptions::defaults();
    std::string groupsFile;
    std::string root;
    for (int i = 1; i < argc; ++i) {
        std::string argument = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) usage();
            return argv[++i];
        };
        if (argument == "--min-size") {
            minimumSize = std::atoll(value().c_str());
        } else if (argument == "--edge") {
            edge = std::max(1LL, std::atoll(value().c_str()));
        } else if (argument == "--concurrency") {
            concurrency = std::atoi(value().c_str());
        } else if (argument == "--workers") {
            scanOptions.parallelism = std::max(1, std::atoi(value().c_str()));
        } else if (argument == "--groups") {
            groupsFile = value();
        } else if (argument == "--status") {
            auto path = statusPathFromRawValue(value());
            if (!path) usage();
            setStatusPath(*path);
        } else if (!argument.empty() && argument[0] == '-') {
            usage();
        } else {
            root = argument;
        }
    }
    if (root.empty()) usage();

    DuplicateFinder finder(DuplicateOptions(minimumSize, edge, {}, concurrency, DiskScanner::defaultRoot()));
    using Clock = std::chrono::steady_clock;
    std::int64_t bytesRead = 0;
    std::int64_t passBytes = 0;
    DuplicateProgress::Phase phase = DuplicateProgress::Phase::sizing;
    Clock::time_point phaseStart[3] = {};
    auto progress = [&](const DuplicateProgress& report) {
        if (report.phase != phase) {
            bytesRead += passBytes;
            passBytes = 0;
            phase = report.phase;
        }
        if (phaseStart[static_cast<int>(phase)] == Clock::time_point())
            phaseStart[static_cast<int>(phase)] = Clock::now();
        passBytes = report.bytesHashed;
    };

    auto start = Clock::now();
    Clock::time_point scanned;
    std::vector<DuplicateGroup> groups;
    try {
        DiskTree tree = DiskScanner(scanOptions).scan(root);
        scanned = Clock::now();
        groups = finder.find(tree, {}, progress);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "duplicate_find: %s: %s\n", root.c_str(), error.what());
        return 1;
    }
    auto end = Clock::now();
    auto between = [](Clock::time_point from, Clock::time_point to) {
        return from == Clock::time_point() || to == Clock::time_point()
                   ? 0.0
                   : std::chrono::duration<double>(to - from).count();
    };
    Clock::time_point samplingEnd = phaseStart[2] != Clock::time_point() ? phaseStart[2] : end;
    bytesRead += passBytes;

    long long files = 0;
    long long reclaimable = 0;
    for (const DuplicateGroup& group : groups) {
        files += static_cast<long long>(group.files.size());
        reclaimable += group.reclaimableSize();
    }
    if (!groupsFile.empty()) {
        std::FILE* out = std::fopen(groupsFile.c_str(), "w");
        if (!out) {
            std::perror(groupsFile.c_str());
            return 1;
        }
        for (const DuplicateGroup& group : groups) {
            for (const DuplicateFile& file : group.files) std::fprintf(out, "%s\n", file.path.c_str());
            std::fputc('\n', out);
        }
        std::fclose(out);
    }
    // The phase times run from a pass's first report to the next pass's first report, so each
    // also holds the wait for the pass's first file.
    std::printf("groups=%zu files=%lld reclaimable_bytes=%lld seconds=%.4f bytes_read=%lld concurrency=%d "
                "min_size=%lld scan_seconds=%.4f sampling_seconds=%.4f hashing_seconds=%.4f status_path=%s\n",
                groups.size(), files, reclaimable, between(start, end), static_cast<long long>(bytesRead),
                finder.options.concurrency, static_cast<long long>(minimumSize), between(start, scanned),
                between(phaseStart[0], samplingEnd), between(phaseStart[2], end),
                std::string(rawValue(chosenStatusPath())).c_str());
    return 0;
}
