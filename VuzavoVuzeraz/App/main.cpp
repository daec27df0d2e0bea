// The process entry of VuzavoVuzeraz: the application object, the icon export that runs before
// launching finishes, and the scenes.

#include "DaziruPlatform/Environment.h"
#include "VuzavoVuzeraz/Frame/Views/AppScenes.h"
#include "VuzavoVuzeraz/Frame/Views/IconExport.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("VuzavoVuzeraz"));
    QApplication::setApplicationVersion(QStringLiteral(VUZAVO_VERSION));
    QApplication::setDesktopFileName(QStringLiteral("VuzavoVuzeraz"));
    application.setProperty("buildNumber", QStringLiteral(VUZAVO_BUILD));

    if (auto folder = daziru::platform::envValue("DAZIRU_EXPORT_APPICON")) {
        vuzavo::exportApplicationIcons(QString::fromStdString(*folder));
        return 0;
    }

    vuzavo::AppScenes scenes;
    scenes.launch();
    return QApplication::exec();
}
