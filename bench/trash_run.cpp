// One removal run that moves many small files to the Trash, as Clutter and Disk Lens run it.
//
//   trash_run FOLDER [COUNT]
//       makes COUNT (default 2000) small files under FOLDER/home/Scan, moves them all to the
//       Trash in one run with the data home at FOLDER/data and prints "<seconds> <trashed>";
//       FOLDER must not exist yet. `strace -f -c -e trace=openat` or
//       `strace -e trace=openat ... 2>&1 | grep -c mountinfo` counts the looks at the mount table.

#include "DaziruClutter/RemovalExecutor.h"
#include "DaziruPlatform/Environment.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace fs = std::filesystem;
using namespace daziru::clutter;

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: trash_run FOLDER [COUNT]\n");
        return 2;
    }
    const fs::path folder = argv[1];
    const long count = argc == 3 ? std::strtol(argv[2], nullptr, 10) : 2000;
    if (fs::exists(folder) || count < 1) {
        std::fprintf(stderr, "trash_run: %s exists or the count is not positive\n", argv[1]);
        return 2;
    }
    const fs::path scan = folder / "home/Scan";
    fs::create_directories(scan);
    const std::string home = fs::canonical(folder / "home").string();
    RemovalPlan plan{{}, {fs::canonical(scan).string()}};
    for (long n = 0; n < count; ++n) {
        const fs::path file = fs::canonical(scan) / ("file" + std::to_string(n) + ".txt");
        std::ofstream(file) << "x";
        plan.items.push_back({file.string(), 1});
    }
    daziru::platform::EnvironmentOverride environment{
        {{"XDG_DATA_HOME", (fs::canonical(folder) / "data").string()}, {"HOME", home}}};
    RemovalExecutor executor(std::make_shared<SystemClutterFileOperations>(), home);

    const auto start = std::chrono::steady_clock::now();
    const RemovalReport report = executor.execute(plan);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    long trashed = 0;
    for (const auto& entry : report.outcomes) trashed += entry.outcome.kind == RemovalOutcome::Kind::trashed;
    std::printf("%.3f %ld\n", seconds, trashed);
    return trashed == count ? 0 : 1;
}
