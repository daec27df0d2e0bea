#pragma once

#include <QDBusConnection>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPoint>
#include <QString>

#include <functional>

namespace vuzavo {

// The application's tray item as a StatusNotifierItem of its own on the session bus: pictures of
// the glyph in several sizes, a tooltip, and the value as the item's label (the XAyatanaLabel
// property that AppIndicator hosts show beside the icon), which the toolkit's own tray icon cannot
// set. Registering it with a watcher is the TrayWatcher's job. Main thread.
class StatusNotifierItem : public QObject {
    Q_OBJECT
public:
    // Where the host says the pointer was, in logical screen coordinates (the host's device
    // pixels mapped through the screen's scale).
    std::function<void(QPoint)> onActivate;
    std::function<void(QPoint)> onContextMenu;

    explicit StatusNotifierItem(QDBusConnection bus);
    ~StatusNotifierItem() override;

    // Exports the item and takes its bus name; false without a bus.
    bool publish();
    // "org.kde.StatusNotifierItem-<pid>-1" once published.
    const QString& serviceName() const { return service_; }

    // Each change is sent to the host only when it differs from what it has.
    void setIcons(const QList<QImage>& icons);
    void setToolTip(const QString& title, const QString& text);
    // `guide`: the widest text the label will hold, so the host keeps its width.
    void setLabel(const QString& label, const QString& guide);

    const QList<QImage>& icons() const { return icons_; }
    const QString& label() const { return label_; }
    const QString& labelGuide() const { return guide_; }
    const QString& toolTipTitle() const { return tipTitle_; }
    const QString& toolTipText() const { return tipText_; }
    // How often a new picture was announced.
    int iconChanges() const { return iconChanges_; }

signals:
    void iconChanged();
    void toolTipChanged();
    void labelChanged(const QString& label, const QString& guide);

private:
    QDBusConnection bus_;
    QString service_;
    QList<QImage> icons_;
    QString label_;
    QString guide_;
    QString tipTitle_;
    QString tipText_;
    int iconChanges_ = 0;
};

} // namespace vuzavo
