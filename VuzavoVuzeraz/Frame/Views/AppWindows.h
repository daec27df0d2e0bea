#pragma once

#include "VuzavoVuzeraz/Shell/Views/WindowPlacement.h"

#include <QMainWindow>
#include <QPointer>
#include <QRect>

#include <functional>
#include <string_view>
#include <vector>

class QMenu;

namespace vuzavo {

class AppNavigation;

// What a main window offers of the tray monitor while no tray shows it: its Monitor menu opens
// the panel (below the first rectangle, fitting the second: the free area of the window's
// screen) and the detail window.
struct MonitorEntry {
    std::function<void(QRect, QRect)> panel;
    std::function<void()> details;
};

// The main window "main": 1180 by 740 points at first (less on a screen with less room), dark,
// with the application menu (About, Quit), the Modules menu that switches modules with Ctrl-0 to
// Ctrl-8 in rail order and, while no tray shows the monitor, the Monitor menu. It holds the main
// view; closing it deletes it.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    static constexpr QSize defaultSize{1180, 740};
    // Small enough that the whole window, its menu bar and a title bar fit a 1920 by 1080 screen
    // at 200 % with a desktop panel (540 points less the panel and the title bar leave 470); the
    // main view scrolls what does not fit.
    static constexpr QSize minimumContentSize{800, 440};
    // What a window manager puts around the window: a title bar above, a border at each side.
    static constexpr int titleBarAllowance = WindowPlacement::titleBarAllowance;
    static constexpr int borderAllowance = WindowPlacement::borderAllowance;

    // Where a window with a menu bar `menuBar` points high opens on a screen whose free area is
    // `available`: the default size, made smaller where the area is smaller so that the window
    // and its frame stay inside it, centred in it.
    static QRect openingGeometry(const QRect& available, int menuBar);
    // Opens this window so, on a screen whose free area is `available`.
    void placeIn(const QRect& available);

    MainWindow(QWidget* content, AppNavigation& navigation, std::function<void()> openAbout,
               std::function<void()> quit);

    QAction* moduleAction(int index) const { return moduleActions_.at(std::size_t(index)); }
    QAction* aboutAction() const { return about_; }
    QAction* quitAction() const { return quit_; }

    // The Monitor menu, made on first use; shown only while no tray shows the item.
    void setMonitorEntry(const MonitorEntry& entry, bool shown);
    QAction* monitorPanelAction() const { return monitorPanel_; }
    QAction* monitorDetailsAction() const { return monitorDetails_; }
    bool monitorMenuShown() const;

private:
    std::vector<QAction*> moduleActions_;
    QMenu* monitor_ = nullptr;
    QAction* monitorPanel_ = nullptr;
    QAction* monitorDetails_ = nullptr;
    QAction* about_ = nullptr;
    QAction* quit_ = nullptr;
};

// The application's two windows: any number of main windows (a new one when the last was closed)
// and the one About window "about", centred and sized to its content. Windows still open when this
// goes away are deleted with it.
class AppWindows : public QObject {
    Q_OBJECT
public:
    // `mainContent` builds the main view of a new main window; `quit` asks the application to quit.
    AppWindows(std::function<QWidget*()> mainContent, AppNavigation& navigation, std::function<void()> quit);
    ~AppWindows() override;

    // Opens a window by identifier: "main" opens a new main window, "about" shows the About window
    // (bringing it forward when open). Other identifiers do nothing.
    void open(std::string_view identifier);
    MainWindow* openMain();
    QWidget* openAbout();

    QWidget* about() const { return about_; }
    std::vector<MainWindow*> mainWindows() const;
    // Every main window, open and later, offers the monitor while `shown`.
    void setMonitorEntry(MonitorEntry entry);
    void setMonitorShown(bool shown);

private:
    std::function<QWidget*()> mainContent_;
    AppNavigation& navigation_;
    std::function<void()> quit_;
    std::vector<QPointer<MainWindow>> mains_;
    QPointer<QWidget> about_;
    MonitorEntry monitor_;
    bool monitorShown_ = true;
};

// Dark colours for the standard widgets (menus, scroll bars, text fields) of the whole application.
void applyDarkAppearance();

} // namespace vuzavo
