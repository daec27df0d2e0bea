// The process entry of VuzavoVuzeraz: --help and --version, the display check, the application
// object, the icon export that runs before launching finishes, one instance per session, and the
// scenes.

#include "DaziruPlatform/Environment.h"
#include "DaziruPlatform/UserDefaults.h"
#include "VuzavoVuzeraz/Effects/Audio/LiveAudio.h"
#include "VuzavoVuzeraz/Frame/AppDelegate.h"
#include "VuzavoVuzeraz/Frame/AppLifecycle.h"
#include "VuzavoVuzeraz/Frame/AppModels.h"
#include "VuzavoVuzeraz/Frame/AppSettings.h"
#include "VuzavoVuzeraz/Frame/DisplayCheck.h"
#include "VuzavoVuzeraz/Frame/SingleInstance.h"
#include "VuzavoVuzeraz/Frame/Views/AppScenes.h"
#include "VuzavoVuzeraz/Frame/Views/IconExport.h"
#include "VuzavoVuzeraz/Shell/LaunchHooks.h"
#include "VuzavoVuzeraz/Shell/Texts.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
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

// --help and --version answer on standard output and end the process before any window, display
// or session is touched.
std::optional<int> answerOptions(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const char* option = argv[i];
        if (std::strcmp(option, "--help") == 0 || std::strcmp(option, "-h") == 0) {
            std::fputs(vuzavo::text(QStringLiteral("cli.usage")).toUtf8().append('\n').constData(), stdout);
            return 0;
        }
        if (std::strcmp(option, "--version") == 0) {
            std::printf("VuzavoVuzeraz %s\n", VUZAVO_VERSION);
            return 0;
        }
    }
    return std::nullopt;
}

} // namespace

int main(int argc, char** argv) {
    if (auto status = answerOptions(argc, argv)) return *status;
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
    vuzavo::keepScanStatusPath(daziru::platform::standardDefaults(), vuzavo::kernelRelease());
    const vuzavo::LaunchHooks& hooks = vuzavo::launchHooks();
    if (hooks.exportAppIcon) {
        vuzavo::exportApplicationIcons(QString::fromStdString(*hooks.exportAppIcon));
        return 0;
    }

    // One application per session: a later start shows the running one's window and ends. A
    // scripted run is a run of its own and neither asks nor answers.
    std::optional<vuzavo::SingleInstance> instance;
    std::string folder = vuzavo::SingleInstance::sessionFolder();
    if (!folder.empty() && !vuzavo::SingleInstance::runsApart(vuzavo::AppDelegate::environmentNames())) {
        instance.emplace(folder);
        switch (instance->claim()) {
        case vuzavo::SingleInstance::Role::raised:
            return 0;
        case vuzavo::SingleInstance::Role::unreached:
            return 1;
        case vuzavo::SingleInstance::Role::first:
            instance->setOnShow([] { vuzavo::AppLifecycle::shared().showWindow(); });
            break;
        }
    }

    // Before anything makes a sound or speaks.
    vuzavo::installAudioBackend(vuzavo::liveAudioBackend());

    vuzavo::AppScenes scenes;
    scenes.launch();
    return QApplication::exec();
}
