/*
 * Drives the application's lifecycle with fake windows and checks when it moves between the Dock
 * and the menu bar, when it quits and how a window comes back. A fake window change notifies the
 * lifecycle, which looks at the window list later, from the scheduler; tests therefore call
 * runPending before they check the outcome. Results are read from the log lines, the activation
 * policy and the recorded window calls. A shared fixture wires voice, sound, settings and windows
 * together and starts each test with one open main window.
 */
#include "DaziruPlatform/Environment.h"
#include "DaziruPlatform/Log.h"
#include "DaziruPlatform/UserDefaults.h"
#include "VuzavoVuzeraz/Effects/SoundEngine.h"
#include "VuzavoVuzeraz/Effects/VoicePlayer.h"
#include "VuzavoVuzeraz/Frame/AppLifecycle.h"
#include "VuzavoVuzeraz/Monitor/MonitorHooks.h"
#include "VuzavoVuzeraz/Monitor/MonitorModel.h"
#include "VuzavoVuzeraz/Shell/LaunchHooks.h"
#include "VuzavoVuzeraz/Testing/TestScheduler.h"
#include "tests/Support/TempDir.h"
#include "tests/VuzavoVuzerazCore/FakeVoice.h"

#include <algorithm>
#include <gtest/gtest.h>

using namespace vuzavo;
using daziru::platform::LogCapture;
using Variables = std::map<std::string, std::string>;

namespace {

// Windows that behave like the platform's: closing hides the window and notifies.
struct FakeWindows : WindowSystem {
    std::vector<WindowInfo> windows() const override { return list; }
    void setActivationPolicy(ActivationPolicy value) override { policy = value; }
    void activate() override { ++activations; }
    // The window stays in the list and only becomes invisible, which is why a later showWindow can
    // still find it. The state is changed before the notification, so the lifecycle sees the
    // window as closed.
    void performClose(std::uintptr_t handle) override {
        for (auto& window : list) {
            if (window.handle == handle) window.visible = false;
        }
        calls.push_back("close " + std::to_string(handle));
        lifecycle->windowWillClose();
    }
    void makeKeyAndOrderFront(std::uintptr_t handle) override {
        for (auto& window : list) {
            if (window.handle == handle) window.visible = true;
        }
        calls.push_back("front " + std::to_string(handle));
        lifecycle->windowBecameMain();
    }
    void showApplicationIcon() override { calls.push_back("icon"); }
    // Only recorded, so a test can go on and send the notifications that arrive during a quit.
    void quit() override { calls.push_back("quit"); }

    // Handles count up from 1 in the order of opening, so the fixture's main window is 1 and the
    // next one 2. Opening is not recorded in calls. The lifecycle pointer must be set before, as
    // it is notified here.
    std::uintptr_t open(std::string identifier, bool panel = false) {
        list.push_back({next, std::move(identifier), true, true, panel});
        lifecycle->windowBecameMain();
        return next++;
    }
    void close(std::uintptr_t handle) { performClose(handle); }

    std::vector<WindowInfo> list;
    ActivationPolicy policy = ActivationPolicy::regular;
    int activations = 0;
    std::vector<std::string> calls;
    AppLifecycle* lifecycle = nullptr;
    std::uintptr_t next = 1;
};

// Plays nothing and remembers only whether it was last started or paused, which is how the tests
// see the sound stop and resume.
struct SoundRecord : AudioOutput {
    bool start(std::string&) override { return running = true; }
    void pause() override { running = false; }
    bool isRunning() const override { return running; }
    void setVolume(float) override {}
    bool running = false;
};

// The whole application around the lifecycle, without a screen or a sound device. The variables go
// into the environment override, which is declared first because the launch hooks are read from
// the environment while the later members are built.
struct Shell {
    explicit Shell(Variables variables = {}) : env(std::move(variables)) {
        folder.writeFile("Voice/scan_1.wav");
        auto fake = std::make_unique<test::FakeAudio>(scheduler);
        fake->durations["scan_1.wav"] = 10;
        voice = std::make_unique<VoicePlayer>(defaults, scheduler, sound, std::move(fake), (folder / "Voice").string());
        lifecycle = std::make_unique<AppLifecycle>(scheduler, sound, *voice, monitor);
        // Both sides must know each other before the first window opens, since open() notifies the
        // lifecycle at once.
        windows.lifecycle = lifecycle.get();
        lifecycle->setWindowSystem(&windows);
        main = windows.open("main");
        // The refresh caused by opening the main window is run and its log lines dropped, so a
        // test sees only lines it caused itself.
        scheduler.runPending();
        log.clear();
    }
    std::vector<std::string> lines() const { return log.linesStartingWith("lifecycle: "); }

    daziru::platform::EnvironmentOverride env;
    LogCapture log;
    daziru::test::TempDir folder;
    TestScheduler scheduler{0};
    daziru::platform::MemoryDefaults defaults;
    // Points at the output the sound engine owns, and stays null until the engine asks for one.
    SoundRecord* output = nullptr;
    SoundEngine sound{scheduler, [this](Synth&) {
                          auto made = std::make_unique<SoundRecord>();
                          output = made.get();
                          return made;
                      }};
    LaunchHooks hooks = LaunchHooks::read(); // as the frame reads them
    MonitorModel monitor{defaults, MonitorHooks::from(hooks).services()};
    // Declared after the scheduler, sound and settings they refer to, so they are destroyed before
    // them.
    std::unique_ptr<VoicePlayer> voice;
    std::unique_ptr<AppLifecycle> lifecycle;
    FakeWindows windows;
    std::uintptr_t main = 0;
};

// Complete log lines, with the prefix that lines() filters by.
const std::string menuBarOnly = "lifecycle: no window, menu bar only";
const std::string inTheDock = "lifecycle: window open, in the Dock";

} // namespace

TEST(AppLifecycle, ClosingTheLastWindowGoesToTheMenuBarAndOpeningOneComesBack) {
    Shell shell;
    // Sound and a clip have to be running first, or the checks below that both stop would prove
    // nothing.
    shell.sound.setMuted(false, 1);
    shell.voice->play("scan", "scan started");
    ASSERT_TRUE(shell.voice->isPlaying());

    shell.windows.close(shell.main);
    EXPECT_TRUE(shell.lifecycle->hasWindow()); // the refresh runs after the notification
    shell.scheduler.runPending();
    EXPECT_FALSE(shell.lifecycle->hasWindow());
    EXPECT_EQ(shell.lines(), std::vector<std::string>{menuBarOnly});
    EXPECT_EQ(shell.windows.policy, ActivationPolicy::accessory);
    EXPECT_FALSE(shell.output->running);
    EXPECT_FALSE(shell.voice->isPlaying());

    // Several notifications without a change: nothing.
    shell.lifecycle->windowWillClose();
    // The notification claims a main window although none is visible. No new line follows, because
    // the window list decides and not the kind of notification.
    shell.lifecycle->windowBecameMain();
    shell.scheduler.runPending();
    EXPECT_EQ(shell.lines().size(), 1u);

    shell.windows.calls.clear();
    shell.lifecycle->showWindow(); // the closed main window is still listed: brought back
    shell.scheduler.runPending();
    EXPECT_TRUE(shell.lifecycle->hasWindow());
    // The log was not cleared in between, so it holds the whole way: first to the menu bar, then
    // back to the Dock.
    EXPECT_EQ(shell.lines(), (std::vector<std::string>{menuBarOnly, inTheDock}));
    EXPECT_EQ(shell.windows.policy, ActivationPolicy::regular);
    EXPECT_EQ(shell.windows.calls, (std::vector<std::string>{"front 1", "icon"}));
    EXPECT_TRUE(shell.output->running);
    EXPECT_EQ(shell.windows.list.size(), 1u); // no second main window
}

TEST(AppLifecycle, WithoutKeepInMenuBarClosingTheLastWindowQuits) {
    // The variable turns the setting off, so the last close should end in a quit instead of the
    // menu bar.
    Shell shell(Variables{{"DAZIRU_KEEP_IN_MENUBAR", "0"}});
    std::uintptr_t about = shell.windows.open("about");
    shell.scheduler.runPending();
    shell.windows.close(shell.main);
    shell.scheduler.runPending();
    EXPECT_TRUE(shell.lines().empty()); // the About window still counts
    EXPECT_EQ(std::count(shell.windows.calls.begin(), shell.windows.calls.end(), "quit"), 0);
    shell.windows.close(about);
    shell.scheduler.runPending();
    // One quit in all: none when the main window closed with About still open, one when About
    // followed.
    EXPECT_EQ(std::count(shell.windows.calls.begin(), shell.windows.calls.end(), "quit"), 1);
    shell.lifecycle->windowBecameMain(); // notifications still on their way while quitting
    shell.scheduler.runPending();
    EXPECT_TRUE(shell.lines().empty());
    EXPECT_TRUE(shell.lifecycle->hasWindow()); // never reaches menu-bar-only

    // The setting is read at the moment the last window closes.
    Shell kept(Variables{{"DAZIRU_KEEP_IN_MENUBAR", "0"}});
    // The environment said 0 when the model was built; the changed setting must win, giving the
    // menu bar line.
    kept.monitor.setKeepsInMenuBar(true);
    kept.windows.close(kept.main);
    kept.scheduler.runPending();
    EXPECT_EQ(kept.lines(), std::vector<std::string>{menuBarOnly});
}

TEST(AppLifecycle, WithoutATrayClosingTheLastWindowQuitsWhateverTheSetting) {
    // Nothing could bring the window back: no tray shows the item.
    Shell shell(Variables{{"DAZIRU_KEEP_IN_MENUBAR", "1"}});
    // The setting asks to stay in the menu bar, but without a tray it must not be followed.
    shell.lifecycle->setTrayShown(false);
    shell.windows.close(shell.main);
    shell.scheduler.runPending();
    EXPECT_EQ(std::count(shell.windows.calls.begin(), shell.windows.calls.end(), "quit"), 1);
    EXPECT_TRUE(shell.lines().empty());

    // A tray that came meanwhile keeps it, as the setting asks.
    Shell later(Variables{{"DAZIRU_KEEP_IN_MENUBAR", "1"}});
    later.lifecycle->setTrayShown(false);
    // Only the latest report about the tray matters when the window closes.
    later.lifecycle->setTrayShown(true);
    later.windows.close(later.main);
    later.scheduler.runPending();
    EXPECT_EQ(later.lines(), std::vector<std::string>{menuBarOnly});
}

TEST(AppLifecycle, OnlyOrdinaryWindowsCountAndTheDetailWindowIsNeverTheMain) {
    Shell shell;
    // The fixture's main window is 1, so the detail window becomes 2 and the panel 3.
    shell.windows.open(std::string(WindowID::monitorDetail));
    shell.windows.open("panel", true);
    shell.scheduler.runPending();
    shell.windows.close(shell.main);
    shell.scheduler.runPending();
    EXPECT_TRUE(shell.lines().empty()); // the detail window keeps the application in the Dock
    // Closes the detail window. The panel is still visible, yet the application goes to the menu
    // bar.
    shell.windows.close(2);
    shell.scheduler.runPending();
    EXPECT_EQ(shell.lines(), std::vector<std::string>{menuBarOnly}); // the panel does not count

    // An unnamed window whose first flag is false may still be the main one, while the same flag
    // makes an About window count as not open. The detail window shows the opposite pairing: it
    // counts as open but cannot be the main window.
    EXPECT_TRUE(AppLifecycle::canBeMainWindow({1, "", false, true, false}));
    EXPECT_FALSE(AppLifecycle::canBeMainWindow({1, "monitor-test", true, true, false}));
    EXPECT_FALSE(AppLifecycle::canBeMainWindow({1, "monitor-detail", true, true, false}));
    EXPECT_FALSE(AppLifecycle::canBeMainWindow({1, "main", true, false, false}));
    EXPECT_FALSE(AppLifecycle::countsAsOpen({1, "about", false, true, false}));
    EXPECT_TRUE(AppLifecycle::countsAsOpen({1, "monitor-detail", true, true, false}));
}

TEST(AppLifecycle, TheWindowNamedMainIsTheMainWindowWhateverTheListOrder) {
    Shell shell;
    auto about = shell.windows.open(std::string(WindowID::about));
    // The list goes from main, About to About, main. A search that took the first suitable window
    // would now pick About, and the pop_back further down removes main because it is last.
    std::rotate(shell.windows.list.begin(), shell.windows.list.end() - 1, shell.windows.list.end()); // About first
    shell.windows.close(shell.main);
    shell.scheduler.runPending();
    shell.windows.calls.clear();
    shell.lifecycle->showWindow(); // the ordered-out main window is found and brought back
    EXPECT_EQ(shell.windows.calls, std::vector<std::string>{"front " + std::to_string(shell.main)});

    // About is the only window left, so it is brought to the front in place of main.
    shell.windows.list.pop_back(); // without it, any window that can be main
    shell.windows.calls.clear();
    shell.lifecycle->showWindow();
    EXPECT_EQ(shell.windows.calls, std::vector<std::string>{"front " + std::to_string(about)});
}

TEST(AppLifecycle, ShowWindowReopensThroughTheMainViewsAction) {
    Shell shell;
    // Removing the entry, instead of closing the window, leaves showWindow nothing to bring
    // forward.
    shell.windows.list.clear(); // the main window is gone for good
    shell.lifecycle->windowWillClose();
    shell.scheduler.runPending();
    ASSERT_FALSE(shell.lifecycle->hasWindow());
    shell.voice->toggleMute(); // muted voice: sound stays off in the Dock too

    shell.lifecycle->showWindow(); // no main window and no reopen action yet: only the policy
    // The policy changes and the application is activated inside the call, before the scheduler
    // runs. Having a window is a separate matter and stays false, since none was opened.
    EXPECT_EQ(shell.windows.policy, ActivationPolicy::regular);
    EXPECT_EQ(shell.windows.activations, 1);
    EXPECT_FALSE(shell.lifecycle->hasWindow());

    int reopened = 0;
    // Stands in for the main view's action: it opens a new window, whose notification lets the
    // next refresh find it.
    shell.lifecycle->reopenWindow = [&] {
        ++reopened;
        shell.windows.open("main");
    };
    shell.lifecycle->showWindow();
    shell.scheduler.runPending();
    EXPECT_EQ(reopened, 1);
    EXPECT_TRUE(shell.lifecycle->hasWindow());
    EXPECT_EQ(shell.lines().back(), inTheDock);
    // Passes whether the engine never made an output or made one that is not running; the pointer
    // is tested first because it may be null.
    EXPECT_FALSE(shell.output && shell.output->running);
}

TEST(AppLifecycle, TheCloseAndReopenHooksRunOnTheirTimes) {
    Shell shell(Variables{{"DAZIRU_CLOSE_WINDOW_AFTER", "1.5"}, {"DAZIRU_REOPEN_AFTER", "2"}});
    shell.lifecycle->start(LaunchHooks::read());
    // A second start must not arm the hooks again; the single pair of log lines and the empty
    // timer list at the end confirm it.
    shell.lifecycle->start(LaunchHooks::read());
    shell.scheduler.advance(1.499);
    EXPECT_TRUE(shell.lines().empty());
    shell.scheduler.advance(0.001);
    EXPECT_EQ(shell.lines(), std::vector<std::string>{menuBarOnly});
    // The reopening time counts from the close, not from the launch: closed at 1.5 s, still closed
    // at 3.499 s, back at 3.5 s.
    shell.scheduler.advance(1.999);
    EXPECT_EQ(shell.lines().size(), 1u);
    shell.scheduler.advance(0.001);
    EXPECT_EQ(shell.lines(), (std::vector<std::string>{menuBarOnly, inTheDock}));
    EXPECT_EQ(shell.scheduler.pendingTimers(), 0u);

    // None of these may arm a timer: a reopening time without a closing time, or a closing time
    // that is not a number, negative, infinite or far too large.
    for (Variables variables :
         {Variables{{"DAZIRU_REOPEN_AFTER", "2"}}, Variables{{"DAZIRU_CLOSE_WINDOW_AFTER", "nan"}},
          Variables{{"DAZIRU_CLOSE_WINDOW_AFTER", "-1"}}, Variables{{"DAZIRU_CLOSE_WINDOW_AFTER", "inf"}},
          Variables{{"DAZIRU_CLOSE_WINDOW_AFTER", "1e300"}}}) {
        Shell quiet(variables);
        quiet.lifecycle->start(LaunchHooks::read());
        // The value is printed on failure to tell which round of the loop it was.
        EXPECT_EQ(quiet.scheduler.pendingTimers(), 0u) << variables.begin()->second;
    }
}
