// The process entry of VuzavoVuzeraz: the display check, the application object, the icon export
// that runs before launching finishes, and the scenes.

#include "DaziruPlatform/Environment.h"
#include "VuzavoVuzeraz/Effects/Audio/LiveAudio.h"
#include "VuzavoVuzeraz/Frame/AppDelegate.h"
#include "VuzavoVuzeraz/Frame/AppModels.h"
#include "VuzavoVuzeraz/Frame/AppSettings.h"
#include "VuzavoVuzeraz/Frame/DisplayCheck.h"
#include "VuzavoVuzeraz/Frame/Views/AppScenes.h"
#include "VuzavoVuzeraz/Frame/Views/IconExport.h"
#include "VuzavoVuzeraz/Shell/LaunchHooks.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// While QApplication starts: a display that is named but cannot be reached ends the process with
// one line of ours instead of Qt's abort and its advice to reinstall.
QtMessageHandler previousHandler = nullptr;
std::string unreachable;

void startupMessages(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (!unreachable.empty()) {
        if (type == QtFatalMsg) {
            std::fprintf(stderr, "%s\n", vuzavo::unreachableDisplay(unreachable).c_str());
            std::_Exit(2);
        }
        if (QByteArrayView(context.category ? context.category : "") == "qt.qpa.plugin") return;
    }
    if (message.contains(QLatin1String("could not connect to display"))) {
        unreachable = daziru::platform::processEnvValue("DISPLAY").value_or("");
        return;
    }
    if (message.contains(QLatin1String("Failed to create wl_display"))) {
        unreachable = daziru::platform::processEnvValue("WAYLAND_DISPLAY").value_or("");
        return;
    }
    previousHandler(type, context, message);
}

} // namespace

int main(int argc, char** argv) {
    // Before any thread starts: the environment is read by the audio library later.
    vuzavo::nameAudioStreams();
    if (auto missing = vuzavo::missingDisplay(vuzavo::chosenPlatform(argc, argv))) {
        std::fprintf(stderr, "%s\n", missing->c_str());
        return 2;
    }
    previousHandler = qInstallMessageHandler(startupMessages);
    QApplication application(argc, argv);
    qInstallMessageHandler(previousHandler);
    QApplication::setApplicationName(QStringLiteral("VuzavoVuzeraz"));
    QApplication::setApplicationVersion(QStringLiteral(VUZAVO_VERSION));
    QApplication::setDesktopFileName(QStringLiteral("VuzavoVuzeraz"));
    application.setProperty("buildNumber", QStringLiteral(VUZAVO_BUILD));

    // A desktop launch logs to its file from here on, so the fixture home's line lands there; the
    // settings file follows that home, if any, before anything reads a setting; the hooks are
    // read here, once, before anything else starts.
    vuzavo::keepLogWhenLaunchedFromDesktop();
    vuzavo::openAppSettings();
    const vuzavo::LaunchHooks& hooks = vuzavo::launchHooks();
    if (hooks.exportAppIcon) {
        vuzavo::exportApplicationIcons(QString::fromStdString(*hooks.exportAppIcon));
        return 0;
    }

    // Before anything makes a sound or speaks.
    vuzavo::installAudioBackend(vuzavo::liveAudioBackend());

    vuzavo::AppScenes scenes;
    scenes.launch();
    return QApplication::exec();
}
