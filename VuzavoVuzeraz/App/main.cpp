// The process entry of VuzavoVuzeraz: the application object, its two windows and menus, and the
// delegate's launch, log and quit handling.

#include "DaziruPlatform/Environment.h"
#include "DaziruPlatform/UserDefaults.h"
#include "VuzavoVuzeraz/Effects/VoicePlayer.h"
#include "VuzavoVuzeraz/Monitor/Views/SystemPresence.h"
#include "VuzavoVuzeraz/Shell/AppDelegate.h"
#include "VuzavoVuzeraz/Shell/AppLifecycle.h"
#include "VuzavoVuzeraz/Shell/AppModels.h"
#include "VuzavoVuzeraz/Shell/AppNavigation.h"
#include "VuzavoVuzeraz/Shell/Scheduler.h"
#include "VuzavoVuzeraz/Shell/Views/AppWindows.h"
#include "VuzavoVuzeraz/Shell/Views/IconExport.h"
#include "VuzavoVuzeraz/Shell/Views/MainView.h"
#include "VuzavoVuzeraz/Shell/Views/QtWindowSystem.h"

#include <QApplication>

#include <memory>

using namespace vuzavo;

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("VuzavoVuzeraz"));
    QApplication::setApplicationVersion(QStringLiteral(VUZAVO_VERSION));
    QApplication::setDesktopFileName(QStringLiteral("VuzavoVuzeraz"));
    application.setProperty("buildNumber", QStringLiteral(VUZAVO_BUILD));

    // Before launching finishes: the icon export writes the icons and ends the process.
    if (auto folder = daziru::platform::envValue("DAZIRU_EXPORT_APPICON")) {
        exportApplicationIcons(QString::fromStdString(*folder));
        return 0;
    }

    // The voice is reached only when needed, after the log has been redirected.
    AppDelegate delegate([]() -> VoicePlayer& { return VoicePlayer::shared(); }, Scheduler::main(),
                         [] { QCoreApplication::quit(); });
    delegate.applicationDidFinishLaunching();
    applyDarkAppearance();

    auto quit = [&delegate] { delegate.requestTermination(); };
    QtWindowSystem windowSystem(AppLifecycle::shared(), quit);
    std::unique_ptr<AppWindows> windows;
    auto openWindow = [&windows](std::string_view identifier) {
        if (windows) windows->open(identifier);
    };
    windows = std::make_unique<AppWindows>(
        [&] {
            MainView::Services services{AppModels::shared(), AppNavigation::shared(), SystemPresence::shared(),
                                        VoicePlayer::shared(), AppLifecycle::shared(), daziru::platform::standardDefaults()};
            return new MainView(services, {openWindow, quit});
        },
        AppNavigation::shared(), quit);
    windows->openMain();

    int status = QApplication::exec();
    windows.reset();
    return status;
}
