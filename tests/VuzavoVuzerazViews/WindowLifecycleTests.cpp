#include "DaziruPlatform/Environment.h"
#include "DaziruPlatform/Log.h"
#include "DaziruPlatform/UserDefaults.h"
#include "VuzavoVuzeraz/Effects/SoundEngine.h"
#include "VuzavoVuzeraz/Effects/VoicePlayer.h"
#include "VuzavoVuzeraz/Frame/AppLifecycle.h"
#include "VuzavoVuzeraz/Frame/Views/QtWindowSystem.h"
#include "VuzavoVuzeraz/Monitor/MonitorHooks.h"
#include "VuzavoVuzeraz/Monitor/MonitorModel.h"
#include "VuzavoVuzeraz/Shell/LaunchHooks.h"
#include "VuzavoVuzeraz/Testing/TestScheduler.h"

#include <QApplication>
#include <QDialog>
#include <QWidget>

#include <gtest/gtest.h>

using namespace vuzavo;
using Variables = std::map<std::string, std::string>;

namespace {

// The lifecycle over real widgets; its refreshes run when the test drains the scheduler.
struct LifecycleDesktop {
    explicit LifecycleDesktop(Variables variables) : env(std::move(variables)) {
        main.setObjectName("main");
        main.show();
        settle();
        log.clear();
    }
    void settle() {
        QApplication::processEvents();
        scheduler.runPending();
    }
    std::vector<std::string> lines() const { return log.linesStartingWith("lifecycle: "); }

    daziru::platform::EnvironmentOverride env;
    daziru::platform::LogCapture log;
    TestScheduler scheduler;
    daziru::platform::MemoryDefaults defaults;
    SoundEngine sound{scheduler, {}};
    VoicePlayer voice{defaults, scheduler, sound, nullptr, {}};
    LaunchHooks hooks = LaunchHooks::read(); // as the frame reads them
    MonitorModel monitor{defaults, MonitorHooks::from(hooks).services()};
    AppLifecycle lifecycle{scheduler, sound, voice, monitor};
    int quits = 0;
    QtWindowSystem windows{lifecycle, [this] { ++quits; }};
    QWidget main;
};

} // namespace

TEST(WindowLifecycle, KeptInTheMenuBarTheLastClosedWindowLeavesTheTrayAndComesBack) {
    LifecycleDesktop desktop(Variables{{"DAZIRU_KEEP_IN_MENUBAR", "1"}});
    EXPECT_TRUE(desktop.lifecycle.hasWindow());

    QDialog dialog; // a panel: does not keep the application in the task bar
    dialog.show();
    desktop.main.close();
    desktop.settle();
    EXPECT_EQ(desktop.lines(), std::vector<std::string>{"lifecycle: no window, menu bar only"});
    EXPECT_FALSE(desktop.lifecycle.hasWindow());
    EXPECT_EQ(desktop.windows.policy(), ActivationPolicy::accessory);
    EXPECT_EQ(desktop.quits, 0);

    desktop.lifecycle.showWindow();
    desktop.settle();
    EXPECT_TRUE(desktop.main.isVisible()); // the same window, not a second one
    EXPECT_EQ(desktop.lines(),
              (std::vector<std::string>{"lifecycle: no window, menu bar only", "lifecycle: window open, in the Dock"}));
    EXPECT_EQ(desktop.windows.policy(), ActivationPolicy::regular);
    EXPECT_FALSE(QApplication::windowIcon().isNull());

    // A window opening by itself (the About window) also counts.
    desktop.main.close();
    desktop.settle();
    QWidget about;
    about.setObjectName("about");
    about.show();
    desktop.settle();
    EXPECT_EQ(desktop.lines().back(), "lifecycle: window open, in the Dock");
    EXPECT_EQ(desktop.lines().size(), 4u);
}

TEST(WindowLifecycle, NotKeptClosingTheLastWindowQuits) {
    LifecycleDesktop desktop(Variables{{"DAZIRU_KEEP_IN_MENUBAR", "0"}});
    QWidget detail;
    detail.setObjectName("monitor-detail");
    detail.show();
    desktop.settle();
    desktop.main.close();
    desktop.settle();
    EXPECT_EQ(desktop.quits, 0); // the detail window is still open
    detail.close();
    desktop.settle();
    EXPECT_EQ(desktop.quits, 1);
    EXPECT_TRUE(desktop.lines().empty());
}

TEST(WindowLifecycle, TheCloseAndReopenHooksWorkOnRealWindows) {
    LifecycleDesktop desktop(Variables{{"DAZIRU_CLOSE_WINDOW_AFTER", "1.5"}, {"DAZIRU_REOPEN_AFTER", "2"}});
    desktop.lifecycle.start(LaunchHooks::read());
    desktop.scheduler.advance(1.5);
    desktop.settle();
    EXPECT_FALSE(desktop.main.isVisible());
    EXPECT_EQ(desktop.lines(), std::vector<std::string>{"lifecycle: no window, menu bar only"});
    desktop.scheduler.advance(2);
    desktop.settle();
    EXPECT_TRUE(desktop.main.isVisible());
    EXPECT_EQ(desktop.lines().back(), "lifecycle: window open, in the Dock");
}

// With the window closed the tray item is the one way back; when the tray goes (a panel
// restart), the window comes back, or the application quits when the keep switch was turned off
// meanwhile. With a window open, the tray's going changes nothing.
TEST(WindowLifecycle, TheTrayGoingWithNoWindowOpenBringsTheWindowBackOrQuits) {
    struct Case {
        const char* name;
        bool closed; // the window closed while the tray showed the item
        bool keep;   // the keep switch when the tray goes
        bool shown;
        int quits;
    };
    const Case cases[] = {
        {"kept", true, true, true, 0},
        {"no longer kept", true, false, false, 1},
        {"window open", false, true, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LifecycleDesktop desktop(Variables{{"DAZIRU_KEEP_IN_MENUBAR", "1"}});
        desktop.lifecycle.setTrayShown(true);
        if (c.closed) {
            desktop.main.close();
            desktop.settle();
            ASSERT_FALSE(desktop.lifecycle.hasWindow());
        }
        desktop.monitor.setKeepsInMenuBar(c.keep);
        desktop.lifecycle.setTrayShown(false);
        desktop.settle();
        EXPECT_EQ(desktop.main.isVisible(), c.shown);
        EXPECT_EQ(desktop.quits, c.quits);
        if (c.closed && c.shown) {
            EXPECT_TRUE(desktop.lifecycle.hasWindow());
            EXPECT_EQ(desktop.lines().back(), "lifecycle: window open, in the Dock");
        }
        // A window closed now, without a tray, quits.
        desktop.main.close();
        desktop.settle();
        EXPECT_EQ(desktop.quits, 1);
    }
}
