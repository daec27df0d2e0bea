#pragma once

#include <QObject>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vuzavo {

class MonitorModel;
class Scheduler;
class SoundEngine;
class TaskScope;
class VoicePlayer;
struct LaunchHooks;

// Identifiers of the application's windows.
namespace WindowID {
inline constexpr std::string_view main = "main";
inline constexpr std::string_view about = "about";
// The monitor's detail window: an ordinary window that keeps the application in the task bar
// while it is open, but is never taken for the main window.
inline constexpr std::string_view monitorDetail = "monitor-detail";
inline constexpr std::string_view monitorTest = "monitor-test";
} // namespace WindowID

// Task bar application (windows, sound) or tray-only (no window, sound muted, voice stopped).
enum class ActivationPolicy { regular, accessory };

// One window as the lifecycle sees it.
struct WindowInfo {
    std::uintptr_t handle = 0;
    std::string identifier; // empty when the window has none
    bool visible = false;
    bool canBecomeMain = false;
    bool isPanel = false;
    bool operator==(const WindowInfo&) const = default;
};

// What the lifecycle needs of the platform's windows; the views implement it over the
// application's top-level widgets.
class WindowSystem {
public:
    virtual ~WindowSystem() = default;
    // Every window of the application, in the platform's order, hidden ones included.
    virtual std::vector<WindowInfo> windows() const = 0;
    virtual void setActivationPolicy(ActivationPolicy policy) = 0;
    virtual void activate() = 0;
    // As if its close button had been clicked.
    virtual void performClose(std::uintptr_t handle) = 0;
    virtual void makeKeyAndOrderFront(std::uintptr_t handle) = 0;
    // The drawn application icon without a progress ring.
    virtual void showApplicationIcon() = 0;
    virtual void quit() = 0;
};

// Switches the application between task bar use while a window is open and tray-only use while
// none is, brings the main window back on request and runs the close and reopen test hooks.
// When the last window closes and the monitor does not keep the application in the menu bar, or
// no tray shows its item, the application quits instead. Main thread only.
class AppLifecycle : public QObject {
    Q_OBJECT
public:
    static AppLifecycle& shared();

    AppLifecycle(Scheduler& scheduler, SoundEngine& sound, VoicePlayer& voice, MonitorModel& monitor);
    ~AppLifecycle() override;

    // The windows to watch; set once by the views before start().
    void setWindowSystem(WindowSystem* windows) { windows_ = windows; }

    // Opens a new main window; set by the main view.
    std::function<void()> reopenWindow;

    // Whether a tray shows the application's item: without one nothing could bring a closed
    // window back, so closing the last window quits whatever the monitor's setting says. A tray
    // that goes while no window is open (a panel restart) took the last way back: the window
    // comes back then, or the application quits when the monitor no longer keeps it.
    void setTrayShown(bool shown);
    bool trayShown() const { return trayShown_; }

    // Whether an ordinary window is open (true at launch: the main window is presented).
    bool hasWindow() const { return hasWindow_; }
    bool started() const { return started_; }

    // Once per process: applies the close-window and reopen hooks.
    void start(const LaunchHooks& hooks);
    // Brings the main window to the front, or opens a new one.
    void showWindow();

    // Window notifications; each refreshes the state once the notification has been handled.
    void windowWillClose();
    void windowBecameMain();

    static bool countsAsOpen(const WindowInfo& window);
    static bool canBeMainWindow(const WindowInfo& window);

signals:
    void hasWindowChanged();

private:
    void refresh(bool afterClose);
    void trayLost();
    std::optional<WindowInfo> mainWindow() const;

    Scheduler& scheduler_;
    SoundEngine& sound_;
    VoicePlayer& voice_;
    MonitorModel& monitor_;
    WindowSystem* windows_ = nullptr;
    std::unique_ptr<TaskScope> tasks_;
    bool hasWindow_ = true;
    bool trayShown_ = true;
    bool started_ = false;
    bool quitting_ = false;
};

} // namespace vuzavo
