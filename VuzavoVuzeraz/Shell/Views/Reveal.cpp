/*
 * Asks the desktop's file manager over D-Bus to show a path, and opens the folder that holds it
 * when that fails. The bus is tried first; fallBack takes over both when there is no connection
 * and when the call ends in an error. The bus, the opener and the way to start it come in through
 * Services, so the same flow can run with others in their place.
 */
#include "VuzavoVuzeraz/Shell/Views/Reveal.h"

#include "DaziruPlatform/Log.h"
#include "DaziruPlatform/ProcessRunner.h"
#include "VuzavoVuzeraz/Shell/Scheduler.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUrl>

namespace vuzavo {

namespace {

// The file manager may be started by the bus first; after this it counts as absent.
constexpr int callTimeoutMs = 5000;

void fallBack(const QString& path, const Reveal::Services& services, const std::function<void(Reveal::Outcome)>& done) {
    auto finish = [&](Reveal::Outcome outcome) {
        if (done) done(outcome);
    };
    if (services.opener.isEmpty() || !services.start) {
        daziru::platform::logLine("reveal", "no file manager to show " + path.toStdString());
        finish(Reveal::Outcome::unavailable);
        return;
    }
    const QString parent = QFileInfo(path).absolutePath();
    services.start({services.opener.toStdString(), parent.toStdString()});
    // Reported as soon as the opener has been handed to start; whether it then succeeds is not
    // known here.
    finish(Reveal::Outcome::parentOpened);
}

} // namespace

Reveal::Services Reveal::Services::live() {
    Services services;
    services.bus = [] { return QDBusConnection::sessionBus(); };
    services.opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    services.start = [](const std::vector<std::string>& arguments) {
        // Not waited for: the opener may stay as long as the window it opened.
        Scheduler::main().runDetached([arguments] {
            daziru::platform::ProcessOptions options;
            options.captureError = false;
            daziru::platform::runProcess(arguments, options);
        });
    };
    return services;
}

void Reveal::show(const QString& path, std::function<void(Outcome)> done) {
    // Built on the first call and kept, so PATH is searched once, while the bus function is still
    // asked on each show.
    static const Services services = Services::live();
    show(path, services, std::move(done));
}

void Reveal::show(const QString& path, const Services& services, std::function<void(Outcome)> done) {
    const QDBusConnection bus = services.bus ? services.bus() : QDBusConnection(QString());
    // On this path done runs before show returns; on the bus path it runs later, from the event
    // loop.
    if (!bus.isConnected()) {
        fallBack(path, services, done);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    call << QStringList{QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded)} << QString();
    // The watcher has no parent and frees itself in the handler. The handler holds copies of path
    // and services, since the caller's may be gone when the reply comes.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, callTimeoutMs));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [watcher, path, services, done = std::move(done)] {
                         // Deferred deletion, because the watcher is still sending its signal and
                         // is read on the next line.
                         watcher->deleteLater();
                         // A timeout counts as an error too, so a silent file manager also ends in
                         // the fallback.
                         if (watcher->isError()) {
                             fallBack(path, services, done);
                         } else if (done) {
                             done(Outcome::fileManager);
                         }
                     });
}

} // namespace vuzavo
