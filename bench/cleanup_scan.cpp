// Measures a large generated cache tree with the cleanup category scanner and with
// `du -s -l -B1`, warm cache, and prints both wall times (median of the runs) and byte totals.
// The scanner counts files only, du also each folder's own blocks: the folders' share is
// printed so the totals can be compared.
//
//   cleanup_scan [--files N] [--folders N] [--runs N] [--base FOLDER] [--keep]
//
// The tree is written below FOLDER (default: the system's temporary folder), as the fixture
// home's "Library/Caches", and removed afterwards unless --keep is given.

#include "DaziruPlatform/Environment.h"
#include "DaziruPlatform/ProcessRunner.h"
#include "VuzavoVuzeraz/Cleanup/CategoryScanner.h"
#include "VuzavoVuzeraz/Shell/Sandbox.h"
#include "VuzavoVuzeraz/Testing/TestAccess.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

[[noreturn]] void usage() {
    std::fprintf(stderr, "usage: cleanup_scan [--files N] [--folders N] [--runs N] [--base FOLDER] [--keep]\n");
    std::exit(2);
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

std::int64_t allocatedOf(const fs::path& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) return 0;
    return static_cast<std::int64_t>(info.st_blocks) * 512;
}

// Top-level items of 50 folders each (the cache folders of applications), the requested number
// of folders below them, files spread evenly, sizes from empty to a few pages.
std::vector<fs::path> generate(const fs::path& caches, int files, int folders) {
    std::mt19937 random(20240501);
    std::uniform_int_distribution<int> size(0, 12000);
    const int perItem = 50;
    const int items = std::max(1, folders / perItem);
    std::vector<fs::path> made{caches};
    std::string buffer(12000, 'c');
    int written = 0;
    for (int item = 0; item < items; ++item) {
        std::string name = "com.example.app";
        name.append(std::to_string(item));
        fs::path top = caches / name;
        made.push_back(top);
        for (int folder = 0; folder < perItem; ++folder) {
            std::string db = "Cache.db-";
            db.append(std::to_string(folder));
            fs::path dir = top / db;
            fs::create_directories(dir);
            made.push_back(dir);
            int target =
                static_cast<int>(static_cast<long long>(files) * (item * perItem + folder + 1) / (items * perItem));
            for (; written < target; ++written) {
                std::ofstream out(dir / std::to_string(written), std::ios::binary);
                out.write(buffer.data(), size(random));
            }
        }
    }
    return made;
}

} // namespace

int main(int argc, char** argv) {
    int files = 200000;
    int folders = 5000;
    int runs = 5;
    bool keep = false;
    fs::path base = fs::temp_directory_path();
    for (int i = 1; i < argc; ++i) {
        std::string argument = argv[i];
        auto value = [&]() -> std::string {
            if (++i >= argc) usage();
            return argv[i];
        };
        if (argument == "--files")
            files = std::stoi(value());
        else if (argument == "--folders")
            folders = std::stoi(value());
        else if (argument == "--runs")
            runs = std::max(1, std::stoi(value()));
        else if (argument == "--base")
            base = value();
        else if (argument == "--keep")
            keep = true;
        else
            usage();
    }

    std::string pattern = (base / "cleanup-scan-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) {
        std::perror("mkdtemp");
        return 1;
    }
    fs::path home = fs::canonical(pattern);
    fs::path caches = home / "Library/Caches";
    auto started = Clock::now();
    auto made = generate(caches, files, folders);
    double generation = std::chrono::duration<double>(Clock::now() - started).count();
    std::int64_t folderBytes = 0;
    for (const auto& folder : made) folderBytes += allocatedOf(folder);
    std::printf("tree: %s, %d files in %zu folders, written in %.1f s\n", caches.c_str(), files, made.size(),
                generation);

    std::fflush(stdout);
    daziru::platform::EnvironmentOverride env({{"DAZIRU_HOME", home.string()}});
    vuzavo::SandboxTestAccess::reset();
    const auto& category = *vuzavo::ScanCategory::find("caches");

    std::vector<double> ours, theirs;
    std::int64_t ourBytes = 0, duBytes = 0;
    std::size_t items = 0;
    for (int run = 0; run <= runs; ++run) { // run 0 warms the cache for both
        auto start = Clock::now();
        auto result = vuzavo::CategoryScanner::scan(category);
        double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
        if (!result) {
            std::fprintf(stderr, "scanner found no root\n");
            return 1;
        }
        ourBytes = result->bytes;
        items = result->items.size();

        start = Clock::now();
        auto du = daziru::platform::runProcess({"/usr/bin/du", "-s", "-l", "-B1", caches.string()});
        double duElapsed = std::chrono::duration<double>(Clock::now() - start).count();
        if (!du.succeeded()) {
            std::fprintf(stderr, "du failed: %s\n", du.error.c_str());
            return 1;
        }
        duBytes = std::stoll(du.output);
        if (run > 0) {
            ours.push_back(elapsed);
            theirs.push_back(duElapsed);
        }
    }

    double ourTime = median(ours), duTime = median(theirs);
    std::printf("\n| tool | wall time (median of %d) | bytes |\n|---|---|---|\n", runs);
    std::printf("| category scanner (%zu items) | %.3f s | %lld |\n", items, ourTime, static_cast<long long>(ourBytes));
    std::printf("| du -s -l -B1 | %.3f s | %lld |\n", duTime, static_cast<long long>(duBytes));
    std::printf("| du minus the folders' own blocks | | %lld |\n", static_cast<long long>(duBytes - folderBytes));
    std::printf("\nscanner / du wall time: %.2f\n", ourTime / duTime);
    std::printf("byte totals %s (folders' own blocks: %lld)\n", ourBytes == duBytes - folderBytes ? "agree" : "DIFFER",
                static_cast<long long>(folderBytes));

    vuzavo::SandboxTestAccess::reset();
    if (!keep) fs::remove_all(home);
    return ourBytes == duBytes - folderBytes ? 0 : 1;
}
