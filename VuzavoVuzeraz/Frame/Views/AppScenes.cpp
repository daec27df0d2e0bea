/*
 * Builds the application's long-lived objects and ties the windows, the tray presence and the quit
 * path together through callbacks. Quitting from a window or the tray goes to the delegate, which
 * was handed the call that ends the event loop. launch must follow construction, as it uses the
 * delegate and windows made there.
 */
#include "VuzavoVuzeraz/Frame/Views/AppScenes.h"

#include "DaziruPlatform/UserDefaults.h"
#include "VuzavoVuzeraz/Effects/VoicePlayer.h"
#include "VuzavoVuzeraz/Frame/AppDelegate.h"
#include "VuzavoVuzeraz/Frame/AppLifecycle.h"
#include "VuzavoVuzeraz/Frame/AppModels.h"
#include "VuzavoVuzeraz/Frame/AppNavigation.h"
#include "VuzavoVuzeraz/Frame/Views/AppWindows.h"
#include "VuzavoVuzeraz/Frame/Views/MainView.h"
#include "VuzavoVuzeraz/Frame/Views/QtWindowSystem.h"
#include "VuzavoVuzeraz/Frame/Views/SystemPresence.h"
#include "VuzavoVuzeraz/Shell/Scheduler.h"

#include <QCoreApplication>

namespace vuzavo {

AppScenes::AppScenes() {
    // The voice is reached only when needed, after the log has been redirected.
    delegate_ = std::make_unique<AppDelegate>([]() -> VoicePlayer& { return VoicePlayer::shared(); }, Scheduler::main(),
                                              [] { QCoreApplication::quit(); });
    auto quit = [this] { delegate_->requestTermination(); };
    SystemPresence::shared().setQuit(quit);
    windowSystem_ = std::make_unique<QtWindowSystem>(AppLifecycle::shared(), quit);
    // windows_ is still empty here; the lambda looks it up only when called, after the assignment
    // below.
    auto openWindow = [this](std::string_view identifier) { windows_->open(identifier); };
    windows_ = std::make_unique<AppWindows>(
        [openWindow, quit] {
            // Runs for each main window opened, so every window gets its own view over the same
            // shared services.
            MainView::Services services{
                AppModels::shared(),   AppNavigation::shared(), SystemPresence::shared(),
                VoicePlayer::shared(), AppLifecycle::shared(),  daziru::platform::standardDefaults(),
                launchHooks()};
            return new MainView(services, {openWindow, quit});
        },
        AppNavigation::shared(), quit);
    // Without a tray the main window's Monitor menu opens the panel and the detail window.
    SystemPresence& presence = SystemPresence::shared();
    windows_->setMonitorEntry({[&presence](QRect anchor, QRect area) { presence.togglePanel(anchor, area); },
                               [&presence] { presence.panelActions().detail(MonitorSection::cpu); }});
    // With windows_ as the context, the connection ends when the windows are destroyed, so the
    // lambda cannot run on an empty pointer. Until the first signal, AppWindows keeps its own
    // default of showing the menu.
    QObject::connect(&presence, &SystemPresence::trayChanged, windows_.get(),
                     [this, &presence] { windows_->setMonitorShown(!presence.hasTrayItem()); });
}

// The delegate goes last, as the first declared member, so the quit callbacks held by the windows
// stay valid while they are torn down.
AppScenes::~AppScenes() {
    // The windows go first; the watcher sees them close as the process ends.
    windows_.reset();
    windowSystem_.reset();
}

// The palette is set before the main window is made, so its widgets are built with the dark
// colours.
void AppScenes::launch() {
    delegate_->applicationDidFinishLaunching();
    applyDarkAppearance();
    windows_->openMain();
}

} // namespace vuzavo
