/*
 * Gives the lifecycle its view of the process's top-level widgets and carries out its requests on
 * them. The window list hands out each widget's address as an integer handle, and later requests
 * look that handle up again among the windows that exist then. In the other direction, an
 * application-wide event filter tells the lifecycle when a window closes, shows, hides or becomes
 * active. The object registers itself with the lifecycle for its whole life, so the lifecycle must
 * outlive it.
 */
#include "VuzavoVuzeraz/Frame/Views/QtWindowSystem.h"

#include "VuzavoVuzeraz/Monitor/Views/IconArtist.h"

#include <QApplication>
#include <QEvent>
#include <QIcon>
#include <QPixmap>
#include <QWidget>

namespace vuzavo {

namespace {

// The tray's own helper window on desktops without a status notifier is no window of ours.
bool isOurs(const QWidget* widget) { return !widget->inherits("QSystemTrayIconSys"); }

// The handle is only compared, never turned back into a pointer, so a stale one is not
// dereferenced.
QWidget* windowOf(std::uintptr_t handle) {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (reinterpret_cast<std::uintptr_t>(widget) == handle) return widget;
    }
    return nullptr; // gone meanwhile
}

} // namespace

QtWindowSystem::QtWindowSystem(AppLifecycle& lifecycle, std::function<void()> quit)
    : lifecycle_(lifecycle), quit_(std::move(quit)) {
    QGuiApplication::setQuitOnLastWindowClosed(false);
    qApp->installEventFilter(this);
    lifecycle_.setWindowSystem(this);
}

QtWindowSystem::~QtWindowSystem() {
    lifecycle_.setWindowSystem(nullptr);
    // qApp is null once the application object is gone.
    if (qApp) qApp->removeEventFilter(this);
}

std::vector<WindowInfo> QtWindowSystem::windows() const {
    std::vector<WindowInfo> result;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (!isOurs(widget)) continue;
        Qt::WindowType type = widget->windowType();
        WindowInfo info;
        info.handle = reinterpret_cast<std::uintptr_t>(widget);
        info.identifier = widget->objectName().toStdString();
        info.visible = widget->isVisible();
        // The two flags overlap: a Qt::Dialog sets both, a Qt::Tool only isPanel.
        info.canBecomeMain = type == Qt::Window || type == Qt::Dialog;
        info.isPanel = type != Qt::Window; // dialogs and tool windows
        result.push_back(std::move(info));
    }
    return result;
}

void QtWindowSystem::activate() {
    if (QWidget* active = QApplication::activeWindow()) active->raise();
}

void QtWindowSystem::performClose(std::uintptr_t handle) {
    if (QWidget* window = windowOf(handle)) window->close();
}

void QtWindowSystem::makeKeyAndOrderFront(std::uintptr_t handle) {
    QWidget* window = windowOf(handle);
    if (!window) return;
    // Clears the minimized bit alone, so a maximized window comes back maximized.
    window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->show();
    window->raise();
    window->activateWindow();
}

void QtWindowSystem::showApplicationIcon() {
    QApplication::setWindowIcon(QIcon(QPixmap::fromImage(IconArtist::dockIcon(std::nullopt))));
}

void QtWindowSystem::quit() {
    if (quit_) {
        quit_();
    } else {
        // Queued, so the caller returns to the event loop before the quit runs.
        QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
    }
}

bool QtWindowSystem::eventFilter(QObject* watched, QEvent* event) {
    QEvent::Type type = event->type();
    if (type != QEvent::Close && type != QEvent::Show && type != QEvent::Hide && type != QEvent::WindowActivate) {
        return false;
    }
    if (!watched->isWidgetType()) return false;
    auto* widget = static_cast<QWidget*>(watched);
    // Child widgets get show and hide events too; only whole windows count.
    if (!widget->isWindow() || !isOurs(widget)) return false;
    if (type == QEvent::Close) {
        // The filter runs before the widget handles the close, so the window is still listed here.
        lifecycle_.windowWillClose();
    } else {
        // A window shown, hidden or made active: the lifecycle re-reads the window list.
        lifecycle_.windowBecameMain();
    }
    return false;
}

} // namespace vuzavo
