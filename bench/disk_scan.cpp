// Scans one folder with the disk scanner and prints what it found, how long it took, the
// process's peak memory and what the tree keeps per entry (the resident memory that the finished
// tree holds, after the scan's own buffers are given back, divided by its entries), as one line of
// key=value pairs, with the context switches of the whole run.
//
// --status forces how the bulk reader asks for status (automatic measures both on the first
// folders); status_path= tells which one the scan ended on.
//
//   disk_scan [--workers N] [--reader bulkAttributes|foundation] [--status automatic|ring|direct]
//             [--cross-volumes] [--repeat N] FOLDER

#include "DaziruClutter/DiskScanner.h"

#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace daziru::clutter;

namespace {

[[noreturn]] void usage() {
    std::fprintf(stderr, "usage: disk_scan [--workers N] [--reader bulkAttributes|foundation] "
                         "[--status automatic|ring|direct] [--cross-volumes] [--repeat N] FOLDER\n");
    std::exit(2);
}

// Resident bytes of the process now. The scan gives back what it freed itself when it ends, so
// this does not trim the heap again: that would add a pass over it to every timed run.
long long residentBytes() {
    long long pages = 0, resident = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%lld %lld", &pages, &resident) != 2) resident = 0;
        std::fclose(statm);
    }
    return resident * ::sysconf(_SC_PAGESIZE);
}

long peakResidentKiB() {
    struct rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Times the process's threads (the kernel's workers for the status ring among them) gave up or
// were taken off a processor so far: the cost of handing status calls to those workers.
long contextSwitches() {
    struct rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_nvcsw + usage.ru_nivcsw;
}

} // namespace

int main(int argc, char** argv) {
    DiskScanOptions options = DiskScanOptions::defaults();
    int repeat = 1;
    std::string root;
    for (int i = 1; i < argc; ++i) {
        std::string argument = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) usage();
            return argv[++i];
        };
        if (argument == "--workers") {
            options.parallelism = std::max(1, std::atoi(value().c_str()));
        } else if (argument == "--reader") {
            auto kind = directoryReaderKindFromRawValue(value());
            if (!kind) usage();
            options.reader = *kind;
        } else if (argument == "--status") {
            auto path = statusPathFromRawValue(value());
            if (!path) usage();
            setStatusPath(*path);
        } else if (argument == "--cross-volumes") {
            options.crossesVolumes = true;
        } else if (argument == "--repeat") {
            repeat = std::max(1, std::atoi(value().c_str()));
        } else if (!argument.empty() && argument[0] == '-') {
            usage();
        } else {
            root = argument;
        }
    }
    if (root.empty()) usage();

    DiskScanner scanner(options);
    double best = 0;
    for (int run = 0; run < repeat; ++run) {
        const long long residentBefore = residentBytes();
        auto start = std::chrono::steady_clock::now();
        DiskTree tree = [&] {
            try {
                return scanner.scan(root);
            } catch (const std::exception& error) {
                std::fprintf(stderr, "disk_scan: %s: %s\n", root.c_str(), error.what());
                std::exit(1);
            }
        }();
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (run == 0 || seconds < best) best = seconds;
        if (run + 1 == repeat) {
            // Counted over the nodes alone: a walk would build every entry's path, which is no
            // part of a scan and would weigh on the whole-process figures beside du.
            long long entries = 0;
            std::vector<const DiskNode*> pending{&tree.root()};
            while (!pending.empty()) {
                const DiskNode* node = pending.back();
                pending.pop_back();
                ++entries;
                for (const DiskNode& child : node->children()) pending.push_back(&child);
            }
            const long long kept = residentBytes() - residentBefore;
            std::printf("files=%lld directories=%lld entries=%lld allocated_bytes=%lld unreadable=%lld "
                        "workers=%d seconds=%.4f peak_rss_kib=%ld tree_bytes_per_entry=%.1f node_bytes=%zu "
                        "status_path=%s context_switches=%ld\n",
                        static_cast<long long>(tree.fileCount()), static_cast<long long>(tree.directoryCount()),
                        entries, static_cast<long long>(tree.allocatedSize()),
                        static_cast<long long>(tree.unreadableDirectoryCount()), options.parallelism, best,
                        peakResidentKiB(), entries > 0 ? double(kept) / double(entries) : 0.0, sizeof(DiskNode),
                        std::string(rawValue(chosenStatusPath())).c_str(), contextSwitches());
        }
    }
    return 0;
}
