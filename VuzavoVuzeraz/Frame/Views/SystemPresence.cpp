/*
 * Keeps the tray item, the monitor panel and the application icon in step with the scan and the
 * monitor. start() builds the menu, publishes the item or falls back to an X11 tray icon, and lets
 * followTray() decide whether a tray shows it; that answer gates the drawing and the glyph timer.
 * update() brings in the scan's phase and progress, while the monitor's change callback refreshes
 * label and tooltip. The panel and the menu go through panelActions(), which wraps the actions
 * given at construction. Launch hooks run last, mostly as delayed tasks that end with the object's
 * TaskScope.
 */
#include "VuzavoVuzeraz/Frame/Views/SystemPresence.h"

#include "DaziruPlatform/Log.h"
#include "DaziruPlatform/UserDefaults.h"
#include "VuzavoVuzeraz/Effects/Motion.h"
#include "VuzavoVuzeraz/Frame/AppLifecycle.h"
#include "VuzavoVuzeraz/Frame/AppModels.h"
#include "VuzavoVuzeraz/Frame/AppNavigation.h"
#include "VuzavoVuzeraz/Frame/ModuleHooks.h"
#include "VuzavoVuzeraz/Frame/TrayWatcher.h"
#include "VuzavoVuzeraz/Frame/Views/StatusNotifierItem.h"
#include "VuzavoVuzeraz/Frame/Views/IconExport.h"
#include "VuzavoVuzeraz/FullCare/FullCareModel.h"
#include "VuzavoVuzeraz/Monitor/MonitorModel.h"
#include "VuzavoVuzeraz/Monitor/Views/IconArtist.h"
#include "VuzavoVuzeraz/Monitor/Views/MonitorDetailWindow.h"
#include "VuzavoVuzeraz/Monitor/Views/MonitorPopup.h"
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

// Times here are in seconds.
constexpr double glyphInterval = 0.1;
constexpr double glyphTolerance = 0.03;
constexpr double hookWait = 1.5;
constexpr double clickHold = 0.08;
constexpr double trashConfirmWait = 2.5;
constexpr double trayScale = 2; // pixels per point of the tray picture

// Radians the glyph turns per tick while the scan works, clockwise; faster while it cleans.
double glyphStep(ScanPhase phase) {
    // At one tick in 0.1 s, scanning turns the glyph 3.2 radians a second, about half a turn, and
    // cleaning 6, nearly a whole one.
    switch (phase) {
    case ScanPhase::scanning:
        return 0.32;
    case ScanPhase::cleaning:
        return 0.6;
    default:
        return 0.05;
    }
}

// Without a progress the plain icon is set, with one the icon that carries the ring.
void setApplicationIcon(std::optional<double> progress) {
    QApplication::setWindowIcon(QIcon(QPixmap::fromImage(IconArtist::dockIcon(progress))));
}

// The glyph is drawn for the panel it sits on: black where the desktop asks for a light look
// (the settings portal's colour scheme 2), white otherwise, as most tray panels are dark; its
// outline keeps it readable on a panel of the other kind.
QColor trayGlyphColour() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return Qt::white;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.portal.Desktop"), QStringLiteral("/org/freedesktop/portal/desktop"),
        QStringLiteral("org.freedesktop.portal.Settings"), QStringLiteral("Read"));
    call << QStringLiteral("org.freedesktop.appearance") << QStringLiteral("color-scheme");
    // Blocks the calling thread, but for at most 300 ms, so a portal that does not answer cannot
    // hold up the start for longer.
    QDBusMessage reply = bus.call(call, QDBus::Block, 300);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return Qt::white;
    // The portal's Read hands the value over inside one or more D-Bus variants, so it is unwrapped
    // until a plain value is left.
    QVariant value = reply.arguments().front();
    while (value.userType() == qMetaTypeId<QDBusVariant>()) value = value.value<QDBusVariant>().variant();
    return value.toUInt() == 2 ? QColor(Qt::black) : QColor(Qt::white);
}

// QMouseEvent wants the buttons held after the event: the left one after a press, none after a
// release, while the button that caused it is the left one both times. sendEvent delivers before
// it returns, so the event can live on the stack.
void sendMouse(QWidget* target, QEvent::Type type, QPointF at) {
    QPointF global = target->mapToGlobal(at);
    Qt::MouseButtons buttons = type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton;
    QMouseEvent event(type, at, global, Qt::LeftButton, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &event);
}

// The one detail window, made on first use and kept for the life of the process.
MonitorDetailWindow& detailWindow() {
    // Deliberately a pointer that is not deleted: a static widget object would be destroyed after
    // the QApplication it needs.
    static auto* window = new MonitorDetailWindow(monitorModel(), daziru::platform::standardDefaults(),
                                                  moduleHooks().monitor.detail, Scheduler::main());
    return *window;
}

} // namespace

SystemPresence& SystemPresence::shared() {
    // The lambda runs once, on the first call. No quit action is set here; until setQuit()
    // supplies one, the panel's quit button and the menu entry do nothing.
    static auto* presence = [] {
        MonitorActions actions;
        actions.open = [] { AppLifecycle::shared().showWindow(); };
        actions.fullCare = [] {
            // The window comes first, then the module in it, then the scan, so the user sees the
            // scan start.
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

// Shows nothing and starts no timer; that is left to start(). The glyph colour is a placeholder
// until the desktop has been asked.
SystemPresence::SystemPresence(Scheduler& scheduler, AppLifecycle& lifecycle, MonitorModel& monitor, MonitorHooks hooks,
                               MonitorActions actions)
    : scheduler_(scheduler), lifecycle_(lifecycle), monitor_(monitor), hooks_(std::move(hooks)),
      actions_(std::move(actions)), tasks_(scheduler), glyphColour_(Qt::white) {}

// The timer and the monitor hold callbacks that capture this object, so they are released before
// anything is torn down. The panel and the test window have no owner but this object; the
// QPointers are null if they are already gone, and deleting null does nothing.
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
    // Built before the item and the X11 icon, as both open this menu.
    menu_ = std::make_unique<QMenu>();
    // The actions are fetched at the click and not now, so a quit set after start() still takes
    // effect.
    menu_->addAction(text(QStringLiteral("monitor.title")), this, [this] { togglePanel(); });
    menu_->addAction(text(QStringLiteral("monitor.open")), this, [this] { panelActions().open(); });
    menu_->addAction(text(QStringLiteral("monitor.fullCare")), this, [this] { panelActions().fullCare(); });
    menu_->addSeparator();
    menu_->addAction(text(QStringLiteral("monitor.quit")), this, [this] { panelActions().quit(); });

    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected()) {
        item_ = std::make_unique<StatusNotifierItem>(bus);
        // The host names only a point; a rectangle of one pixel makes it a valid anchor for
        // togglePanel().
        item_->onActivate = [this](QPoint at) { togglePanel(QRect(at, QSize(1, 1))); };
        item_->onContextMenu = [this](QPoint at) { menu_->popup(at); };
        // The callbacks are in place before the item can be reached, and the watcher is made only
        // for an item that has a bus name to register.
        if (item_->publish()) {
            watcher_ = std::make_unique<TrayWatcher>(bus);
            // Connected before the registration so that a change it sets off is not missed.
            connect(watcher_.get(), &TrayWatcher::changed, this, [this] { followTray(); });
            watcher_->registerItem(item_->serviceName());
        } else {
            // Without the reset, the later checks of item_ would take the failed item for a
            // working one.
            item_.reset();
        }
    }
    // Where no watcher runs, an X11 tray (a system tray selection) may still take an icon.
    if (!(watcher_ && watcher_->watcherPresent()) && QSystemTrayIcon::isSystemTrayAvailable()) {
        tray_ = std::make_unique<QSystemTrayIcon>();
        tray_->setContextMenu(menu_.get());
        connect(tray_.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
            // Trigger is the plain click; the context menu is opened by the icon itself.
            if (reason == QSystemTrayIcon::Trigger) togglePanel();
        });
    }
    // Asked only when there is something to draw, since the question can block, and before
    // followTray(), whose first drawing uses the colour.
    if (item_ || tray_) glyphColour_ = trayGlyphColour();
    followTray();
    if (!trayShown_) logLine("menubar", "no system tray here, running without a tray item");
    following_ = true;
    // Shown only now because followTray() has just given it a picture, or has removed it in favour
    // of a host.
    if (tray_) tray_->show();
    // The callback is set before the sampling starts, so the first reading already reaches the
    // label.
    monitor_.setOnChange([this] { updateTitle(); });
    monitor_.reschedule();
    runHooks();
}

// Runs once from start() and again at each change the watcher reports. It works out whether a tray
// shows the item and passes that on.
void SystemPresence::followTray() {
    bool host = watcher_ && watcher_->hostPresent();
    if (host && tray_) tray_.reset(); // a host came: the item shows there, not twice
    bool shown = host || tray_;
    // These two are told before the early return: at a start without a tray nothing differs from
    // the initial false, yet they must still learn it.
    lifecycle_.setTrayShown(shown);
    monitor_.setTrayShown(shown);
    if (shown == trayShown_) return;
    trayShown_ = shown;
    // The start tells its own state; a tray that comes or goes later is told here.
    if (following_) logLine("menubar", shown ? "a tray shows the item now" : "no tray shows the item now");
    // redraw() and updateGlyphTimer() both read trayShown_, so it has to be set before them.
    if (shown) redraw();
    updateGlyphTimer();
    emit trayChanged();
}

// The timer runs only while a tray shows the glyph, the scan works and motion is not reduced.
void SystemPresence::updateGlyphTimer() {
    bool busy = phase_ == ScanPhase::scanning || phase_ == ScanPhase::cleaning;
    bool wanted = trayShown_ && busy && !Motion::reduced();
    // A timer that already runs is kept, for example when scanning passes into cleaning; turn()
    // reads the phase at each tick and takes the new speed by itself.
    if (wanted == glyphTimer_.isActive()) return;
    if (!wanted) {
        glyphTimer_.cancel();
        return;
    }
    glyphTimer_ = everyLoosely(scheduler_, glyphInterval, glyphTolerance, [this] {
        turn();
        return true;
    });
}

void SystemPresence::turn() {
    if (Motion::reduced()) return; // the glyph stands still
    // Ten ticks of scanning move the angle by -3.2. It is kept when the timer stops, so the next
    // scan goes on from where the glyph stands.
    angle_ -= glyphStep(phase_);
    redraw();
}

// For a metric text of 42% the title becomes a space and 42%, the label 42%, and the X11 icon's
// tooltip the application's name, a dash and 42%.
void SystemPresence::updateTitle() {
    auto shown = monitor_.menuBarText();
    QString title = shown ? QStringLiteral(" ") + *shown : QString();
    auto widest = MonitorModel::widestText(monitor_.metric());
    // The guide reserves width in the tray, so it is empty whenever no text is shown.
    guide_ = widest && shown ? *widest : QString();
    QString tip = text(QStringLiteral("app.name"));
    // Done before the check for an unchanged title, because the guide can change while the text
    // stays the same; the item's setters drop equal values themselves.
    if (item_) {
        item_->setLabel(title.trimmed(), guide_);
        item_->setToolTip(tip, title.trimmed());
    }
    if (title == title_) return;
    title_ = title;
    if (!title_.isEmpty()) tip += QStringLiteral(" \u2014") + title_;
    if (tray_) tray_->setToolTip(tip);
    if (hooks_.logTitles) logLine("menubar", title_.trimmed().toStdString());
}

// A tray picks the size that suits its panel, so several are offered, each drawn at its size
// instead of scaled.
QList<QImage> SystemPresence::trayIcons(double angle, const QColor& colour) {
    QList<QImage> icons;
    for (int pixels : {16, 22, 24, 32, 48}) icons.push_back(IconArtist::trayGlyph(angle, colour, pixels));
    return icons;
}

void SystemPresence::redraw() {
    // Nothing is drawn while no tray shows the item.
    if (!trayShown_) return;
    // Kept for trayPicture(): 18 points at scale 2 make 36 pixels.
    picture_ = IconArtist::trayGlyph(angle_, glyphColour_, int(IconArtist::glyphSize * trayScale));
    ++trayPaints_;
    // The set of sizes is drawn for the item only while a host is there to read it.
    if (item_ && watcher_ && watcher_->hostPresent()) item_->setIcons(trayIcons(angle_, glyphColour_));
    if (tray_) {
        QIcon icon;
        for (const QImage& image : trayIcons(angle_, glyphColour_)) icon.addPixmap(QPixmap::fromImage(image));
        tray_->setIcon(icon);
    }
}

// Cheap to call often: the icon is redrawn only when the progress reaches another step or the
// scanning phase ends.
void SystemPresence::update(ScanPhase phase, double progress) {
    if (phase != phase_) {
        // Stored first, as updateGlyphTimer() decides by phase_.
        phase_ = phase;
        updateGlyphTimer();
    }
    if (phase == ScanPhase::scanning) {
        // A progress that is no number draws as 0; the ring itself caps at 1.
        double clean = std::isfinite(progress) ? std::clamp(progress, 0.0, 1.0) : 0.0;
        // Truncates to a step from 0 to 40: 0.26 and 0.27 both give 10, 0.28 gives 11. The value
        // must be finite here, since converting NaN to int is undefined.
        int step = static_cast<int>(clean * 40);
        // The resting value -1 equals no step, so a scan that starts at progress 0 is drawn at
        // once.
        if (step == lastProgressStep_) return;
        lastProgressStep_ = step;
        setApplicationIcon(clean);
        // The launcher gets the step, for example 10 / 40 = 0.25, while the icon's ring gets the
        // exact progress.
        launcher_.setProgress(step / 40.0);
        ++iconDraws_;
        return;
    }
    // -1 means that the plain icon already shows, so further calls outside scanning cost nothing.
    if (lastProgressStep_ == -1) return;
    lastProgressStep_ = -1;
    setApplicationIcon(std::nullopt);
    launcher_.setProgress(std::nullopt);
    ++iconDraws_;
}

// The lambdas read actions_ when pressed, not when made, and skip an action that is not set. They
// capture this object, so they must not be called after it is gone.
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

// An open panel is closed and nothing else happens; otherwise a new view and a new popup are made
// for each opening.
void SystemPresence::togglePanel(QRect anchorRect, QRect fit) {
    if (panel_ && panel_->isVisible()) {
        closePanel();
        return;
    }
    auto* view = new MonitorView(monitor_, panelActions());
    // The view's own signal reports the end, so a panel that disappears by other means than
    // closePanel() is noticed as well.
    connect(view, &MonitorView::hidden, this, [this] { panelClosed(); });

    // Beside the tray item when the tray tells where it is, else under the pointer; on screen.
    QRect item = anchorRect.isValid() ? anchorRect : tray_ ? tray_->geometry() : QRect();
    QPoint anchor = item.isValid() ? item.center() : QCursor::pos();
    QScreen* screen = QGuiApplication::screenAt(anchor);
    // screenAt() gives null for a point that lies on no screen, such as a gap between two
    // monitors.
    if (!screen) screen = QGuiApplication::primaryScreen();
    // With no screen at all, the area is the view's preferred size, starting at the anchor.
    QRect area = fit.isValid() ? fit : screen ? screen->availableGeometry() : QRect(anchor, view->sizeHint());
    auto* panel = new MonitorPopup(view, item, anchor, area);

    panel_ = panel;
    monitor_.setOpen(true);
    panel->show();
    panel->activateWindow();
    logLine("menubar", "panel opened");
}

// Does not clear panel_ itself; that happens in panelClosed() once the view reports that it is
// hidden.
void SystemPresence::closePanel() {
    if (panel_) panel_->close();
}

// Test window and panel share the monitor's one open flag, so closing the panel must not clear it
// while the test window exists.
void SystemPresence::panelClosed() {
    panel_ = nullptr;
    if (!testWindow_) monitor_.setOpen(false);
}

// Puts the panel's view into an ordinary window, so the launch hooks can work on it without a
// tray.
void SystemPresence::openTestWindow() {
    auto* window = new QWidget(nullptr, Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    // The length is passed along, so the identifier need not end in a null character.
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
    // Needed before the centring below, which uses the window's final size.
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
    // An entry without a point does nothing here, so in the sequence it acts as a mere wait.
    if (!click.point || !window) return;
    logLine("monitor click", click.entry);
    // Rounded to the nearest pixel: 12.6 and 40.4 become 13 and 40.
    QPoint point(static_cast<int>(std::lround(click.point->first)), static_cast<int>(std::lround(click.point->second)));
    // Finds the innermost child under the point; over bare background there is none, and the
    // window itself takes the click.
    QWidget* target = window->childAt(point);
    if (!target) target = window;
    QPointF at = target->mapFrom(window, QPointF(point));
    // The press may lead to the widget's deletion before the release is due; the guard then turns
    // null and the release is dropped.
    QPointer<QWidget> guarded = target;
    sendMouse(target, QEvent::MouseButtonPress, at);
    tasks_.after(clickHold, [guarded, at] {
        if (guarded) sendMouse(guarded, QEvent::MouseButtonRelease, at);
    });
}

void SystemPresence::cycleMetrics(std::size_t index) {
    // The index past the last metric ends the chain.
    if (index >= allMenuBarMetrics.size()) return;
    // Each wait starts once the step before it is done, so a busy moment delays the rest of the
    // cycle instead of bunching two steps together.
    tasks_.after(hookWait, [this, index] {
        MenuBarMetric metric = allMenuBarMetrics[index];
        logLine("menubar setting", rawValue(metric));
        // Without a fixture home the metrics are only shown in turn; the stored one stays.
        monitor_.setMetric(metric, Sandbox::isFixture());
        cycleMetrics(index + 1);
    });
}

// Click and trash hooks take effect only together with the window hook, as they work on the test
// window's view.
void SystemPresence::runHooks() {
    if (hooks_.window) {
        openTestWindow();
        // Each entry 1.5 s after the one before (after its click, which holds the button 0.08 s
        // and waits 0.08 s after letting go).
        double at = 0;
        // All clicks are scheduled now, with times counted from now: after a first click at 1.5 s
        // the next comes at 1.5 + 0.16 + 1.5 = 3.16 s.
        for (const auto& entry : hooks_.clicks) {
            at += hookWait;
            // The entry is copied into the task, which runs long after this loop has ended.
            tasks_.after(at, [this, entry] { click(entry); });
            if (entry.point) at += 2 * clickHold;
        }
        if (hooks_.trash == MonitorHooks::Trash::confirm) monitor_.requestEmptyTrash();
        // Confirming empties the trash, so this hook also needs the sandbox's consent; the one
        // above only raises the question.
        if (hooks_.trash == MonitorHooks::Trash::empty && Sandbox::allowsTestHook("DAZIRU_MONITOR_TRASH=empty")) {
            monitor_.requestEmptyTrash();
            tasks_.after(trashConfirmWait, [this] { monitor_.confirmEmptyTrash(); });
        }
    }
    if (hooks_.cycle) cycleMetrics(0);
    if (hooks_.panel) tasks_.after(hookWait, [this] { togglePanel(); });
    if (actions_.runDetailHooks) actions_.runDetailHooks();
}

} // namespace vuzavo
