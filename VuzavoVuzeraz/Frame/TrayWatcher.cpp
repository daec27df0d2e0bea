/*
 * Tracks over D-Bus whether a tray watcher and a tray host exist, and keeps one item registered
 * with whichever watcher owns the service name. The constructor subscribes first and then asks for
 * the present state; from then on, owner changes and host signals update the two flags. Host
 * answers go through set, which emits changed only on a real difference.
 */
#include "VuzavoVuzeraz/Frame/TrayWatcher.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>
#include <QDBusVariant>

namespace vuzavo {

namespace {

const QString statusWatcherPath = QStringLiteral("/StatusNotifierWatcher");
const QString statusWatcherInterface = QStringLiteral("org.kde.StatusNotifierWatcher");
constexpr int watcherCallWait = 500; // milliseconds; a watcher that takes longer counts as absent

} // namespace

TrayWatcher::TrayWatcher(QDBusConnection bus) : bus_(std::move(bus)) {
    // Without a bus both flags stay false, and registerItem merely stores the name.
    if (!bus_.isConnected()) return;
    const QString name = QString::fromLatin1(service);
    serviceWatcher_ = new QDBusServiceWatcher(name, bus_, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(serviceWatcher_, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString&, const QString&, const QString& owner) { ownerChanged(owner); });
    // Subscribed before the first query, so a host that registers in between is not missed.
    bus_.connect(name, statusWatcherPath, statusWatcherInterface, QStringLiteral("StatusNotifierHostRegistered"), this,
                 SLOT(hostRegistered()));
    bus_.connect(name, statusWatcherPath, statusWatcherInterface, QStringLiteral("StatusNotifierHostUnregistered"), this,
                 SLOT(hostUnregistered()));
    // At start the answer is awaited, so the application knows at once whether a tray shows it.
    if (bus_.interface() && bus_.interface()->isServiceRegistered(name)) {
        // Set before the query, because the reply handler passes this flag on unchanged.
        watcherPresent_ = true;
        readHost(true);
    }
}

TrayWatcher::~TrayWatcher() = default;

void TrayWatcher::registerItem(const QString& itemService) {
    // Kept even when no watcher runs; ownerChanged sends it once one appears.
    item_ = itemService;
    if (watcherPresent_) sendRegistration();
}

void TrayWatcher::ownerChanged(const QString& owner) {
    if (owner.isEmpty()) {
        set(false, false);
        return;
    }
    // False when the name passes straight from one owner to another: the new watcher still needs
    // the item, but its presence has not changed.
    bool appeared = !watcherPresent_;
    watcherPresent_ = true;
    if (!item_.isEmpty()) sendRegistration();
    // Emitted here because set, called later from readHost, finds the watcher flag already true
    // and would report only a change of host.
    if (appeared) emit changed();
    readHost();
}

void TrayWatcher::readHost(bool wait) {
    QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(service), statusWatcherPath,
                                                       QStringLiteral("org.freedesktop.DBus.Properties"),
                                                       QStringLiteral("Get"));
    call << statusWatcherInterface << QStringLiteral("IsStatusNotifierHostRegistered");
    // An error, a timeout or an empty reply counts as no host.
    auto take = [this](const QDBusMessage& reply) {
        bool host = false;
        if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
            host = reply.arguments().front().value<QDBusVariant>().variant().toBool();
        set(watcherPresent_, host);
    };
    if (wait) {
        take(bus_.call(call, QDBus::Block, watcherCallWait));
        return;
    }
    // A watcher that has just appeared may be busy calling the items it knows (ours among them):
    // its answer is awaited without blocking.
    auto* pending = new QDBusPendingCallWatcher(bus_.asyncCall(call, 4 * watcherCallWait), this);
    connect(pending, &QDBusPendingCallWatcher::finished, this, [take](QDBusPendingCallWatcher* answered) {
        // Deleted later because the object is still emitting its signal.
        answered->deleteLater();
        take(answered->reply());
    });
}

// Without waiting: the watcher reads the item's properties before it answers.
void TrayWatcher::sendRegistration() {
    QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(service), statusWatcherPath, statusWatcherInterface,
                                                       QStringLiteral("RegisterStatusNotifierItem"));
    call << item_;
    bus_.send(call);
}

// The signal comes from the watcher itself, so it proves both are present without a query.
void TrayWatcher::hostRegistered() { set(true, true); }

// Another host may remain: the watcher says.
void TrayWatcher::hostUnregistered() { readHost(); }

// Both flags are stored before the signal, so a slot that reads them sees a matching pair.
void TrayWatcher::set(bool watcher, bool host) {
    if (watcher == watcherPresent_ && host == hostPresent_) return;
    watcherPresent_ = watcher;
    hostPresent_ = host;
    emit changed();
}

} // namespace vuzavo
