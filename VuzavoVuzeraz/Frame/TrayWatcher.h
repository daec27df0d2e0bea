#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>

class QDBusServiceWatcher;

namespace vuzavo {

// Follows the desktop's StatusNotifierWatcher (org.kde.StatusNotifierWatcher on the session
// bus): whether one runs, whether a host that shows items (a panel's tray) is registered with it,
// and both appearing or leaving later, as at login when the panel starts after the application.
// An item handed to registerItem is registered with every watcher that appears. Main thread.
class TrayWatcher : public QObject {
    Q_OBJECT
public:
    static constexpr const char* service = "org.kde.StatusNotifierWatcher";

    explicit TrayWatcher(QDBusConnection bus);
    ~TrayWatcher() override;

    bool watcherPresent() const { return watcherPresent_; }
    // A host shows items now.
    bool hostPresent() const { return hostPresent_; }
    // The item's bus name, registered now if a watcher runs and again whenever one appears.
    void registerItem(const QString& itemService);

signals:
    // watcherPresent or hostPresent changed.
    void changed();

private slots:
    void hostRegistered();
    void hostUnregistered();

private:
    void ownerChanged(const QString& owner);
    void readHost(bool wait = false);
    void sendRegistration();
    void set(bool watcher, bool host);

    QDBusConnection bus_;
    QDBusServiceWatcher* serviceWatcher_ = nullptr;
    QString item_;
    bool watcherPresent_ = false;
    bool hostPresent_ = false;
};

} // namespace vuzavo
