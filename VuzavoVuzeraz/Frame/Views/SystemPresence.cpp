#include "VuzavoVuzeraz/Frame/Views/SystemPresence.h"

#include "DaziruPlatform/Log.h"
#include "DaziruPlatform/UserDefaults.h"
#include "VuzavoVuzeraz/Effects/Motion.h"
#include "VuzavoVuzeraz/Frame/AppLifecycle.h"
#include "VuzavoVuzeraz/Frame/AppModels.h"
#include "VuzavoVuzeraz/Frame/AppNavigation.h"
#include "VuzavoVuzeraz/Frame/ModuleHooks.h"
#include "VuzavoVuzeraz/Frame/Views/IconExport.h"
#include "VuzavoVuzeraz/FullCare/FullCareModel.h"
#include "VuzavoVuzeraz/Monitor/MonitorModel.h"
#include "VuzavoVuzeraz/Monitor/Views/IconArtist.h"
#include "VuzavoVuzeraz/Monitor/Views/MonitorDetailWindow.h"
#include "VuzavoVuzeraz/Monitor/Views/MonitorView.h"
#include "VuzavoVuzeraz/Shell/LooseTimer.h"
#include "VuzavoVuzeraz/Shell/Sandbox.h"
#include "VuzavoVuzeraz/Shell/Texts.h"
#include "VuzavoVuzeraz/Shell/Theme.h"

#include <QApplication>
#include <QCursor>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QFontMetricsF>
#include <QIcon>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace vuzavo {

using daziru::platform::logLine;

namespace {

constexpr double glyphInterval = 0.1;
constexpr double glyphTolerance = 0.03;
constexpr double hookWait = 1.5;
constexpr double clickHold = 0.08;
constexpr double trashConfirmWait = 2.5;
constexpr double trayScale = 2; // pixels per point of the tray picture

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

void setApplicationIcon(std::optional<double> progress) {
    QApplication::setWindowIcon(QIcon(QPixmap::fromImage(IconArtist::dockIcon(progress))));
}

// The glyph is drawn for the panel it sits on: black where the desktop asks for a light look
// (the settings portal's colour scheme 2), white otherwise, as most tray panels are dark.
QColor trayGlyphColour() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return Qt::white;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.portal.Desktop"), QStringLiteral("/org/freedesktop/portal/desktop"),
        QStringLiteral("org.freedesktop.portal.Settings"), QStringLiteral("Read"));
    call << QStringLiteral("org.freedesktop.appearance") << QStringLiteral("color-scheme");
    QDBusMessage reply = bus.call(call, QDBus::Block, 300);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return Qt::white;
    QVariant value = reply.arguments().front();
    while (value.userType() == qMetaTypeId<QDBusVariant>()) value = value.value<QDBusVariant>().variant();
    return value.toUInt() == 2 ? QColor(Qt::black) : QColor(Qt::white);
}

QFont titleFont() {
    QFont font = QApplication::font();
    font.setPixelSize(12);
    font.setWeight(QFont::Medium);
    font.setStyleHint(QFont::SansSerif);
    return font;
}

void sendMouse(QWidget* target, QEvent::Type type, QPointF at) {
    QPointF global = target->mapToGlobal(at);
    Qt::MouseButtons buttons = type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton;
    QMouseEvent event(type, at, global, Qt::LeftButton, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &event);
}

// The one detail window, made on first use and kept for the life of the process.
MonitorDetailWindow& detailWindow() {
    static auto* window = new MonitorDetailWindow(monitorModel(), daziru::platform::standardDefaults(),
                                                  moduleHooks().monitor.detail, Scheduler::main());
    return *window;
}

} // namespace

SystemPresence& SystemPresence::shared() {
    static auto* presence = [] {
        MonitorActions actions;
        actions.open = [] { AppLifecycle::shared().showWindow(); };
        actions.fullCare = [] {
            AppLifecycle::shared().showWindow();
            AppNavigation::shared().show(AppModule::fullCare);
            AppModels::shared().fullCare().startScan();
        };
        actions.runDetailHooks = [] { detailWindow().runTestHooks(); };
        actions.detail = [](MonitorSection section) { detailWindow().show(section); };
        return new SystemPresence(Scheduler::main(), AppLifecycle::shared(), monitorModel(), moduleHooks().monitor,
                                  std::move(actions));
    }();
    return *presence;
}

SystemPresence::SystemPresence(Scheduler& scheduler, AppLifecycle& lifecycle, MonitorModel& monitor, MonitorHooks hooks,
                               MonitorActions actions)
    : scheduler_(scheduler), lifecycle_(lifecycle), monitor_(monitor), hooks_(std::move(hooks)),
      actions_(std::move(actions)), tasks_(scheduler), glyphColour_(Qt::white) {}

SystemPresence::~SystemPresence() {
    glyphTimer_.cancel();
    monitor_.setOnChange({});
    delete panel_.data();
    delete testWindow_.data();
}

void SystemPresence::start() {
    if (started_) return;
    started_ = true;
    setApplicationIcon(std::nullopt);
    if (hooks_.dumpIcons) dumpIcons(QString::fromStdString(*hooks_.dumpIcons));
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        logLine("menubar", "no system tray here, running without a tray item");
    } else {
        glyphColour_ = trayGlyphColour();
        tray_ = std::make_unique<QSystemTrayIcon>();
        menu_ = std::make_unique<QMenu>();
        menu_->addAction(text(QStringLiteral("monitor.title")), this, [this] { togglePanel(); });
        menu_->addAction(text(QStringLiteral("monitor.open")), this, [this] { panelActions().open(); });
        menu_->addAction(text(QStringLiteral("monitor.fullCare")), this, [this] { panelActions().fullCare(); });
        menu_->addSeparator();
        menu_->addAction(text(QStringLiteral("monitor.quit")), this, [this] { panelActions().quit(); });
        tray_->setContextMenu(menu_.get());
        connect(tray_.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
            if (reason == QSystemTrayIcon::Trigger) togglePanel();
        });
    }
    redraw();
    if (tray_) tray_->show();
    monitor_.setOnChange([this] { updateTitle(); });
    monitor_.reschedule();
    if (tray_) {
        glyphTimer_ = everyLoosely(scheduler_, glyphInterval, glyphTolerance, [this] {
            turn();
            return true;
        });
    }
    runHooks();
}

void SystemPresence::turn() {
    if (Motion::reduced()) return; // the glyph stands still
    angle_ -= glyphStep(phase_);
    redraw();
}

void SystemPresence::updateTitle() {
    auto shown = monitor_.menuBarText();
    QString title = shown ? QStringLiteral(" ") + *shown : QString();
    if (title == title_) {
        redraw(); // the metric may have changed the space the picture keeps
        return;
    }
    title_ = title;
    redraw();
    if (hooks_.logTitles) logLine("menubar", title_.trimmed().toStdString());
}

QImage SystemPresence::drawTrayPicture(double angle, const QColor& colour, const QString& title,
                                       const std::optional<QString>& widest, double scale) {
    constexpr double height = IconArtist::glyphSize;
    QFont font = titleFont();
    double width = height;
    if (widest) width += std::ceil(QFontMetricsF(font).horizontalAdvance(QStringLiteral(" ") + *widest)) + 2;
    QImage picture(static_cast<int>(std::ceil(width * scale)), static_cast<int>(height * scale),
                   QImage::Format_ARGB32_Premultiplied);
    picture.setDevicePixelRatio(scale);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.drawImage(QPointF(0, 0), IconArtist::menuBarGlyph(angle, colour, scale));
    if (widest && !title.isEmpty()) {
        painter.setRenderHint(QPainter::TextAntialiasing);
        painter.setFont(font);
        painter.setPen(colour);
        painter.drawText(QRectF(height, 0, width - height, height), Qt::AlignLeft | Qt::AlignVCenter, title);
    }
    return picture;
}

void SystemPresence::redraw() {
    picture_ = drawTrayPicture(angle_, glyphColour_, title_, MonitorModel::widestText(monitor_.metric()), trayScale);
    if (!tray_) return;
    tray_->setIcon(QIcon(QPixmap::fromImage(picture_)));
    QString tip = text(QStringLiteral("app.name"));
    if (!title_.isEmpty()) tip += QStringLiteral(" \u2014") + title_;
    if (tray_->toolTip() != tip) tray_->setToolTip(tip);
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
        launcher_.setProgress(step / 40.0);
        ++iconDraws_;
        return;
    }
    if (lastProgressStep_ == -1) return;
    lastProgressStep_ = -1;
    setApplicationIcon(std::nullopt);
    launcher_.setProgress(std::nullopt);
    ++iconDraws_;
}

MonitorActions SystemPresence::panelActions() {
    MonitorActions actions;
    actions.fullCare = [this] {
        closePanel();
        if (actions_.fullCare) actions_.fullCare();
    };
    actions.open = [this] {
        closePanel();
        if (actions_.open) actions_.open();
    };
    actions.quit = [this] {
        if (actions_.quit) actions_.quit();
    };
    actions.detail = [this](MonitorSection section) {
        closePanel();
        if (actions_.detail) actions_.detail(section);
    };
    return actions;
}

void SystemPresence::togglePanel() {
    if (panel_ && panel_->isVisible()) {
        closePanel();
        return;
    }
    auto* panel = new MonitorView(monitor_, panelActions());
    panel->setWindowFlags(Qt::Popup | Qt::FramelessWindowHint);
    panel->setAttribute(Qt::WA_DeleteOnClose);
    connect(panel, &MonitorView::hidden, this, [this] { panelClosed(); });
    panel->adjustSize();

    // Beside the tray item when the tray tells where it is, else under the pointer; on screen.
    QRect item = tray_ ? tray_->geometry() : QRect();
    QPoint anchor = item.isValid() ? item.center() : QCursor::pos();
    QScreen* screen = QGuiApplication::screenAt(anchor);
    if (!screen) screen = QGuiApplication::primaryScreen();
    QRect area = screen ? screen->availableGeometry() : QRect(anchor, panel->size());
    QSize size = panel->size();
    int x = anchor.x() - size.width() / 2;
    int y = anchor.y() < area.center().y() ? (item.isValid() ? item.bottom() : anchor.y()) + 4
                                           : (item.isValid() ? item.top() : anchor.y()) - size.height() - 4;
    x = std::clamp(x, area.left(), std::max(area.left(), area.right() - size.width()));
    y = std::clamp(y, area.top(), std::max(area.top(), area.bottom() - size.height()));
    panel->move(x, y);

    panel_ = panel;
    monitor_.setOpen(true);
    panel->show();
    panel->activateWindow();
}

void SystemPresence::closePanel() {
    if (panel_) panel_->close();
}

void SystemPresence::panelClosed() {
    panel_ = nullptr;
    if (!testWindow_) monitor_.setOpen(false);
}

void SystemPresence::openTestWindow() {
    auto* window = new QWidget(nullptr, Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    window->setObjectName(QString::fromLatin1(WindowID::monitorTest.data(), WindowID::monitorTest.size()));
    window->setWindowTitle(text(QStringLiteral("monitor.title")));
    QPalette palette = window->palette();
    palette.setColor(QPalette::Window, QColor::fromRgbF(Theme::night.r, Theme::night.g, Theme::night.b));
    window->setPalette(palette);
    window->setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSizeConstraint(QLayout::SetFixedSize); // the window grows and shrinks with the panel
    layout->addWidget(new MonitorView(monitor_, panelActions(), window));
    window->adjustSize();
    if (QScreen* screen = QGuiApplication::primaryScreen())
        window->move(screen->availableGeometry().center() - window->rect().center());
    testWindow_ = window;
    window->show();
    window->raise();
    window->activateWindow();
    monitor_.setOpen(true);
}

void SystemPresence::click(const MonitorHooks::Click& click) {
    QWidget* window = testWindow_;
    if (!click.point || !window) return;
    logLine("monitor click", click.entry);
    QPoint point(static_cast<int>(std::lround(click.point->first)), static_cast<int>(std::lround(click.point->second)));
    QWidget* target = window->childAt(point);
    if (!target) target = window;
    QPointF at = target->mapFrom(window, QPointF(point));
    QPointer<QWidget> guarded = target;
    sendMouse(target, QEvent::MouseButtonPress, at);
    tasks_.after(clickHold, [guarded, at] {
        if (guarded) sendMouse(guarded, QEvent::MouseButtonRelease, at);
    });
}

void SystemPresence::runHooks() {
    if (hooks_.window) {
        openTestWindow();
        // Each entry 1.5 s after the one before (after its click, which holds the button 0.08 s
        // and waits 0.08 s after letting go).
        double at = 0;
        for (const auto& entry : hooks_.clicks) {
            at += hookWait;
            tasks_.after(at, [this, entry] { click(entry); });
            if (entry.point) at += 2 * clickHold;
        }
        if (hooks_.trash == MonitorHooks::Trash::confirm) monitor_.requestEmptyTrash();
        if (hooks_.trash == MonitorHooks::Trash::empty && Sandbox::allowsTestHook("DAZIRU_MONITOR_TRASH=empty")) {
            monitor_.requestEmptyTrash();
            tasks_.after(trashConfirmWait, [this] { monitor_.confirmEmptyTrash(); });
        }
    }
    if (hooks_.cycle) {
        // Without a fixture home the metrics are only shown in turn; the stored one stays.
        bool store = Sandbox::isFixture();
        for (std::size_t i = 0; i < allMenuBarMetrics.size(); ++i) {
            MenuBarMetric metric = allMenuBarMetrics[i];
            tasks_.after(hookWait * static_cast<double>(i + 1), [this, metric, store] {
                logLine("menubar setting", rawValue(metric));
                monitor_.setMetric(metric, store);
            });
        }
    }
    if (hooks_.panel) tasks_.after(hookWait, [this] { togglePanel(); });
    if (actions_.runDetailHooks) actions_.runDetailHooks();
}

} // namespace vuzavo
