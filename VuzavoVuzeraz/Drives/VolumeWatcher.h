#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <memory>

class QSocketNotifier;
class QTimer;

namespace vuzavo {

// Tells when a volume was mounted, unmounted or renamed: through the UDisks2 object manager's
// signals on the system bus, or, where no system bus or UDisks2 answers, through the kernel's
// mount table (/proc/self/mountinfo, which wakes a poll for POLLPRI on every change). Bursts of
// signals come out as one call, a quarter of a second after the last. Main thread only.
class VolumeWatcher : public QObject {
    Q_OBJECT
public:
    explicit VolumeWatcher(std::function<void()> changed, const QString& mountTable = QStringLiteral("/proc/self/mountinfo"));
    ~VolumeWatcher() override;

    // What it watches: "udisks2", "mountinfo" or "nothing".
    const QString& source() const { return source_; }

private slots:
    void objectsChanged();
    void propertiesChanged(const QString& interface, const QVariantMap& changed, const QStringList& invalidated);

private:
    bool watchBus();
    bool watchMountTable(const QString& path);
    void mountTableChanged();

    std::function<void()> changed_;
    QString source_ = QStringLiteral("nothing");
    QTimer* settle_ = nullptr;
    int mountTable_ = -1;
    QSocketNotifier* notifier_ = nullptr;
};

} // namespace vuzavo
