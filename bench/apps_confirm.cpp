// Times opening the Applications confirmation: from the request to uninstall the chosen home
// programs until the sheet's entries are ready, with their leftovers searched afresh, on a home
// whose menu holds 100 or 1,000 entries (half the user's own launchers of home programs, half the
// system's) and with 1 or 20 programs chosen. The work runs on worker threads as in the screen;
// the figure is the wall time of the whole request, the best of five. As in the app, the request
// comes once the list has loaded and settled, which includes the menu the model reads in the
// background after a load; the request reads it again by its stamps.
// Usage: apps_confirm [work folder]   (a temporary folder by default; removed at the end)
#include "DaziruPlatform/Environment.h"
#include "VuzavoVuzeraz/Applications/AppsModel.h"
#include "VuzavoVuzeraz/Shell/Sandbox.h"
#include "VuzavoVuzeraz/Testing/TestAccess.h"
#include "VuzavoVuzeraz/Testing/TestScheduler.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace vuzavo;

namespace {

void write(const fs::path& path, const std::string& contents) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << contents;
}

// A home of the Linux layout with `entries` menu entries: the first half launch home programs
// (each in ~/opt/<name> with its icon), the rest are the system's. The 20 that are chosen keep
// their settings and caches too, so only the menu grows from one home to the other.
void makeHome(const fs::path& home, int entries) {
    write(home / ".daziru-fixture/layout", "linux");
    const fs::path system = home / ".daziru-fixture/system";
    for (int i = 0; i < entries; ++i) {
        const std::string name = "tool" + std::to_string(i);
        if (i < entries / 2) {
            const fs::path program = home / "opt" / name / name;
            write(program, "#!/bin/sh\n");
            fs::permissions(program, fs::perms::owner_all);
            write(home / ".local/share/applications" / (name + ".desktop"),
                  "[Desktop Entry]\nType=Application\nName=Tool " + std::to_string(i) + "\nExec=" + program.string() +
                      " %F\nIcon=" + name + "\nCategories=Utility;\n");
            write(home / ".local/share/icons/hicolor/48x48/apps" / (name + ".png"), "png");
            if (i < 20) {
                write(home / ".config" / name / "settings.conf", "conf");
                write(home / ".cache" / name / "tiles", "tiles");
            }
        } else {
            write(system / "usr/share/applications" / ("sys" + name + ".desktop"),
                  "[Desktop Entry]\nType=Application\nName=System " + std::to_string(i) + "\nExec=/usr/bin/sys" + name +
                      " %U\nIcon=sys" + name + "\nMimeType=text/plain;image/png;\n");
        }
    }
}

// The best wall time of a request for the first `chosen` home programs, in milliseconds.
double timeRequest(int chosen) {
    double best = 1e18;
    for (int run = 0; run < 5; ++run) {
        TestScheduler scheduler;
        AppsServices services = AppsServices::live();
        services.scheduler = &scheduler;
        services.speak = [](const std::string&, const std::string&, bool, std::optional<int>) {};
        services.alignmentFeedback = [] {};
        AppsModel model(AppsEnvironment::make(), services);
        model.loadIfNeeded(false);
        scheduler.settle(120);
        std::vector<daziru::uninstall::InstalledApp> apps;
        for (const auto& app : model.apps()) {
            if (app.name.starts_with("Tool ") && int(apps.size()) < chosen) apps.push_back(app);
        }
        const auto start = std::chrono::steady_clock::now();
        model.request(AppsOperation::uninstall, apps);
        scheduler.drainUntil([&] { return model.pending().has_value(); }, 600);
        const double took = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        if (!model.pending() || model.pending()->size() != apps.size()) {
            std::fprintf(stderr, "apps_confirm: the request did not list %d programs\n", chosen);
            return -1;
        }
        scheduler.settle(120);
        best = std::min(best, took);
    }
    return best;
}

} // namespace

int main(int argc, char** argv) {
    const bool own = argc < 2;
    const fs::path root =
        own ? fs::temp_directory_path() / ("apps_confirm." + std::to_string(::getpid())) : fs::path(argv[1]);
    double times[2][2] = {};
    const int sizes[2] = {100, 1000};
    const int chosen[2] = {1, 20};
    for (int s = 0; s < 2; ++s) {
        const fs::path home = root / ("home" + std::to_string(sizes[s]));
        makeHome(home, sizes[s]);
        daziru::platform::EnvironmentOverride env({{"DAZIRU_HOME", home.string()}});
        SandboxTestAccess::reset();
        for (int c = 0; c < 2; ++c) {
            times[s][c] = timeRequest(chosen[c]);
            std::printf("confirmation of %2d programs with %4d menu entries: %8.1f ms\n", chosen[c], sizes[s],
                        times[s][c]);
        }
    }
    SandboxTestAccess::reset();
    const double ratio = times[1][1] / times[0][1];
    std::printf("20 programs, 1000 against 100 entries: %.2fx (target 1.5x)\n", ratio);
    if (own) fs::remove_all(root);
    return times[0][1] > 0 && ratio <= 1.5 ? 0 : 1;
}
