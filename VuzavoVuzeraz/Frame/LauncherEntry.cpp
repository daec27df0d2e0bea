/*
 * Sends launcher progress as a D-Bus signal and remembers the last value sent, so repeated values
 * cost nothing.
 */
#include "VuzavoVuzeraz/Frame/LauncherEntry.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QVariantMap>

namespace vuzavo {

LauncherEntry::LauncherEntry(QString desktopId) : uri_(QStringLiteral("application://") + desktopId) {}

void LauncherEntry::setProgress(std::optional<double> progress) {
    // shown_ starts empty, so hiding before a first value sends nothing. Setting 0.5 twice sends
    // one signal, while 0.0 and none count as different.
    if (progress == shown_) return; // hidden at first
    QDBusConnection bus = QDBusConnection::sessionBus();
    // Returning before shown_ is updated lets a later call with the same value try again.
    if (!bus.isConnected()) return;
    QVariantMap properties;
    // Hiding still carries a number, 0.0; the flag below is what tells it from real progress at
    // zero.
    properties.insert(QStringLiteral("progress"), progress.value_or(0.0));
    properties.insert(QStringLiteral("progress-visible"), progress.has_value());
    QDBusMessage update = QDBusMessage::createSignal(QStringLiteral("/com/canonical/unity/launcherentry/VuzavoVuzeraz"),
                                                     QStringLiteral("com.canonical.Unity.LauncherEntry"),
                                                     QStringLiteral("Update"));
    update << uri_ << properties;
    if (!bus.send(update)) return;
    shown_ = progress;
    ++sent_;
}

} // namespace vuzavo
