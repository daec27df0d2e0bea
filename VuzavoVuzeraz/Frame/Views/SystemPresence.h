#pragma once

#include "VuzavoVuzeraz/Frame/LauncherEntry.h"
#include "VuzavoVuzeraz/Monitor/MonitorActions.h"
#include "VuzavoVuzeraz/Monitor/MonitorHooks.h"
#include "VuzavoVuzeraz/Shell/ScanPhase.h"
#include "VuzavoVuzeraz/Shell/Scheduler.h"

#include <QImage>
#include <QList>
#include <QObject>
#include <QRect>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <cstddef>
#include <memory>
#include <optional>

class QMenu;
class QSystemTrayIcon;

namespace vuzavo {

class AppLifecycle;
class MonitorModel;
class StatusNotifierItem;
class TrayWatcher;
struct LaunchHooks;

// The application's presence outside its windows: the tray item with its glyph and the chosen
// metric as its label and tooltip, the monitor panel it opens, the scan progress drawn into the
// application icon and sent to the desktop's launcher, and the tray monitor's launch hooks. The
// item is our own StatusNotifierItem, shown while a host (a panel's tray) is registered with the
// desktop's watcher, followed as hosts come and go; where no watcher runs at start, an X11 tray
// icon. The glyph turns only while the Cleanup scan works and a tray shows it; at rest the
// picture is drawn again only when its colour changes. One per process, used on the main thread.
class SystemPresence : public QObject {
    Q_OBJECT
public:
    static SystemPresence& shared();

    // `actions`: what the panel's buttons do besides closing the panel.
    SystemPresence(Scheduler& scheduler, AppLifecycle& lifecycle, MonitorModel& monitor, MonitorHooks hooks,
                   MonitorActions actions);
    ~SystemPresence() override;

    // Once: sets the application icon, runs the icon dump hook, publishes the tray item, starts
    // the monitor's sampling and runs the monitor's launch hooks. Without a tray it logs that once
    // and runs without one until a host appears.
    void start();
    // Mirrors the Cleanup scan: while scanning the application icon carries a progress ring and
    // the launcher shows the progress, redrawn only when progress × 40 crosses a whole step; any
    // other phase clears both once.
    void update(ScanPhase phase, double progress);
    // Opens the monitor panel beside `anchor` (a screen rectangle: the tray item, a menu), beside
    // the X11 tray icon or under the pointer without one, or closes it when it shows. It fits
    // `area` (by default the free area of the screen under the anchor), scrolling where it must.
    void togglePanel(QRect anchor = {}, QRect area = {});
    // The application's quit, for the panel's quit button and the tray menu.
    void setQuit(std::function<void()> quit) { actions_.quit = std::move(quit); }

    bool started() const { return started_; }
    // A tray shows the item now.
    bool hasTrayItem() const { return trayShown_; }
    ScanPhase phase() const { return phase_; }
    double angle() const { return angle_; }
    // The progress step drawn last, -1 while the plain icon shows.
    int lastProgressStep() const { return lastProgressStep_; }
    // How often the icon was drawn with a ring or cleared again.
    int iconDraws() const { return iconDraws_; }
    // The text after the glyph: a space and the metric's text, or empty.
    const QString& title() const { return title_; }
    // The item's label (the metric's text) and the widest text of its metric, which keeps the
    // label's width; both empty for the glyph alone.
    QString label() const { return title_.trimmed(); }
    const QString& labelGuide() const { return guide_; }
    // The glyph as last drawn for a tray, 18 points at two pixels a point.
    const QImage& trayPicture() const { return picture_; }
    // How often a picture was handed to a tray.
    int trayPaints() const { return trayPaints_; }
    bool glyphTurning() const { return glyphTimer_.isActive(); }
    QWidget* panel() const { return panel_; }
    QWidget* testWindow() const { return testWindow_; }
    const LauncherEntry& launcher() const { return launcher_; }
    // The actions the panel gets: each closes the panel first (but quit).
    MonitorActions panelActions();

    // The item's pictures: the glyph at 16, 22, 24, 32 and 48 pixels.
    static QList<QImage> trayIcons(double angle, const QColor& colour);

signals:
    // hasTrayItem() changed.
    void trayChanged();

private:
    void followTray();
    void updateGlyphTimer();
    void turn();
    void updateTitle();
    void redraw();
    void closePanel();
    void panelClosed();
    void openTestWindow();
    void runHooks();
    // DAZIRU_MENUBAR_CYCLE from the metric at `index` on, each 1.5 s after the one before.
    void cycleMetrics(std::size_t index);
    void click(const MonitorHooks::Click& click);

    Scheduler& scheduler_;
    AppLifecycle& lifecycle_;
    MonitorModel& monitor_;
    MonitorHooks hooks_;
    MonitorActions actions_;
    TaskScope tasks_;
    TimerHandle glyphTimer_;
    LauncherEntry launcher_;
    std::unique_ptr<StatusNotifierItem> item_;
    std::unique_ptr<TrayWatcher> watcher_;
    std::unique_ptr<QSystemTrayIcon> tray_;
    std::unique_ptr<QMenu> menu_;
    QPointer<QWidget> panel_;
    QPointer<QWidget> testWindow_;
    bool started_ = false;
    double angle_ = 0;
    ScanPhase phase_ = ScanPhase::ready;
    int lastProgressStep_ = -1;
    int iconDraws_ = 0;
    bool trayShown_ = false;
    bool following_ = false;
    int trayPaints_ = 0;
    QString title_;
    QString guide_;
    QImage picture_;
    QColor glyphColour_;
};

} // namespace vuzavo
