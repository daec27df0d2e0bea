// Revealing an item: through a file manager on a private session bus, through the opener when no
// file manager answers, and one log line when neither exists.
#include "DaziruPlatform/Log.h"
#include "VuzavoVuzeraz/Shell/Views/Reveal.h"
#include "tests/VuzavoVuzerazViews/PrivateBus.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>
#include <optional>

using namespace vuzavo;
using vuzavo::testing::PrivateBus;

namespace {

// A file manager that records what it was asked to show.
class FileManager : public QDBusVirtualObject {
public:
    // Nothing clears this list, so comparing it with a one-entry list also shows that the item was
    // asked for just once.
    QStringList shown;
    QString introspect(const QString&) const override { return {}; }
    // A virtual object gets the raw message and must send its own reply, or the caller would wait
    // until its call times out. False tells QtDBus that the message was not handled.
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.member() != QStringLiteral("ShowItems")) return false;
        shown += message.arguments().value(0).toStringList();
        connection.send(message.createReply());
        return true;
    }
};

// Turns the callback into a return value. The callback writes to locals by reference, so it must
// not run once this has returned. An outcome that never comes ends the wait after 10 seconds as an
// empty optional, which fails the caller's comparison instead of hanging the suite.
std::optional<Reveal::Outcome> reveal(const QString& path, const Reveal::Services& services) {
    std::optional<Reveal::Outcome> outcome;
    QEventLoop loop;
    Reveal::show(path, services, [&](Reveal::Outcome o) {
        outcome = o;
        loop.quit();
    });
    // The callback may already have run inside show(). Its quit() then had no running loop to
    // stop, and exec() would sit out the full 10 seconds.
    if (!outcome) {
        QTimer::singleShot(10000, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return outcome;
}

} // namespace

TEST(Reveal, AFileManagerOnTheSessionBusShowsTheItemsURI) {
    PrivateBus bus;
    if (bus.address.isEmpty()) GTEST_SKIP() << "no dbus-daemon";
    QDBusConnection service = QDBusConnection::connectToBus(bus.address, QStringLiteral("reveal-service"));
    ASSERT_TRUE(service.isConnected());
    FileManager manager;
    // The object goes up before the name, so a client that finds the name also finds something
    // answering at the path.
    ASSERT_TRUE(service.registerVirtualObject(QStringLiteral("/org/freedesktop/FileManager1"), &manager));
    ASSERT_TRUE(service.registerService(QStringLiteral("org.freedesktop.FileManager1")));

    std::vector<std::vector<std::string>> started;
    Reveal::Services services;
    services.bus = [&] { return QDBusConnection::connectToBus(bus.address, QStringLiteral("reveal-client")); };
    services.opener = QStringLiteral("/usr/bin/opener");
    services.start = [&](const std::vector<std::string>& arguments) { started.push_back(arguments); };

    EXPECT_EQ(reveal(QStringLiteral("/home/me/Library/My Caches/a#b"), services), Reveal::Outcome::fileManager);
    // The path must arrive as an encoded URI: the space becomes %20 and # becomes %23, since a
    // bare # would start a fragment and cut the name to "a".
    EXPECT_EQ(manager.shown, QStringList{QStringLiteral("file:///home/me/Library/My%20Caches/a%23b")});
    EXPECT_TRUE(started.empty());

    service.unregisterService(QStringLiteral("org.freedesktop.FileManager1"));
    service.unregisterObject(QStringLiteral("/org/freedesktop/FileManager1"));
    QDBusConnection::disconnectFromBus(QStringLiteral("reveal-service"));
    QDBusConnection::disconnectFromBus(QStringLiteral("reveal-client"));
}

TEST(Reveal, WithoutAFileManagerTheOpenerGetsTheParentFolderAsOneArgument) {
    PrivateBus bus;
    if (bus.address.isEmpty()) GTEST_SKIP() << "no dbus-daemon";
    std::vector<std::vector<std::string>> started;
    Reveal::Services services;
    services.bus = [&] { return QDBusConnection::connectToBus(bus.address, QStringLiteral("reveal-lonely")); };
    services.opener = QStringLiteral("/usr/bin/opener");
    services.start = [&](const std::vector<std::string>& arguments) { started.push_back(arguments); };

    // The folder name holds a dash, a semicolon and a space. It must reach the opener as one
    // element, "/home/me/-rf; x", with only "/item" dropped.
    EXPECT_EQ(reveal(QStringLiteral("/home/me/-rf; x/item"), services), Reveal::Outcome::parentOpened);
    EXPECT_EQ(started, (std::vector<std::vector<std::string>>{{"/usr/bin/opener", "/home/me/-rf; x"}}));
    QDBusConnection::disconnectFromBus(QStringLiteral("reveal-lonely"));
}

TEST(Reveal, WithNeitherABusNorAnOpenerOnlyALineIsLogged) {
    daziru::platform::LogCapture log;
    Reveal::Services services;
    // A QDBusConnection made from an unknown name is simply not connected, so this needs no bus
    // daemon and is not skipped.
    services.bus = [] { return QDBusConnection(QStringLiteral("no-such-connection")); };
    EXPECT_EQ(reveal(QStringLiteral("/home/me/item"), services), Reveal::Outcome::unavailable);
    EXPECT_EQ(log.lines(), std::vector<std::string>{"reveal: no file manager to show /home/me/item"});
}
