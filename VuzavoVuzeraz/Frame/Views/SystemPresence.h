#pragma once

#include "VuzavoVuzeraz/Shell/ScanPhase.h"
#include "VuzavoVuzeraz/Shell/Scheduler.h"

#include <QObject>

#include <memory>

class QSystemTrayIcon;

namespace vuzavo {

class AppLifecycle;

// The application's presence outside its windows: the tray item with its turning glyph (where
// the desktop has a system tray) and the scan progress drawn into the application icon. One per
// process, used on the main thread.
class SystemPresence : public QObject {
    Q_OBJECT
public:
    static SystemPresence& shared();

    SystemPresence(Scheduler& scheduler, AppLifecycle& lifecycle);
    ~SystemPresence() override;

    // Once: sets the application icon, creates the tray item and starts its 0.1 s glyph timer.
    // Without a system tray (a headless machine, some desktops) it logs that once and stays
    // quiet; the application icon still shows the scan progress.
    void start();
    // Mirrors the Cleanup scan: while scanning the application icon carries a progress ring,
    // redrawn only when progress × 40 crosses a whole step; any other phase clears it once.
    void update(ScanPhase phase, double progress);

    bool started() const { return started_; }
    bool hasTrayItem() const { return tray_ != nullptr; }
    ScanPhase phase() const { return phase_; }
    double angle() const { return angle_; }
    // The progress step drawn last, -1 while the plain icon shows.
    int lastProgressStep() const { return lastProgressStep_; }
    // How often the icon was drawn with a ring or cleared again.
    int iconDraws() const { return iconDraws_; }

private:
    void turn();

    Scheduler& scheduler_;
    AppLifecycle& lifecycle_;
    TaskScope tasks_;
    std::unique_ptr<QSystemTrayIcon> tray_;
    bool started_ = false;
    double angle_ = 0;
    ScanPhase phase_ = ScanPhase::ready;
    int lastProgressStep_ = -1;
    int iconDraws_ = 0;
};

} // namespace vuzavo
