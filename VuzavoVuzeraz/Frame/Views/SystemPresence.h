#pragma once

#include "VuzavoVuzeraz/Frame/LauncherEntry.h"
#include "VuzavoVuzeraz/Monitor/MonitorActions.h"
#include "VuzavoVuzeraz/Monitor/MonitorHooks.h"
#include "VuzavoVuzeraz/Shell/ScanPhase.h"
#include "VuzavoVuzeraz/Shell/Scheduler.h"

#include <QImage>
#include <QObject>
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
struct LaunchHooks;

// The application's presence outside its windows: the tray item (a StatusNotifierItem or an X11
// tray icon) with its turning glyph and the chosen metric, the monitor panel it opens, the scan
// progress drawn into the application icon and sent to the desktop's launcher, and the tray
// monitor's launch hooks. One per process, used on the main thread.
class SystemPresence : public QObject {
    Q_OBJECT
public:
    static SystemPresence& shared();

    // `actions`: what the panel's buttons do besides closing the panel.
    SystemPresence(Scheduler& scheduler, AppLifecycle& lifecycle, MonitorModel& monitor, MonitorHooks hooks,
                   MonitorActions actions);
    ~SystemPresence() override;

    // Once: sets the application icon, runs the icon dump hook, creates the tray item with its
    // 0.1 s glyph timer, starts the monitor's sampling and runs the monitor's launch hooks.
    // Without a system tray it logs that once and runs without a tray item.
    void start();
    // Mirrors the Cleanup scan: while scanning the application icon carries a progress ring and
    // the launcher shows the progress, redrawn only when progress × 40 crosses a whole step; any
    // other phase clears both once.
    void update(ScanPhase phase, double progress);
    // Opens the monitor panel beside the tray item (under the pointer where the tray's place is
    // unknown), or closes it when it shows.
    void togglePanel();
    // The application's quit, for the panel's quit button and the tray menu.
    void setQuit(std::function<void()> quit) { actions_.quit = std::move(quit); }

    bool started() const { return started_; }
    bool hasTrayItem() const { return tray_ != nullptr; }
    ScanPhase phase() const { return phase_; }
    double angle() const { return angle_; }
    // The progress step drawn last, -1 while the plain icon shows.
    int lastProgressStep() const { return lastProgressStep_; }
    // How often the icon was drawn with a ring or cleared again.
    int iconDraws() const { return iconDraws_; }
    // The text after the glyph: a space and the metric's text, or empty.
    const QString& title() const { return title_; }
    // The tray's picture as last drawn (also without a tray).
    const QImage& trayPicture() const { return picture_; }
    QWidget* panel() const { return panel_; }
    QWidget* testWindow() const { return testWindow_; }
    const LauncherEntry& launcher() const { return launcher_; }
    // The actions the panel gets: each closes the panel first (but quit).
    MonitorActions panelActions();

    // The tray picture: the glyph, then the title in the space the widest text of the metric needs.
    static QImage drawTrayPicture(double angle, const QColor& colour, const QString& title,
                                  const std::optional<QString>& widest, double scale);

private:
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
    std::unique_ptr<QSystemTrayIcon> tray_;
    std::unique_ptr<QMenu> menu_;
    QPointer<QWidget> panel_;
    QPointer<QWidget> testWindow_;
    bool started_ = false;
    double angle_ = 0;
    ScanPhase phase_ = ScanPhase::ready;
    int lastProgressStep_ = -1;
    int iconDraws_ = 0;
    QString title_;
    QImage picture_;
    QColor glyphColour_;
};

} // namespace vuzavo
