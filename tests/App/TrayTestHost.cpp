// A tray host for tests: takes org.kde.StatusNotifierWatcher on the session bus, says a host is
// registered, and reads each item that registers as a panel would (its label, tooltip and
// pictures, again on each announced change). It writes what it sees to standard output:
//     host: watching
//     host: item <bus name>
//     host: label <text>
//     host: icon <sizes>            (each picture fetched, its sizes joined by ",")
//     host: icons in <n> s: <count> (with --count <n>: pictures announced during the n seconds
//                                    after the item registered)
//     host: activated               (with --activate <seconds>: Activate sent that long after)
// Usage: VuzavoVuzerazTrayTestHost [--count <seconds>] [--activate <seconds>]

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QTimer>

#include <cstdio>

namespace {

// Flushed after every line because standard output to a pipe is block-buffered, so a test waiting
// for a line would otherwise not see it while this process keeps running.
void say(const QString& line) {
    std::fputs(("host: " + line + "\n").toUtf8().constData(), stdout);
    std::fflush(stdout);
}

// Reads one property with the standard Get call, blocking for at most 2000 ms. An error reply, a
// timeout or a reply without arguments gives an invalid QVariant, which for the label turns into
// an empty string.
QVariant itemProperty(const QString& service, const QString& name) {
    QDBusMessage call = QDBusMessage::createMethodCall(service, QStringLiteral("/StatusNotifierItem"),
                                                       QStringLiteral("org.freedesktop.DBus.Properties"),
                                                       QStringLiteral("Get"));
    call << QStringLiteral("org.kde.StatusNotifierItem") << name;
    QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 2000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return {};
    // Get wraps its answer in a D-Bus variant, so one layer is taken off here and callers see the
    // plain value.
    return reply.arguments().front().value<QDBusVariant>().variant();
}

// The sizes of an a(iiay) picture list.
QString pictureSizes(const QVariant& value) {
    QStringList sizes;
    // Qt has no ready-made type for this structure, so it arrives undecoded. Reading moves a
    // cursor forward, and each begin call needs its matching end call, in this order.
    const auto argument = value.value<QDBusArgument>();
    argument.beginArray();
    while (!argument.atEnd()) {
        int width = 0;
        int height = 0;
        QByteArray pixels;
        argument.beginStructure();
        argument >> width >> height >> pixels;
        argument.endStructure();
        // Four bytes per pixel are expected: a 22 by 22 picture must hold 1936 bytes, and one with
        // any other length is left out. Widening to qsizetype first keeps the product from
        // overflowing an int.
        if (pixels.size() == qsizetype(width) * height * 4) sizes << QString::number(width);
    }
    argument.endArray();
    return sizes.join(',');
}

// The class info fixes the interface name that clients call, which Qt would otherwise derive from
// the class name. QDBusContext gives the slots access to the message being handled.
class Watcher : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ items)
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ hostRegistered)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)

public:
    double countFor = 0;
    // Negative means off, because 0 is a usable delay: Activate is then sent as soon as the event
    // loop runs again.
    double activateAfter = -1;

    QStringList items() const { return items_; }
    bool hostRegistered() const { return true; }
    int protocolVersion() const { return 0; }

public slots:
    void RegisterStatusNotifierItem(const QString& name) {
        // An item may register with an object path instead of a bus name. The sender's own bus
        // name is used then, so "/StatusNotifierItem" sent by ":1.42" is recorded as ":1.42".
        QString service = name.startsWith('/') ? message().service() : name;
        // A repeated registration must stop here, or the timers would start twice and the item be
        // reported again.
        if (items_.contains(service)) return;
        items_ << service;
        say("item " + service);
        QDBusConnection bus = QDBusConnection::sessionBus();
        const QString interface = QStringLiteral("org.kde.StatusNotifierItem");
        const QString path = QStringLiteral("/StatusNotifierItem");
        // Subscribing before the first reads means a change announced during them is not lost; it
        // waits for the event loop.
        bus.connect(service, path, interface, QStringLiteral("NewIcon"), this, SLOT(newIcon()));
        bus.connect(service, path, interface, QStringLiteral("XAyatanaNewLabel"), this, SLOT(newLabel(QString, QString)));
        say("label " + itemProperty(service, QStringLiteral("XAyatanaLabel")).toString());
        readIcon(service);
        emit StatusNotifierItemRegistered(service);
        if (countFor > 0) {
            // The picture just read is not counted, since only newIcon() adds to the counter.
            icons_ = 0;
            QTimer::singleShot(int(countFor * 1000), this,
                               [this] { say(QStringLiteral("icons in %1 s: %2").arg(countFor).arg(icons_)); });
        }
        if (activateAfter >= 0) {
            // The name is captured by value because this call has long returned when the timer
            // fires.
            QTimer::singleShot(int(activateAfter * 1000), this, [service] {
                QDBusMessage call = QDBusMessage::createMethodCall(service, QStringLiteral("/StatusNotifierItem"),
                                                                   QStringLiteral("org.kde.StatusNotifierItem"),
                                                                   QStringLiteral("Activate"));
                call << 400 << 20;
                // The reply is not looked at, so the line below tells that the call was made, not
                // that the item accepted it.
                QDBusConnection::sessionBus().call(call, QDBus::Block, 2000);
                say(QStringLiteral("activated"));
            });
        }
    }
    void RegisterStatusNotifierHost(const QString&) {}

signals:
    void StatusNotifierItemRegistered(const QString& service);
    void StatusNotifierItemUnregistered(const QString& service);
    void StatusNotifierHostRegistered();
    void StatusNotifierHostUnregistered();

private slots:
    // The signal carries no picture, so it has to be fetched again. Counting comes first, so an
    // announcement counts whatever the fetch brings.
    void newIcon() {
        ++icons_;
        if (!items_.isEmpty()) readIcon(items_.back());
    }
    // Unlike the picture, the new text comes with the signal and needs no further call.
    void newLabel(const QString& label, const QString&) { say("label " + label); }

private:
    void readIcon(const QString& service) {
        say("icon " + pictureSizes(itemProperty(service, QStringLiteral("IconPixmap"))));
    }

    QStringList items_;
    int icons_ = 0;
};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    auto* watcher = new Watcher;
    const QStringList arguments = application.arguments();
    // Options come in pairs, and a last option without a value is ignored. A value that is not a
    // number reads as 0, which turns counting off but sends Activate at once.
    for (qsizetype i = 1; i + 1 < arguments.size(); i += 2) {
        if (arguments[i] == QLatin1String("--count")) watcher->countFor = arguments[i + 1].toDouble();
        if (arguments[i] == QLatin1String("--activate")) watcher->activateAfter = arguments[i + 1].toDouble();
    }
    QDBusConnection bus = QDBusConnection::sessionBus();
    // The object is registered before the name is taken, since items may call as soon as the name
    // appears. Taking the name fails when another watcher, such as a desktop's own, already holds
    // it.
    if (!bus.registerObject(QStringLiteral("/StatusNotifierWatcher"), watcher,
                            QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals |
                                QDBusConnection::ExportAllProperties) ||
        !bus.registerService(QStringLiteral("org.kde.StatusNotifierWatcher"))) {
        std::fputs("host: cannot take org.kde.StatusNotifierWatcher\n", stderr);
        return 1;
    }
    // Printed only once both registrations hold, so a test can wait for this line before starting
    // its item.
    say(QStringLiteral("watching"));
    return QCoreApplication::exec();
}

#include "TrayTestHost.moc"
