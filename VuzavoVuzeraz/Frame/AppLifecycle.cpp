#include "VuzavoVuzeraz/Frame/AppLifecycle.h"

#include "DaziruPlatform/Log.h"
#include "DaziruPlatform/UserDefaults.h"
#include "VuzavoVuzeraz/Effects/SoundEngine.h"
#include "VuzavoVuzeraz/Effects/VoicePlayer.h"
#include "VuzavoVuzeraz/Frame/AppModels.h"
#include "VuzavoVuzeraz/Monitor/MonitorModel.h"
#include "VuzavoVuzeraz/Shell/LaunchHooks.h"
#include "VuzavoVuzeraz/Shell/Scheduler.h"

#include <cmath>

namespace vuzavo {

using daziru::platform::logLine;

namespace {

// Hook delays sleep whole milliseconds, the fraction dropped.
double wholeMilliseconds(double seconds) { return std::floor(seconds * 1000) / 1000; }

} // namespace

AppLifecycle& AppLifecycle::shared() {
    static auto* lifecycle =
        new AppLifecycle(Scheduler::main(), SoundEngine::shared(), VoicePlayer::shared(), monitorModel());
    return *lifecycle;
}

AppLifecycle::AppLifecycle(Scheduler& scheduler, SoundEngine& sound, VoicePlayer& voice, MonitorModel& monitor)
    : scheduler_(scheduler), sound_(sound), voice_(voice), monitor_(monitor),
      tasks_(std::make_unique<TaskScope>(scheduler)) {}

AppLifecycle::~AppLifecycle() = default;

bool AppLifecycle::countsAsOpen(const WindowInfo& window) {
    return window.visible && window.canBecomeMain && !window.isPanel;
}

bool AppLifecycle::canBeMainWindow(const WindowInfo& window) {
    // Visibility is not asked: a window ordered out but still listed is found and brought back.
    return window.canBecomeMain && !window.isPanel && window.identifier != WindowID::monitorTest &&
           window.identifier != WindowID::monitorDetail;
}

std::optional<WindowInfo> AppLifecycle::mainWindow() const {
    if (!windows_) return std::nullopt;
    // The toolkit lists top-level windows in no fixed order, so the window named "main" is
    // preferred over another that could be main (the About window, say).
    std::optional<WindowInfo> first;
    for (const auto& window : windows_->windows()) {
        if (!canBeMainWindow(window)) continue;
        if (window.identifier == WindowID::main) return window;
        if (!first) first = window;
    }
    return first;
}

void AppLifecycle::start(const LaunchHooks& hooks) {
    if (started_) return;
    started_ = true;
    auto closeAfter = hooks.closeWindowAfter;
    auto reopenAfter = hooks.reopenAfter;
    if (!closeAfter) return;
    tasks_->after(wholeMilliseconds(*closeAfter), [this, reopenAfter] {
        if (auto main = mainWindow()) windows_->performClose(main->handle);
        if (!reopenAfter) return;
        tasks_->after(wholeMilliseconds(*reopenAfter), [this] { showWindow(); });
    });
}

void AppLifecycle::showWindow() {
    if (windows_) {
        windows_->setActivationPolicy(ActivationPolicy::regular);
        windows_->activate();
        if (auto main = mainWindow()) {
            windows_->makeKeyAndOrderFront(main->handle);
        } else if (reopenWindow) {
            // The new window may not be shown yet; its own notification completes the switch.
            reopenWindow();
        }
    } else if (reopenWindow) {
        reopenWindow();
    }
    refresh(false);
}

void AppLifecycle::setTrayShown(bool shown) {
    const bool lost = trayShown_ && !shown;
    trayShown_ = shown;
    if (lost) tasks_->post([this] { trayLost(); });
}

void AppLifecycle::trayLost() {
    if (trayShown_ || hasWindow_ || quitting_ || !windows_) return;
    if (!monitor_.keepsInMenuBar()) {
        quitting_ = true;
        windows_->quit();
        return;
    }
    logLine("lifecycle", "the tray went away, the window comes back");
    showWindow();
}

void AppLifecycle::windowWillClose() {
    tasks_->post([this] { refresh(true); });
}

void AppLifecycle::windowBecameMain() {
    tasks_->post([this] { refresh(false); });
}

void AppLifecycle::refresh(bool afterClose) {
    if (!windows_ || quitting_) return;
    bool open = false;
    for (const auto& window : windows_->windows()) open = open || countsAsOpen(window);
    if (open == hasWindow_) return;
    if (!open && (afterClose || !trayShown_) && !(monitor_.keepsInMenuBar() && trayShown_)) {
        // Closing the last window quits unless the monitor keeps the application in a tray that
        // shows it; without a tray, the last window gone by any way (its hide may be seen before
        // its close) quits too. The notifications still on their way change nothing then.
        quitting_ = true;
        windows_->quit();
        return;
    }
    hasWindow_ = open;
    logLine("lifecycle", open ? "window open, in the Dock" : "no window, menu bar only");
    windows_->setActivationPolicy(open ? ActivationPolicy::regular : ActivationPolicy::accessory);
    if (open) windows_->showApplicationIcon();
    sound_.setMuted(!open || voice_.isMuted(), voice_.volume());
    if (!open) voice_.stop();
    emit hasWindowChanged();
}

} // namespace vuzavo
