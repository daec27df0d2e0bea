/*
 * Creates and places the application's windows, and builds the main window's menus and shortcuts.
 * AppWindows opens them and holds them by QPointer, since a window deletes itself on closing and
 * its pointer then turns null. It also stores the latest monitor entry and visibility, applying
 * them to open windows and to each new one. The menus act through callbacks and the shared
 * navigation, so a window needs no knowledge of AppWindows.
 */
#include "VuzavoVuzeraz/Frame/Views/AppWindows.h"

#include "VuzavoVuzeraz/Effects/Views/AboutView.h"
#include "VuzavoVuzeraz/Frame/AppLifecycle.h"
#include "VuzavoVuzeraz/Frame/AppNavigation.h"
#include "VuzavoVuzeraz/Frame/Views/MainView.h"
#include "VuzavoVuzeraz/Shell/Texts.h"
#include "VuzavoVuzeraz/Shell/Views/Paint.h"
#include "VuzavoVuzeraz/Shell/Views/WindowPlacement.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QPalette>
#include <QProxyStyle>
#include <QScreen>
#include <QShortcut>
#include <QStyleFactory>
#include <QVBoxLayout>

namespace vuzavo {

namespace {

// The length is passed along because a string_view need not end in a zero.
QString qt(std::string_view text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }

// The application's style, with the menu bar reached by Alt alone as in Qt, KDE and GNOME
// applications: a press and release of Alt puts the keyboard on the first menu's title, the arrows
// go along the titles, Down or Return opens one, Escape or Alt again leaves.
class MenuKeysStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* answer) const override {
        // Only this hint is overridden; all others keep the answer of the underlying style.
        if (hint == SH_MenuBar_AltKeyNavigation) return 1;
        return QProxyStyle::styleHint(hint, option, widget, answer);
    }
};

} // namespace

MainWindow::MainWindow(QWidget* content, AppNavigation& navigation, std::function<void()> openAbout,
                       std::function<void()> quit) {
    setObjectName(qt(WindowID::main));
    setWindowTitle(text(QStringLiteral("app.name")));
    // Closing frees the window together with its content, menus and shortcuts, so no raw pointer
    // to it may be kept past that.
    setAttribute(Qt::WA_DeleteOnClose);
    // The window takes ownership of the content here, which is why the menu lambdas below can hold
    // a plain pointer to it.
    setCentralWidget(content);
    content->setMinimumSize(minimumContentSize);

    QMenu* application = menuBar()->addMenu(text(QStringLiteral("app.name")));
    about_ = application->addAction(text(QStringLiteral("menu.about")));
    about_->setMenuRole(QAction::AboutRole);
    connect(about_, &QAction::triggered, this, [openAbout] { openAbout(); });
    application->addSeparator();
    quit_ = application->addAction(text(QStringLiteral("menu.quit")));
    quit_->setMenuRole(QAction::QuitRole);
    quit_->setShortcut(QKeySequence::Quit);
    connect(quit_, &QAction::triggered, this, [quit] { quit(); });

    QMenu* modules = menuBar()->addMenu(text(QStringLiteral("menu.modules")));
    // The actions are stored in the order of appModules, which is the index moduleAction expects.
    for (const AppModuleInfo& entry : appModules) {
        QAction* action = modules->addAction(text(qt(entry.titleKey)));
        action->setObjectName(qt(entry.id));
        // Ctrl is the Command key on a Mac.
        action->setShortcut(QKeySequence(Qt::CTRL | Qt::Key(Qt::Key_0 + (entry.shortcut - '0'))));
        AppModule module = entry.module;
        // The key of the module on screen takes the keyboard into it; another's switches.
        connect(action, &QAction::triggered, this, [&navigation, module, content] {
            if (navigation.module() != module) {
                navigation.show(module);
            } else if (auto* view = qobject_cast<MainView*>(content)) {
                view->enterShownModule();
            }
        });
        moduleActions_.push_back(action);
    }
    // F10 opens the first menu, as in the desktop's other applications, and Alt alone reaches the
    // menu bar: About is reachable by keys alone.
    auto* keys = new MenuKeysStyle;
    // setStyle does not take ownership, so the menu bar is made the parent and deletes the style
    // with itself.
    keys->setParent(menuBar());
    menuBar()->setStyle(keys);
    auto* menus = new QShortcut(QKeySequence(Qt::Key_F10), this);
    connect(menus, &QShortcut::activated, this, [this] {
        const QList<QAction*> titles = menuBar()->actions();
        if (!titles.isEmpty()) menuBar()->setActiveAction(titles.front());
    });
    // The menu bar's height is added so the content keeps the full default size: a bar 26 points
    // high gives a window of 1180 by 766.
    resize(defaultSize.width(), defaultSize.height() + menuBar()->sizeHint().height());
}

// May be called repeatedly. The first entry with a panel callback builds the menu and its
// callbacks are copied then; later calls change only the visibility. Without such an entry there
// is no menu and the call has no effect.
void MainWindow::setMonitorEntry(const MonitorEntry& entry, bool shown) {
    if (!monitor_ && entry.panel) {
        monitor_ = menuBar()->addMenu(text(QStringLiteral("menu.monitor")));
        monitorPanel_ = monitor_->addAction(text(QStringLiteral("menu.monitorPanel")));
        monitorPanel_->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_M));
        // The panel opens below the menu bar's right end.
        connect(monitorPanel_, &QAction::triggered, this, [this, panel = entry.panel] {
            // In a bar 1180 wide and 26 high this is the local point (1156, 26), turned into
            // screen coordinates. The panel receives it as a rectangle of one point.
            QPoint corner = menuBar()->mapToGlobal(QPoint(menuBar()->width() - 24, menuBar()->height()));
            panel(QRect(corner, QSize(1, 1)), screen() ? screen()->availableGeometry() : QRect());
        });
        monitorDetails_ = monitor_->addAction(text(QStringLiteral("menu.monitorDetails")));
        monitorDetails_->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_D));
        // The panel is a popup that takes the keyboard while it shows; the window's own shortcuts
        // would be dead then, and these two are the ones used from it.
        monitorPanel_->setShortcutContext(Qt::ApplicationShortcut);
        monitorDetails_->setShortcutContext(Qt::ApplicationShortcut);
        connect(monitorDetails_, &QAction::triggered, this, [details = entry.details] {
            // Checked when triggered, since the menu is built on the strength of the panel
            // callback alone.
            if (details) details();
        });
    }
    if (monitor_) {
        // A hidden menu's shortcuts stay off with it.
        monitor_->menuAction()->setVisible(shown);
        monitorPanel_->setEnabled(shown);
        monitorDetails_->setEnabled(shown);
    }
}

QRect MainWindow::openingGeometry(const QRect& available, int menuBar) {
    // The bar's height goes into both the wanted and the smallest size: with 26 points, 1180 by
    // 766 and 800 by 466.
    return WindowPlacement::opening(available, defaultSize + QSize(0, menuBar), minimumContentSize + QSize(0, menuBar));
}

void MainWindow::placeIn(const QRect& available) {
    // The size hint is used because the bar has not been laid out before the window is first
    // shown.
    setGeometry(openingGeometry(available, menuBar()->sizeHint().height()));
}

// Tells whether the menu is offered, not whether it is open; false until the menu has been made.
bool MainWindow::monitorMenuShown() const { return monitor_ && monitor_->menuAction()->isVisible(); }

AppWindows::AppWindows(std::function<QWidget*()> mainContent, AppNavigation& navigation, std::function<void()> quit)
    : mainContent_(std::move(mainContent)), navigation_(navigation), quit_(std::move(quit)) {}

AppWindows::~AppWindows() {
    // Deleting a null pointer does nothing, so a window already closed needs no check. Deleting a
    // main window clears its QPointer but leaves the vector's length alone, so the loop stays
    // valid.
    delete about_.data();
    for (const auto& window : mains_) delete window.data();
}

void AppWindows::open(std::string_view identifier) {
    if (identifier == WindowID::main) {
        openMain();
    } else if (identifier == WindowID::about) {
        openAbout();
    }
}

MainWindow* AppWindows::openMain() {
    // Closed windows leave null pointers behind; they are dropped here so the list does not grow
    // with each reopening.
    std::erase_if(mains_, [](const QPointer<MainWindow>& window) { return window.isNull(); });
    auto* window = new MainWindow(
        mainContent_(), navigation_, [this] { openAbout(); }, quit_);
    mains_.emplace_back(window);
    // Applied before showing, so the menu bar appears complete at once.
    window->setMonitorEntry(monitor_, monitorShown_);
    if (QScreen* screen = QGuiApplication::primaryScreen()) window->placeIn(screen->availableGeometry());
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}

QWidget* AppWindows::openAbout() {
    // Null at first and again after the window was closed, as closing deletes it; otherwise the
    // open window is reused where the user left it.
    if (!about_) {
        auto* window = new AboutView;
        window->setObjectName(qt(WindowID::about));
        window->setWindowTitle(text(QStringLiteral("menu.about")));
        window->setWindowFlag(Qt::Window);
        window->setAttribute(Qt::WA_DeleteOnClose);
        // A small window of its own: Escape and Ctrl+W close it, as a dialog would.
        for (const QKeySequence& keys : {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)}) {
            auto* close = new QShortcut(keys, window);
            connect(close, &QShortcut::activated, window, &QWidget::close);
        }
        if (QScreen* screen = QGuiApplication::primaryScreen()) {
            QRect area = screen->availableGeometry();
            // On a free area of 1920 by 1080 at the origin the centre is (959, 539), so a window
            // of 400 by 300 moves to (759, 389).
            window->move(area.center() - QPoint(window->width() / 2, window->height() / 2));
        }
        about_ = window;
    }
    about_->show();
    about_->raise();
    about_->activateWindow();
    return about_;
}

std::vector<MainWindow*> AppWindows::mainWindows() const {
    std::vector<MainWindow*> result;
    for (const auto& window : mains_) {
        // A window closed since the last openMain is skipped. The returned pointers last only as
        // long as their windows, so callers should not keep them.
        if (window) result.push_back(window.data());
    }
    return result;
}

void AppWindows::setMonitorEntry(MonitorEntry entry) {
    // Stored as well as applied, because openMain hands it to windows made later.
    monitor_ = std::move(entry);
    for (MainWindow* window : mainWindows()) window->setMonitorEntry(monitor_, monitorShown_);
}

void AppWindows::setMonitorShown(bool shown) {
    // May come before any entry is set; the value is then simply kept for the menu's creation.
    monitorShown_ = shown;
    for (MainWindow* window : mainWindows()) window->setMonitorEntry(monitor_, monitorShown_);
}

void applyDarkAppearance() {
    // The style comes before the palette, since switching the application style can reset the
    // palette. Fusion draws from the palette instead of a native theme, so the colours below take
    // effect on every platform.
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QPalette palette;
    QColor night = paint::colour(Theme::night);
    QColor panel = QColor::fromRgbF(0.07f, 0.075f, 0.12f);
    palette.setColor(QPalette::Window, night);
    palette.setColor(QPalette::WindowText, Qt::white);
    palette.setColor(QPalette::Base, panel);
    palette.setColor(QPalette::AlternateBase, night);
    palette.setColor(QPalette::Text, Qt::white);
    palette.setColor(QPalette::Button, panel);
    palette.setColor(QPalette::ButtonText, Qt::white);
    palette.setColor(QPalette::ToolTipBase, panel);
    palette.setColor(QPalette::ToolTipText, Qt::white);
    palette.setColor(QPalette::PlaceholderText, paint::secondaryText());
    palette.setColor(QPalette::Highlight, paint::colour(Theme::violet));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::Link, paint::colour(Theme::cyan));
    // Setting a role without a group fills all groups, so these disabled colours must follow the
    // general ones or they would be overwritten.
    palette.setColor(QPalette::Disabled, QPalette::Text, paint::white(0.35));
    palette.setColor(QPalette::Disabled, QPalette::WindowText, paint::white(0.35));
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, paint::white(0.35));
    QApplication::setPalette(palette);
}

} // namespace vuzavo
