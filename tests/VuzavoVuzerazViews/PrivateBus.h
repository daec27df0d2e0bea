#pragma once

#include <QProcess>
#include <QStandardPaths>
#include <QString>

namespace vuzavo::testing {

// A bus daemon of our own for the length of a test; `address` stays empty without dbus-daemon.
struct PrivateBus {
    QProcess daemon;
    QString address;
    PrivateBus() {
        const QString program = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        if (program.isEmpty()) return;
        daemon.start(program, {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--nopidfile"),
                               QStringLiteral("--print-address=1")});
        if (!daemon.waitForStarted(5000)) return;
        while (!daemon.canReadLine() && daemon.waitForReadyRead(5000)) {}
        address = QString::fromUtf8(daemon.readLine()).trimmed();
    }
    ~PrivateBus() {
        daemon.terminate();
        daemon.waitForFinished(3000);
    }
};

} // namespace vuzavo::testing
