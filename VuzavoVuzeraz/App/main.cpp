// The process entry of VuzavoVuzeraz: the application object, the icon export that runs before
// launching finishes, and the scenes.

#include "VuzavoVuzeraz/Frame/AppModels.h"
#include "VuzavoVuzeraz/Frame/Views/AppScenes.h"
#include "VuzavoVuzeraz/Frame/Views/IconExport.h"
#include "VuzavoVuzeraz/Shell/LaunchHooks.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("VuzavoVuzeraz"));
    QApplication::setApplicationVersion(QStringLiteral(VUZAVO_VERSION));
    QApplication::setDesktopFileName(QStringLiteral("VuzavoVuzeraz"));
    application.setProperty("buildNumber", QStringLiteral(VUZAVO_BUILD));

    // The hooks are read here, once, before anything else starts.
    const vuzavo::LaunchHooks& hooks = vuzavo::launchHooks();
    if (hooks.exportAppIcon) {
        vuzavo::exportApplicationIcons(QString::fromStdString(*hooks.exportAppIcon));
        return 0;
    }

    vuzavo::AppScenes scenes;
    scenes.launch();
    return QApplication::exec();
}
