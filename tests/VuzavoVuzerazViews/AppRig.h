#pragma once

#include "DaziruPlatform/Environment.h"
#include "DaziruPlatform/Log.h"
#include "DaziruPlatform/UserDefaults.h"
#include "QtApp.h"
#include "VuzavoVuzeraz/Cleanup/SelectionStore.h"
#include "VuzavoVuzeraz/Effects/SoundEngine.h"
#include "VuzavoVuzeraz/Effects/VoicePlayer.h"
#include "VuzavoVuzeraz/Frame/AppLifecycle.h"
#include "VuzavoVuzeraz/Frame/AppModels.h"
#include "VuzavoVuzeraz/Frame/AppNavigation.h"
#include "VuzavoVuzeraz/Frame/ModuleHooks.h"
#include "VuzavoVuzeraz/Frame/Views/MainView.h"
#include "VuzavoVuzeraz/Frame/Views/ModuleRail.h"
#include "VuzavoVuzeraz/Frame/Views/SystemPresence.h"
#include "VuzavoVuzeraz/Monitor/MonitorHooks.h"
#include "VuzavoVuzeraz/Monitor/MonitorModel.h"
#include "VuzavoVuzeraz/Shell/LaunchHooks.h"
#include "VuzavoVuzeraz/Testing/TestAccess.h"
#include "VuzavoVuzeraz/Testing/TestScheduler.h"
#include "tests/Support/TempDir.h"

#include <QAbstractButton>
#include <QApplication>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>
#include <gtest/gtest.h>

// The whole application over a fixture home, for the tests that drive it as a user would.
namespace vuzavo::rig {

using daziru::platform::EnvironmentOverride;
using daziru::platform::LogCapture;
using daziru::platform::MemoryDefaults;

inline std::map<std::string, std::string> withHome(std::map<std::string, std::string> variables, const std::string& home) {
    variables.emplace("DAZIRU_HOME", home);
    return variables;
}

enum class HomeLayout { macOS, linuxPlaces };

// What a test writes into the fixture home before any model is made (a model may read its part of
// the home once, when it is made).
using HomeWriter = std::function<void(const std::filesystem::path&)>;

// The application's services on a test clock over a fixture home (or the live home when
// `fixture` is false), and main views made over them. A fixture home in the Linux layout is
// marked, and `write` fills it, before any model is made, so every module uses its Linux places
// inside it and finds what was written there.
struct App {
    explicit App(std::map<std::string, std::string> variables = {}, bool fixture = true,
                 HomeLayout layout = HomeLayout::macOS, const HomeWriter& write = {})
        : layout_(mark(folder, layout, write)),
          env(fixture ? withHome(std::move(variables), folder.str()) : std::move(variables)) {
        previousDefaults = daziru::platform::setStandardDefaults(defaults);
    }
    ~App() {
        views.clear();
        daziru::platform::setStandardDefaults(previousDefaults);
    }

    MainView& makeView() {
        MainView::Services services{models, navigation, presence, voice, lifecycle, *defaults, hooks};
        views.push_back(std::make_unique<MainView>(
            services,
            MainView::Actions{[this](std::string_view id) { opened.emplace_back(id); }, [this] { ++terminations; }}));
        return *views.back();
    }
    MainView& showView() {
        MainView& view = makeView();
        view.resize(1180, 740);
        view.show();
        return view;
    }

    void file(const std::string& relative, std::size_t bytes) {
        std::filesystem::create_directories((folder / relative).parent_path());
        std::ofstream(folder / relative) << std::string(bytes, 'x');
    }
    // Runs timers and worker results until `done` holds, at most `seconds` of test time.
    bool runUntil(const std::function<bool()>& done, double seconds = 30) {
        double end = scheduler.now() + seconds;
        while (!done() && scheduler.now() < end) {
            settleWork();
            if (done()) break;
            if (!scheduler.advanceToNextTimer()) break;
        }
        settleWork();
        return done();
    }
    // Runs worker results until no post is queued and every worker still running waits on the
    // test clock (which only an advance moves on: waiting for it in real time is time lost).
    void settleWork() {
        scheduler.drainUntil([this] {
            return scheduler.queuedPosts() == 0 && scheduler.runningWorkers() == scheduler.workersWaitingOnClock();
        });
    }

    // The machine the tests run on may have any drives, mounts and sensors; none of them may change
    // what a test sees. Drives come from the preview service (its sample drives are named as the
    // home's layout would name them) unless a test asks for another form; the tray monitor samples
    // the synthetic machine; Disk Lens lists the sample PC's volumes also without a fixture home.
    static ModuleHooks standIns(const LaunchHooks& hooks, HomeLayout) {
        ModuleHooks modules = ModuleHooks::parse(hooks);
        if (!modules.drives.demo && !modules.drives.real) modules.drives.fake = true;
        modules.monitor.thermalFake = true;
        modules.lens.sampleVolumes = true;
        return modules;
    }

    static HomeLayout mark(daziru::test::TempDir& home, HomeLayout layout, const HomeWriter& write) {
        if (layout == HomeLayout::linuxPlaces) home.writeFile(".daziru-fixture/layout", "linux");
        if (write) write(home.path());
        return layout;
    }

    daziru::test::TempDir folder;
    HomeLayout layout_;
    EnvironmentOverride env;
    // Made after the environment and gone before it, around everything else: models that ask for
    // the home while they are made or destroyed (a selection flushed at the end) resolve it under
    // this test's variables, never an earlier or later test's.
    struct FreshSandbox {
        FreshSandbox() { forget(); }
        ~FreshSandbox() { forget(); }
        static void forget() {
            SandboxTestAccess::reset();
            SelectionStoreTestAccess::reset(); // selections of earlier tests' fixture homes
        }
    } fresh;
    LaunchHooks hooks = LaunchHooks::read();
    LogCapture log;
    TestScheduler scheduler;
    MainSchedulerOverride main{scheduler};
    ModuleHooks modules = standIns(hooks, layout_);
    std::shared_ptr<MemoryDefaults> defaults = std::make_shared<MemoryDefaults>();
    std::shared_ptr<daziru::platform::UserDefaults> previousDefaults;
    SoundEngine sound{scheduler, {}};
    VoicePlayer voice{*defaults, scheduler, sound, nullptr, ""};
    MonitorModel monitor{*defaults, modules.monitor.services(), modules.monitor.environment()};
    AppLifecycle lifecycle{scheduler, sound, voice, monitor};
    SystemPresence presence{scheduler, lifecycle, monitor, modules.monitor, {}};
    AppNavigation navigation{*defaults, sound, hooks};
    AppModels models{navigation, hooks, modules};
    std::vector<std::unique_ptr<MainView>> views;
    std::vector<std::string> opened;
    int terminations = 0;
};

// Keyboard only: Tab from wherever the focus is until `target` has it; false after a full round.
inline bool tabTo(QWidget& window, QWidget* target) {
    for (int step = 0; step < 80; ++step) {
        QWidget* focus = QApplication::focusWidget();
        if (focus == target) return true;
        vuzavo::testing::pressKey(focus ? focus : &window, Qt::Key_Tab);
    }
    return QApplication::focusWidget() == target;
}

// Opens a module from the rail with Tab and Return.
inline void openFromRail(App& app, MainView& view, AppModule module) {
    view.activateWindow();
    QApplication::setActiveWindow(&view);
    QAbstractButton* button = view.findChild<ModuleRail*>()->button(module);
    ASSERT_TRUE(tabTo(view, button));
    vuzavo::testing::pressKey(button, Qt::Key_Return);
    app.settleWork();
    ASSERT_EQ(app.navigation.module(), module);
}

// The first visible widget of a type below `root`.
template <typename T> T* shown(QWidget* root) {
    for (T* widget : root->findChildren<T*>()) {
        if (widget->isVisibleTo(root)) return widget;
    }
    return nullptr;
}

} // namespace vuzavo::rig
