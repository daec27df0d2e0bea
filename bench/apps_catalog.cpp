// Times the Linux application catalogue and one application's leftover search on generated
// trees: a dpkg database of 2,000 installed packages with file lists, 150 of them owning a menu
// entry, and a home of 100,000 files spread over the XDG folders.
// Usage: apps_catalog [work folder]   (a temporary folder by default; removed at the end)
#include "DaziruUninstall/AppCatalog.h"
#include "DaziruUninstall/FixtureProbe.h"
#include "DaziruUninstall/LeftoverFinder.h"

#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace daziru::uninstall;

namespace {

void write(const fs::path& path, const std::string& contents) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << contents;
}

double threadCpuMilliseconds() {
    timespec now {};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

struct Timing {
    double wall = 1e18; // the best run's wall-clock time
    double cpu = 1e18;  // the best run's processor time (what a busy machine does not inflate)
};

template <class F>
Timing best(int runs, F&& work) {
    Timing timing;
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        const double cpuStart = threadCpuMilliseconds();
        work();
        timing.cpu = std::min(timing.cpu, threadCpuMilliseconds() - cpuStart);
        timing.wall = std::min(timing.wall,
                               std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    return timing;
}

} // namespace

int main(int argc, char** argv) {
    const bool own = argc < 2;
    const fs::path root = own ? fs::temp_directory_path() / ("apps_catalog." + std::to_string(::getpid())) : fs::path(argv[1]);
    const fs::path home = root / "home";
    const fs::path system = root / "system";
    std::fprintf(stderr, "apps_catalog: generating in %s\n", root.c_str());

    std::string status;
    for (int i = 0; i < 2000; ++i) {
        const std::string name = "pkg" + std::to_string(i);
        status += "Package: " + name + "\nStatus: install ok installed\nPriority: optional\nInstalled-Size: " +
                  std::to_string(100 + i) + "\nArchitecture: amd64\nVersion: 1.0-" + std::to_string(i) +
                  "\nDepends: libc6 (>= 2.34), pkg" + std::to_string((i + 1) % 2000) + " | other\nDescription: x\n y\n\n";
        std::string list = "/.\n/usr\n/usr/bin\n/usr/share\n/usr/share/doc/" + name + "\n";
        for (int f = 0; f < 40; ++f) list += "/usr/lib/" + name + "/file" + std::to_string(f) + ".so\n";
        if (i % 13 == 0 && i / 13 < 150) {
            list += "/usr/share/applications/" + name + ".desktop\n";
            write(system / "usr/share/applications" / (name + ".desktop"),
                  "[Desktop Entry]\nType=Application\nName=App " + std::to_string(i) + "\nName[de]=Programm\nExec=/usr/bin/" +
                      name + " %F\nIcon=" + name + "\n");
        }
        write(system / "var/lib/dpkg/info" / (name + ":amd64.list"), list);
    }
    write(system / "var/lib/dpkg/status", status);

    // 100,000 files: 500 application folders of 200 files in the XDG folders.
    const char* places[] = {".config", ".cache", ".local/share", ".local/state"};
    for (int a = 0; a < 500; ++a) {
        const fs::path folder = home / places[a % 4] / ("app" + std::to_string(a));
        fs::create_directories(folder);
        for (int f = 0; f < 200; ++f) std::ofstream(folder / ("f" + std::to_string(f)));
    }
    fs::create_directories(home / ".var/app");

    SearchRoots roots = SearchRoots::forLinux(home.string(), system.string());
    const auto probe = std::make_shared<FixtureProbe>(FixtureAppFacts{});
    const AppCatalog catalog{roots, probe};
    std::vector<InstalledApp> apps;
    const Timing listing = best(5, [&] { apps = catalog.installedApps(false); });
    std::printf("catalogue: %zu applications from 2000 packages in %.1f ms (processor %.1f ms; target 100 ms)\n",
                apps.size(), listing.wall, listing.cpu);

    const LeftoverFinder finder{roots, probe};
    std::size_t found = 0;
    const Timing search = best(5, [&] {
        found = finder.leftovers(apps.front(), apps, {.computeSizes = false, .includePackageReceipts = true}).size();
    });
    std::printf("leftovers of %s: %zu items on a home of 100000 files in %.1f ms (processor %.1f ms; target 50 ms)\n",
                apps.front().name.c_str(), found, search.wall, search.cpu);
    if (own) fs::remove_all(root);
    return listing.wall < 100 && search.wall < 50 ? 0 : 1;
}
