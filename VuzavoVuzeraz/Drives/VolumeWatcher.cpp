/*
 * Turns volume changes into one delayed call of the callback. The constructor tries the system bus
 * first and opens the mount table only when that fails. Either way a signal only starts the timer
 * settle_, and its timeout is the one place that calls changed_. With neither source, the object
 * exists but stays silent and source_ keeps its default.
 */
#include "VuzavoVuzeraz/Drives/VolumeWatcher.h"

#include "DaziruPlatform/Log.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QSocketNotifier>
#include <QTimer>

#include <fcntl.h>
#include <unistd.h>

namespace vuzavo {

namespace {

const QString kService = QStringLiteral("org.freedesktop.UDisks2");
const QString kManager = QStringLiteral("/org/freedesktop/UDisks2");
const QString kObjectManager = QStringLiteral("org.freedesktop.DBus.ObjectManager");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");

// Reads the mount table to its end, which is what re-arms its change signal.
void drain(int descriptor) {
    // Reading goes on from the descriptor's offset, which the previous drain left at the end, so
    // without the rewind nothing would be read again.
    if (::lseek(descriptor, 0, SEEK_SET) < 0) return;
    char buffer[8192];
    // The text itself is thrown away; the loop ends at the end of the table (0) or on an error
    // (-1).
    while (::read(descriptor, buffer, sizeof buffer) > 0) {
    }
}

} // namespace

VolumeWatcher::VolumeWatcher(std::function<void()> changed, const QString& mountTable)
    : changed_(std::move(changed)), settle_(new QTimer(this)) {
    settle_->setSingleShot(true);
    // Starting a running timer begins its wait anew: signals at 0, 100 and 200 ms give one call at
    // about 450 ms.
    settle_->setInterval(250);
    connect(settle_, &QTimer::timeout, this, [this] {
        if (changed_) changed_();
    });
    if (watchBus()) {
        source_ = QStringLiteral("udisks2");
    } else if (watchMountTable(mountTable)) {
        source_ = QStringLiteral("mountinfo");
        daziru::platform::logLine("drives", "no UDisks2 on the system bus; watching " + mountTable.toStdString());
    } else {
        daziru::platform::logLine("drives", "no UDisks2 on the system bus and no mount table to watch");
    }
}

VolumeWatcher::~VolumeWatcher() {
    if (mountTable_ >= 0) ::close(mountTable_);
}

bool VolumeWatcher::watchBus() {
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected() || !bus.interface()) return false;
    // An error in the reply yields false as well, so a bus that doesn't answer leads on to the
    // mount table.
    if (!bus.interface()->isServiceRegistered(kService).value()) return false;
    // The slot takes no parameters, so the signal's arguments are dropped; the callback's owner
    // learns only that something changed.
    bool added = bus.connect(kService, kManager, kObjectManager, QStringLiteral("InterfacesAdded"), this,
                             SLOT(objectsChanged()));
    bool removed = bus.connect(kService, kManager, kObjectManager, QStringLiteral("InterfacesRemoved"), this,
                               SLOT(objectsChanged()));
    // Mount points and labels change on existing objects; any object of the service.
    bool properties = bus.connect(kService, QString(), kProperties, QStringLiteral("PropertiesChanged"), this,
                                  SLOT(propertiesChanged(QString, QVariantMap, QStringList)));
    return added && removed && properties;
}

bool VolumeWatcher::watchMountTable(const QString& path) {
    QByteArray name = path.toLocal8Bit();
    mountTable_ = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
    if (mountTable_ < 0) return false;
    drain(mountTable_);
    // Exception is the type that answers to POLLPRI. The table counts as readable all the time, so
    // a Read notifier would fire without pause.
    notifier_ = new QSocketNotifier(mountTable_, QSocketNotifier::Exception, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] { mountTableChanged(); });
    return true;
}

void VolumeWatcher::mountTableChanged() {
    drain(mountTable_);
    settle_->start();
}

void VolumeWatcher::objectsChanged() { settle_->start(); }

void VolumeWatcher::propertiesChanged(const QString& interface, const QVariantMap& changed,
                                      const QStringList& invalidated) {
    // Changes to other properties don't start the timer.
    static const QStringList watched = {QStringLiteral("MountPoints"), QStringLiteral("IdLabel"),
                                        QStringLiteral("Size"), QStringLiteral("MediaAvailable")};
    if (!interface.startsWith(QStringLiteral("org.freedesktop.UDisks2."))) return;
    for (const auto& name : watched) {
        // A changed property comes either with its new value in the map or by name alone in the
        // invalidated list, so both are searched. One match is enough.
        if (changed.contains(name) || invalidated.contains(name)) {
            settle_->start();
            return;
        }
    }
}

} // namespace vuzavo
