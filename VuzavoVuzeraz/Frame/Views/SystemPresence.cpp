#include "VuzavoVuzeraz/Frame/Views/SystemPresence.h"

#include "DaziruPlatform/Log.h"
#include "VuzavoVuzeraz/Effects/Motion.h"
#include "VuzavoVuzeraz/Frame/AppLifecycle.h"
#include "VuzavoVuzeraz/Monitor/Views/IconArtist.h"
#include "VuzavoVuzeraz/Shell/Texts.h"

#include <QApplication>
#include <QIcon>
#include <QPixmap>
#include <QSystemTrayIcon>

#include <algorithm>
#include <cmath>

namespace vuzavo {

namespace {

constexpr double glyphInterval = 0.1;

// Radians the glyph turns per tick, clockwise; faster while the scan works.
double glyphStep(ScanPhase phase) {
    switch (phase) {
    case ScanPhase::scanning:
        return 0.32;
    case ScanPhase::cleaning:
        return 0.6;
    default:
        return 0.05;
    }
}

QIcon glyphIcon(double angle) {
    // Tray panels are dark on most desktops; there is no template tinting as on a Mac.
    QIcon icon;
    for (double scale : {1.0, 2.0}) {
        icon.addPixmap(QPixmap::fromImage(IconArtist::menuBarGlyph(angle, Qt::white, scale)));
    }
    return icon;
}

void setApplicationIcon(std::optional<double> progress) {
    QApplication::setWindowIcon(QIcon(QPixmap::fromImage(IconArtist::dockIcon(progress))));
}

} // namespace

SystemPresence& SystemPresence::shared() {
    static auto* presence = new SystemPresence(Scheduler::main(), AppLifecycle::shared());
    return *presence;
}

SystemPresence::SystemPresence(Scheduler& scheduler, AppLifecycle& lifecycle)
    : scheduler_(scheduler), lifecycle_(lifecycle), tasks_(scheduler) {}

SystemPresence::~SystemPresence() = default;

void SystemPresence::start() {
    if (started_) return;
    started_ = true;
    setApplicationIcon(std::nullopt);
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        daziru::platform::logLine("menubar", "no system tray here, running without a menu bar item");
        return;
    }
    tray_ = std::make_unique<QSystemTrayIcon>(glyphIcon(angle_));
    tray_->setToolTip(text(QStringLiteral("app.name")));
    connect(tray_.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick) lifecycle_.showWindow();
    });
    tray_->show();
    tasks_.every(glyphInterval, [this] {
        turn();
        return true;
    });
}

void SystemPresence::turn() {
    if (Motion::reduced()) return; // the glyph stands still
    angle_ -= glyphStep(phase_);
    if (tray_) tray_->setIcon(glyphIcon(angle_));
}

void SystemPresence::update(ScanPhase phase, double progress) {
    phase_ = phase;
    if (phase == ScanPhase::scanning) {
        // A progress that is no number draws as 0; the ring itself caps at 1.
        double clean = std::isfinite(progress) ? std::clamp(progress, 0.0, 1.0) : 0.0;
        int step = static_cast<int>(clean * 40);
        if (step == lastProgressStep_) return;
        lastProgressStep_ = step;
        setApplicationIcon(clean);
        ++iconDraws_;
        return;
    }
    if (lastProgressStep_ == -1) return;
    lastProgressStep_ = -1;
    setApplicationIcon(std::nullopt);
    ++iconDraws_;
}

} // namespace vuzavo
