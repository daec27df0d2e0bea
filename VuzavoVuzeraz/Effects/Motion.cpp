#include "VuzavoVuzeraz/Effects/Motion.h"

#include "DaziruPlatform/Environment.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QObject>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cmath>

namespace vuzavo {

namespace {

// 0 not read yet, 1 absent, 2 present.
std::atomic<int> variableState{0};
// The desktop's setting: 0 not asked yet, 1 animations on (or nobody answers), 2 off.
std::atomic<int> desktopState{0};
std::atomic<int> desktopOverride{0};

constexpr const char* portalService = "org.freedesktop.portal.Desktop";
constexpr const char* portalPath = "/org/freedesktop/portal/desktop";
constexpr const char* settingsInterface = "org.freedesktop.portal.Settings";

bool animationsOff(const QVariant& value) {
    QVariant v = value;
    // Read answers a variant inside a variant.
    while (v.canConvert<QDBusVariant>() && v.userType() == qMetaTypeId<QDBusVariant>())
        v = v.value<QDBusVariant>().variant();
    return v.typeId() == QMetaType::Bool && !v.toBool();
}

// Follows the portal's SettingChanged signal once the setting was read.
class DesktopWatcher : public QObject {
    Q_OBJECT
public slots:
    void settingChanged(const QString& group, const QString& key, const QDBusVariant& value) {
        if (group == QLatin1String("org.gnome.desktop.interface") && key == QLatin1String("enable-animations")) {
            desktopState.store(animationsOff(value.variant()) ? 2 : 1);
        }
    }
};

// Asks the settings portal once, on the main thread, with a short wait: a desktop without a
// portal leaves animations on.
void askDesktop() {
    desktopState.store(1);
    auto* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread()) return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return;
    QDBusMessage call =
        QDBusMessage::createMethodCall(portalService, portalPath, settingsInterface, QStringLiteral("Read"));
    call << QStringLiteral("org.gnome.desktop.interface") << QStringLiteral("enable-animations");
    QDBusMessage reply = bus.call(call, QDBus::Block, 300);
    if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) {
        desktopState.store(animationsOff(reply.arguments().front()) ? 2 : 1);
    }
    auto* watcher = new DesktopWatcher;
    watcher->setParent(app);
    bus.connect(portalService, portalPath, settingsInterface, QStringLiteral("SettingChanged"), watcher,
                SLOT(settingChanged(QString, QString, QDBusVariant)));
}

} // namespace

bool Motion::forced() {
    int state = variableState.load();
    if (state == 0) {
        state = daziru::platform::envValue("DAZIRU_REDUCE_MOTION") ? 2 : 1;
        variableState.store(state);
    }
    return state == 2;
}

bool Motion::desktopReduced() {
    if (int forcedValue = desktopOverride.load()) return forcedValue == 2;
    if (desktopState.load() == 0) askDesktop();
    return desktopState.load() == 2;
}

bool Motion::reduced() { return forced() || desktopReduced(); }

void Motion::forgetVariable() { variableState.store(0); }

double Animation::easeInOutAt(double t) {
    t = std::clamp(t, 0.0, 1.0);
    // The curve's parameter s where its x is t (x rises steadily, so Newton's steps from t
    // converge), then its y there.
    auto x = [](double s) { return 3 * (1 - s) * (1 - s) * s * 0.42 + 3 * (1 - s) * s * s * 0.58 + s * s * s; };
    auto slope = [](double s) {
        return 3 * (1 - s) * (1 - s) * 0.42 + 6 * (1 - s) * s * (0.58 - 0.42) + 3 * s * s * (1 - 0.58);
    };
    double s = t;
    for (int i = 0; i < 8; ++i) s = std::clamp(s - (x(s) - t) / slope(s), 0.0, 1.0);
    return s * s * (3 - 2 * s);
}

void Motion::setDesktopReduced(std::optional<bool> reduced) { desktopOverride.store(reduced ? (*reduced ? 2 : 1) : 0); }

} // namespace vuzavo

#include "Motion.moc"
