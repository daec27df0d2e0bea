// Times the Linux application catalogue and one application's leftover search on generated
// trees sized as a real desktop machine: a dpkg database of 1,400 installed packages whose status
// entries and file lists have the sizes a Debian desktop's have (most lists short, one in ten of
// some 180 lines, a few of thousands, one of 50,000), 150 of them owning a menu entry, an icon
// theme of 2,000 application icons that inherits hicolor, and a home of 100,000 files spread over
// the XDG folders. The catalogue is read on a worker thread by the screen; its processor time is
// what the whole process spends on one read. Then the walk for links anywhere in the home, which
// a catalogue with home programs takes once (beside describing the applications), over that home
// grown to a lived-in one's 1.1 million entries (documents and photos in 8,000 folders, a project's node_modules, a cargo registry, a
// cache, 2,000 links), or over a home given.
// Usage: apps_catalog [work folder]   (a temporary folder by default; removed at the end)
//        apps_catalog --links HOME    (only the walk, over that home, which is only read)
#include "DaziruUninstall/AppCatalog.h"
#include "DaziruUninstall/FixtureProbe.h"
#include "DaziruUninstall/HomeLinks.h"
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

double processCpuMilliseconds() {
    timespec now {};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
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
        const double cpuStart = processCpuMilliseconds();
        work();
        timing.cpu = std::min(timing.cpu, processCpuMilliseconds() - cpuStart);
        timing.wall = std::min(timing.wall,
                               std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    return timing;
}

} // namespace

// Times the walk for links over the home: the best of three, cold caches aside.
bool timeLinks(const std::string& home) {
    const LinuxPlaces places = LinuxPlaces::of(home, "/nonexistent");
    HomeLinks found;
    const Timing walk = best(3, [&] { found = HomeLinks::find(places); });
    std::printf("links anywhere in the home: %zu links among %zu entries looked at%s in %.1f ms (processor %.1f ms; "
                "target: processor 1000 ms)\n",
                found.links.size(), found.entries, found.complete ? "" : " (stopped at the limit)", walk.wall, walk.cpu);
    return walk.cpu < 1000;
}

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--links") return timeLinks(argv[2]) ? 0 : 1;
    const bool own = argc < 2;
    const fs::path root = own ? fs::temp_directory_path() / ("apps_catalog." + std::to_string(::getpid())) : fs::path(argv[1]);
    const fs::path home = root / "home";
    const fs::path system = root / "system";
    std::fprintf(stderr, "apps_catalog: generating in %s\n", root.c_str());

    constexpr int kPackages = 1400;
    const std::string description(700, 'd');
    std::string status;
    for (int i = 0; i < kPackages; ++i) {
        const std::string name = "pkg" + std::to_string(i);
        status += "Package: " + name + "\nStatus: install ok installed\nPriority: optional\nSection: misc\nInstalled-Size: " +
                  std::to_string(100 + i) + "\nMaintainer: Someone <someone@example.org>\nArchitecture: amd64\nVersion: 1:1.0-" +
                  std::to_string(i) + "\nDepends: libc6 (>= 2.34), pkg" + std::to_string((i + 1) % kPackages) +
                  " | other\nDescription: a package\n " + description + "\n\n";
        // The sizes of a desktop's lists: median 17 lines, one in ten 180, one in a hundred 5,000.
        const int files = i == 7 ? 50000 : i % 100 == 3 ? 5000 : i % 10 == 1 ? 180 : 17;
        std::string list = "/.\n/usr\n/usr/bin\n/usr/share\n/usr/share/doc/" + name + "\n";
        for (int f = 0; f < files; ++f) list += "/usr/lib/x86_64-linux-gnu/" + name + "/module-" + std::to_string(f) + ".so\n";
        if (i % 9 == 0 && i / 9 < 150) {
            list += "/usr/share/applications/" + name + ".desktop\n";
            write(system / "usr/share/applications" / (name + ".desktop"),
                  "[Desktop Entry]\nType=Application\nName=App " + std::to_string(i) + "\nName[de]=Programm\nExec=/usr/bin/" +
                      name + " %F\nIcon=" + name + "\n");
            for (const char* size : {"16x16", "32x32", "48x48", "64x64", "128x128", "256x256"}) {
                write(system / "usr/share/icons/hicolor" / size / "apps" / (name + ".png"), "png");
            }
        }
        write(system / "var/lib/dpkg/info" / (name + ":amd64.list"), list);
    }
    // The user's icon theme: 2,000 application icons in two sizes.
    write(home / ".config/kdeglobals", "[Icons]\nTheme=Papyrus\n");
    write(system / "usr/share/icons/Papyrus/index.theme",
          "[Icon Theme]\nName=Papyrus\nInherits=hicolor\nDirectories=apps/48,apps/scalable\n"
          "[apps/48]\nSize=48\nContext=Applications\n[apps/scalable]\nSize=48\nType=Scalable\nContext=Applications\n");
    write(system / "usr/share/icons/hicolor/index.theme",
          "[Icon Theme]\nName=Hicolor\nDirectories=16x16/apps,32x32/apps,48x48/apps,64x64/apps,128x128/apps,256x256/apps\n"
          "[16x16/apps]\nSize=16\nContext=Applications\n[32x32/apps]\nSize=32\nContext=Applications\n"
          "[48x48/apps]\nSize=48\nContext=Applications\n[64x64/apps]\nSize=64\nContext=Applications\n"
          "[128x128/apps]\nSize=128\nContext=Applications\n[256x256/apps]\nSize=256\nContext=Applications\n");
    for (int i = 0; i < 1000; ++i) {
        write(system / "usr/share/icons/Papyrus/apps/48" / ("icon" + std::to_string(i) + ".svg"), "svg");
        write(system / "usr/share/icons/Papyrus/apps/scalable" / ("icon" + std::to_string(i) + ".svg"), "svg");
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
    std::printf("catalogue: %zu applications from %d packages in %.1f ms (processor %.1f ms; target 200 ms)\n",
                apps.size(), kPackages, listing.wall, listing.cpu);

    const LeftoverFinder finder{roots, probe};
    std::size_t found = 0;
    const Timing search = best(5, [&] {
        found = finder.leftovers(apps.front(), apps, {.computeSizes = false, .includePackageReceipts = true}).size();
    });
    std::printf("leftovers of %s: %zu items on a home of 100000 files in %.1f ms (processor %.1f ms; target 50 ms)\n",
                apps.front().name.c_str(), found, search.wall, search.cpu);

    // A lived-in home: documents and photos in 8,000 folders (the walk reads each), and what the
    // walk leaves out: a project's node_modules, cargo's registry, the cache.
    for (int folder = 0; folder < 8000; ++folder) {
        const fs::path at = home / (folder % 2 ? "Documents" : "Pictures") / ("y" + std::to_string(folder / 400)) /
                            ("f" + std::to_string(folder));
        fs::create_directories(at);
        for (int f = 0; f < 100; ++f) std::ofstream(at / ("file" + std::to_string(f)));
        if (folder % 4 == 0) fs::create_symlink("file0", at / "latest");
    }
    for (const char* skipped : {"code/site/node_modules", ".cargo/registry/src", ".cache/thumbnails"}) {
        for (int folder = 0; folder < 500; ++folder) {
            const fs::path at = home / skipped / ("p" + std::to_string(folder));
            fs::create_directories(at);
            for (int f = 0; f < 200; ++f) std::ofstream(at / ("m" + std::to_string(f)));
        }
    }
    const bool linksFast = timeLinks(home.string());
    if (own) fs::remove_all(root);
    return listing.cpu < 200 && search.wall < 50 && linksFast ? 0 : 1;
}
