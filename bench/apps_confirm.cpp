// Times opening the Applications confirmation: from the request to uninstall the chosen home
// programs until the sheet's entries are ready, with their leftovers searched afresh. Two kinds
// of growth are measured, each against its small home:
// - the menu: 100 or 1,000 entries (half the user's own launchers of home programs, half the
//   system's), the request made once the list has loaded and settled (the menu the model reads
//   in the background after a load included), with 1 or 20 programs chosen;
// - the listed apps: 47 or 347 home programs, each with its install of some files to measure, and
//   as many system entries, the 20 programs checked and the request made as soon as the list is
//   in, while the sizes are still being measured, with the Applications screen's views on the
//   model, as the user sees it (each published change refreshes them).
// The work runs on worker threads as in the screen; the figure is the wall time of the whole
// request, the best of five.
// Usage: apps_confirm [work folder]   (a temporary folder by default; removed at the end)
#include "DaziruPlatform/Environment.h"
#include "VuzavoVuzeraz/Applications/AppsModel.h"
#include "VuzavoVuzeraz/Applications/Views/ApplicationsView.h"
#include "VuzavoVuzeraz/Shell/Sandbox.h"
#include "VuzavoVuzeraz/Testing/TestAccess.h"
#include "VuzavoVuzeraz/Testing/TestScheduler.h"

#include <QApplication>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace vuzavo;

namespace {

void write(const fs::path& path, const std::string& contents) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << contents;
}

// A home of the Linux layout with `programs` home programs (each in ~/opt/<name> with its entry,
// its icon and `files` more files of its install) and `system` entries of the system's. The first
// 20 keep their settings and caches too, so only the menu and the list grow from one home to the
// other.
void makeHome(const fs::path& home, int programs, int system, int files) {
    write(home / ".daziru-fixture/layout", "linux");
    const fs::path root = home / ".daziru-fixture/system";
    const std::string library = std::string("\x7f" "ELF\x02\x01\x01", 7) + std::string(4000, 'l');
    for (int i = 0; i < programs; ++i) {
        const std::string name = "tool" + std::to_string(i);
        const fs::path program = home / "opt" / name / name;
        write(program, "#!/bin/sh\n");
        fs::permissions(program, fs::perms::owner_all);
        for (int f = 0; f < files; ++f) write(home / "opt" / name / "lib" / ("lib" + std::to_string(f) + ".so"), library);
        write(home / ".local/share/applications" / (name + ".desktop"),
              "[Desktop Entry]\nType=Application\nName=Tool " + std::to_string(i) + "\nExec=" + program.string() +
                  " %F\nIcon=" + name + "\nCategories=Utility;\n");
        write(home / ".local/share/icons/hicolor/48x48/apps" / (name + ".png"), "png");
        if (i < 20) {
            write(home / ".config" / name / "settings.conf", "conf");
            write(home / ".cache" / name / "tiles", "tiles");
        }
    }
    for (int i = 0; i < system; ++i) {
        const std::string name = "sys" + std::to_string(i);
        write(root / "usr/share/applications" / (name + ".desktop"),
              "[Desktop Entry]\nType=Application\nName=System " + std::to_string(i) + "\nExec=/usr/bin/" + name +
                  " %U\nIcon=" + name + "\nMimeType=text/plain;image/png;\n");
    }
}

// The best wall time of a request for the first `chosen` home programs, in milliseconds. With
// `whileMeasuring`, the programs are checked and the request made as soon as the list is in,
// with the screen's views on the model; otherwise once the list has settled, without views.
double timeRequest(int chosen, bool whileMeasuring) {
    double best = 1e18;
    for (int run = 0; run < 5; ++run) {
        TestScheduler scheduler;
        AppsServices services = AppsServices::live();
        services.scheduler = &scheduler;
        services.speak = [](const std::string&, const std::string&, bool, std::optional<int>) {};
        services.alignmentFeedback = [] {};
        AppsModel model(AppsEnvironment::make(), services);
        std::unique_ptr<ApplicationsView> view;
        if (whileMeasuring) {
            view = std::make_unique<ApplicationsView>(model);
            view->resize(1180, 740);
        }
        model.loadIfNeeded(false);
        if (whileMeasuring) {
            scheduler.drainUntil([&] { return !model.isLoading() && !model.apps().empty(); }, 120);
        } else {
            scheduler.settle(120);
        }
        std::vector<daziru::uninstall::InstalledApp> apps;
        for (const auto& app : model.apps()) {
            if (app.name.starts_with("Tool ") && int(apps.size()) < chosen) apps.push_back(app);
        }
        if (whileMeasuring) {
            for (const auto& app : apps) model.toggleChecked(app);
            apps = model.checkedApps();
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
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication qt(argc, argv);
    const bool own = argc < 2;
    const fs::path root =
        own ? fs::temp_directory_path() / ("apps_confirm." + std::to_string(::getpid())) : fs::path(argv[1]);
    const auto timeHome = [&](const std::string& folder, int programs, int system, int files, int chosen,
                              bool whileMeasuring) {
        const fs::path home = root / folder;
        if (!fs::exists(home)) makeHome(home, programs, system, files);
        daziru::platform::EnvironmentOverride env({{"DAZIRU_HOME", home.string()}});
        SandboxTestAccess::reset();
        return timeRequest(chosen, whileMeasuring);
    };
    bool met = true;
    // The menu grown.
    double menu[2][2] = {};
    const int sizes[2] = {100, 1000};
    const int chosen[2] = {1, 20};
    for (int s = 0; s < 2; ++s) {
        for (int c = 0; c < 2; ++c) {
            menu[s][c] = timeHome("menu" + std::to_string(sizes[s]), sizes[s] / 2, sizes[s] / 2, 0, chosen[c], false);
            std::printf("confirmation of %2d programs with %4d menu entries: %8.1f ms\n", chosen[c], sizes[s], menu[s][c]);
        }
    }
    const double menuRatio = menu[1][1] / menu[0][1];
    std::printf("20 programs, 1000 against 100 entries: %.2fx (target 1.5x)\n", menuRatio);
    met = met && menu[0][1] > 0 && menuRatio <= 1.5;
    // The listed apps grown, the request made while their sizes arrive.
    double listed[2] = {};
    const int programs[2] = {47, 347};
    for (int s = 0; s < 2; ++s) {
        listed[s] = timeHome("listed" + std::to_string(programs[s]), programs[s], programs[s], 40, 20, true);
        std::printf("confirmation of 20 checked programs with %3d listed, sizes arriving: %8.1f ms\n", programs[s],
                    listed[s]);
    }
    const double listedRatio = listed[1] / listed[0];
    std::printf("20 programs, 347 against 47 listed: %.2fx (target 1.5x)\n", listedRatio);
    met = met && listed[0] > 0 && listedRatio <= 1.5;
    SandboxTestAccess::reset();
    if (own) fs::remove_all(root);
    return met ? 0 : 1;
}
